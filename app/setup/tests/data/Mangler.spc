[Overview]
SetupCount=2
Visible1=Ja
Setup1=En
Setup2=To

[En]
GroupID=G1

[To]
GroupID=G2
