/*
 * Scans a statement once, front to back, and copies plain bytes as they are. Runs of value bytes
 * are bound as unnamed parameters, and quoted texts and comments are kept as written unless value
 * bytes stand in them. ":Name" references become numbered placeholders, and a name seen before
 * reuses its number. Bind and Reference share one numbering, the size of Values: with X marked, "X
 * :a :a" gives "?1 ?2 ?2". The SubstituteSqlParameters overloads pass empty marks, so no byte
 * counts as marked.
 */
#include "library/script/SqlParameters.h"

#include <algorithm>
#include <map>

#include "library/objects/Dispatch.h"
#include "library/objects/Variant.h"

namespace kor {

namespace {

// There is no underscore, so ":a_b" is the name "a" followed by the text "_b".
bool IsNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 128;
}

// Reads a statement byte by byte, knowing which bytes came from values.
class StatementBinder {
 public:
  // Keeps references only, so the statement, marks and lookup must outlive Run. Run moves bound_
  // out, so it is called once.
  StatementBinder(const std::string& sql, const std::string& marks, const TSqlValueLookup& valueOf)
      : sql_(sql), marks_(marks), valueOf_(valueOf) {}

  TBoundSql Run() {
    size_t i = 0;
    while (i < sql_.size()) {
      // Marked bytes are checked first, so a quote, dash or colon that came from a value never
      // opens a text, comment or reference.
      if (Marked(i)) {
        size_t end = i;
        while (end < sql_.size() && Marked(end)) ++end;
        Bind(sql_.substr(i, end - i));
        i = end;
      } else if (sql_[i] == '\'' || sql_[i] == '"') {
        i = QuotedText(i);
      } else if (StartsComment(i)) {
        i = Comment(i);
      } else if (sql_[i] == ':' && i + 1 < sql_.size() && NameByte(i + 1)) {
        i = Reference(i);
      } else {
        bound_.Sql.push_back(sql_[i++]);
      }
    }
    return std::move(bound_);
  }

 private:
  // Marks shorter than the statement leave the rest unmarked.
  bool Marked(size_t i) const { return i < marks_.size() && marks_[i] != '\0'; }
  bool NameByte(size_t i) const { return !Marked(i) && IsNameByte(static_cast<unsigned char>(sql_[i])); }
  bool StartsComment(size_t i) const {
    if (i + 1 >= sql_.size() || Marked(i + 1)) return false;
    return (sql_[i] == '-' && sql_[i + 1] == '-') || (sql_[i] == '/' && sql_[i + 1] == '*');
  }

  void Bind(std::string value) {
    bound_.Values.push_back(std::move(value));
    // The empty name keeps Names as long as Values.
    bound_.Names.emplace_back();
    bound_.Sql += "?" + std::to_string(bound_.Values.size());
  }

  // A quoted text: copied as it stands, or bound whole when a value stands
  // in it. A doubled quote of the statement is one quote of the text.
  size_t QuotedText(size_t start) {
    const char quote = sql_[start];
    std::string text;
    bool fromValue = false;
    size_t i = start + 1;
    for (; i < sql_.size(); ++i) {
      if (Marked(i)) {
        fromValue = true;
        text.push_back(sql_[i]);
        continue;
      }
      if (sql_[i] != quote) {
        text.push_back(sql_[i]);
        continue;
      }
      // "'it''s'" gives the text it's, but only when both quotes belong to the statement.
      if (i + 1 < sql_.size() && sql_[i + 1] == quote && !Marked(i + 1)) {
        text.push_back(quote);
        ++i;
        continue;
      }
      break;
    }
    // An unclosed one runs to the end.
    const size_t end = std::min(i + 1, sql_.size());
    // When bound, the surrounding quotes are dropped and the unescaped text is the value.
    if (fromValue)
      Bind(text);
    else
      bound_.Sql.append(sql_, start, end - start);
    return end;
  }

  size_t Comment(size_t start) {
    const bool line = sql_[start] == '-';
    size_t end = line ? sql_.find('\n', start + 2) : sql_.find("*/", start + 2);
    while (end != std::string::npos && Marked(end)) end = line ? sql_.find('\n', end + 1) : sql_.find("*/", end + 1);
    // An unterminated comment runs to the end.
    end = end == std::string::npos ? sql_.size() : end + (line ? 1 : 2);
    for (size_t i = start; i < end; ++i)
      if (!Marked(i)) bound_.Sql.push_back(sql_[i]);
    return end;
  }

  size_t Reference(size_t start) {
    size_t nameEnd = start + 1;
    while (nameEnd < sql_.size() && NameByte(nameEnd)) ++nameEnd;
    const std::string name = sql_.substr(start + 1, nameEnd - start - 1);
    // A name seen before reuses its number without asking the lookup again.
    auto known = numberOf_.find(name);
    if (known == numberOf_.end()) {
      std::string value = valueOf_ ? valueOf_(name) : std::string();
      // An empty value is not remembered, so a later use of the same name asks the lookup again.
      if (value.empty()) {
        bound_.Sql.append(sql_, start, nameEnd - start);  // no value: the reference stays
        return nameEnd;
      }
      bound_.Values.push_back(std::move(value));
      bound_.Names.push_back(name);
      known = numberOf_.emplace(name, bound_.Values.size()).first;
    }
    bound_.Sql += "?" + std::to_string(known->second);
    return nameEnd;
  }

  const std::string& sql_;
  const std::string& marks_;
  const TSqlValueLookup& valueOf_;
  TBoundSql bound_;
  std::map<std::string, size_t> numberOf_;
};

}  // namespace

TBoundSql BindSqlValues(const std::string& sql, const std::string& marks, const TSqlValueLookup& valueOf) {
  return StatementBinder(sql, marks, valueOf).Run();
}

TBoundSql SubstituteSqlParameters(const std::string& sql, const TSqlValueLookup& valueOf) {
  return BindSqlValues(sql, std::string(), valueOf);
}

std::string SqlMemberText(kor::IDispatch* data, const std::string& name) {
  // Null data and an EKorError from the read both give empty text, which leaves the reference as
  // written.
  if (!data) return {};
  try {
    kor::Variant value;
    kor::DispGetProperty(data, name, value);
    return value.IsEmptyOrNull() ? std::string() : value.ToString();
  } catch (const kor::EKorError&) {
    return {};
  }
}

TBoundSql SubstituteSqlParameters(const std::string& sql, kor::IDispatch* data) {
  return SubstituteSqlParameters(sql, [data](const std::string& name) { return SqlMemberText(data, name); });
}

void CopyVariantNullAsEmpty(const kor::Variant& source, kor::Variant& target) {
  target = source;
  if (target.IsNull()) target.Clear();
}

}  // namespace kor
