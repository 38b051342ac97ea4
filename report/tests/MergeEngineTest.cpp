#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <map>
#include <string>

#include "library/dates/Clock.h"
#include "library/files/KorPaths.h"
#include "library/objects/PropertyLists.h"
#include "library/streams/Zip.h"
#include "report/document/DocumentBuilder.h"
#include "report/merge/RtfExtended.h"
#include "report/merge/RtfMerger.h"
#include "report/output/GridToRtf.h"
#include "report/output/RtfReport.h"
#include "rtf/parse/RtfFileParser.h"
#include "report/tests/RtfText.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/rtf/ScriptBackslashes.h"
#include "testsupport/rtf/WordFieldCodes.h"

namespace report {
namespace {

using test::TextReader;

std::string Template(const std::string& body) { return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}" + body + "}"; }

// A Word field group with an empty result.
std::string WordField(const std::string& instruction) { return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt }}"; }

// A report table of one cell showing the text, as the program's reports write it.
std::unique_ptr<kor::MemoryStream> ReportOf(const std::string& text) {
  TRtfReport report;
  TReportRow& row = report.GetRow(report.AddRow());
  TReportCell& cell = row.GetCell(row.AddCell());
  cell.Width = 5;
  cell.Text = RtfEscapeCellText(text);
  auto stream = std::make_unique<kor::MemoryStream>();
  report.SaveToStream(*stream);
  return stream;
}

class MergeTest : public ::testing::Test {
 protected:
  MergeTest() : clock_(2024, 12, 24, 14, 30, 0) {
    folder_ = std::filesystem::temp_directory_path() / ("penvik-merge-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    engine_.TemplateFolder = folder_.string() + "/";
    engine_.OnGetValue = [this](const std::string& name, kor::Variant& value) {
      auto it = values_.find(name);
      if (it != values_.end()) value = kor::Variant(it->second);
    };
  }
  ~MergeTest() override { std::filesystem::remove_all(folder_); }

  void Write(const std::string& name, const std::string& content) {
    std::ofstream(folder_ / name, std::ios::binary) << content;
  }
  // The merged document.
  std::string Rtf(const std::string& body) {
    kor::MemoryStream source(Template(body)), target;
    engine_.Convert(source, target);
    return target.Data();
  }
  // Its visible text.
  std::string Merge(const std::string& body) {
    const std::string rtf = Rtf(body);
    if (rtf.empty()) return "<empty>";
    kor::MemoryStream stream(rtf);
    TextReader reader;
    reader.LoadFromStream(stream, false);
    return reader.Text;
  }
  // The text of the merged document as the print list prints and previews
  // it: read by the document builder, its fields computed again.
  std::string Printed(const std::string& body) {
    const std::string rtf = Rtf(body);
    if (rtf.empty()) return "<empty>";
    kor::MemoryStream stream(rtf);
    TRTFDocumentBuilder builder;
    const std::unique_ptr<rtf::TBuildDocument> document = builder.BuildDocument(stream);
    return rtf::test::DocumentText(*document);
  }
  // Each instruction a Word field alone in its paragraph, in brackets, as
  // the print list prints it: what each case prints.
  void ExpectFieldsPrint(const std::vector<std::pair<std::string, std::string>>& cases) {
    for (const auto& [instruction, expected] : cases)
      EXPECT_EQ(Printed("\\pard [" + WordField(instruction) + "]"), "[" + expected + "]\n") << instruction;
  }
  // The text of a template file read by the field computer with the case
  // data (this fixture's values), its FILLIN defaults kept.
  std::string ReadWithData(const std::string& body) {
    const std::string path = (folder_ / "maler" / "brev.rtf").string();
    std::filesystem::create_directories(folder_ / "maler");
    std::ofstream(path, std::ios::binary) << Template(body);
    kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
    for (const auto& [name, value] : values_) data->SetProperty(name, kor::Variant(value));
    TKHFieldComputer computer;
    rtf::TRtfDocumentParser reader;
    computer.Parser = &reader;
    computer.ReadRTFFileWithData(path, kor::Variant(static_cast<kor::IDispatch*>(data.get())), false);
    return rtf::test::DocumentText(*reader.Document);
  }
  // What a template stops with as the print list prints it; "<no error>"
  // when it prints.
  std::string Told(const std::string& body) {
    try {
      Printed(body);
    } catch (const kor::EKorError& e) {
      return e.what();
    }
    return "<no error>";
  }
  template <class E>
  std::string Failure(const std::string& body) {
    kor::MemoryStream source(Template(body)), target("old");
    try {
      engine_.Convert(source, target);
    } catch (const E& e) {
      EXPECT_EQ(target.Size(), 0) << body;
      return e.what();
    }
    return "<no error>";
  }

  kor::ScopedFixedClock clock_;
  std::filesystem::path folder_;
  std::map<std::string, std::string> values_ = {
      {"Navn", "ola nordmann"}, {"Alder", "42"}, {"Tom", ""}, {"Nei", "Nei"}, {"Dato1", "20240305"},
      {"Dato2", "050324"},      {"Dato3", "05.03.2024"}, {"Belop", "1234,5"}, {"Null", "0"},
      {"Adresse", "Storgata 1, OSLO"}, {"Klammer", "{x}"}, {"Syntaks", "1) OR (1=1"}, {"Tegn", "\xFD\xFE\xFF"},
      {"Lure", "search(a;a)"}, {"P", "1+1"}, {"Sti", "../del.rtf"}, {"Tre", "3"}, {"Store", "OLA  NORDMANN"}};
  TRtfExtended engine_;
};

TEST_F(MergeTest, MergeFieldFormats) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\{Navn\\}", "ola nordmann"},
      {"\\{ Store [Aa] \\}", "Ola Nordmann"},
      {"\\{Navn[Aa]\\}", "ola nordmann"},  // a name already in mixed case stays
      {"\\{Navn[AA]\\}", "OLA NORDMANN"},
      {"\\{Navn[Aaa]\\}", "Ola nordmann"},
      {"\\{Dato1[D8]\\}", "05.03.2024"},
      {"\\{Dato2[d8]\\}", "05.03.2024"},
      {"\\{Dato3[D8]\\}", "05.03.2024"},
      {"\\{Dato1[D6]\\}", "05.03.24"},
      {"\\{Dato1[D]\\}", "050324"},
      {"\\{Dato1[D4]\\}", "05.03"},
      {"\\{Dato1[DY]\\}", "2024"},
      {"\\{Dato1[DT]\\}", "5. mars 2024"},
      {"\\{Navn[D8]\\}", ""},
      {"\\{Belop[T2]\\}", "1.234,50"},
      {"\\{Belop[N2]\\}", "1234,50"},
      {"\\{Null[N2h0]\\}", ""},
      {"\\{Belop[N0h0]\\}", "1235"},
      {"\\{Ukjent\\}", ""},
      {"\\{Klammer\\}", "{x}"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(Merge(std::string("\\pard ") + body + "."), std::string(expected) + ".") << body;
  // Non-breaking blanks and escaped braces in the RTF itself.
  EXPECT_NE(Rtf("\\pard \\{Navn[_AA]\\}").find("OLA\\~NORDMANN"), std::string::npos);
  EXPECT_NE(Rtf("\\pard \\{Klammer\\}").find("\\{x\\}"), std::string::npos);
  EXPECT_NE(Rtf("\\pard \\{Tegn\\}").find("\xFD\xFE\xFF"), std::string::npos);  // ý þ ÿ stay
  EXPECT_EQ(Failure<ERtfField>("\\pard \\{Dato1[Dx]\\}"), "Field merge syntax Error (linje 1 i malen)");
}

TEST_F(MergeTest, Conditions) {
  const std::pair<const char*, const char*> cases[] = {
      {"@IF(\\{Alder\\} >= 18) @BEGIN voksen @ELSE barn @END", "voksen "},
      {"@IF(\\{Alder\\} < 9) @BEGIN voksen @ELSE barn @END", "barn "},
      {"@IF((1=1) AND (2=3) OR (3=3)) @BEGIN ja@END", "ja"},
      {"@IF((1=1) AND ((2=3) OR (3=3))) @BEGIN ja@END", "ja"},
      {"@IF((1=2) AND (2=2) OR (3=4)) @BEGIN ja@ELSE nei@END", "nei"},
      {"@IF(\\{Tom\\}) @BEGIN ja@ELSE nei@END", "nei"},
      {"@IF(\\{Nei\\}) @BEGIN ja@ELSE nei@END", "nei"},
      {"@IF(false) @BEGIN ja@ELSE nei@END", "nei"},
      {"@IF(-) @BEGIN ja@ELSE nei@END", "nei"},
      {"@IF(\\{Navn\\}) @BEGIN ja@ELSE nei@END", "ja"},
      {"@IF(\\{Navn\\} = OLA NORDMANN) @BEGIN ja@END", "ja"},
      {"@IF(\\{Navn\\} < \\'d8ystein) @BEGIN ja@END", "ja"},  // Norwegian order: Ø after O
      {"@IF(search(Oslo;\\{Adresse\\})) @BEGIN ja@END", "ja"},
      {"@IF(search(Bergen;\\{Adresse\\})) @BEGIN ja@ELSE nei@END", "nei"},
      // Merged values are operand text, never syntax.
      {"@IF(\\{Syntaks\\} = 2) @BEGIN ja@ELSE nei@END", "nei"},
      {"@IF(\\{Lure\\} = 1) @BEGIN ja@ELSE nei@END", "nei"},
      {"e-post: ola@firma.no", "e-post: ola@firma.no"},
      {"@if(x) @FIRMA", "@if(x) @FIRMA"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(Merge(std::string("\\pard ") + body), expected) << body;
  EXPECT_EQ(Failure<ERtfIfCmd>("\\pard @IF((1=1) NAND (2=2)) @BEGIN x@END"), "Unknown operator used in IF-statement (linje 1 i malen)");
  EXPECT_EQ(Failure<ERtfIfCmd>("\\pard @IF((1=1) AND 2=2) @BEGIN x@END"), "Parantees error in IF-statement (linje 1 i malen)");
}

TEST_F(MergeTest, CommandLinesLeaveNoEmptyParagraph) {
  EXPECT_EQ(Merge("\\pard Linje 1\\par @IF(1=1) @BEGIN\\par Inni\\par @END\\par @SET(x = 1)\\par Linje 2\\par "),
            "Linje 1\nInni\nLinje 2\n");
  EXPECT_EQ(Merge("\\pard Tekst @IF(1=2) @BEGIN borte @END\\par Slutt"), "Tekst \nSlutt");
}

TEST_F(MergeTest, SetVariablesAndTheirOrder) {
  EXPECT_EQ(Merge("\\pard @SET(Navn = Kari)\\{Navn\\}"), "Kari");  // SET before OnGetValue
  EXPECT_EQ(Merge("\\pard @SET(Sum = 2*3)\\{Sum\\} @SET(Del = 10/4)\\{Del\\} @SET(Tall = 42)\\{Tall\\}"), "6 2,5 42");
  EXPECT_EQ(Merge("\\pard @SET(Navn = Kari)@SET(Navn =)\\{Navn\\}"), "ola nordmann");
  // A Word field in the template asks the engine first.
  EXPECT_EQ(Merge("\\pard @SET(Navn = Kari){\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt x}}"), "Kari");
}

TEST_F(MergeTest, StrictFields) {
  EXPECT_EQ(Failure<ERtfField>("\\pard @IGNORE(Nei)\\{Ukjent\\}"), "Field not found : \"Ukjent\" (linje 1 i malen)");
  EXPECT_EQ(Merge("\\pard @IGNORE(Nei)@SKIP @BEGIN \\{Ukjent\\}@END ok"), "ok");
  EXPECT_EQ(Merge("\\pard @IGNORE(Ja)\\{Ukjent\\}ok"), "ok");
}

TEST_F(MergeTest, CommentsAndAbort) {
  EXPECT_EQ(Merge("\\pard A@\\\\ skjult \\{Ukjent\\} @IF( \\\\B"), "AB");
  EXPECT_EQ(Failure<ERtfAbort>("\\pard @ABORT(Mangler kunde)"), "Mangler kunde");
  EXPECT_EQ(Merge("\\pard @IF(1=2) @BEGIN @ABORT(x) @END ok"), "ok");
}

TEST_F(MergeTest, LinksAndLoops) {
  Write("del.rtf", "{\\rtf1\\ansi\\pard [\\{i\\}]\\par}");
  EXPECT_EQ(Merge("\\pard @FOR(i = 1 TO 3) @LINK(del.rtf)slutt"), "[1][2][3]slutt");
  EXPECT_EQ(Merge("\\pard @FOR(i = 3 TO 1) @LINK(del.rtf)slutt"), "slutt");
  EXPECT_EQ(Merge("\\pard @FOR(total = 1 TO \\{Tre\\}) @LINK(del.rtf)"), "[][][]");  // "to" in a name spoils nothing
  EXPECT_EQ(Merge("\\pard @FOR(i = 1 TO 3) @BEGIN <\\{i\\}> @END"), "<> ");
  EXPECT_EQ(Merge("\\pard @LINK(del.rtf)"), "[]");
  EXPECT_EQ(Merge("\\pard @IF(1=2) @LINK(del.rtf)ok"), "ok");
  EXPECT_EQ(Failure<ERtfLink>("\\pard @SKIP @LINK(del.rtf)"), "Illigal combination of LINK command and other command (linje 1 i malen)");
  EXPECT_EQ(Failure<ERtfForCmd>("\\pard @FOR(i = 1) @LINK(del.rtf)"), "Syntax error in FOR-statement (linje 1 i malen)");
  EXPECT_EQ(Failure<ERtfForCmd>("\\pard @FOR(i = 1 TO 99999999999) @LINK(del.rtf)"), "Syntax error in FOR-statement (linje 1 i malen)");
  EXPECT_EQ(Failure<ERtfLink>("\\pard @LINK(\\{Sti\\})").rfind("Ugyldig filnavn", 0), 0u);
  Write("aapen.rtf", "{\\rtf1\\ansi\\pard @IF(1=1) @BEGIN x\\par}");
  EXPECT_EQ(Failure<ERtfLink>("\\pard @LINK(aapen.rtf)"),
            "Dokumentet aapen.rtf slutter f\xF8r blokken p\xE5 linje 1 er lukket: \"@IF(1=1) @BEGIN\" mangler @END "
            "(linje 1 i malen)");
  Write("selv.rtf", "{\\rtf1\\ansi\\pard x@LINK(selv.rtf)\\par}");
  EXPECT_EQ(Failure<EExtRtfException>("\\pard @LINK(selv.rtf)"), "Dokumentene er lenket i hverandre for dypt (linje 1 i malen)");
}

// A linked name built from values names a file of the template's folder
// only, never one of the current folder (looked in first for the
// template's own names).
TEST_F(MergeTest, LinkNamesFromValuesAreTemplateFiles) {
  const std::filesystem::path work = folder_ / "arbeid";
  std::filesystem::create_directories(work);
  std::ofstream(work / "lenke.rtf", std::ios::binary) << "{\\rtf1\\ansi\\pard ARBEID\\par}";
  std::ofstream(work / "bare.rtf", std::ios::binary) << "{\\rtf1\\ansi\\pard ARBEID\\par}";
  Write("lenke.rtf", "{\\rtf1\\ansi\\pard MAL\\par}");
  values_["Fil"] = "lenke.rtf";
  values_["Bare"] = "bare.rtf";
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  const std::string fromValue = Merge("\\pard @LINK(\\{Fil\\})");
  const std::string own = Merge("\\pard @LINK(lenke.rtf)");
  const std::string onlyHere = Failure<ERtfLink>("\\pard @LINK(\\{Bare\\})");
  std::filesystem::current_path(before);
  EXPECT_EQ(fromValue, "MAL");
  EXPECT_EQ(own, "ARBEID");
  EXPECT_NE(onlyHere, "<no error>");
}

// A name such as "x:y.rtf" is no drive and no path: built from a value it
// names a file of the template's folder on every road, never one of the
// current folder.
TEST_F(MergeTest, NamesWithAColonFromValuesAreTemplateFiles) {
  const std::filesystem::path work = folder_ / "arbeid";
  std::filesystem::create_directories(work);
  std::ofstream(work / "x:y.rtf", std::ios::binary) << "{\\rtf1\\ansi\\pard ARBEID\\par}";
  Write("x:y.rtf", "{\\rtf1\\ansi\\pard MAL\\par}");
  values_["Fil"] = "x:y.rtf";
  const std::string roads[] = {
      "@LINK(\\{Fil\\})",
      WordField("INCLUDETEXT " + WordField("MERGEFIELD Fil")),
      WordField("PRIVATE INCLUDETEXT " + WordField("MERGEFIELD Fil")),
  };
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work);
  std::vector<std::string> printed;
  for (const std::string& road : roads) printed.push_back(Printed("\\pard " + road));
  std::filesystem::current_path(before);
  for (size_t i = 0; i < printed.size(); ++i) EXPECT_EQ(printed[i], "MAL\n") << roads[i];
}

// A DATABASE field of a merge template fills its table, its ":Name" bound
// to the merge's values, and its column sums are merge values after it.
TEST_F(MergeTest, DatabaseTablesTakeTheMergeValues) {
  const std::string db = (folder_ / "bank.db").string();
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  sqlite3_exec(handle,
               "CREATE TABLE konto (nr INTEGER, navn TEXT, belop REAL);"
               "INSERT INTO konto VALUES (1, 'K1', 1.5), (2, 'K2', 2.5), (3, 'K3', 3.5);",
               nullptr, nullptr, nullptr);
  sqlite3_close(handle);
  const std::string table = "{\\field{\\*\\fldinst DATABASE \\\\c \"Data Source=" + db +
                            "\" \\\\s \"SELECT nr, navn, belop FROM konto WHERE navn = :Kunde OR nr = 3\"}"
                            "{\\fldrslt \\trowd\\cellx1000\\cellx2000\\cellx3000\\intbl a\\cell b\\cell c\\cell\\row }}";
  const std::pair<const char*, const char*> cases[] = {
      {"K2", "2K22,5\n3K33,5\nSum: 6"},
      {"K1' OR '1'='1", "3K33,5\nSum: 3,5"},  // bound, never SQL
  };
  for (const auto& [kunde, expected] : cases) {
    values_["Kunde"] = kunde;
    EXPECT_EQ(Merge("\\pard " + table + "\\pard Sum: \\{Sum_Col_3\\}"), expected) << kunde;
  }
}

TEST_F(MergeTest, Inserts) {
  engine_.OnMergeRtfStream = [](const std::string& name, kor::Stream& stream) {
    if (name == "rtf") stream.Write("{\\rtf1\\ansi\\pard innsatt\\par}");
    if (name == "tekst") stream.Write("ren {tekst}");
    if (name == "aapen") stream.Write("{\\rtf1\\ansi\\pard @IF(1=1) @BEGIN x\\par}");
  };
  EXPECT_EQ(Merge("\\pard <@INSERT(rtf)> <@INSERT(tekst)> <@INSERT(ingen)>"), "<innsatt> <ren {tekst}> <>");
  EXPECT_EQ(Failure<ERtfLevel>("\\pard @INSERT(aapen)"),
            "Det innsatte dokumentet aapen slutter f\xF8r blokken p\xE5 linje 1 er lukket: \"@IF(1=1) @BEGIN\" mangler "
            "@END (linje 1 i malen)");
  engine_.OnMergeRtfStream = nullptr;
  EXPECT_EQ(Failure<ERtfLink>("\\pard @INSERT(rtf)"), "OnMergeRtfStream event not assigned (linje 1 i malen)");
}

TEST_F(MergeTest, LevelAndSyntaxErrors) {
  EXPECT_EQ(Failure<ERtfExtendedCmd>("\\pard @END"), "To many @END-commands or missing @BEGIN-command (linje 1 i malen)");
  EXPECT_EQ(Failure<ERtfExtendedCmd>("\\pard @IF(1=1) @ELSE"), "Illigal combination of commands (linje 1 i malen)");
  EXPECT_EQ(Failure<ERtfExtendedCmd>("\\pard @IF(1=1) \\{x\\}"), "Command Syntax Error (linje 1 i malen)");
  EXPECT_EQ(Failure<ERtfCmdParam>("\\pard @SET)"), "Missing parantees in statement parameter list (linje 1 i malen)");
  EXPECT_EQ(Failure<ERtfField>("\\pard @INISECTIONS(a)"), "Merge Inifile not loaded (linje 1 i malen)");
  EXPECT_EQ(Failure<EExtRtfException>("\\pard " + std::string(500, '{').replace(0, 500, [] {
              std::string s;
              for (int i = 0; i < 100; ++i) s += "\\{";
              return s;
            }())),
            "Flettefelt og kommandoer er nestet for dypt (linje 1 i malen)");
}

TEST_F(MergeTest, EmptyAndUnclosed) {
  EXPECT_EQ(Merge("\\pard\\b\\par\\par"), "<empty>");
  // A template of nothing, or of no RTF, is told: printing nothing would say it went well.
  for (const char* nothing : {"", "   ", "\r\n", "Kjære kunde"}) {
    kor::MemoryStream source(nothing), target("x");
    try {
      engine_.Convert(source, target);
      ADD_FAILURE() << "no error: " << nothing;
    } catch (const EExtRtfException& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Malen har ikke noe brev i seg: ", 0), 0u) << e.what();
      EXPECT_EQ(target.Size(), 0);
    }
  }
  // A field never closed stops its own template only.
  EXPECT_NE(Failure<EExtRtfException>("\\pard \\{Navn tekst"), "<no error>");
  EXPECT_EQ(Merge("\\pard \\{Navn\\}"), "ola nordmann");
  EXPECT_EQ(Failure<ERtfLevel>("\\pard @IF(1=2) @BEGIN x"),
            "Malen slutter f\xF8r blokken p\xE5 linje 1 er lukket: \"@IF(1=2) @BEGIN\" mangler @END");
  EXPECT_EQ(Merge("\\pard synlig"), "synlig");
}

// A template that fails says what is wrong and where, in Norwegian and in
// the letter's code page.
TEST_F(MergeTest, FailuresSayWhatAndWhere) {
  // IF fields nested far deeper than the readers may go.
  std::string deepIf;
  for (int i = 0; i < 300; ++i) deepIf += "{\\field{\\*\\fldinst IF 1 = 1 \"";
  deepIf += "x";
  for (int i = 0; i < 300; ++i) deepIf += "\"}{\\fldrslt }}";
  const std::pair<std::string, std::string> cases[] = {
      {"\\pard " + std::string(10000, '{') + "x",
       "Malen slutter f\xF8r alle grupper er lukket: 10000 \"{\" mangler \"}\", den f\xF8rste av dem i teksten "
       "st\xE5r p\xE5 linje 1"},
      {"\\pard a\r\n\\pard {\\b b}{\\i c\r\nd{\\ul e", 
       "Malen slutter f\xF8r alle grupper er lukket: 2 \"{\" mangler \"}\", den f\xF8rste av dem i teksten "
       "st\xE5r p\xE5 linje 2"},
      {"\\pard a", "Malen slutter uten sin siste \"}\""},
      {"\\pard a" + deepIf + "b", "Felt i felt er nestet for dypt i feltet \"IF 1 = 1 \"{\\field{\\*\\fldinst IF 1 = 1 \"{ ...\""},
  };
  for (const auto& [body, message] : cases) {
    // The closing brace of the template is left out where the case says so.
    const std::string rtf = body == "\\pard a" ? "{\\rtf1\\ansi\\pard a" : Template(body);
    kor::MemoryStream source(rtf), target("old");
    try {
      engine_.Convert(source, target);
      ADD_FAILURE() << "no error: " << message;
    } catch (const kor::EKorError& e) {
      EXPECT_EQ(e.what(), message);
      EXPECT_EQ(target.Size(), 0);
    }
  }
  // An include that fails says so in the letter, in its code page.
  EXPECT_NE(Merge("\\pard " + WordField("INCLUDETEXT borte\\'e5.rtf")).find("ERROR!!! Kan ikke \xE5pne filen "),
            std::string::npos);
}

// Fields nested too deep are refused at once however long they are, and
// those that the readers can take are merged as before; fields nested in a
// result are never computed, so their depth does not count.
TEST_F(MergeTest, FieldsNestedTooDeepAreRefusedAtOnce) {
  const std::string open = "{\\field{\\*\\fldinst QUOTE \"", close = "\"}{\\fldrslt }}";
  auto nested = [&](int depth) {
    std::string text;
    text.reserve(static_cast<size_t>(depth) * (open.size() + close.size()) + 1);
    for (int i = 0; i < depth; ++i) text += open;
    text += "x";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  const std::string tooDeep =
      "Felt i felt er nestet for dypt i feltet \"" + ("QUOTE \"" + open + open).substr(0, 40) + " ...\"";
  const std::pair<int, std::string> cases[] = {
      {1, "axb"}, {2, "axb"}, {100, "axb"}, {198, "axb"}, {199, tooDeep}, {200, tooDeep}, {300, tooDeep},
  };
  for (const auto& [depth, expected] : cases) {
    const std::string body = "\\pard a" + nested(depth) + "b";
    EXPECT_EQ(expected == tooDeep ? Failure<EFieldsTooDeep>(body) : Merge(body), expected) << depth;
  }
  EXPECT_EQ(Merge("\\pard a{\\field{\\*\\fldinst QUOTE \"x\"}{\\fldrslt " + nested(300) + "}}b"), "axb");

  // About 4 MB: read again at each level, it took minutes.
  const std::string huge = "\\pard a" + nested(100000) + "b";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Failure<EFieldsTooDeep>(huge), tooDeep);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// A field or command never closed would take the rest of the letter with
// it: the merge stops, naming it as typed, what it lacks and the template's
// line where it begins.
TEST_F(MergeTest, UnclosedFieldsStopTheMergeSayingWhere) {
  Write("del.rtf", "{\\rtf1\\ansi\\pard Del \\{x\\par}");
  const std::pair<std::string, std::string> cases[] = {
      {"\\pard Hei \\{Navn, og resten\\'85\\par Vennlig hilsen\\par ",
       "Malen slutter f\xF8r flettefeltet p\xE5 linje 1 er lukket: \"{Navn, og resten\x85\" mangler \"}\""},
      {"\\pard Linje 1\\par\r\nLinje 2\\par\r\nHei \\{Navn\r\n, og resten\\par\r\nVennlig hilsen\\par\r\n",
       "Malen slutter f\xF8r flettefeltet p\xE5 linje 3 er lukket: \"{Navn, og resten\" mangler \"}\""},
      {"\\pard @IF(\\{Alder\\} > 18 Hei\\par ",
       "Malen slutter f\xF8r kommandoen p\xE5 linje 1 er lukket: \"@IF({Alder} > 18 Hei\" mangler \")\""},
      {"\\pard @IF(\\{Alder\\} > 18) Hei\\par ",
       "Malen slutter f\xF8r kommandoen p\xE5 linje 1 er lukket: \"@IF({Alder} > 18) Hei\" mangler @BEGIN eller en "
       "annen kommando etter seg"},
      {"\\pard A@\\\\ kommentar\\par ",
       "Malen slutter f\xF8r kommentaren p\xE5 linje 1 er lukket: \"@\\ kommentar\" mangler \"\\\""},
      {"\\pard @LINK(del.rtf) slutt",
       "Dokumentet del.rtf slutter f\xF8r flettefeltet p\xE5 linje 1 er lukket: \"{x\" mangler \"}\" (linje 1 i malen)"},
  };
  for (const auto& [body, message] : cases) EXPECT_EQ(Failure<EExtRtfException>(body), message) << body;
}

// A block whose @END never comes would take the rest of the letter with it,
// or end where its writer did not mean it to: the merge, read as the
// program reads it, stops naming the command that opened the block and its
// line in the template. With its @END the same letter comes whole.
TEST_F(MergeTest, UnclosedBlocksStopTheMergeSayingWhere) {
  const std::string before = "\\pard Linje 1\\par\r\nLinje 2 ";
  const std::string after = "\\par\r\nVennlig hilsen\\par\r\nKari\\par\r\n";
  const std::string one = "Malen slutter f\xF8r blokken p\xE5 linje 2 er lukket: ";
  struct Case {
    std::string block;
    int ends;  // the @ENDs it lacks
    std::string message;
    std::string whole;  // the letter with its @ENDs
  } cases[] = {
      {"@IF(1=2) @BEGIN skjult", 1, one + "\"@IF(1=2) @BEGIN\" mangler @END",
       "Linje 1\nLinje 2 \nVennlig hilsen\nKari\n"},
      {"@SKIP @BEGIN skjult", 1, one + "\"@SKIP @BEGIN\" mangler @END", "Linje 1\nLinje 2 \nVennlig hilsen\nKari\n"},
      {"@IF(1=1) @BEGIN synlig", 1, one + "\"@IF(1=1) @BEGIN\" mangler @END",
       "Linje 1\nLinje 2 synlig \nVennlig hilsen\nKari\n"},
      {"@FOR(i = 1 TO 2) @BEGIN synlig", 1, one + "\"@FOR(i = 1 TO 2) @BEGIN\" mangler @END",
       "Linje 1\nLinje 2 synlig \nVennlig hilsen\nKari\n"},
      {"@IF(1=1) @BEGIN ytre @END @IF(1=1)\\par\r\n@BEGIN indre", 1,
       one + "\"@IF(1=1)\" mangler @END", "Linje 1\nLinje 2 ytre \nindre \nVennlig hilsen\nKari\n"},
      {"tekst\\par\r\n@IF(1=1) @BEGIN ytre @IF(1=2) @BEGIN indre", 2,
       "Malen slutter f\xF8r 2 blokker er lukket, den f\xF8rste av dem p\xE5 linje 3: \"@IF(1=1) @BEGIN\" mangler @END",
       "Linje 1\nLinje 2 tekst\nytre \nVennlig hilsen\nKari\n"},
  };
  for (const Case& c : cases) {
    std::string message = "<no error>";
    try {
      Printed(before + c.block + after);
    } catch (const ERtfLevel& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message) << c.block;
    std::string ends;
    for (int i = 0; i < c.ends; ++i) ends += " @END";
    EXPECT_EQ(Printed(before + c.block + ends + after), c.whole) << c.block;
  }
}

// An @ELSE that belongs to no block (its @IF deleted, or written after its
// @END) turned the letter itself off: the rest of it was gone without a
// word. The merge stops, naming its line, in the template and in a file it
// includes or links; within a block it turns the block, as ever.
TEST_F(MergeTest, AnElseOutsideEveryBlockStopsTheMergeNamingItsLine) {
  const std::string head = "\\pard Kari Nordmann\\par\r\nStorgata 1\\par\r\n";
  const std::string rest = "\\par\r\nTakk for samtalen.\\par\r\nMed vennlig hilsen\\par\r\n";
  Write("vedlegg.rtf", "{\\rtf1\\ansi\\pard Vedlegg\\par\r\n0368 Oslo @ELSE\\par\r\nmer\\par}");
  Write("del.rtf", "{\\rtf1\\ansi\\pard Del\\par\r\n\\par\r\n@IF(1=1) @BEGIN ja @END @ELSE nei\\par}");
  Write("blokk.rtf", "{\\rtf1\\ansi\\pard @ELSE nei\\par}");
  const std::pair<std::string, std::string> cases[] = {
      {head + "0368 Oslo @ELSE" + rest, "@ELSE uten @IF p\xE5 linje 3"},
      {head + "@IF(1=2) @BEGIN skjult @END\\par\r\n@ELSE synlig" + rest, "@ELSE uten @IF p\xE5 linje 4"},
      {head + WordField("INCLUDETEXT vedlegg.rtf") + rest, "@ELSE uten @IF p\xE5 linje 2 i vedlegg.rtf"},
      {head + "@LINK(del.rtf)" + rest, "@ELSE uten @IF p\xE5 linje 3 i del.rtf"},
  };
  for (const auto& [body, message] : cases) {
    std::string told = "<no error>";
    try {
      Printed(body);
    } catch (const ERtfExtendedCmd& e) {
      told = e.what();
    }
    EXPECT_EQ(told, message) << body;
  }
  EXPECT_EQ(Printed(head + "@IF(1=2) @BEGIN ja @ELSE nei @END" + rest),
            "Kari Nordmann\nStorgata 1\nnei \nTakk for samtalen.\nMed vennlig hilsen\n");
  EXPECT_EQ(Printed(head + "@IF(1=2) @BEGIN ja " + WordField("INCLUDETEXT blokk.rtf") + "@END" + rest),
            "Kari Nordmann\nStorgata 1\nnei\nTakk for samtalen.\nMed vennlig hilsen\n");
}

// One "}" too many ends the document early, and what follows it was
// dropped without a word: the body and the sign-off of a letter. Text after
// the document's closing brace is told, naming the brace's line and the
// text's; what writers leave at a file's end (line ends, NULs, an
// end-of-file mark, a brace too many at the very end) is no text, and the
// letter prints whole.
TEST_F(MergeTest, TextAfterTheDocumentsEndIsToldNamingItsLines) {
  const std::string rest = "\\pard Takk for samtalen.\\par\r\nMed vennlig hilsen\\par\r\n";
  EXPECT_EQ(Told("\\pard Kari Nordmann\\par}\r\n" + rest),
            "Malen har tekst etter at dokumentet er avsluttet: \"}\" p\xE5 linje 1 avslutter det, men teksten "
            "fortsetter p\xE5 linje 2: \"Takk for samtalen. Med vennlig hilsen\"");
  const std::string told = "Malen har tekst etter at dokumentet er avsluttet: \"}\" p\xE5 linje 2 avslutter det";
  for (const std::string& brace : {std::string("{\\b Kari}}"), WordField("MERGEFIELD Navn") + "}"})
    EXPECT_EQ(Told("\\pard Til\\par\r\n" + brace + " Nordmann\\par\r\n" + rest).rfind(told, 0), 0u) << brace;
  for (const std::string& end : {std::string("\r\n"), std::string("\0\0\0", 3), std::string("}\r\n"), std::string("\x1A")}) {
    kor::MemoryStream source(Template("\\pard Kari\\par " + rest) + end), target;
    engine_.Convert(source, target);
    TRTFDocumentBuilder builder;
    EXPECT_EQ(rtf::test::DocumentText(*builder.BuildDocument(target)), "Kari\nTakk for samtalen.\nMed vennlig hilsen\n");
  }
  // In an included file the letter tells it where the file stands; a
  // linked file stops the merge.
  Write("vedlegg.rtf", "{\\rtf1\\ansi\\pard Vedlegg\\par}\r\n\\pard mer\\par}");
  EXPECT_EQ(Printed("\\pard A " + WordField("INCLUDETEXT vedlegg.rtf") + " B"),
            "A ERROR!!! Filen vedlegg.rtf har tekst etter at dokumentet er avsluttet: \"}\" p\xE5 linje 1 avslutter "
            "det, men teksten fortsetter p\xE5 linje 2: \"mer\" B\n");
  EXPECT_EQ(Told("\\pard A @LINK(vedlegg.rtf) B"),
            "Dokumentet vedlegg.rtf har tekst etter at dokumentet er avsluttet: \"}\" p\xE5 linje 1 avslutter det, men "
            "teksten fortsetter p\xE5 linje 2: \"mer\" (linje 1 i malen)");
}

// A pipe among the templates and includes held the merge for good: its
// open waits for a writer that never comes. Each is refused at once, as no
// regular file, and the rest of the letter goes on. A merge still waiting
// after ten seconds fails the case, and is released by opening its pipes.
TEST_F(MergeTest, APipeAmongTheTemplatesIsRefusedAtOnce) {
  std::vector<std::string> pipes;
  for (const char* name : {"mal.rtf", "ror.rtf", "ror.txt", "ror.js", "ror.png"}) {
    pipes.push_back((folder_ / name).string());
    ASSERT_EQ(::mkfifo(pipes.back().c_str(), 0600), 0) << name;
  }
  auto withoutWaiting = [&](const std::function<std::string()>& merge) {
    auto result = std::async(std::launch::async, merge);
    if (result.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      ADD_FAILURE() << "the merge waits on a pipe";
      while (result.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout)
        for (const std::string& pipe : pipes)
          if (const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK); fd >= 0) ::close(fd);
    }
    return result.get();
  };
  const std::string refused = "er ingen vanlig fil";
  const std::string itself = withoutWaiting([&] {
    kor::MemoryStream target;
    try {
      engine_.ConvertFile(pipes[0], target);
    } catch (const kor::EKorError& e) {
      return std::string(e.what());
    }
    return std::string("<no error>");
  });
  EXPECT_EQ(itself, "Filen " + pipes[0] + " " + refused);
  for (const std::string& name : {std::string("ror.rtf"), pipes[1]}) {
    const std::string link = withoutWaiting([&] { return Told("\\pard A @LINK(" + name + ") B"); });
    EXPECT_EQ(link, "Filen " + pipes[1] + " " + refused + " (linje 1 i malen)") << name;
  }
  for (size_t i = 1; i <= 3; ++i) {
    const std::string name = std::filesystem::path(pipes[i]).filename().string();
    const std::string letter =
        withoutWaiting([&] { return Printed("\\pard A " + WordField("INCLUDETEXT " + name) + " B"); });
    EXPECT_EQ(letter, "A ERROR!!! Filen " + pipes[i] + " " + refused + " B\n") << name;
  }
  const std::string picture = withoutWaiting([&] { return Printed("\\pard A " + WordField("INCLUDEPICTURE ror.png") + " B"); });
  EXPECT_EQ(picture, "A  B\n");
}

// Blocks nested deeper than any template nests them stop the merge with a
// message, as fields nested too deep do; the time a block takes no longer
// grows with the depth it stands at.
TEST_F(MergeTest, BlocksNestAsDeepAsAnyTemplateButNoDeeper) {
  auto nested = [](int depth) {
    std::string text = "\\pard ";
    for (int i = 0; i < depth; ++i) text += "@IF(1=1) @BEGIN ";
    text += "midten";
    for (int i = 0; i < depth; ++i) text += " @END";
    return text;
  };
  EXPECT_EQ(Printed(nested(1000)), "midten \n");
  for (int depth : {1000 + 1, 100000})
    EXPECT_EQ(Told(nested(depth)),
              "Blokkene ligger for dypt i hverandre: over 1000 @IF-, @SKIP- og @FOR-blokker og lenkede dokumenter er "
              "\xE5pne samtidig (linje 1 i malen)")
        << depth;
}

// What stops a merge inside an included file names that file and its line,
// not the template's line and text the template does not hold.
TEST_F(MergeTest, WhatIsLeftOpenInAnIncludedFileIsToldByItsNameAndLine) {
  Write("vedlegg.rtf", "{\\rtf1\\ansi\\pard Vedlegg\\par\r\n\\par\r\n@IF(1=2) @BEGIN skjult\\par}");
  Write("felt.rtf", "{\\rtf1\\ansi\\pard Vedlegg\\par\r\nHei \\{Navn\\par}");
  const std::string letter = "\\pard Brev\\par\r\n";
  EXPECT_EQ(Told(letter + WordField("INCLUDETEXT vedlegg.rtf") + "\\par\r\nSlutt\\par"),
            "Malen slutter f\xF8r blokken p\xE5 linje 3 i vedlegg.rtf er lukket: \"@IF(1=2) @BEGIN\" mangler @END");
  EXPECT_EQ(Told(letter + WordField("INCLUDETEXT felt.rtf") + "\\par\r\nSlutt\\par"),
            "Malen slutter f\xF8r flettefeltet p\xE5 linje 2 i felt.rtf er lukket: \"{Navn\" mangler \"}\"");
  // A block the template opens and closes around an include stays the template's.
  EXPECT_EQ(Told(letter + "@IF(1=1) @BEGIN " + WordField("INCLUDETEXT vedlegg.rtf") + "\\par\r\nSlutt\\par"),
            "Malen slutter f\xF8r 2 blokker er lukket, den f\xF8rste av dem p\xE5 linje 2: \"@IF(1=1) @BEGIN\" mangler @END");
  // A name with æ, ø and å is told in the messages' code page, whether the
  // template writes it in RTF's own escapes or as a UTF-8 editor types it.
  Write("vedlegg-\xC3\xA6\xC3\xB8\xC3\xA5.rtf", "{\\rtf1\\ansi\\pard @IF(1=2) @BEGIN skjult\\par}");
  Write("slutt-\xC3\xA6\xC3\xB8\xC3\xA5.rtf", "{\\rtf1\\ansi\\pard Vedlegg\\par}\r\nmer}");
  for (const std::string& letters : {std::string("\\'e6\\'f8\\'e5"), std::string("\xC3\xA6\xC3\xB8\xC3\xA5")}) {
    EXPECT_EQ(Told(letter + WordField("INCLUDETEXT vedlegg-" + letters + ".rtf") + "\\par\r\nSlutt\\par"),
              "Malen slutter f\xF8r blokken p\xE5 linje 1 i vedlegg-\xE6\xF8\xE5.rtf er lukket: \"@IF(1=2) @BEGIN\" "
              "mangler @END")
        << letters;
    const std::string told = Printed(letter + WordField("INCLUDETEXT slutt-" + letters + ".rtf"));
    EXPECT_EQ(told.rfind("Brev\nERROR!!! Filen slutt-\xE6\xF8\xE5.rtf har tekst etter ", 0), 0u) << told;
  }
}

// A script include that cannot be read is told as a text file's is, never
// run as an empty script; a script's error names the script's own line,
// also where the error comes from the objects the script calls.
TEST_F(MergeTest, ScriptFilesAreToldAsTextFilesAndTheirErrorsNameTheirLine) {
  for (const char* name : {"borte.txt", "borte.js"})
    EXPECT_EQ(Printed("\\pard A " + WordField(std::string("INCLUDETEXT ") + name) + " B"),
              "A ERROR!!! Kan ikke \xE5pne filen " + (folder_ / name).string() + ": filen finnes ikke B\n")
        << name;
  Write("tre.js", "var a = 1;\r\nvar b = 2;\r\ntext.Add();\r\n");
  const std::string three = Printed("\\pard A " + WordField("INCLUDETEXT tre.js") + " B");
  EXPECT_NE(three.find("Scriptfeil: "), std::string::npos) << three;
  EXPECT_NE(three.find(" i linje 3 pos. "), std::string::npos) << three;
  const std::string one = Printed("\\pard A " + WordField("PRIVATE JSCRIPT text.Add();") + " B");
  EXPECT_NE(one.find("Scriptfeil: "), std::string::npos) << one;
  EXPECT_NE(one.find(" i linje 1 pos. "), std::string::npos) << one;
}

// The merge language's own messages say the template's line where the
// merge stopped; the template's own words (@ABORT) stay as written.
TEST_F(MergeTest, MergeLanguageErrorsSayTheTemplateLine) {
  Write("del.rtf", "{\\rtf1\\ansi\\pard x\\par}");
  const std::string lines = "\\pard Linje 1\\par\r\nLinje 2\\par\r\n";
  EXPECT_EQ(Failure<ERtfForCmd>(lines + "Tekst @FOR(i = 1) @LINK(del.rtf)\\par\r\nSlutt\\par\r\n"),
            "Syntax error in FOR-statement (linje 3 i malen)");
  EXPECT_EQ(Failure<ERtfField>(lines + "\\par\r\nDato: \\{Dato1[Dx]\\}\\par\r\n"),
            "Field merge syntax Error (linje 4 i malen)");
  EXPECT_EQ(Failure<ERtfAbort>(lines + "@ABORT(Mangler kunde)\\par\r\n"), "Mangler kunde");
}

TEST_F(MergeTest, PicturesMoveToTheTop) {
  const std::string rtf = Rtf("\\pard x{\\b{\\i{\\ul{\\pict\\wmetafile8 0102}}}}");
  const size_t pict = rtf.find("{\\pict");
  ASSERT_NE(pict, std::string::npos);
  EXPECT_EQ(rtf.substr(pict - 2, 2), "}}");
  const size_t close = rtf.find('}', pict);
  EXPECT_EQ(rtf.substr(close, 3), "}{{");
  // The document stays balanced.
  int depth = 0;
  for (char c : rtf) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
  EXPECT_EQ(depth, 0);
}

TEST_F(MergeTest, NamesFromValuesAreData) {
  // {{P}} names "1+1": looked up, never evaluated.
  EXPECT_EQ(Merge("\\pard [\\{\\{P\\}\\}]"), "[]");
}

// Values that read as merge language, RTF or script, through every road a
// value takes into a merged letter, as the print list prints it: each comes
// out as the text it is, and nothing around it is lost, run or read.
TEST_F(MergeTest, ValuesStayTextOnEveryRoad) {
  std::filesystem::create_directories(folder_ / "maler");
  engine_.TemplateFolder = (folder_ / "maler").string() + "/";
  Write("annen.rtf", "{\\rtf1\\ansi\\pard ANNEN\\par}");
  Write("maler/annen.rtf", "{\\rtf1\\ansi\\pard ANNEN\\par}");
  values_["Hemmelig"] = "S3KRET";
  const std::string nested = WordField("MERGEFIELD X");
  struct Road {
    const char* name;
    std::string body;
    // Read as a template file with case data (the field computer's own
    // road, FILLIN prompts and all), not merged.
    bool templateWithData = false;
    // The value names a file: the letter shows what became of it, not
    // always the value itself.
    bool namesAFile = false;
  };
  const Road roads[] = {
      {"merge field", "\\{X\\}"},
      {"Word MERGEFIELD", WordField("MERGEFIELD X")},
      {"IF", WordField("IF 1 = 1 \"" + nested + "\" nei")},
      {"IF \\* MERGEFORMAT", WordField("IF 1 = 1 \"" + nested + "\" nei \\\\* MERGEFORMAT")},
      {"IF \\#", WordField("IF 1 = 1 \"" + nested + "\" nei \\\\# 0")},
      {"QUOTE", WordField("QUOTE " + nested)},
      {"=", WordField("= " + nested)},
      {"@SET", "@SET(T = \\{X\\})\\{T\\}"},
      {"@INSERT", "@INSERT(rapport)"},
      {"QUOTE nested in IF", WordField("IF 1 = 1 " + WordField("QUOTE " + nested) + " nei")},
      {"QUOTE nested in =", WordField("= " + WordField("QUOTE " + nested))},
      {"IF on the value \\* MERGEFORMAT",
       WordField("IF " + nested + " <> \"\" \"" + nested + "\" \"\" \\\\* MERGEFORMAT")},
      {"IF on the value", WordField("IF " + nested + " <> \"\" \"" + nested + "\" \"\"")},
      {"@SET of a Word field", "@SET(T = " + nested + ")\\{T\\}"},
      {"PRIVATE JSCRIPT", WordField("PRIVATE JSCRIPT text.Add(" + nested + ")")},
      {"FILLIN default, kept", WordField("FILLIN \"Hilsen?\" \\\\d " + nested), true},
      {"INCLUDETEXT of the value", WordField("INCLUDETEXT " + nested), false, true},
      {"PRIVATE INCLUDETEXT of the value", WordField("PRIVATE INCLUDETEXT " + nested), false, true},
  };
  struct Attack {
    std::string value;
    // As it reads on paper; the value itself when empty.
    std::string printed = {};
  };
  const Attack attacks[] = {
      {"kari@IFI.NO"},
      {"{Hemmelig}"},
      {"Ola @ABORT(x)"},
      {"Ola @LINK(../annen.rtf)"},
      {"1) OR (1=1"},
      {"{\\field{\\*\\fldinst MERGEFIELD Hemmelig}}"},
      {"AS {Nord}\\Syd"},
      {"Pris = 100 kr"},
      {"\xF0x y"},  // a value beginning like a switch mark
      {"Rente {ca. 3 %}"},
      {"@kari"},
      {"@Hemmelig"},
      {"@ABORT(x)"},
      {"@"},
      {"{\\b fet}"},
      {"\\page x"},
      {"\\"},
      {"{\\field{\\*\\fldinst INCLUDETEXT annen.rtf}}"},
      {"{\\field{\\*\\fldinst PRIVATE JSCRIPT text.Add('S3' + 'KRET')}}"},
      {"Storgata 1\r\n0150 Oslo", "Storgata 1\n0150 Oslo"},
      {"../annen.rtf"},
  };
  engine_.OnMergeRtfStream = [this](const std::string& name, kor::Stream& stream) {
    if (name == "rapport") stream.CopyFrom(*ReportOf(values_["X"]));
  };
  for (const Attack& attack : attacks) {
    values_["X"] = attack.value;
    const std::string& printed = attack.printed.empty() ? attack.value : attack.printed;
    for (const Road& road : roads) {
      // Outside a merge a MERGEFIELD value beginning with "@" names the
      // member whose value it shows.
      if (road.templateWithData && attack.value[0] == '@') continue;
      std::string text;
      try {
        text = road.templateWithData ? ReadWithData("\\pard [" + road.body + "]slutt")
                                     : Printed("\\pard [" + road.body + "]slutt");
      } catch (const std::exception& e) {
        ADD_FAILURE() << road.name << ", " << attack.value << ": " << e.what();
        continue;
      }
      if (!road.namesAFile) {
        EXPECT_NE(text.find(printed), std::string::npos) << road.name << ", " << attack.value << ": " << text;
      }
      EXPECT_NE(text.find("]slutt"), std::string::npos) << road.name << ", " << attack.value << ": " << text;
      EXPECT_EQ(text.find("S3KRET"), std::string::npos) << road.name << ", " << attack.value << ": " << text;
      EXPECT_EQ(text.find("ANNEN"), std::string::npos) << road.name << ", " << attack.value << ": " << text;
    }
    // Joined with a letter, a report's cells stay text too.
    TRtfMerger merger;
    merger.AddStream(ReportOf(attack.value));
    merger.AddStream(std::make_unique<kor::MemoryStream>(Template("\\pard slutt\\par")));
    kor::MemoryStream joined;
    try {
      merger.MergeToStream(joined, false);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "joining, " << attack.value << ": " << e.what();
      continue;
    }
    joined.SetPosition(0);
    TRTFDocumentBuilder builder;
    const std::string text = rtf::test::DocumentText(*builder.BuildDocument(joined));
    EXPECT_NE(text.find(printed), std::string::npos) << "joining, " << attack.value << ": " << text;
    EXPECT_NE(text.find("slutt"), std::string::npos) << "joining, " << attack.value << ": " << text;
  }
}

// An address of two lines prints as two lines on every road of a Word
// field, with no empty line before it and nothing moved.
TEST_F(MergeTest, TwoLineValuesKeepTheirLineBreak) {
  values_["X"] = "Storgata 1\r\n0150 Oslo";
  const std::string x = WordField("MERGEFIELD X");
  const std::pair<std::string, std::string> cases[] = {
      {WordField("IF " + x + " <> \"\" \"" + x + "\" \"\" \\\\* MERGEFORMAT"), "[Storgata 1\n0150 Oslo]slutt\n"},
      {WordField("IF " + x + " <> \"\" \"" + x + "\" \"\""), "[Storgata 1\n0150 Oslo]slutt\n"},
      {WordField("IF " + x + " = \"\" \"tom\" \"har adresse\""), "[har adresse]slutt\n"},
      {"@SET(A = " + x + ")\\{A\\}", "[Storgata 1\n0150 Oslo]slutt\n"},
      {WordField("QUOTE " + x), "[Storgata 1\n0150 Oslo]slutt\n"},
      {WordField("= " + x), "[Storgata 1\n0150 Oslo]slutt\n"},
      {x, "[Storgata 1\n0150 Oslo]slutt\n"},
      {"\\{X\\}", "[Storgata 1\n0150 Oslo]slutt\n"},
  };
  for (const auto& [body, expected] : cases) EXPECT_EQ(Printed("\\pard [" + body + "]slutt"), expected) << body;
}

// A value's TAB stays where it stands in the value on every road of a Word
// field, as its line break does, also in a value that is nothing but a TAB.
TEST_F(MergeTest, TabsInValuesStayWhereTheyStand) {
  const std::string x = WordField("MERGEFIELD X");
  struct Case {
    const char* value;
    std::string body;
    // Read as a template file with case data (FILLIN's road), not merged.
    bool templateWithData = false;
  } cases[] = {
      {"a\tb", WordField("IF " + x + " <> \"\" \"" + x + "\" \"\"")},
      {"a\tb", WordField("IF " + x + " <> \"\" \"" + x + "\" \"\" \\\\* MERGEFORMAT")},
      {"a\tb", WordField("QUOTE " + x)},
      {"a\tb", WordField("= " + x)},
      {"a\tb", WordField("PRIVATE JSCRIPT text.Add(" + x + ")")},
      {"a\tb", WordField("FILLIN \"Hilsen?\" \\\\d " + x), true},
      {"a\tb", "@SET(A = " + x + ")\\{A\\}"},
      {"a\tb", x},
      {"a\tb", "\\{X\\}"},
      {"\t", WordField("PRIVATE JSCRIPT text.Add(" + x + ")")},
      {"\t", WordField("IF 1 = 1 \"" + x + "\" nei")},
  };
  for (const Case& c : cases) {
    values_["X"] = c.value;
    const std::string body = "\\pard [" + c.body + "]slutt";
    EXPECT_EQ(c.templateWithData ? ReadWithData(body) : Printed(body), "[" + std::string(c.value) + "]slutt\n")
        << c.body << " with " << (c.value[0] == '\t' ? "only a TAB" : "a TAB inside");
  }
}

// A merge's scripts have the objects a reading with case data gives them:
// "text" to write with, and the merge's Values as global names.
TEST_F(MergeTest, ScriptsWriteThroughText) {
  EXPECT_EQ(Printed("\\pard [" + WordField("PRIVATE JSCRIPT text.Add(\"hei\")") + "]"), "[hei]\n");
  EXPECT_EQ(Printed("\\pard [" + WordField("PRIVATE JSCRIPT text.Add(\"fet\", \"b\")") + "]"), "[fet]\n");
  engine_.Values = {kor::Variant("Kunde"), kor::Variant("Kari")};
  EXPECT_EQ(Printed("\\pard [" + WordField("PRIVATE JSCRIPT text.Add(Kunde)") + "]"), "[Kari]\n");
}

// A letter's formulas and scripts in VBScript, the language of a new site:
// "=" fields give what VBScript gives, a VBSCRIPT field's lines stay lines.
// A letter whose JScript ran first keeps JScript, and its functions work.
TEST_F(MergeTest, LettersComputeInVBScriptAndKeepJScriptWhenToldSo) {
  engine_.Values = {kor::Variant("Kunde"), kor::Variant("Kari"), kor::Variant("Belop"), kor::Variant("1234,5")};
  const std::pair<std::string, std::string> cases[] = {
      {WordField("= 2^3"), "8"},
      {WordField("= \"a\" & \"b\""), "ab"},
      {WordField("= 10 Mod 3"), "1"},
      {WordField("= 7 / 2"), "3,5"},
      {WordField("= Belop * 2"), "2469"},
      {WordField("= UCase(Kunde) & \" \" & FormatNumber(Belop)"), "KARI 1.234,50"},
      {WordField("= Kunde = \"Kari\""), "True"},  // compares; assigns nothing
      {WordField("PRIVATE VBSCRIPT If Belop > 1000 Then\\par text.Add \"stor\", \"b\"\\par Else\\par "
                 "text.Add \"liten\"\\par End If"),
       "stor"},
      {WordField("PRIVATE VBSCRIPT Dim s, i: For i = 1 To 3: s = s & i: Next: text.Add s"), "123"},
      {WordField("PRIVATE VBSCRIPT text.Add FormatDateTime(DateSerial(2026, 12, 16), vbLongDate)"),
       "16. desember 2026"},
      {WordField("PRIVATE VBSCRIPT text.Add 1 / 0"),
       "Scriptfeil: Divisjon med null (Division by zero) i linje 1 pos. 1"},
      // JScript told first keeps JScript: "=" then reads ^ as JScript's exclusive or.
      {WordField("PRIVATE JSCRIPT function hilsen()\\{return 'God dag ' + Kunde;\\} text.Add(hilsen())") +
           WordField("= 2^3"),
       "God dag Kari1"},
      {WordField("PRIVATE JSCRIPT var f = function()\\{ return 'uttrykk'; \\}; text.Add(f() + eval('1 + 1'))"),
       "uttrykk2"},
  };
  for (const auto& [fields, expected] : cases)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// A script field's code is the script's own text: a backslash in it is
// VBScript's integer division or part of a JScript pattern, not the field's
// escape or switch (7\2 printed 72, "x = 7 \ 2" was a syntax error, the
// pattern /\s+/ lost its backslash). A value's backslashes are its text, and
// other fields keep their switches.
TEST_F(MergeTest, ABackslashInAScriptIsTheScripts) {
  values_["Sti"] = "C:\\Data\\\\x";
  ExpectFieldsPrint(penvik::testing::BackslashScripts());
  const std::pair<std::string, std::string> cases[] = {
      {WordField("PRIVATE VBSCRIPT text.Add \"" + WordField("MERGEFIELD Sti") + "\""), "C:\\Data\\\\x"},
      {WordField("PRIVATE JSCRIPT text.Add(\"" + WordField("MERGEFIELD Sti") + "\".length)"), "10"},
      {WordField("= 7 + 2 \\\\# \"000\""), "009"},
  };
  for (const auto& [fields, expected] : cases)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// A script field Word's field dialog inserted ends in the field's own
// switch (\* MERGEFORMAT, \* CHARFORMAT); the code before it is the
// script's, its backslashes too. Such a letter printed a script error
// ("Forventet uttrykk", JScript's "invalid escape").
TEST_F(MergeTest, AScriptFieldsEndingSwitchesAreTheFields) {
  using penvik::testing::WordRun;
  ExpectFieldsPrint(penvik::testing::ScriptsBeforeFieldSwitches());
  values_["SluttSaldo"] = "12345,6";
  const std::string balance = WordField(WordRun(" MERGEFIELD SluttSaldo "));
  const std::pair<std::string, std::string> letters[] = {
      {WordField(WordRun(" PRIVATE VBSCRIPT text.Add FormatNumber(" + balance + ", 2) \\\\* MERGEFORMAT ")),
       "12.345,60"},
      {WordField(WordRun(" PRIVATE JSCRIPT text.Add((" + balance + ").toFixed(2)); \\\\* MERGEFORMAT ")), "12345.60"},
      // The field's switch still applies to what the script printed.
      {WordField(WordRun(" PRIVATE VBSCRIPT text.Add \"stor\" \\\\* Upper \\\\* MERGEFORMAT ")), "STOR"},
  };
  for (const auto& [fields, expected] : letters)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// In an "=" field a backslash is VBScript's integer division; only \#, \@,
// \* and \! are the field's switches. 7\2 printed 72, 17 \ 4 printed 17,
// a number of months \ 12 printed the months.
TEST_F(MergeTest, ABackslashInAFormulaIsIntegerDivision) {
  using penvik::testing::WordRun;
  ExpectFieldsPrint(penvik::testing::FormulasWithBackslashes());
  values_["StartDato"] = "01.03.2016";
  values_["SluttDato"] = "01.03.2026";
  const std::string years = WordField(WordRun(" = DateDiff(\"m\", " + WordField(WordRun(" MERGEFIELD StartDato ")) +
                                              ", " + WordField(WordRun(" MERGEFIELD SluttDato ")) + ") \\\\ 12 "));
  EXPECT_EQ(Printed("\\pard [" + years + "]"), "[10]\n");
}

// The header tables a letter with a list, tracked changes, document
// properties or a file table carries ({\*\listtable}, {\*\revtbl},
// {\*\userprops} ...) were dropped by the merge, which left an empty {\*}
// in their place: the PDF library then lost the whole letter after it. The
// merge leaves no group behind them, and the letter reads whole.
TEST_F(MergeTest, HeaderTablesLeaveNoEmptyGroupBehind) {
  const std::string tables =
      "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
      "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}"
      "{\\levelnumbers;}}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
      "{\\*\\revtbl {Unknown;}{Kari Nordmann;}}{\\*\\filetbl{\\file\\fid1 Konto.doc;}}"
      "{\\info{\\title Brev}}{\\*\\userprops {\\propname Saksnummer}\\proptype30{\\staticval 2027-113}}";
  const std::string rtf = Rtf(tables + "\\pard Hei \\{Navn\\}\\par");
  EXPECT_EQ(rtf.find("{\\*}"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("{}"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("listtable"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("colortbl"), std::string::npos) << rtf;
  EXPECT_EQ(Merge(tables + "\\pard Hei \\{Navn\\}\\par"), "Hei ola nordmann\n");
}

// An empty {\*} in a template's body was written as its close alone: the
// merged document ended there, and every reader lost the text after it.
// Before the text, inside a paragraph, in a group of its own, in a block
// the merge keeps and in a linked document, the document keeps its groups
// whole and prints all of its text; a starred group that names no word is
// kept for readers to pass over.
TEST_F(MergeTest, AnEmptyStarredGroupLeavesTheTextAfterIt) {
  Write("del.rtf", "{\\rtf1\\ansi\\pard {\\*}Lenket{\\*} tekst\\par}");
  struct Case {
    const char* body;
    const char* printed;
  } cases[] = {
      {"\\pard {\\*}Hei \\{Navn\\}\\par", "Hei ola nordmann\n"},
      {"\\pard Hei{\\*} \\{Navn\\}\\par", "Hei ola nordmann\n"},
      {"\\pard {\\b {\\*}}Hei \\{Navn\\}\\par", "Hei ola nordmann\n"},
      {"\\pard @IF(1=1) @BEGIN{\\*}Hei @END\\{Navn\\}\\par", "Hei ola nordmann\n"},
      {"\\pard {\\*{}}{\\*{\\*}}Hei{\\*{skjult}} \\{Navn\\}\\par", "Hei ola nordmann\n"},
      {"\\pard @LINK(del.rtf)Hei \\{Navn\\}\\par", "Lenket tekstHei ola nordmann\n"},
  };
  // Where the document's outermost group closes: its last byte when whole.
  auto documentEnd = [](const std::string& rtf) {
    int depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
      if (rtf[i] == '\\') {
        ++i;
      } else if (rtf[i] == '{') {
        ++depth;
      } else if (rtf[i] == '}' && --depth == 0) {
        return i;
      }
    }
    return std::string::npos;
  };
  for (const Case& c : cases) {
    const std::string rtf = Rtf(c.body);
    EXPECT_EQ(documentEnd(rtf), rtf.find_last_not_of("\r\n")) << c.body << "\n" << rtf;
    EXPECT_EQ(Printed(c.body), c.printed) << c.body;
  }
}

// A letter saved with a change not yet accepted printed the old and the new
// text on paper and in the preview ("3,54,25"): the deleted run is left
// out, the inserted one kept, as in the PDF. A deleted run's tab, line
// break and Unicode letter go with it; the text after its group prints.
TEST_F(MergeTest, ADeletedRunIsLeftOutOfThePrintedLetter) {
  const std::string inserted = "{\\revised\\revauth1\\revdttm1793657664 4,25}";
  EXPECT_EQ(Printed("\\pard Rentesatsen er " + penvik::testing::DeletedRun("3,5") + inserted + " prosent.\\par"),
            "Rentesatsen er 4,25 prosent.\n");
  EXPECT_EQ(Printed("\\pard A{\\deleted\\tab x\\line y\\u8364\\'80}B {\\deleted C\\deleted0 D} E\\plain F\\par"),
            "AB D EF\n");
}

// Fields as offices write them: a merge field's text before (\b) and after
// (\f) printed nothing around the name; a \* MERGEFORMAT field whose saved
// result began with a Unicode letter (\u171, Word's guillemet) took the
// new result's first digit ("\xAB02932,98" for 202932,98).
TEST_F(MergeTest, TextAroundANameAndUnicodeLettersPrintAsWordPrintsThem) {
  values_["Belop"] = "202932,98";
  values_["KUNDENAVN"] = "Kari Nordmann";
  const std::pair<std::string, std::string> cases[] = {
      {WordField("MERGEFIELD KUNDENAVN \\\\b \"Kj\\'e6re \" \\\\f \",\""), "Kj\xE6re Kari Nordmann,"},
      {WordField("MERGEFIELD Tom \\\\b \"Kj\\'e6re \" \\\\f \",\""), ""},
      {"{\\field{\\*\\fldinst MERGEFIELD Belop \\\\* MERGEFORMAT}{\\fldrslt \\u171\\'ab160 140}}", "202932,98"},
      {"{\\field{\\*\\fldinst MERGEFIELD Belop \\\\* MERGEFORMAT}{\\fldrslt {\\b\\u8364\\'80 1}}}", "202932,98"},
      // With \uc2 both substitutes go (the euro is drawn as a symbol, "#" here).
      {"{\\uc2\\u8364\\'80\\'80 5}", "# 5"},
      {"{\\field{\\*\\fldinst HYPERLINK \"https://penvik.no\"}{\\fldrslt \\uc2\\u8364\\'80\\'80 5}}", "# 5"},
  };
  for (const auto& [fields, expected] : cases)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// A Unicode letter in a field's instruction, as Word writes it (\uN and
// its substitutes), reads as the letter: guillemets around an amount in
// straight quotes printed nothing, without the straight quotes they took
// the amount's first digit; with \uc2 a euro printed twice.
TEST_F(MergeTest, UnicodeLettersInAnInstructionPrintAsWordPrintsThem) {
  using penvik::testing::WordRun;
  ExpectFieldsPrint(penvik::testing::UnicodeLettersInInstructions());
  values_["Belop"] = "202932,98";
  const std::string belop = WordField(WordRun(" MERGEFIELD Belop "));
  const auto ifField = [&](const std::string& texts) {
    return "{\\field{\\*\\fldinst " + WordRun(" IF ") + belop + WordRun(" > 0 ") + texts + "}{\\fldrslt 1}}";
  };
  const std::pair<std::string, std::string> cases[] = {
      {ifField(WordRun("\"\\u171\\'ab") + belop + WordRun("\\u187\\'bb\" \"\" ")), "\xAB" "202932,98\xBB"},
      {ifField(WordRun("\"\\'ab") + belop + WordRun("\\'bb\" \"\" ")), "\xAB" "202932,98\xBB"},
      {ifField(WordRun("\"\\u171\\'ab") + belop + WordRun(" kr\\u187\\'bb\" \"\" \\\\* MERGEFORMAT ")),
       "\xAB" "202932,98 kr\xBB"},
      // Alone, guillemets quote the text as straight quotes would.
      {ifField(WordRun("\\u171\\'ab") + belop + WordRun("\\u187\\'bb \"\" ")), "202932,98"},
      {ifField(WordRun("\\u171\\'abJa\\u187\\'bb \\u171\\'abNei\\u187\\'bb ")), "Ja"},
      // A letter Windows-1252 lacks is drawn as a symbol ("#" here).
      {ifField(WordRun("\"\\u937\\'3f = 5\" \"\" ")), "# = 5"},
      {ifField(WordRun("x\\u937\\'3fy \"\" ")), "x#y"},
  };
  for (const auto& [fields, expected] : cases)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// A Unicode letter and its stand-ins (LibreOffice writes "\u229\'e5" for
// "\xE5") are one character of the letter: a block left out took the
// letter and left its \uN behind, which then took the first letter after
// the block as its stand-in ("\xE5u tar ut" for "Du tar ut"); in a
// condition, a name or @SET the \uN went out ahead of the text. Deleted
// runs were read into commands: the old condition decided, an @END deleted
// beside the one inserted stopped the merge. Each prints as the letter
// reads, on paper and in the preview (the document the builder prints).
TEST_F(MergeTest, UnicodeLettersAndDeletedRunsAroundCommandsPrintAsTheLetterReads) {
  for (const auto& [name, value] : penvik::testing::MergeCommandLetterValues()) values_[name] = value;
  for (const auto& [body, expected] : penvik::testing::LettersAroundMergeCommands()) {
    std::string printed;
    try {
      kor::MemoryStream merged(Rtf("\\pard [" + body + "]"));
      TRTFDocumentBuilder builder;
      printed = rtf::test::DocumentText(*builder.BuildDocument(merged), rtf::test::TextReading::Letters);
    } catch (const std::exception& e) {
      printed = e.what();
    }
    EXPECT_EQ(printed, "[" + expected + "]\n") << body;
  }
}

// "=" fields as Word's Formula dialog writes them (ROUND, SUM, MAX ... with
// ";" between the arguments): the merge kept the figure the letter was
// saved with ("160 140", another customer's), printed 0 or a script's
// syntax error. Each prints what the PDF library prints: the figure, or
// that it could not be computed.
TEST_F(MergeTest, AFormulaPrintsItsFigureOrThatItCouldNotBeComputed) {
  using penvik::testing::WordRun;
  for (const auto& [instruction, expected] : penvik::testing::FormulasOfWordsFormulaDialog())
    EXPECT_EQ(Printed("\\pard [{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt 160 140}}]"),
              "[" + expected + "]\n")
        << instruction;
  values_["SluttRnt"] = "160140,46";
  const std::string rent = "{\\field{\\*\\fldinst " + WordRun(" MERGEFIELD SluttRnt ") + "}{\\fldrslt 99}}";
  const std::pair<std::string, std::string> letters[] = {
      {" = ROUND(" + rent + ";0) ", "160140"},
      {" = MAX(" + rent + ";200000) ", "200000"},
      {" = SUM(" + rent + ";0,54) ", "160141"},
      // As the dialog writes it, the formula right after the "=".
      {" =ROUND(" + rent + ";0) ", "160140"},
      {"=ROUND(" + rent + ";0)", "160140"},
      {" =" + rent + "*2 ", "320280,92"},
      {" =MAX(" + rent + ";200000) \\\\* MERGEFORMAT ", "200000"},
  };
  for (const auto& [instruction, expected] : letters)
    EXPECT_EQ(Printed("\\pard [{\\field{\\*\\fldinst " + WordRun(instruction) + "}{\\fldrslt 160 140}}]"),
              "[" + expected + "]\n")
        << instruction;
}

// A REF prints what its SET or its bookmark of the text holds in this
// letter: it printed the figure the letter was saved with ("3,5" where the
// rate is 4,25).
TEST_F(MergeTest, ARefPrintsWhatItsSetHolds) {
  using penvik::testing::SavedField;
  using penvik::testing::WordRun;
  auto cases = penvik::testing::BookmarksSetAndReferred();
  values_["RENTE"] = "4,25";
  cases.push_back({SavedField(WordRun(" SET Rente ") + SavedField(WordRun(" MERGEFIELD RENTE "), "3,5"), "") +
                       SavedField(WordRun(" REF Rente "), "3,5"),
                   "4,25"});
  cases.push_back({SavedField(WordRun(" SET Rente ") + SavedField(WordRun(" MERGEFIELD RENTE \\\\# 0 "), "3"), "") +
                       SavedField(WordRun(" REF Rente "), "3,5"),
                   "4"});
  // A bookmark around the customer's own figure.
  cases.push_back({penvik::testing::Bookmark("Rente4", SavedField(WordRun(" MERGEFIELD RENTE "), "3,5")) + " " +
                       SavedField(WordRun(" REF Rente4 "), "3,5"),
                   "4,25 4,25"});
  for (const auto& [fields, expected] : cases)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// A case value enters a formula as the number it is, however round: 100000
// was written 1e+05 and the formula refused ("!Formelen kunne ikke regnes
// ut") where 120000 computed.
TEST_F(MergeTest, RoundAmountsEnterFormulasAsTheirDigits) {
  using penvik::testing::WordRun;
  const struct {
    const char* value;
    const char* rounded;  // ROUND(v;0)
    const char* summed;   // SUM(v;SluttInn), SluttInn 1500
    const char* most;     // MAX(v;150000)
    const char* percent;  // v * 4,25%
  } amounts[] = {
      {"100000", "100000", "101500", "150000", "4250"},
      {"100.000,00", "100000", "101500", "150000", "4250"},
      {"120000", "120000", "121500", "150000", "5100"},
      {"200000", "200000", "201500", "200000", "8500"},
      {"1000000", "1000000", "1001500", "1000000", "42500"},
      {"3.000.000,00", "3000000", "3001500", "3000000", "127500"},
      {"-100000", "-100000", "-98500", "150000", "-4250"},
  };
  values_["SluttInn"] = "1500";
  const std::string inn = WordField(WordRun(" MERGEFIELD SluttInn "));
  for (const auto& a : amounts) {
    values_["INNGSALD"] = a.value;
    const std::string v = WordField(WordRun(" MERGEFIELD INNGSALD "));
    const std::pair<std::string, std::string> formulas[] = {
        {" = ROUND(" + v + ";0) ", a.rounded},
        {" =ROUND(" + v + ";0) ", a.rounded},
        {" = SUM(" + v + ";" + inn + ") ", a.summed},
        {" = MAX(" + v + ";150000) ", a.most},
        {" = " + v + " * 4,25% ", a.percent},
    };
    for (const auto& [instruction, expected] : formulas)
      EXPECT_EQ(Printed("\\pard [{\\field{\\*\\fldinst " + WordRun(instruction) + "}{\\fldrslt 160 140}}]"),
                "[" + expected + "]\n")
          << a.value << ": " << instruction;
  }
}

// Word's _GoBack bookmark, kept where the last edit was, and a run a
// tracked change deleted are no part of a field's instruction. The
// customer's name printed blank, a formula kept its stale result or lost a
// digit's place (2{deleted 0} + 1 printed 21), a script said "Ugyldig tegn".
TEST_F(MergeTest, MarksOfEditsAreNoPartOfAnInstruction) {
  using penvik::testing::WordRun;
  ExpectFieldsPrint(penvik::testing::InstructionsWithMarksOfEdits());
  values_["SluttSaldo"] = "100";
  values_["KUNDENAVN"] = "Kari Nordmann";
  const std::string goBack = penvik::testing::kGoBack;
  const std::pair<std::string, std::string> letters[] = {
      {WordField(WordRun(" MERGEFIELD ") + goBack + WordRun("KUNDENAVN ")), "Kari Nordmann"},
      {WordField(WordRun(" MERGEFIELD KUNDE") + penvik::testing::DeletedRun("X") + WordRun("NAVN \\\\* MERGEFORMAT ")),
       "Kari Nordmann"},
      {"{\\field{\\*\\fldinst " + WordRun(" = ") + WordField(WordRun(" MERGEFIELD SluttSaldo ")) + goBack +
           WordRun(" * 2 ") + "}{\\fldrslt 150}}",
       "200"},
  };
  for (const auto& [fields, expected] : letters)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// A script's code may start on the line after its language word, hold
// Word's single curly quotes or a field of its own, as in Pagrin. The
// quotes and the nested fields broke the script.
TEST_F(MergeTest, ScriptsAsOfficesWriteThem) {
  ExpectFieldsPrint(penvik::testing::ScriptsAsOfficesWriteThem());
}

// Inside a call's parentheses commas separate the arguments, with or without
// blanks; elsewhere a comma between digits is the template's decimal comma.
TEST_F(MergeTest, CommasInACallSeparateItsArguments) {
  values_["KUNDENAVN"] = "Kari Nordmann";
  const std::string js = WordField("PRIVATE JSCRIPT 0");  // keeps the letter's "=" in JScript
  const std::pair<std::string, std::string> cases[] = {
      {WordField("= Mid(\"Penvik sparing\",8,7)"), "sparing"},
      {WordField("= Mid(\"Penvik sparing\", 8, 7)"), "sparing"},
      {WordField("= Replace(\"a-b-c\",\"-\",\"+\",1,1)"), "a+b-c"},
      {WordField("= DateSerial(2026,12,16)"), "16.12.2026"},
      {WordField("= Mid(" + WordField("MERGEFIELD KUNDENAVN") + ",1,4)"), "Kari"},
      {WordField("= FormatNumber((2,5),2) & Len(Left(\"abc\",2))"), "2,502"},
      {WordField("= 12,5 * 2"), "25"},
      {WordField("= (1,5 + 1) * 2"), "5"},
      {WordField("= -1,5 * 2"), "-3"},
      {WordField("PRIVATE VBSCRIPT Function Hent2(a, b): Hent2 = a & \"/\" & b: End Function") +
           WordField("= Hent2(1,5)"),
       "1/5"},
      {js + WordField("= Math.max(1,2)"), "2"},
      {js + WordField("= Math.max(1, 2) + Math.min(0,5,7)"), "2"},
      {js + WordField("= 0,5 * 3"), "1,5"},
      // A letter written before commas separated a call's arguments: its
      // decimal comma there now parts two arguments, unless in parentheses.
      {WordField("= FormatNumber(2 * 1,5, 2)"), "2,00000"},
      {WordField("= FormatNumber(2 * (1,5), 2)"), "3,00"},
      // A field formula's ROUND of one argument, 3,75 its number: what a
      // script could not read no longer leaves the field's old result.
      {WordField("= Round(3,75)"), "4"},
      {WordField("= Round((3,75))"), "4"},
  };
  for (const auto& [fields, expected] : cases)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// A case value enters a script as the number it means, read as the program
// writes amounts: "." between thousands, a decimal comma.
TEST_F(MergeTest, AmountsWithThousandsDotsAreTheirNumbers) {
  const std::string x = WordField("MERGEFIELD X");
  const struct {
    const char* value;
    const char* twice;
  } cases[] = {
      {"12.000", "24000"}, {"1.234", "2468"}, {"1.234,50", "2469"}, {"0,5", "1"},
      {"-1.000", "-2000"}, {"1.000.000", "2000000"}, {"0", "0"}, {"1.5", "3"},
  };
  for (const auto& c : cases) {
    values_["X"] = c.value;
    const std::string fields = WordField("= " + x + " * 2") + "|" +
                               WordField("PRIVATE VBSCRIPT y = " + x + " * 2: text.Add y") + "|" +
                               WordField("PRIVATE JSCRIPT text.Add(" + x + " * 2)");
    EXPECT_EQ(Printed("\\pard " + fields), c.twice + ("|" + std::string(c.twice)) + "|" + c.twice + "\n")
        << c.value;
  }
}

// A VBSCRIPT field's line is a statement, as VBScript reads one: a call
// without Call takes the whole expression after its name, parentheses
// included, and "=" assigns.
TEST_F(MergeTest, AScriptLineIsAStatement) {
  values_["Belop"] = "1234,56";
  values_["INNGSALD"] = "10000";
  const std::pair<std::string, std::string> cases[] = {
      {WordField("PRIVATE VBSCRIPT text.Add " + WordField("MERGEFIELD Belop") + " + 1"), "1235,56"},
      {WordField("PRIVATE VBSCRIPT text.Add (" + WordField("MERGEFIELD INNGSALD") + ") & \" kr\""), "10000 kr"},
      {WordField("PRIVATE VBSCRIPT text.Add (1) + 2"), "3"},
      {WordField("PRIVATE VBSCRIPT text.Add (1) + 2, \"b\""), "3"},
      {WordField("PRIVATE VBSCRIPT text.Add (\"a\")"), "a"},
      {WordField("PRIVATE VBSCRIPT text.Add 2 * (3 + 4) - 1"), "13"},
      {WordField("PRIVATE VBSCRIPT x = 5") + WordField("PRIVATE VBSCRIPT text.Add x"), "5"},
  };
  for (const auto& [fields, expected] : cases)
    EXPECT_EQ(Printed("\\pard [" + fields + "]"), "[" + expected + "]\n") << fields;
}

// A number prints as VBScript's CStr writes its subtype, through CStr and
// through text.Add alike.
TEST_F(MergeTest, NumbersPrintAsCStrWritesThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"CCur(1234.56)", "1234,56"},      {"CCur(19.99) * 3", "59,97"},          {"CCur(-0.5)", "-0,5"},
      {"CCur(0)", "0"},                  {"CCur(1 / 3)", "0,3333"},             {"CCur(922337203685477)", "922337203685477"},
      {"CSng(1 / 3)", "0,3333333"},      {"CSng(12345678)", "1,234568E+07"},    {"CSng(-2.5)", "-2,5"},
      {"CDbl(1 / 3)", "0,333333333333333"}, {"1E+20", "1E+20"},               {"1E-07", "1E-07"},
      {"0.1 + 0.2", "0,3"},              {"-1234.5", "-1234,5"},                {"2147483647 + 1", "2147483648"},
  };
  for (const auto& [value, text] : cases) {
    const std::string field = WordField(std::string("PRIVATE VBSCRIPT text.Add ") + value + ": text.Add \"|\" & CStr(" +
                                        value + ") & \"|\" & " + value);
    EXPECT_EQ(Printed("\\pard " + field), text + ("|" + std::string(text)) + "|" + text + "\n") << value;
  }
  EXPECT_EQ(Printed("\\pard " + WordField("PRIVATE VBSCRIPT text.Add \"Pris \" & CCur(19.99) * 3 & \" kr\"")),
            "Pris 59,97 kr\n");
}

// Each field runs in the language it is written in, whatever ran before it:
// JScript fields and a .js include share one JScript engine, VBSCRIPT fields
// one VBScript engine, and "=" stays in the site's language. The same letter
// gives the same text through libpagrin.so.
TEST_F(MergeTest, EachFieldRunsInItsOwnLanguage) {
  engine_.Values = {kor::Variant("Kunde"), kor::Variant("Kari")};
  Write("dobbel.js", "text.Add('inkl' + Dobbel(2));");
  const std::string letter =
      "\\pard [" + WordField("= 2+3") + "][" +
      WordField("PRIVATE JSCRIPT function Dobbel(n)\\{ return 2 * n; \\} text.Add('x');") + "][" +
      WordField("PRIVATE VBSCRIPT g = 7 Mod 4: text.Add \"v\" & g") + "][" + WordField("INCLUDETEXT \"dobbel.js\"") +
      "][" + WordField("PRIVATE JSCRIPT text.Add(Dobbel(21))") + "][" + WordField("PRIVATE VBSCRIPT text.Add g * 2") +
      "][" + WordField("= 2^3") + "]";
  EXPECT_EQ(Printed(letter), "[5][x][v3][inkl4][42][6][8]\n");
  // A JSCRIPT field before every "=" keeps the letter's "=" fields in JScript (^ is its exclusive or).
  EXPECT_EQ(Printed("\\pard [" + WordField("PRIVATE JSCRIPT 0") + WordField("= 2^3") + "][" +
                    WordField("PRIVATE VBSCRIPT text.Add 2^3") + "]"),
            "[1][8]\n");
  // The case's values are JScript's global names, also as members of its global object.
  EXPECT_EQ(Printed("\\pard [" + WordField("= 1") + WordField("PRIVATE JSCRIPT text.Add(this.Kunde + ' ' + Kunde)") + "]"),
            "[1Kari Kari]\n");
}

// A field stopped by a budget stops itself: the fields after it still see
// the globals and functions the fields before it set, or, where the stop
// took the engine with it, say that they are gone.
TEST_F(MergeTest, AStoppedFieldKeepsTheLettersScriptState) {
  const std::string vbSets = WordField("PRIVATE VBSCRIPT g = 5\\par Function Dobbel(n)\\par Dobbel = 2 * n\\par End Function");
  const std::string vbUses = WordField("PRIVATE VBSCRIPT text.Add \"g=\" & g & \" d=\" & Dobbel(g)") + WordField("= Dobbel(g) + 1");
  const std::string jsSets = WordField("PRIVATE JSCRIPT var g = 5; function Dobbel(n)\\{ return 2 * n; \\}");
  const std::string jsUses = WordField("PRIVATE JSCRIPT text.Add('g=' + g + ' d=' + Dobbel(g))");
  const std::string kept = "g=5 d=10";
  const std::string lost = "Scriptfeil: Skriptets variabler og funksjoner gikk tapt";
  const struct {
    const char* name;
    std::string letter;
    std::string after;  // what the fields after the stopped one print
  } cases[] = {
      {"VBScript out of memory", vbSets + WordField("PRIVATE VBSCRIPT s = \"x\"\\par Do\\par s = s & s\\par Loop") + "|" + vbUses,
       kept + "11"},
      {"VBScript out of time", vbSets + WordField("PRIVATE VBSCRIPT Do: Loop") + "|" + vbUses, kept + "11"},
      {"JScript out of time", jsSets + WordField("PRIVATE JSCRIPT for (;;) \\{\\}") + "|" + jsUses, lost},
  };
  for (const auto& c : cases) {
    const std::string printed = Printed("\\pard " + c.letter);
    const size_t bar = printed.find('|');
    ASSERT_NE(bar, std::string::npos) << c.name << ": " << printed;
    EXPECT_NE(printed.find("Skriptet ble stoppet"), std::string::npos) << c.name << ": " << printed;
    EXPECT_EQ(printed.substr(bar + 1, c.after.size()), c.after) << c.name << ": " << printed;
  }
}

TEST_F(MergeTest, WordFieldResultsAreNoCommands) {
  values_["Kode"] = "1) OR (1=1";
  // The same value through a merge field and through a Word field decides alike.
  EXPECT_EQ(Merge("\\pard @IF(\\{Kode\\} = 2) @BEGIN ja@ELSE nei@END"), "nei");
  EXPECT_EQ(Merge("\\pard @IF(" + WordField("MERGEFIELD Kode") + " = 2) @BEGIN ja@ELSE nei@END"), "nei");
  values_["Fil"] = "../del.rtf";
  EXPECT_EQ(Failure<ERtfLink>("\\pard @LINK(" + WordField("MERGEFIELD Fil") + ")").rfind("Ugyldig filnavn", 0), 0u);
  // The template's own text in a field result is still merge language.
  EXPECT_EQ(Merge("\\pard " + WordField("QUOTE \"@IF(1=2) @BEGIN ja@ELSE nei@END\"")), "nei");
}

TEST_F(MergeTest, SetTakesValuesWhole) {
  values_["Tekst"] = "Pris = 100 kr";
  EXPECT_EQ(Merge("\\pard @SET(T = \\{Tekst\\})\\{T\\}"), "Pris = 100 kr");
  // A value is one number of a formula, never operators of its own.
  EXPECT_EQ(Merge("\\pard @SET(S = \\{Tre\\} * 2)\\{S\\} @SET(B = \\{Belop\\} + 1)\\{B\\}"), "6 1235,5");
  EXPECT_EQ(Merge("\\pard @SET(S = \\{P\\})\\{S\\} @SET(S = \\{P\\} * 2)\\{S\\}"), "1+1 1+1 * 2");
}

// Values of every size stand in the formulas of @SET and @FOR: round sums,
// sums in minus, øre and less, and numbers far beyond any amount.
TEST_F(MergeTest, ValuesOfEverySizeStandInFormulas) {
  struct Case {
    std::string value, formula, printed;
  } cases[] = {
      {"99999", "\\{V\\} * 2", "199998"},
      {"100000", "\\{V\\} * 2", "200000"},
      {"100000", "0 - \\{V\\}", "-100000"},
      {"100000,00", "(1)*\\{V\\}", "100000"},
      {"150000", "\\{V\\} + 0", "150000"},
      {"200000", "\\{V\\} - 1", "199999"},
      {"1000000", "\\{V\\} * 1", "1000000"},
      {"600000", "961548,3 - \\{V\\} + 0 - 161548,3", "200000"},
      {"-100000", "0 - \\{V\\}", "100000"},
      {"-100000", "\\{V\\} * 2", "-200000"},
      {"0,01", "\\{V\\} * 2", "0,02"},
      {"0,00000001", "\\{V\\} * 100000000", "1"},
      {"0,00000001", "0 - \\{V\\} * 100000000", "-1"},
      {"1e20", "\\{V\\} * 2", "200000000000000000000"},
      {"100000000000000000000", "0 - \\{V\\}", "-100000000000000000000"},
      {"1e300", "\\{V\\} / \\{V\\}", "1"},
      {"1e-300", "\\{V\\} * 1", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value + ": " + c.formula);
    values_["V"] = c.value;
    EXPECT_EQ(Merge("\\pard @SET(S = " + c.formula + ")\\{S\\}"), c.printed);
  }
  // A loop bound from a round value.
  Write("del.rtf", "{\\rtf1\\ansi\\pard x\\par}");
  for (const char* bound : {"100000", "1000000", "-100000", "100000,00"}) {
    values_["V"] = bound;
    EXPECT_EQ(Merge("\\pard @FOR(i = \\{V\\} TO \\{V\\} + 1) @LINK(del.rtf)"), "xx") << bound;
  }
}

TEST_F(MergeTest, LoopsAreCapped) {
  Write("del.rtf", "{\\rtf1\\ansi\\pard x\\par}");
  values_["Mange"] = "20000";
  EXPECT_EQ(Failure<ERtfForCmd>("\\pard @FOR(i = 1 TO \\{Mange\\}) @LINK(del.rtf)"),
            "@FOR gir for mange gjennoml\xF8p: 20000 (h\xF8yst 10000 i ett dokument) (linje 1 i malen)");
  // Loops inside linked documents count together.
  Write("mange.rtf", "{\\rtf1\\ansi\\pard @FOR(j = 1 TO 9999) @LINK(del.rtf)\\par}");
  EXPECT_EQ(Failure<ERtfForCmd>("\\pard @FOR(i = 1 TO 2) @LINK(mange.rtf)").rfind("@FOR gir for mange", 0), 0u);
  // A loop bound from a value is a number, never a formula.
  EXPECT_EQ(Failure<ERtfForCmd>("\\pard @FOR(i = 1 TO \\{P\\}) @LINK(del.rtf)"), "Syntax error in FOR-statement (linje 1 i malen)");
  EXPECT_EQ(Merge("\\pard @FOR(i = 1 TO \\{Tre\\}) @LINK(del.rtf)"), "xxx");
  // Documents that each link the next twice: the documents merged are
  // counted, not only how deep they go.
  for (int i = 1; i < 16; ++i)
    Write("ledd" + std::to_string(i) + ".rtf", "{\\rtf1\\ansi\\pard @LINK(ledd" + std::to_string(i + 1) +
                                                ".rtf)@LINK(ledd" + std::to_string(i + 1) + ".rtf)\\par}");
  Write("ledd16.rtf", "{\\rtf1\\ansi\\pard x\\par}");
  EXPECT_EQ(Failure<ERtfLink>("\\pard @LINK(ledd1.rtf)"),
            "@LINK fletter inn for mange dokumenter (h\xF8yst 1000 i ett dokument) (linje 1 i malen)");
  // Up to the cap they merge.
  EXPECT_EQ(Merge("\\pard @LINK(ledd10.rtf)"), std::string(64, 'x'));
}

TEST_F(MergeTest, WordFieldShowsAnAtValueAsItStands) {
  // In a merge a value beginning with "@" is data, never a reference.
  values_["Peker"] = "@Navn";
  EXPECT_EQ(Merge("\\pard " + WordField("MERGEFIELD Peker")), "@Navn");
}

TEST_F(MergeTest, WordsPairOfPicturesStaysOnePicture) {
  // Word writes one picture twice: for readers of shapes and for the others.
  const std::string rtf = Rtf("\\pard x{\\*\\shppict{\\pict\\pngblip 0102}}{\\nonshppict{\\pict\\wmetafile8 0304}}y");
  EXPECT_NE(rtf.find("{\\*\\shppict {\\pict"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\nonshppict {\\pict"), std::string::npos) << rtf;
  // Deeper in groups too; a picture of its own still moves to the top.
  const std::string deep =
      Rtf("\\pard x{\\b{\\i{\\*\\shppict{\\pict\\pngblip 0102}}{\\nonshppict{\\pict\\wmetafile8 0304}}}}"
          "{\\b{\\i{\\ul{\\pict\\wmetafile8 0506}}}}");
  EXPECT_NE(deep.find("{\\*\\shppict {\\pict"), std::string::npos) << deep;
  EXPECT_NE(deep.find("{\\nonshppict {\\pict"), std::string::npos) << deep;
  EXPECT_NE(deep.find("}}{\\pict \\wmetafile8 0506}{{"), std::string::npos) << deep;
}

TEST_F(MergeTest, LongLinesAreBroken) {
  const std::string rtf = Rtf("\\pard " + std::string(300, 'x'));
  size_t longest = 0, run = 0;
  for (char c : rtf) {
    run = c == '\n' ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  EXPECT_LE(longest, 300u + 80u);
  EXPECT_NE(rtf.find("\r\n"), std::string::npos);
}

TEST_F(MergeTest, IniFileValues) {
  Write("flett.ini",
        "Felles=hode\r\n[Kunde]\r\nNavn=Kari\r\nBy=Oslo\r\n[Firma]\r\nNavn=Penvik AS\r\nOrg=123\r\n");
  engine_.MergeIniFile = (folder_ / "flett.ini").string();
  values_.clear();
  EXPECT_EQ(Merge("\\pard \\{Felles\\} \\{Navn\\} \\{Firma.Navn\\} \\{Org\\}"), "hode Kari Penvik AS 123");
  EXPECT_EQ(Merge("\\pard @INISECTIONS(Firma)\\{Navn\\}"), "Penvik AS");
  // Selected inside an IF, the order is restored when its level ends.
  EXPECT_EQ(Merge("\\pard @IF(1=1) @INISECTIONS(Firma)\\{Navn\\}"), "Kari");
  EXPECT_EQ(Merge("\\pard @IF(1=1) @BEGIN @INISECTIONS([Firma])\\{Navn\\} @END\\{Navn\\}"), "Penvik AS Kari");
  // Each name of a list moves to the front in turn: the last one leads.
  EXPECT_EQ(Merge("\\pard @INISECTIONS(Kunde;Firma)\\{Navn\\}"), "Penvik AS");
  EXPECT_EQ(Failure<ERtfField>("\\pard @SKIP @INISECTIONS(Firma)"),
            "Illigal combination of INISECTION command and other command (linje 1 i malen)");
  engine_.MergeIniFile = (folder_ / "borte.ini").string();
  EXPECT_NE(Failure<ERtfField>("\\pard x"), "<no error>");
}

// A folder and files named with æ, ø and å: the template named as a print
// entry writes it (Windows-1252) or by its own path (UTF-8), and its
// includes and links named as the template writes them.
TEST_F(MergeTest, IncludesWithLettersOfTheirOwnAreFoundBesideATemplateInAFolderWithThem) {
  const std::string folder = "maler-\xC3\xA6\xC3\xB8\xC3\xA5";
  std::filesystem::create_directories(folder_ / folder);
  Write(folder + "/vedlegg-\xC3\xA6.rtf", "{\\rtf1\\ansi\\pard Vedlegg\\par}");
  Write(folder + "/del-\xC3\xA6.rtf", "{\\rtf1\\ansi\\pard Del\\par}");
  Write(folder + "/brev.rtf",
        Template("\\pard Brev\\par " + WordField("INCLUDETEXT vedlegg-\\'e6.rtf") + "\\par @LINK(del-\\'e6.rtf)\\par"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  for (const std::string& name : {std::string("maler-\xE6\xF8\xE5\\brev.rtf"), (folder_ / folder / "brev.rtf").string()}) {
    kor::MemoryStream merged;
    std::string text;
    try {
      engine_.ConvertFile(name, merged);
      merged.SetPosition(0);
      TRTFDocumentBuilder builder;
      text = rtf::test::DocumentText(*builder.BuildDocument(merged));
    } catch (const std::exception& e) {
      text = e.what();
    }
    EXPECT_EQ(text, "Brev\nVedlegg\nDel\n") << name;
  }
  std::filesystem::current_path(before);
}

TEST_F(MergeTest, TemplatesFromAnArchive) {
  const std::string archive = (folder_ / "maler.zip").string();
  {
    kor::TZipFile zip(archive, kor::FileMode::Create);
    for (const auto& [name, data] : std::vector<std::pair<std::string, std::string>>{
             {"del.rtf", "{\\rtf1\\ansi\\pard fra arkivet\\par}"}, {"../ut.rtf", "{\\rtf1\\ansi\\pard utenfor\\par}"}}) {
      kor::TZipHdr& entry = zip.AddEntry(name, 1700000000);
      entry.SetActualMethod(8);
      entry.SetPassword("hemmelig");
      kor::MemoryStream source(data);
      zip.WriteCurrent(source);
    }
    zip.Close();
  }
  std::string extractedTo;
  {
    TRtfExtended engine;
    engine.TemplateArchive = archive;
    engine.ArchivePassword = "hemmelig";
    kor::MemoryStream source(Template("\\pard @LINK(del.rtf)@LINK(del.rtf)@LINK(../ut.rtf)")), target;
    engine.Convert(source, target);
    kor::MemoryStream stream(target.Data());
    TextReader reader;
    reader.LoadFromStream(stream, false);
    EXPECT_EQ(reader.Text, "fra arkivetfra arkivetutenfor");
    EXPECT_EQ(engine.Extracted, (std::vector<std::string>{"del.rtf", "../ut.rtf"}));
    // "../ut.rtf" was written inside the engine's own folder, under its file name.
    auto stream2 = engine.OpenTemplate("../ut.rtf");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(kor::GetTempDir()).parent_path() / "ut.rtf"));
    EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "ut.rtf"));
    kor::MemoryStream missing(Template("\\pard @LINK(borte.rtf)")), out;
    try {
      engine.Convert(missing, out);
      FAIL();
    } catch (const ERtfLink& e) {
      EXPECT_EQ(std::string(e.what()), "Unzip error (file: borte.rtf (linje 1 i malen)");
    }
    for (const auto& entry : std::filesystem::directory_iterator(kor::GetTempDir()))
      if (entry.path().filename().string().rfind("merge-", 0) == 0 &&
          std::filesystem::exists(entry.path() / "del.rtf"))
        extractedTo = entry.path().string();
    ASSERT_FALSE(extractedTo.empty());
    EXPECT_EQ(std::filesystem::status(extractedTo).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
  }
  // The folder goes with the engine.
  EXPECT_FALSE(std::filesystem::exists(extractedTo));
}

TEST_F(MergeTest, DebugLogs) {
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  engine_.DebugLog = true;
  Write("lenke.rtf", "{\\rtf1\\ansi\\pard\\sectd\\ul Lenket\\par}");
  Merge("\\pard @IF(1=1) @BEGIN Hei\\par @END @LINK(lenke.rtf)");
  std::filesystem::current_path(previous);
  auto read = [&](const char* name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  EXPECT_NE(read("rtflogA.txt").find("-> (1=1)"), std::string::npos);
  EXPECT_NE(read("rtflogB.txt").find("Hei"), std::string::npos);
  EXPECT_NE(read("rtflogC.txt").find("par"), std::string::npos);
  // A linked document's own control words reach logs B and C as it is read.
  EXPECT_NE(read("rtflogB.txt").find("\\sectd"), std::string::npos);
  EXPECT_NE(read("rtflogC.txt").find("\\ul"), std::string::npos);
  EXPECT_NE(read("rtflogD.txt").find("Rtf convert er ferdig behandlet"), std::string::npos);
}

}  // namespace
}  // namespace report
