; Fixture setup file of the setup engine's tests.
[Felter]
FieldCount=9
Field1=BELOP
Mask1=N0
MaxLen1=12
Field2=TEKST
MaxLen2=25
Field3=STARTDTO
Mask3=##.##.####
MaxLen3=10
Internalmask3=DD.MM.YYYY
Field4=RENTE
Mask4=N2
Field5=NAVN
MaxLen5=120
Field6=KODE
Mask6=Ja[1]\Nei[0]
Field7=SKJULT
Field8=SUM
Mask8=N2
Field9=FAST

[Tre]
FieldCount=3
Field1=EN
Field2=TO
Field3=TRE

[General]
ParentSetup=Basis

[Basis;Konto]
AvailableFields=Setup.spc;Felter
Caption=Konto
BELOP Text=Beløp
BELOP Status=2
TEKST Text=Tekst
TEKST ReportText=Tekst i rapport
STARTDTO Text=Startdato

[General;Kontor]
AvailableFields=Setup.spc;Felter
Caption=Kontor
BELOP Text=Kontorbeløp
STARTDTO Text=Startdato
NAVN Text=Navn

[Sparing;Forutsetning]
AvailableFields=Setup.spc;Felter
BELOP Text=Innskudd
STARTDTO Text=Start

[Basis;Tom]
BELOP Text=Uten katalog

[Mangler]
Caption=Ingen ParentSetup

[A]
ParentSetup=B

[B]
ParentSetup=A

[Test;EnAvTre]
AvailableFields=Setup.spc;Tre
TO Text=Nummer to

[Test;Felter]
AvailableFields=Setup.spc;Felter
FieldsAlign=1
HelpID=77
BELOP Text=Beløp
BELOP Min=0
BELOP Max=1000000
TEKST Text=Tekst
TEKST Hint=Fritekst
RENTE Text={"Rente"+" i prosent"}
RENTE Align=1
RENTE Status=1
RENTE MaxLen=0
NAVN Status=4
NAVN Text=Navn
SKJULT Status=0
SKJULT Default=7
FAST Fixed=42
FAST Default=99
KODE Text=Kode
KODE Trig=BELOP;Kontor.BELOP
SUM Default={BELOP*2}
SUM Text=Sum

[Test;Arving]
AvailableFields=Setup.spc;Felter
ParentSetup=Test;Felter
RENTE Inherit=Ja
TEKST Inherit=Ja
TEKST Mask=A20
FAST Inherit=Ja
BELOP Text=Eget beløp

[Test;Foreldreløs]
AvailableFields=Setup.spc;Felter
BELOP Inherit=Ja

[Bredde;Smal]
AvailableFields=Setup.spc;Felter
BELOP Text=a
TEKST Text=b

[Bredde;Lang]
AvailableFields=Setup.spc;Felter
BELOP Text=a
NAVN Text=b

[Bredde;Begge]
AvailableFields=Setup.spc;Felter
TEKST Text=a
TEKST MaxLen=40
NAVN Text=b

[Side;En]
AvailableFields=Setup.spc;Felter
BELOP Text=Beløp
TEKST Text=Tekst
STARTDTO Text=Startdato

[Side;Blank]
AvailableFields=Setup.spc;Felter
ReturnBlank=Ja
BELOP Text=Beløp
TEKST Text=Tekst

[Side;Flere]
AvailableFields=Setup.spc;Felter
RecordCount=3
SortByField=STARTDTO
STARTDTO Text=Fra dato
BELOP Text=Sparebeløp

[Side;FlereUsortert]
AvailableFields=Setup.spc;Felter
RecordCount=3
STARTDTO Text=Fra dato
BELOP Text=Sparebeløp

[Side;Null]
AvailableFields=Setup.spc;Felter
RecordCount=0
BELOP Text=Beløp

[Side;Formel]
AvailableFields=Setup.spc;Felter
BELOP Default=250
SUM Default={BELOP*2}
RENTE Default={0}
RENTE Text=Rente

[Side;Status]
AvailableFields=Setup.spc;Felter
BELOP Status=2
TEKST Status=1
RENTE Status=3
SKJULT Status=0
SKJULT Text=Skjult

[Side;Tilkoblet]
AvailableFields=Setup.spc;Felter
ConnectTo=En
BELOP Text=Beløp
TEKST Text=Tekst
TEKST Default=Fra tilkoblet

[Side;Egen]
AvailableFields=Setup.spc;Felter
FileType=1
File=egen.dat
BELOP Text=Beløp
