// DATABASE fields and the table merge.
#include "report/fields/DatabaseFields.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "library/objects/Dispatch.h"
#include "library/dates/FormatPictures.h"
#include "library/text/KorText.h"
#include "library/script/SqlParameters.h"
#include "library/text/Win1252.h"
#include "platform/db/RecordTables.h"
#include "report/fields/ColumnTable.h"
#include "report/fields/FieldComputer.h"

namespace report {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

using platform::db::CellPositions;
using platform::db::InsertValuesBeforeCells;
using RecordSet = platform::db::TRecordSetReader;

struct MergeOptions {
  int32_t maxRows = INT32_MAX;
  bool header = false;
  bool emptyWithoutRows = false;
  bool keepLastRow = false;
  int32_t fixedRows = 0;
};

// One column's value as cell text; numbers are summed.
std::string CellValueText(tDBColrec& column) {
  const kor::Variant& value = column.CellValue;
  const kor::VarTypeCode type = value.Type();
  // Only the type codes from varSmallint to varCurrency count as numbers. Every emitted cell adds
  // its value to ColumnSum, but header captions never do.
  if (type >= kor::varSmallint && type <= kor::varCurrency) {
    const double number = value.ToDouble();
    column.ColumnSum += number;
    if (!column.ColumnFormat.empty()) return kor::FormatNumberPicture(column.ColumnFormat, number);
    return VariantText(value);
  }
  if (type == kor::varDate) {
    const double date = value.ToDouble();
    std::string picture = column.ColumnFormat;
    if (picture.empty()) {
      // Without a format, the picture follows the value. A whole value such as 45000.0 shows the
      // date only, an integer part of 0 such as 0.5 shows the time only, and 45000.5 shows both.
      if (std::fabs(date - std::floor(date)) < 1e-10)
        picture = "DD.MM.YYYY";
      else if (std::floor(date) == 0)
        picture = "hh.nn";
      else
        picture = "DD.MM.YYYY \"kl.\" hh.nn";
    }
    return kor::FormatDateTimePicture(picture, date);
  }
  if (type == kor::varBoolean && !column.ColumnFormat.empty())
    return kor::FormatNumberPicture(column.ColumnFormat, value.ToBoolean() ? -1 : 0);
  return VariantText(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// TabellFlettar

TabellFlettar::TabellFlettar(kor::Stream& sample, bool keepLastRow, int32_t fixedRows)
    : RowCounter(-fixedRows), PartLimit(keepLastRow ? 5 : 4) {
  FRawSymbols = true;
  // Parsing in the constructor fills TemplateParts and PartIndex before the merger reads them.
  ParseStream(sample);
}

void TabellFlettar::HandleToken(rtf::TRtfTokenizer& tokenizer) {
  TemplateParts[static_cast<size_t>(PartIndex)] += tokenizer.Text();
}

bool TabellFlettar::HandleControl(rtf::TRtfTokenizer& tokenizer) {
  const std::string& symbol = tokenizer.Text();
  if (tokenizer.Kind() == rtf::tkControl && symbol.size() == 2 &&
      (symbol[1] == '\'' || symbol[1] == '{' || symbol[1] == '}' || symbol[1] == '\\')) {
    // An escaped character (\'f8 with its two digits) is text: kept only
    // where text is kept, never split into a row.
    std::string escape = symbol;
    if (symbol[1] == '\'') {
      escape += static_cast<char>(tokenizer.NextChar());
      escape += static_cast<char>(tokenizer.NextChar());
    }
    // Escapes in the sample rows are dropped, so cell text never reaches a row template.
    if (PartIndex == 0 || PartIndex == 5) TemplateParts[static_cast<size_t>(PartIndex)] += escape;
    return true;
  }
  const bool word = tokenizer.Kind() == rtf::tkControl && tokenizer.Text().size() > 1 && IsLetter(tokenizer.Text()[1]);
  // RowCounter starts at -fixedRows. With fixedRows 2, the first two \row words only bring the
  // counter to 0, so those fixed rows stay in part 0 and the next \trowd opens part 1.
  if (word && tokenizer.WordName() == "trowd" && PartIndex == 0 && RowCounter >= 0) PartIndex = 1;
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.WordName() == "bin") tokenizer.ReadBinToken();
  std::string& part = TemplateParts[static_cast<size_t>(PartIndex)];
  part += tokenizer.Text();
  // The trailing space ends the control word so that following text cannot run into it.
  if (word && tokenizer.Text().back() != ' ') part += ' ';
  if (tokenizer.Kind() == rtf::tkBinary && tokenizer.BinData()) part += tokenizer.BinData()->Data();
  if (word && tokenizer.WordName() == "row") {
    if (++RowCounter >= 0) {
      // Trace with limit 4: the first three rows fill parts 1 to 3, and from then on every row
      // completes in part 4, is moved into part 3, and part 4 is emptied.
      if (PartIndex < PartLimit) {
        ++PartIndex;
      } else {
        // The part below the limit always holds the latest complete row.
        TemplateParts[static_cast<size_t>(PartLimit - 1)] = TemplateParts[static_cast<size_t>(PartLimit)];
        TemplateParts[static_cast<size_t>(PartLimit)].clear();
      }
    }
  }
  return true;
}

void TabellFlettar::HandleText(rtf::TRtfTokenizer& tokenizer) {
  // Plain text is kept only before the table or in part 5, so the sample rows become templates
  // with empty cells.
  if (PartIndex == 0 || PartIndex == 5)
    TemplateParts[static_cast<size_t>(PartIndex)] += static_cast<char>(tokenizer.TextByte());
}

// ---------------------------------------------------------------------------
// The table merge

namespace {

// A record set read into the table of a sample.
class TableMerger {
 public:
  TableMerger(RecordSet& set, const MergeOptions& options) : set_(set), options_(options) {}

  // The merged table, its cells marked as values; the sums go to `publish`
  // also when the merge fails after the columns were mapped.
  kor::MarkedText TableMerge(rtf::TRtfStringStream& sample, const std::function<void(int32_t, double)>& publish);

 private:
  void MapColumns();
  const std::string& ChooseRowTemplate(bool more) const {
    // For example, with last_ 4, middle records use part 2 and the final record uses part 3. With
    // last_ 2, both use part 1. Part 1 otherwise serves the header.
    return parts_[static_cast<size_t>(more ? std::min(std::max(last_ - 1, 1), 2) : std::max(last_ - 1, 1))];
  }
  void ReadRow();
  void EmitRow(const std::string& row, kor::MarkedText& out);

  RecordSet& set_;
  const MergeOptions& options_;
  std::array<std::string, 6> parts_;
  int32_t last_ = 0;  // the final part of the split
  int32_t cells_ = 0;
};

void TableMerger::MapColumns() {
  // For each 1-based record-set field, the last column whose SourceField or upper-case name
  // matches wins. A visible field with no match takes the first free column, or a new one while
  // the size is at most kMaxColumns. Any other field lands on column 0, which is never emitted.
  // The field name becomes the caption unless DBCOL gave one.
  std::vector<tDBColrec>& columns = ColumnTable();
  const int32_t fieldCount = set_.FieldCount();
  for (int32_t i = 1; i <= fieldCount; ++i) {
    const std::string name = set_.Name(i - 1);
    const std::string upper = kor::UpperCase1252(name);
    int32_t match = -1;
    for (int32_t j = 1; j < static_cast<int32_t>(columns.size()); ++j)
      if (columns[static_cast<size_t>(j)].SourceField == i || columns[static_cast<size_t>(j)].ColumnName == upper)
        match = j;
    if (match < 0 && set_.Visible(i - 1)) {
      for (int32_t j = 1; j < static_cast<int32_t>(columns.size()) && match < 0; ++j)
        if (columns[static_cast<size_t>(j)].IsFree()) match = j;
      if (match < 0 && static_cast<int32_t>(columns.size()) <= kMaxColumns) {
        match = static_cast<int32_t>(columns.size());
        EnsureColumn(match);
      }
    }
    if (match < 0) match = 0;
    tDBColrec& column = columns[static_cast<size_t>(match)];
    column.SourceField = i;
    if (column.ColumnCaption.empty()) column.ColumnCaption = name;
  }
}

void TableMerger::ReadRow() {
  std::vector<tDBColrec>& columns = ColumnTable();
  // Only columns 1 to cells_ are read, because a row template has no room for more.
  for (int32_t n = 1; n <= cells_; ++n) {
    tDBColrec& column = columns[static_cast<size_t>(n)];
    if (column.SourceField > 0) column.CellValue = set_.Value(column.SourceField - 1);
  }
}

void TableMerger::EmitRow(const std::string& row, kor::MarkedText& out) {
  std::vector<std::string> texts;
  for (int32_t n = 1; n <= cells_; ++n) texts.push_back(platform::db::EscapeDataText(CellValueText(ColumnTable()[static_cast<size_t>(n)])));
  out.Append(InsertValuesBeforeCells(row, texts));
}

kor::MarkedText TableMerger::TableMerge(rtf::TRtfStringStream& sample, const std::function<void(int32_t, double)>& publish) {
  TabellFlettar split(sample, options_.keepLastRow, options_.fixedRows);
  parts_ = split.TemplateParts;
  last_ = split.PartIndex;
  // With keepLastRow, the last complete sample row joins the closing part, so it is written once,
  // unfilled, after the merged rows.
  if (options_.keepLastRow && last_ >= 1) {
    --last_;
    parts_[static_cast<size_t>(last_)] += parts_[static_cast<size_t>(last_ + 1)];
  }
  // The cell count comes from the first sample row, and EnsureColumn makes indices 1 to cells_
  // valid.
  cells_ = static_cast<int32_t>(CellPositions(parts_[1]).size());
  EnsureColumn(cells_);
  MapColumns();
  std::vector<tDBColrec>& columns = ColumnTable();
  for (int32_t n = 1; n <= cells_; ++n) columns[static_cast<size_t>(n)].ColumnSum = 0;
  auto publishSums = [&] {
    for (int32_t n = 1; n <= cells_; ++n) publish(n, columns[static_cast<size_t>(n)].ColumnSum);
  };
  kor::MarkedText text(parts_[0], false);
  int32_t rows = 0;
  try {
    if (options_.header) {
      std::vector<std::string> captions;
      for (int32_t n = 1; n <= cells_; ++n) captions.push_back(platform::db::EscapeDataText(columns[static_cast<size_t>(n)].ColumnCaption));
      text.Append(InsertValuesBeforeCells(parts_[1], captions));
    }
    // The header may already be appended, but the caller replaces the whole result with error
    // text.
    if (last_ < 1) throw kor::EKorError("Malen har ingen tabellrad");
    // Each record is read one step ahead, so its template is chosen knowing whether another
    // follows. For example, with maxRows 2 and five records, records 1 and 2 are emitted. A
    // maxRows of 0 still emits the first record.
    if (!set_.Eof()) {
      ReadRow();
      ++rows;
      set_.MoveNext();
      std::string row = ChooseRowTemplate(!set_.Eof());
      while (rows < options_.maxRows && !set_.Eof()) {
        EmitRow(row, text);
        ReadRow();
        ++rows;
        set_.MoveNext();
        row = ChooseRowTemplate(!set_.Eof());
      }
      EmitRow(row, text);
    }
    text.Append(parts_[static_cast<size_t>(last_)], false);
  } catch (...) {
    publishSums();
    throw;
  }
  publishSums();
  // With \x and no records the field yields nothing, even though a header was built.
  return options_.emptyWithoutRows && rows == 0 ? kor::MarkedText() : text;
}

}  // namespace

// ---------------------------------------------------------------------------
// The DATABASE kind

kor::Variant TKHFieldComputer::AppDataRecordset(const std::string& name) {
  kor::Variant records = GetFData(name);
  // An empty or null member becomes a DATABASE error text through the caller.
  if (records.IsEmptyOrNull()) throw kor::EKorError("Ingen postsett i " + name);
  return records;
}

kor::Variant TKHFieldComputer::QueryRecordset(const kor::MarkedText& sql, const std::string& connectionText) {
  // ":Name" from the application data and the values standing in the SQL
  // travel beside the statement, as PRIVATE SQL's do.
  const kor::TBoundSql bound =
      kor::BindSqlValues(sql.Text, sql.Marks, [this](const std::string& name) { return SqlParameterText(name); });
  std::vector<kor::Variant> values;
  for (const std::string& value : bound.Values) values.emplace_back(value);
  const kor::Variant command = GetDefaultSQLCommand();
  // A default SQL command object runs the statement through its Execute dispatch, and gets the
  // values only when some were bound. Without that object, the query opens on the \c connection
  // text.
  if (!command.IsEmpty()) {
    if (values.empty()) return kor::DispCall(command.ToDispatch(), "Execute", {kor::Variant(bound.Sql)});
    return kor::DispCall(command.ToDispatch(), "Execute", {kor::Variant(bound.Sql), kor::Variant(values)});
  }
  return platform::db::OpenQuery(connectionText, bound.Sql, values);
}

std::string TKHFieldComputer::SqlParameterText(const std::string& name) {
  // Null application data passes a null dispatch.
  return kor::SqlMemberText(AppData.IsEmptyOrNull() ? nullptr : AppData.ToDispatch(), name);
}

void TKHFieldComputer::PublishColumnSum(const std::string& name, const std::string& value) {
  SetFData(name, kor::Variant(value));
}

kor::MarkedText DatabaseErrorText(const std::string& message) {
  kor::MarkedText text("{\\b ### Feil i DATABASE: ", false);
  text.Append(MergeValueAsRtf(message));
  text.Append("!!!!}", false);
  return text;
}

kor::MarkedText TKHFieldComputer::RunDatabaseField(const FieldAnalyzer& analyzer, rtf::TRtfStringStream& previous) {
  MergeOptions options;
  const std::string maxText = analyzer.SwitchValue('m', "");
  // \m applies only when its whole text parses as a number. Otherwise the row count is unlimited.
  if (!maxText.empty()) {
    int32_t n = 0;
    auto [end, ec] = std::from_chars(maxText.data(), maxText.data() + maxText.size(), n);
    if (ec == std::errc() && end == maxText.data() + maxText.size()) options.maxRows = n;
  }
  options.header = analyzer.HasSwitchLetter('h', true);
  options.emptyWithoutRows = analyzer.HasSwitchLetter('x', true);
  options.keepLastRow = analyzer.HasSwitchLetter('u', true);
  const std::string fixedText = analyzer.SwitchValue('o', "");
  int32_t fixed = 0;
  // For \o, a number gives that many fixed rows, with negatives clamped to 0. \o without a number
  // gives one fixed row.
  auto [end, ec] = std::from_chars(fixedText.data(), fixedText.data() + fixedText.size(), fixed);
  if (ec == std::errc() && !fixedText.empty())
    options.fixedRows = std::max(0, fixed);
  else
    options.fixedRows = analyzer.HasSwitchLetter('o', true) ? 1 : 0;

  kor::MarkedText result;
  try {
    // \d names an application data member that holds the record set. Without it, the \s statement
    // is run.
    const std::string member = analyzer.SwitchValue('d', "");
    RecordSet set(member.empty() ? QueryRecordset(analyzer.MarkedSwitchValue('s'), analyzer.SwitchValue('c', ""))
                                 : AppDataRecordset(member));
    TableMerger merger(set, options);
    result = merger.TableMerge(previous, [&](int32_t n, double sum) {
      // Each sum is formatted with an empty picture and stored as Sum_Col_n, where n is the
      // 1-based cell.
      PublishColumnSum("Sum_Col_" + std::to_string(n), kor::FormatNumberPicture("", sum));
    });
  } catch (const std::exception& e) {
    // Only std::exception is caught, and its message becomes the field's result.
    result = DatabaseErrorText(e.what());
  }
  // The table is cleared after every field, success or failure, so DBFMT and DBCOL settings reach
  // only the next table.
  ColumnTable().clear();
  return result;
}

bool TKHFieldComputer::DatabaseField(const FieldAnalyzer& analyzer, rtf::TRtfStringStream& previous,
                                     kor::MarkedText& result) {
  result = RunDatabaseField(analyzer, previous);
  return true;
}

}  // namespace report
