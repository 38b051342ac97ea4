// Report groups: reports by type and filter, tabs over one grid, the text
// export, and one RTF document with small tables side by side.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <algorithm>
#include <filesystem>

#include "app/output/ExportReport.h"
#include "screen/grids/KorGrid.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "app/output/MultipleReports.h"
#include "testsupport/app/OutputFixture.h"
#include "testsupport/app/TestFiles.h"

using namespace penvik;
using namespace penvik::testing;

namespace {

using MultipleReportsTest = OutputFixture;

// Answers the export dialog: the report name, the separator item, the file.
struct ExportAnswer {
  // report and file are what the dialog is given; proposed keeps the file name the dialog offered
  // before it is overwritten.
  std::string report, file, proposed;
  // Index handed to SetSeparatorIndex; the export test shows 1 writing tabs and 0 writing
  // semicolons.
  int separator = 0;
  bool ok = true;
  std::vector<std::string> offered;
  ExportAnswer() {
    // Replaces the dialog's modal run with a lambda that captures this, so an ExportAnswer must
    // stay alive across every ExportText call that shows the dialog; the destructor clears the
    // hook again.
    TfoExportReport::RunModal = [this](TfoExportReport& dialog) {
      proposed = dialog.edFilename->text().toStdString();
      // Records the report names in the order the dialog lists them, before one is chosen.
      for (int i = 0; i < dialog.edReportNames->Items().Count(); ++i)
        offered.push_back(dialog.edReportNames->Items().Get(i));
      dialog.edReportNames->SelectValue(report);
      dialog.SetSeparatorIndex(separator);
      dialog.edFilename->setText(QString::fromStdString(file));
      return ok ? screen::mrOk : screen::mrCancel;
    };
  }
  ~ExportAnswer() { TfoExportReport::RunModal = nullptr; }
};

// A screen group: the grid and the tabs of the calculation page.
struct ScreenGroup {
  QWidget window;
  // The grid and tabs are parented to window, which deletes them; window is declared first, so it
  // is destroyed after the group that refers to them.
  screen::TKorGrid* grid = new screen::TKorGrid(&window);
  QTabBar* tabs = new QTabBar(&window);
  TMultipleReports group;
  std::vector<std::string> filled;
  ScreenGroup() {
    grid->resize(700, 300);
    group.SetGrid(grid);
    group.SetTabSet(tabs);
    // Each fill appends the report's item part, so filled shows which reports were filled and in
    // what order.
    group.SetOnFillReport([this](TReportSetup& report) {
      filled.push_back(report.ItemPart());
      // An Auto report gets a first line describing its columns before its data row; the others
      // get two rows of three values.
      const std::string text = report.Auto() ? "Dato|A|10|L;Sum|T2|14|R\n01.01.2027;1500\n"
                                             : "1500;2,5;01.01.2027\n2500;3;01.02.2027\n";
      report.LoadText(&text);
    });
  }
};

}  // namespace

TEST_F(MultipleReportsTest, AGroupWithoutReportCountIsOneReportOfItsOwnName) {
  TMultipleReports group;
  // Resultat lists no report count, so the group holds one output report of its own name, and an
  // index past the end gives null.
  ASSERT_TRUE(group.LoadFromFile("Report.spc", "Prod", "Resultat"));
  ASSERT_EQ(group.ReportCount(), 1);
  EXPECT_EQ(group.ReportName(0), "Resultat");
  EXPECT_NE(dynamic_cast<TReportOutput*>(group.GetReport(0)), nullptr);
  EXPECT_EQ(group.GetReport(1), nullptr);
  EXPECT_EQ(group.JobKind, 10);
  // A group that is not set up is an empty group.
  ASSERT_TRUE(group.LoadFromFile("Report.spc", "Prod", "Ukjent"));
  EXPECT_EQ(group.ReportCount(), 0);
}

TEST_F(MultipleReportsTest, ReportsAreMadeByTypeAndOfferedToTheFilter) {
  TMultipleReports group;
  std::vector<std::string> offered;
  // The filter sees every entry as group ID and name; rejecting Resultat leaves three of the four.
  group.SetOnFilterEntry([&](const std::string& groupID, const std::string& name, bool& accept) {
    offered.push_back(groupID + "/" + name);
    accept = name != "Resultat";
  });
  ASSERT_TRUE(group.LoadFromFile("Report.spc", "Prod", "Utskrift"));
  EXPECT_EQ(offered, (std::vector<std::string>{"Rapporter/Kunde", "Rapporter/Resultat", "Rapporter/Ingen",
                                               "Rapporter/Graf"}));
  ASSERT_EQ(group.ReportCount(), 3);
  EXPECT_EQ(group.ReportName(1), "Ingen");
  EXPECT_NE(dynamic_cast<TReportInput*>(group.GetReport(0)), nullptr);
  EXPECT_EQ(group.GetReport(1), nullptr);  // type 3: listed, nothing made
  EXPECT_NE(dynamic_cast<TReportByCommand*>(group.GetReport(2)), nullptr);
  EXPECT_EQ(group.JobKind, 2);
  EXPECT_EQ(group.Caption, "Ut&skrift");
  // A rejected report is never registered in the setup list, while an accepted one stays
  // registered until Clear.
  EXPECT_EQ(SetupList().FindReport("Prod;Resultat"), nullptr);
  EXPECT_NE(SetupList().FindReport("Prod;Kunde"), nullptr);
  group.Clear();
  EXPECT_EQ(SetupList().FindReport("Prod;Kunde"), nullptr);
}

TEST_F(MultipleReportsTest, AMissingReportSetupStopsMakingReports) {
  TMultipleReports group;
  // A missing setup makes LoadFromFile return false, yet the report made before it stays in the
  // group.
  EXPECT_FALSE(group.LoadFromFile("Report.spc", "Prod", "Mangler"));
  ASSERT_EQ(group.ReportCount(), 1);
  EXPECT_EQ(group.ReportName(0), "Resultat");
}

TEST_F(MultipleReportsTest, TabsShowOneGridReportEachAndCtrlTabGoesRound) {
  ScreenGroup screen;
  // Filtering out Auto leaves two tabs, whose texts are read back as UTF-8.
  screen.group.SetOnFilterEntry([](const std::string&, const std::string& name, bool& accept) {
    accept = name != "Auto";
  });
  ASSERT_TRUE(screen.group.LoadFromFile("Report.spc", "Prod", "Skjerm"));
  ASSERT_EQ(screen.tabs->count(), 2);
  EXPECT_EQ(screen.tabs->tabText(0).toStdString(), "Forl\xC3\xB8p");
  EXPECT_EQ(screen.tabs->tabText(1).toStdString(), "Ti kolonner");
  screen.group.Refresh();
  EXPECT_EQ(screen.filled, (std::vector<std::string>{"Forlop"}));
  EXPECT_EQ(screen.grid->GetCell(0, 0), "Saldo");
  struct Step {
    platform::ui::TShiftState shift;
    int tab;
  } steps[] = {{platform::ui::ssCtrl, 1},
               {platform::ui::ssCtrl, 0},
               {platform::ui::ssCtrl | platform::ui::ssShift, 1},
               {platform::ui::ssCtrl | platform::ui::ssShift, 0},
               {platform::ui::ssShift, 0}};
  // Ctrl+Tab moves forward and wraps round, Ctrl+Shift+Tab moves back, and Shift+Tab alone keeps
  // the tab; each switch fills the newly shown report, as the five entries of filled show.
  for (const Step& s : steps) {
    int key = platform::ui::VK_TAB;
    screen.grid->OnKeyDown(key, s.shift);
    EXPECT_EQ(screen.tabs->currentIndex(), s.tab);
  }
  EXPECT_EQ(screen.filled, (std::vector<std::string>{"Forlop", "Ti", "Forlop", "Ti", "Forlop"}));
  // The lower-case name still selects the second tab; Auto was filtered out and cannot be
  // selected.
  EXPECT_TRUE(screen.group.SelectReport("ti"));
  EXPECT_EQ(screen.tabs->currentIndex(), 1);
  EXPECT_FALSE(screen.group.SelectReport("Auto"));
}

TEST_F(MultipleReportsTest, ExportWritesTheChosenGridWithTheChosenSeparator) {
  ScreenGroup screen;
  // No filter here, so all three reports are offered and Automatisk is the second tab.
  ASSERT_TRUE(screen.group.LoadFromFile("Report.spc", "Prod", "Skjerm"));
  std::string file = kor::GetTempDir() + "eksport.txt";
  // Removes a file left by an earlier run so the check reads only this export.
  std::remove(file.c_str());
  ExportAnswer answer;
  answer.report = "Forl\xF8p";
  answer.file = file;
  answer.separator = 1;
  screen.group.ExportText();
  EXPECT_EQ(answer.offered, (std::vector<std::string>{"Forl\xF8p", "Automatisk", "Ti kolonner"}));
  EXPECT_EQ(screen.tabs->currentIndex(), 0);
  std::string expected = "Saldo\tRente\tDato\r\n1500\t2,5\t01.01.2027\r\n2500\t3\t01.02.2027\r\n";
  // Grid rows 3 to 19 are empty but still written, one line each, so the file has 20 lines.
  for (int row = 3; row < 20; ++row) expected += "\t\t\r\n";
  EXPECT_EQ(kor::ReadTextFile(file), expected);
  // The grid shows the number with its thousands point; the file has the value.
  EXPECT_EQ(screen.grid->GetCell(0, 1), "1.500");

  answer.separator = 0;
  answer.report = "Automatisk";
  // Exporting a report leaves its tab current; with separator 0 the cells are joined by semicolons
  // and the Sum column gets two decimals.
  screen.group.ExportText();
  EXPECT_EQ(screen.tabs->currentIndex(), 1);
  // The 33 characters cover the header, the one data row and the first empty row.
  EXPECT_EQ(kor::ReadTextFile(file).substr(0, 33), "Dato;Sum\r\n01.01.2027;1500,00\r\n;\r\n");
  std::remove(file.c_str());
}

TEST_F(MultipleReportsTest, ExportOfANameNotOfferedOrToAFolderThatIsNotThere) {
  ScreenGroup screen;
  ASSERT_TRUE(screen.group.LoadFromFile("Report.spc", "Prod", "Skjerm"));
  ExportAnswer answer;
  answer.report = "Ukjent";
  answer.file = kor::GetTempDir() + "ukjent.txt";
  // An unknown report name writes no file and shows the message asking for a report.
  screen.group.ExportText();
  EXPECT_FALSE(std::filesystem::exists(answer.file));
  EXPECT_EQ(LastBox(), "Feil ved eskportering | Velg rapporten som skal eksporteres.");

  answer.report = "Forl\xF8p";
  answer.file = kor::GetTempDir() + "finnes-ikke/eksport.txt";
  screen.group.ExportText();
  EXPECT_EQ(LastBox(), "Feil ved eskportering | Rapporten ble ikke lagret i " + answer.file +
                           ": mappen finnes ikke. Feilkode 2");

  // A device is no file to keep a report in.
  answer.file = "/dev/full";
  screen.group.ExportText();
  EXPECT_EQ(LastBox(), "Feil ved eskportering | Rapporten ble ikke lagret i /dev/full: navnet er ingen vanlig "
                       "fil. Feilkode 22");

  // A file that cannot be written whole is not reported as written, nor left behind.
  answer.file = kor::GetTempDir() + "full.txt";
  {
    // The full disk lasts only for this block, so it is gone before the next export.
    app::testfiles::FullDisk full;
    screen.group.ExportText();
  }
  EXPECT_EQ(LastBox(), "Feil ved eskportering | Rapporten ble ikke lagret i " + answer.file +
                           ": filen blir for stor. Feilkode 27");
  EXPECT_FALSE(std::filesystem::exists(answer.file));

  answer.file.clear();
  screen.group.ExportText();
  EXPECT_EQ(LastBox(), "Feil ved eskportering | Skriv filnavnet rapporten skal lagres i.");

  // Cancelling the dialog exports nothing and shows no box.
  answer.ok = false;
  dialogs.boxes.clear();
  screen.group.ExportText();
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MultipleReportsTest, TheProposedExportFileIsInTheDataFolderAsItIsSpelt) {
  std::string folder = kor::GetTempDir() + "Penvik Data/";
  std::filesystem::create_directories(folder);
  // The data folder's name holds a space; the proposed file keeps it unchanged inside that folder.
  kor::SetDataDir(folder);
  ExportAnswer answer;
  answer.ok = false;
  TExportInfo info;
  EXPECT_FALSE(RunExportDialog({"En"}, info));
  EXPECT_EQ(answer.proposed, folder + "rapport.txt");
  EXPECT_TRUE(std::filesystem::is_directory(kor::ExtractFilePath(answer.proposed)));
  std::filesystem::remove_all(folder);
}

// The titles in the order written: "+" between two in one row of tables,
// "/" where the small paragraph between documents stands, " " otherwise.
std::string Layout(const std::string& written) {
  // Line ends are dropped and the small paragraph's spacing made uniform, so one search string
  // finds every separator mark.
  std::string rtf;
  for (char c : written)
    if (c != '\r' && c != '\n') rtf += c;
  rtf = kor::ReplaceText("\\fs8 \\par", "\\fs8\\par", rtf);
  std::vector<std::pair<std::size_t, std::string>> marks;
  for (const char* title : {"Tabell A", "Tabell B", "Tabell C", "graf"})
    for (std::size_t at = rtf.find(title); at != std::string::npos; at = rtf.find(title, at + 1))
      marks.emplace_back(at, title);
  for (std::size_t at = rtf.find("\\fs8\\par"); at != std::string::npos; at = rtf.find("\\fs8\\par", at + 1))
    marks.emplace_back(at, "/");
  std::sort(marks.begin(), marks.end());
  std::string out;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    // Only two neighbouring titles with no separator between them get a joining character; A
    // followed by B with no row end between gives Tabell A+Tabell B.
    if (!out.empty() && marks[i].second != "/" && marks[i - 1].second != "/") {
      // Two titles in one document: one table row when no row ends between them.
      std::string between = rtf.substr(marks[i - 1].first, marks[i].first - marks[i - 1].first);
      out += between.find("\\row") == std::string::npos ? "+" : " ";
    }
    out += marks[i].second;
  }
  return out;
}

TEST_F(MultipleReportsTest, SmallTablesStandSideBySideAndWideOnesAlone) {
  struct Case {
    const char* name;
    // Written into MERKNAD of report B; 50 characters make B too wide to stand beside A.
    std::size_t merkLength;  // B's value
    bool withChart;
    const char* layout;
  } cases[] = {
      {"8 + 8 side by side, the third alone", 5, false, "Tabell A+Tabell B/Tabell C"},
      {"8 + 9 apart", 50, false, "Tabell A/Tabell B/Tabell C"},
      {"a chart starts a new row", 5, true, "Tabell A+Tabell B/Tabell C/graf"},
  };
  for (const Case& c : cases) {
    TMultipleReports group;
    group.SetOnFillReport([&](TReportSetup& report) {
      if (report.ItemPart() == "A") report.SetValue("BELOP", "1000");
      if (report.ItemPart() == "B") report.SetValue("MERKNAD", std::string(c.merkLength, 'm'));
      if (report.ItemPart() == "C") report.SetValue("NAVN", "Kari");
    });
    // Only report D asks for a stream; writing nothing leaves no chart in the document.
    group.SetOnStreamRequest([&](const std::string& name, TStreamRequest& request) {
      EXPECT_EQ(name, "D");
      if (c.withChart) request.Stream->Write(std::string_view("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard graf\\par}"));
    });
    ASSERT_TRUE(group.LoadFromFile("Report.spc", "Prod", "Tre"));
    // Checks that the long remark widens B to between 9 and 12, so the apart case tests what its
    // name says.
    if (c.merkLength > 40) {
      group.FillReport(*group.GetReport(1));
      double width = group.GetReport(1)->GetTableWidth();
      ASSERT_GE(width, 9.0) << c.name;
      ASSERT_LE(width, 12.0) << c.name;
    }
    kor::MemoryStream rtf;
    // WriteRtf returns 1 and leaves the stream rewound to its start.
    EXPECT_EQ(group.WriteRtf(rtf), 1);
    EXPECT_EQ(rtf.Position(), 0);
    EXPECT_EQ(Layout(rtf.Data()), c.layout) << c.name;
    // No case writes a page break.
    EXPECT_EQ(rtf.Data().find("\\page"), std::string::npos) << c.name;
    // unrtf reads the result again to confirm the order and that C's value was filled in.
    std::string text = UnrtfText(rtf.Data(), "gruppe.rtf");
    EXPECT_LT(text.find("Tabell A"), text.find("Tabell C")) << text;
    EXPECT_NE(text.find("Kari"), std::string::npos) << text;
  }
}

TEST_F(MultipleReportsTest, PrintingWritesTheGroupUnderItsCaption) {
  TMultipleReports group;
  group.SetOnFillReport([](TReportSetup& report) { report.SetValue("BELOP", "1000"); });
  ASSERT_TRUE(group.LoadFromFile("Report.spc", "Prod", "Utskrift"));
  // The one printed job is named by the caption Ut&skrift without its ampersand and carries job
  // kind 2.
  EXPECT_EQ(group.Print(2), 0);
  ASSERT_EQ(recorder.printed.size(), 1u);
  EXPECT_EQ(recorder.printed[0].name, "Utskrift");
  EXPECT_EQ(recorder.printed[0].jobKind, 2);
  EXPECT_NE(recorder.printed[0].rtf.find("Innskudd"), std::string::npos);
}

TEST_F(MultipleReportsTest, AnRtfEntryReadsItsKeysOrKeepsTheDefaults) {
  TRtfSetup entry;
  entry.SetOnGetVariable([](const std::string& name) { return name == "KUNDE" ? std::string("Ola") : ""; });
  ASSERT_TRUE(entry.LoadFromFile("Report.spc", "Prod", "Brev"));
  // Command keeps the braced expression as read; GetCommand evaluates it through the variable
  // callback, giving Til Ola.
  EXPECT_EQ(entry.Command, "brev.rtf {\"Til \"+KUNDE}");
  EXPECT_EQ(entry.Caption, "Brev : Kunde");
  EXPECT_EQ(entry.JobKind, 1);
  EXPECT_EQ(entry.GetCommand(), "brev.rtf Til Ola");
  // An entry without keys keeps defaults: an empty command, its own name as caption and job kind
  // 10.
  ASSERT_TRUE(entry.LoadFromFile("Report.spc", "Prod", "Uten"));
  EXPECT_EQ(entry.Command, "");
  EXPECT_EQ(entry.Caption, "Uten");
  EXPECT_EQ(entry.JobKind, 10);
  // Loading Brev from Finnes.spc resets the command to empty and shows no box.
  ASSERT_TRUE(entry.LoadFromFile("Finnes.spc", "Prod", "Brev"));
  EXPECT_EQ(entry.Command, "");
  EXPECT_TRUE(dialogs.boxes.empty());
}
