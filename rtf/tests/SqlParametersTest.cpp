/*
 * Checks that SubstituteSqlParameters turns each known :name into a numbered ?n placeholder and
 * lists the values in placeholder order. It then runs the result through an in-memory SQLite
 * database to show that a value holding quotes is bound as a value and not spliced into the
 * statement.
 */
#include "parse/SqlParameters.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

using namespace rtf;

namespace {

// A missing name looks up as an empty string, the same as a name mapped to "", and the cases show
// that both are left as written.
TSqlValueLookup Values(std::map<std::string, std::string> values) {
  return [values](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
}

}  // namespace

TEST(SubstituteSqlParameters, BindsReferencesWithValues) {
  auto lookup = Values({{"Kunde", "O'Brien"}, {"nr", "42"}, {"\xd8re", "7"}, {"tom", ""}});
  // A name used twice shares one placeholder. Names inside quotes or comments, a bare colon, a
  // name starting with '_' and everything after an unclosed quote all stay unchanged.
  struct Case {
    std::string sql;
    std::string expected;
    std::vector<std::string> values;
  } cases[] = {
      {"select * from k where navn=:Kunde", "select * from k where navn=?1", {"O'Brien"}},
      {"where a=:nr and b=:Kunde or c=:nr", "where a=?1 and b=?2 or c=?1", {"42", "O'Brien"}},
      {"where x=:\xd8re;", "where x=?1;", {"7"}},
      {"where x=:tom and y=:ukjent", "where x=:tom and y=:ukjent", {}},
      {"where x=: and y=:_nr", "where x=: and y=:_nr", {}},
      {"where t='10::nr' and u=\":nr\" -- :nr\n and v=:nr /* :nr */", "where t='10::nr' and u=\":nr\" -- :nr\n and v=?1 /* :nr */", {"42"}},
      {"where t='open :nr", "where t='open :nr", {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    TBoundSql bound = SubstituteSqlParameters(c.sql, lookup);
    EXPECT_EQ(bound.Sql, c.expected) << c.sql;
    EXPECT_EQ(bound.Values, c.values) << c.sql;
  }
  // With a null lookup nothing is bound.
  EXPECT_EQ(SubstituteSqlParameters("a=:nr", nullptr).Sql, "a=:nr");
}

TEST(SubstituteSqlParameters, ValuesNeverChangeTheStatement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "create table k(navn text); insert into k values('Kari'),('Ola');", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  TBoundSql bound = SubstituteSqlParameters("select count(*) from k where navn=:navn",
                                            Values({{"navn", "x' or '1'='1"}}));
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, bound.Sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  // SQLite numbers parameters from 1, so Values[0] goes to ?1.
  for (size_t i = 0; i < bound.Values.size(); ++i)
    sqlite3_bind_text(statement, static_cast<int>(i + 1), bound.Values[i].c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  // The whole string is one text value that matches neither row, so the count is 0.
  EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}
