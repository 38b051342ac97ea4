; Fixture of the input pages on screen, the page groups and the pop-ups.
[Felt]
FieldCount=10
Field1=BELOP
Mask1=N0
MaxLen1=12
Field2=TEKST
MaxLen2=20
Field3=DATO
Mask3=DD.MM.YYYY
MaxLen3=10
Field4=VALG
Mask4=Ja[1]\Nei[0]
MaxLen4=12
Field5=VALG2
Mask5=Ja[1]\Nei[0]
MaxLen5=7
Field6=NOTAT
MaxLen6=200
Field7=SUM
Mask7=N2
MaxLen7=12
Field8=FOND
MaxLen8=12
Field9=KODE
MaxLen9=4
Field10=EKSTRA
Mask10=N2
MaxLen10=12

[Overview]
SetupCount=3
Visible1=Ja
Setup1=Produkt
Visible2=Nei
Setup2=Skjult
Visible3=Ja
Setup3=Kobling

[Produkt]
GroupID=Sparing
EditCount=2
Edit1=Konto
Edit2=Plan
Caption=&Produkt
TabbedPages=Ja
AutoCheck=Ja
PgSpace=2

[Produkt;Konto]
AvailableFields=Sider.spc;Felt
Caption=&Konto
HelpID=500
BELOP Text=Beløp
BELOP Min=100
BELOP HelpID=501
VALG Text=Valg
VALG2 Text=Valg kort
NOTAT Text=Notat til kontoen xx
NOTAT Hint=Fritt notat
SUM Text=Sum
SUM Default={BELOP*2}
SUM Trig=BELOP
TEKST Text=Tekst
TEKST Status=1
FOND Text=Fond
FOND Popup=Fondvalg

[Produkt;Plan]
AvailableFields=Sider.spc;Felt
Caption=P&lan
RecordCount=5
RecordDirection=0
SortByField=DATO
DATO Text=Fra dato
BELOP Text=Beløp
BELOP Default=500
BELOP Max=1000
KODE Text=Kode
KODE Default=AB
KODE Hint=Kode for planen

[Produkt;Fondvalg]
AvailableFields=Sider.spc;Felt
Caption=Velg &fond
PopupResult={TEKST}
PopupX=300
PopupY=-5
PopupW=40
PopupH=10
TEKST Text=Fondnavn
TEKST Default=Global

[Skjult]
GroupID=Skjult
Caption=Skjult

[Kobling]
GroupID=Kobling
EditCount=3
Edit1=A
Edit2=B
Edit3=Flere

[Kobling;A]
AvailableFields=Sider.spc;Felt
Caption=A
ConnectTo=B
BELOP Text=Beløp
TEKST Text=Tekst

[Kobling;B]
AvailableFields=Sider.spc;Felt
Caption=B
ConnectTo=A
BELOP Text=Beløp
TEKST Text=Tekst

[Kobling;Flere]
AvailableFields=Sider.spc;Felt
Caption=Flere
RecordCount=5
RecordDirection=1
ConnectTo=A;Tabell
BELOP Text=Beløp

[Kobling;Tabell]
AvailableFields=Sider.spc;Felt
RecordCount=5
BELOP Text=Beløp

[Kobling;Vindu]
AvailableFields=Sider.spc;Felt
Caption=Vindu
ConnectTo=C
BELOP Text=Beløp
TEKST Text=Tekst
KODE Status=0

[Kobling;C]
AvailableFields=Sider.spc;Felt
BELOP Text=Beløp
TEKST Text=Tekst
KODE Text=Kode

[Trig;Selv]
AvailableFields=Sider.spc;Felt
BELOP Text=Beløp
SUM Text=Sum
SUM Default={BELOP*2}
SUM Trig=BELOP;SUM
EKSTRA Text=Ekstra
EKSTRA Default={SUM+1}
EKSTRA Trig=SUM

[Usortert;Liste]
AvailableFields=Sider.spc;Felt
RecordCount=3
RecordDirection=0
SortByField=KODE
KODE Text=Kode
BELOP Text=Beløp

[General]
Caption=Generelt

[General;Kontor]
AvailableFields=Sider.spc;Felt
Caption=Kontor
BELOP Text=Beløp

[Enkel]
AvailableFields=Sider.spc;Felt
BELOP Text=Beløp

[Trig;Etikett]
AvailableFields=Sider.spc;Felt
BELOP Text=Beløp
SUM Text={BELOP}
SUM Trig=BELOP

[Trig;Tabell]
AvailableFields=Sider.spc;Felt
RecordCount=3
RecordDirection=1
BELOP Text=Beløp
SUM Text={BELOP}
SUM Trig=BELOP

[Selv;Sirkel]
AvailableFields=Sider.spc;Felt
FOND Text=Fond
FOND Popup=Sirkel

[Fortegn;Felter]
; Fortegnet følger den nedre grensen; uten grense sier masken.
AvailableFields=Sider.spc;Felt
BELOP Text=Beløp
BELOP Min=-50
SUM Text=Sum
SUM Mask=N2-
SUM Min=0
EKSTRA Text=Ekstra
