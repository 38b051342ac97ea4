#pragma once
// The columns of the next table merge, prepared by the template's DBFMT and
// DBCOL commands and emptied after every DATABASE field.
#include <cstdint>
#include <string>
#include <vector>

#include "library/objects/Variant.h"

namespace report {

struct tDBColrec {
  int32_t SourceField = 0;  // 1-based record-set field; 0 when none
  std::string ColumnName;   // a record-set field name in upper case
  kor::Variant CellValue = kor::Variant::Null();
  double ColumnSum = 0;
  std::string ColumnCaption;
  std::string ColumnFormat;

  bool IsFree() const { return CellValue.IsNull() && SourceField == 0 && ColumnName.empty(); }
};

// Column numbers a template may name: a number beyond is ignored rather than
// growing the table.
inline constexpr int32_t kMaxColumns = 40;

// Process-wide; entry 0 exists but is never written to a row.
std::vector<tDBColrec>& ColumnTable();
// Grows the table to hold index n.
void EnsureColumn(int32_t n);

}  // namespace report
