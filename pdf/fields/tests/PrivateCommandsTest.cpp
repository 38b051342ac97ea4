// PRIVATE commands and script fields: the data object's members set from
// templates, scripts (only when the caller allows them) and column definitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdf/fields/FeltFlettar.h"
#include "pdf/lib/PagrinConvert.h"
#include "pdf/fields/PrivateCommands.h"
#include "library/objects/PropertyLists.h"
#include "pdf/fields/tests/FieldTestTools.h"
#include "testsupport/pdf/PdfTestTools.h"

namespace pagrin {
namespace {

using testing::Compute;

// Each test gets a header holding only Arial as font 0 and an empty list object whose properties
// act as the data object's members; Member reads one back, giving an empty string for empty or
// null.
class Private : public ::testing::Test {
 protected:
  Private() {
    header = kor::MakeRef<TRTFFileDocHeader>();
    header->fonttbl->Fonts().AddFontInfo(0, "Arial", "", 0, fswiss, 0, "");
    data = kor::MakeRef<kor::TListDispatch>();
  }
  std::string Member(const std::string& name) {
    kor::Variant value;
    kor::DispGetProperty(data.get(), name, value);
    return value.IsEmptyOrNull() ? std::string() : value.ToString();
  }
  kor::TRef<TRTFFileDocHeader> header;
  kor::TRef<kor::TListDispatch> data;
};

// PRIVATE commands keep the field's old result while changing the data object, and a later
// MERGEFIELD sees the change.
TEST_F(Private, CommandsSetTheDataObjectsMembers) {
  TCompatibleFieldCalculator calculator(header.get(), true, data.get());
  EXPECT_EQ(Compute(calculator, "PRIVATE SET X \"5\""), "gammel");
  EXPECT_EQ(Compute(calculator, "MERGEFIELD X"), "5");
  Compute(calculator, "PRIVATE SET Y 65");  // number words become characters
  EXPECT_EQ(Member("Y"), "A");
  data->SetProperty("Fylt", kor::Variant("fra f\xf8r"));
  // IFBLANK sets a member only when it is empty, so Fylt keeps its value and the absent Tom gets
  // ny.
  Compute(calculator, "PRIVATE IFBLANK Fylt ny");
  Compute(calculator, "PRIVATE IFBLANK Tom ny");
  EXPECT_EQ(Member("Fylt"), "fra f\xf8r");
  EXPECT_EQ(Member("Tom"), "ny");
  // After the file and section words come name and value pairs; a quoted value stays one word.
  Compute(calculator, "PRIVATE FLETTINNI fil seksjon A 1 B \"to ord\"");
  EXPECT_EQ(Member("A"), "1");
  EXPECT_EQ(Member("B"), "to ord");
  // VARTEXT stores the rest of the instruction as an RTF text that starts with \rtf1 and keeps the
  // group as written.
  EXPECT_EQ(Compute(calculator, "PRIVATE VARTEXT Rik {\\b fet} tekst"), "gammel");
  const std::string rich = Member("Rik");
  EXPECT_EQ(rich.rfind("\\rtf1 ", 0), 0u) << rich;
  EXPECT_NE(rich.find("{\\b fet}"), std::string::npos) << rich;
  // Merged, the value is RTF again: bold, not escaped.
  EXPECT_NE(Compute(calculator, "MERGEFIELD Rik").find("{\\b fet}"), std::string::npos);
  EXPECT_EQ(Compute(calculator, "PRIVATE REM alt dette"), "gammel");
  EXPECT_EQ(Compute(calculator, "PRIVATE USEPAGESIZE"), "gammel");
  // PCALC gives an empty result, not the old one.
  EXPECT_EQ(Compute(calculator, "PRIVATE PCALC a = 1"), "");
}

// \bin3 takes the next three bytes raw, so the brace among them closes no group; the stored value
// must hold them once, not twice.
TEST_F(Private, VarTextKeepsBinaryDataOnce) {
  TCompatibleFieldCalculator calculator(header.get(), true, data.get());
  Compute(calculator, "PRIVATE VARTEXT Bin {\\bin3 a}b} slutt");
  const std::string value = Member("Bin");
  EXPECT_NE(value.find("\\bin3 a}b}"), std::string::npos) << value;
  EXPECT_EQ(value.find("a}ba}b"), std::string::npos) << value;
  EXPECT_NE(value.find("slutt"), std::string::npos) << value;
}

// With no data object, SET has nowhere to write, so the merge finds nothing; SQL also keeps the
// old result.
TEST_F(Private, WithoutADataObjectNothingIsSet) {
  TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
  EXPECT_EQ(Compute(calculator, "PRIVATE SET X \"5\""), "gammel");
  EXPECT_EQ(Compute(calculator, "MERGEFIELD X"), "");
  EXPECT_EQ(Compute(calculator, "PRIVATE SQL \\\\S \"delete from t\""), "gammel");
}

// Each case runs twice on fresh calculators: with scripts off it keeps the old result, and with
// AllowScripts set it gives the output inside two brace pairs. Decimals come with a comma and
// thousands with a point, the lower-case language word runs nothing, and FontId for Verdana is
// expected to be 1, the first index after the header's one font.
TEST_F(Private, ScriptsRunOnlyWhenAllowed) {
  struct Case {
    const char* instruction;
    const char* result;  // with scripts allowed
  } cases[] = {
      {"PRIVATE JSCRIPT text.Add('Sum','b',3)", "{{\\f3 \\b Sum}}"},
      {"PRIVATE JSCRIPT text.Add('a\\{b\\}')", "{{a\\{b\\}}}"},  // data braces stay characters
      {"PRIVATE JSCRIPT text.AddFormat('%5d|%s', 42, 'x')", "{{   42|x}}"},
      {"PRIVATE SCRIPT JSCRIPT \\par text.Add(text.Format('%.2f', 2.5))", "{{2,50}}"},  // code after the line
      {"PRIVATE SCRIPT jscript \\par text.Add('x')", ""},  // the language word as written: nothing runs
      {"PRIVATE JSCRIPT text.Add(\\'93sitat\\'94)", "{{sitat}}"},
      {"PRIVATE JSCRIPT text.Add(String(text.FontId('Verdana')))", "{{1}}"},
      {"PRIVATE VBSCRIPT text.Add \"Sum\", \"b\", 3", "{{\\f3 \\b Sum}}"},
      {"PRIVATE SCRIPT VBSCRIPT \\par If 2 ^ 3 = 8 Then\\par text.Add FormatNumber(1234.5)\\par End If",
       "{{1.234,50}}"},
  };
  for (const Case& c : cases) {
    TCompatibleFieldCalculator off(header.get(), true, data.get());
    EXPECT_EQ(Compute(off, c.instruction), "gammel") << c.instruction;
    TCompatibleFieldCalculator on(header.get(), true, data.get());
    on.AllowScripts = true;
    EXPECT_EQ(Compute(on, c.instruction), c.result) << c.instruction;
  }
  TCompatibleFieldCalculator on(header.get(), true, data.get());
  on.AllowScripts = true;
  // A script that fails to parse gives a result that is neither empty nor the old one.
  const std::string error = Compute(on, "PRIVATE JSCRIPT finnesIkke(");
  EXPECT_NE(error, "gammel");
  EXPECT_FALSE(error.empty());
  // After JScript ran, VBScript still runs in VBScript, with the same "text".
  EXPECT_EQ(Compute(on, "PRIVATE VBSCRIPT text.Add \"a\" & \"b\""), "{{ab}}");
  // In JScript ^ is exclusive or, so 2^3 is 1, while in the VBScript case above ^ raises to a
  // power.
  EXPECT_EQ(Compute(on, "PRIVATE JSCRIPT text.Add(String(2^3))"), "{{1}}");
  // A script file included as .JS runs on the same host.
  const std::filesystem::path dir = testing::MakeTempDir();
  testing::WriteFile(dir / "Svar.js", "text.Add('fra fil', 'i')");
  // The file written as Svar.js is found as svar.JS and run as a script, its 'i' argument giving
  // \i.
  EXPECT_EQ(Compute(on, "INCLUDETEXT \"" + (dir / "svar.JS").string() + "\""), "{{\\i fra fil}}");
  std::filesystem::remove_all(dir);
  // A format that asks for more values than given is an error, not a read past them.
  EXPECT_EQ(Compute(on, "PRIVATE JSCRIPT text.AddFormat('%s%s%s')").find("{{"), std::string::npos);
}

// The number after \\C or before DBFMT is the entry's index, and the list grows to one past it:
// \\C 2 makes three entries and \\5 makes six. The name is stored upper-cased, and the typographic
// quotes in the format become plain ones.
TEST_F(Private, ColumnDefinitionsStayInRange) {
  TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
  TDbColumns& columns = *calculator.DbColumns;
  Compute(calculator, "PRIVATE \\\\C 2 \\\\N navn \\\\F \"#,##0\\'abkr\\'bb\" \\\\O 3 DBCOL");
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[2].Name, "NAVN");
  EXPECT_EQ(columns[2].Format, "#,##0'kr'");
  EXPECT_EQ(columns[2].Ordinal, 3);
  EXPECT_TRUE(columns[2].Value.IsEmptyOrNull());
  Compute(calculator, "PRIVATE \\\\V verdi DBCOL");  // the next free column
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[3].Value.ToString(), "verdi");
  // Each bad number (zero, negative, not a number or too large) keeps the old result and leaves
  // the list at four entries.
  for (const char* bad : {"PRIVATE \\\\C 2000000000 DBCOL", "PRIVATE \\\\C 0 DBCOL", "PRIVATE \\\\C -3 DBCOL",
                          "PRIVATE \\\\C x DBCOL", "PRIVATE \\\\0 dd.mm DBFMT", "PRIVATE \\\\C 41 DBCOL"}) {
    EXPECT_EQ(Compute(calculator, bad), "gammel");
    EXPECT_EQ(columns.size(), 4u) << bad;
  }
  Compute(calculator, "PRIVATE \\\\5 0,00 DBFMT");
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[5].Format, "0,00");
  // Another conversion starts with no columns.
  TCompatibleFieldCalculator next(header.get(), true, nullptr);
  EXPECT_TRUE(next.DbColumns->empty());
}

// UnescapeScriptText turns a doubled backslash into one, typographic quotes into ASCII quotes and
// the dash byte into a hyphen. EscapeDataText makes data plain text in RTF by doubling
// backslashes, escaping braces and turning a newline into \line.
TEST(ScriptText, UnescapeAndQuotes) {
  EXPECT_EQ(UnescapeScriptText("a\\\\\\b \x91x\x92 \x93y\x94 \xab" "z\xbb 1\x96" "2"), "a\\b 'x' \"y\" \"z\" 1-2");
  EXPECT_EQ(ReplaceTypographicQuotes("\x91\x92\x93\x94\xab\xbb"), "''''''");
  EXPECT_EQ(EscapeDataText("\\rtf1 {x}\ny"), "\\\\rtf1 \\{x\\}\\line y");
}

// Converts the same RTF twice through the library and reads the PDF's text back with pdftotext.
// With an empty options text the field keeps its old result; with a [Fields] section setting
// Scripts=1, the script's output replaces it.
TEST(ScriptConversion, TheOptionsTextAllowsScripts) {
  const std::filesystem::path dir = testing::MakeTempDir();
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 Svar: "
      "{\\field{\\*\\fldinst PRIVATE JSCRIPT text.Add('Skriptet svarte')}{\\fldrslt Gammelt svar}}\\par}";
  for (const auto& [options, expected] : {std::pair<const char*, const char*>{"", "Gammelt svar"},
                                          {"[Fields]\rScripts=1", "Skriptet svarte"}}) {
    kor::MemoryStream stream(rtf);
    const std::string pdf = (dir / "s.pdf").string();
    ConvertStreamToPdf(stream, pdf, options);
    const std::string text = testing::RunTool("pdftotext -enc UTF-8 '" + pdf + "' -");
    EXPECT_NE(text.find(expected), std::string::npos) << options << ": " << text;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pagrin
