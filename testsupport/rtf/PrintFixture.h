#pragma once
// Printing without a print server: a private settings folder, the spooler's
// file target with two fake queues (a laser printer described by a small
// PPD, and a printer that takes 3.5 s to answer on an injected clock), and
// readers of the jobs: ghostscript runs a job as a printer would and lists
// what each page asked of the device; ps2pdf and pdftotext read its text.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "testsupport/gfx/CommandOutput.h"
#include "library/files/KorPaths.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "platform/sys/PrintQueues.h"

namespace rtf::test {

inline std::string FakePpd() { return std::string(PENVIK_TESTSUPPORT_DATA) + "/fake-laser.ppd"; }

// What one sheet of a job asked of the device, and whether its page setup asked anything.
struct SheetSettings {
  int MediaPosition = -1;
  std::string Duplex;    // "true"/"false", "" when never set
  std::string PageSize;  // "[595 842]"
  int Requests = 0;      // setpagedevice calls of this sheet
};

class PrintFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/penvik-print-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::filesystem::create_directories(dir_ + "/config");
    std::filesystem::create_directories(dir_ + "/data");
    std::filesystem::create_directories(dir_ + "/share");
    std::filesystem::create_directories(dir_ + "/jobs");
    oldConfig_ = Env("XDG_CONFIG_HOME");
    oldData_ = Env("XDG_DATA_HOME");
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/share").c_str(), 1);
    kor::ResetPathState();
    kor::SetDataDir(dir_ + "/data/");
    kor::Clock::SetTickSource([this] { return ticks_; });
    system_ = std::make_shared<platform::sys::FilePrintSystem>(dir_ + "/jobs", Queues());
    scoped_ = std::make_unique<platform::sys::ScopedPrintSystem>(system_);
    GetInstalledPrinters().Refresh();
    CurrentPrinter() = TCurrentPrinter();
  }
  void TearDown() override {
    CurrentPrinter() = TCurrentPrinter();
    scoped_.reset();
    GetInstalledPrinters().Refresh();
    kor::Clock::SetTickSource(nullptr);
    Restore("XDG_CONFIG_HOME", oldConfig_);
    Restore("XDG_DATA_HOME", oldData_);
    kor::ResetPathState();
    // PENVIK_KEEP_PRINT=1 keeps the jobs to look at.
    if (!std::getenv("PENVIK_KEEP_PRINT")) std::filesystem::remove_all(dir_);
  }

  virtual std::vector<platform::sys::FilePrintSystem::Queue> Queues() {
    platform::sys::FilePrintSystem::Queue laser;
    laser.Name = "Fake Laser";
    laser.PpdFile = FakePpd();
    laser.IsDefault = true;
    platform::sys::FilePrintSystem::Queue slow;
    slow.Name = "Slow Printer";
    slow.Sources = {{1, "tray-1", ""}, {2, "manual", ""}};
    slow.OnOpen = [this] { ticks_ += 3500; };
    platform::sys::FilePrintSystem::Queue plain;
    plain.Name = "Plain Queue";
    plain.Sources = {{1, "tray-1", ""}, {2, "tray-2", ""}};
    return {laser, slow, plain};
  }

  // A queue like the laser printer whose paper is US Letter; its PPD is written into the test's folder.
  platform::sys::FilePrintSystem::Queue LetterQueue() {
    std::string ppd = kor::ReadFileBytes(FakePpd());
    for (const char* key : {"*DefaultPageSize: A4", "*DefaultPageRegion: A4", "*DefaultImageableArea: A4",
                            "*DefaultPaperDimension: A4"}) {
      const size_t at = ppd.find(key);
      if (at != std::string::npos) ppd.replace(at + std::string(key).size() - 2, 2, "Letter");
    }
    kor::WriteFileBytes(dir_ + "/fake-letter.ppd", ppd);
    platform::sys::FilePrintSystem::Queue letter;
    letter.Name = "Letter Laser";
    letter.PpdFile = dir_ + "/fake-letter.ppd";
    return letter;
  }
  std::vector<platform::sys::FilePrintSystem::Queue> QueuesWithLetter() {
    std::vector<platform::sys::FilePrintSystem::Queue> queues = PrintFixture::Queues();
    queues.push_back(LetterQueue());
    return queues;
  }

  std::string UserIni() const { return kor::GetUserIniName(); }
  std::string DataIni() const { return kor::GetDataIniName(); }
  void WriteFile(const std::string& name, const std::string& text) { kor::WriteFileBytes(name, text); }
  std::string ReadFile(const std::string& name) { return kor::ReadFileBytes(name); }

  // The last job written by the file target.
  std::string LastJob() const { return system_->Jobs.empty() ? "" : system_->Jobs.back().FileName; }

  // Each sheet's device requests, as ghostscript sees them running the job.
  static std::vector<SheetSettings> Sheets(const std::string& job) {
    const std::string hook =
        "/penvik_spd /setpagedevice load def "
        "/setpagedevice { dup /MediaPosition known { (MP ) print dup /MediaPosition get == } if "
        "dup /Duplex known { (DX ) print dup /Duplex get == } if "
        "dup /PageSize known { (PS [) print dup /PageSize get aload pop exch round cvi =only ( ) print "
        "round cvi =only (]) = } if (SPD) = penvik_spd } bind def "
        "/penvik_show /showpage load def /showpage { (PAGE) = penvik_show } bind def";
    std::string out = platform::testing::Capture("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage -c '" + hook +
                                                 "' -f " + job + " 2>&1");
    std::vector<SheetSettings> sheets;
    SheetSettings current;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("MP ", 0) == 0) current.MediaPosition = std::stoi(line.substr(3));
      else if (line.rfind("DX ", 0) == 0) current.Duplex = line.substr(3);
      else if (line.rfind("PS ", 0) == 0) current.PageSize = line.substr(line.find('['));
      else if (line == "SPD") ++current.Requests;
      else if (line == "PAGE") {
        sheets.push_back(current);
        current.Requests = 0;
      }
    }
    return sheets;
  }

  // The job as a PDF file (ps2pdf), for poppler.
  std::string ToPdf(const std::string& job) {
    std::string pdf = job + ".pdf";
    platform::testing::Capture("ps2pdf -dAutoRotatePages=/None " + job + " " + pdf + " 2>&1");
    return pdf;
  }
  static int PdfPages(const std::string& pdf) {
    std::string info = platform::testing::Capture("pdfinfo " + pdf + " 2>/dev/null");
    size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }
  // The text of a page (0: all) in reading order; "raw" keeps the order it was drawn in.
  static std::string PdfText(const std::string& pdf, int page = 0, bool raw = false) {
    std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return platform::testing::Capture(std::string("pdftotext ") + (raw ? "-raw" : "-layout") + pages + " " + pdf +
                                      " - 2>/dev/null");
  }
  static int Count(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++n;
    return n;
  }

  std::string dir_;
  uint64_t ticks_ = 1000;
  std::shared_ptr<platform::sys::FilePrintSystem> system_;
  std::unique_ptr<platform::sys::ScopedPrintSystem> scoped_;

 private:
  static std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "\x01";
  }
  static void Restore(const char* name, const std::string& value) {
    if (value == "\x01") unsetenv(name);
    else setenv(name, value.c_str(), 1);
  }
  std::string oldConfig_, oldData_;
};

}  // namespace rtf::test
