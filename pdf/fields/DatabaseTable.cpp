// DATABASE fields and the table merge.
#include "pdf/fields/DatabaseTable.h"

#include <algorithm>
#include <cmath>

#include "pdf/fields/FieldCalc.h"
#include "library/dates/FormatPictures.h"
#include "library/files/KorLog.h"
#include "library/text/KorText.h"
#include "library/script/SqlParameters.h"
#include "library/text/Win1252.h"

namespace pagrin {

namespace {

// ASCII letters only; tells a control word such as \par from a control symbol such as \~.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A token as RTF; a control word always ends in its delimiter, so a value put
// in front of the next cell never becomes the word's parameter.
std::string TokenRtf(const TRTFSymbolDescriptor& token) {
  kor::MemoryStream stream;
  WriteToken(token, stream);
  std::string text = stream.Data();
  const std::string_view source = token.Source();
  // The delimiter is added only when the writer did not already end the word with a space;
  // characters and control symbols come back as written.
  if (token.Kind == rtWord && source.size() > 1 && IsLetter(source[1]) && !text.empty() && text.back() != ' ')
    text += ' ';
  return text;
}

bool IsNumberType(kor::VarTypeCode type) {
  return (type >= kor::varSmallint && type <= kor::varCurrency) || type == kor::varInt64;
}

// The data row template: the row before the last while records follow, the
// last row for the last record.
int32_t ChooseRowTemplate(int32_t lastPart, bool more) {
  // Example: with no footer and a table of four or more rows, last is 4, so records use part 2 and
  // the final record part 3. A one-row table gives last 2, and every record uses part 1, the only
  // row.
  return more ? std::min(std::max(lastPart - 1, 1), 2) : std::max(lastPart - 1, 1);
}

// The column that takes record-set field `ordinal`: one bound to it by number,
// else by name, else (for a visible field) a free column or a new one; 0 none.
size_t FindColumn(platform::db::TRecordSetReader& records, TDbColumns& columns, int32_t ordinal,
                  const std::string& name) {
  for (size_t j = 1; j < columns.size(); ++j)
    if (columns[j].Ordinal == ordinal) return j;
  const std::string upper = kor::UpperCase1252(name);
  for (size_t j = 1; j < columns.size(); ++j)
    if (!columns[j].Name.empty() && columns[j].Name == upper) return j;
  if (!records.Visible(ordinal - 1)) return 0;
  for (size_t j = 1; j < columns.size(); ++j)
    if (columns[j].Ordinal == 0 && columns[j].Name.empty() && columns[j].Value.IsEmptyOrNull()) return j;
  // A new column is appended past the end; rows write only columns 1 to n, so a column beyond n
  // gets an ordinal but no cell.
  columns.resize(std::max<size_t>(columns.size(), 1) + 1);
  return columns.size() - 1;
}

void MapColumns(platform::db::TRecordSetReader& records, TDbColumns& columns) {
  const int32_t count = records.FieldCount();
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = records.Name(i);
    const size_t at = FindColumn(records, columns, i + 1, name);
    if (at == 0) continue;
    columns[at].Ordinal = i + 1;
    if (columns[at].Heading.empty()) columns[at].Heading = name;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TabellFlettar

KOR_PUBLISH(TabellFlettar) {}

// RowCounter starts at minus the rows to skip and reaches 0 at the \row of the last skipped row.
// With a footer the splitter keeps one more part, the footer row, before the text after the table.
TabellFlettar::TabellFlettar(bool footer, int32_t skip) : RowCounter(-skip), LastPart(footer ? 5 : 4) {
  KeepStarred = true;
}

void TabellFlettar::Split(const std::string& rtf) {
  kor::MemoryStream stream("{" + rtf + "}");
  TRtfStreamtokenizer tokenizer(stream, true);
  tokenizer.NextToken();  // "{"
  ReadGroup(tokenizer);
}

void TabellFlettar::HandleToken(IRTFSource& source) {
  const TRTFSymbolDescriptor& token = source.CurrentToken();
  if (token.Kind == rtChar) {
    // Plain text is kept only before the table (part 0) and in part 5; the template rows keep
    // their control words and groups, not their cell text.
    if (PartIndex == 0 || PartIndex == 5) Parts[static_cast<size_t>(PartIndex)] += token.Source();
    return;
  }
  const std::string word = token.Kind == rtWord ? token.ControlWordName() : std::string();
  // Skipped rows stay in part 0, because this move needs RowCounter at 0 or above.
  if (word == "trowd" && PartIndex == 0 && RowCounter >= 0) PartIndex = 1;
  Parts[static_cast<size_t>(PartIndex)] += TokenRtf(token);
  // Each \row past the skipped ones opens the next part. Once LastPart is reached, every further
  // row replaces part LastPart - 1, so that part ends as the table's final row and part LastPart
  // as what follows it.
  if (word != "row" || ++RowCounter < 0) return;
  if (PartIndex < LastPart) {
    ++PartIndex;
  } else {
    Parts[static_cast<size_t>(LastPart - 1)] = std::move(Parts[static_cast<size_t>(LastPart)]);
    Parts[static_cast<size_t>(LastPart)].clear();
  }
}

// ---------------------------------------------------------------------------
// Rows

int32_t CountCells(const std::string& row) { return static_cast<int32_t>(platform::db::CellPositions(row).size()); }

std::string FillHeaderRow(const std::string& row, const TDbColumns& columns, int32_t n) {
  std::vector<std::string> texts;
  for (int32_t i = 1; i <= n; ++i) texts.push_back(EscapeDataText(columns[static_cast<size_t>(i)].Heading));
  return platform::db::InsertBeforeCells(row, texts);
}

void FetchRow(platform::db::TRecordSetReader& records, TDbColumns& columns, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    tDBColrec& column = columns[static_cast<size_t>(i)];
    // Columns bound to no record-set field keep whatever Value they held.
    if (column.Ordinal > 0) column.Value = records.Value(column.Ordinal - 1);
  }
}

std::string ColumnValueText(const kor::Variant& value, const std::string& format) {
  const kor::VarTypeCode type = value.Type();
  if (IsNumberType(type) && !format.empty()) return kor::FormatNumberPicture(format, value.ToDouble());
  if (type == kor::varDate) {
    const double moment = value.ToDouble();
    std::string picture = format;
    // Without a picture the value chooses one: day 0 shows only the time, a whole day only the
    // date, and 45000.5, which has a fraction, shows date and time.
    if (picture.empty()) {
      const double day = std::trunc(moment);
      if (day == 0)
        picture = "hh.nn";
      else if (std::fabs(moment - day) < 1e-10)
        picture = "DD.MM.YYYY";
      else
        picture = "DD.MM.YYYY \"kl.\" hh.nn";
    }
    return kor::FormatDateTimePicture(picture, moment);
  }
  if (type == kor::varBoolean && !format.empty())
    return kor::FormatNumberPicture(format, value.ToBoolean() ? -1 : 0);
  return value.IsEmptyOrNull() ? std::string() : value.ToString();
}

std::string FillRowTemplate(const std::string& row, const TDbColumns& columns, int32_t n) {
  std::vector<std::string> texts;
  for (int32_t i = 1; i <= n; ++i) {
    const tDBColrec& column = columns[static_cast<size_t>(i)];
    try {
      texts.push_back(EscapeDataText(ColumnValueText(column.Value, column.Format)));
    } catch (const std::exception& e) {
      // One cell that cannot be written stays empty; the row goes on.
      kor::Log("DATABASE: kolonne " + std::to_string(i) + ": " + e.what());
      texts.emplace_back();
    }
  }
  return platform::db::InsertBeforeCells(row, texts);
}

// ---------------------------------------------------------------------------
// The calculator's DATABASE fields

kor::Variant TCompatibleFieldCalculator::RunDatabaseQuery(IFieldInstruction& instruction) {
  // ":Name" references take the data object's members as bound values.
  const kor::TBoundSql bound = kor::SubstituteSqlParameters(instruction.SwitchValue('s'), DataObject());
  std::vector<kor::Variant> values;
  for (const std::string& value : bound.Values) values.emplace_back(value);
  // Without a SqlCommand object the query runs through OpenQuery with the \c value. With one, its
  // Execute method gets the SQL and the bound values as an array.
  if (SqlCommand.IsEmptyOrNull()) return platform::db::OpenQuery(instruction.SwitchValue('c'), bound.Sql, values);
  return kor::DispCall(SqlCommand.ToDispatch(), "Execute", {kor::Variant(bound.Sql), kor::Variant(values)});
}

std::string TCompatibleFieldCalculator::MergeTable(platform::db::TRecordSetReader& records, bool header,
                                                   IFieldInstruction& instruction, const std::string& sample) {
  int32_t skip = 0;
  // \o with a number skips that many rows, \o without one skips one, and no \o skips none; a
  // negative count becomes 0 below.
  if (!kor::TryTextToInt32(instruction.SwitchValue('o'), skip)) skip = instruction.HasSwitch('o') ? 1 : 0;
  const bool footer = instruction.HasSwitch('u');
  kor::TRef<TabellFlettar> splitter = kor::MakeRef<TabellFlettar>(footer, std::max(skip, 0));
  splitter->Split(sample);
  std::array<std::string, 6>& parts = splitter->Parts;
  int32_t last = splitter->PartIndex;
  // Example: with a footer PartIndex ends at 5, so last becomes 4, and part 4 holds the footer row
  // followed by the text after the table.
  if (footer && last >= 1) {
    // The footer row and the text after the table go out together.
    --last;
    parts[static_cast<size_t>(last)] += parts[static_cast<size_t>(last) + 1];
  }
  // The first template row fixes the column count n; columns gets n + 1 entries because index 0 is
  // unused.
  const int32_t n = CountCells(parts[1]);
  TDbColumns& columns = *DbColumns;
  if (columns.size() < static_cast<size_t>(n) + 1) columns.resize(static_cast<size_t>(n) + 1);
  MapColumns(records, columns);
  std::string result = parts[0];
  if (header) result += FillHeaderRow(parts[1], columns, n);
  // PartIndex 0 means the sample gave no row past the skipped ones, so there is no row template;
  // the error text becomes the field result.
  if (last < 1) throw kor::EKorError("Operation aborted");
  while (!records.Eof()) {
    FetchRow(records, columns, n);
    // Moving on before filling lets Eof tell whether this record was the last, which selects the
    // last-row template.
    records.MoveNext();
    result += FillRowTemplate(parts[static_cast<size_t>(ChooseRowTemplate(last, !records.Eof()))], columns, n);
  }
  result += parts[static_cast<size_t>(last)];
  return result;
}

bool TCompatibleFieldCalculator::DatabaseField(IFieldInstruction& instruction, TRTFFieldReader& fieldReader) {
  if (!AllowDatabase) {
    // The field result is left untouched; the column bindings are still cleared, as after every
    // field.
    kor::Log("DATABASE: databaser er ikke tillatt i denne konverteringen; feltet beholder sitt gamle resultat");
    DbColumns->clear();
    return true;
  }
  std::string result;
  try {
    const bool header = instruction.HasSwitch('h');
    // With a \d value no query runs, and the result written below starts from an empty text.
    if (instruction.SwitchValue('d').empty()) {
      platform::db::TRecordSetReader records(RunDatabaseQuery(instruction));
      result = MergeTable(records, header, instruction, fieldReader.fldrslt ? fieldReader.fldrslt->Rtf() : "");
    }
  } catch (const std::exception& e) {
    // Any error in the query or the merge replaces the whole table with a bold message carrying
    // the escaped error text.
    result = "{\\b ### Feil i DATABASE: " + EscapeDataText(e.what()) + "!!!!}";
  }
  if (fieldReader.fldrslt) fieldReader.fldrslt->SetRtf(BalanceBraces(result));
  // Bindings last for one field only; the next DATABASE field maps its columns anew.
  DbColumns->clear();
  return true;
}

}  // namespace pagrin
