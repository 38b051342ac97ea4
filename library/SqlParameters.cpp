#include "SqlParameters.h"

#include <map>

#include "Dispatch.h"
#include "Variant.h"

namespace kor {

namespace {

bool IsNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 128;
}

// The position after a quoted text or a comment that starts at `i`, or `i`
// when none starts there. An unclosed one runs to the end.
size_t SkipQuotedOrComment(const std::string& sql, size_t i) {
  char c = sql[i];
  if (c == '\'' || c == '"') {
    // A doubled quote inside is part of the text and is passed over in two halves.
    size_t end = sql.find(c, i + 1);
    return end == std::string::npos ? sql.size() : end + 1;
  }
  if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
    size_t end = sql.find('\n', i + 2);
    return end == std::string::npos ? sql.size() : end + 1;
  }
  if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
    size_t end = sql.find("*/", i + 2);
    return end == std::string::npos ? sql.size() : end + 2;
  }
  return i;
}

}  // namespace

TBoundSql SubstituteSqlParameters(const std::string& sql, const TSqlValueLookup& valueOf) {
  TBoundSql bound;
  std::map<std::string, size_t> numberOf;
  size_t i = 0;
  while (i < sql.size()) {
    size_t skipped = SkipQuotedOrComment(sql, i);
    if (skipped != i) {
      bound.Sql.append(sql, i, skipped - i);
      i = skipped;
      continue;
    }
    size_t nameEnd = i + 1;
    if (sql[i] == ':')
      while (nameEnd < sql.size() && IsNameByte(static_cast<unsigned char>(sql[nameEnd]))) ++nameEnd;
    if (sql[i] != ':' || nameEnd == i + 1) {
      bound.Sql.push_back(sql[i++]);
      continue;
    }
    std::string name = sql.substr(i + 1, nameEnd - i - 1);
    auto known = numberOf.find(name);
    if (known == numberOf.end()) {
      std::string value = valueOf ? valueOf(name) : std::string();
      if (value.empty()) {
        bound.Sql.append(sql, i, nameEnd - i);  // no value: the reference stays
        i = nameEnd;
        continue;
      }
      bound.Values.push_back(std::move(value));
      bound.Names.push_back(name);
      known = numberOf.emplace(name, bound.Values.size()).first;
    }
    bound.Sql += "?" + std::to_string(known->second);
    i = nameEnd;
  }
  return bound;
}

TBoundSql SubstituteSqlParameters(const std::string& sql, kor::IDispatch* data) {
  return SubstituteSqlParameters(sql, [data](const std::string& name) -> std::string {
    if (!data) return {};
    try {
      kor::Variant value;
      kor::DispGetProperty(data, name, value);
      return value.IsEmptyOrNull() ? std::string() : value.ToString();
    } catch (const kor::EKorError&) {
      return {};
    }
  });
}

void CopyVariantNullAsEmpty(const kor::Variant& source, kor::Variant& target) {
  target = source;
  if (target.IsNull()) target.Clear();
}

}  // namespace kor
