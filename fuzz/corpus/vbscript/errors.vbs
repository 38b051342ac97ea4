On Error Resume Next
x = 1 / 0
y = Err.Number & Err.Description
On Error GoTo 0
z = DateAdd("m", 1, #1/31/2026#) & Replace(Kunde, "a", "e")
