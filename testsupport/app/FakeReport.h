/*
 * Stands in for a calculation report by keeping in memory what a calculation sets on it: its
 * command, caption, loaded text, values and field texts, each readable through the accessors
 * below. The field names are fixed at construction and never change. Loading empty text also
 * clears the values, and WriteRtf writes a minimal RTF document of the caption and text.
 */
#pragma once
// A report that records what the calculation gives it: the products' tests,
// the data tests and the products' benchmark fill it in place of a result
// grid or panel.
#include <map>
#include <string>
#include <vector>

#include "app/products/CalcReport.h"
#include "library/core/Stream.h"

namespace penvik::testing {

class FakeReport : public TCalcReport {
 public:
  FakeReport(std::string name, std::string command, std::vector<std::string> fields = {})
      : name_(std::move(name)), command_(std::move(command)), fields_(std::move(fields)) {}

  std::string ReportName() const override { return name_; }
  std::string GetCommand() override { return command_; }
  void SetCommand(const std::string& command) override { command_ = command; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  // index must lie in 0..FieldCount() - 1.
  std::string FieldName(int index) const override { return fields_[static_cast<std::size_t>(index)]; }
  // A name that was never set gives "".
  std::string GetValue(const std::string& name) override { return values_.count(name) ? values_[name] : ""; }
  void SetValue(const std::string& name, const std::string& value) override { values_[name] = value; }
  void SetFieldText(const std::string& name, const std::string& text) override { fieldTexts_[name] = text; }
  void LoadText(const std::string& text) override {
    text_ = text;
    ++loads;
    // Empty text clears the values but leaves the field texts.
    if (text.empty()) values_.clear();
  }
  bool HasData() override { return !text_.empty(); }
  void WriteRtf(kor::Stream& stream) override {
    // Caption "A" and text "b" write {\rtf1 A\par b}.
    const std::string rtf = "{\\rtf1 " + caption_ + "\\par " + text_ + "}";
    stream.Write(rtf.data(), rtf.size());
  }

  const std::string& Text() const { return text_; }
  const std::string& Caption() const { return caption_; }
  std::map<std::string, std::string>& Values() { return values_; }
  std::map<std::string, std::string>& FieldTexts() { return fieldTexts_; }
  // Counts every LoadText call, empty ones included.
  int loads = 0;

 private:
  std::string name_, command_, caption_, text_;
  std::vector<std::string> fields_;
  std::map<std::string, std::string> values_, fieldTexts_;
};

}  // namespace penvik::testing
