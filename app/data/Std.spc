; Penvik: vinduet for kontotyper (standardverdier for innskuddskonto).

[KntFelter]
; Felter i kontotypefilene knttype.0 til knttype.9.
FieldCount=10
Field1=Kontotype
MaxLen1=30
Field2=Rente
Mask2=N3
MaxLen2=7
Field3=Grense
Mask3=T0
MaxLen3=12
Field4=Kapital
Mask4=Månedlig[1]\Kvartalsvis[3]\Halvårlig[6]\Årlig[12]\Bare ved slutt[13]
MaxLen4=16
Field5=ValDgr
Mask5=N0
MaxLen5=3
Field6=InnskValDgr
Mask6=N0
MaxLen6=3
Field7=UttakValDgr
Mask7=N0
MaxLen7=3
Field8=Beregn
Mask8=Trinnvis, over hver grense[1]\Hele saldoen[2]
MaxLen8=28
Field9=DbtRnt
Mask9=N3
MaxLen9=7
Field10=RntBroek
MaxLen10=14

[StdKonto]
Caption=Konfigurering av innskuddskonto
EditCount=3
Edit1=KntTypeNavn
Edit2=KntTypeRnt
Edit3=KntTypeStd
PopupX=6
PopupY=3
PopupW=64
PopupH=24

[StdKonto;KntTypeNavn]
AvailableFields=Std.spc;KntFelter
Caption=Navn
HelpID=600
FileType=1
File=knttype.tmp
Kontotype Text=Navn på kontotypen
Kontotype Hint=Tomt navn: kontotypen kan ikke velges

[StdKonto;KntTypeRnt]
AvailableFields=Std.spc;KntFelter
Caption=Rentesatser
HelpID=600
FileType=1
File=knttype.tmp
RecordCount=4
RecordDirection=1
ReturnBlank=Ja
Rente Text=Rente %
Rente Align=1
Rente Min=0
Rente Max=100
Grense Text=Fra saldo
Grense Align=1
Grense Min=0

[StdKonto;KntTypeStd]
AvailableFields=Std.spc;KntFelter
Caption=Vilkår
HelpID=600
FileType=1
File=knttype.tmp
ReturnBlank=Ja
Kapital Text=Kapitalisering
Kapital Default=12
ValDgr Text=Valørdager
ValDgr Default=1
ValDgr Min=0
ValDgr Max=30
InnskValDgr Text=Valørdager innskudd
InnskValDgr Default=1
InnskValDgr Min=0
InnskValDgr Max=30
UttakValDgr Text=Valørdager uttak
UttakValDgr Default=0
UttakValDgr Min=0
UttakValDgr Max=30
Beregn Text=Trinnrente beregnes
Beregn Default=1
DbtRnt Text=Debetrente %
DbtRnt Align=1
DbtRnt Min=0
DbtRnt Max=100
RntBroek Text=Rentebrøk
RntBroek Default=365/360
RntBroek Hint=Dager i året / divisor: 360, 365 eller 365(6)
