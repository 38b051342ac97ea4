/*
 * Tests for the DATABASE merge field and the fields and properties around it: PRIVATE SQL, PRIVATE
 * DBFMT, PRIVATE DBCOL and the Sum_Col_n values. Each test builds a field whose connection string
 * names a SQLite file made by the fixture, runs it through the fixture's Compute, and compares the
 * RTF the merge writes with rows built by Row and Out. DatabaseTest fills table konto with twenty
 * rows and makes an empty table tom. It also clears the shared column table so that no formats
 * carry over from an earlier test. CommandTest adds an ADODB.Command on the same file, used
 * through DefaultSQLCommand and through record sets kept in the case data. The expected strings
 * show numbers with a decimal comma.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include <cstdlib>
#include <fstream>

#include "library/files/KorPaths.h"
#include "library/text/Win1252.h"
#include "platform/db/AdoObjects.h"
#include "report/fields/ColumnTable.h"
#include "testsupport/report/FieldFixture.h"

namespace report {
namespace {

using test::Doc;
using test::Field;
using test::TemplateTest;

// A sample row: its height tells which sample row an output row copied.
std::string Row(int height, const std::string& a = "x", const std::string& b = "y", const std::string& c = "z") {
  // Written with no space after its control words and with the filler texts x, y and z. Since the
  // tests compare whole strings, output equal to Out shows that the row was rewritten and the
  // sample text dropped, not copied.
  return "\\trowd\\trrh" + std::to_string(height) + "\\cellx1000\\cellx2000\\cellx3000\\intbl " + a + "\\cell " + b +
         "\\cell " + c + "\\cell\\row ";
}

// An output row as the merge writes it.
std::string Out(int height, const std::string& a, const std::string& b, const std::string& c) {
  // Puts a space after each control word and before \row. For example, Out(100, "1", "K1", "1,5")
  // gives "\trowd \trrh100 \cellx1000 \cellx2000 \cellx3000 \intbl 1\cell K1\cell 1,5\cell \row ".
  return "\\trowd \\trrh" + std::to_string(height) + " \\cellx1000 \\cellx2000 \\cellx3000 \\intbl " + a + "\\cell " +
         b + "\\cell " + c + "\\cell \\row ";
}

class DatabaseTest : public TemplateTest {
 protected:
  DatabaseTest() {
    // folder_ comes from TemplateTest. sqlite3_open creates the file if it is not there, so each
    // fixture starts from a fresh database.
    db_ = (folder_ / "bank.db").string();
    sqlite3* db = nullptr;
    sqlite3_open(db_.c_str(), &db);
    std::string sql =
        "CREATE TABLE konto (nr INTEGER, navn TEXT, belop REAL, dato DATETIME);"
        "CREATE TABLE tom (a INTEGER);";
    // Row i is (i, 'Ki', i.5) plus one fixed date. For i = 3 the text is "INSERT INTO konto VALUES
    // (3, 'K3', 3.5, ...)", because the ".5" is appended to the integer's text.
    for (int i = 1; i <= 20; ++i)
      sql += "INSERT INTO konto VALUES (" + std::to_string(i) + ", 'K" + std::to_string(i) + "', " +
             std::to_string(i) + ".5, '2024-12-24');";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Formats from PRIVATE DBFMT and DBCOL are held in this process-wide table.
    // ColumnFormatsDatesAndEscaping expects it to be empty again after the DATABASE field has used
    // them.
    ColumnTable().clear();
  }

  std::string Database(const std::string& switches, const std::string& sample, const std::string& sql) {
    // The doubled backslashes become \\c and \\s in the field instruction, which is the
    // RTF-escaped form of the switch backslash. Extra switches go after the SQL.
    return Field("DATABASE \\\\c \"Data Source=" + db_ + "\" \\\\s \"" + sql + "\" " + switches, sample);
  }
  std::string Merge(const std::string& switches, const std::string& sample,
                    const std::string& sql = "SELECT nr, navn, belop FROM konto WHERE nr <= 3 ORDER BY nr") {
    const auto results = Compute(Database(switches, sample, sql));
    return results.empty() ? "<none>" : results[0];
  }
  std::string Sum(int n) {
    kor::Variant value;
    // DATABASE leaves a running total for each result column in the case data as Sum_Col_1,
    // Sum_Col_2 and so on. This reads one of them as text.
    kor::DispGetProperty(data_.get(), "Sum_Col_" + std::to_string(n), value);
    return VariantText(value);
  }

  std::string db_;
};

TEST_F(DatabaseTest, SampleRowsGiveTheirFormat) {
  // One sample row: every row in its format; text around the table before it stays.
  EXPECT_EQ(Merge("", "Tabell:\\par " + Row(100) + "\\pard etter"),
            "Tabell:\\par " + Out(100, "1", "K1", "1,5") + Out(100, "2", "K2", "2,5") + Out(100, "3", "K3", "3,5") +
                "\\pard ");
  // Two: the second row's format for all.
  EXPECT_EQ(Merge("", Row(100) + Row(200)),
            Out(200, "1", "K1", "1,5") + Out(200, "2", "K2", "2,5") + Out(200, "3", "K3", "3,5"));
  // Three: the second row's, the last data row the last sample row's.
  EXPECT_EQ(Merge("", Row(100) + Row(200) + Row(300) + Row(400)),
            Out(200, "1", "K1", "1,5") + Out(200, "2", "K2", "2,5") + Out(400, "3", "K3", "3,5"));
  // The sums cover the three merged rows: nr gives 1 + 2 + 3 = 6 and belop gives 1.5 + 2.5 + 3.5 =
  // 7.5, written with a decimal comma.
  EXPECT_EQ(Sum(1), "6");
  EXPECT_EQ(Sum(3), "7,5");
}

TEST_F(DatabaseTest, FixedHeaderAndKeptRows) {
  // \o 1: the first row stays as a heading, with its text.
  EXPECT_EQ(Merge("\\\\o 1", Row(50, "Nr", "Navn", "Bel\\'f8p") + Row(100)),
            Out(50, "Nr", "Navn", "Bel\\'f8p") + Out(100, "1", "K1", "1,5") + Out(100, "2", "K2", "2,5") +
                Out(100, "3", "K3", "3,5"));
  // With a single data row, the kept heading and the one merged row are the whole output.
  EXPECT_EQ(Merge("\\\\o", Row(50, "Nr", "Navn", "Sum") + Row(100), "SELECT nr, navn, belop FROM konto WHERE nr = 1"),
            Out(50, "Nr", "Navn", "Sum") + Out(100, "1", "K1", "1,5"));
  // \h: the field names in the first sample row's format.
  EXPECT_EQ(Merge("\\\\h", Row(100) + Row(200), "SELECT nr, navn, belop FROM konto WHERE nr = 1"),
            Out(100, "nr", "navn", "belop") + Out(200, "1", "K1", "1,5"));
  // \u keeps the last sample row, without its text, after the data rows.
  EXPECT_EQ(Merge("\\\\u", Row(100) + Row(900, "Sum", "", "")),
            Out(100, "1", "K1", "1,5") + Out(100, "2", "K2", "2,5") + Out(100, "3", "K3", "3,5") + Out(900, "", "", ""));
}

TEST_F(DatabaseTest, RowLimitAndSums) {
  // \m 5 stops after five of the twenty rows. The three MERGEFIELDs then read the sums of only
  // those rows: 1..5 gives 15, 1.5..5.5 gives 17.5, and nr * 2 gives 30.
  const auto results = Compute(Database("\\\\m 5", Row(100), "SELECT nr, belop, nr * 2 FROM konto ORDER BY nr") +
                               Field("MERGEFIELD Sum_Col_1") + Field("MERGEFIELD Sum_Col_2") +
                               Field("MERGEFIELD Sum_Col_3"));
  ASSERT_EQ(results.size(), 4u);
  size_t rows = 0;
  // Each "\trowd" has a backslash followed by t, so it never matches "\row". Every output row is
  // therefore counted once, at its closing \row.
  for (size_t at = results[0].find("\\row"); at != std::string::npos; at = results[0].find("\\row", at + 1)) ++rows;
  EXPECT_EQ(rows, 5u);
  EXPECT_EQ(results[1], "15");
  EXPECT_EQ(results[2], "17,5");
  EXPECT_EQ(results[3], "30");
}

TEST_F(DatabaseTest, EmptyRecordSets) {
  // With \x an empty record set removes everything, including the text in front of the table.
  // Without \x that text and whatever follows the table stay, and no rows are written.
  EXPECT_EQ(Merge("\\\\x", "f\\'f8r " + Row(100), "SELECT a, a, a FROM tom"), "");
  EXPECT_EQ(Merge("", "f\\'f8r " + Row(100) + "\\pard", "SELECT a, a, a FROM tom"), "f\\'f8r \\pard ");
}

TEST_F(DatabaseTest, ColumnFormatsDatesAndEscaping) {
  sqlite3* db = nullptr;
  sqlite3_open(db_.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE hendelse (tid DATETIME, dag DATE, tekst TEXT, ok BOOLEAN);"
               "INSERT INTO hendelse VALUES ('2024-12-24 14:30:00', '2024-12-24', '{\\field x}\na', 1);",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // DATETIME comes out as day.month.year with "kl." and hours.minutes, DATE as day.month.year, and
  // BOOLEAN 1 as True.
  EXPECT_EQ(Merge("", "\\trowd\\cellx1\\cellx2\\cellx3\\cellx4\\intbl\\cell\\cell\\cell\\cell\\row",
                  "SELECT tid, dag, tekst, ok FROM hendelse"),
            "\\trowd \\cellx1 \\cellx2 \\cellx3 \\cellx4 \\intbl 24.12.2024 kl. 14.30\\cell 24.12.2024\\cell "
            "\\{\\\\field x\\}\\line a\\cell True\\cell \\row ");
  // Formats from DBFMT and DBCOL apply to the next DATABASE field only.
  const auto results = Compute(Field("PRIVATE DBFMT \\\\1 \"yyyy\" \\\\3 \"0.00\"") +
                               Field("PRIVATE DBCOL \\\\C 2 \\\\F \"0\" \\\\N NAVN") +
                               Database("", Row(100), "SELECT dato, nr AS navn, belop FROM konto WHERE nr = 2") +
                               Database("", Row(100), "SELECT dato, nr, belop FROM konto WHERE nr = 2"));
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[2], Out(100, "2024", "2", "2,50"));
  EXPECT_EQ(results[3], Out(100, "24.12.2024", "2", "2,5"));
  EXPECT_TRUE(ColumnTable().empty());
}

TEST_F(DatabaseTest, FailuresAreShownInTheDocument) {
  // A failure is written into the document as bold text with this fixed start and end, not raised
  // to the caller.
  auto failure = [](const std::string& result) {
    return result.rfind("{\\b ### Feil i DATABASE: ", 0) == 0 && result.ends_with("!!!!}");
  };
  // Two statements in one SQL text are refused. On a mismatch the message also shows the failure
  // text that Merge gives for the SQL "x".
  EXPECT_TRUE(failure(Merge("", Row(100), "SELECT nr FROM konto; DELETE FROM konto"))) << Merge("", Row(100), "x");
  EXPECT_TRUE(failure(Merge("", Row(100), "SELECT * FROM finnes_ikke")));
  // A sample without any \trowd row is also a failure.
  EXPECT_TRUE(failure(Merge("", "ingen tabell")));
  const auto results = Compute(Field("DATABASE \\\\c \"Data Source=" + (folder_ / "borte.db").string() +
                                     "\" \\\\s \"SELECT 1\"", Row(100)));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(failure(results[0])) << results[0];
  // A connection to a missing file fails without creating the file.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "borte.db"));
  // Nothing was deleted by the second statement.
  EXPECT_NE(Merge("", Row(100), "SELECT count(*), 0, 0 FROM konto").find("20\\cell"), std::string::npos);
}

TEST_F(DatabaseTest, ValuesInTheSqlAreBound) {
  data_->SetProperty("Kunde", kor::Variant("K1"));
  // A value built to break out of a quoted SQL string.
  data_->SetProperty("Lur", kor::Variant("x' OR '1'='1"));
  data_->SetProperty("Nr", kor::Variant("2"));
  const std::string select = "SELECT nr, navn, belop FROM konto WHERE ";
  // The MERGEFIELD values are bound as parameters, not pasted into the SQL text. That is why Lur
  // matches no row, whether or not it stands in quotes. It also means '%K1' still works as a LIKE
  // pattern around a bound value.
  const std::pair<std::string, std::string> cases[] = {
      {select + "navn = '" + Field("MERGEFIELD Kunde") + "'", Out(100, "1", "K1", "1,5")},
      {select + "navn = '" + Field("MERGEFIELD Lur") + "'", ""},
      {select + "navn = " + Field("MERGEFIELD Lur"), ""},
      {select + "navn LIKE '%" + Field("MERGEFIELD Kunde") + "' AND nr < 10", Out(100, "1", "K1", "1,5")},
      {select + "nr = :Nr", Out(100, "2", "K2", "2,5")},  // as PRIVATE SQL binds it
  };
  // \x keeps cases that match nothing at an empty string, so they compare equal to "".
  for (const auto& [sql, expected] : cases) EXPECT_EQ(Merge("\\\\x", Row(100), sql), expected) << sql;
}

// Escaped characters in the sample row's cells are dropped together with the rest of the sample
// text. Escaped text before the table is kept as it stands.
TEST_F(DatabaseTest, NorwegianLettersInTheSampleRow) {
  // Escaped characters in a sample row are its text, left out with it.
  EXPECT_EQ(Merge("", Row(100, "Bel\\'f8p", "N\\'e6vn", "\\{x\\}"),
                  "SELECT nr, navn, belop FROM konto WHERE nr <= 2 ORDER BY nr"),
            Out(100, "1", "K1", "1,5") + Out(100, "2", "K2", "2,5"));
  EXPECT_EQ(Merge("", "Bel\\'f8p\\par " + Row(100, "\\'e6"), "SELECT nr, navn, belop FROM konto WHERE nr = 1"),
            "Bel\\'f8p\\par " + Out(100, "1", "K1", "1,5"));
}

TEST_F(DatabaseTest, TableAndIncludeReadByUnrtf) {
  // The test needs the external unrtf tool to read the merged document back as plain text.
  if (!HaveUnrtf()) GTEST_SKIP() << "unrtf is not installed";
  Write("vedlegg.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Verdana;}}\\pard\\f0 Vedlagt oversikt for \\'c5se.\\par}");
  const std::string path = Write("mal.rtf", Doc("\\pard " + Field("INCLUDETEXT vedlegg") + "\\par " +
                                                Database("", Row(100), "SELECT nr, navn, belop FROM konto WHERE nr < 3") +
                                                "\\pard Sum " + Field("MERGEFIELD Sum_Col_3") + "\\par "));
  Read(path);
  const std::string text = UnrtfText(reader_.Document());
  ASSERT_FALSE(text.empty());
  // "Sum 4" is Sum_Col_3 over the rows with nr < 3, that is 1.5 + 2.5.
  for (const char* expected : {"Vedlagt oversikt for \xC5se.", "K1", "1,5", "K2", "2,5", "Sum 4"})
    EXPECT_TRUE(HasText(text, expected)) << expected << "\n" << text;
}

class CommandTest : public DatabaseTest {
 protected:
  CommandTest() {
    // The ADO classes must be registered before the prog ids can be created. The Connection is
    // opened on the same SQLite file the fixture made.
    platform::db::RegisterAdoClasses();
    kor::Variant connection = kor::CreateOleObjectByProgId("ADODB.Connection");
    kor::DispCall(connection.ToDispatch(), "Open", {kor::Variant(db_)});
    command_ = kor::CreateOleObjectByProgId("ADODB.Command");
    kor::DispPut(command_.ToDispatch(), "ActiveConnection", connection);
  }
  kor::Variant command_;
};

TEST_F(CommandTest, DefaultSqlCommandAndBoundValues) {
  data_->SetProperty("DefaultSQLCommand", command_);
  // The quoted text matches no nr once it is bound, so with ORDER BY nr only row 4 is returned.
  // That is why Kunde becomes K4.
  data_->SetProperty("Nr", kor::Variant("2' OR '1'='1"));
  // PRIVATE SQL copies the first row into the case data; values are bound.
  Compute(Field("PRIVATE SQL \\\\s \"SELECT navn AS Kunde, belop AS Saldo, :Mangler IS NULL AS Tom FROM konto "
                "WHERE nr = :Nr OR nr = 4 ORDER BY nr\""));
  kor::Variant value;
  kor::DispGetProperty(data_.get(), "Kunde", value);
  EXPECT_EQ(value.ToString(), "K4");
  kor::DispGetProperty(data_.get(), "Tom", value);
  // :Mangler has no property behind it. It binds NULL, so "IS NULL" gives 1.
  EXPECT_EQ(value.ToInt32(), 1);  // a reference without a value stays and binds NULL
  // DATABASE through the same command.
  EXPECT_EQ(Merge("", Row(100), "SELECT nr, navn, belop FROM konto WHERE nr = 5"), Out(100, "5", "K5", "5,5"));
  // The EXECSQL user property runs as PRIVATE SQL.
  const auto results = Compute("{\\*\\userprops {\\propname EXECSQL}\\proptype30{\\staticval SELECT 'ja' AS "
                               "Kjort}}" +
                               Field("MERGEFIELD Kjort") + Field("PRIVATE SQL \\\\s \"SELECT 1; SELECT 2\""));
  EXPECT_EQ(results[0], "ja");
  // PRIVATE SQL refuses more than one statement, with the same error form as DATABASE.
  EXPECT_EQ(results[1], "{\\b ### Feil i DATABASE: Bare \xE9n SQL-setning per kommando!!!!}");
}

TEST_F(CommandTest, PrivateSqlBindsValuesStandingInIt) {
  data_->SetProperty("DefaultSQLCommand", command_);
  // Each value stands inside quotes in the SQL but is bound. The injection text matches nothing,
  // K3 matches one row, and K1% matches nothing because = does not treat % as a pattern.
  const std::pair<std::string, int32_t> cases[] = {{"x' OR '1'='1", 0}, {"K3", 1}, {"K1%", 0}};
  for (const auto& [value, count] : cases) {
    data_->SetProperty("Lur", kor::Variant(value));
    Compute(Field("PRIVATE SQL \\\\s \"SELECT count(*) AS Antall FROM konto WHERE navn = '" +
                  Field("MERGEFIELD Lur") + "'\""));
    kor::Variant antall;
    kor::DispGetProperty(data_.get(), "Antall", antall);
    EXPECT_EQ(antall.ToInt32(), count) << value;
  }
}

TEST_F(CommandTest, RecordSetFromTheCaseData) {
  kor::DispPut(command_.ToDispatch(), "CommandText", kor::Variant("SELECT nr, navn, belop FROM konto WHERE nr > 18"));
  // Execute returns a record set object, which is stored in the case data under the name Liste.
  data_->SetProperty("Liste", kor::DispCall(command_.ToDispatch(), "Execute"));
  // \d reads the record set stored in the case data under the given name instead of running SQL. A
  // name with nothing behind it gives the error text.
  const auto results = Compute(Field("DATABASE \\\\d Liste", Row(100)) + Field("DATABASE \\\\d Ingen", Row(100)));
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], Out(100, "19", "K19", "19,5") + Out(100, "20", "K20", "20,5"));
  EXPECT_EQ(results[1], "{\\b ### Feil i DATABASE: Ingen postsett i Ingen!!!!}");
}

}  // namespace
}  // namespace report
