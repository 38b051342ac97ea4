#pragma once
// The products' tests: the fixture pages of the four products loaded from
// one setup file, and a report that records what the calculation gave it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CalcReport.h"
#include "PageSetup.h"
#include "SetupTestFixture.h"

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
  std::string FieldName(int index) const override { return fields_[static_cast<std::size_t>(index)]; }
  std::string GetValue(const std::string& name) override { return values_.count(name) ? values_[name] : ""; }
  void SetValue(const std::string& name, const std::string& value) override { values_[name] = value; }
  void LoadText(const std::string& text) override {
    text_ = text;
    ++loads;
    if (text.empty()) values_.clear();
  }
  bool HasData() override { return !text_.empty(); }
  void WriteRtf(kor::Stream& stream) override {
    const std::string rtf = "{\\rtf1 " + caption_ + "\\par " + text_ + "}";
    stream.Write(rtf.data(), rtf.size());
  }

  const std::string& Text() const { return text_; }
  const std::string& Caption() const { return caption_; }
  std::map<std::string, std::string>& Values() { return values_; }
  int loads = 0;

 private:
  std::string name_, command_, caption_, text_;
  std::vector<std::string> fields_;
  std::map<std::string, std::string> values_;
};

struct ProductsFixture : SetupFixture {
  std::vector<std::unique_ptr<TPageSetup>> pages;

  // Loads the named pages of the fixture file; each registers in the setup list.
  void LoadPages(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      auto page = std::make_unique<TPageSetup>();
      ASSERT_TRUE(page->LoadFromFile("Products.spc", name)) << name;
      pages.push_back(std::move(page));
    }
  }
  void LoadBankPages() {
    LoadPages({"Bank;InskKntStart", "Bank;InskKntSpar", "Bank;HugeGrid", "Bank;InskKntRnt", "Bank;InskKntStd"});
  }
  void LoadPortfolioPages() {
    LoadPages({"Portef\xF8lje;PorteF\xF8ljeStartSlutt", "Portef\xF8lje;Portef\xF8ljeKonti",
               "Portef\xF8lje;Portef\xF8ljeAksjer"});
  }
  TPageSetup& Page(const std::string& name) {
    TPageSetup* page = SetupList().FindPage(name);
    if (!page) throw std::runtime_error("no page " + name);
    return *page;
  }
  void TearDown() override {
    pages.clear();
    SetupFixture::TearDown();
  }
};

}  // namespace penvik::testing
