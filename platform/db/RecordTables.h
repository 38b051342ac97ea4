#pragma once
// What both template engines' DATABASE tables share: the record set read
// late-bound (ours or a caller's command's), a statement run on a connection
// named by a template, and the "\cell" words of a sample row that values go in
// front of.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "library/text/MarkedText.h"
#include "library/objects/Variant.h"

namespace platform::db {

// A record set as templates reach it: "EOF", "MoveNext", "Fields".
class TRecordSetReader {
 public:
  // Raises when the value is no object.
  explicit TRecordSetReader(const kor::Variant& set);
  bool Eof();
  void MoveNext();
  int32_t FieldCount();
  std::string Name(int32_t index);
  kor::Variant Value(int32_t index);
  // True also when the field cannot say.
  bool Visible(int32_t index);

 private:
  kor::Variant Field(int32_t index);
  kor::Variant set_;
};

// Opens the connection that `connectionText` names ("ADODB.Connection") and
// runs one statement on it ("ADODB.Command") with `values` bound to ?1, ?2 ...;
// the record set. The connection is released with the record set's last user.
kor::Variant OpenQuery(const std::string& connectionText, const std::string& sql,
                       const std::vector<kor::Variant>& values = {});

// PRIVATE SQL of both engines: runs `sql` through a caller's SQL command
// object ("Execute" with the statement and the list of its values), its
// ":Name" parameters bound to `data`'s members (none without data) and the
// byte 146 read as an apostrophe. Each field of the first record goes to
// `setMember` by name, its value as read (Null included); no record, no call.
// `marks` says which bytes of the SQL came from values (kor::MarkedText):
// those are bound too, never read as SQL.
void QueryFirstRecord(kor::IDispatch* command, const std::string& sql, kor::IDispatch* data,
                      const std::function<void(const std::string& name, const kor::Variant& value)>& setMember,
                      const std::string& marks = {});

// Data as RTF characters: "\", "{" and "}" escaped, line feeds as "\line ";
// never passed through as RTF, whatever it starts with.
std::string EscapeDataText(const std::string& text);

// Offsets of the "\cell" words of a row's RTF ("\cellx" and an escaped
// backslash before "cell" do not count).
std::vector<size_t> CellPositions(const std::string& row);
// The row with texts[n] in front of its n-th "\cell" word; cells beyond the
// texts stay as they are.
std::string InsertBeforeCells(const std::string& row, const std::vector<std::string>& texts);
// InsertBeforeCells with the texts marked as values' text.
kor::MarkedText InsertValuesBeforeCells(const std::string& row, const std::vector<std::string>& texts);

}  // namespace platform::db
