/*
 * Loads field setups from setup files and answers their keys by field name. TAvailableFields reads
 * a catalogue of field names, masks, lengths, internal masks and heights from one section.
 * TFieldSetup loads its globals and setup keys, takes its catalogue (shared with a parent setup
 * when file and section match), and loads a parent setup when one is named. It then builds one
 * TSetupItem per catalogue field, kept in a TSetupItemList, and afterwards a display order and
 * trigger lists. Key getters go through Answering, which follows the parent chain for inheriting
 * fields. Formula texts and defaults are evaluated by a TExprCompiler whose variables come back
 * through GetVariable.
 */
#include "app/setup/FieldSetup.h"

#include <algorithm>

#include "screen/core/FastEditRules.h"
#include "library/dates/KorDates.h"
#include "screen/forms/KorForm.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "screen/core/KorValid.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "library/text/Win1252.h"

namespace penvik {

namespace {

// Keeps only the characters '0' to '9', so "15.01.2024" becomes "15012024".
std::string Digits(const std::string& value) { return kor::KeepChars(value, kor::CharRange('0', '9')); }

// Trig entries past this many are ignored.
constexpr int kMaxTriggers = 100;

}  // namespace

// ---- TAvailableFields ------------------------------------------------------------

void TAvailableFields::LoadFromFile(const std::string& fileName, const std::string& section) {
  fileName_ = fileName;
  section_ = section;
  // All lists are emptied first. A failed open or a missing section leaves an empty catalogue, and
  // LoadAvailableFields then reports false.
  names_.clear();
  masks_.clear();
  internalMasks_.clear();
  maxLens_.clear();
  heights_.clear();
  SetError(0);
  if (!OpenSetupFile(kor::LocateDataFile(fileName))) {
    screen::ShowErrorMessage("TAvailableFields loadfromfile Error", fileName);
    return;
  }
  if (TrySelectSection(section)) {
    int count = RequireInteger("FieldCount", 0);
    // The five lists are filled together, so one index names the same field in each. A missing
    // Mask defaults to "A".
    for (int n = 1; n <= count; ++n) {
      std::string i = std::to_string(n);
      names_.push_back(RequireString("Field" + i, ""));
      masks_.push_back(ReadString("Mask" + i, "A"));
      maxLens_.push_back(ReadInteger("MaxLen" + i, 0));
      internalMasks_.push_back(ReadString("Internalmask" + i, ""));
      heights_.push_back(ReadInteger("Height" + i, 0));
    }
  }
  CloseSetupFile();
}

int TAvailableFields::IndexOf(const std::string& name) const {
  // Case-insensitive. Gives -1 for an unknown name, and the first of any duplicates wins.
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (kor::CompareText1252(names_[i], name) == 0) return static_cast<int>(i);
  return -1;
}

// ---- TSetupItemList --------------------------------------------------------------

int TSetupItemList::IndexOf(const std::string& name) const {
  // upperNames_ runs parallel to items_, so the position found is the item's index.
  std::string upper = kor::UpperCase1252(name);
  auto at = std::find(upperNames_.begin(), upperNames_.end(), upper);
  return at == upperNames_.end() ? -1 : static_cast<int>(at - upperNames_.begin());
}

void TSetupItemList::Add(std::unique_ptr<TSetupItem> item) {
  // Both vectors grow together to keep that parallel order.
  upperNames_.push_back(kor::UpperCase1252(item->Name));
  items_.push_back(std::move(item));
}

void TSetupItemList::Clear() {
  items_.clear();
  upperNames_.clear();
}

// ---- TFieldSetup -------------------------------------------------------------------

TFieldSetup::TFieldSetup() {
  // Formula variables are resolved by this setup's GetVariable, and through it by SetupList for
  // names it lacks.
  compiler_.SetOnGetVariable([this](const std::string& name) {
    std::string value;
    GetVariable(name, value);
    return value;
  });
}

TFieldSetup::~TFieldSetup() = default;

bool TFieldSetup::LoadFromFile(const std::string& fileName, const std::string& setupName) {
  SetError(0);
  // Items and parent are dropped first, so a reload never mixes with the previous setup.
  Clear();
  parent_.reset();
  fileName_ = fileName;
  setupName_ = setupName;
  SplitSetupName(setupName, sectionPart_, itemPart_);
  OpenSetupFile(kor::LocateDataFile(fileName));
  // Globals come from GlobalsSection when one is set, otherwise from the setup's own section. The
  // setup keys are then read from the setup's section.
  if (ErrorCode() == 0 && SelectSetup(GlobalsSection.empty() ? setupName : GlobalsSection)) LoadGlobals();
  if (ErrorCode() == 0 && SelectSetup(setupName)) {
    LatchErrors = false;
    LoadSetupKeys();
  }
  if (ErrorCode() == 0 && catalogue_) {
    for (int i = 0; i < catalogue_->FieldCount(); ++i) {
      auto item = std::make_unique<TSetupItem>();
      item->Name = catalogue_->Name(i);
      // An item is kept only when LoadField found an inherit flag or some key for it and the
      // OnFieldSetup callback did not drop it.
      if (LoadField(i, item->Name, *item) && AcceptField(*item)) items_.Add(std::move(item));
    }
    AfterLoad();
  }
  LatchErrors = true;
  CloseSetupFile();
  int code = ErrorCode();
  if (code != 0) {
    // On any error the setup is emptied and the error shown. The error is then reset, so only the
    // returned bool reports failure.
    Clear();
    screen::ShowErrorMessage(ClassName() + " LoadFromFile",
                             "Error " + std::to_string(code) + "\r" + fileName + " " + setupName);
  }
  SetError(0);
  return code == 0;
}

bool TFieldSetup::LoadGlobals() {
  helpFile_ = ReadString("HelpFile", "");
  return ErrorCode() == 0;
}

bool TFieldSetup::LoadSetupKeys() {
  // An "AvailableFields" key of "Fields.ini;Bank" gives file Fields.ini and section Bank, and one
  // without ";" gives an empty section. Without the key, the setup's own file and name are used.
  std::string available = ReadString("AvailableFields", "");
  std::string file = fileName_, section = setupName_;
  if (LastError() == 0) {
    std::size_t semicolon = available.find(';');
    file = available.substr(0, semicolon);
    section = semicolon == std::string::npos ? std::string() : available.substr(semicolon + 1);
  }
  LoadAvailableFields(file, section);
  groupID_ = ReadString("GroupID", itemPart_);
  parentSetup_ = ReadString("ParentSetup", "");
  // The parent is loaded before Caption and the other keys below are read.
  if (!parentSetup_.empty()) LoadParentSetup();
  caption_ = ReadString("Caption", "");
  fieldsAlign_ = static_cast<std::uint8_t>(ReadInteger("FieldsAlign", 0));
  // The setup's own HelpFile, falling back to the one read from the globals.
  helpFile_ = ReadString("HelpFile", helpFile_);
  helpID_ = ReadInteger("HelpID", 0);
  return ErrorCode() == 0;
}

bool TFieldSetup::LoadAvailableFields(const std::string& fileName, const std::string& section) {
  // File and section compare case-insensitively. When they match, the catalogue is kept, which is
  // how a parent copy reuses the child's.
  bool same = catalogue_ && kor::CompareText1252(catalogue_->FileName(), fileName) == 0 &&
              kor::CompareText1252(catalogue_->Section(), section) == 0;
  if (!same) {
    catalogue_ = std::make_shared<TAvailableFields>();
    catalogue_->LoadFromFile(fileName, section);
  }
  return catalogue_->FieldCount() > 0;
}

std::unique_ptr<TFieldSetup> TFieldSetup::NewParentCopy() const {
  auto copy = std::make_unique<TFieldSetup>();
  // The copy takes over only the field callback, so the parent's fields are filtered the same way.
  copy->OnFieldSetup = OnFieldSetup;
  return copy;
}

void TFieldSetup::LoadParentSetup() {
  parent_ = NewParentCopy();
  // Set before loading, so the parent's AfterLoad builds no trigger lists of its own.
  parent_->isParentCopy_ = true;
  parent_->catalogue_ = catalogue_;
  // A parent that fails to load says so itself; this setup goes on.
  parent_->LoadFromFile(fileName_, parentSetup_);
}

bool TFieldSetup::LoadInheritInfo(int, const std::string& field, TSetupItem& item) {
  item.Inherit = ReadBool(field + " Inherit", false);
  // Inheriting without a parent only warns. The field still counts as used, and Answering then
  // answers from the item itself.
  if (item.Inherit && !parent_) screen::ShowErrorMessage(ClassName() + " LoadInheritInfo", "No parent specified");
  return item.Inherit;
}

bool TFieldSetup::LoadField(int index, const std::string& field, TSetupItem& item) {
  SetError(0);
  bool used = LoadInheritInfo(index, field, item);
  // A key counts as given when the read just before it found the key. The bit then tells Answering
  // that this item answers for that key itself.
  auto given = [&](std::uint32_t bit) {
    if (LastError() != 0) return false;
    item.KeysGiven |= bit;
    used = true;
    return true;
  };
  const std::string prefix = field + " ";
  item.Text = ReadString(prefix + "Text", "");
  bool textGiven = given(kgText);
  std::string fixed = ReadString(prefix + "Fixed", "");
  given(kgFixed);
  // A Fixed value becomes the default and counts as a given default, so the Default key is not
  // read.
  if (!fixed.empty()) {
    item.Default = fixed;
    item.Fixed = true;
    item.KeysGiven |= kgDefault;
  } else {
    item.Default = ReadString(prefix + "Default", "");
    given(kgDefault);
  }
  item.MaxLen = static_cast<std::int16_t>(ReadInteger(prefix + "MaxLen", catalogue_->MaxLen(index)));
  given(kgMaxLen);
  item.Height = static_cast<std::int16_t>(ReadInteger(prefix + "Height", catalogue_->Height(index)));
  given(kgHeight);
  item.Status = static_cast<std::uint8_t>(ReadInteger(prefix + "Status", fsEditable));
  given(kgStatus);
  // A dropped field is discarded here, before its remaining keys are read.
  if (item.Status == fsDropped) return false;
  item.Mask = ReadString(prefix + "Mask", catalogue_->Mask(index));
  given(kgMask);
  item.Min = ReadFloat(prefix + "Min", -9e200);
  given(kgMin);
  item.Max = ReadFloat(prefix + "Max", 9e200);
  given(kgMax);
  item.Align = static_cast<std::uint8_t>(ReadInteger(prefix + "Align", fieldsAlign_));
  given(kgAlign);
  item.Hint = ReadString(prefix + "Hint", "");
  given(kgHint);
  item.HelpID = ReadInteger(prefix + "HelpID", helpID_);
  given(kgHelpID);
  item.InternalMask = catalogue_->InternalMask(index);
  item.Popup = ReadString(prefix + "Popup", "");
  given(kgPopup);
  item.ReportText = ReadString(prefix + "ReportText", "");
  // Without its own ReportText the field reports its Text. The report text counts as given only
  // when Text was.
  if (!given(kgReportText)) {
    item.ReportText = ReadString(prefix + "Text", "");
    if (textGiven) item.KeysGiven |= kgReportText;
  }
  item.Trig = ReadString(prefix + "Trig", "");
  given(kgTrig);
  return used;
}

bool TFieldSetup::AcceptField(TSetupItem& item) {
  if (!OnFieldSetup) return true;
  // The callback may change any key of the item. Setting its status to dropped discards it.
  OnFieldSetup(itemPart_, item.Name, item);
  return item.Status != fsDropped;
}

void TFieldSetup::AfterLoad() {
  BuildDisplayOrder();
  if (!isParentCopy_) BuildTriggerLists();
}

// displayList_ holds the item indexes of shown fields in item order, and displayIndex_ maps each
// item to its position there, or -1. Items A hidden, B and C shown give {1,2} and {-1,0,1}.
void TFieldSetup::BuildDisplayOrder() {
  displayList_.clear();
  displayIndex_.assign(static_cast<std::size_t>(items_.Count()), -1);
  shownCount_ = 0;
  for (int i = 0; i < items_.Count(); ++i) {
    int status = 0;
    const std::string& name = items_.At(i).Name;
    try {
      status = GetStatus(name);
    } catch (const kor::EKorError&) {
      // Names the field and the setup before the error passes on to the caller.
      screen::ShowErrorMessage("Error", "Feil ved behandling av felt \"" + name + "\" i setup \"" + sectionPart_ +
                                            ";" + itemPart_ + "\"");
      throw;
    }
    if (status == fsHidden) continue;
    displayIndex_[static_cast<std::size_t>(i)] = static_cast<int>(displayList_.size());
    displayList_.push_back(i);
    ++shownCount_;
  }
}

void TFieldSetup::BuildTriggerLists() {
  for (int x = 0; x < items_.Count(); ++x) {
    const std::string name = items_.At(x).Name;
    // Trig lists field names separated by ";", at most 100 of them. An empty entry ends the list,
    // so "A;;B" names only A.
    std::string trig = GetTrig(name);
    std::size_t start = 0;
    for (int n = 0; n < kMaxTriggers; ++n) {
      std::size_t end = trig.find(';', start);
      std::string entry = trig.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (entry.empty()) break;
      int t = IndexOfField(entry);
      if (t >= 0) {
        // The named field gets this field in its TriggeredFields, so this field is listed under
        // each field its Trig names.
        items_.At(t).TriggeredFields.push_back(name);
      } else if (std::size_t dot = entry.find('.'); dot != std::string::npos) {
        // A field of a page loaded earlier.
        TPageSetup* page = SetupList().FindPage(entry.substr(0, dot));
        int f = page ? page->IndexOfField(entry.substr(dot + 1)) : -1;
        // A "page.field" entry for a page SetupList knows gets the qualified name "item.field".
        // Unknown entries are ignored.
        if (f >= 0) page->ItemAt(f).TriggeredFields.push_back(itemPart_ + "." + name);
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
}

// ---- Keys by field name ----------------------------------------------------------

const TSetupItem* TFieldSetup::Answering(const std::string& field, std::uint32_t bit) const {
  // Null only when this setup lacks the field. Every getter below then gives its empty or zero
  // value, and GetStatus gives hidden.
  int i = IndexOfField(field);
  if (i < 0) return nullptr;
  const TFieldSetup* setup = this;
  const TSetupItem* item = &items_.At(i);
  // An inheriting field without a parent (or whose parent lacks it) answers itself.
  while (item->Inherit && !(item->KeysGiven & bit) && setup->parent_) {
    int j = setup->parent_->IndexOfField(field);
    if (j < 0) break;
    setup = setup->parent_.get();
    item = &setup->items_.At(j);
  }
  return item;
}

std::string TFieldSetup::RawText(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgText);
  return item ? item->Text : std::string();
}

std::string TFieldSetup::RawReportText(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgReportText);
  return item ? item->ReportText : std::string();
}

std::string TFieldSetup::GetRawDefault(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgDefault);
  return item ? item->Default : std::string();
}

bool TFieldSetup::IsFixed(const std::string& field) const {
  // The fixed value is the field's default: whoever gives the default decides.
  const TSetupItem* item = Answering(field, kgDefault);
  return item && item->Fixed;
}

int TFieldSetup::GetStatus(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgStatus);
  return item ? item->Status : static_cast<int>(fsHidden);
}

int TFieldSetup::GetMaxLen(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgMaxLen);
  return item ? item->MaxLen : 0;
}

int TFieldSetup::GetHeight(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgHeight);
  return item ? item->Height : 0;
}

std::string TFieldSetup::GetMask(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgMask);
  return item ? item->Mask : std::string();
}

int TFieldSetup::GetAlign(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgAlign);
  return item ? item->Align : 0;
}

std::string TFieldSetup::GetPopup(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgPopup);
  return item ? item->Popup : std::string();
}

std::int32_t TFieldSetup::GetHelpID(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgHelpID);
  return item ? item->HelpID : 0;
}

std::string TFieldSetup::GetHint(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgHint);
  return item ? item->Hint : std::string();
}

std::string TFieldSetup::GetTrig(const std::string& field) const {
  const TSetupItem* item = Answering(field, kgTrig);
  return item ? item->Trig : std::string();
}

std::string TFieldSetup::GetInternalMask(const std::string& field) const {
  int i = IndexOfField(field);
  return i < 0 ? std::string() : items_.At(i).InternalMask;
}

std::string TFieldSetup::GetLabel(const std::string& field) {
  std::string text = RawText(field);
  // A label that is a formula is evaluated as text.
  return IsFormula(text) ? compiler_.Evaluate(text, "A") : text;
}

std::string TFieldSetup::GetReportLabel(const std::string& field) {
  std::string text = RawReportText(field);
  return IsFormula(text) ? compiler_.Evaluate(text, "A") : text;
}

std::string TFieldSetup::GetDefault(const std::string& field) {
  std::string value = GetRawDefault(field);
  if (!IsFormula(value)) return value;
  int i = IndexOfField(field);
  // The formula is evaluated with this setup's own mask for the field, not with an inherited one.
  return compiler_.Evaluate(value, i < 0 ? std::string() : items_.At(i).Mask);
}

void TFieldSetup::SetDefault(const std::string& field, const std::string& value) {
  int i = IndexOfField(field);
  if (i < 0) return;
  TSetupItem& item = items_.At(i);
  item.Default = value;
  // Marking the default as given makes Answering stop at this item, so the new value is not hidden
  // by a parent's.
  if (item.Inherit) item.KeysGiven |= kgDefault;
}

int TFieldSetup::GetDisplayIndex(const std::string& field) const {
  int i = IndexOfField(field);
  // -1 for unknown fields and for hidden ones.
  return i < 0 || i >= static_cast<int>(displayIndex_.size()) ? -1 : displayIndex_[static_cast<std::size_t>(i)];
}

std::string TFieldSetup::ColumnSpec(int index) const {
  const TSetupItem& item = items_.At(index);
  std::string line;
  // A mask with "\" is a choice column "C;mask". Others are "EL;" for align 0 and "ER;" otherwise,
  // with width MaxLen (80 when MaxLen is 0 or less). MaxLen 10, align 1, mask "N2", editable gives
  // "ER;10;N2", and a field that is not editable adds ";R".
  if (item.Mask.find('\\') != std::string::npos)
    line = "C;" + item.Mask;
  else
    line = std::string(item.Align == 0 ? "EL;" : "ER;") + std::to_string(item.MaxLen <= 0 ? 80 : item.MaxLen) +
           ";" + item.Mask;
  if (item.Status != fsEditable) line += ";R";
  return line;
}

int TFieldSetup::GetTextWidth() const {
  std::size_t width = 0;
  for (int i = 0; i < items_.Count(); ++i)
    if (items_.At(i).Status != fsHidden) width = std::max(width, items_.At(i).Text.size());
  return static_cast<int>(width);
}

int TFieldSetup::GetFieldWidth() const {
  int width = 0;
  for (int i = 0; i < items_.Count(); ++i) {
    const TSetupItem& item = items_.At(i);
    // The widest MaxLen under 80, where a MaxLen of 80 or more counts as 30. MaxLens 10, 120, 40
    // give 10, then 30, then 40.
    if (item.Status == fsHidden || item.MaxLen <= width) continue;
    if (item.MaxLen < 80)
      width = item.MaxLen;
    else if (width < 30)
      width = 30;
  }
  return width;
}

std::string TFieldSetup::StoredToInternal(const std::string& value, const std::string& internalMask) {
  // Date masks (with "YY") format the stored value for display, masks with "_" fill the template,
  // and anything else is left as it is.
  if (internalMask.empty()) return value;
  if (internalMask.find("YY") != std::string::npos) return screen::FormatValue(screen::mkLiteral, internalMask, value);
  if (internalMask.find('_') != std::string::npos) {
    std::string text = value;
    screen::FormatTemplate(text, internalMask);
    return text;
  }
  return value;
}

std::string TFieldSetup::InternalToStored(const std::string& value, const std::string& internalMask) {
  // Only dates holding dots are converted. A value as long as its mask loses its separators, so
  // "15.01.2024" with "DD.MM.YYYY" becomes "15012024".
  if (internalMask.find("YY") == std::string::npos || value.find('.') == std::string::npos) return value;
  if (value.size() == internalMask.size()) return Digits(value);
  std::string mask = kor::UpperCase1252(internalMask);
  // A four-digit year typed into a two-digit mask: "15.01.2024" becomes "150124".
  if (mask == "DD.MM.YY" && value.size() == 10) return value.substr(0, 2) + value.substr(3, 2) + value.substr(8, 2);
  if (mask == "DD.MM.YYYY" && value.size() == 6) {
    // Read field by field: "1.1.24" holds only four digits, which a strict
    // reading of a typed date refuses, and the date would be lost.
    kor::TDateInt date = kor::ParseDateEntry(value, internalMask, screen::InputDatePivot(), true);
    if (date != 0) return kor::FormatDateInt(date, "DDMMYYYY");
  }
  return Digits(value);
}

void TFieldSetup::GetVariable(const std::string& name, std::string& value) {
  // Names that are not fields of this setup are asked of SetupList. Own fields give their text,
  // which may itself be a formula evaluated inside the current one.
  if (IndexOfField(name) < 0)
    value = SetupList().GetValue(name);
  else
    GetFieldText(name, value);
}

// Gives the field's default, evaluated when it is a formula.
void TFieldSetup::GetFieldText(const std::string& field, std::string& value) { value = GetDefault(field); }

void TFieldSetup::Clear() {
  // Parent and catalogue are left as they are. LoadFromFile drops the parent separately.
  items_.Clear();
  shownCount_ = 0;
  displayList_.clear();
  displayIndex_.clear();
}

}  // namespace penvik
