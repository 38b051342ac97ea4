; Fixture setup file of the report and print-list tests.
[Felter]
FieldCount=7
Field1=BELOP
Mask1=T0
MaxLen1=12
Field2=RENTE
Mask2=N2
MaxLen2=6
Field3=NAVN
MaxLen3=20
Field4=DATO
Mask4=##.##.####
MaxLen4=10
Internalmask4=DD.MM.YYYY
Field5=SKJULT
MaxLen5=8
Field6=MERKNAD
MaxLen6=30
Field7=KODE
Mask7=Ja[1]\Nei[0]
MaxLen7=3

[Kolonner]
FieldCount=10
Field1=K1
Field2=K2
Field3=K3
Field4=K4
Field5=K5
Field6=K6
Field7=K7
Field8=K8
Field9=K9
Field10=K10

[Prod]
GroupID=Bank

[Prod;Resultat]
Type=2
AvailableFields=Report.spc;Felter
Caption=&Resultat
BELOP Text=Innskudd
RENTE Text=Rente
RENTE Align=1
SKJULT Text=Skjult
SKJULT ReportText=.
NAVN Status=0
NAVN ReportText=Navn
DATO Text=Dato

[Prod;UtenNull]
AvailableFields=Report.spc;Felter
Caption=Uten null
ReportNull=0
BELOP Text=Innskudd
RENTE Text=Rente
NAVN Text=Navn
MERKNAD Text=Merknad

[Prod;Kunde]
AvailableFields=Report.spc;Felter
Caption=Kunde
NAVN Text=Navn
MERKNAD Text=Merknad
BELOP Text=Innskudd

[Prod;Konti]
AvailableFields=Report.spc;Felter
Caption=Konti
RecordCount=4
NAVN Text=Konto
BELOP Text=Saldo
BELOP Align=1

[Prod;Trekk]
AvailableFields=Report.spc;Felter
Caption=Trekk
RecordCount=4
NAVN Text=Konto
KODE Text=Fast
KODE Default=1

[Prod;Forlop]
Type=1
AvailableFields=Report.spc;Felter
Caption=Forløp
Command=Kurs {"M"+"nd"}
DATO Text=Dato
DATO Mask=A
DATO MaxLen=10
BELOP Text=Saldo
BELOP Align=1
RENTE Text=Rente
RENTE Mask=A

[Prod;Skjult]
Type=1
AvailableFields=Report.spc;Felter
Caption=Skjult kolonne
DATO Text=Dato
DATO Mask=A
BELOP Text=Saldo
KODE Status=0
RENTE Text=Rente
RENTE Mask=A

[Prod;Auto]
Type=1
AvailableFields=Report.spc;Felter
Caption=Automatisk
Auto=1

[Prod;Ni]
Type=1
AvailableFields=Report.spc;Kolonner
Caption=Ni kolonner
K1 Text=K1
K2 Text=K2
K3 Text=K3
K4 Text=K4
K5 Text=K5
K6 Text=K6
K7 Text=K7
K8 Text=K8
K9 Text=K9

[Prod;Ti]
Type=1
ParentSetup=Prod;Ni
AvailableFields=Report.spc;Kolonner
Caption=Ti kolonner
K1 Inherit=1
K2 Inherit=1
K3 Inherit=1
K4 Inherit=1
K5 Inherit=1
K6 Inherit=1
K7 Inherit=1
K8 Inherit=1
K9 Inherit=1
K10 Text=K10

[Prod;Graf]
Type=4
Caption=Graf
Command={"Graf "+"1"}

[Prod;Skjerm]
Caption=Skjermrapporter
ReportCount=3
Report1=Forlop
Report2=Auto
Report3=Ti

[Prod;Utskrift]
GroupID=Rapporter
EditCount=1
Edit1=Mottaker
Caption=Ut&skrift
JobKind=2
ReportCount=4
Report1=Kunde
Report2=Resultat
Report3=Ingen
Report4=Graf

[Prod;Ingen]
Type=3

[Prod;Mangler]
ReportCount=3
Report1=Resultat
Report2=Finnesikke
Report3=Kunde

[Prod;Tre]
Caption=Tre tabeller
ReportCount=4
Report1=A
Report2=B
Report3=C
Report4=D

[Prod;A]
Type=2
AvailableFields=Report.spc;Felter
Caption=Tabell A
BELOP Text=Innskudd

[Prod;B]
Type=2
AvailableFields=Report.spc;Felter
Caption=Tabell B
MERKNAD Text=Merknad
MERKNAD MaxLen=80

[Prod;C]
Type=2
AvailableFields=Report.spc;Felter
Caption=Tabell C
NAVN Text=Navn

[Prod;D]
Type=4
Caption=Graf D

[Prod;Brev]
Type=3
Command=brev.rtf {"Til "+KUNDE}
Caption=Brev : Kunde
JobKind=1

[Prod;Print]
PrintCount=4
Print1=Utskrift
Print2=Brev
Print3=Udef
Print4=Kunder
Enabled2=1
PgSpace=3

[Prod;Udef]
Type=9

[Prod;Kunder]
Caption=Kunde : Avtale
JobKind=1
ReportCount=1
Report1=Kunde
EditCount=2
Edit1=Mottaker
Edit2=Tillegg

[Prod;Mottaker]
AvailableFields=Report.spc;Felter
Caption=Mottaker
NAVN Text=Mottaker

[Prod;Tillegg]
AvailableFields=Report.spc;Felter
Caption=Tillegg
MERKNAD Text=Tillegg

[Andre;Print]
PrintCount=3
Print1=Farlig
Print2=Mangler
Print3=Trygg

[Andre;Farlig]
Type=3
Caption=Farlig
Command={MAL1}

[Andre;Mangler]
Type=3
Caption=Mangler
Command=finnes-ikke.rtf

[Andre;Trygg]
Type=3
Caption=Trygg
Command={MAL2}

[Lenker;Print]
PrintCount=1
Print1=Lenke

[Lenker;Lenke]
Type=3
Caption=Lenke
Command=maler/lenke.rtf
