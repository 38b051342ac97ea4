; The screen setup file of the main window tests: two products share a
; page, a third has its own, and a print page carries merge data.
[Felter]
FieldCount=2
Field1=BELOP
Mask1=N0
MaxLen1=12
Field2=NAVN
MaxLen2=40

[Bank;Start]
AvailableFields=Screen.spc;Felter
BELOP Text=Beløp
BELOP Status=2

[Fond;Start]
AvailableFields=Screen.spc;Felter
BELOP Text=Fondsbeløp
BELOP Status=2

[Print;Flett]
AvailableFields=Screen.spc;Felter
NAVN Text=Navn
NAVN Status=2
