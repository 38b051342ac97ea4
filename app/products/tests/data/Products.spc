; Fixture setup file of the products' tests: the pages of the four products.
[Felter]
FieldCount=21
Field1=STARTDTO
Mask1=##.##.####
MaxLen1=10
Internalmask1=DD.MM.YYYY
Field2=STOPDTO
Mask2=##.##.####
MaxLen2=10
Internalmask2=DD.MM.YYYY
Field3=FRADTO
Mask3=##.##.####
MaxLen3=10
Internalmask3=DD.MM.YYYY
Field4=TILDTO
Mask4=##.##.####
MaxLen4=10
Internalmask4=DD.MM.YYYY
Field5=INNGSALD
Mask5=N2
MaxLen5=12
Field6=SPBELOP
Mask6=N0
MaxLen6=12
Field7=SPAREMAAL
Mask7=N0
MaxLen7=12
Field8=INTRVAL
Mask8=N0
MaxLen8=12
Field9=VALDGR
Mask9=N0
MaxLen9=12
Field10=RENTE
Mask10=N2
MaxLen10=12
Field11=GRENSE
Mask11=N0
MaxLen11=12
Field12=KAPITAL
Mask12=N0
MaxLen12=12
Field13=InnskValDgr
Mask13=N0
MaxLen13=12
Field14=UttakValDgr
Mask14=N0
MaxLen14=12
Field15=Kontotype
Mask15=A
MaxLen15=40
Field16=Aksje
Mask16=A
MaxLen16=40
Field17=AVKASTNING
Mask17=N2
MaxLen17=12
Field18=BELOPTXT
Mask18=A
MaxLen18=40
Field19=RENTE_1
Mask19=N3
MaxLen19=12
Field20=GRENSE_1
Mask20=T0
MaxLen20=12
Field21=TEKST
Mask21=A
MaxLen21=2000

[Bank;InskKntStart]
AvailableFields=Products.spc;Felter
Kontotype Text=Kontotype
STARTDTO Text=STARTDTO
STOPDTO Text=STOPDTO
INNGSALD Text=INNGSALD

[Bank;InskKntSpar]
AvailableFields=Products.spc;Felter
RecordCount=12
FRADTO Text=FRADTO
TILDTO Text=TILDTO
SPBELOP Text=SPBELOP
INTRVAL Text=INTRVAL
VALDGR Text=VALDGR
BELOPTXT Text=BELOPTXT

[Bank;HugeGrid]
AvailableFields=Products.spc;Felter
RecordCount=12
FRADTO Text=FRADTO
SPBELOP Text=SPBELOP
VALDGR Text=VALDGR

[Bank;InskKntRnt]
AvailableFields=Products.spc;Felter
RecordCount=4
RENTE Text=RENTE
GRENSE Text=GRENSE

[Bank;InskKntStd]
AvailableFields=Products.spc;Felter
KAPITAL Text=KAPITAL
InnskValDgr Text=InnskValDgr
UttakValDgr Text=UttakValDgr

[Aksje;AksjeInput]
AvailableFields=Products.spc;Felter
STARTDTO Text=STARTDTO
STOPDTO Text=STOPDTO
INNGSALD Text=INNGSALD
SPBELOP Text=SPBELOP
INTRVAL Text=INTRVAL
AVKASTNING Text=AVKASTNING
SPAREMAAL Text=SPAREMAAL
Kontotype Text=Kontotype

[Budsjett;Start]
AvailableFields=Products.spc;Felter
STARTDTO Text=STARTDTO
STOPDTO Text=STOPDTO
INNGSALD Text=INNGSALD
Kontotype Text=Kontotype

[Budsjett;InnUt]
AvailableFields=Products.spc;Felter
RecordCount=6
FRADTO Text=FRADTO
TILDTO Text=TILDTO
SPBELOP Text=SPBELOP
INTRVAL Text=INTRVAL
BELOPTXT Text=BELOPTXT

[Portefølje;PorteFøljeStartSlutt]
AvailableFields=Products.spc;Felter
STARTDTO Text=STARTDTO
STOPDTO Text=STOPDTO

[Portefølje;PorteføljeKonti]
AvailableFields=Products.spc;Felter
RecordCount=4
Kontotype Text=Kontotype
INNGSALD Text=INNGSALD
SPBELOP Text=SPBELOP
FRADTO Text=FRADTO
TILDTO Text=TILDTO
INTRVAL Text=INTRVAL
RENTE Text=RENTE
RENTE_1 Text=RENTE_1
GRENSE_1 Text=GRENSE_1
SPAREMAAL Text=SPAREMAAL

[Portefølje;PorteføljeAksjer]
AvailableFields=Products.spc;Felter
RecordCount=3
Aksje Text=Aksje
INNGSALD Text=INNGSALD
SPBELOP Text=SPBELOP
FRADTO Text=FRADTO
INTRVAL Text=INTRVAL
AVKASTNING Text=AVKASTNING

[Stor;PorteføljeKonti]
AvailableFields=Products.spc;Felter
RecordCount=30
Kontotype Text=Kontotype
INNGSALD Text=INNGSALD
SPBELOP Text=SPBELOP
FRADTO Text=FRADTO
INTRVAL Text=INTRVAL
RENTE Text=RENTE

[Lang;LangSide]
AvailableFields=Products.spc;Felter
RecordCount=101
TEKST Text=TEKST

