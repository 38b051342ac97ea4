#pragma once
// Parameter references in the SQL statements of templates (":Name") are
// bound to values of the application data. A value never becomes part of the
// statement text: the reference is replaced by a numbered placeholder and the
// value travels beside the statement.
#include <functional>
#include <string>
#include <vector>

namespace kor {

class IDispatch;
class Variant;

struct TBoundSql {
  // The statement with each bound reference written as ?1, ?2, ... (one
  // number per distinct name); references without a value stand unchanged.
  std::string Sql;
  // Values[i] is the text bound to ?(i+1).
  std::vector<std::string> Values;
  // The names bound, in the same order (for logs).
  std::vector<std::string> Names;
};

// The value of a named reference as text; empty when it has none.
using TSqlValueLookup = std::function<std::string(const std::string& name)>;

// A reference is ":" followed by ASCII letters, digits or bytes from 128 up.
// Quoted texts ('...', "...") and comments are passed over: a placeholder
// cannot be bound there.
TBoundSql SubstituteSqlParameters(const std::string& sql, const TSqlValueLookup& valueOf);
// The values are the application data's members of the referenced names, as
// text; a member that is missing, Null or not readable as text has none.
TBoundSql SubstituteSqlParameters(const std::string& sql, IDispatch* data);
// SubstituteSqlParameters for a statement in which values stand: marks[i]
// not '\0' says byte i came from a value (kor::MarkedText). A quoted text
// that holds a value's bytes becomes one bound parameter of its whole text,
// and so does each run of a value's bytes outside quotes; in a comment a
// value's bytes are left out. The statement never holds a value's byte.
TBoundSql BindSqlValues(const std::string& sql, const std::string& marks, const TSqlValueLookup& valueOf);
// The text of the application data's member `name`; empty when it has none.
std::string SqlMemberText(IDispatch* data, const std::string& name);

// A copy of a value read from a record set; Null becomes empty.
void CopyVariantNullAsEmpty(const Variant& source, Variant& target);

}  // namespace kor
