[Info]
Default Language=spc
