/*
 * Backs ADO-style late-bound objects with SQLite. A connection holds a shared TDbHandle, and a
 * command prepares a single statement on it, binds the values, steps through every row at once
 * into a TDbColumnData and returns a record set over it. The record set and the Fields objects it
 * hands out share that data through a shared_ptr and keep only a row index. Item makes a new field
 * each time, holding the column name and a copy of the value. Text is converted from Windows-1252
 * to UTF-8 on its way in and back on its way out.
 */
#include "platform/db/AdoObjects.h"

#include <sqlite3.h>

#include <cstring>

#include "library/objects/Dispatch.h"
#include "library/dates/FormatPictures.h"
#include "library/dates/KorDates.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace platform::db {

// Closes the database when the last shared owner lets go, so a connection's Close does not cut off
// another holder.
struct TDbHandle {
  sqlite3* db = nullptr;
  ~TDbHandle() {
    if (db) sqlite3_close(db);
  }
};

namespace {

[[noreturn]] void Fail(const std::string& message) { throw kor::EOleError(message); }

// The upper-case copy makes the key search case-blind, and the offsets found in it are used on the
// original text. "Provider=X;Data Source= kunder.db ;Mode=1" gives "kunder.db", while text without
// the key is taken whole and trimmed.
std::string DataSourceOf(const std::string& text) {
  const std::string upper = kor::UpperCase1252(text);
  const size_t at = upper.find("DATA SOURCE=");
  if (at == std::string::npos) return kor::TrimSpaces(text);
  const size_t start = at + 12;
  const size_t end = text.find(';', start);
  return kor::TrimSpaces(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

bool IsBlankOrComment(const char* tail) {
  // Whatever follows the one statement may only be blanks and comments.
  const char* p = tail;
  // An empty tail is accepted. A second statement, or a block comment that never closes, makes it
  // false.
  while (*p) {
    if (std::strchr(" \t\r\n;", *p)) {
      ++p;
    } else if (p[0] == '-' && p[1] == '-') {
      while (*p && *p != '\n') ++p;
    } else if (p[0] == '/' && p[1] == '*') {
      const char* end = std::strstr(p + 2, "*/");
      if (!end) return false;
      p = end + 2;
    } else {
      return false;
    }
  }
  return true;
}

// "?N" placeholders become named ones (":penvik_pN"). SQLite numbers a
// named parameter by its first appearance, so a reference left without a
// value (":Name") could otherwise share the number of "?1" and take its value.
std::string NamePlaceholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  // Quoted strings and comments are copied as they stand, so a "?3" inside a literal stays. "a =
  // ?12 AND b = '?3'" becomes "a = :penvik_p12 AND b = '?3'". A '?' with no digit after it is
  // copied unchanged, and an unclosed quote or comment copies the rest of the text.
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      const size_t end = sql.find(c, i + 1);
      const size_t stop = end == std::string::npos ? sql.size() : end + 1;
      out.append(sql, i, stop - i);
      i = stop;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      const size_t stop = end == std::string::npos ? sql.size() : end;
      out.append(sql, i, stop - i);
      i = stop;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      const size_t stop = end == std::string::npos ? sql.size() : end + 2;
      out.append(sql, i, stop - i);
      i = stop;
    } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      out += ":penvik_p";
      ++i;
      while (i < sql.size() && sql[i] >= '0' && sql[i] <= '9') out += sql[i++];
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// SQLITE_TRANSIENT makes SQLite copy the text, which is required because the formatted date string
// is a temporary that dies at the end of the statement. Dates are stored as text to the second,
// other numeric kinds as 64-bit integers, and everything else as UTF-8 text with an explicit byte
// length.
void Bind(sqlite3_stmt* statement, int index, const kor::Variant& value) {
  switch (value.Type()) {
    case kor::varEmpty:
    case kor::varNull:
      sqlite3_bind_null(statement, index);
      break;
    case kor::varBoolean:
      sqlite3_bind_int(statement, index, value.ToBoolean() ? 1 : 0);
      break;
    case kor::varSingle:
    case kor::varDouble:
    case kor::varCurrency:
      sqlite3_bind_double(statement, index, value.ToDouble());
      break;
    case kor::varDate:
      sqlite3_bind_text(statement, index, kor::FormatDateTimePicture("yyyy-mm-dd hh:nn:ss", value.ToDouble()).c_str(), -1, SQLITE_TRANSIENT);
      break;
    default:
      if (value.IsNumeric()) {
        sqlite3_bind_int64(statement, index, value.ToInt64());
      } else {
        const std::string text = kor::Win1252ToUtf8(value.ToString());
        sqlite3_bind_text(statement, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
      break;
  }
}

// Only the whole declared name matches, so "DATETIME(3)" does not. A column with no declared type,
// such as an expression, gives false.
bool DeclaredAs(const char* declared, std::initializer_list<const char*> kinds) {
  if (!declared) return false;
  const std::string upper = kor::UpperCase1252(declared);
  for (const char* kind : kinds)
    if (upper == kind) return true;
  return false;
}

// An integer becomes int32 when it fits and int64 otherwise. A date column's text of the form
// "yyyy-mm-ddThh:nn:ss.fff" has its 'T' replaced by a space and is cut to 19 characters. A bare
// "hh:nn:ss" is placed on the base day written in the code. Text that does not parse stays text.
// Types other than NULL, INTEGER and FLOAT go to the text branch.
kor::Variant ColumnValue(sqlite3_stmt* statement, int column) {
  const char* declared = sqlite3_column_decltype(statement, column);
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return kor::Variant::Null();
    case SQLITE_INTEGER: {
      const sqlite3_int64 value = sqlite3_column_int64(statement, column);
      if (DeclaredAs(declared, {"BOOLEAN", "BOOL"})) return kor::Variant(value != 0);
      if (value >= INT32_MIN && value <= INT32_MAX) return kor::Variant(static_cast<int32_t>(value));
      return kor::Variant(static_cast<int64_t>(value));
    }
    case SQLITE_FLOAT:
      return kor::Variant(sqlite3_column_double(statement, column));
    default: {
      const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const std::string value = kor::Utf8ToWin1252(text ? text : "");
      if (DeclaredAs(declared, {"DATE", "TIME", "DATETIME", "TIMESTAMP"})) {
        try {
          std::string iso = value;
          if (iso.size() > 10 && iso[10] == 'T') iso[10] = ' ';
          if (iso.size() == 8 && iso[2] == ':')  // a time alone
            return kor::Variant::FromDate(kor::IsoTextToDateTime("1899-12-30 " + iso));
          if (iso.size() > 19) iso.resize(19);  // fractions of seconds
          return kor::Variant::FromDate(kor::IsoTextToDateTime(iso));
        } catch (const kor::EKorError&) {
          // Not ISO text: the text as it stands.
        }
      }
      if (DeclaredAs(declared, {"BOOLEAN", "BOOL"})) return kor::Variant(kor::TextToBool(value, false));
      return kor::Variant(value);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Connection

KOR_PUBLISH(TDbConnection) {
  p.Method("Open", &TDbConnection::Open);
  p.Method("Close", &TDbConnection::Close);
}

kor::Variant TDbConnection::Open() {
  OpenDatabase(ArgInfo().Argument(0).ToString());
  return {};
}

// Drops this connection's share of the handle. Record sets already made keep their rows, since
// they hold no handle.
kor::Variant TDbConnection::Close() {
  handle_.reset();
  return {};
}

// The new handle replaces handle_ only after a successful open, so a failed open leaves any
// earlier connection in place. On failure, the TDbHandle destructor closes whatever handle SQLite
// gave back.
void TDbConnection::OpenDatabase(const std::string& connectionText) {
  const std::string name = DataSourceOf(connectionText);
  if (name.empty()) Fail("Ingen database i tilkoblingen");
  auto handle = std::make_shared<TDbHandle>();
  // An existing file only: a misspelt name must not leave a new empty database.
  const int rc = sqlite3_open_v2(kor::ResolveFileName(name).c_str(), &handle->db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK)
    Fail("Kan ikke \xE5pne databasen " + name + ": " + (handle->db ? sqlite3_errmsg(handle->db) : sqlite3_errstr(rc)));
  // Waits up to 5000 ms for a locked database before a step reports busy.
  sqlite3_busy_timeout(handle->db, 5000);
  handle_ = std::move(handle);
}

// ---------------------------------------------------------------------------
// Command

KOR_PUBLISH(TDbCommand) {
  p.Property("ActiveConnection", &TDbCommand::ActiveConnection);
  p.Property("CommandText", &TDbCommand::CommandText);
  p.Method("Execute", &TDbCommand::Execute);
}

// The first argument replaces CommandText unless it is empty or null. The second argument is used
// only when it is an array, and anything else is ignored without an error.
kor::Variant TDbCommand::Execute() {
  std::string sql = CommandText;
  std::vector<kor::Variant> values;
  if (ArgInfo().Count() >= 1 && !ArgInfo().Argument(0).IsEmptyOrNull()) sql = ArgInfo().Argument(0).ToString();
  if (ArgInfo().Count() >= 2) {
    const kor::Variant list = ArgInfo().Argument(1);
    if (list.IsArray()) values = list.Elements();
  }
  return Run(sql, values);
}

kor::Variant TDbCommand::Run(const std::string& sql, const std::vector<kor::Variant>& values) {
  auto* connection =
      ActiveConnection.IsEmptyOrNull() ? nullptr : dynamic_cast<TDbConnection*>(ActiveConnection.ToDispatch());
  if (!connection || !connection->Handle()) Fail("Kommandoen har ingen \xE5pen tilkobling");
  sqlite3* db = connection->Handle()->db;
  // Placeholders are renamed before the UTF-8 conversion, on the Windows-1252 text.
  const std::string text = kor::Win1252ToUtf8(NamePlaceholders(sql));
  sqlite3_stmt* statement = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &statement, &tail) != SQLITE_OK)
    Fail(kor::Utf8ToWin1252(sqlite3_errmsg(db)));
  // From here on, the guard finalizes the statement on every Fail.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(statement, sqlite3_finalize);
  // Text that holds only blanks or comments prepares to a null statement.
  if (!statement) Fail("Ingen SQL-setning");
  if (tail && !IsBlankOrComment(tail)) Fail("Bare \xE9n SQL-setning per kommando");
  // Value i is bound to ":penvik_p(i+1)". A value with no placeholder is skipped. A placeholder
  // with no value stays unbound, which SQLite treats as NULL.
  for (size_t i = 0; i < values.size(); ++i) {
    const int index = sqlite3_bind_parameter_index(statement, (":penvik_p" + std::to_string(i + 1)).c_str());
    if (index > 0) Bind(statement, index, values[i]);
  }
  auto data = std::make_shared<TDbColumnData>();
  const int columns = sqlite3_column_count(statement);
  for (int c = 0; c < columns; ++c) data->names.push_back(kor::Utf8ToWin1252(sqlite3_column_name(statement, c)));
  // Every row is read before returning. A step error throws, and the rows gathered so far are
  // thrown away.
  for (;;) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) Fail(kor::Utf8ToWin1252(sqlite3_errmsg(db)));
    std::vector<kor::Variant> row;
    for (int c = 0; c < columns; ++c) row.push_back(ColumnValue(statement, c));
    data->rows.push_back(std::move(row));
  }
  return kor::RefObjectToVariant(kor::MakeRef<TDbRecordset>(std::move(data)).get());
}

// ---------------------------------------------------------------------------
// Record set and fields

KOR_PUBLISH(TDbField) {
  p.Property("Name", &TDbField::Name);
  p.Property("Value", &TDbField::Value);
  p.Property("Visible", &TDbField::Visible);
}

KOR_PUBLISH(TDbFields) {
  p.Property("Count", &TDbFields::GetCount, nullptr);
  p.Method("Item", &TDbFields::Item);
}

int32_t TDbFields::GetCount() const { return data_ ? static_cast<int32_t>(data_->names.size()) : 0; }

// The index is checked against the column count. Past the last row, the field still gets its name,
// but Value stays empty.
kor::Variant TDbFields::Item() {
  const int32_t index = ArgInfo().Argument(0).ToInt32();
  if (!data_ || index < 0 || index >= GetCount()) Fail("Feltet finnes ikke: " + std::to_string(index));
  kor::TRef<TDbField> field = kor::MakeRef<TDbField>();
  field->Name = data_->names[static_cast<size_t>(index)];
  if (row_ < data_->rows.size()) field->Value = data_->rows[row_][static_cast<size_t>(index)];
  return kor::RefObjectToVariant(field.get());
}

KOR_PUBLISH(TDbRecordset) {
  p.Property("EOF", &TDbRecordset::GetEOF, nullptr);
  p.Method("MoveNext", &TDbRecordset::MoveNext);
  p.Property("Fields", &TDbRecordset::GetFields, nullptr);
}

bool TDbRecordset::GetEOF() const { return !data_ || row_ >= data_->rows.size(); }

kor::Variant TDbRecordset::MoveNext() {
  // Moving past the end throws instead of doing nothing.
  if (GetEOF()) Fail("Postsettet er slutt (EOF)");
  ++row_;
  return {};
}

// The Fields object copies the current row index, so Fields taken before MoveNext still reads the
// earlier row.
kor::Variant TDbRecordset::GetFields() { return kor::RefObjectToVariant(kor::MakeRef<TDbFields>(data_, row_).get()); }

// Each factory makes a new object for every creation by prog id.
void RegisterAdoClasses() {
  kor::RegisterOleClass("ADODB.Connection", [] { return kor::RefObjectToVariant(kor::MakeRef<TDbConnection>().get()); });
  kor::RegisterOleClass("ADODB.Command", [] { return kor::RefObjectToVariant(kor::MakeRef<TDbCommand>().get()); });
}

}  // namespace platform::db
