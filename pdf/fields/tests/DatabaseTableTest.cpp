// DATABASE fields: sample tables filled from SQLite databases the tests make,
// judged by the cells' texts in order; errors as the field's text; nothing
// runs unless the caller allows databases.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf/fields/DatabaseTable.h"
#include "library/objects/Dispatch.h"
#include "platform/db/AdoObjects.h"
#include "pdf/fields/tests/FieldTestTools.h"
#include "library/objects/PropertyLists.h"
#include "pagrin.h"
#include "testsupport/pdf/PdfTestTools.h"

namespace pagrin {
namespace {

using testing::Compute;

// The visible structure of a result: characters as they read, "|" for every
// cell end, "/" for every row end, "~" for a line break, "#" for a paragraph
// end; other control words and braces are left out.
std::string Plain(const std::string& rtf) {
  std::string out;
  for (size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '{' || c == '}' || c == '\r' || c == '\n') {
      ++i;
    } else if (c != '\\') {
      out += c;
      ++i;
    } else if (i + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i + 1]))) {
      // A control word is read as letters, an optional minus, digits and one closing blank, so
      // \qr3 yields nothing while \qr 3 yields 3.
      size_t end = i + 1;
      while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
      const std::string word = rtf.substr(i + 1, end - i - 1);
      if (end < rtf.size() && rtf[end] == '-') ++end;
      while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end]))) ++end;
      if (end < rtf.size() && rtf[end] == ' ') ++end;
      if (word == "cell") out += '|';
      if (word == "row") out += '/';
      if (word == "line") out += '~';
      if (word == "par") out += '#';
      i = end;
    } else if (i + 3 < rtf.size() && rtf[i + 1] == '\'') {
      // The two hex digits after \' give one byte, so \'f8 adds byte 0xF8.
      out += static_cast<char>(std::stoi(rtf.substr(i + 2, 2), nullptr, 16));
      i += 4;
    } else {
      // Any other escape, such as \{ or \\, adds its second character; a backslash at the very end
      // adds nothing.
      if (i + 1 < rtf.size()) out += rtf[i + 1];
      i += 2;
    }
  }
  return out;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search restarts one character after each find, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// One sample row of `cells` cells; the cells hold <mark>1, <mark>2 ... and
// the row's own formatting word.
std::string SampleRow(const std::string& mark, const std::string& formatting, int cells = 2) {
  // Cell n ends at 2000 * n twips, and the blank before each mark ends the word in front of it. So
  // SampleRow("B", "\\b") gives \trowd\cellx2000\cellx4000\intbl\b B1\cell B2\cell\row and a
  // blank.
  std::string row = "\\trowd";
  for (int i = 1; i <= cells; ++i) row += "\\cellx" + std::to_string(2000 * i);
  row += "\\intbl" + formatting;
  for (int i = 1; i <= cells; ++i) row += " " + mark + std::to_string(i) + "\\cell";
  return row + "\\row ";
}

// Text before the table, three rows (A plain, B bold, C italic) and text after.
const std::string kSample =
    "F\xf8r \\par " + SampleRow("A", "\\plain") + SampleRow("B", "\\b") + SampleRow("C", "\\i") + "Etter\\par";

class DatabaseTable : public ::testing::Test {
 protected:
  // Each test gets its own temporary directory and database, which the destructor removes again.
  DatabaseTable() : dir(testing::MakeTempDir()), database((dir / "konto.db").string()) {
    // Record 2's name looks like RTF, and record 3's holds a line feed with Nulls in every other
    // column, so escaping, line breaks and empty cells are all exercised.
    Sql("CREATE TABLE konto(nr INTEGER, navn TEXT, saldo REAL, aapnet DATE, sist DATETIME, tid TIME, "
        "aktiv BOOLEAN);"
        "INSERT INTO konto VALUES (1, 'Brukskonto', 1234.5, '2024-01-31', '2024-02-01 13:45:00', '08:30:00', 1);"
        "INSERT INTO konto VALUES (2, 'Spar {\\b x}', -20, '2023-12-24', '2023-12-24 00:00:00', '00:00:00', 0);"
        "INSERT INTO konto VALUES (3, 'Linje1' || char(10) || 'Linje2', NULL, NULL, NULL, NULL, NULL);");
    header = kor::MakeRef<TRTFFileDocHeader>();
    // Every calculator in these tests is built on this header, which has the single font 0.
    header->fonttbl->Fonts().AddFontInfo(0, "Arial", "", 0, fswiss, 0, "");
  }
  ~DatabaseTable() override { std::filesystem::remove_all(dir); }

  void Sql(const std::string& sql) {
    sqlite3* db = nullptr;
    // A failed open stops the test; a failed statement is reported with SQLite's message.
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
  }
  int Rows() {
    sqlite3* db = nullptr;
    // Read after the fields have run, to show that no statement changed the table; the results of
    // its calls are not checked.
    sqlite3_open(database.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "select count(*) from konto", -1, &statement, nullptr);
    sqlite3_step(statement);
    const int count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
  }
  // A DATABASE instruction on the test's database.
  std::string Field(const std::string& sql, const std::string& switches = "") {
    // The backslashes are doubled because the instruction is RTF, as where it is set into \fldinst
    // below; the database path is inserted as written.
    return "DATABASE \\\\c \"Data Source=" + database + "\" \\\\s \"" + sql + "\" " + switches;
  }
  std::string Merge(TCompatibleFieldCalculator& calculator, const std::string& sql, const std::string& switches,
                    const std::string& sample = kSample) {
    return Compute(calculator, Field(sql, switches), sample);
  }

  std::filesystem::path dir;
  std::string database;
  kor::TRef<TRTFFileDocHeader> header;
};

TEST_F(DatabaseTable, SampleRowsBecomeOneRowPerRecord) {
  const std::string all = "select nr, navn from konto order by nr";
  const struct {
    const char* what;
    std::string sql, switches, sample, expected;
  } cases[] = {
      {"header: headings in the first row, the second row for all records but the last, the third for the last",
       all, "\\\\h", kSample, "F\xf8r #nr|navn|/1|Brukskonto|/2|Spar {\\b x}|/3|Linje1~Linje2|/#"},
      {"no header: the first sample row is not written", all, "", kSample,
       "F\xf8r #1|Brukskonto|/2|Spar {\\b x}|/3|Linje1~Linje2|/#"},
      {"\\o 1 keeps the first sample row unchanged in front", all, "\\\\o 1 \\\\h", kSample,
       "F\xf8r #A1|A2|/nr|navn|/1|Brukskonto|/2|Spar {\\b x}|/3|Linje1~Linje2|/#"},
      {"\\o without a number skips one row", all, "\\\\o \\\\h", kSample,
       "F\xf8r #A1|A2|/nr|navn|/1|Brukskonto|/2|Spar {\\b x}|/3|Linje1~Linje2|/#"},
      {"\\u: the fourth row is a footer and the text after the table stays", all, "\\\\u",
       kSample.substr(0, kSample.size() - 10) + SampleRow("D", "\\ul") + "Etter\\par",
       "F\xf8r #1|Brukskonto|/2|Spar {\\b x}|/3|Linje1~Linje2|/||/Etter#"},
      {"no records: text before, the header row and what follows", "select nr, navn from konto where nr > 99",
       "\\\\h", kSample, "F\xf8r #nr|navn|/#"},
      {"fewer columns than cells: the rest stay empty", "select navn from konto where nr = 1", "\\\\h", kSample,
       "F\xf8r #navn||/Brukskonto||/#"},
      {"more columns than cells: the rest are left out", "select nr, navn, saldo from konto where nr = 1", "\\\\h",
       kSample, "F\xf8r #nr|navn|/1|Brukskonto|/#"},
      {"a one-row table takes every record", all, "", "x " + SampleRow("A", "\\b") + "\\par",
       "x 1|Brukskonto|/2|Spar {\\b x}|/3|Linje1~Linje2|/#"},
      {"\\d: no statement runs and the result is empty", "delete from konto", "\\\\d fil.dbf", kSample, ""},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh calculator, so no column definition or other state carries over.
    TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
    calculator.AllowDatabase = true;
    EXPECT_EQ(Plain(Merge(calculator, c.sql, c.switches, c.sample)), c.expected) << c.what;
    // Every DATABASE field empties the column table, whatever its switches.
    EXPECT_TRUE(calculator.DbColumns->empty()) << c.what;
  }
  // The \d case's delete never ran.
  EXPECT_EQ(Rows(), 3);
}

TEST_F(DatabaseTable, RowsKeepTheirSampleFormattingAndDataStaysText) {
  TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
  calculator.AllowDatabase = true;
  const std::string result = Merge(calculator, "select nr, navn from konto order by nr", "\\\\h");
  // Records 1 and 2 in the bold row, record 3 in the italic one; the
  // headings in the plain first row.
  EXPECT_EQ(Count(result, "\\intbl \\b "), 2u) << result;
  EXPECT_EQ(Count(result, "\\intbl \\i "), 1u) << result;
  // The output puts a blank after \intbl, so each count matches one kind of row by its formatting
  // word.
  EXPECT_EQ(Count(result, "\\intbl \\plain "), 1u) << result;
  // Braces and backslashes of the data are characters, not groups or words.
  EXPECT_NE(result.find("Spar \\{\\\\b x\\}"), std::string::npos) << result;
  EXPECT_NE(result.find("Linje1\\line Linje2"), std::string::npos) << result;
  // A value in front of a cell never becomes a control word's parameter.
  const std::string tight = Merge(calculator, "select nr from konto where nr = 3", "",
                                  "\\trowd\\cellx2000\\intbl\\qr\\cell\\row ");
  // Plain drops a word's digits, so a result of \qr3\cell would read |/; 3|/ shows the value
  // stayed apart from the word.
  EXPECT_EQ(Plain(tight), "3|/");
  EXPECT_NE(tight.find("\\qr 3\\cell"), std::string::npos) << tight;
}

TEST_F(DatabaseTable, ValuesAreWrittenByTheirKindAndColumnPictures) {
  const std::string sql = "select aapnet, sist, tid, aktiv, saldo from konto order by nr";
  // Five cells for the five selected fields, with no formatting word.
  const std::string sample = SampleRow("A", "", 5);
  TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
  calculator.AllowDatabase = true;
  // Without pictures: a date alone, a date with a time, a time alone (also
  // midnight), Booleans and Nulls.
  EXPECT_EQ(Plain(Merge(calculator, sql, "", sample)),
            "31.01.2024|01.02.2024 kl. 13.45|08.30|True|1234,5|/"
            "24.12.2023|24.12.2023|00.00|False|-20|/"
            "|||||/");
  // Pictures are set for columns 2, 4 and 5 only. The date-time column takes its picture, 0 writes
  // Booleans as -1 and 0, and 0.00 adds two decimals with a decimal comma; columns 1 and 3 keep
  // their defaults.
  Compute(calculator, "PRIVATE \\\\2 \"yyyy-mm-dd hh:nn\" \\\\4 0 \\\\5 \"0.00\" DBFMT");
  EXPECT_EQ(Plain(Merge(calculator, sql, "", sample)),
            "31.01.2024|2024-02-01 13:45|08.30|-1|1234,50|/"
            "24.12.2023|2023-12-24 00:00|00.00|0|-20,00|/"
            "|||||/");
}

TEST_F(DatabaseTable, ColumnDefinitionsBindFieldsByNumberOrName) {
  TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
  calculator.AllowDatabase = true;
  const std::string sample = SampleRow("A", "", 3);
  // Column 1 takes the field named NAVN, column 3 field 1; field 2 (saldo)
  // goes to the first free column, 2.
  Compute(calculator, "PRIVATE \\\\C 1 \\\\N navn DBCOL");
  Compute(calculator, "PRIVATE \\\\C 3 \\\\O 1 \\\\F \"000\" DBCOL");
  // The headings show the binding: navn in column 1, saldo in 2, and nr in 3, where 000 pads 1 to
  // 001.
  EXPECT_EQ(Plain(Merge(calculator, "select nr, saldo, navn from konto where nr = 1", "\\\\h", sample)),
            "navn|saldo|nr|/Brukskonto|1234,5|001|/");
  // The definitions serve one field and are then gone.
  EXPECT_TRUE(calculator.DbColumns->empty());
  // A column with a fixed value and no field keeps it in every row.
  Compute(calculator, "PRIVATE \\\\C 2 \\\\V fast DBCOL");
  // Only column 2 is defined, so nr goes to column 1.
  EXPECT_EQ(Plain(Merge(calculator, "select nr from konto where nr < 3 order by nr", "", SampleRow("A", "", 2))),
            "1|fast|/2|fast|/");
}

TEST_F(DatabaseTable, FailuresBecomeTheFieldsErrorText) {
  const std::string missing = (dir / "mangler.db").string();
  const struct {
    const char* what;
    std::string instruction, sample, message;
  } cases[] = {
      {"a database file that does not exist", "DATABASE \\\\c \"Data Source=" + missing + "\" \\\\s \"select 1\"",
       kSample, "Kan ikke \xe5pne databasen " + missing},
      {"a connection without a database", "DATABASE \\\\c \"\" \\\\s \"select 1\"", kSample,
       "Ingen database i tilkoblingen"},
      {"two statements", Field("select 1; delete from konto"), kSample, "Bare \xe9n SQL-setning per kommando"},
      {"an SQL error", Field("select * from mangler"), kSample, "no such table: mangler"},
      {"a sample without table rows", Field("select nr from konto"), "bare tekst", "Operation aborted"},
  };
  for (const auto& c : cases) {
    TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
    calculator.AllowDatabase = true;
    // A column is defined first, to show the table is emptied even when the field fails.
    Compute(calculator, "PRIVATE \\\\C 1 \\\\N navn DBCOL");
    const std::string result = Compute(calculator, c.instruction, c.sample);
    // The message sits in a bold group, after ### Feil i DATABASE: and before !!!!.
    EXPECT_EQ(result.rfind("{\\b ### Feil i DATABASE: ", 0), 0u) << c.what << ": " << result;
    EXPECT_NE(result.find(c.message), std::string::npos) << c.what << ": " << result;
    EXPECT_EQ(result.substr(result.size() - 5), "!!!!}") << c.what;
    EXPECT_TRUE(calculator.DbColumns->empty()) << c.what;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));  // never created
  // The delete in the two-statement case did not run.
  EXPECT_EQ(Rows(), 3);
  // RTF in a message is text: the statement holds a brace, SQLite's message quotes it.
  TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
  calculator.AllowDatabase = true;
  // The C++ text \\{ is the RTF escape for a brace, so the statement reads select {x.
  const std::string result = Compute(calculator, Field("select \\{x"), kSample);
  EXPECT_NE(result.find("\"\\{\""), std::string::npos) << result;
  EXPECT_EQ(Plain(result), "### Feil i DATABASE: unrecognized token: \"{\"!!!!") << result;
}

TEST_F(DatabaseTable, NamedValuesAreBoundNeverPartOfTheStatement) {
  kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
  TCompatibleFieldCalculator calculator(header.get(), true, data.get());
  calculator.AllowDatabase = true;
  const std::string sql = "select nr from konto where navn = :Navn";
  const std::string sample = SampleRow("A", "", 1);
  for (const auto& [value, expected] :
       {std::pair<const char*, const char*>{"Brukskonto", "1|/"}, {"x' or '1'='1", ""}, {"Spar {\\b x}", "2|/"}}) {
    data->SetProperty("Navn", kor::Variant(value));
    EXPECT_EQ(Plain(Merge(calculator, sql, "", sample)), expected) << value;
  }
  data->SetProperty("Navn", kor::Variant("x'; delete from konto; --"));
  Merge(calculator, sql, "", sample);
  // A value holding a delete statement is bound as a value, not run as a statement.
  EXPECT_EQ(Rows(), 3);
}

TEST_F(DatabaseTable, TheCallersCommandRunsStatementsWithBoundValues) {
  kor::TRef<platform::db::TDbConnection> connection = kor::MakeRef<platform::db::TDbConnection>();
  connection->OpenDatabase(database);
  kor::TRef<platform::db::TDbCommand> command = kor::MakeRef<platform::db::TDbCommand>();
  command->ActiveConnection = kor::RefObjectToVariant(connection.get());
  kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
  data->SetProperty("Navn", kor::Variant("Spar {\\b x}"));
  TCompatibleFieldCalculator calculator(header.get(), true, data.get());
  // AllowDatabase is still false: PRIVATE SQL needs only the caller's command and a data object.
  calculator.SqlCommand = kor::RefObjectToVariant(command.get());
  // PRIVATE SQL sets the data object's members from the first record.
  EXPECT_EQ(Compute(calculator, "PRIVATE SQL \\\\S \"select nr, aapnet from konto where navn = :Navn\""), "gammel");
  kor::Variant nr;
  kor::DispGetProperty(data.get(), "nr", nr);
  // Record 2 is the one named Spar {\b x}, so the data object's nr member is now 2.
  EXPECT_EQ(nr.ToInt32(), 2);
  // A DATABASE field runs on the same command; its connection text is not used.
  calculator.AllowDatabase = true;
  EXPECT_EQ(Plain(Compute(calculator, "DATABASE \\\\c \"Data Source=finnes.ikke\" \\\\s \"select nr from konto "
                                      "where navn = :Navn\"",
                          SampleRow("A", "", 1))),
            "2|/");
}

TEST_F(DatabaseTable, NothingRunsUnlessTheCallerAllowsIt) {
  TCompatibleFieldCalculator calculator(header.get(), true, nullptr);
  Compute(calculator, "PRIVATE \\\\C 1 \\\\N navn DBCOL");
  const std::string old = SampleRow("A", "\\b");
  // Without AllowDatabase, the field's result comes back exactly as given and the delete never
  // runs.
  EXPECT_EQ(Compute(calculator, Field("delete from konto"), old), old);
  EXPECT_EQ(Rows(), 3);
  // The column definition is dropped even though nothing ran.
  EXPECT_TRUE(calculator.DbColumns->empty());
}

// Through libpagrin.so's file entry, loaded by name as the program loads it.
TEST_F(DatabaseTable, ConversionWritesTheRowsInOrder) {
  // RTLD_NODELETE keeps the library mapped after the dlclose at the end.
  void* library = dlopen((std::string(PENVIK_BIN_DIR) + "/libpagrin.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_TRUE(library) << dlerror();
  const auto convert = reinterpret_cast<RTFfileToPDFfileFunc>(dlsym(library, "RTFfileToPDFfile"));
  ASSERT_TRUE(convert);
  // A whole RTF document holding the DATABASE field, with kSample as the field's old result.
  const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 {\\field{\\*\\fldinst " +
                          Field("select nr, navn from konto order by nr", "\\\\h") + "}{\\fldrslt " + kSample +
                          "}}\\par}";
  const std::filesystem::path source = dir / "tabell.rtf", pdf = dir / "tabell.pdf";
  testing::WriteFile(source, rtf);
  // The first run has no options, so databases are not allowed; the second has an options text
  // that allows them. Both use the same source and PDF.
  for (const auto& [options, allowed] : {std::pair<const char*, bool>{"", false}, {"[Fields]\rDatabase=1", true}}) {
    ASSERT_EQ(convert(source.c_str(), pdf.c_str(), options), 0) << options;
    int status = 0;
    // qpdf checks that the PDF is well formed.
    const std::string check = testing::RunTool("qpdf --check " + testing::Quote(pdf), &status);
    EXPECT_EQ(status, 0) << check;
    const std::string text = testing::RunTool("pdftotext -layout -enc UTF-8 " + testing::Quote(pdf) + " -");
    if (!allowed) {
      // When databases are not allowed, the old result with its row B text is printed and no data
      // is.
      EXPECT_NE(text.find("B1"), std::string::npos) << text;
      EXPECT_EQ(text.find("Brukskonto"), std::string::npos) << text;
      continue;
    }
    // The texts are looked for in turn, each after the one before, which proves the order of the
    // rows.
    size_t at = 0;
    for (const char* expected : {"F\xc3\xb8r", "nr", "navn", "1", "Brukskonto", "2", "Spar {\\b x}", "3", "Linje1",
                                 "Linje2"}) {
      const size_t found = text.find(expected, at);
      ASSERT_NE(found, std::string::npos) << expected << " after " << at << ":\n" << text;
      at = found + 1;
    }
    EXPECT_EQ(text.find("A1"), std::string::npos) << text;
    EXPECT_EQ(text.find("Etter"), std::string::npos) << text;
  }
  dlclose(library);
}

}  // namespace
}  // namespace pagrin
