Dim a(3), s
For i = 0 To 3: a(i) = i ^ 2: Next
s = Join(a, ",") & Mid("Penvik", 2, 3)
If s <> "" Then s = UCase(s) Else s = Empty
