#pragma once
// A stand-in for an edit window: text, selection and caret, and the change
// notification a real edit sends whenever its text is set.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "screen/core/EditFilter.h"

namespace screen::testing {

class FakeEdit : public TFilterEdit {
 public:
  std::string GetText() const override { return text_; }
  void SetText(const std::string& text) override {
    bool changed = text != text_;
    text_ = text;
    selStart_ = std::min(selStart_, static_cast<int>(text_.size()));
    selLength_ = 0;
    if (changed && onChange) onChange();
  }
  int GetSelStart() const override { return selStart_; }
  int GetSelLength() const override { return selLength_; }
  void SetSelection(int start, int length, bool caretAtStart = false) override {
    int size = static_cast<int>(text_.size());
    selStart_ = std::clamp(start, 0, size);
    selLength_ = std::clamp(length, 0, size - selStart_);
    caretAtStart_ = caretAtStart;
  }
  void SetReadOnly(bool readOnly) override { readOnly_ = readOnly; }
  int ClientWidth() const override { return width; }
  int AverageCharWidth() const override { return charWidth; }
  void CopySelection() override {
    clipboard = text_.substr(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selLength_));
  }
  void ContentChanged() override {
    ++changeNotices;
    if (onChange) onChange();
  }

  // The user's paste: the platform edit puts the text in as it stands.
  void Paste(const std::string& text) {
    std::string t = text_;
    t.replace(static_cast<std::size_t>(selStart_), static_cast<std::size_t>(selLength_), text);
    int caret = selStart_ + static_cast<int>(text.size());
    SetText(t);
    SetSelection(caret, 0);
  }

  int Caret() const { return caretAtStart_ ? selStart_ : selStart_ + selLength_; }
  bool ReadOnly() const { return readOnly_; }

  std::function<void()> onChange;
  std::string clipboard;
  int changeNotices = 0;
  int width = 400;
  int charWidth = 7;

 private:
  std::string text_;
  int selStart_ = 0;
  int selLength_ = 0;
  bool caretAtStart_ = false;
  bool readOnly_ = false;
};

// A filter wired to a fake edit the way the formatted edits wire theirs.
struct EditedField {
  FakeEdit edit;
  TEditFilter filter{&edit};
  explicit EditedField(const std::string& mask) {
    edit.onChange = [this] { filter.SyncFromEdit(); };
    filter.SetMask(mask);
    filter.Enter();
  }
  // Types each character; returns the display text after each one.
  std::vector<std::string> Type(const std::string& chars) {
    std::vector<std::string> shown;
    for (char c : chars) {
      filter.KeyPress(c);
      shown.push_back(edit.GetText());
    }
    return shown;
  }
  // Returns the key after the filter saw it: 0 when consumed.
  int Key(int key, unsigned char shift = 0) {
    filter.KeyDown(key, shift);
    return key;
  }
  void Backspace() {
    char c = '\b';
    filter.KeyPress(c);
  }
};

}  // namespace screen::testing
