; Penvik: produktene, inndatasidene, resultatene, rapportene og utskriftene.
; Skjermoppsett: SetupCount produkter; hvert produkt er en seksjon med GroupID.

[Overview]
SetupCount=5
Visible1=Ja
Setup1=Bankinnskudd
Visible2=Ja
Setup2=Målsparing
Visible3=Ja
Setup3=Aksjefondsparing
Visible4=Ja
Setup4=SparePorteFølje
Visible5=Ja
Setup5=Budsjett

[BankFelter]
; Felter for bankinnskudd, målsparing og innskudd/uttak.
FieldCount=20
Field1=AVSENDER
MaxLen1=40
Field2=STARTDTO
Mask2=DD.MM.YYYY
MaxLen2=10
Internalmask2=DD.MM.YYYY
Field3=STOPDTO
Mask3=DD.MM.YYYY
MaxLen3=10
Internalmask3=DD.MM.YYYY
Field4=INNGSALD
Mask4=T2
MaxLen4=14
Field5=SPAREMAAL
Mask5=T0
MaxLen5=12
Field6=Kontotype
MaxLen6=30
Field7=FRADTO
Mask7=DD.MM.YYYY
MaxLen7=10
Internalmask7=DD.MM.YYYY
Field8=TILDTO
Mask8=DD.MM.YYYY
MaxLen8=10
Internalmask8=DD.MM.YYYY
Field9=SPBELOP
Mask9=T2-
MaxLen9=12
Field10=INTRVAL
Mask10=Månedlig[1]\Annenhver måned[2]\Kvartalsvis[3]\Halvårlig[6]\Årlig[12]\Engangsbeløp[0]
MaxLen10=16
Field11=VALDGR
Mask11=N0
MaxLen11=3
Field12=RENTE
Mask12=N3
MaxLen12=7
Field13=GRENSE
Mask13=T0
MaxLen13=12
Field14=KAPITAL
Mask14=Månedlig[1]\Kvartalsvis[3]\Halvårlig[6]\Årlig[12]\Bare ved slutt[13]
MaxLen14=16
Field15=BEREGN
Mask15=Trinnvis, over hver grense[1]\Hele saldoen[2]
MaxLen15=28
Field16=DBTRNT
Mask16=N3
MaxLen16=7
Field17=RNTBROEK
MaxLen17=14
Field18=KAPORER
Mask18=Ja[0]\Nei[1]
MaxLen18=22
Field19=InnskValDgr
Mask19=N0
MaxLen19=3
Field20=UttakValDgr
Mask20=N0
MaxLen20=3

[BroekFelter]
; Felter i vinduet for rentebrøk.
FieldCount=2
Field1=RNTDAGER
Mask1=360 dager[360]\365 dager[365]\365/366 dager[365(6)]
MaxLen1=16
Field2=RNTDIVISOR
Mask2=360 dager[360]\365 dager[365]\365/366 dager[365(6)]
MaxLen2=16

[AksjeFelter]
; Felter for aksjefondsparing.
FieldCount=9
Field1=AVSENDER
MaxLen1=40
Field2=FONDSNAVN
MaxLen2=30
Field3=STARTDTO
Mask3=DD.MM.YYYY
MaxLen3=10
Internalmask3=DD.MM.YYYY
Field4=STOPDTO
Mask4=DD.MM.YYYY
MaxLen4=10
Internalmask4=DD.MM.YYYY
Field5=INNGSALD
Mask5=T2
MaxLen5=14
Field6=SPBELOP
Mask6=T2
MaxLen6=12
Field7=INTRVAL
Mask7=Månedlig[1]\Annenhver måned[2]\Kvartalsvis[3]\Halvårlig[6]\Årlig[12]\Engangsbeløp[0]
MaxLen7=16
Field8=OVERHOPP
MaxLen8=20
Field9=AVKASTNING
Mask9=N2
MaxLen9=6

[PortFelter]
; Felter for sparing i portefølje. Innskuddsfeltene står først: RENTE#n flytter beregningens gjeldende linje.
FieldCount=25
Field1=AVSENDER
MaxLen1=40
Field2=StartDto
Mask2=DD.MM.YYYY
MaxLen2=10
Internalmask2=DD.MM.YYYY
Field3=StopDto
Mask3=DD.MM.YYYY
MaxLen3=10
Internalmask3=DD.MM.YYYY
Field4=Kontotype
MaxLen4=30
Field5=Aksje
MaxLen5=30
Field6=INNGSALD
Mask6=T0
MaxLen6=12
Field7=SPBELOP
Mask7=T0-
MaxLen7=10
Field8=SPAREMAAL
Mask8=T0
MaxLen8=12
Field9=FraDto
Mask9=DD.MM.YYYY
MaxLen9=10
Internalmask9=DD.MM.YYYY
Field10=Tildto
Mask10=DD.MM.YYYY
MaxLen10=10
Internalmask10=DD.MM.YYYY
Field11=INTRVAL
Mask11=Månedlig[1]\Annenhver måned[2]\Kvartalsvis[3]\Halvårlig[6]\Årlig[12]\Engangsbeløp[0]
MaxLen11=16
Field12=ValDgr
Mask12=N0
MaxLen12=3
Field13=AVKASTNING
Mask13=N2
MaxLen13=6
Field14=RENTE_0
Mask14=N3
MaxLen14=7
Field15=GRENSE_0
Mask15=T0
MaxLen15=10
Field16=RENTE_1
Mask16=N3
MaxLen16=7
Field17=GRENSE_1
Mask17=T0
MaxLen17=10
Field18=RENTE_2
Mask18=N3
MaxLen18=7
Field19=GRENSE_2
Mask19=T0
MaxLen19=10
Field20=RENTE_3
Mask20=N3
MaxLen20=7
Field21=GRENSE_3
Mask21=T0
MaxLen21=10
Field22=KAPITAL
Mask22=Månedlig[1]\Kvartalsvis[3]\Halvårlig[6]\Årlig[12]\Bare ved slutt[13]
MaxLen22=16
Field23=BEREGN
Mask23=Trinnvis, over hver grense[1]\Hele saldoen[2]
MaxLen23=28
Field24=DBTRNT
Mask24=N3
MaxLen24=7
Field25=RNTBROEK
MaxLen25=14

[BudFelter]
; Felter for budsjett.
FieldCount=9
Field1=AVSENDER
MaxLen1=40
Field2=STARTDTO
Mask2=DD.MM.YYYY
MaxLen2=10
Internalmask2=DD.MM.YYYY
Field3=STOPDTO
Mask3=DD.MM.YYYY
MaxLen3=10
Internalmask3=DD.MM.YYYY
Field4=INNGSALD
Mask4=T2
MaxLen4=14
Field5=BELOPTXT
MaxLen5=20
Field6=SPBELOP
Mask6=T2-
MaxLen6=12
Field7=FRADTO
Mask7=DD.MM.YYYY
MaxLen7=10
Internalmask7=DD.MM.YYYY
Field8=TILDTO
Mask8=DD.MM.YYYY
MaxLen8=10
Internalmask8=DD.MM.YYYY
Field9=Intrval
Mask9=Månedlig[1]\Annenhver måned[2]\Kvartalsvis[3]\Halvårlig[6]\Årlig[12]\Engangsbeløp[0]
MaxLen9=16

[KontorFelter]
; Kontoropplysninger: flettes inn i alle brev.
FieldCount=8
Field1=KONTORNAVN
MaxLen1=40
Field2=KONTORADR
MaxLen2=40
Field3=KONTORPOSTSTED
MaxLen3=40
Field4=KONTORTLF
MaxLen4=20
Field5=KONTOREPOST
MaxLen5=40
Field6=SAKSBEHANDLER
MaxLen6=40
Field7=KONTORORGNR
Mask7=###.###.###
MaxLen7=11
Field8=KONTORLAND
MaxLen8=20

[BrevFelter]
; Mottaker av brev og fritekst.
FieldCount=5
Field1=KUNDENAVN
MaxLen1=40
Field2=KUNDEADR
MaxLen2=40
Field3=KUNDEPOSTSTED
MaxLen3=40
Field4=KUNDENR
MaxLen4=12
Field5=BREVTEKST
MaxLen5=240
Height5=4

[ResultatFelter]
; Resultater fra beregningen, ett felt per resultatnavn.
FieldCount=13
Field1=EFFRNT
Mask1=N2
MaxLen1=8
Field2=InnskBelop
Mask2=T0
MaxLen2=12
Field3=SluttSaldo
Mask3=T0
MaxLen3=12
Field4=SluttInn
Mask4=T0
MaxLen4=12
Field5=SluttUt
Mask5=T0
MaxLen5=12
Field6=SluttRnt
Mask6=T0
MaxLen6=12
Field7=12MNDSALDO
Mask7=T0
MaxLen7=12
Field8=Saldo3112
Mask8=T0
MaxLen8=12
Field9=TotInn
Mask9=T0
MaxLen9=12
Field10=TotUt
Mask10=T0
MaxLen10=12
Field11=TotAvk
Mask11=T0
MaxLen11=12
Field12=TotVerdi
Mask12=T0
MaxLen12=12
Field13=Sluttdato
Mask13=DD.MM.YYYY
MaxLen13=12
Internalmask13=DD.MM.YYYY

[KolHendelser]
; Kolonnene i forløp med hendelser.
FieldCount=5
Field1=K
Mask1=Start[S]\Innskudd[I]\Uttak[U]\Renter[R]\Avslutning[A]
MaxLen1=10
Field2=DATO1
MaxLen2=8
Field3=DATO2
MaxLen3=8
Field4=BELOP
MaxLen4=14
Field5=SALDO
MaxLen5=14

[KolKontoutskrift]
; Kolonnene i kontoutskriften.
FieldCount=4
Field1=K
Mask1=Start[S]\Innskudd[I]\Uttak[U]\Renter[R]\Avslutning[A]
MaxLen1=10
Field2=DATO
MaxLen2=8
Field3=BELOP
MaxLen3=14
Field4=SALDO
MaxLen4=14

[KolAar]
; Kolonnene i årsoversikten (ingen radtype).
FieldCount=7
Field1=DATO
MaxLen1=8
Field2=INNSKUDD
MaxLen2=12
Field3=UTTAK
MaxLen3=12
Field4=RENTER
MaxLen4=12
Field5=NETTOINN
MaxLen5=12
Field6=RENTERTOT
MaxLen6=12
Field7=SALDO
MaxLen7=14

[KolMnd]
; Kolonnene i måneds- og årsforløpet; radtypen er et skjult første felt.
FieldCount=8
Field1=K
MaxLen1=1
Field2=DATO
MaxLen2=8
Field3=INNSKUDD
MaxLen3=12
Field4=UTTAK
MaxLen4=12
Field5=RENTER
MaxLen5=12
Field6=NETTOINN
MaxLen6=12
Field7=RENTERTOT
MaxLen7=12
Field8=SALDO
MaxLen8=14

[KolPortefolje]
; Kolonnene i porteføljens forløp; radtypen er et skjult første felt.
FieldCount=9
Field1=K
MaxLen1=1
Field2=DATO
MaxLen2=8
Field3=INNSKUDD
Mask3=T2
MaxLen3=12
Field4=UTTAK
Mask4=T2
MaxLen4=12
Field5=AVKASTNING
Mask5=T2
MaxLen5=12
Field6=TOTINN
Mask6=T2
MaxLen6=12
Field7=TOTUT
Mask7=T2
MaxLen7=12
Field8=TOTAVK
Mask8=T2
MaxLen8=12
Field9=TOTVERDI
Mask9=T2
MaxLen9=14

[KolVerdier]
; Verdien av hvert produkt i porteføljen og summen i siste kolonne.
FieldCount=9
Field1=DATO
MaxLen1=8
Field2=VERDI1
Mask2=T2
MaxLen2=12
Field3=VERDI2
Mask3=T2
MaxLen3=12
Field4=VERDI3
Mask4=T2
MaxLen4=12
Field5=VERDI4
Mask5=T2
MaxLen5=12
Field6=VERDI5
Mask6=T2
MaxLen6=12
Field7=VERDI6
Mask7=T2
MaxLen7=12
Field8=VERDI7
Mask8=T2
MaxLen8=12
Field9=VERDI8
Mask9=T2
MaxLen9=12

[Bankinnskudd]
GroupID=INSK
Caption=Bankinnskudd
ParentSetup=Felles
EditCount=4
Edit1=InskKntStart
Edit2=InskKntSpar
Edit3=InskKntRnt
Edit4=InskKntStd
TabbedPages=Ja
AutoCheck=Ja
PgSpace=1

[Bankinnskudd;InskKntStart]
AvailableFields=Screen.spc;BankFelter
Caption=&Konto
HelpID=100
STARTDTO Text=Startdato
STARTDTO Default={TODAY}
STARTDTO Hint=Første dag i beregningen
STOPDTO Text=Beregn til
STOPDTO ReportText=Beregn til (valgt)
STOPDTO Default={STARTDTO+3600}
STOPDTO Trig=STARTDTO
STOPDTO Hint=Siste dag i beregningen (ti år fra startdato til du endrer den)
INNGSALD Text={"Saldo pr. "+STARTDTO}
INNGSALD ReportText=Startsaldo
INNGSALD Default=10000
INNGSALD Trig=STARTDTO
INNGSALD Min=0
INNGSALD Hint=Saldo på kontoen på startdatoen
Kontotype Text=Kontotype
Kontotype Hint=Velg kontotype for å hente rentesatsene
Kontotype HelpID=103
AVSENDER ReportText=.
AVSENDER Status=0

[Bankinnskudd;InskKntSpar]
AvailableFields=Screen.spc;BankFelter
Caption=&Innskudd/uttak
HelpID=101
RecordCount=20
ShowRecordCount=6
RecordDirection=0
SortByField=FRADTO
FRADTO Text=Fra dato
FRADTO Hint=Dato for første innskudd eller uttak
SPBELOP Text=Beløp
SPBELOP Align=1
SPBELOP Hint=Innskudd, eller uttak med minus foran
INTRVAL Text=Hyppighet
INTRVAL Default=1
TILDTO Text=Til dato
TILDTO Hint=Siste innskudd eller uttak (tomt: til beregningen slutter)
VALDGR Text=Valør
VALDGR Align=1
VALDGR Min=0
VALDGR Max=30
VALDGR Hint=Valørdager: settes etter kontotypen når beløpet endres

[Bankinnskudd;InskKntRnt]
AvailableFields=Screen.spc;BankFelter
Caption=&Rentesatser
HelpID=102
RecordCount=4
RecordDirection=1
RENTE Text=Rente %
RENTE ReportText=Rentesats %
RENTE Align=1
RENTE Min=0
RENTE Max=100
RENTE Hint=Rentesats på trinnet
GRENSE Text=Fra saldo
GRENSE Align=1
GRENSE Hint=Saldo trinnet gjelder fra (første trinn har ingen grense)

[Bankinnskudd;InskKntStd]
AvailableFields=Screen.spc;BankFelter
Caption=&Vilkår
HelpID=103
KAPITAL Text=Kapitalisering
KAPITAL Default=12
BEREGN Text=Trinnrente beregnes
BEREGN Default=1
DBTRNT Text=Debetrente %
DBTRNT Align=1
RNTBROEK Text=Rentebrøk
RNTBROEK Default=365/360
RNTBROEK Popup=RenteBroek
RNTBROEK HelpID=104
RNTBROEK Hint=Dager i året / divisor. Trykk F4 eller dobbeltklikk for å velge
KAPORER Text=Renter i hele kroner
KAPORER Default=1
InnskValDgr Text=Valørdager innskudd
InnskValDgr Default=1
InnskValDgr Status=1
UttakValDgr Text=Valørdager uttak
UttakValDgr Default=0
UttakValDgr Status=1

[Felles;RenteBroek]
AvailableFields=Screen.spc;BroekFelter
Caption=Rentebrøk
HelpID=104
PopupResult={RNTDAGER+"/"+RNTDIVISOR}
PopupX=20
PopupY=8
PopupW=44
PopupH=9
RNTDAGER Text=Rentedager per år
RNTDAGER Default=365
RNTDIVISOR Text=Divisor
RNTDIVISOR Default=360

[Bankinnskudd;grMainCalc]
AvailableFields=Screen.spc;KolAar
Command=Forlop3
Caption=Årsoversikt
HelpID=51
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Renter
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Renter hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[Bankinnskudd;pnMainCalc]
AvailableFields=Screen.spc;ResultatFelter
Type=2
Caption=Resultat
FieldsAlign=1
ReportNull=Nei
EFFRNT Text=Effektiv rente %
EFFRNT Align=1
SluttInn Text=Innskudd
SluttInn Align=1
SluttUt Text=Uttak
SluttUt Align=1
SluttRnt Text=Renter
SluttRnt Align=1
SluttSaldo Text=Saldo ved slutt
SluttSaldo Align=1
Sluttdato Text=Beregnet til og med
Sluttdato Align=1

[Bankinnskudd;ScreenReports]
ReportCount=4
Report1=MndRapp
Report2=Hendelser
Report3=Kontoutskrift
Report4=Aarsoversikt

[Bankinnskudd;MndRapp]
AvailableFields=Screen.spc;KolMnd
Type=1
Command=Forlop4
Caption=Måned for måned
HelpID=51
K Status=0
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Renter
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Renter hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[Bankinnskudd;Hendelser]
AvailableFields=Screen.spc;KolHendelser
Type=1
Command=Forlop
Caption=Hendelser
HelpID=51
K Text=Hendelse
DATO1 Text=Dato
DATO2 Text=Valør
BELOP Text=Beløp
BELOP Align=1
SALDO Text=Saldo
SALDO Align=1

[Bankinnskudd;Kontoutskrift]
AvailableFields=Screen.spc;KolKontoutskrift
Type=1
Command=Forlop2
Caption=Kontoutskrift
HelpID=51
K Text=Postering
DATO Text=Dato
BELOP Text=Beløp
BELOP Align=1
SALDO Text=Saldo
SALDO Align=1

[Bankinnskudd;Aarsoversikt]
AvailableFields=Screen.spc;KolAar
Type=1
Command=Forlop3
Caption=År for år
HelpID=51
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Renter
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Renter hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[Bankinnskudd;ToAarsforlop]
AvailableFields=Screen.spc;KolMnd
Type=1
Command=Forlop6 {ANTAAR}
Caption=Forløp, måned for måned de første årene
HelpID=51
K Status=0
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Renter
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Renter hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[Bankinnskudd;Print]
PrintCount=5
Print1=Brev
Print2=Sammendrag
Print3=Forlopsrapport
Print4=Grafikk
Print5=Inndata
Enabled0=Ja
PgSpace=1

[Bankinnskudd;Brev]
Type=3
Command={ProdDoc}
Caption=Brev til kunde
JobKind=1
EditCount=1
Edit1=Mottaker

[Bankinnskudd;Sammendrag]
Caption=Sammendrag av beregningen
JobKind=2
ReportCount=4
Report1=InskKntStart
Report2=pnMainCalc
Report3=InskKntRnt
Report4=Aarsoversikt

[Bankinnskudd;Forlopsrapport]
Type=1
Caption=Forløp måned for måned
JobKind=2
EditCount=1
Edit1=Rapportvalg
ReportCount=4
Report1=InskKntStart
Report2=pnMainCalc
Report3=ToAarsforlop
Report4=Hendelser

[Bankinnskudd;Grafikk]
Type=2
Caption=Graf over sparingen
JobKind=3
ReportCount=3
Report1=InskKntStart
Report2=pnMainCalc
Report3=Grafside

[Felles;Grafside]
Type=4
Command=Graf
Caption=Graf

[Bankinnskudd;Inndata]
Caption=Inndata
ReportCount=5
Report1=InskKntStart
Report2=pnMainCalc
Report3=InskKntSpar
Report4=InskKntRnt
Report5=InskKntStd

[Bankinnskudd;Resultater]
Caption=Resultater
ReportCount=1
Report1=pnMainCalc

[Målsparing]
GroupID=INSK
Caption=Målsparing
ParentSetup=Bankinnskudd
EditCount=4
Edit1=InskKntStart
Edit2=InskKntSpar
Edit3=InskKntRnt
Edit4=InskKntStd
TabbedPages=Ja
AutoCheck=Ja

[Målsparing;InskKntStart]
AvailableFields=Screen.spc;BankFelter
ParentSetup=Bankinnskudd;InskKntStart
Caption=&Mål
HelpID=110
STARTDTO Inherit=Ja
STOPDTO Inherit=Ja
STOPDTO Text=Målet nås
STOPDTO ReportText=Målet nås
INNGSALD Inherit=Ja
INNGSALD Default=0
SPAREMAAL Text=Sparemål
SPAREMAAL Default=100000
SPAREMAAL Align=1
SPAREMAAL Min=1
SPAREMAAL Hint=Beløpet du vil ha på kontoen når målet nås
Kontotype Inherit=Ja
AVSENDER Inherit=Ja

[Målsparing;InskKntSpar]
AvailableFields=Screen.spc;BankFelter
Caption=&Sparing
HelpID=110
FRADTO Text=Første innskudd
FRADTO Hint=Tomt: fra startdato
INTRVAL Text=Hyppighet
INTRVAL Default=1

[Målsparing;pnMainCalc]
AvailableFields=Screen.spc;ResultatFelter
Type=2
Caption=Resultat
FieldsAlign=1
ReportNull=Nei
InnskBelop Text=Nødvendig sparebeløp
InnskBelop Align=1
EFFRNT Text=Effektiv rente %
EFFRNT Align=1
SluttInn Text=Innskudd
SluttInn Align=1
SluttRnt Text=Renter
SluttRnt Align=1
SluttSaldo Text=Saldo ved slutt
SluttSaldo Align=1
Sluttdato Text=Beregnet til og med
Sluttdato Align=1

[Aksjefondsparing]
GroupID=AKSJE
Caption=Aksjefondsparing
ParentSetup=Felles
EditCount=1
Edit1=AksjeInput
AutoCheck=Ja

[Aksjefondsparing;AksjeInput]
AvailableFields=Screen.spc;AksjeFelter
Caption=Aksjefond
HelpID=200
LoadDefaults=AksjeStandard
FONDSNAVN Text=Fond
FONDSNAVN Hint=Navnet på fondet (vises i brevet)
STARTDTO Text=Startdato
STARTDTO Default={TODAY}
STOPDTO Text=Beregn til
STOPDTO Default={STARTDTO+3600}
STOPDTO Trig=STARTDTO
INNGSALD Text=Startverdi
INNGSALD Default=10000
INNGSALD Min=0
SPBELOP Text=Sparebeløp
SPBELOP Default=500
SPBELOP Min=0
INTRVAL Text=Hyppighet
INTRVAL Default=1
OVERHOPP Text=Hopp over måned
OVERHOPP Hint=Måneder uten sparing, for eksempel 7,12
AVKASTNING Text=Forventet avkastning %
AVKASTNING Default=5
AVKASTNING Min=-20
AVKASTNING Max=50
AVKASTNING HelpID=201
AVKASTNING Hint=Forventet årlig avkastning i prosent
AVSENDER ReportText=.
AVSENDER Status=0

[Aksjefondsparing;grMainCalc]
AvailableFields=Screen.spc;KolMnd
Command=Forlop6 1
Caption=Forløp
HelpID=51
K Status=0
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Gevinst
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Gevinst hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[Aksjefondsparing;pnMainCalc]
AvailableFields=Screen.spc;ResultatFelter
Type=2
Caption=Resultat
FieldsAlign=1
ReportNull=Nei
SluttInn Text=Kjøp
SluttInn Align=1
SluttRnt Text=Gevinst
SluttRnt Align=1
EFFRNT Text=Avkastning %
EFFRNT Align=1
SluttSaldo Text=Verdi ved slutt
SluttSaldo Align=1

[Aksjefondsparing;ScreenReports]
ReportCount=2
Report1=MndRapp
Report2=Aarsoversikt

[Aksjefondsparing;MndRapp]
AvailableFields=Screen.spc;KolMnd
Type=1
Command=Forlop4
Caption=Måned for måned
HelpID=51
K Status=0
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Gevinst
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Gevinst hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[Aksjefondsparing;Aarsoversikt]
AvailableFields=Screen.spc;KolAar
Type=1
Command=Forlop3
Caption=År for år
HelpID=51
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Gevinst
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Gevinst hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[Aksjefondsparing;Print]
PrintCount=4
Print1=Brev
Print2=Sammendrag
Print3=Forlopsrapport
Print4=Grafikk
Enabled0=Ja

[Aksjefondsparing;Brev]
Type=3
Command=Fondsbrev.rtf
Caption=Brev om fondssparing
JobKind=1
EditCount=1
Edit1=Mottaker

[Aksjefondsparing;Sammendrag]
Caption=Sammendrag av beregningen
JobKind=2
ReportCount=2
Report1=AksjeInput
Report2=pnMainCalc

[Aksjefondsparing;Forlopsrapport]
Caption=Forløp
JobKind=2
ReportCount=4
Report1=AksjeInput
Report2=pnMainCalc
Report3=MndRapp
Report4=Aarsoversikt

[Aksjefondsparing;Grafikk]
Type=2
Caption=Graf over sparingen
JobKind=3
ReportCount=3
Report1=AksjeInput
Report2=pnMainCalc
Report3=Grafside

[Aksjefondsparing;Resultater]
Caption=Resultater
ReportCount=1
Report1=pnMainCalc

[SparePorteFølje]
GroupID=PORTF
Caption=Spareportefølje
ParentSetup=Felles
EditCount=3
Edit1=PorteFøljeStartSlutt
Edit2=PorteføljeKonti
Edit3=PorteføljeAksjer
AutoCheck=Ja

[SparePorteFølje;PorteFøljeStartSlutt]
AvailableFields=Screen.spc;PortFelter
Caption=&Periode
HelpID=300
StartDto Text=Startdato
StartDto Default={TODAY}
StartDto Hint=Alle kontoer og fond beregnes fra denne datoen
StopDto Text=Beregn til
StopDto Default={StartDto+3600}
StopDto Trig=StartDto
AVSENDER ReportText=.
AVSENDER Status=0

[SparePorteFølje;PorteføljeKonti]
AvailableFields=Screen.spc;PortFelter
Caption=&Kontoer
HelpID=301
RecordCount=10
ShowRecordCount=4
RecordDirection=0
Kontotype Text=Kontotype
Kontotype Hint=Kontotypen gir rentesatser og vilkår
INNGSALD Text=Startsaldo
INNGSALD Align=1
INNGSALD Min=0
SPBELOP Text=Sparebeløp
SPBELOP Align=1
SPAREMAAL Text=Sparemål
SPAREMAAL Align=1
SPAREMAAL Min=0
SPAREMAAL Hint=Sparemål i stedet for sparebeløp
FraDto Text=Fra dato
Tildto Text=Til dato
INTRVAL Text=Hyppighet
INTRVAL Default=1
ValDgr Text=Valør
ValDgr Status=0
RENTE_0 Text=Rente %
RENTE_0 Align=1
RENTE_0 Max=100
GRENSE_0 Status=0
RENTE_1 Status=0
GRENSE_1 Status=0
RENTE_2 Status=0
GRENSE_2 Status=0
RENTE_3 Status=0
GRENSE_3 Status=0
KAPITAL Status=0
KAPITAL Default=12
BEREGN Status=0
BEREGN Default=1
DBTRNT Status=0
RNTBROEK Status=0
RNTBROEK Default=365/360

[SparePorteFølje;PorteføljeAksjer]
AvailableFields=Screen.spc;PortFelter
Caption=&Fond
HelpID=302
RecordCount=10
ShowRecordCount=4
RecordDirection=0
Aksje Text=Fond
INNGSALD Text=Startverdi
INNGSALD Align=1
INNGSALD Min=0
SPBELOP Text=Sparebeløp
SPBELOP Align=1
SPAREMAAL Text=Sparemål
SPAREMAAL Align=1
SPAREMAAL Min=0
FraDto Text=Fra dato
Tildto Text=Til dato
INTRVAL Text=Hyppighet
INTRVAL Default=1
INTRVAL Status=0
AVKASTNING Text=Avkastning %
AVKASTNING Align=1
AVKASTNING Default=5
AVKASTNING Min=-20
AVKASTNING Max=50

[SparePorteFølje;grMainCalc]
AvailableFields=Screen.spc;KolPortefolje
Command=Forlop1 1
Caption=Forløp
HelpID=51
K Status=0
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
AVKASTNING Text=Avkastning
AVKASTNING Align=1
TOTINN Text=Innskudd hittil
TOTINN Align=1
TOTUT Text=Uttak hittil
TOTUT Align=1
TOTAVK Text=Avkastning hittil
TOTAVK Align=1
TOTVERDI Text=Verdi
TOTVERDI Align=1

[SparePorteFølje;pnMainCalc]
AvailableFields=Screen.spc;ResultatFelter
Type=2
Caption=Resultat
FieldsAlign=1
ReportNull=Nei
TotInn Text=Innskudd og kjøp
TotInn Align=1
TotUt Text=Uttak og salg
TotUt Align=1
TotAvk Text=Renter og avkastning
TotAvk Align=1
TotVerdi Text=Verdi ved slutt
TotVerdi Align=1

[SparePorteFølje;ScreenReports]
ReportCount=3
Report1=MndRappExt
Report2=Produkter
Report3=Verdier

[SparePorteFølje;MndRappExt]
AvailableFields=Screen.spc;KolPortefolje
Type=1
Command=Forlop1 99
Caption=Måned for måned
HelpID=51
K Status=0
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
AVKASTNING Text=Avkastning
AVKASTNING Align=1
TOTINN Text=Innskudd hittil
TOTINN Align=1
TOTUT Text=Uttak hittil
TOTUT Align=1
TOTAVK Text=Avkastning hittil
TOTAVK Align=1
TOTVERDI Text=Verdi
TOTVERDI Align=1

[SparePorteFølje;Produkter]
AvailableFields=Screen.spc;KolVerdier
Type=1
Command=Forlop3 99
Auto=Ja
Caption=Hvert produkt
HelpID=51

[SparePorteFølje;Verdier]
; Kolonnene får produktenes navn og Sum fra beregningen: bare produktene som er med.
AvailableFields=Screen.spc;KolVerdier
Type=1
Command=Forlop3 1
Auto=Ja
Caption=Verdi per produkt
HelpID=51

[SparePorteFølje;KontoRapport]
AvailableFields=Screen.spc;KolMnd
Type=1
Command=KontoRapp 0
Caption=Konto
K Status=0
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Renter
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Renter hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[SparePorteFølje;AksjeRapport]
AvailableFields=Screen.spc;KolMnd
Type=1
Command=AksjeRapp 0
Caption=Fond
K Status=0
DATO Text=Dato
INNSKUDD Text=Innskudd
INNSKUDD Align=1
UTTAK Text=Uttak
UTTAK Align=1
RENTER Text=Gevinst
RENTER Align=1
NETTOINN Text=Netto innskudd
NETTOINN Align=1
RENTERTOT Text=Gevinst hittil
RENTERTOT Align=1
SALDO Text=Saldo
SALDO Align=1

[SparePorteFølje;Print]
PrintCount=5
Print1=Brev
Print2=Sammendrag
Print3=Produktoversikt
Print4=Forlopsrapport
Print5=Grafikk
Enabled0=Ja

[SparePorteFølje;Brev]
Type=3
Command=Portefoljebrev.rtf
Caption=Brev om porteføljen
JobKind=1
EditCount=1
Edit1=Mottaker

[SparePorteFølje;Sammendrag]
Caption=Sammendrag av beregningen
JobKind=2
ReportCount=2
Report1=PorteFøljeStartSlutt
Report2=pnMainCalc

[SparePorteFølje;Produktoversikt]
Caption=Kontoer og fond
JobKind=2
ReportCount=5
Report1=PorteFøljeStartSlutt
Report2=pnMainCalc
Report3=PorteføljeKonti
Report4=PorteføljeAksjer
Report5=Produkter

[SparePorteFølje;Forlopsrapport]
Caption=Forløp
JobKind=2
ReportCount=4
Report1=PorteFøljeStartSlutt
Report2=pnMainCalc
Report3=MndRappExt
Report4=Verdier

[SparePorteFølje;Grafikk]
Type=2
Caption=Graf over porteføljen
JobKind=3
ReportCount=3
Report1=PorteFøljeStartSlutt
Report2=pnMainCalc
Report3=Grafside

[SparePorteFølje;Resultater]
Caption=Resultater
ReportCount=1
Report1=pnMainCalc

[Budsjett]
GroupID=BUD
Caption=Budsjett
ParentSetup=Felles
EditCount=2
Edit1=Start
Edit2=InnUt

[Budsjett;Start]
AvailableFields=Screen.spc;BudFelter
Caption=&Periode
HelpID=400
STARTDTO Text=Startdato
STARTDTO Default={TODAY}
STOPDTO Text=Budsjett til
STOPDTO ReportText=Budsjett til (valgt)
STOPDTO Default={STARTDTO+360}
STOPDTO Trig=STARTDTO
INNGSALD Text=Saldo ved start
INNGSALD Default=5000
AVSENDER ReportText=.
AVSENDER Status=0

[Budsjett;InnUt]
AvailableFields=Screen.spc;BudFelter
Caption=&Inntekter og utgifter
HelpID=401
RecordCount=20
ShowRecordCount=8
RecordDirection=0
BELOPTXT Text=Post
BELOPTXT Hint=For eksempel Lønn eller Husleie
SPBELOP Text=Beløp
SPBELOP Align=1
SPBELOP Hint=Inntekt, eller utgift med minus foran
FRADTO Text=Fra dato
TILDTO Text=Til dato
Intrval Text=Hyppighet
Intrval Default=1

[Budsjett;grMainCalc]
; Også budsjettets rapport måned for måned, i utskriften og under Beregninger: produktet viser bare månedsradene i den.
AvailableFields=Screen.spc;KolMnd
Type=1
Command=Forlop4
Caption=Måned for måned
HelpID=51
K Status=0
DATO Text=Måned
INNSKUDD Text=Inntekter
INNSKUDD Align=1
UTTAK Text=Utgifter
UTTAK Align=1
RENTER Status=0
NETTOINN Text=Netto hittil
NETTOINN Align=1
RENTERTOT Status=0
SALDO Text=Saldo
SALDO Align=1

[Budsjett;pnMainCalc]
AvailableFields=Screen.spc;ResultatFelter
Type=2
Caption=Resultat
FieldsAlign=1
ReportNull=Nei
SluttInn Text=Inntekter
SluttInn Align=1
SluttUt Text=Utgifter
SluttUt Align=1
SluttSaldo Text=Saldo ved slutt
SluttSaldo Align=1
Sluttdato Text=Beregnet til og med
Sluttdato Align=1

[Budsjett;ScreenReports]
ReportCount=2
Report1=grMainCalc
Report2=Aarsoversikt

[Budsjett;Aarsoversikt]
AvailableFields=Screen.spc;KolAar
Type=1
Command=Forlop3
Caption=År for år
HelpID=51
DATO Text=Dato
INNSKUDD Text=Inntekter
INNSKUDD Align=1
UTTAK Text=Utgifter
UTTAK Align=1
RENTER Status=0
NETTOINN Text=Netto hittil
NETTOINN Align=1
RENTERTOT Status=0
SALDO Text=Saldo
SALDO Align=1

[Budsjett;Print]
PrintCount=3
Print1=Brev
Print2=Sammendrag
Print3=Forlopsrapport
Enabled0=Ja

[Budsjett;Brev]
Type=3
Command=Budsjettbrev.rtf
Caption=Brev om budsjettet
JobKind=1
EditCount=1
Edit1=Mottaker

[Budsjett;Sammendrag]
Caption=Sammendrag av budsjettet
JobKind=2
ReportCount=3
Report1=Start
Report2=pnMainCalc
Report3=InnUt

[Budsjett;Forlopsrapport]
Caption=Budsjett måned for måned
JobKind=2
ReportCount=3
Report1=Start
Report2=pnMainCalc
Report3=grMainCalc

[Budsjett;Resultater]
Caption=Resultater
ReportCount=1
Report1=pnMainCalc

[Felles;Mottaker]
AvailableFields=Screen.spc;BrevFelter
Caption=Mottaker
HelpID=510
ExternalLoad=KundeImport
KUNDENAVN Text=Navn
KUNDEADR Text=Adresse
KUNDEPOSTSTED Text=Postnr. og sted
KUNDENR Text=Kundenummer
KUNDENR Status=0
BREVTEKST Text=Tekst i brevet
BREVTEKST Hint=Fritekst som settes inn i brevet
; Kundedata som et annet program har lagt i den midlertidige mappen.

[Felles;KundeImport]
AliasGroupCount=1
AliasCount1=4
Alias1,1=KUNDENAVN;Navn
Alias1,2=KUNDEADR;Adresse
Alias1,3=KUNDEPOSTSTED;Poststed
Alias1,4=KUNDENR;Kundenummer
AliasGroupSourceFile1=%temp%\penvikkunde.xml
AliasGroupSourceSection1=Kunde

[Felles;Rapportvalg]
AvailableFields=Screen.spc;ValgFelter
Caption=Forløp
HelpID=12
ANTAAR Text=År med måneder
ANTAAR Default=2
ANTAAR Min=0
ANTAAR Max=99
ANTAAR Hint=Antall år som vises måned for måned

[ValgFelter]
; Valg for utskrift av forløp.
FieldCount=1
Field1=ANTAAR
Mask1=N0
MaxLen1=2

[BeløpDlg]
Caption=Innskudd og uttak
EditCount=1
Edit1=HugeGrid
AutoCheck=Ja
PopupX=2
PopupY=2
PopupW=76
PopupH=26

[BeløpDlg;HugeGrid]
AvailableFields=Screen.spc;BankFelter
Caption=Innskudd og uttak
HelpID=700
RecordCount=20
ShowRecordCount=20
RecordDirection=0
SortByField=FRADTO
ConnectTo=InskKntSpar;InnUt
FRADTO Text=Fra dato
SPBELOP Text=Beløp
SPBELOP Align=1
INTRVAL Text=Hyppighet
INTRVAL Default=1
TILDTO Text=Til dato
VALDGR Text=Valør
VALDGR Align=1
VALDGR Min=0
VALDGR Max=30

[General;Kontor]
AvailableFields=Screen.spc;KontorFelter
Caption=Kontoropplysninger
HelpID=500
FileType=2
PopupX=10
PopupY=4
PopupW=60
PopupH=14
KONTORNAVN Text=Kontorets navn
KONTORNAVN Default=Penvik Sparebank
KONTORADR Text=Adresse
KONTORADR Default=Storgata 1
KONTORPOSTSTED Text=Postnr. og sted
KONTORPOSTSTED Default=0150 Oslo
KONTORTLF Text=Telefon
KONTORTLF Default=22 00 00 00
KONTOREPOST Text=E-post
KONTOREPOST Default=post@penvik.example
SAKSBEHANDLER Text=Saksbehandler
SAKSBEHANDLER Default=Kari Nordmann
KONTORORGNR Text=Organisasjonsnr.
KONTORLAND Text=Land
KONTORLAND Fixed=Norge
KONTORLAND Status=1
