// The print list: entries, default ticks and their pages, and runs in the
// four output modes with the template merge's value and @INSERT answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <filesystem>
#include <fstream>

#include "screen/forms/KorForm.h"
#include "screen/panel/KorPanel.h"
#include "screen/panel/KorWin.h"
#include "library/files/KorPaths.h"
#include "testsupport/app/OutputFixture.h"
#include "app/output/PdfOutput.h"
#include "app/output/PrintSetup.h"
#include "app/setup/SetupList.h"

using namespace penvik;
using namespace penvik::testing;
namespace fs = std::filesystem;

namespace {

void Pump() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The print page: the check list and the panel of the entries' pages, a
// product that fills reports and answers entries, a stub mail client.
struct PrintSetupTest : OutputFixture {
  screen::TKorForm form;
  screen::TKorPanel* panel = nullptr;
  QListWidget* box = nullptr;
  std::unique_ptr<TPrintSetup> list;
  std::vector<std::string> entriesAsked;
  std::function<void(const std::string&, TStreamRequest&)> answer;
  std::string bin, oldPath;

  void SetUp() override {
    OutputFixture::SetUp();
    kor::SetExePath(std::string(PENVIK_BIN_DIR) + "/penvik");
    form.resize(500, 400);
    panel = new screen::TKorPanel(&form, &form);
    panel->SetPixelsPerInch(96);
    panel->setGeometry(0, 0, 300, 380);
    box = new QListWidget(&form);
    box->setGeometry(310, 0, 180, 380);
    form.show();
    Pump();
    list = std::make_unique<TPrintSetup>(box, panel);
    list->SetOnFillReport([](TReportSetup& report) {
      if (dynamic_cast<TReportInput*>(&report)) return;
      report.SetValue("BELOP", "1000");
      report.SetValue("NAVN", "Resultatnavn");
    });
    list->SetOnEntry([this](const std::string& name, TStreamRequest& request) {
      entriesAsked.push_back(name);
      if (answer) answer(name, request);
    });
    list->SetOnGetVariable([](const std::string& name, std::string& value) {
      if (name == "KUNDE") value = "Ola";
      if (name == "MAL1") value = "../hemmelig.rtf";
      if (name == "MAL2") value = "maler/trygg.rtf";
    });
    bin = kor::GetTempDir() + "bin/";
    fs::create_directories(bin);
    std::ofstream(bin + "xdg-email") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + bin +
                                            "args'; done\nexit 0\n";
    fs::permissions(bin + "xdg-email", fs::perms::owner_all);
    oldPath = std::getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    list.reset();
    kunde.reset();
    delete panel;
    kor::SetExePath("");
    OutputFixture::TearDown();
  }
  // The input page the customer report shows; registered after the print
  // list's own pages, so their fields come first as merge values.
  std::unique_ptr<TPageSetup> kunde;
  void Load(const std::string& product = "Prod") {
    ASSERT_TRUE(list->LoadFromFile("Report.spc", product));
    Pump();
    kunde = std::make_unique<TPageSetup>();
    ASSERT_TRUE(kunde->LoadFromFile("Report.spc", "Prod;Kunde"));
    kunde->SetValue("BELOP", "1000");
    kunde->SetValue("NAVN", "Kundenavn");
  }
  int Entry(const std::string& name) const {
    for (int i = 0; i < list->EntryCount(); ++i)
      if (list->EntryName(i) == name) return i;
    return -1;
  }
  bool PageVisible(const std::string& name) const {
    for (int i = 0; i < list->PageCount(); ++i)
      if (list->PageName(i) == name) return list->GetPage(i)->Visible;
    return false;
  }
  // Ticks as the user does, through the box.
  void Tick(const std::string& name, bool ticked) {
    box->item(Entry(name))->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    Pump();
  }
  std::vector<std::string> MailArgs() {
    std::vector<std::string> args;
    std::ifstream in(bin + "args");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
};

}  // namespace

TEST_F(PrintSetupTest, DefaultTicksCountTheAcceptedEntriesAndShowTheirPages) {
  list->SetOnFilter([](const std::string& groupID, const std::string& name, bool& accept) {
    EXPECT_EQ(groupID, "Bank");
    accept = name != "Brev";
  });
  Load();
  ASSERT_EQ(list->EntryCount(), 3);
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(list->EntryText(0), "Ut&skrift");
  EXPECT_EQ(list->EntryText(1), "--- Udefinert ---");
  EXPECT_EQ(list->EntryText(2), "Kunde : Avtale");
  // Listed fourth, accepted third: "Enabled2" ticks it.
  EXPECT_FALSE(list->EntryTicked(1));
  EXPECT_TRUE(list->EntryTicked(2));
  EXPECT_EQ(list->EntryJobKind(0), 2);
  EXPECT_EQ(list->EntryJobKind(2), 1);
  EXPECT_EQ(list->ItemHeight(), box->font().pointSize() * 15 / 7);
  // One page list of shared names.
  ASSERT_EQ(list->PageCount(), 2);
  EXPECT_EQ(list->EntryPages(0), (std::vector<int>{0}));
  EXPECT_EQ(list->EntryPages(2), (std::vector<int>{0, 1}));
  EXPECT_TRUE(PageVisible("Mottaker"));
  EXPECT_TRUE(PageVisible("Tillegg"));
  EXPECT_NE(SetupList().FindPage("Prod;Mottaker"), nullptr);
  // The list's page spacing is the spacing of its pages' windows.
  EXPECT_EQ(list->GetPage(0)->Window()->BottomMargin, 3);

  list->SetOnFilter(nullptr);
  ASSERT_TRUE(list->Reload());
  Pump();
  ASSERT_EQ(list->EntryCount(), 4);
  EXPECT_TRUE(list->EntryTicked(2));  // now the undefined entry
  EXPECT_FALSE(list->EntryTicked(3));
  EXPECT_FALSE(PageVisible("Tillegg"));

  // A list without a spacing of its own gets the default one, not the last list's.
  ASSERT_TRUE(list->LoadFromFile("Report.spc", "Andre"));
  EXPECT_EQ(list->PgSpace(), 1);
}

TEST_F(PrintSetupTest, APageTwoTickedEntriesShareStaysUntilBothAreUnticked) {
  Load();
  Tick("Kunder", false);
  EXPECT_FALSE(PageVisible("Mottaker"));
  Tick("Utskrift", true);
  Tick("Kunder", true);
  EXPECT_TRUE(PageVisible("Mottaker"));
  EXPECT_TRUE(PageVisible("Tillegg"));
  Tick("Kunder", false);
  EXPECT_TRUE(PageVisible("Mottaker"));
  EXPECT_FALSE(PageVisible("Tillegg"));
  Tick("Utskrift", false);
  EXPECT_FALSE(PageVisible("Mottaker"));
}

TEST_F(PrintSetupTest, APreviewRunMergesLettersWithPageValuesAndInsertedReports) {
  Load();
  SetupList().FindPage("Prod;Mottaker")->SetValue("NAVN", "Kari");
  // A typed value that looks like RTF stays text.
  SetupList().FindPage("Prod;Tillegg")->SetValue("MERKNAD", "{\\rtf1 \\b fet}");
  list->OutputMode = omPreview;
  Tick("Brev", true);
  Tick("Udef", false);
  Tick("Kunder", true);
  list->Run();
  EXPECT_EQ(entriesAsked, (std::vector<std::string>{"brev.rtf Til Ola", "MERKNAD", "Resultat", "Kunder"}));
  ASSERT_EQ(recorder.previewed.size(), 2u);
  EXPECT_EQ(recorder.previewed[0].name, "Forh\xE5ndsvisning / Brev : Kunde");
  EXPECT_EQ(recorder.previewed[1].name, "Forh\xE5ndsvisning / Kunde : Avtale");
  EXPECT_EQ(recorder.previewed[1].jobKind, 1);
  std::string letter = UnrtfText(recorder.previewed[0].rtf, "brev.rtf");
  EXPECT_NE(letter.find("Kari"), std::string::npos) << letter;
  // Pagrin reads the typed value back as it was typed.
  kor::MemoryStream merged(recorder.previewed[0].rtf);
  std::string pdf = kor::GetTempDir() + "brev.pdf";
  SaveRtfOrPdf(merged, pdf);
  std::string text = platform::testing::Capture("pdftotext '" + pdf + "' - 2>/dev/null");
  EXPECT_NE(text.find("Tillegg: {\\rtf1 \\b fet}"), std::string::npos) << text;
  EXPECT_NE(letter.find("Resultatnavn"), std::string::npos) << letter;
  EXPECT_LT(letter.find("Resultatnavn"), letter.find("Slutt")) << letter;
  std::string report = UnrtfText(recorder.previewed[1].rtf, "kunde.rtf");
  EXPECT_NE(report.find("1.000"), std::string::npos) << report;
  for (int i = 0; i < list->EntryCount(); ++i) EXPECT_FALSE(list->EntryTicked(i)) << i;
  EXPECT_FALSE(PageVisible("Mottaker"));
  EXPECT_EQ(dialogs.waits, (std::vector<std::string>{"Utskrift p\xE5g\xE5r|\nVent..."}));
  EXPECT_FALSE(dialogs.waitShown);
}

TEST_F(PrintSetupTest, ResultThreeStopsTheRunBeforeAnythingOfTheEntry) {
  Load();
  Tick("Utskrift", true);
  Tick("Udef", false);
  Tick("Kunder", true);
  list->OutputMode = omMail;
  answer = [](const std::string& name, TStreamRequest& request) {
    if (name == "Kunder") request.Result = 3;
  };
  list->Run();
  EXPECT_EQ(entriesAsked, (std::vector<std::string>{"Utskrift", "Graf 1", "Kunder"}));
  // No mail was made: the entry before stays ticked as well, to be mailed.
  EXPECT_TRUE(list->EntryTicked(Entry("Utskrift")));
  EXPECT_TRUE(list->EntryTicked(Entry("Kunder")));
  EXPECT_TRUE(MailArgs().empty());
  EXPECT_TRUE(PageVisible("Tillegg"));
  EXPECT_FALSE(dialogs.waitShown);
}

TEST_F(PrintSetupTest, MailModeWritesOnePdfPerEntryAndHandsThemOverOnce) {
  Load();
  Tick("Utskrift", true);
  Tick("Udef", false);
  Tick("Kunder", true);
  list->OutputMode = omMail;
  list->Run();
  std::vector<std::string> args = MailArgs();
  EXPECT_EQ(std::count(args.begin(), args.end(), "--attach"), 2) << ::testing::PrintToString(args);
  std::vector<fs::path> attached;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--attach") attached.emplace_back(args[i + 1]);
  ASSERT_EQ(attached.size(), 2u);
  // Named after their entries, in a folder of the mail's own in the private temporary folder.
  EXPECT_EQ(attached[0].filename(), "Ut&skrift.pdf");
  EXPECT_EQ(attached[1].filename(), "Kunde - Avtale.pdf");
  EXPECT_EQ(attached[0].parent_path(), attached[1].parent_path());
  EXPECT_EQ(attached[0].parent_path().parent_path(), fs::path(kor::GetTempDir()).parent_path());
  for (const fs::path& pdf : attached) {
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    EXPECT_EQ(platform::testing::Capture("qpdf --check '" + pdf.string() + "' >/dev/null 2>&1; echo $?"), "0\n") << pdf;
  }
  std::string text = platform::testing::Capture("pdftotext '" + attached[1].string() + "' - 2>/dev/null");
  EXPECT_NE(text.find("1.000"), std::string::npos) << text;
}

TEST_F(PrintSetupTest, SavingWritesPdfOrTheRtfItselfByTheChosenName) {
  Load();
  SetupList().FindPage("Prod;Mottaker")->SetValue("NAVN", "Kari");
  Tick("Brev", true);
  Tick("Kunder", true);  // the undefined entry stays ticked: it makes nothing to save
  list->OutputMode = omSavePdf;
  std::string pdf = kor::GetTempDir() + "brev.pdf", rtf = kor::GetTempDir() + "kunde.doc";
  dialogs.fileAnswers = {pdf, rtf};
  list->Run();
  ASSERT_EQ(dialogs.fileRequests.size(), 2u);
  EXPECT_EQ(dialogs.fileRequests[0].fileName, "Brev - Kunde.pdf");
  EXPECT_EQ(platform::testing::Capture("qpdf --check '" + pdf + "' >/dev/null 2>&1; echo $?"), "0\n");
  std::string text = platform::testing::Capture("pdftotext '" + pdf + "' - 2>/dev/null");
  EXPECT_NE(text.find("Kari"), std::string::npos) << text;
  EXPECT_NE(text.find("1.000"), std::string::npos) << text;  // the inserted report
  EXPECT_EQ(kor::ReadTextFile(rtf).rfind("{\\rtf1", 0), 0u);
  EXPECT_TRUE(dialogs.boxes.empty()) << LastBox();
  EXPECT_FALSE(list->EntryTicked(Entry("Udef")));

  // Cancelling the dialog ends the run at that entry.
  Tick("Brev", true);
  Tick("Kunder", true);
  dialogs.fileAnswers.clear();
  list->Run();
  EXPECT_EQ(LastBox(), "Feil! | Lagring til fil avbrudt");
  EXPECT_FALSE(list->EntryTicked(Entry("Brev")));
  EXPECT_TRUE(list->EntryTicked(Entry("Kunder")));
}

TEST_F(PrintSetupTest, AFailedEntryShowsItsErrorGivesNothingAndTheRunGoesOn) {
  Load("Andre");
  ASSERT_EQ(list->EntryCount(), 3);
  for (int i = 0; i < 3; ++i) list->SetEntryTicked(i, true);
  list->OutputMode = omPreview;
  list->Run();
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  // A template name made by a formula stays inside the template folder.
  EXPECT_EQ(dialogs.boxes[0].text, "Ugyldig malnavn: ../hemmelig.rtf");
  EXPECT_NE(dialogs.boxes[1].text.find("finnes-ikke.rtf"), std::string::npos) << dialogs.boxes[1].text;
  // In the box's code page, as every message.
  EXPECT_EQ(dialogs.boxes[1].text.rfind("Kan ikke \xE5pne filen ", 0), 0u) << dialogs.boxes[1].text;
  ASSERT_EQ(recorder.previewed.size(), 1u);
  EXPECT_EQ(recorder.previewed[0].name, "Forh\xE5ndsvisning / Trygg");
  EXPECT_NE(UnrtfText(recorder.previewed[0].rtf, "trygg.rtf").find("Trygg mal"), std::string::npos);
  // The two that failed stay ticked, to be run again; the one made is done.
  EXPECT_TRUE(list->EntryTicked(Entry("Farlig")));
  EXPECT_TRUE(list->EntryTicked(Entry("Mangler")));
  EXPECT_FALSE(list->EntryTicked(Entry("Trygg")));
  // Each box is read without "Vent..." over it, which comes back for the
  // entries still to run, and is gone at the end.
  for (const auto& shown : dialogs.boxes) EXPECT_FALSE(shown.overWait) << shown.text;
  EXPECT_GE(dialogs.waits.size(), 2u);
  EXPECT_FALSE(dialogs.waitShown);
}

// A linked file that is missing is told in the box's code page, its name
// with æ, ø and å too.
TEST_F(PrintSetupTest, AMissingLinkedFileIsToldInTheBoxsCodePage) {
  Load("Lenker");
  ASSERT_EQ(list->EntryCount(), 1);
  list->SetEntryTicked(0, true);
  list->OutputMode = omPreview;
  list->Run();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  const std::string& text = dialogs.boxes[0].text;
  EXPECT_EQ(text.rfind("Kan ikke \xE5pne filen ", 0), 0u) << text;
  EXPECT_NE(text.find("vedlegg-\xE6\xF8\xE5.rtf"), std::string::npos) << text;
  // Why, in Norwegian too.
  EXPECT_NE(text.find(": filen finnes ikke"), std::string::npos) << text;
  EXPECT_TRUE(recorder.previewed.empty());
}

TEST_F(PrintSetupTest, PrintModePrintsEachEntryWithItsJobKind) {
  Load();
  Tick("Brev", true);
  Tick("Udef", false);
  Tick("Kunder", true);
  list->OutputMode = omPrint;
  answer = [](const std::string& name, TStreamRequest& request) {
    if (name != "Kunder") return;
    request.Stream->Write(std::string_view("{\\rtf1\\ansi produktets eget\\par}"));
    request.Result = 1;
  };
  list->Run();
  ASSERT_EQ(recorder.printed.size(), 2u);
  // Each job is named as the list names its entry.
  EXPECT_EQ(recorder.printed[0].name, "Brev : Kunde");
  EXPECT_EQ(recorder.printed[0].jobKind, 1);
  EXPECT_NE(recorder.printed[0].rtf.find("Slutt"), std::string::npos);
  EXPECT_EQ(recorder.printed[1].name, "Kunde : Avtale");
  EXPECT_EQ(recorder.printed[1].rtf, "{\\rtf1\\ansi produktets eget\\par}");
  EXPECT_TRUE(recorder.previewed.empty());
}
