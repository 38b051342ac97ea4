/*
 * Tests the database classes that RegisterAdoClasses makes creatable, against a real SQLite file
 * that each test builds afresh in a temporary folder named after the process. The file is written
 * with sqlite3 directly, then reached only through late-bound calls (CreateOleObjectByProgId,
 * DispCall, DispPut). Command opens a connection on that file and attaches it to a new command.
 * The tests then read a record set field by field, check that values are bound and never spliced
 * into SQL, check failures and their exact messages, and check the member calls QueryFirstRecord
 * makes.
 */
#include "platform/db/AdoObjects.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "library/objects/Dispatch.h"
#include "library/objects/PropertyLists.h"
#include "platform/db/RecordTables.h"
#include "library/dates/KorDates.h"
#include "library/files/KorPaths.h"

namespace platform::db {
namespace {

class AdoTest : public ::testing::Test {
 protected:
  AdoTest() {
    // The process id keeps test processes that run in parallel from sharing one database file.
    folder_ = kor::GetTempDir() + "ado-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(folder_);
    file_ = folder_ + "kunder.db";
    sqlite3* db = nullptr;
    sqlite3_open(file_.c_str(), &db);
    // The second row carries the edge cases the tests read back: a NULL saldo, a date that is not
    // ISO text, an ISO date-time with a 'T' and fractional seconds, and aktiv 0.
    sqlite3_exec(db,
                 "CREATE TABLE kunde (id INTEGER, navn TEXT, saldo REAL, fodt DATE, sist DATETIME, aktiv BOOLEAN);"
                 "INSERT INTO kunde VALUES (1, 'Kari \xC3\xB8', 10.5, '1980-05-17', '2024-12-24 14:30:00', 1);"
                 "INSERT INTO kunde VALUES (2, 'Ola', NULL, 'ukjent', '2024-12-24T08:00:00.250', 0);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Runs in every fixture, before any test creates an object by ProgID.
    RegisterAdoClasses();
  }
  // Removes the database and any file a test created in the folder.
  ~AdoTest() override { std::filesystem::remove_all(folder_); }

  kor::Variant Command() {
    kor::Variant connection = kor::CreateOleObjectByProgId("ADODB.Connection");
    kor::DispCall(connection.ToDispatch(), "Open", {kor::Variant("Provider=x;Data Source=" + file_ + ";")});
    // The ProgID is lower case here and upper case in Failures, so both spellings must resolve.
    kor::Variant command = kor::CreateOleObjectByProgId("adodb.command");
    // Without a connection, Execute raises, as the lone command in Failures shows.
    kor::DispPut(command.ToDispatch(), "ActiveConnection", connection);
    return command;
  }

  std::string folder_, file_;
};

// Walks both rows by zero-based field index and checks each column's converted type and value,
// then the end of the set.
TEST_F(AdoTest, RecordSetsByName) {
  kor::Variant command = Command();
  kor::DispPut(command.ToDispatch(), "CommandText", kor::Variant("SELECT * FROM kunde ORDER BY id"));
  kor::Variant records = kor::DispCall(command.ToDispatch(), "Execute");
  kor::IDispatch* set = records.ToDispatch();
  ASSERT_FALSE(kor::DispCall(set, "EOF").ToBoolean());
  kor::Variant fields = kor::DispCall(set, "Fields");
  ASSERT_EQ(kor::DispCall(fields.ToDispatch(), "Count").ToInt32(), 6);
  // Fields is fetched again on every call, so after MoveNext the lambda reads the new current
  // record.
  auto value = [&](int i) {
    kor::Variant f = kor::DispCall(kor::DispCall(set, "Fields").ToDispatch(), "Item", {kor::Variant(int32_t{i})});
    return kor::DispCall(f.ToDispatch(), "Value");
  };
  // Index 1 is the second column, so field indexes start at zero.
  kor::Variant first = kor::DispCall(fields.ToDispatch(), "Item", {kor::Variant(int32_t{1})});
  EXPECT_EQ(kor::DispCall(first.ToDispatch(), "Name").ToString(), "navn");
  EXPECT_TRUE(kor::DispCall(first.ToDispatch(), "Visible").ToBoolean());
  EXPECT_EQ(value(0).ToInt32(), 1);
  EXPECT_EQ(value(1).ToString(), "Kari \xF8");
  EXPECT_DOUBLE_EQ(value(2).ToDouble(), 10.5);
  // A DATE column comes back as a date variant whose double equals the encoded date.
  EXPECT_EQ(value(3).Type(), kor::varDate);
  EXPECT_DOUBLE_EQ(value(3).ToDouble(), kor::EncodeDateTime(1980, 5, 17));
  EXPECT_NEAR(value(4).ToDouble(), kor::EncodeDateTime(2024, 12, 24, 14, 30), 1e-9);
  EXPECT_EQ(value(5).Type(), kor::varBoolean);
  EXPECT_TRUE(value(5).ToBoolean());
  kor::DispCall(set, "MoveNext");
  EXPECT_TRUE(value(2).IsNull());
  EXPECT_EQ(value(3).ToString(), "ukjent");  // not ISO: the text
  // The stored time has .250 seconds. That is about 2.9e-6 of a day, far above the 1e-9 tolerance,
  // so the fraction must not reach the value.
  EXPECT_NEAR(value(4).ToDouble(), kor::EncodeDateTime(2024, 12, 24, 8, 0), 1e-9);
  EXPECT_FALSE(value(5).ToBoolean());
  kor::DispCall(set, "MoveNext");
  EXPECT_TRUE(kor::DispCall(set, "EOF").ToBoolean());
  // Moving past the end raises rather than staying at EOF.
  EXPECT_THROW(kor::DispCall(set, "MoveNext"), kor::EOleError);
}

// The quoted text would match every row if it were pasted into the SQL. Bound to ?1, it matches no
// name, so only id 2 ("Ola") comes back.
TEST_F(AdoTest, ValuesAreBoundNeverPasted) {
  kor::Variant command = Command();
  const std::vector<kor::Variant> values = {kor::Variant("x' OR '1'='1"), kor::Variant(int32_t{2})};
  kor::Variant records = kor::DispCall(command.ToDispatch(), "Execute",
                                       {kor::Variant("SELECT navn FROM kunde WHERE navn = ?1 OR id = ?2"), kor::Variant(values)});
  kor::IDispatch* set = records.ToDispatch();
  ASSERT_FALSE(kor::DispCall(set, "EOF").ToBoolean());
  kor::Variant f = kor::DispCall(kor::DispCall(set, "Fields").ToDispatch(), "Item", {kor::Variant(int32_t{0})});
  EXPECT_EQ(kor::DispCall(f.ToDispatch(), "Value").ToString(), "Ola");
  kor::DispCall(set, "MoveNext");
  EXPECT_TRUE(kor::DispCall(set, "EOF").ToBoolean());
  // A named parameter without a value binds NULL.
  records = kor::DispCall(command.ToDispatch(), "Execute", {kor::Variant("SELECT :Tom IS NULL")});
  f = kor::DispCall(kor::DispCall(records.ToDispatch(), "Fields").ToDispatch(), "Item", {kor::Variant(int32_t{0})});
  // SQLite's IS NULL yields the integer 1.
  EXPECT_EQ(kor::DispCall(f.ToDispatch(), "Value").ToInt32(), 1);
}

TEST_F(AdoTest, Failures) {
  kor::Variant command = Command();
  // One statement per command.
  try {
    // Two statements are refused before anything runs, with this exact message.
    kor::DispCall(command.ToDispatch(), "Execute", {kor::Variant("SELECT 1; DROP TABLE kunde")});
    FAIL();
  } catch (const kor::EOleError& e) {
    EXPECT_EQ(e.Message(), "Bare \xE9n SQL-setning per kommando");
  }
  // A comment after the semicolon is not a second statement.
  EXPECT_NO_THROW(kor::DispCall(command.ToDispatch(), "Execute", {kor::Variant("SELECT 1; -- slutt")}));
  // A syntax error also surfaces as EOleError.
  EXPECT_THROW(kor::DispCall(command.ToDispatch(), "Execute", {kor::Variant("SELEKT 1")}), kor::EOleError);
  // A missing database is never created.
  kor::Variant connection = kor::CreateOleObjectByProgId("ADODB.Connection");
  // Open is given a bare path to a file that does not exist. It must raise and leave no file
  // behind.
  EXPECT_THROW(kor::DispCall(connection.ToDispatch(), "Open", {kor::Variant(folder_ + "borte.db")}), kor::EOleError);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "borte.db"));
  kor::Variant lone = kor::CreateOleObjectByProgId("ADODB.Command");
  EXPECT_THROW(kor::DispCall(lone.ToDispatch(), "Execute", {kor::Variant("SELECT 1")}), kor::EOleError);
  try {
    kor::CreateOleObjectByProgId("Excel.Application");
    FAIL();
  } catch (const kor::EOleError& e) {
    // The message names the ProgID in quotes.
    EXPECT_EQ(e.Message(), "Klassen er ikke registrert (class not registered), ProgID: \"Excel.Application\"");
  }
}

TEST_F(AdoTest, FirstRecordIntoMembers) {
  // The data object's "Id" member supplies the value bound to :Id in the cases below.
  kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
  data->SetProperty("Id", kor::Variant("2"));
  const struct {
    const char* sql;
    kor::IDispatch* data;
    const char* members;  // name=value of each call; "null" for a Null value
  } cases[] = {
      {"SELECT navn, saldo FROM kunde WHERE id = :Id", data.get(), "navn=Ola;saldo=null;"},
      {"SELECT \x92ja\x92 AS svar", nullptr, "svar=ja;"},                     // typographic apostrophes
      {"SELECT :Id IS NULL AS tom", nullptr, "tom=1;"},                      // no data: the parameter binds NULL
      {"SELECT navn FROM kunde WHERE id = 99", data.get(), ""},                // no record, no call
      {"SELECT navn FROM kunde WHERE id = :Id OR 1=1 ORDER BY id DESC", data.get(), "navn=Ola;"},  // first only
  };
  for (const auto& c : cases) {
    std::string members;
    // Each case runs on a fresh command and connection.
    QueryFirstRecord(Command().ToDispatch(), c.sql, c.data, [&](const std::string& name, const kor::Variant& value) {
      members += name + "=" + (value.IsNull() ? std::string("null") : value.ToString()) + ";";
    });
    EXPECT_EQ(members, c.members) << c.sql;
  }
  // A value that reads as SQL stays a value.
  data->SetProperty("Id", kor::Variant("2 OR 1=1"));
  int calls = 0;
  QueryFirstRecord(Command().ToDispatch(), "SELECT navn FROM kunde WHERE id = :Id", data.get(),
                   [&](const std::string&, const kor::Variant&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace platform::db
