#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/rtf/WordFieldCodes.h"
#include "library/dates/Clock.h"
#include "library/core/KorError.h"
#include "library/objects/PropertyLists.h"
#include "library/text/Win1252.h"
#include "report/fields/FieldComputer.h"
#include "testsupport/report/FieldFixture.h"

namespace report {
namespace {

using test::Doc;
using test::Field;
using test::FieldComputerTest;
using test::TCopyReader;
using test::TemplateTest;

TEST_F(FieldComputerTest, FieldKinds) {
  const std::pair<std::string, std::string> cases[] = {
      {"MERGEFIELD Navn", "Kari Nordmann"},
      {"MERGEFIELD \"Navn\" \\\\* MERGEFORMAT", "Kari Nordmann"},
      {"MERGEFIELD Navn \\\\* Upper", "KARI NORDMANN"},
      {"MERGEFIELD Navn \\\\* FIRSTCAP \\\\* LOWER", "kari nordmann"},  // the first present mode wins
      {"MERGEFIELD By \\\\* Lower", "\xE6re 12."},
      {"MERGEFIELD By \\\\* Caps", "\xC6re 12."},
      {"MERGEFIELD Ukjent", ""},
      {"MERGEFIELD Sti", "C:\\\\\\{x\\}"},
      {"MERGEFIELD Sti \\\\* Upper", "C:\\\\\\{X\\}"},  // letters after a value's escapes are text
      {"MERGEFIELD Mappe \\\\* Upper", "C:\\\\TEMP\\\\NY"},
      {"MERGEFIELD Belop \\\\# \"0,00\"", "1.235"},
      {"MERGEFIELD Belop \\\\# \"#,##0.00\"", "1.234,50"},
      {"MERGEFIELD Belop \\\\# \\'930.00\\'94", "1234,50"},  // typographic quotes around the picture
      {"MERGEFIELD Belop \\\\# \"0.00\" \\\\d .", "1234.50"},
      {"MERGEFIELD Ukjent \\\\# \"0.00\"", "0,00"},
      {"MERGEFIELD Peker", "Kari Nordmann"},  // one level of "@"
      {"IF 10 > 9 ja nei", "ja"},
      {"IF Nei = Jei ja nei", "nei"},
      {"IF -10 < -9 ja nei", "ja"},
      {"IF 123456789012345678901234567890 > 9 ja nei", "ja"},
      {"IF 2 = 2,0 ja nei", "ja"},
      {"IF Oslo = Oslo \"ja takk\"", "ja takk"},
      {"IF Oslo = Bergen \"ja takk\"", ""},  // the false word is missing
      {"IF @Minus < 0 negativ positiv", "negativ"},
      {"IF \"\" = \"\" tom ikke", "tom"},
      {"IF 1 = 1 {\\b fet} nei", "{\\b fet}"},
      {"COMPARE 5+3 = 8", "1"},
      {"COMPARE 5 > 8", "0"},
      {"COMPARE a >< b", "0"},  // an unknown operator never holds
      {"QUOTE 65 66", "AB"},
      {"QUOTE 9", "\\'09"},
      {"QUOTE \"a b\" c", "a bc"},
      {"COMPARE " + Field("QUOTE \"a b\"") + " = \"a b\"", "1"},  // a nested QUOTE is one argument
      {"TIME", "14:30"},
      {"TIME \\\\@ \"HH:mm:ss\"", "14:30:05"},
      {"DATE", "24.12.2024"},
      {"DATE \\\\@ \"dddd d. MMMM yyyy\"", "tirsdag 24. desember 2024"},
      {"DATE \\\\@ \"dd.MM.yy\" \\\\* Upper", "24.12.24"},
      {"MERGEFIELD Navn \\\\@ \"yyyy\"", "Kari Nordmann"},  // not a date: unchanged
      {"QUOTE \"1.2.2025\" \\\\@ \"d. MMMM\"", "1. februar"},
      {"PAGE", "\\chpgn"},
      {"{\\b PAGE}", "{\\b \\chpgn}"},
      {"NUMPAGES", "\\numpages"},
      {"SECTION", "\\sectnum"},
      {"= 2+3", "5"},
      {"= 1/4 \\\\# \"0.00\"", "0,25"},
      {"= Round((1,25), 1)", "1,2"},  // in a call commas separate the arguments
      {"= Round((1,25) ,1)", "1,2"},
      {"= 1,25 * 2", "2,5"},      // a decimal comma
      {"= Round((2,5) * 2)", "5"},
      {"= @Belop * 2", "2469"},
      {"= @Kode", "@1+1"},    // case data enters as a literal, never as code
      {"= @Tekst", "a\"b"},
      {"FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Navn}}}", "Kari Nordmann"},
      {"FORMTEXT", ""},
      {"FILLIN \"Navn?\" \\\\d Ola", "old"},  // outside a template reading there are no prompts
  };
  for (const auto& [instruction, expected] : cases) EXPECT_EQ(One(instruction), expected) << instruction;
}

TEST_F(FieldComputerTest, FailingFieldsKeepTheirResult) {
  const std::string previous = "{\\b gammel \\'e6} \\\\tekst";
  for (const char* instruction : {"UKJENT a b", "IF 1/0 = 1 ja nei", "COMPARE SIGN(0) = 1", "IF MOD(1;0) = 0 a b",
                                  "IF AVERAGE() = 0 a b", "AUTHOR", "CREATEDATE"}) {
    EXPECT_EQ(One(instruction, previous), previous) << instruction;
  }
  // A formula's old result may be another customer's figure: it says it
  // could not be computed instead.
  for (const char* instruction : {"= 1+", "= ("})
    EXPECT_EQ(One(instruction, previous), penvik::testing::kFormulaFailed) << instruction;
  // Reading goes on after a failing field.
  const auto results = Compute(Field("= 1/") + Field("MERGEFIELD Navn"));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], penvik::testing::kFormulaFailed);
  EXPECT_EQ(results[1], "Kari Nordmann");
}

TEST_F(FieldComputerTest, DocumentInformationAndFormatting) {
  const std::string info =
      "{\\info{\\title Brev}{\\author Per}{\\doccomm Notat}{\\creatim\\yr2023\\mo5\\dy17\\hr8\\min5}}";
  const auto results = Compute(Field("TITLE") + Field("AUTHOR") + Field("DOCPROPERTY Hva") +
                                   Field("CREATEDATE \\\\@ \"d.M.yyyy HH:mm\"") + Field("PRINTDATE", "p") +
                                   Field("MERGEFIELD Navn \\\\* MERGEFORMAT", "{\\i\\fs20 gammel}") +
                                   Field("{\\b MERGEFIELD} Navn \\\\* CHARFORMAT"),
                               info);
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(results[0], "Brev");
  EXPECT_EQ(results[1], "Per");
  EXPECT_EQ(results[2], "Notat");
  EXPECT_EQ(results[3], "17.5.2023 08:05");
  EXPECT_EQ(results[4], "p");  // no print time
  EXPECT_EQ(results[5], "{\\i \\fs20 Kari Nordmann}");
  EXPECT_EQ(results[6], "{\\b Kari Nordmann}");
}

TEST_F(FieldComputerTest, FirstCapInsideABoldGroup) {
  data_->SetProperty("Rik", kor::Variant("\\rtf1 {\\b hei} verden"));
  // Only values the template stored as RTF pass as RTF; here it is escaped text.
  EXPECT_EQ(One("MERGEFIELD Rik"), "\\\\rtf1 \\{\\\\b hei\\} verden");
  EXPECT_EQ(One("IF 1 = 1 \"{\\b hei} verden\" nei \\\\* FIRSTCAP"), "{\\b Hei} verden");
  EXPECT_EQ(One("QUOTE \"\\'c6RE\" 9 Y \\\\* Lower"), "\xE6re\\'09y");  // escapes stay as they are
}

TEST_F(FieldComputerTest, DefaultPictures) {
  DefaultNumberPicture() = "0.0";
  DefaultDatePicture() = "yyyy-mm-dd";
  EXPECT_EQ(One("MERGEFIELD Belop"), "1234,5");
  EXPECT_EQ(One("MERGEFIELD Navn"), "Kari Nordmann");
  EXPECT_EQ(One("DATE"), "2024-12-24");
  EXPECT_EQ(One("MERGEFIELD Belop \\\\# 0"), "1235");
}

TEST_F(FieldComputerTest, MergeIndirectionNeverRunsScript) {
  // A script has run, so unknown names are looked up in the script too;
  // the computer's site speaks JScript from its first JSCRIPT field on.
  One("PRIVATE JSCRIPT 1");
  EXPECT_EQ(One("= globalThis.hemmelig = 'S'"), "S");
  data_->SetProperty("Peker", kor::Variant("@hemmelig"));
  data_->SetProperty("Onde", kor::Variant("@(hemmelig='X')"));
  auto results = Compute(Field("= 1") + Field("MERGEFIELD Peker") + Field("MERGEFIELD Onde") +
                         Field("MERGEFIELD hemmelig"));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[1], "");  // the engine was reset with the data: the name is gone
  EXPECT_EQ(results[2], "");  // an expression from case data is never evaluated
  EXPECT_EQ(results[3], "");
  results = Compute(Field("= globalThis.v = 7") + Field("MERGEFIELD v") + Field("MERGEFIELD Peker"));
  EXPECT_EQ(results[1], "7");  // a direct name may be a script expression
}

// Case data that reads as RTF, field syntax or script, through the roads of
// the field kinds that put a value into a result: it stays the text it is.
TEST_F(FieldComputerTest, ValuesInResultsStayText) {
  data_->SetProperty("Felt", kor::Variant("{\\field{\\*\\fldinst PRIVATE SET Navn ENDRET}{\\fldrslt }}"));
  data_->SetProperty("Firma", kor::Variant("AS {Nord}\\Syd"));
  data_->SetProperty("Bilde", kor::Variant("'{\\field{\\*\\fldinst PRIVATE SET Navn ENDRET}{\\fldrslt }}'"));
  data_->SetProperty("Tall", kor::Variant("0'{\\field{\\*\\fldinst PRIVATE SET Navn ENDRET}{\\fldrslt }}'"));
  const std::string felt = "\\{\\\\field\\{\\\\*\\\\fldinst PRIVATE SET Navn ENDRET\\}\\{\\\\fldrslt \\}\\}";
  const std::string firma = "AS \\{Nord\\}\\\\Syd";
  const std::pair<std::string, std::string> cases[] = {
      {"= @Felt", felt},
      {"IF 1 = 1 " + Field("MERGEFIELD Felt") + " nei \\\\* MERGEFORMAT", felt},
      {"IF 1 = 1 " + Field("MERGEFIELD Felt") + " nei \\\\# 0", felt},
      {"IF 1 = 1 " + Field("MERGEFIELD Felt") + " nei \\\\@ \"yyyy\"", felt},
      {"IF 1 = 1 @Felt nei \\\\* MERGEFORMAT", felt},
      {"QUOTE " + Field("MERGEFIELD Felt"), felt},
      {"QUOTE " + Field("MERGEFIELD Firma"), firma},
      {"IF 1 = 1 " + Field("MERGEFIELD Firma") + " nei", "{" + firma + "}"},
      {"IF 1 = 1 " + Field("MERGEFIELD Firma") + " nei \\\\* MERGEFORMAT", firma},
      // Pictures made of values write text.
      {"DATE \\\\@ " + Field("MERGEFIELD Bilde"), felt},
      {"MERGEFIELD Belop \\\\# " + Field("MERGEFIELD Tall"), "1235" + felt},
  };
  for (const auto& [instruction, expected] : cases) {
    EXPECT_EQ(One(instruction), expected) << instruction;
    kor::Variant navn;
    kor::DispGetProperty(data_.get(), "Navn", navn);
    EXPECT_EQ(navn.ToString(), "Kari Nordmann") << instruction;
  }
}

TEST_F(FieldComputerTest, FormulasTakeValuesAsValues) {
  data_->SetProperty("Rente", kor::Variant("0,5"));
  data_->SetProperty("Sum", kor::Variant("1234,5"));
  data_->SetProperty("Lur", kor::Variant("(Navn='ENDRET',1)"));
  const std::pair<std::string, std::string> cases[] = {
      {"= " + Field("MERGEFIELD Rente") + " * 100", "50"},
      {"= " + Field("MERGEFIELD Sum") + " * 2", "2469"},
      {"= 1,25 * 2", "2,5"},  // Norwegian numbers are numbers
      {"= " + Field("MERGEFIELD Lur"), "(Navn='ENDRET',1)"},
      {"= \"[" + Field("MERGEFIELD Lur") + "]\"", "[(Navn='ENDRET',1)]"},
  };
  for (const auto& [instruction, expected] : cases) EXPECT_EQ(One(instruction), expected) << instruction;
  const auto results = Compute(Field("= " + Field("MERGEFIELD Lur")) + Field("MERGEFIELD Navn"));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1], "Kari Nordmann");
  // A name built from case data is looked up, never run.
  EXPECT_EQ(One("MERGEFIELD " + Field("MERGEFIELD Lur")), "");
}

TEST_F(FieldComputerTest, ReferencesInComparisons) {
  data_->SetProperty("Eth", kor::Variant("\xF0x"));
  data_->SetProperty("Skraa", kor::Variant("a\\b"));
  const std::pair<std::string, std::string> cases[] = {
      {"IF @Eth = \"\\'f0x\" ja nei", "ja"},  // a value beginning with byte 240 is no switch
      {"IF @Skraa = \"a\\\\\\\\b\" ja nei", "ja"},
      {"COMPARE " + Field("MERGEFIELD Skraa") + " = @Skraa", "1"},
      {"COMPARE @Navn = \"Kari Nordmann\"", "1"},
      {"COMPARE " + Field("MERGEFIELD Navn") + " = \"Kari Nordmann\"", "1"},  // a value's blank joins no words
  };
  for (const auto& [instruction, expected] : cases) EXPECT_EQ(One(instruction), expected) << instruction;
}

TEST_F(FieldComputerTest, RichTextIsTrustedInItsOwnDocumentOnly) {
  Compute(Field("PRIVATE VARTEXT Hilsen {\\b Med vennlig} hilsen"));
  // The next document reads the member as case data.
  data_->SetProperty("Hilsen", kor::Variant("\\rtf1 {\\b x}"));
  EXPECT_EQ(One("MERGEFIELD Hilsen"), "\\\\rtf1 \\{\\\\b x\\}");
  // In one document, only while the member holds what it stored.
  const auto results = Compute(Field("PRIVATE VARTEXT Hilsen {\\b ja}") + Field("MERGEFIELD Hilsen") +
                               Field("PRIVATE SET Hilsen \"\\\\\\\\rtf1 nei\"") + Field("MERGEFIELD Hilsen"));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[1], "{\\b ja}");
  EXPECT_EQ(results[3], "\\\\rtf1 nei");
}

TEST_F(FieldComputerTest, MetaOnlyEndsQuietly) {
  reader_.ReleaseDocument();
  computer_.ClearAppData();
  reader_.FFieldComputer = &computer_;
  kor::MemoryStream stream(Doc("{\\info{\\title T}}" + Field("MERGEFIELD Navn") + Field("DATE")));
  EXPECT_NO_THROW(reader_.LoadFromStream(stream, true));
  EXPECT_TRUE(reader_.Results.empty());
  ASSERT_TRUE(reader_.FInfo);
  EXPECT_EQ(reader_.FInfo->Info.title, "T");
}

TEST(SetFData, NeedsApplicationData) {
  TKHFieldComputer computer;
  try {
    computer.SetFData("x", kor::Variant("y"));
    FAIL();
  } catch (const kor::EKorError& e) {
    EXPECT_EQ(e.Message(), "SetFData Error! IAPPInfo not assigned!");
  }
  EXPECT_TRUE(computer.GetFData("x").IsEmpty());
}

// ---------------------------------------------------------------------------
// Reading template files

TEST_F(TemplateTest, TwoPassesWithFillIns) {
  const std::string path = Write(
      "brev.rtf", Doc(Field("FILLIN \"Hilsen?\" \\\\d \"Hei\" \\\\l 3 \\\\w") + Field("FILLIN \"By?\" \\\\k By \\\\y") +
                          Field("MERGEFIELD By") + Field("FILLIN \"Ekstra\" \\\\x \\\\n"),
                      "{\\info{\\title Tittel}}"));
  std::vector<std::string> firstPass;
  int calls = 0;
  rtf::SetFillInDialog([&](const std::string& caption, std::vector<rtf::TFillinRec>& items) {
    ++calls;
    firstPass = reader_.Results;
    EXPECT_EQ(caption, "Tittel");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Prompt, "Hilsen?");
    EXPECT_EQ(items[0].Answer, "Hei");
    EXPECT_EQ(items[0].Lines, 3);
    EXPECT_TRUE(items[0].WrapPrompt);
    EXPECT_FALSE(items[0].CheckBox);
    EXPECT_EQ(items[1].Key, "By");
    EXPECT_EQ(items[1].Answer, "\xC6RE 12.");
    EXPECT_TRUE(items[1].CheckBox);
    EXPECT_TRUE(items[1].Checked);
    EXPECT_TRUE(items[2].CheckBox);
    EXPECT_FALSE(items[2].Checked);
    EXPECT_TRUE(items[2].AddPar);
    items[0].Answer = "God dag";
    items[1].Answer = "Molde";
    items[2].Answer = "x";
  });
  Read(path);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(firstPass, (std::vector<std::string>{"Hei", "\xC6RE 12.", "\xC6RE 12.", ""}));
  // Second pass: the answers; the keyed one has moved into the case data.
  // A dialog's answers are typed text; a paragraph mark follows where \\n asks for one.
  EXPECT_EQ(reader_.Results, (std::vector<std::string>{"God dag", "", "Molde", "x\\par "}));
  kor::Variant by;
  kor::DispGetProperty(data_.get(), "By", by);
  EXPECT_EQ(by.ToString(), "Molde");
  EXPECT_FALSE(computer_.FillIns);
}

// Whatever road gives the answers, a typed one enters the document as
// text; the template's own default, left as it stands, is still its RTF.
TEST_F(TemplateTest, TypedAnswersAreText) {
  struct Case {
    std::string instruction;
    const char* typed;  // nullptr: the default left as it stands
    const char* result;
  } cases[] = {
      {"FILLIN \"Sti?\"", "C:\\temp\\ny", "C:\\\\temp\\\\ny"},
      {"FILLIN \"Merknad?\"", "{x} og }{", "\\{x\\} og \\}\\{"},
      {"FILLIN \"Felt?\"", "{\\field{\\*\\fldinst MERGEFIELD Navn}}", "\\{\\\\field\\{\\\\*\\\\fldinst MERGEFIELD Navn\\}\\}"},
      {"FILLIN \"Linjer?\" \\\\n", "en\r\nto", "en\\\r\nto\\par "},
      {"FILLIN \"Hilsen?\" \\\\d \"\\\\\\\\b Hei\"", nullptr, "\\b Hei"},
      {"FILLIN \"Hilsen?\" \\\\d \"\\\\\\\\b Hei\"", "\\b Hei!", "\\\\b Hei!"},
  };
  for (const Case& c : cases) {
    const std::string path = Write("a.rtf", Doc(Field(c.instruction)));
    rtf::SetFillInDialog([&c](const std::string&, std::vector<rtf::TFillinRec>& items) {
      if (c.typed) items[0].Answer = c.typed;
    });
    Read(path);
    EXPECT_EQ(reader_.Results, std::vector<std::string>{c.result}) << c.instruction;
  }
}

// A default taken from case data is the value's text when the user keeps
// it: nothing of it is included, set or run; the template's own words
// around it stay its RTF.
TEST_F(TemplateTest, AFillInDefaultFromAValueIsText) {
  Write("hemmelig.rtf", "{\\rtf1\\ansi\\pard HEMMELIG\\par}");
  const std::string fillIn = Field("FILLIN \"Hilsen?\" \\\\d " + Field("MERGEFIELD V"));
  const std::string framed = Field("FILLIN \"Hilsen?\" \\\\d \"Kj\\'e6re " + Field("MERGEFIELD V") + "\"");
  const std::pair<const char*, std::string> cases[] = {
      {"{\\field{\\*\\fldinst INCLUDETEXT hemmelig.rtf}}", "\\{\\\\field\\{\\\\*\\\\fldinst INCLUDETEXT hemmelig.rtf\\}\\}"},
      {"{\\field{\\*\\fldinst PRIVATE SET Navn Endret}}", "\\{\\\\field\\{\\\\*\\\\fldinst PRIVATE SET Navn Endret\\}\\}"},
      {"{\\field{\\*\\fldinst PRIVATE JSCRIPT text.Add('SKRIPT')}}",
       "\\{\\\\field\\{\\\\*\\\\fldinst PRIVATE JSCRIPT text.Add('SKRIPT')\\}\\}"},
      {"\\b fet", "\\\\b fet"},
  };
  for (const auto& [value, result] : cases) {
    data_->SetProperty("V", kor::Variant(value));
    data_->SetProperty("Navn", kor::Variant("Kari Nordmann"));
    int calls = 0;
    rtf::SetFillInDialog([&](const std::string&, std::vector<rtf::TFillinRec>& items) {
      ++calls;
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0].Answer, value);
    });
    Read(Write("brev.rtf", Doc(fillIn + Field("MERGEFIELD Navn"))));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reader_.Results, (std::vector<std::string>{result, "Kari Nordmann"})) << value;
    EXPECT_EQ(reader_.Body().find("HEMMELIG"), std::string::npos) << reader_.Body();
    EXPECT_EQ(reader_.Body().find("{SKRIPT}"), std::string::npos) << reader_.Body();
    // In the template's own words the value is text too.
    rtf::SetFillInDialog(nullptr);
    Read(Write("brev.rtf", Doc(framed)));
    EXPECT_EQ(reader_.Results, std::vector<std::string>{"Kj\xE6re " + result}) << value;
  }
}

TEST_F(TemplateTest, WithoutDialogTheDefaultsAreTheAnswers) {
  const std::string path = Write("a.rtf", Doc(Field("FILLIN \"P\" \\\\d \"Ja\"") + Field("MERGEFIELD Navn")));
  Read(path);
  EXPECT_EQ(reader_.Results, (std::vector<std::string>{"Ja", "Kari Nordmann"}));
}

TEST_F(TemplateTest, CancelledDialogEndsTheReading) {
  const std::string path = Write("a.rtf", Doc(Field("FILLIN \"P\"")));
  rtf::SetFillInDialog([](const std::string&, std::vector<rtf::TFillinRec>&) { throw kor::EAbort(""); });
  EXPECT_THROW(Read(path), kor::EAbort);
  EXPECT_FALSE(computer_.FillIns);
  EXPECT_TRUE(computer_.AppData.IsEmpty());
}

TEST_F(TemplateTest, WithoutFillInsOnePass) {
  const std::string path = Write("a.rtf", Doc(Field("MERGEFIELD Navn")));
  int calls = 0;
  rtf::SetFillInDialog([&](const std::string&, std::vector<rtf::TFillinRec>&) { ++calls; });
  int reads = 0;
  struct CountingReader : TCopyReader {
    int* reads;
    void LoadFromStream(kor::Stream& s, bool m) override {
      ++*reads;
      TCopyReader::LoadFromStream(s, m);
    }
  } counting;
  counting.reads = &reads;
  computer_.Parser = &counting;
  Read(path);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(counting.Results, std::vector<std::string>{"Kari Nordmann"});
}

TEST_F(TemplateTest, UnknownPromptKeyFailsWithoutData) {
  // A keyed answer needs application data to live in.
  const std::string path = Write("a.rtf", Doc(Field("FILLIN \"P\" \\\\k Navn")));
  EXPECT_THROW(computer_.ReadRTFFile(path, false), kor::EKorError);
  EXPECT_FALSE(computer_.FillIns);
}

// A letter with many kinds of fields, read back by an independent RTF reader.
TEST_F(TemplateTest, LetterReadByUnrtf) {
  if (!HaveUnrtf()) GTEST_SKIP() << "unrtf is not installed";
  const std::string body =
      "\\pard Til " + Field("MERGEFIELD Navn \\\\* Upper") + "\\par " + Field("MERGEFIELD By \\\\* Lower") +
      "\\par Dato: " + Field("DATE \\\\@ \"d. MMMM yyyy\"") + " kl. " + Field("TIME") + "\\par Bel\\'f8p: " +
      Field("MERGEFIELD Belop \\\\# \"#,##0.00\"") + " kr\\par " + Field("IF @Minus < -9 \"Saldo under null\" ok") +
      "\\par " + Field("COMPARE 5+3 = 8") + Field("QUOTE 65 66") + "\\par Hilsen " + Field("FILLIN \"Fra?\" \\\\d \"\\'c5se\"") +
      "\\par " + Field("= 6*7") + " " + Field("TITLE") + " " + Field("UKJENT", "Uendret") + "\\par }";
  const std::string path = Write("brev.rtf", Doc(body, "{\\info{\\title S\\'f8knad}}"));
  Read(path);
  const std::string text = UnrtfText(reader_.Document());
  ASSERT_FALSE(text.empty());
  for (const char* expected : {"KARI NORDMANN", "\xE6re 12.", "24. desember 2024", "kl. 14:30", "1.234,50 kr",
                               "Saldo under null", "1AB", "Hilsen \xC5se", "42 S\xF8knad", "Uendret", "Bel\xF8p"})
    EXPECT_TRUE(HasText(text, expected)) << expected << "\n" << text;
}

}  // namespace
}  // namespace report
