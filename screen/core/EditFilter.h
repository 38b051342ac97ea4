#pragma once
// The edit filter: a text filter attached to a single-line edit, which makes
// the edit a masked field. Every typed character is checked against the mask
// and put in through the mask's formatting, so the edit always shows the
// display form; deleting keeps that form; Ctrl with an operator key opens the
// pop-up calculator on number fields.
//
// The filter talks to its edit only through TFilterEdit, so it runs without a
// window; the Qt edits implement the same interface.
#include <string>

#include "screen/core/KorValid.h"

namespace screen {

// What the edit filter needs of an edit window. Positions count from 0.
class TFilterEdit {
 public:
  virtual ~TFilterEdit() = default;
  virtual std::string GetText() const = 0;  // Windows-1252
  virtual void SetText(const std::string& text) = 0;
  virtual int GetSelStart() const = 0;
  virtual int GetSelLength() const = 0;
  // Selects `length` characters from `start`; the caret stands at the end of
  // the selection, or at `start` when `caretAtStart` is set.
  virtual void SetSelection(int start, int length, bool caretAtStart = false) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual int ClientWidth() const = 0;
  virtual int AverageCharWidth() const = 0;
  virtual void CopySelection() = 0;
  // Reports a content change to the edit, as if the user had changed it.
  virtual void ContentChanged() = 0;
  // Tells the user that the figure typed (`typed`, as the field would show
  // it) has no room in the field: the key was not taken.
  virtual void RefuseTyped(TMaskKind, const std::string&) {}
};

class TEditFilter;

// The calculator hook of the input filters, beside CalculatorHook: a number
// field's filter hands it Ctrl with a key; the hook opens its calculator on
// the edit's value, writes the result back through the filter, and sets the
// key to 0 when it did. Where CalculatorHook is set too, the number, whole
// number and amount fields keep going to CalculatorHook.
using TFilterCalculatorHook = void (*)(TEditFilter& filter, int& key, unsigned char shift);
extern TFilterCalculatorHook FilterCalculatorHook;

class TEditFilter : public TTextFilter {
 public:
  explicit TEditFilter(TFilterEdit* edit = nullptr);

  void Clear() override;
  void SetStr(const std::string& value) override;

  virtual int GetSelStart() const;
  virtual void SetSelStart(int position);
  virtual int GetSelLength() const;
  virtual void SetSelLength(int length);
  virtual void SelectAll();
  virtual void NotifyChange();

  TFilterEdit* Edit() const { return edit_; }
  void AttachEdit(TFilterEdit* edit);
  int MaxLen() const { return maxLen_; }
  void SetMaxLen(int n);
  void MaxLenFromWidth();
  bool Editable() const { return editable_; }
  void SetEditable(bool editable);
  bool Notify() const { return notify_; }
  void SetNotify(bool notify) { notify_ = notify; }
  // Set while the filter rewrites a template on entry: the edit's change
  // handling ignores that rewrite.
  bool Quiet() const { return quiet_; }

  void ShowText(const std::string& text);
  std::string ReadText();
  void SyncFromEdit();

  // Key handling; a consumed key or character is set to 0.
  void KeyDown(int& key, unsigned char shift);
  void KeyPress(char& c);
  void Enter();
  void Exit();
  bool WantsTab(unsigned char shift) const;
  void CopyToClipboard();

 protected:
  void MaskChanged(int fixedLength) override;

 private:
  bool AcceptKey(char& c, int& caret, std::string& text);
  // The text shown when its comma was typed as "."; empty otherwise. Only
  // such a comma may turn out a thousands point by a third digit after it.
  std::string pointText_;
  bool commaTypedAsPoint_ = false;
  std::string FormatNumberEdit(const std::string& text, bool withPostfix) const;
  void DeleteKey(int key, unsigned char shift);
  void DeleteInTemplate(int key);
  bool TemplateCaretKey(int key, unsigned char shift);
  std::string CutToMaxLen(const std::string& text) const;

  TFilterEdit* edit_ = nullptr;
  int maxLen_ = 0;
  bool editable_ = true;
  bool notify_ = false;
  bool quiet_ = false;
};

}  // namespace screen
