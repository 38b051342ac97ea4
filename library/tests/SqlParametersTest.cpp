/*
 * Checks that statements with :name references get numbered ?n parameters. The values come either
 * from application data reached through IDispatch or from a plain name lookup, and they land only
 * in the Values list, never in the statement text. References with no usable value stay as
 * written, and references inside quotes or comments are left alone. BindSqlValues does the same
 * job for a statement whose value bytes are flagged by a parallel marks string. A live SQLite
 * database shows that a bound value cannot alter the query.
 */
#include "library/script/SqlParameters.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "library/objects/Dispatch.h"
#include "library/objects/Variant.h"

using namespace kor;

namespace {

// The map is captured by value, so the lookup outlives its argument. An absent name yields an
// empty string, and the cases below show that an empty value leaves the reference unbound, as
// ":tom" does.
TSqlValueLookup Values(std::map<std::string, std::string> values) {
  return [values](const std::string& name) {
    auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };
}

// Application data with fixed members; a member that fails raises.
class AppData final : public kor::IDispatch {
 public:
  explicit AppData(std::vector<std::pair<std::string, kor::Variant>> members) : members_(std::move(members)) {}
  int32_t AddRef() override { return 1; }
  int32_t Release() override { return 1; }
  // Each name gets the 1-based index of its last match in members_, or -1. The first unknown name
  // stops the loop with DISP_E_UNKNOWNNAME, leaving ids filled up to and including that name.
  kor::HRESULT GetIDsOfNames(const std::vector<std::string>& names, std::vector<kor::DISPID>& ids) override {
    ids.clear();
    for (const std::string& name : names) {
      kor::DISPID id = -1;
      for (size_t i = 0; i < members_.size(); ++i)
        if (members_[i].first == name) id = static_cast<kor::DISPID>(i + 1);
      ids.push_back(id);
      if (id < 0) return kor::DISP_E_UNKNOWNNAME;
    }
    return kor::S_OK;
  }
  // Only the id is used: ids 1..size select members_[id-1], whose Variant is copied into result
  // when one is given. Any other id gives DISP_E_MEMBERNOTFOUND.
  kor::HRESULT Invoke(kor::DISPID id, uint32_t, uint16_t, kor::DispParams&, kor::Variant* result,
                      kor::ExcepInfo*) override {
    if (id < 1 || id > static_cast<kor::DISPID>(members_.size())) return kor::DISP_E_MEMBERNOTFOUND;
    if (result) *result = members_[static_cast<size_t>(id - 1)].second;
    return kor::S_OK;
  }

 private:
  std::vector<std::pair<std::string, kor::Variant>> members_;
};

}  // namespace

TEST(SubstituteSqlParameters, ReadsTheApplicationData) {
  AppData data({{"Belop", kor::Variant(12.5)}, {"Navn", kor::Variant("Kari")}, {"Tom", kor::Variant::Null()},
                {"Liste", kor::Variant(std::vector<kor::Variant>{kor::Variant(1)})}});
  TBoundSql bound =
      SubstituteSqlParameters("update k set b=:Belop where n=:Navn and t=:Tom and l=:Liste and m=:Mangler", &data);
  // Only Belop and Navn are bound. The Null member, the array member and the unknown name Mangler
  // all stay in the text as written.
  EXPECT_EQ(bound.Sql, "update k set b=?1 where n=?2 and t=:Tom and l=:Liste and m=:Mangler");
  // 12.5 comes back as "12,5", with a comma.
  EXPECT_EQ(bound.Values, (std::vector<std::string>{"12,5", "Kari"}));
  // With no application data, the statement comes back unchanged.
  EXPECT_EQ(SubstituteSqlParameters("a=:Navn", static_cast<kor::IDispatch*>(nullptr)).Sql, "a=:Navn");

  kor::Variant target(7);
  // Null becomes Empty in the target; any other value is copied over, as "x" shows.
  CopyVariantNullAsEmpty(kor::Variant::Null(), target);
  EXPECT_TRUE(target.IsEmpty());
  CopyVariantNullAsEmpty(kor::Variant("x"), target);
  EXPECT_EQ(target.ToString(), "x");
}

TEST(SubstituteSqlParameters, BindsReferencesWithValues) {
  auto lookup = Values({{"Kunde", "O'Brien"}, {"nr", "42"}, {"\xd8re", "7"}, {"tom", ""}});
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
  // A null lookup binds nothing.
  EXPECT_EQ(SubstituteSqlParameters("a=:nr", nullptr).Sql, "a=:nr");
}

TEST(SubstituteSqlParameters, ValuesNeverChangeTheStatement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "create table k(navn text); insert into k values('Kari'),('Ola');", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  // The value tries to close the quote. Bound as text, it matches no row, so the count stays 0.
  TBoundSql bound = SubstituteSqlParameters("select count(*) from k where navn=:navn",
                                            Values({{"navn", "x' or '1'='1"}}));
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, bound.Sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
  // SQLite numbers parameters from 1, so Values[i] goes to i+1.
  for (size_t i = 0; i < bound.Values.size(); ++i)
    sqlite3_bind_text(statement, static_cast<int>(i + 1), bound.Values[i].c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// A statement in which values stand: each value, or each quoted text holding
// one, is a bound parameter of its own; the statement never holds a value.
TEST(BindSqlValues, ValuesStandingInTheStatementAreBound) {
  // value marks the bytes that were put into the statement rather than written as part of it.
  struct Part {
    std::string text;
    bool value;
  };
  struct Case {
    std::vector<Part> parts;
    std::string expected;
    std::vector<std::string> values;
  } cases[] = {
      {{{"where a='", false}, {"x' or '1'='1", true}, {"'", false}}, "where a=?1", {"x' or '1'='1"}},
      {{{"where a=", false}, {"1 or 1=1", true}}, "where a=?1", {"1 or 1=1"}},
      {{{"where a like '%", false}, {"K1", true}, {"%' and b=:nr", false}}, "where a like ?1 and b=?2", {"%K1%", "42"}},
      {{{"where a='it''s ", false}, {"Ola's", true}, {"'", false}}, "where a=?1", {"it's Ola's"}},
      {{{"where a=:nr -- ", false}, {"x\ndrop table k", true}, {"\nand b='", false}, {"\x92", true}, {"'", false}},
       "where a=?1 -- \nand b=?2",
       {"42", "\x92"}},
      {{{"where a=", false}, {":nr", true}}, "where a=?1", {":nr"}},
  };
  for (const Case& c : cases) {
    std::string sql, marks;
    for (const Part& part : c.parts) {
      sql += part.text;
      // marks is as long as sql and holds '\1' under each value byte and '\0' elsewhere.
      marks.append(part.text.size(), part.value ? '\1' : '\0');
    }
    // In these cases, quoted text holding a value becomes a single parameter, quotes dropped and
    // '' undone: "it''s " plus "Ola's" gives "it's Ola's", and '%K1%' keeps its percent signs. A
    // value standing in a -- comment is dropped, not bound. A value that reads ":nr" stays a
    // value, while :nr outside values is still looked up.
    const TBoundSql bound = BindSqlValues(sql, marks, Values({{"nr", "42"}}));
    EXPECT_EQ(bound.Sql, c.expected) << sql;
    EXPECT_EQ(bound.Values, c.values) << sql;
  }
}
