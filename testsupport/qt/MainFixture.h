/*
 * Sets up the main window's tests so that each runs on its own throwaway folders and never on the
 * user's real ones. `SetUp` creates the folders under a temporary root, points `HOME` and the XDG
 * variables at them, copies `Screen.spc` into the data folder and installs a factory that builds a
 * `FakeSurface`. `Start` must come first: it creates the form, and until the form calls the
 * factory, `surface` stays null and `Mng`, `InputPage` and `PrintPage` cannot be used.
 * `FileDialogs` logs every file request and answers it, and `FakeSurface` counts what the manager
 * asks of the surface.
 */
#pragma once
// The main window's tests: a private home, data and runtime folder per test,
// a dialog service that records boxes and answers file dialogs, and a
// working surface of real page setups from a small screen setup file, which
// counts what the manager asks of it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main/AppMng.h"
#include "library/dates/Clock.h"
#include "library/files/KorPaths.h"
#include "app/main/Language.h"
#include "app/main/Main.h"
#include "app/setup/PageSetup.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "app/setup/SetupList.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/qt/TypedFileDialog.h"
#include "app/main/WorkSurface.h"

namespace app::testing {

namespace fs = std::filesystem;

struct FileDialogs : screen::testing::RecordingDialogs {
  std::vector<platform::ui::TFileDialogRequest> requests;
  std::string chosen;
  // When set, answers instead of `chosen`.
  std::function<std::string(const platform::ui::TFileDialogRequest&)> fileAnswer;
  // When set, Qt's own dialog opens and the user types these keys
  // (Windows-1252) into it; what the dialog showed lands in `seen`.
  std::optional<std::string> typed;
  QString replaceAnswer = "Nei";
  screen::testing::TypedDialogSeen seen;
  // Each request is logged before it is answered. The answer comes from `typed` if set, otherwise
  // from `fileAnswer`, and only then from `chosen`, which may be empty.
  std::string FileDialog(QWidget* parent, const platform::ui::TFileDialogRequest& request) override {
    requests.push_back(request);
    if (typed) return screen::testing::TypeIntoFileDialog(parent, request, *typed, seen, replaceAnswer);
    return fileAnswer ? fileAnswer(request) : chosen;
  }
};

// Products "Bank" and "Bank 2" share the group INSK and its page, "Fond"
// (AKSJE) has a page of its own, "Rar" names a group no product has.
class FakeSurface : public TWorkSurface {
 public:
  explicit FakeSurface(TfoMain& form) : form_(form) {}

  std::vector<std::string> loads;  // products whose pages were selected
  std::vector<std::string> created, freed;
  int calculations = 0;
  // The nesting depth of `BeginUpdate` calls; only the outermost `EndUpdate` can count a
  // calculation.
  int lock = 0;
  bool product = false;
  std::string group;
  std::string errorText;
  std::vector<std::unique_ptr<penvik::TPageSetup>> input, print;

  void CreateStandardValues() override {}
  std::vector<std::string> AccountTypeNames() override { return {}; }
  bool EditAccountType(int) override { return false; }
  bool EditOffice() override { return false; }
  // Both arguments are ignored, and the same four entries always come back in this order.
  std::vector<TProductEntry> LoadPageGroup(const std::string&, TEntryFilter) override {
    return {{"Bank", "INSK"}, {"Bank 2", "INSK"}, {"Fond", "AKSJE"}, {"Rar", "XYZ"}};
  }
  void CreateReportSetups() override {}
  void FreeAll() override {
    input.clear();
    print.clear();
    product = false;
  }
  void BeginUpdate() override { ++lock; }
  // A calculation is counted only when the last open update closes while a product exists. For
  // example, Begin, Begin, End leaves `lock` at 1 with nothing counted; the next End drops it to 0
  // and adds 1. An extra `EndUpdate` at 0 is ignored, so `lock` never goes negative.
  void EndUpdate() override {
    if (lock > 0 && --lock == 0 && product) ++calculations;
  }
  bool UpdateLocked() override { return lock > 0; }
  bool HasProduct() override { return product; }
  // Any other group, such as `XYZ` of "Rar", fails and leaves the previous product and group
  // untouched. `created` logs each success.
  bool CreateProduct(const std::string& groupId) override {
    if (groupId != "INSK" && groupId != "AKSJE") return false;
    product = true;
    group = groupId;
    created.push_back(groupId);
    return true;
  }
  // Logs whatever `group` was last created, even if no product is open.
  void FreeProduct() override {
    product = false;
    freed.push_back(group);
  }
  void WireProduct() override {}
  void UnwireProduct() override {}
  // Counts as one calculation, but only when a product exists and no update is open.
  void ResetProduct() override {
    BeginUpdate();
    EndUpdate();
  }
  void FilterEntry(const std::string&, const std::string&, bool&) override {}
  std::string CalcErrorText() override { return errorText; }
  // The setup section follows the group, so an `AKSJE` product gets the "Fond" page and any other
  // gets the "Bank" page. An empty name leaves `input` empty, and `InputPage()` then throws
  // `std::out_of_range`.
  void SelectPages(const std::string& name) override {
    loads.push_back(name);
    input.clear();
    std::string setup = group == "AKSJE" ? "Fond;Start" : "Bank;Start";
    if (!name.empty()) input.push_back(Page(setup));
  }
  void LoadResultSetups(const std::string&, const std::string&) override {}
  // An empty name leaves `print` empty, and `PrintPage()` then throws.
  void LoadPrintList(const std::string&, const std::string& name) override {
    print.clear();
    if (!name.empty()) print.push_back(Page("Print;Flett"));
  }
  void ReloadPrintList() override {
    for (auto& page : print) page->LoadFromFile("Screen.spc", "Print;Flett");
  }
  void ReloadPages() override {
    for (auto& page : input) page->LoadFromFile("Screen.spc", group == "AKSJE" ? "Fond;Start" : "Bank;Start");
  }
  std::vector<penvik::TPageSetup*> InputPages() override { return Raw(input); }
  std::vector<penvik::TPageSetup*> PrintPages() override { return Raw(print); }
  bool InputModified() override { return AnyModified(input); }
  bool PrintModified() override { return AnyModified(print); }
  void SetInputModified(bool modified) override {
    for (auto& page : input) page->Modified = modified;
  }
  void RefreshReports() override {}
  void ShowGraph() override {}
  void RunPrintList(int) override {}
  void EditAmounts() override {}
  void ExportReport() override {}

 private:
  static std::unique_ptr<penvik::TPageSetup> Page(const std::string& setup) {
    auto page = std::make_unique<penvik::TPageSetup>();
    // A failed load fails the test, but the page is still returned, so the test goes on.
    EXPECT_TRUE(page->LoadFromFile("Screen.spc", setup)) << setup;
    return page;
  }
  static std::vector<penvik::TPageSetup*> Raw(const std::vector<std::unique_ptr<penvik::TPageSetup>>& pages) {
    std::vector<penvik::TPageSetup*> raw;
    for (const auto& page : pages) raw.push_back(page.get());
    return raw;
  }
  static bool AnyModified(const std::vector<std::unique_ptr<penvik::TPageSetup>>& pages) {
    for (const auto& page : pages)
      if (page->Modified) return true;
    return false;
  }
  TfoMain& form_;
};

struct MainFixture : ::testing::Test {
  fs::path root;
  std::string data;
  FileDialogs dialogs;
  kor::ScopedFixedClock clock{2026, 12, 14};
  FakeSurface* surface = nullptr;
  std::unique_ptr<TfoMain> form;

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "penvik_main_XXXXXX").string();
    root = mkdtemp(pattern.data());
    // Each test gets a fresh root, so nothing is shared with other tests or with the user's files.
    for (const char* dir : {"home", "config", "share", "run", "data", "bin"}) fs::create_directories(root / dir);
    // The program's own folder holds nothing the test did not put there.
    testfiles::Write((root / "bin" / "penvik").string(), "");
    kor::SetExePath((root / "bin" / "penvik").string());
    // The XDG base directory rules require the runtime folder to be accessible only by its owner,
    // mode 0700.
    fs::permissions(root / "run", fs::perms::owner_all);
    setenv("HOME", (root / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    kor::ResetPathState();
    data = (root / "data").string() + "/";
    kor::SetDataDir(data);
    fs::copy_file(std::string(PENVIK_TEST_DATA) + "/Screen.spc", data + "Screen.spc");
    kor::SetCommandLine({});
    penvik::ResetSetupList();
    ResetLanguage();
    // `this` is captured, so `surface` points to the most recent surface the form built.
    SetWorkSurfaceFactory([this](TfoMain& f) {
      auto s = std::make_unique<FakeSurface>(f);
      surface = s.get();
      return s;
    });
  }
  void TearDown() override {
    // The form is destroyed first, while the factory, the settings and the folders it may still
    // use exist.
    form.reset();
    SetWorkSurfaceFactory(nullptr);
    penvik::ResetSetupList();
    ResetLanguage();
    kor::SetCommandLine({});
    kor::SetExePath("");
    kor::ResetPathState();
    fs::remove_all(root);
  }

  void Start() {
    form = std::make_unique<TfoMain>();
    QCoreApplication::processEvents();
  }
  TMainMng& Mng() { return *form->MainMng(); }
  penvik::TPageSetup& InputPage() { return *surface->input.at(0); }
  penvik::TPageSetup& PrintPage() { return *surface->print.at(0); }
  // This lies under `XDG_DATA_HOME`, which `SetUp` set to `root/share`.
  std::string DumpFile() const { return (root / "share" / "penvik" / "Penvik.dmp").string(); }
  // Writes a case file of a product with a value of BELOP.
  std::string CaseFile(const std::string& name, const std::string& product, const std::string& belop) {
    std::string file = data + name;
    // Lines end in CRLF. For example, `CaseFile("a.pvk", "Bank", "100")` writes `[SaveID]`,
    // `Product=Bank`, `[Start]`, `BELOP=100` to `data + "a.pvk"` and returns that path.
    testfiles::Write(file, "[SaveID]\r\nProduct=" + product + "\r\n[Start]\r\nBELOP=" + belop + "\r\n");
    return file;
  }
  // In the order the boxes were recorded, with their text left out.
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const auto& box : dialogs.boxes) captions.push_back(box.caption);
    return captions;
  }
};

}  // namespace app::testing
