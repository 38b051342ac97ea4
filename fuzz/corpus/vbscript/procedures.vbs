Function F(n)
  If n <= 1 Then F = 1 Else F = n * F(n - 1)
End Function
Select Case F(5)
Case 1 To 100: x = FormatNumber(Belop)
Case Else: x = CDate("16.12.2026")
End Select
