#pragma once
// Field setups: which fields of a field catalogue a page or report uses, and
// each field's label, default, mask, limits, alignment, hint, help topic,
// pop-up, report label, trigger list and status, with inheritance from a
// parent setup, formula labels and defaults, and the product's field-setup
// callback.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/setup/ExprCompiler.h"
#include "app/setup/SetupIniTool.h"

namespace penvik {

// The field catalogue of one section of one setup file.
class TAvailableFields : public TSetupIniTool {
 public:
  // Reads the catalogue; a file that cannot be opened is reported and
  // leaves the catalogue empty, a missing section leaves it empty silently.
  void LoadFromFile(const std::string& fileName, const std::string& section);
  const std::string& FileName() const { return fileName_; }
  const std::string& Section() const { return section_; }
  int FieldCount() const { return static_cast<int>(names_.size()); }
  int IndexOf(const std::string& name) const;
  const std::string& Name(int i) const { return names_[i]; }
  const std::string& Mask(int i) const { return masks_[i]; }
  const std::string& InternalMask(int i) const { return internalMasks_[i]; }
  int MaxLen(int i) const { return maxLens_[i]; }
  int Height(int i) const { return heights_[i]; }

 private:
  std::string fileName_, section_;
  std::vector<std::string> names_, masks_, internalMasks_;
  std::vector<int> maxLens_, heights_;
};

// The keys a setup's own section gives for a field.
enum TKeyGiven : std::uint32_t {
  kgText = 0x1,
  kgReportText = 0x2,
  kgMask = 0x4,
  kgMin = 0x10,
  kgMax = 0x20,
  kgAlign = 0x40,
  kgStatus = 0x80,
  kgHelpID = 0x100,
  kgTrig = 0x400,
  kgDefault = 0x800,
  kgHint = 0x1000,
  kgMaxLen = 0x2000,
  kgPopup = 0x4000,
  kgFixed = 0x8000,
  kgHeight = 0x20000,
};

// Field status: 0 not shown; 1 shown, not editable; 2 shown and editable;
// 3 shown, not editable on screen but copied with the editable fields;
// 4 not part of the setup.
enum TFieldStatus : std::uint8_t { fsHidden = 0, fsShown = 1, fsEditable = 2, fsCopied = 3, fsDropped = 4 };

class TMultiplePagesSetup;

// One field of a setup.
struct TSetupItem {
  std::string Name;
  bool Inherit = false;
  std::uint32_t KeysGiven = 0;
  std::string Text;
  std::string ReportText;
  // The default value, or the value of a fixed field; may be a formula.
  std::string Default;
  bool Fixed = false;
  std::string Mask;
  std::string InternalMask;
  std::string Hint;
  double Min = -9e200;
  double Max = 9e200;
  std::int16_t MaxLen = 0;
  std::int16_t Height = 0;
  std::uint8_t Align = 0;
  std::uint8_t Status = fsEditable;
  std::int32_t HelpID = 0;
  std::string Trig;
  // The fields (or "Page.FIELD" of other pages) to re-evaluate when this one changes.
  std::vector<std::string> TriggeredFields;
  // The item name of a pop-up group.
  std::string Popup;
  // The pop-up group of an input page's field (made by the page's screen side).
  std::shared_ptr<TMultiplePagesSetup> PopupDialog;
};

// The fields of a setup in setup order; names are found without regard to case.
class TSetupItemList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  int IndexOf(const std::string& name) const;
  TSetupItem& At(int i) { return *items_[i]; }
  const TSetupItem& At(int i) const { return *items_[i]; }
  void Add(std::unique_ptr<TSetupItem> item);
  void Clear();

 private:
  std::vector<std::unique_ptr<TSetupItem>> items_;
  std::vector<std::string> upperNames_;
};

// Called for each field while a setup loads: setup item part, field name, item.
using TFieldSetupEvent = std::function<void(const std::string& setupItem, const std::string& field, TSetupItem& item)>;

class TFieldSetup : public TSetupIniTool {
 public:
  TFieldSetup();
  ~TFieldSetup() override;

  // The name message boxes give the class ("TFieldSetup LoadFromFile").
  virtual std::string ClassName() const { return "TFieldSetup"; }

  bool LoadFromFile(const std::string& fileName, const std::string& setupName);

  const std::string& SectionPart() const { return sectionPart_; }
  const std::string& ItemPart() const { return itemPart_; }
  const std::string& SetupFileName() const { return fileName_; }
  const std::string& SetupName() const { return setupName_; }
  const std::string& GroupID() const { return groupID_; }
  const std::string& Caption() const { return caption_; }
  // Reports the product makes itself take their caption from it.
  void SetCaption(const std::string& caption) { caption_ = caption; }
  const std::string& ParentSetup() const { return parentSetup_; }
  const std::string& HelpFile() const { return helpFile_; }
  std::int32_t HelpID() const { return helpID_; }
  std::uint8_t FieldsAlign() const { return fieldsAlign_; }
  bool IsParentCopy() const { return isParentCopy_; }
  TFieldSetup* ParentCopy() const { return parent_.get(); }
  const std::shared_ptr<TAvailableFields>& AvailableFields() const { return catalogue_; }
  // The setup name of the page group, set by the group before loading.
  std::string GlobalsSection;
  TFieldSetupEvent OnFieldSetup;

  int FieldCount() const { return items_.Count(); }
  int IndexOfField(const std::string& name) const { return items_.IndexOf(name); }
  const std::string& FieldName(int index) const { return items_.At(index).Name; }
  TSetupItem& ItemAt(int index) { return items_.At(index); }
  const TSetupItem& ItemAt(int index) const { return items_.At(index); }

  // Keys by field name: the field's own value unless it inherits and its
  // setup does not give the key, then the parent copy's answer.
  std::string RawText(const std::string& field) const;
  std::string RawReportText(const std::string& field) const;
  virtual std::string GetRawDefault(const std::string& field) const;
  bool IsFixed(const std::string& field) const;
  int GetStatus(const std::string& field) const;
  int GetMaxLen(const std::string& field) const;
  int GetHeight(const std::string& field) const;
  std::string GetMask(const std::string& field) const;
  int GetAlign(const std::string& field) const;
  std::string GetPopup(const std::string& field) const;
  std::int32_t GetHelpID(const std::string& field) const;
  std::string GetHint(const std::string& field) const;
  std::string GetTrig(const std::string& field) const;
  // The catalogue's value, never the parent's.
  std::string GetInternalMask(const std::string& field) const;

  // Labels and defaults with their formulas evaluated.
  std::string GetLabel(const std::string& field);
  std::string GetReportLabel(const std::string& field);
  virtual std::string GetDefault(const std::string& field);
  static bool IsFormula(const std::string& text) { return !text.empty() && text[0] == '{'; }
  // A formula evaluated with this setup's variables, by a field mask as its type.
  std::string Evaluate(const std::string& formula, const std::string& type) { return compiler_.Evaluate(formula, type); }
  void SetDefault(const std::string& field, const std::string& value);

  int ShownCount() const { return shownCount_; }
  int GetDisplayIndex(const std::string& field) const;
  int DisplayField(int position) const { return displayList_[position]; }
  const std::string& OwnMask(int index) const { return items_.At(index).Mask; }
  // The grid column line of a field: "C;<mask>" for a choice list, else
  // "EL;" or "ER;", the length and the mask; ";R" unless editable.
  std::string ColumnSpec(int index) const;

  virtual int GetTextWidth() const;
  virtual int GetFieldWidth() const;

  // A value's stored form (screen, records) and internal form (engine, case
  // files, other pages) differ only by the field's internal mask.
  static std::string StoredToInternal(const std::string& value, const std::string& internalMask);
  static std::string InternalToStored(const std::string& value, const std::string& internalMask);

  // A formula variable: a field of this setup, else the setup list's value.
  virtual void GetVariable(const std::string& name, std::string& value);
  virtual void GetFieldText(const std::string& field, std::string& value);

  virtual void Clear();

 protected:
  virtual std::unique_ptr<TFieldSetup> NewParentCopy() const;
  virtual bool LoadGlobals();
  virtual bool LoadSetupKeys();
  virtual bool LoadInheritInfo(int index, const std::string& field, TSetupItem& item);
  virtual bool LoadField(int index, const std::string& field, TSetupItem& item);
  virtual void AfterLoad();

  bool AcceptField(TSetupItem& item);
  // Report setups that take their columns from a result text make fields.
  TSetupItemList& Items() { return items_; }
  void BuildDisplayOrder();
  void BuildTriggerLists();
  TExprCompiler& Compiler() { return compiler_; }

 private:
  bool LoadAvailableFields(const std::string& fileName, const std::string& section);
  void LoadParentSetup();
  // The item that answers a key for a field: its own or a parent copy's.
  const TSetupItem* Answering(const std::string& field, std::uint32_t bit) const;

  std::string sectionPart_, itemPart_, groupID_;
  std::shared_ptr<TAvailableFields> catalogue_;
  std::string caption_;
  std::string fileName_, setupName_;
  std::string parentSetup_;
  std::unique_ptr<TFieldSetup> parent_;
  std::string helpFile_;
  std::int32_t helpID_ = 0;
  TSetupItemList items_;
  std::uint8_t fieldsAlign_ = 0;
  int shownCount_ = 0;
  std::vector<int> displayList_;
  std::vector<int> displayIndex_;
  bool isParentCopy_ = false;
  TExprCompiler compiler_;
};

}  // namespace penvik
