#pragma once
// DATABASE fields: a sample table in the field's old result becomes a table
// with one row per record of a statement's record set.
#include <array>
#include <cstdint>
#include <string>

#include "pdf/fields/PrivateCommands.h"
#include "pdf/source/RtfReaders.h"
#include "platform/db/RecordTables.h"

namespace pagrin {

// Splits a sample result into parts while it reads its tokens: part 0 the
// text before the table (with the rows skipped), parts 1 to 3 (4 with a
// footer) the table rows in order, the latest complete row always in the part
// before the last, and the last part what follows the table. Characters are
// kept only in parts 0 and 5; the sample cells keep their formatting.
class TabellFlettar : public TRTFReader {
  KOR_CLASS(TabellFlettar, TRTFReader)
 public:
  TabellFlettar() : TabellFlettar(false, 0) {}
  TabellFlettar(bool footer, int32_t skip);

  // Reads a whole result's RTF (the group's contents, without its braces).
  void Split(const std::string& rtf);
  void HandleToken(IRTFSource& source) override;

  std::array<std::string, 6> Parts;
  int32_t RowCounter;
  int32_t PartIndex = 0;
  int32_t LastPart;
};

// The "\cell" words of a row ("\cellx" does not count).
int32_t CountCells(const std::string& row);
// The row with every column's heading (columns 1 to n) in front of its cell.
std::string FillHeaderRow(const std::string& row, const TDbColumns& columns, int32_t n);
// Columns 1 to n bound to a record-set field take its value in the current record.
void FetchRow(platform::db::TRecordSetReader& records, TDbColumns& columns, int32_t n);
// The row with every column's value, as text under its picture, in front of
// its cell; data are escaped, never read as RTF.
std::string FillRowTemplate(const std::string& row, const TDbColumns& columns, int32_t n);
// A column's value as cell text: numbers and Booleans under a number
// picture, date-times under a date picture (or by what they hold).
std::string ColumnValueText(const kor::Variant& value, const std::string& format);

}  // namespace pagrin
