#pragma once
// The shipped data as an office prints it: the main window on a copy of
// app/data, figures typed into the products' pages, every print entry saved
// as a PDF and read back with pdftotext (and pdfinfo for its pages).
#include <gmock/gmock.h>

#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/tests/DataFixture.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "library/text/KorText.h"
#include "testsupport/app/TestFiles.h"
#include "library/text/Win1252.h"
#include "pagrin.h"

namespace penvik::testing {

namespace fs = std::filesystem;

inline const std::string kPortfolio = "SparePorteF\xF8lje";
inline const std::string kAccounts = "Portef\xF8ljeKonti";
inline const std::string kFunds = "Portef\xF8ljeAksjer";

// pdftotext writes UTF-8; the expectations are written as the data is, in Windows-1252.
inline std::string Utf8(const std::string& text) { return kor::Win1252ToUtf8(text); }

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::string trimmed = kor::TrimText(kor::ReplaceText("\f", "", line));
    if (!trimmed.empty()) lines.push_back(trimmed);
  }
  return lines;
}

inline std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct Printouts : app::testing::EndToEnd {
  void SetUp() override {
    EndToEnd::SetUp();
    // A program folder of the test's own under the program's name: the saved
    // defaults come from penvik.ini, and with nothing there but the PDF
    // library every data file and template comes from the copy of app/data.
    fs::create_directories(root / "bin");
    fs::create_symlink(fs::path(PENVIK_BIN_DIR) / "libpagrin.so", root / "bin" / "libpagrin.so");
    kor::SetExePath((root / "bin" / "penvik").string());
  }
  void TearDown() override {
    EndToEnd::TearDown();
    kor::SetExePath("");
  }

  // A tab of the tabbed input pages, as the user clicks it.
  void ShowTab(const std::string& caption) {
    for (QTabBar* bar : form->findChildren<QTabBar*>())
      for (int t = 0; t < bar->count(); ++t)
        if (bar->isVisible() && kor::ReplaceText("&", "", bar->tabText(t).toStdString()) == Utf8(caption))
          bar->setCurrentIndex(t);
    Pump();
  }

  // Types a figure into a record of a page of records: the field's cell,
  // which typing replaces, then Tab.
  void TypeIntoRecord(const std::string& pageName, int record, const std::string& field, const std::string& figure) {
    penvik::TPageSetup* page = penvik::SetupList().FindPage(pageName);
    ASSERT_NE(page, nullptr) << pageName;
    ASSERT_NE(page->Grid(), nullptr) << pageName;
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    page->Grid()->setFocus();
    page->Grid()->FocusCell(page->GetDisplayIndex(field), record + 1);
    QCoreApplication::processEvents();
    screen::testing::TypeToFocused(figure);
    screen::testing::KeyToFocused(Qt::Key_Tab);
    Pump();
  }

  // A choice committed on a page: the value and the change the page reports
  // for it, as after a pick from the field's list.
  void Choose(const std::string& pageName, const std::string& name, const std::string& value) {
    penvik::TPageSetup* page = penvik::SetupList().FindPage(pageName);
    ASSERT_NE(page, nullptr) << pageName;
    page->SetValue(name, value);
    page->NotifyFieldChanged(name);
    Pump();
  }
  using EndToEnd::Choose;

  // Every entry of the current product's print list saved as PDF (or those
  // of the captions given): the text of each, by the entry's caption. Saved
  // under a name without ".pdf", an entry is its RTF: the RTF of each is
  // returned then.
  std::map<std::string, std::string> PrintEveryEntry(const std::string& extension = ".pdf",
                                                     const std::set<std::string>& only = {}) {
    std::map<std::string, std::string> texts;
    std::vector<std::string> files;
    dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) {
      files.push_back(data + "utskrift" + std::to_string(++saved) + extension);
      return files.back();
    };
    form->ShowPage(app::pgPrint);
    form->outputModes[2]->setChecked(true);
    QListWidget& list = *form->listPrint;
    std::vector<std::string> captions;
    for (int e = 0; e < list.count(); ++e) {
      const std::string caption = kor::Utf8ToWin1252(list.item(e)->text().toStdString());
      const bool wanted = only.empty() || only.count(caption);
      list.item(e)->setCheckState(wanted ? Qt::Checked : Qt::Unchecked);
      if (wanted) captions.push_back(caption);
    }
    Pump();
    form->btGoPrint->click();
    Pump();
    form->ShowPage(app::pgInput);
    EXPECT_EQ(files.size(), captions.size());
    for (std::size_t e = 0; e < std::min(files.size(), captions.size()); ++e) {
      if (extension != ".pdf") {
        texts[captions[e]] = app::testfiles::ReadAll(files[e]);
        continue;
      }
      EXPECT_TRUE(PdfChecks(files[e])) << captions[e];
      texts[captions[e]] = PdfText(files[e]);
      pdfs[captions[e]] = files[e];
      pages[captions[e]] = PdfPages(files[e]);
    }
    return texts;
  }

  static int PdfPages(const std::string& file) {
    std::string info = platform::testing::Capture("pdfinfo '" + file + "' 2>/dev/null");
    std::smatch m;
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : 0;
  }

  // A report of the calculation page as the report writes it, read back
  // through a PDF.
  std::string ReportText(penvik::TReportSetup& report) {
    kor::MemoryStream stream;
    report.WriteRtf(stream);
    const std::string rtfFile = data + report.ItemPart() + ".rtf", pdfFile = data + report.ItemPart() + ".pdf";
    app::testfiles::Write(rtfFile, stream.Data());
    EXPECT_EQ(RTFfileToPDFfile(rtfFile.c_str(), pdfFile.c_str(), "[EmbedFonts]\rFonts=Interleaved"), 0);
    return PdfText(pdfFile);
  }

  void WriteDataFile(const std::string& name, const std::string& lines) {
    std::ofstream(data + name, std::ios::binary) << kor::ReplaceText("\n", "\r\n", lines);
  }

  int saved = 0;
  std::map<std::string, int> pages;
  std::map<std::string, std::string> pdfs;  // the saved PDF of each entry, by its caption
};

}  // namespace penvik::testing
