#pragma once
// The output tests share one fixture setup file, a fixed date, an empty
// setup list around each test, the report styles as the process starts with
// them, a dialog service that records message boxes and answers file
// dialogs, and recorders in place of printing, preview and joining.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "testsupport/gfx/CommandOutput.h"
#include "platform/ui/DialogService.h"
#include "library/files/KorPaths.h"
#include "app/output/OutputServices.h"
#include "report/output/RtfReport.h"
#include "app/setup/SetupList.h"

namespace penvik::testing {

struct OutputDialogs : platform::ui::DialogService {
  struct Box {
    std::string caption, text;
    // The wait window was up when the box came.
    bool overWait = false;
  };
  std::vector<Box> boxes;
  std::vector<platform::ui::TFileDialogRequest> fileRequests;
  // The answers to the file dialogs in turn; "" cancels.
  std::vector<std::string> fileAnswers;
  std::vector<std::string> waits;
  bool waitShown = false;

  OutputDialogs() { platform::ui::SetDialogService(this); }
  ~OutputDialogs() override { platform::ui::SetDialogService(nullptr); }
  int MessageBox(QWidget*, const std::string& caption, const std::string& text, platform::ui::TBoxType,
                 platform::ui::TBoxIcon) override {
    boxes.push_back({caption, text, waitShown});
    return platform::ui::mbOK;
  }
  std::string FileDialog(QWidget*, const platform::ui::TFileDialogRequest& request) override {
    fileRequests.push_back(request);
    if (fileAnswers.empty()) return {};
    std::string answer = fileAnswers.front();
    fileAnswers.erase(fileAnswers.begin());
    return answer;
  }
  void ShowWait(const std::string& caption, const std::string& text, int, int) override {
    waits.push_back(caption + "|" + text);
    waitShown = true;
  }
  void HideWait() override { waitShown = false; }
  bool WaitShown() const override { return waitShown; }
};

// What the print, preview and join services were handed.
struct OutputRecorder {
  struct Job {
    std::string name;
    int jobKind;
    std::string rtf;
  };
  std::vector<Job> printed, previewed;

  OutputRecorder() {
    auto& s = OutputServices();
    s.PrintRtfJob = [this](kor::Stream& rtf, const std::string& name, int kind) {
      printed.push_back({name, kind, rtf.ReadRest()});
    };
    s.ShowPreview = [this](const std::string& caption, kor::Stream& rtf, int kind) {
      rtf.SetPosition(0);
      previewed.push_back({caption, kind, rtf.ReadRest()});
    };
  }
  ~OutputRecorder() { OutputServices() = TOutputServices{}; }
};

struct OutputFixture : ::testing::Test {
  OutputDialogs dialogs;
  OutputRecorder recorder;
  kor::ScopedFixedClock clock{2026, 12, 14};

  // A private temporary folder per test process, so the files a test
  // leaves or removes there are its own.
  std::string runtime = "/tmp/penvik-output-tests-" + std::to_string(getpid());
  std::string oldRuntime;
  // Settings of the test's own: what the output remembers for the user
  // (the folder of the last PDF) never reaches the real user's settings.
  std::string settings = runtime + "-settings";
  std::string oldConfig, oldData;

  void SetUp() override {
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = old;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig = old;
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldData = old;
    mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::filesystem::create_directories(settings + "/config");
    std::filesystem::create_directories(settings + "/share");
    setenv("XDG_CONFIG_HOME", (settings + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (settings + "/share").c_str(), 1);
    kor::ResetPathState();
    kor::SetDataDir(PENVIK_TEST_DATA);
    ResetSetupList();
    report::ReportStyles() = report::DefaultReportStyles();
  }
  void TearDown() override {
    ResetSetupList();
    report::ReportStyles() = report::DefaultReportStyles();
    std::filesystem::remove_all(runtime);
    std::filesystem::remove_all(settings);
    for (const auto& [name, old] : {std::pair<const char*, const std::string&>{"XDG_RUNTIME_DIR", oldRuntime},
                                    {"XDG_CONFIG_HOME", oldConfig},
                                    {"XDG_DATA_HOME", oldData}}) {
      if (old.empty())
        unsetenv(name);
      else
        setenv(name, old.c_str(), 1);
    }
    kor::ResetPathState();
  }
  std::string LastBox() const {
    return dialogs.boxes.empty() ? std::string() : dialogs.boxes.back().caption + " | " + dialogs.boxes.back().text;
  }
};

// The cell texts of a report table, "|" between cells, one row a line.
inline std::string TableText(const report::TRtfReport& table) {
  std::string out;
  for (int r = 0; r < table.RowCount(); ++r) {
    const report::TReportRow& row = table.GetRow(r);
    for (int c = 0; c < row.CellCount(); ++c) out += (c ? "|" : "") + row.GetCell(c).Text;
    out += "\n";
  }
  return out;
}

// The text unrtf reads from an RTF document, without its header lines.
inline std::string UnrtfText(const std::string& rtf, const std::string& name) {
  std::string path = kor::GetTempDir() + name;
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(rtf.data(), 1, rtf.size(), f);
    std::fclose(f);
  }
  std::string text = platform::testing::Capture("unrtf --text '" + path + "' 2>/dev/null");
  std::remove(path.c_str());
  std::string body;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (line.rfind("###", 0) != 0 && line.rfind("-----", 0) != 0) body += line + "\n";
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return body;
}

}  // namespace penvik::testing
