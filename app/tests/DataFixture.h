#pragma once
// The data tests share the program's data folder, a fixed date, the setup
// list emptied around each test, a dialog service that records every message
// box, and a walk over the setup files that names every setup the program
// loads: the products with their pages, pop-ups, result setups, report
// groups and print lists, and the dialogs of the products and the standard
// values.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "library/files/KorPaths.h"
#include "app/setup/PageSetup.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "app/setup/SetupIniTool.h"
#include "app/setup/SetupList.h"

namespace penvik::testing {

inline std::string DataFile(const std::string& name) { return std::string(PENVIK_APP_DATA) + name; }

// A text read back from a PDF with every run of blanks and line ends as one
// blank: a sentence or a title the page breaks over two lines reads as one.
inline std::string Flat(const std::string& text) {
  std::string flat;
  for (char c : text) {
    const bool blank = static_cast<unsigned char>(c) <= ' ';
    if (!blank || (!flat.empty() && flat.back() != ' ')) flat += blank ? ' ' : c;
  }
  return flat;
}

struct PrintEntry {
  std::string name;
  int type = 0;
  int jobKind = 10;
  std::string command;
  std::vector<std::string> reports;
  std::vector<std::string> pages;
};

struct Product {
  std::string name, groupID;
  std::vector<std::string> pages;
  std::vector<std::string> screenReports;
  std::vector<PrintEntry> print;
  std::vector<bool> enabled;
};

// Reads the products of a screen setup file as the page groups, report
// groups and print lists read them: groups resolve through the ParentSetup
// chain, a group without EditCount is one page named by its item part.
class SetupWalk {
 public:
  explicit SetupWalk(const std::string& file) : file_(file) { tool_.OpenSetupFile(DataFile(file)); }

  const std::string& File() const { return file_; }
  bool Opened() { return tool_.HasFile(); }

  std::vector<Product> Products() {
    std::vector<Product> products;
    if (!tool_.SelectSection("Overview")) return products;
    int count = tool_.RequireInteger("SetupCount", 0);
    for (int n = 1; n <= count; ++n) {
      tool_.SelectSection("Overview");
      bool visible = tool_.RequireBool("Visible" + std::to_string(n), false);
      std::string name = tool_.RequireString("Setup" + std::to_string(n), "");
      if (!visible) continue;
      Product p;
      p.name = name;
      if (tool_.SelectSection(name)) p.groupID = tool_.RequireString("GroupID", "");
      p.pages = GroupPages(name);
      p.screenReports = GroupReports(name, "ScreenReports");
      ReadPrintList(p);
      products.push_back(std::move(p));
    }
    return products;
  }

  // The page names of a page group (bare section or section;item).
  std::vector<std::string> GroupPages(const std::string& setup) {
    std::vector<std::string> pages;
    if (!tool_.SelectSetup(setup)) return pages;
    int n = tool_.ReadInteger("EditCount", 0);
    for (int i = 1; i <= n; ++i) pages.push_back(tool_.RequireString("Edit" + std::to_string(i), ""));
    if (n == 0) {
      auto semi = setup.find(';');
      pages.push_back(semi == std::string::npos ? setup : setup.substr(semi + 1));
    }
    return pages;
  }

  std::vector<std::string> GroupReports(const std::string& section, const std::string& group) {
    std::vector<std::string> reports;
    if (!tool_.SelectSetup(section + ";" + group)) return reports;
    int n = tool_.ReadInteger("ReportCount", 0);
    for (int i = 1; i <= n; ++i) reports.push_back(tool_.RequireString("Report" + std::to_string(i), ""));
    if (n == 0) reports.push_back(group);
    return reports;
  }

  // A key of a setup resolved through the ParentSetup chain.
  std::string Key(const std::string& setup, const std::string& key) {
    return tool_.SelectSetup(setup) ? tool_.ReadString(key, "") : std::string();
  }
  int IntKey(const std::string& setup, const std::string& key, int defaultValue) {
    return tool_.SelectSetup(setup) ? tool_.ReadInteger(key, defaultValue) : defaultValue;
  }

  int ErrorCode() const { return tool_.ErrorCode(); }

 private:
  void ReadPrintList(Product& p) {
    std::string list = p.name + ";Print";
    if (!tool_.SelectSetup(list)) return;
    int count = tool_.ReadInteger("PrintCount", 0);
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) names.push_back(tool_.RequireString("Print" + std::to_string(n), ""));
    for (std::size_t k = 0; k < names.size(); ++k) {
      tool_.SelectSetup(list);
      p.enabled.push_back(tool_.ReadBool("Enabled" + std::to_string(k), false));
    }
    for (const std::string& name : names) {
      PrintEntry e;
      e.name = name;
      std::string setup = p.name + ";" + name;
      if (!tool_.SelectSetup(setup)) {
        p.print.push_back(e);
        continue;
      }
      e.type = tool_.ReadInteger("Type", 0);
      e.jobKind = tool_.ReadInteger("JobKind", 10);
      e.command = tool_.ReadString("Command", "");
      int edits = tool_.ReadInteger("EditCount", 0);
      for (int i = 1; i <= edits; ++i) e.pages.push_back(tool_.RequireString("Edit" + std::to_string(i), ""));
      if (e.type >= 0 && e.type <= 2) e.reports = GroupReports(p.name, name);
      p.print.push_back(e);
    }
  }

  std::string file_;
  TSetupIniTool tool_;
};

struct DataFixture : ::testing::Test {
  screen::testing::RecordingDialogs dialogs;
  kor::ScopedFixedClock clock{2026, 12, 14};
  std::vector<std::unique_ptr<TPageSetup>> pages;

  // Settings of the test's own: what the program remembers for the user
  // (the folder of the last PDF) never reaches the real user's settings.
  std::string settings;
  std::string oldConfig, oldData;

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "penvik_data_XXXXXX").string();
    settings = mkdtemp(pattern.data());
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig = old;
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldData = old;
    setenv("XDG_CONFIG_HOME", (settings + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (settings + "/share").c_str(), 1);
    kor::ResetPathState();
    kor::SetDataDir(PENVIK_APP_DATA);
    ResetSetupList();
  }
  void TearDown() override {
    pages.clear();
    ResetSetupList();
    for (const auto& [name, old] :
         {std::pair<const char*, const std::string&>{"XDG_CONFIG_HOME", oldConfig}, {"XDG_DATA_HOME", oldData}}) {
      if (old.empty())
        unsetenv(name);
      else
        setenv(name, old.c_str(), 1);
    }
    kor::ResetPathState();
    std::filesystem::remove_all(settings);
  }

  std::string Boxes() const {
    std::string all;
    for (const auto& box : dialogs.boxes) all += "[" + box.caption + " | " + box.text + "] ";
    return all;
  }

  // Loads a page as its page group would: the group's setup name is the
  // page's globals section. The page stays registered until the test ends.
  TPageSetup* LoadPage(const std::string& file, const std::string& group, const std::string& page) {
    auto p = std::make_unique<TPageSetup>();
    p->GlobalsSection = group;
    std::string section = group.substr(0, group.find(';'));
    if (!p->LoadFromFile(file, section + ";" + page)) return nullptr;
    pages.push_back(std::move(p));
    return pages.back().get();
  }

  // The input pages of a product, in page order.
  std::vector<TPageSetup*> LoadProductPages(SetupWalk& walk, const Product& product) {
    std::vector<TPageSetup*> loaded;
    for (const std::string& page : product.pages) loaded.push_back(LoadPage(walk.File(), product.name, page));
    return loaded;
  }
};

}  // namespace penvik::testing
