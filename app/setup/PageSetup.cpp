/*
 * Keeps a setup page's values as a table of records by fields, each value held in stored form and
 * turned into internal form through the field's internal mask on every read and write. Loading
 * runs LoadSetupKeys for the page's own keys and then AfterLoad, which fits number masks to their
 * limits, fills the records from defaults, loads saved data, syncs connected pages, builds pop-up
 * groups and notes which fields started filled. Values are addressed as "FIELD", or as "FIELD#n"
 * on a multi-record page, and SetValue writes to the record and then to the grid or window showing
 * it. Lines in the form "name#index=value" are read in through SetValues and checked by the Line*
 * tests. The destructor saves the data, lets go of the window, unlinks the page from its connected
 * pages and removes it from SetupList.
 */
#include "app/setup/PageSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "screen/forms/KorForm.h"
#include "screen/grids/KorGrid.h"
#include "library/files/KorIni.h"
#include "screen/panel/KorPanel.h"
#include "library/text/KorText.h"
#include "screen/core/KorValid.h"
#include "screen/core/FastEditRules.h"
#include "app/setup/ExprCompiler.h"
#include "screen/panel/KorWin.h"
#include "app/setup/PageGroups.h"
#include "app/setup/SetupList.h"
#include "library/text/Win1252.h"

namespace penvik {

namespace {

// ConnectTo names past this many are ignored.
constexpr int kMaxConnections = 100;

// Names match when CompareText1252 returns 0, the same test used for connected page names
// elsewhere in this file.
bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return kor::CompareText1252(n, name) == 0; });
}

// Splits on CR, LF or CRLF, keeping blank lines in between: "A=1\r\n\r\nB=2" gives "A=1", "" and
// "B=2". A final break adds no empty line.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end;
    // Only one CR and then one LF are skipped, so CRLF is a single break while "\r\r" leaves an
    // empty line between.
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

// Splits "SUM#3 = 10" into name "SUM", index "#3" with its hash kept, and value "10". A '#' after
// the '=' belongs to the value. A line without '=' gives an empty value and is all name and index.
void SplitNameIndexValue(const std::string& line, std::string& name, std::string& index, std::string& value) {
  std::size_t equals = line.find('=');
  std::size_t end = equals == std::string::npos ? line.size() : equals;
  std::size_t hash = line.find('#');
  // A hash counts as the start of an index only when it stands before the '='.
  if (hash != std::string::npos && hash < end) {
    name = kor::TrimSpaces(line.substr(0, hash));
    index = kor::TrimSpaces(line.substr(hash, end - hash));
  } else {
    name = kor::TrimSpaces(line.substr(0, end));
    index.clear();
  }
  value = equals == std::string::npos ? std::string() : kor::TrimSpaces(line.substr(equals + 1));
}

// Does not split off an index, so "SUM#3=10" gives the name "SUM#3". Without an '=', substr(0,
// npos) makes the whole line the name.
void SplitNameValue(const std::string& line, std::string& name, std::string& value) {
  std::size_t equals = line.find('=');
  name = kor::TrimSpaces(line.substr(0, equals));
  value = equals == std::string::npos ? std::string() : kor::TrimSpaces(line.substr(equals + 1));
}

// ---- Construction and binding ------------------------------------------------------

TPageSetup::TPageSetup(screen::TKorPanel* panel) { SetPanel(panel); }

// Saving comes first, while the records still exist. Its exceptions are swallowed because an
// exception leaving a destructor ends the program.
TPageSetup::~TPageSetup() {
  try {
    SavePageData();
  } catch (const std::exception&) {
    // A page going away cannot report more than SavePageData showed.
  }
  // The window may outlive the page on its panel; it calls the page no more.
  ReleaseWindow();
  // Each connected page drops this page's ItemPart from its ConnectTo list, which undoes the entry
  // SyncConnectedPages added there.
  for (const std::string& name : connectTo_) {
    TPageSetup* other = SetupList().FindPage(name);
    if (!other || other == this) continue;
    auto& list = other->connectTo_;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& n) { return kor::CompareText1252(n, ItemPart()) == 0; }),
               list.end());
  }
  records_.clear();
  SetupList().RemovePage(this);
}

// A null panel is stored without any check. An owner that is not a TKorForm only brings up a
// message, and the panel is kept anyway.
void TPageSetup::SetPanel(screen::TKorPanel* panel) {
  panel_ = panel;
  livePanel_ = panel;
  if (!panel) return;
  QWidget* owner = panel->Owner();
  if (!dynamic_cast<screen::TKorForm*>(owner))
    screen::ShowErrorMessage("Form not valid", "Retype " + (owner ? kor::Utf8ToWin1252(owner->objectName().toStdString())
                                                                  : std::string()) +
                                                   " to TKorForm or descendante!");
}

// The copy takes over only the two callbacks. Keys, items and values are not copied here.
std::unique_ptr<TFieldSetup> TPageSetup::NewParentCopy() const {
  auto copy = std::make_unique<TPageSetup>();
  copy->OnFieldSetup = OnFieldSetup;
  copy->onGetVariable_ = onGetVariable_;
  return copy;
}

// ---- Loading -------------------------------------------------------------------------

bool TPageSetup::LoadGlobals() {
  // The base globals load first. AutoCheck is off unless the key sets it.
  bool ok = TFieldSetup::LoadGlobals();
  autoCheck_ = ReadBool("AutoCheck", false);
  return ok;
}

bool TPageSetup::LoadSetupKeys() {
  if (!TFieldSetup::LoadSetupKeys()) return false;
  // RecordCount is clamped to 1..kMaxRecords, so 0 becomes 1. ShowRecordCount falls back to the
  // record count and is at least 1.
  recordCount_ = std::clamp(ReadInteger("RecordCount", 1), 1, kMaxRecords);
  gridAutoSize_ = ReadBool("GridAutoSize", false);
  showRecordCount_ = std::max(1, ReadInteger("ShowRecordCount", recordCount_));
  // RecordDirection is read only on a multi-record page and is 0 otherwise. FieldsXPos is read
  // only when FieldsAlign is 0.
  recordDirection_ = recordCount_ > 1 ? ReadInteger("RecordDirection", 1) : 0;
  sortByField_ = ReadString("SortByField", "");
  fieldsXPos_ = FieldsAlign() == 0 ? ReadInteger("FieldsXPos", 0) : 0;
  returnBlank_ = ReadBool("ReturnBlank", false);
  connectTo_.clear();
  std::string connect = ReadString("ConnectTo", "");
  std::size_t start = 0;
  // "A;B;C" gives A, B and C. The first empty name ends the list, so "A;;B" gives only A and a
  // trailing ';' adds nothing. At most kMaxConnections names are taken.
  for (int n = 0; n < kMaxConnections && start <= connect.size(); ++n) {
    std::size_t end = connect.find(';', start);
    std::string name = connect.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.empty()) break;
    connectTo_.push_back(name);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  fileType_ = ReadInteger("FileType", 0);
  dataFileName_ = ReadString("File", "");
  loadDefaults_ = ReadString("LoadDefaults", "");
  externalLoad_ = ReadString("ExternalLoad", "");
  FixOwnDataFile();
  // The result follows ErrorCode after FixOwnDataFile, so an error there also fails the load.
  return ErrorCode() == 0;
}

namespace {

// A number field takes a minus exactly when its lower limit lets it hold a
// negative value ("Forventet avkastning %" down to -20); a field without a
// lower limit takes what its mask says. The sign is the mask's option after
// its decimals.
void FitSignToLimits(TSetupItem& item) {
  std::string& mask = item.Mask;
  // -9e200 stands for "no lower limit". Only masks that start with N or T are touched.
  if (item.Min == -9e200 || mask.empty() || (mask[0] != 'N' && mask[0] != 'T')) return;
  // The options stand before any ";" of a scaled mask.
  const std::size_t options = std::min(mask.find(';'), mask.size());
  // The sign option is looked for from index 2 up to the first ';'. A two-character mask such as
  // "N2" has no options, so with Min -20 it becomes "N2-", and "N" becomes "N0-".
  const bool takesSign = mask.size() > 2 && mask.find('-', 2) < options;
  if (item.Min < 0 && !takesSign) {
    if (mask.size() == 1) mask += '0';
    mask.insert(2, 1, '-');
  } else if (item.Min >= 0 && takesSign) {
    // The erase is bounded by the options, so a '-' in the scale part after ';' stays.
    mask.erase(std::remove(mask.begin() + 2, mask.begin() + static_cast<std::ptrdiff_t>(options), '-'),
               mask.begin() + static_cast<std::ptrdiff_t>(options));
  }
}

}  // namespace

// Saved defaults are read before anything else so that BuildRecords can fall back on them. Signs
// are fitted before the base AfterLoad runs.
void TPageSetup::AfterLoad() {
  std::map<std::string, std::string> setAside = ReadSavedDefaults();
  for (int f = 0; f < FieldCount(); ++f) FitSignToLimits(ItemAt(f));
  TFieldSetup::AfterLoad();
  // Only pages that are not parent copies register in SetupList. A page with no fields registers
  // but gets no records.
  if (!IsParentCopy()) SetupList().AddPage(this);
  if (FieldCount() == 0) return;
  BuildRecords(setAside);
  LoadPageData();
  SyncConnectedPages();
  if (!IsParentCopy()) CreatePopupGroups();
  // This comes after LoadPageData, so filledUnread_ marks fields filled by defaults or by loaded
  // data.
  NoteUnreadValues();
}

// Every record starts with the same values. In the first pass a formula default is left empty so
// it cannot be read as text.
void TPageSetup::BuildRecords(const std::map<std::string, std::string>& setAside) {
  records_.assign(static_cast<std::size_t>(recordCount_), std::vector<std::string>(FieldCount()));
  std::vector<int> formulas;
  for (int f = 0; f < FieldCount(); ++f) {
    std::string value = GetRawDefault(FieldName(f));
    if (IsFormula(value)) {
      formulas.push_back(f);
      value.clear();
    }
    for (auto& record : records_) record[static_cast<std::size_t>(f)] = value;
  }
  // Formulas may read the fields before them, so they come second.
  triggerGave_.clear();
  for (int f : formulas) {
    const std::string& name = FieldName(f);
    std::string value = GetDefault(name);
    // A formula that gives nothing, or a number equal to 0 such as "0,00", falls back to the
    // set-aside value under the upper-cased field name, or to empty.
    if (value.empty() || (kor::IsNumericText(value) && kor::TextToFloat(value) == 0)) {
      auto saved = setAside.find(kor::UpperCase1252(name));
      value = saved == setAside.end() ? std::string() : saved->second;
    } else {
      // The formula's value is its trigger's until someone replaces it.
      triggerGave_[f] = value;
    }
    for (auto& record : records_) record[static_cast<std::size_t>(f)] = value;
  }
  // newRecord_ copies the first record and serves as the template. With no records it is one empty
  // value per field.
  newRecord_ = records_.empty() ? std::vector<std::string>(FieldCount()) : records_.front();
}

// Each connected page that is found gets this page's ItemPart added once, which makes the link
// two-way. Then every record and field is synced with it.
void TPageSetup::SyncConnectedPages() {
  for (const std::string& name : connectTo_) {
    TPageSetup* other = SetupList().FindPage(name);
    if (!other || other == this) continue;
    if (!Contains(other->connectTo_, ItemPart())) other->connectTo_.push_back(ItemPart());
    for (int r = 0; r < recordCount_; ++r)
      for (int f = 0; f < FieldCount(); ++f) SyncConnectedField(*other, r, f);
  }
}

// Only editable fields that the other page also has, and only records within its count, take part.
// A non-empty value there overwrites ours. Otherwise our value, in internal form, is sent to the
// other page, with "#record" added when that page is multi-record.
void TPageSetup::SyncConnectedField(TPageSetup& other, int record, int field) {
  const std::string& name = FieldName(field);
  int theirs = other.IndexOfField(name);
  if (GetStatus(name) != fsEditable || theirs < 0 || record >= other.recordCount_ ||
      other.records_.empty())
    return;
  const std::string& value = other.records_[static_cast<std::size_t>(record)][static_cast<std::size_t>(theirs)];
  std::string& mine = records_[static_cast<std::size_t>(record)][static_cast<std::size_t>(field)];
  if (!value.empty())
    mine = value;
  else
    SetConnectedValue(other, other.MultiRecord() ? name + "#" + std::to_string(record) : name,
                      StoredToInternal(mine, ItemAt(field).InternalMask));
}

// Parent copies were never added to SetupList, so only other pages are removed from it.
void TPageSetup::Clear() {
  TFieldSetup::Clear();
  records_.clear();
  newRecord_.clear();
  if (!IsParentCopy()) SetupList().RemovePage(this);
}

// ---- Reading values --------------------------------------------------------------------

int TPageSetup::FieldIndexOfName(const std::string& name) const {
  // On a single-record page the whole name is looked up, '#' included.
  if (!MultiRecord()) return IndexOfField(name);
  return IndexOfField(name.substr(0, name.find('#')));
}

// "SUM#2" gives record 2, and a name without '#' gives record 0. An unknown field, or a record
// outside 0..records_.size()-1, throws EPageSetupError, so "SUM#3" on a page with three records
// fails.
void TPageSetup::Locate(const std::string& name, int& record, int& field) const {
  field = FieldIndexOfName(name);
  record = 0;
  if (MultiRecord()) {
    std::size_t hash = name.find('#');
    record = hash == std::string::npos ? 0 : kor::TextToInt(std::string_view(name).substr(hash + 1));
  }
  if (field < 0 || record < 0 || record >= static_cast<int>(records_.size()))
    throw EPageSetupError("Finner ikke fieldID " + name);
}

// at() throws std::out_of_range rather than reading past the table.
const std::string& TPageSetup::StoredValue(int record, int field) const {
  return records_.at(static_cast<std::size_t>(record)).at(static_cast<std::size_t>(field));
}

const std::string& TPageSetup::NewRecordValue(int field) const {
  return newRecord_.at(static_cast<std::size_t>(field));
}

std::string TPageSetup::GetValue(const std::string& name) {
  int record = 0, field = 0;
  Locate(name, record, field);
  return StoredToInternal(StoredValue(record, field), ItemAt(field).InternalMask);
}

// The internal value is turned back into stored form, then formatted with the field's display mask
// from GetMask.
std::string TPageSetup::GetFormattedValue(const std::string& name) {
  int field = FieldIndexOfName(name);
  std::string value = InternalToStored(GetValue(name), ItemAt(field).InternalMask);
  return screen::FormatWithMask(value, GetMask(FieldName(field)));
}

int TPageSetup::GetIntValue(const std::string& name) { return kor::TextToInt(GetValue(name)); }

double TPageSetup::GetFloatValue(const std::string& name) { return kor::TextToFloat(GetValue(name)); }

// Builds "FIELD#record" and goes through GetValue, so Locate's checks and exception apply.
std::string TPageSetup::GetRecValue(int record, const std::string& field) {
  return GetValue(field + "#" + std::to_string(record));
}

std::string TPageSetup::GetRecFormattedValue(int record, const std::string& field) {
  return GetFormattedValue(field + "#" + std::to_string(record));
}

int TPageSetup::GetRecIntValue(int record, const std::string& field) {
  return GetIntValue(field + "#" + std::to_string(record));
}

// ---- Writing values ------------------------------------------------------------------------

void TPageSetup::SetValue(const std::string& name, const std::string& value) {
  // A write to a fixed field is dropped silently. This is checked before the unknown-field
  // exception.
  int field = FieldIndexOfName(name);
  if (field >= 0 && IsFixed(FieldName(field))) return;
  if (field < 0) throw EPageSetupError("List index out of bounds (-1)");
  int record = 0;
  Locate(name, record, field);
  std::string& stored = records_[static_cast<std::size_t>(record)][static_cast<std::size_t>(field)];
  stored = InternalToStored(value, ItemAt(field).InternalMask);
  // The screen shows the new value without taking it as the user's change.
  if (MultiRecord()) {
    int col = 0, row = 0;
    if (grid_ && CellOfName(FieldName(field) + "#" + std::to_string(record), col, row))
      grid_->SetCellValue(col, row, stored);
  } else if (OnScreen() && GetStatus(FieldName(field)) != fsHidden) {
    // A field given a value commits it at once; the panel's change lock
    // keeps that from being reported as the user's change.
    screen::TKorPanel& panel = *panel_;
    // Both flags are saved and set. The Restore destructor puts them back even if
    // window_->SetValue throws.
    bool change = panel.ChangeActive, update = panel.UpdateActive;
    panel.ChangeActive = panel.UpdateActive = true;
    struct Restore {
      screen::TKorPanel& p;
      bool change, update;
      ~Restore() {
        p.ChangeActive = change;
        p.UpdateActive = update;
      }
    } restore{panel, change, update};
    window_->SetValue(field, stored);
    // Nor may the field commit it later, when it is left.
    if (screen::TKorObject* object = window_->Page()->FindObject(field)) object->ClearModified();
  }
  // A label made from this value ("Saldo pr. " + STARTDTO) shows the value
  // set, whether typed, loaded or written back by a pop-up.
  if (!ItemAt(field).TriggeredFields.empty()) RefreshLabels(ItemAt(field));
}

// ---- Lists of values ---------------------------------------------------------------------------

bool TPageSetup::InMode(int field, int mode) const {
  // smEditableFields also counts fsCopied fields. Any mode other than the two named ones takes
  // every field.
  int status = GetStatus(FieldName(field));
  switch (mode) {
    case smShownFields: return status != fsHidden;
    case smEditableFields: return status == fsEditable || status == fsCopied;
    default: return true;
  }
}

void TPageSetup::GetRecordLines(int record, std::vector<std::string>& lines, int mode, bool withIndex) {
  // ReturnBlank decides here whether emptied figures are reported.
  RecordLines(record, lines, mode, withIndex, returnBlank_);
}

void TPageSetup::RecordLines(int record, std::vector<std::string>& lines, int mode, bool withIndex,
                             bool emptiedFigures) {
  // A record out of range shows an error and adds no lines.
  if (record < 0 || record >= static_cast<int>(records_.size())) {
    screen::ShowErrorMessage("GetRecData Error", "Index out of bound");
    return;
  }
  const std::vector<std::string>& values = records_[static_cast<std::size_t>(record)];
  // On a sorted multi-record page, a record whose sort field is empty is left out whole, as an
  // unused row.
  if (MultiRecord() && !sortByField_.empty()) {
    int sort = IndexOfField(sortByField_);
    if (sort >= 0 && values[static_cast<std::size_t>(sort)].empty()) return;
  }
  for (int f = 0; f < FieldCount(); ++f) {
    if (!InMode(f, mode)) continue;
    std::string value = StoredToInternal(values[static_cast<std::size_t>(f)], ItemAt(f).InternalMask);
    // Empty values are skipped unless ReturnBlank is set, or unless emptied figures are asked for
    // and the field is a figure that was filled at load. An amount loaded as 500 and then emptied
    // still gives "AMOUNT=".
    if (value.empty() && !returnBlank_ &&
        !(emptiedFigures && static_cast<std::size_t>(f) < filledUnread_.size() &&
          filledUnread_[static_cast<std::size_t>(f)] && IsFigure(f)))
      continue;
    std::string name = FieldName(f);
    if (withIndex && MultiRecord()) name += "#" + std::to_string(record);
    lines.push_back(name + "=" + value);
  }
}

void TPageSetup::GetValues(std::vector<std::string>& lines, int mode) {
  lines.clear();
  // Lines carry "#record" on multi-record pages, so SetValues can put them back in place.
  for (int r = 0; r < static_cast<int>(records_.size()); ++r) GetRecordLines(r, lines, mode, true);
}

void TPageSetup::GetCaseValues(std::vector<std::string>& lines) {
  lines.clear();
  // Takes every field of every record and always reports emptied figures.
  for (int r = 0; r < static_cast<int>(records_.size()); ++r) RecordLines(r, lines, smAllFields, true, true);
}

void TPageSetup::NoteUnreadValues() {
  // resize gives false only to new fields, and nothing here clears a flag, so flags can only turn
  // true.
  filledUnread_.resize(static_cast<std::size_t>(FieldCount()), false);
  for (const std::vector<std::string>& record : records_)
    for (std::size_t f = 0; f < record.size() && f < filledUnread_.size(); ++f)
      if (!record[f].empty()) filledUnread_[f] = true;
}

bool TPageSetup::IsFigure(int field) const {
  // Fixed fields, choice lists (masks with '\\') and date masks are never figures. Only the four
  // number mask kinds count.
  if (IsFixed(FieldName(field))) return false;
  const std::string& mask = ItemAt(field).Mask;
  if (mask.find('\\') != std::string::npos || screen::IsDateMask(mask)) return false;
  const screen::TMaskInfo info = screen::AnalyzeMask(mask);
  return info.kind == screen::mkNumber || info.kind == screen::mkWholeNumber || info.kind == screen::mkAmount ||
         info.kind == screen::mkScaled;
}

// Unlike GetValues, every field of every record is listed: empty, hidden and unsorted ones too.
void TPageSetup::GetWholeValues(std::vector<std::string>& lines) {
  lines.clear();
  for (int r = 0; r < static_cast<int>(records_.size()); ++r)
    for (int f = 0; f < FieldCount(); ++f) {
      const std::string name = MultiRecord() ? FieldName(f) + "#" + std::to_string(r) : FieldName(f);
      lines.push_back(name + "=" +
                      StoredToInternal(records_[static_cast<std::size_t>(r)][static_cast<std::size_t>(f)],
                                       ItemAt(f).InternalMask));
    }
}

void TPageSetup::GetRecordValues(std::vector<std::string>& lines, int record) {
  lines.clear();
  GetRecordLines(record, lines, smAllFields, false);
}

std::string TPageSetup::LinesText(const std::vector<std::string>& lines) const {
  std::string text;
  // Every line, the last included, ends in CRLF. An empty list gives an empty string.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void TPageSetup::CopyText(const std::string& text, char* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  // Copies at most capacity-1 bytes and always ends with a NUL. With capacity 5, "A=1\r\nB"
  // becomes "A=1\r", so the text can be cut mid-line.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void TPageSetup::GetText(char* buffer, int capacity, int mode) {
  std::vector<std::string> lines;
  GetValues(lines, mode);
  CopyText(LinesText(lines), buffer, capacity);
}

void TPageSetup::GetRecordText(int record, char* buffer, int capacity) {
  std::vector<std::string> lines;
  GetRecordValues(lines, record);
  CopyText(LinesText(lines), buffer, capacity);
}

// True when GetValues lists any line. With ReturnBlank on, empty values are listed too, so any
// record with a field counts.
bool TPageSetup::HasData() {
  std::vector<std::string> lines;
  GetValues(lines, smAllFields);
  return !lines.empty();
}

void TPageSetup::SetValues(const std::vector<std::string>& lines, int mode) {
  // The lines name their records by index: a record re-sorted halfway
  // would take the lines of another.
  KeepingRecordsInPlace([&] { SetValueLines(lines, mode); });
  // Modified is cleared after the load, so values read in do not mark the page as changed.
  Modified = false;
}

void TPageSetup::SetValueLines(const std::vector<std::string>& lines, int mode) {
  for (const std::string& line : lines) {
    std::string name, index, value;
    SplitNameIndexValue(line, name, index, value);
    int field = IndexOfField(name);
    // Unknown fields, and lines without an index on a multi-record page, are skipped. A mode other
    // than the three known ones sets nothing.
    if (field < 0 || (MultiRecord() && index.empty())) continue;
    if (mode != smAllFields && mode != smShownFields && mode != smEditableFields) continue;
    if (!InMode(field, mode)) continue;
    if (MultiRecord()) {
      // A line for a record the page does not have (a file written with
      // more records) is left out rather than stopping the load.
      int record = kor::TextToInt(std::string_view(index).substr(1));
      if (record < 0 || record >= recordCount_) continue;
      SetValue(name + index, value);
    } else {
      SetValue(name, value);
    }
  }
}

namespace {

// Pop-ups whose choices give more results than this are not listed.
constexpr std::size_t kMaxPopupResults = 10000;

// The results a field's pop-up can give: its result formula for every
// choice of the pop-up's editable fields. False when one of them takes
// typed text or numbers, so the results cannot be listed.
bool PopupResults(TMultiplePagesSetup& group, std::vector<std::string>& results) {
  results.clear();
  // A result that is not a formula is the single value the pop-up can give.
  if (!TFieldSetup::IsFormula(group.PopupResult)) {
    results.push_back(group.PopupResult);
    return true;
  }
  if (group.PageCount() == 0) return false;
  struct Choice {
    std::string name;
    std::string internalMask;
    std::vector<std::string> codes;
  };
  std::vector<Choice> choices;
  std::size_t combinations = 1;
  for (int p = 0; p < group.PageCount(); ++p) {
    const TPageSetup& page = *group.GetPage(p);
    for (int f = 0; f < page.FieldCount(); ++f) {
      const std::string& name = page.FieldName(f);
      if (page.GetStatus(name) != fsEditable) continue;
      const std::string& mask = page.OwnMask(f);
      // An editable field that allows free input, on a multi-record page or without a choice list,
      // makes the results impossible to list.
      if (page.MultiRecord() || mask.find('\\') == std::string::npos) return false;
      Choice choice{name, page.ItemAt(f).InternalMask, {}};
      for (const std::string& item : screen::SplitChoiceText(mask)) choice.codes.push_back(screen::ChoiceItemCode(item));
      // An empty choice list adds no choice and leaves the count unchanged.
      if (choice.codes.empty()) continue;
      // The count is the product of the choice list sizes: lists of 3 and 4 give 12 results. The
      // loop gives up as soon as the count passes kMaxPopupResults.
      combinations *= choice.codes.size();
      if (combinations > kMaxPopupResults) return false;
      choices.push_back(std::move(choice));
    }
  }
  std::vector<std::size_t> at(choices.size(), 0);
  TPageSetup& first = *group.GetPage(0);
  TExprCompiler compiler;
  // Choice field names give the code of the current combination in internal form. Any other name
  // is resolved by the first page's GetVariable.
  compiler.SetOnGetVariable([&](const std::string& name) {
    for (std::size_t c = 0; c < choices.size(); ++c)
      if (kor::CompareText1252(choices[c].name, name) == 0)
        return TFieldSetup::StoredToInternal(choices[c].codes[at[c]], choices[c].internalMask);
    std::string value;
    first.GetVariable(name, value);
    return value;
  });
  // n is decoded in mixed radix. With list sizes 3 and 4, n=7 picks code 1 of the first list and
  // code 2 of the second. With no choices there is one evaluation.
  for (std::size_t n = 0; n < combinations; ++n) {
    std::size_t rest = n;
    for (std::size_t c = 0; c < choices.size(); ++c) {
      at[c] = rest % choices[c].codes.size();
      rest /= choices[c].codes.size();
    }
    results.push_back(compiler.Evaluate(group.PopupResult, "A"));
  }
  return true;
}

// A whole, valid date in the field's date mask, as leaving the field would
// take it: "ab.c" and 31.02 are none, nor is a date without its year.
bool IsWholeDate(const std::string& stored, const std::string& mask) {
  std::string format;
  // The mask must give a date format, or nothing fits.
  if (!screen::DateFormatOfMask(mask, format)) return false;
  // The stored value must be exactly one digit for each D, M, Y or # in the mask, and nothing but
  // digits.
  const std::size_t digits = static_cast<std::size_t>(std::count_if(
      mask.begin(), mask.end(), [](char c) { return std::string_view("DMYdmy#").find(c) != std::string::npos; }));
  if (stored.size() != digits ||
      !std::all_of(stored.begin(), stored.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  const std::string shown = screen::FormatWithMask(stored, mask);
  std::string full = shown;
  // The entry must complete without change. A date that would be corrected or completed, such as
  // one missing its year, differs from what was shown and fails.
  return screen::CompleteDateEntry(full, format, screen::InputDatePivot()) && full == shown;
}

// A stored number as the number edit of its mask takes one: an optional
// sign where the mask has room for it, digits and at most one decimal
// comma with no more decimals than the mask shows, finite and within the
// field's limits.
bool IsTypedNumber(const std::string& value, const screen::TMaskInfo& mask, double min, double max) {
  // A leading '-' is allowed only when the mask has room for a sign.
  std::size_t i = value[0] == '-' ? 1 : 0;
  if (i == 1 && !mask.sign) return false;
  std::size_t digits = 0, commas = 0, decimals = 0;
  for (std::size_t c = i; c < value.size(); ++c) {
    if (value[c] == ',') {
      ++commas;
    } else if (value[c] >= '0' && value[c] <= '9') {
      ++digits;
      if (commas > 0) ++decimals;
    } else {
      return false;
    }
  }
  if (digits == 0 || commas > 1) return false;
  // Scaled masks skip the decimals check, and a negative decimals count is treated as 0. Under a
  // mask with 2 decimals, "12,345" fails.
  if (mask.kind != screen::mkScaled && decimals > static_cast<std::size_t>(std::max(mask.decimals, 0))) return false;
  const double parsed = kor::TextToFloat(value);
  if (!std::isfinite(parsed)) return false;
  // A 0 below the lower limit is typed into the field as an emptied figure
  // is, and reckoned with as one: the case keeps it as the field took it.
  if (min != -9e200 && parsed < min && !(parsed == 0 && min > 0)) return false;
  // 9e200 stands for "no upper limit".
  if (max != 9e200 && parsed > max) return false;
  return true;
}

}  // namespace

bool TPageSetup::LineFitsField(const std::string& line) const {
  std::string name, index, value;
  SplitNameIndexValue(line, name, index, value);
  int field = IndexOfField(name);
  // A line the page takes nothing from: no field of its, a fixed field, or
  // an empty value (the field left empty).
  if (field < 0 || value.empty() || IsFixed(FieldName(field))) return true;
  const TSetupItem& item = ItemAt(field);
  // A field filled by its pop-up takes what the pop-up can give.
  std::vector<std::string> results;
  // When the pop-up's results cannot be listed, the line falls through to the checks on the
  // field's own mask.
  if (item.PopupDialog && PopupResults(*item.PopupDialog, results))
    return std::find(results.begin(), results.end(), value) != results.end();
  // A choice list takes the code of one of its items.
  if (item.Mask.find('\\') != std::string::npos) {
    for (const std::string& choice : screen::SplitChoiceText(item.Mask))
      if (kor::TrimText(screen::ChoiceItemCode(choice)) == value) return true;
    return false;
  }
  const std::string stored = InternalToStored(value, item.InternalMask);
  // A memo's text is the customer's own words, which the letter takes as a
  // paragraph of any length: one longer than the memo lets in is kept
  // whole, and the memo lets it shrink, never grow.
  const int maxLen = GetMaxLen(FieldName(field));
  // Memo fields are the only ones exempt from the length limit. Dates and numbers are then
  // checked, and any other mask takes any text.
  if (maxLen > 0 && stored.size() > static_cast<std::size_t>(maxLen) && !IsMemoField(field)) return false;
  if (screen::IsDateMask(item.Mask)) return IsWholeDate(stored, item.Mask);
  const screen::TMaskInfo mask = screen::AnalyzeMask(item.Mask);
  if (mask.kind == screen::mkNumber || mask.kind == screen::mkWholeNumber || mask.kind == screen::mkAmount ||
      mask.kind == screen::mkScaled)
    return IsTypedNumber(stored, mask, item.Min, item.Max);
  return true;
}

bool TPageSetup::LineHasRoom(const std::string& line) const {
  // A single-record page has only one record, so every line fits.
  if (!MultiRecord()) return true;
  std::string name, index, value;
  SplitNameIndexValue(line, name, index, value);
  // Lines the page takes nothing from, and a bare "#" index, are accepted here.
  if (IndexOfField(name) < 0 || value.empty() || index.size() < 2) return true;
  // Counted digit by digit: an index past every integer has no room either.
  int64_t record = 0;
  for (std::size_t i = 1; i < index.size(); ++i) {
    if (index[i] < '0' || index[i] > '9') return false;
    record = record * 10 + (index[i] - '0');
    // The bound is checked after each digit, so the value never passes recordCount_ and cannot
    // overflow. With 5 records, "#12" stops at 12. A non-digit fails.
    if (record >= recordCount_) return false;
  }
  return true;
}

bool TPageSetup::LineNamesField(const std::string& line) const {
  std::string name, index, value;
  SplitNameIndexValue(line, name, index, value);
  // On a multi-record page a line names a field only when it carries an index.
  return IndexOfField(name) >= 0 && (!MultiRecord() || !index.empty());
}

bool TPageSetup::IsMemoField(int field) const {
  const std::string& name = FieldName(field);
  // Only single-record fields with no pop-up and no choice list, and with a MaxLen of at least 80,
  // count as memos.
  return !MultiRecord() && GetPopup(name).empty() && OwnMask(field).find('\\') == std::string::npos &&
         GetMaxLen(name) >= 80;
}

void TPageSetup::SetRecordValues(int record, const std::vector<std::string>& lines) {
  std::vector<std::string> indexed;
  for (const std::string& line : lines) {
    std::string name, value;
    SplitNameValue(line, name, value);
    // Plain names get "#record" only on multi-record pages. Going through SetValues leaves
    // Modified false.
    if (MultiRecord()) name += "#" + std::to_string(record);
    indexed.push_back(name + "=" + value);
  }
  SetValues(indexed, smAllFields);
}

void TPageSetup::SetValuesText(const std::string& text, int mode) { SetValues(TextLines(text), mode); }

void TPageSetup::SetRecordText(int record, const std::string& text) { SetRecordValues(record, TextLines(text)); }

// Returns false only when the file cannot be opened. Once it is open, whatever lines the section
// gives are set and the result is true.
bool TPageSetup::LoadSection(const std::string& fileName, const std::string& section) {
  std::unique_ptr<kor::TKorIni> ini;
  if (!kor::OpenIniFile(ini, fileName)) return false;
  SetValues(ini->GetSectionLines(section), smAllFields);
  return true;
}

// ---- Formula variables ---------------------------------------------------------------------------

void TPageSetup::GetVariable(const std::string& name, std::string& value) {
  // The page's own fields come first, then any value SetupList holds, then the callback. If none
  // of them answers, value is left as it was passed in.
  if (FieldIndexOfName(name) >= 0) {
    value = GetValue(name);
    return;
  }
  if (SetupList().TryGetValue(name, value)) return;
  if (onGetVariable_) onGetVariable_(name, value);
}

// Goes through GetValue, so an unknown name throws EPageSetupError.
void TPageSetup::GetFieldText(const std::string& field, std::string& value) { value = GetValue(field); }

}  // namespace penvik
