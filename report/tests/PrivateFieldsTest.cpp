/*
 * Exercises the PRIVATE field commands through the field fixtures. Compute runs a string of fields
 * and returns one result per field, One runs a single instruction, and data_ holds the case data
 * the commands read and write. The tests cover SET, IFBLANK, FMTS, VARTEXT, the JScript and
 * VBScript commands, USEPAGESIZE, the column commands, and merging into another template.
 * ScriptFormat is also tested on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/text/KorText.h"
#include "report/fields/ColumnTable.h"
#include "report/fields/PrivateFields.h"
#include "testsupport/report/FieldFixture.h"

namespace report {
namespace {

using test::Doc;
using test::Field;
using test::FieldComputerTest;
using test::TemplateTest;

// Reads a named property of the dispatch object and renders it as text through VariantText.
std::string Member(kor::TListDispatch& data, const std::string& name) {
  kor::Variant value;
  kor::DispGetProperty(&data, name, value);
  return VariantText(value);
}

TEST_F(FieldComputerTest, PrivateSetAndIfBlank) {
  const auto results = Compute(Field("PRIVATE SET kunde Ola") + Field("PRIVATE $$KC SET k2 Kari \"B\"") +
                               Field("PRIVATE KORHAUG SET k3 65 66") + Field("PRIVATE IFBLANK Navn 0") +
                               Field("PRIVATE IFBLANK Tom ingen") + Field("MERGEFIELD kunde") + Field("PRIVATE REM x") +
                               Field("PRIVATE") + Field("PRIVATE UKJENT a"));
  // Both the $$KC and KORHAUG prefixes are skipped before SET.
  EXPECT_EQ(Member(*data_, "kunde"), "Ola");
  // Quoted and unquoted words are joined with no blank, giving KariB.
  EXPECT_EQ(Member(*data_, "k2"), "KariB");
  // Numeric words become the characters with those codes, so 65 66 gives AB.
  EXPECT_EQ(Member(*data_, "k3"), "AB");
  EXPECT_EQ(Member(*data_, "Navn"), "Kari Nordmann");  // not blank: left
  EXPECT_EQ(Member(*data_, "Tom"), "ingen");
  // Every PRIVATE command gives an empty result, including a bare PRIVATE and an unknown command.
  // MERGEFIELD kunde already sees the value SET stored earlier.
  EXPECT_EQ(results, (std::vector<std::string>{"", "", "", "", "", "Ola", "", "", ""}));
}

TEST_F(FieldComputerTest, PrivateSetWithoutDataKeepsTheResult) {
  // With the data released, SET has nowhere to store its value and leaves the field's old result
  // unchanged.
  reader_.ReleaseDocument();
  computer_.Parser = &reader_;
  kor::MemoryStream stream(Doc(Field("PRIVATE SET a b", "gammel")));
  computer_.ParseRtfStream(stream);
  EXPECT_EQ(reader_.Results, std::vector<std::string>{"gammel"});
}

TEST_F(FieldComputerTest, DefaultPicturesFromFmts) {
  // FMTS sets default pictures for the fields that follow it. The empty FMTS clears them, so Belop
  // and DATE go back to plain output.
  const auto results = Compute(Field("PRIVATE FMTS \\\\# \\'93#,##0.00\\'94 \\\\@ \"d. MMMM yyyy\"") +
                               Field("MERGEFIELD Belop") + Field("DATE") + Field("PRIVATE FMTS") +
                               Field("MERGEFIELD Belop") + Field("DATE"));
  // The FMTS field itself has a number picture and no result: it shows a zero.
  EXPECT_EQ(results, (std::vector<std::string>{"0,00", "1.234,50", "24. desember 2024", "", "1234,5", "24.12.2024"}));
}

TEST_F(FieldComputerTest, VarTextStoresRichText) {
  const auto results = Compute(Field("PRIVATE VARTEXT Hilsen {\\b Med vennlig} hilsen\\par Per") +
                               Field("MERGEFIELD Hilsen") + Field("MERGEFIELD Hilsen \\\\* Upper"));
  // VARTEXT stores its text behind a \rtf1 marker, which is how MERGEFIELD recognises it as rich
  // text.
  EXPECT_EQ(Member(*data_, "Hilsen"), "\\rtf1 {\\b Med vennlig} hilsen\\par Per");
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[1], "{\\b Med vennlig} hilsen\\par Per");
  // Upper changes only the text, not the control words.
  EXPECT_EQ(results[2], "{\\b MED VENNLIG} HILSEN\\par PER");
  // The same text from case data is never RTF.
  data_->SetProperty("Falsk", kor::Variant("\\rtf1 {\\b x}"));
  // Without VARTEXT the same marker is plain text: its backslashes and braces are escaped.
  EXPECT_EQ(One("MERGEFIELD Falsk"), "\\\\rtf1 \\{\\\\b x\\}");
}

TEST_F(FieldComputerTest, Scripts) {
  const std::pair<std::string, std::string> cases[] = {
      {"PRIVATE JSCRIPT text.Add('fet tekst', 'b')", "{{\\b fet tekst}}"},
      {"PRIVATE SCRIPT JScript text.Add('a', 'i', 2); text.Add('\\{x\\}')", "{{\\f2 \\i a}{\\{x\\}}}"},
      {"PRIVATE JSCRIPT text.Add('')", "{}"},
      {"PRIVATE JSCRIPT text.AddFormat('%s: %8.1f', Navn, Belop)", "{{Kari Nordmann:   1234,5}}"},
      {"PRIVATE JSCRIPT text.Add(text.Format('%d-%x-%.3d', 12, 255, 7))", "{{12-FF-007}}"},
      {"PRIVATE JSCRIPT text.Add(text.Format('%n|%m|%e', 1234.5, 1234.5, 1234.5))",
       "{{1.234,50|kr 1.234,50|1,23450000000000E+003}}"},
      {"PRIVATE JSCRIPT text.Add(text.Format('%-4s|%4s|%.2s|%%', 'a', 'b', 'xyz'))", "{{a   |   b|xy|%}}"},
      {"PRIVATE JSCRIPT text.Add(text.Format('%1:s %0:s', 'a', 'b'))", "{{b a}}"},
      {"PRIVATE JSCRIPT text.Add( @Kode )", "{{@1+1}}"},  // case data is a literal
      {"PRIVATE JSCRIPT text.Add(String( @Belop * 2))", "{{2469}}"},
      {"PRIVATE JSCRIPT text.Add(\\'93med anf\\'f8rsel\\'94)", "{{med anf\xF8rsel}}"},
      {"PRIVATE VBSCRIPT text.Add \"fet tekst\", \"b\"", "{{\\b fet tekst}}"},
      {"PRIVATE SCRIPT VBScript text.Add \"a\", \"i\", 2: text.Add \"\\{x\\}\"", "{{\\f2 \\i a}{\\{x\\}}}"},
      {"PRIVATE VBSCRIPT text.AddFormat \"%s: %8.1f\", Navn, Belop", "{{Kari Nordmann:   1234,5}}"},
      {"PRIVATE VBSCRIPT text.Add @Kode", "{{@1+1}}"},  // case data is a literal
      {"PRIVATE VBSCRIPT text.Add CStr( @Belop * 2)", "{{2469}}"},
      {"PRIVATE VBSCRIPT text.Add \\'93med anf\\'f8rsel\\'94 ' en kommentar", "{{med anf\xF8rsel}}"},
  };
  // Script output is wrapped in two groups. The second argument gives formatting words and the
  // third a font number. @ before a case field inserts its value as a literal.
  for (const auto& [instruction, expected] : cases) EXPECT_EQ(One(instruction), expected) << instruction;
  // Script errors are shown in the document.
  for (const char* instruction : {"PRIVATE JSCRIPT text.Add(", "PRIVATE JSCRIPT text.Format('%d', 'tekst')",
                                  "PRIVATE JSCRIPT text.Format('%s %s', 'a')", "PRIVATE JSCRIPT text.Format('%d', 1.5)",
                                  "PRIVATE JSCRIPT text.Format('%q', 1)"}) {
    const std::string result = One(instruction);
    // Each of these failures is written into the document behind the Scriptfeil prefix instead of
    // being thrown.
    EXPECT_EQ(result.rfind("Scriptfeil: ", 0), 0u) << instruction << ": " << result;
  }
  // VBScript's errors name its line and position.
  EXPECT_EQ(One("PRIVATE VBSCRIPT text.Add \"a\" \"b\"").rfind("Scriptfeil: ", 0), 0u);
  EXPECT_NE(One("PRIVATE VBSCRIPT Dim x: x = 1 / 0").find("(Division by zero) i linje 1 pos. 8"), std::string::npos);
}

TEST_F(FieldComputerTest, ScriptFonts) {
  const auto results = Compute(Field("PRIVATE JSCRIPT text.Add('x', text.FontId('Arial'))") +
                               Field("PRIVATE JSCRIPT text.Add('y', text.FontId('Verdana'))") +
                               Field("PRIVATE JSCRIPT text.Add('z', text.FontId('Verdana'))"));
  // FontId adds an unknown font to the reader's font list and returns the existing number for a
  // name already added.
  EXPECT_EQ(results, (std::vector<std::string>{"{{\\f0 x}}", "{{\\f1 y}}", "{{\\f1 z}}"}));
  EXPECT_EQ(reader_.FFontList->GetFont(1)->Charset, 1);
}

TEST_F(FieldComputerTest, UseLogicalPageSize) {
  // The command writes a control word into the document and also sets the reader's flag.
  EXPECT_EQ(One("PRIVATE USEPAGESIZE"), "\\uselogicalpagesize1 ");
  EXPECT_TRUE(reader_.FLogicalPageSize);
}

TEST_F(FieldComputerTest, ColumnCommands) {
  // ColumnTable is shared state, so it is cleared both before and after the test.
  ColumnTable().clear();
  Compute(Field("PRIVATE DBFMT \\\\1 \"0.00\" \\\\3 \"dd.mm.yyyy\" \\\\x y") +
          Field("PRIVATE DBCOL \\\\C 5 \\\\F \\'930%\\'94 \\\\N navn \\\\V fast \\\\O 2") +
          Field("PRIVATE DBCOL \\\\C 2000000000 \\\\F x") + Field("PRIVATE DBCOL \\\\C -1") +
          Field("PRIVATE DBCOL \\\\C 41") + Field("PRIVATE DBCOL \\\\C 7 \\\\V NULL"));
  const auto& table = ColumnTable();
  // Eight entries, because 7 is the highest accepted column; 2000000000, -1 and 41 are ignored, as
  // is the unknown \x switch.
  ASSERT_EQ(table.size(), 8u);  // nothing beyond the 40 columns a template may name
  EXPECT_EQ(table[1].ColumnFormat, "0.00");
  EXPECT_EQ(table[3].ColumnFormat, "dd.mm.yyyy");
  EXPECT_EQ(table[5].ColumnFormat, "0%");
  // The column name is stored in upper case.
  EXPECT_EQ(table[5].ColumnName, "NAVN");
  EXPECT_EQ(table[5].CellValue.ToString(), "fast");
  EXPECT_EQ(table[5].SourceField, 2);
  // The word NULL gives a null cell instead of text.
  EXPECT_TRUE(table[7].CellValue.IsNull());
  ColumnTable().clear();
}

TEST_F(FieldComputerTest, ExecSqlWithoutCommandDoesNothing) {
  const auto results = Compute("{\\*\\userprops {\\propname EXECSQL}\\proptype30{\\staticval UPDATE x SET y=1}}" +
                               Field("MERGEFIELD Navn"));
  // With no command set up to run it, the EXECSQL property changes nothing, and the following
  // field still merges.
  EXPECT_EQ(results, std::vector<std::string>{"Kari Nordmann"});
}

TEST_F(TemplateTest, MergeInAnotherTemplate) {
  Write("brev2.RTF", Doc(Field("MERGEFIELD mal") + Field("MERGEFIELD farge")));
  const std::string path = Write("brev1.rtf", Doc(Field("PRIVATE FLETTINNI brev2 mal farge bl\\'e5") +
                                                  Field("PRIVATE FLETTINNI brev3 x")));
  Read(path);
  // brev2 is found even though its extension on disk differs in case. The second FLETTINNI, naming
  // a file that was never written, does not replace it.
  EXPECT_EQ(computer_.MergeInTemplate, "brev2.RTF");
  // The second pass read brev2 instead.
  const std::string quoted = "\"" + kor::ReplaceText("\\", "\\\\", path) + "\"";
  // These are brev2's fields: mal holds the first template's path quoted with doubled backslashes,
  // and farge holds the third word.
  EXPECT_EQ(reader_.Results, (std::vector<std::string>{quoted, "bl\xE5"}));
}

TEST_F(TemplateTest, ScriptInclude) {
  Write("skript.js", "text.Add('fra ' + Navn, 'b')");
  // INCLUDETEXT of a script file runs it. The PRIVATE form runs each named file and joins their
  // results.
  Read(Write("mal.rtf", Doc(Field("INCLUDETEXT skript.js") + Field("PRIVATE INCLUDETEXT skript.js skript.js"))));
  EXPECT_EQ(reader_.Results,
            (std::vector<std::string>{"{{\\b fra Kari Nordmann}}", "{{\\b fra Kari Nordmann}}{{\\b fra Kari Nordmann}}"}));
}

TEST(ScriptFormat, OwnFormatter) {
  using V = kor::Variant;
  // %u shows -1 as its unsigned 32-bit value.
  EXPECT_EQ(ScriptFormat("%5d|%-5d|%u", {V(int32_t{42}), V(int32_t{-7}), V(int32_t{-1})}), "   42|-7   |4294967295");
  // %.2f uses a decimal comma, and %p gives eight hex digits.
  EXPECT_EQ(ScriptFormat("%.2f %g %p", {V(int32_t{3}), V(2.5), V(int32_t{255})}), "3,00 2,5 000000FF");
  // The * width is taken from the next argument.
  EXPECT_EQ(ScriptFormat("%*d", {V(int32_t{4}), V(int32_t{1})}), "   1");
  EXPECT_EQ(ScriptFormat("100%%", {}), "100%");
  // A format text of a C formatting function is just text here.
  EXPECT_THROW(ScriptFormat("%n%n%n", {}), kor::EKorError);
  EXPECT_THROW(ScriptFormat("%s", {V(int32_t{1})}), kor::EKorError);
  EXPECT_THROW(ScriptFormat("%99999999d", {V(int32_t{1})}), kor::EKorError);
}

}  // namespace
}  // namespace report
