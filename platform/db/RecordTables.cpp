/*
 * Reads record sets only through late-bound calls, so any dispatch object that answers "EOF",
 * "MoveNext" and "Fields" will do. OpenQuery builds a connection and a command by prog id and
 * executes the SQL. QueryFirstRecord binds values taken from a data object, runs the statement and
 * hands each field of the first record to a callback. The cell helpers find \cell control words in
 * an RTF table row and insert texts before them, marking which parts were inserted.
 */
#include "platform/db/RecordTables.h"

#include "library/objects/Dispatch.h"
#include "library/core/KorError.h"
#include "library/text/RtfText.h"
#include "library/script/SqlParameters.h"
#include "platform/db/AdoObjects.h"

namespace platform::db {

TRecordSetReader::TRecordSetReader(const kor::Variant& set) : set_(set) {
  if (set_.IsEmptyOrNull() || !set_.ToDispatch()) throw kor::EKorError("Ingen postsett");
}

// Each call asks the object again, so the answer follows MoveNext.
bool TRecordSetReader::Eof() { return kor::DispCall(set_.ToDispatch(), "EOF").ToBoolean(); }

void TRecordSetReader::MoveNext() { kor::DispCall(set_.ToDispatch(), "MoveNext"); }

// Fields is fetched again on every call, so the field comes from the current row.
kor::Variant TRecordSetReader::Field(int32_t index) {
  const kor::Variant fields = kor::DispCall(set_.ToDispatch(), "Fields");
  return kor::DispCall(fields.ToDispatch(), "Item", {kor::Variant(index)});
}

int32_t TRecordSetReader::FieldCount() {
  return kor::DispCall(kor::DispCall(set_.ToDispatch(), "Fields").ToDispatch(), "Count").ToInt32();
}

std::string TRecordSetReader::Name(int32_t index) {
  return kor::DispCall(Field(index).ToDispatch(), "Name").ToString();
}

kor::Variant TRecordSetReader::Value(int32_t index) { return kor::DispCall(Field(index).ToDispatch(), "Value"); }

// "Visible" is optional: when the call fails with an EKorError, the field counts as visible.
bool TRecordSetReader::Visible(int32_t index) {
  try {
    return kor::DispCall(Field(index).ToDispatch(), "Visible").ToBoolean();
  } catch (const kor::EKorError&) {
    return true;
  }
}

// The classes are registered first so that both prog ids resolve.
kor::Variant OpenQuery(const std::string& connectionText, const std::string& sql,
                       const std::vector<kor::Variant>& values) {
  RegisterAdoClasses();
  const kor::Variant connection = kor::CreateOleObjectByProgId("ADODB.Connection");
  kor::DispCall(connection.ToDispatch(), "Open", {kor::Variant(connectionText)});
  const kor::Variant command = kor::CreateOleObjectByProgId("ADODB.Command");
  kor::DispPut(command.ToDispatch(), "ActiveConnection", connection);
  kor::DispPut(command.ToDispatch(), "CommandText", kor::Variant(sql));
  // With no values, Execute runs CommandText. Otherwise the SQL is passed again as the first
  // argument, ahead of the values.
  if (values.empty()) return kor::DispCall(command.ToDispatch(), "Execute");
  return kor::DispCall(command.ToDispatch(), "Execute", {kor::Variant(sql), kor::Variant(values)});
}

void QueryFirstRecord(kor::IDispatch* command, const std::string& sql, kor::IDispatch* data,
                      const std::function<void(const std::string& name, const kor::Variant& value)>& setMember,
                      const std::string& marks) {
  std::string statement = sql;
  // Each byte of value 146 becomes an apostrophe unless `marks` has a nonzero mark at the same
  // index, which keeps it as it is.
  for (size_t i = 0; i < statement.size(); ++i)
    if (static_cast<unsigned char>(statement[i]) == 146 && !(i < marks.size() && marks[i] != '\0')) statement[i] = '\'';
  const kor::TBoundSql bound = kor::BindSqlValues(statement, marks, [data](const std::string& name) {
    return kor::SqlMemberText(data, name);
  });
  std::vector<kor::Variant> values;
  for (const std::string& value : bound.Values) values.emplace_back(value);
  // Every bound value is passed as a text variant.
  TRecordSetReader records(kor::DispCall(command, "Execute", {kor::Variant(bound.Sql), kor::Variant(values)}));
  // An empty result sets no member. Only the first record is used.
  if (records.Eof()) return;
  const int32_t count = records.FieldCount();
  for (int32_t i = 0; i < count; ++i) setMember(records.Name(i), records.Value(i));
}

std::string EscapeDataText(const std::string& text) {
  return kor::EscapeRtfText(text, {kor::RtfLineEnds::LineAtLf, kor::RtfControlBytes::Kept});
}

namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

std::vector<size_t> CellPositions(const std::string& row) {
  std::vector<size_t> positions;
  for (size_t at = row.find("\\cell"); at != std::string::npos; at = row.find("\\cell", at + 5)) {
    // A backslash before is an escaped one only when an odd run of them ends there.
    size_t run = 0;
    while (run < at && row[at - 1 - run] == '\\') ++run;
    if (run % 2 == 1) continue;
    // A letter after the match means a longer control word such as "\cellx", which is not a cell
    // end.
    if (at + 5 < row.size() && IsLetter(row[at + 5])) continue;
    positions.push_back(at);
  }
  return positions;
}

std::string InsertBeforeCells(const std::string& row, const std::vector<std::string>& texts) {
  return InsertValuesBeforeCells(row, texts).Text;
}

// Text n goes, marked, in front of cell n. Row "A\cell B\cell\row" with texts {"1","2"} gives
// "A1\cell B2\cell\row". Extra texts are dropped, and cells beyond the last text get nothing.
kor::MarkedText InsertValuesBeforeCells(const std::string& row, const std::vector<std::string>& texts) {
  const std::vector<size_t> cells = CellPositions(row);
  kor::MarkedText result;
  size_t from = 0;
  for (size_t n = 0; n < cells.size(); ++n) {
    result.Append(std::string_view(row).substr(from, cells[n] - from), false);
    if (n < texts.size()) result.Append(texts[n], true);
    from = cells[n];
  }
  result.Append(std::string_view(row).substr(from), false);
  return result;
}

}  // namespace platform::db
