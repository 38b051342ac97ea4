// The main window and the language of the setup files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QKeySequence>

#include "app/main/LoggedDialogs.h"
#include "testsupport/qt/MainFixture.h"
#include "platform/sys/VersionInfo.h"

using namespace app;
using namespace app::testing;

TEST_F(MainFixture, TheErrorPanelGrowsThirteenPixelsPerLine) {
  Start();
  // Each height is 15 plus 13 per line, counting one line more than there are carriage returns. So
  // "En\rTo" gives 15 + 2 × 13 = 41, and "\r\r\r" counts as four empty lines: 15 + 4 × 13 = 67.
  struct Row {
    std::string text;
    int height;
  } rows[] = {{"Feil", 28}, {"En\rTo", 41}, {"En\rTo\rTre", 54}, {"\r\r\r", 67}};
  for (const Row& row : rows) {
    form->ShowErrorText(row.text);
    EXPECT_FALSE(form->pnError->isHidden());
    EXPECT_EQ(form->pnError->height(), row.height) << row.text;
  }
  // Empty text is the one case that hides the panel again.
  form->ShowErrorText("");
  EXPECT_TRUE(form->pnError->isHidden());
}

TEST_F(MainFixture, PageChangesShowTheCalculationError) {
  Start();
  // The surface's error text is set before the page change, because the form is expected to pick
  // it up when the page changes.
  surface->errorText = "Ugyldig dato";
  form->tnMain->setCurrentIndex(pgPrint);
  EXPECT_FALSE(form->pnError->isHidden());
  EXPECT_EQ(form->ErrorText(), "Ugyldig dato");
  surface->errorText = "";
  // Clearing the text and then changing the page is what hides the panel.
  form->tnMain->setCurrentIndex(pgInput);
  EXPECT_TRUE(form->pnError->isHidden());
}

TEST_F(MainFixture, HotKeysMoveBetweenPages) {
  Start();
  struct Row {
    TMainPage from;
    // A pointer to a QAction* member, so one table covers all three hot keys.
    QAction* TfoMain::*key;
    TMainPage to;
  } rows[] = {
      {pgGraphs, &TfoMain::hkSwitchPage, pgInput},    {pgPrint, &TfoMain::hkSwitchPage, pgInput},
      {pgInput, &TfoMain::hkSwitchPage, pgReports},   {pgReports, &TfoMain::hkSwitchPage, pgInput},
      {pgPrint, &TfoMain::hkNextPage, pgInput},       {pgInput, &TfoMain::hkNextPage, pgReports},
      {pgInput, &TfoMain::hkPriorPage, pgPrint},      {pgGraphs, &TfoMain::hkPriorPage, pgReports},
  };
  for (const Row& row : rows) {
    form->ShowPage(row.from);
    (form.get()->*row.key)->trigger();
    EXPECT_EQ(form->CurrentPage(), row.to) << row.from;
  }
  // The switch key is checked with contains() because it may carry more than one shortcut. The
  // other two are checked by their primary shortcut only.
  EXPECT_TRUE(form->hkSwitchPage->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Return)));
  EXPECT_EQ(form->hkNextPage->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  EXPECT_EQ(form->hkReload->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F7));
}

TEST_F(MainFixture, TheWindowHasAFixedClientAndItsPrintCommand) {
  Start();
  EXPECT_EQ(form->width(), kMainClientWidth);
  // The menu bar's height is taken off first, since kMainClientHeight counts only the client area.
  EXPECT_EQ(form->height() - form->menuBar->sizeHint().height(), kMainClientHeight);
  // Equal minimum and maximum sizes keep the window from being resized.
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_EQ(form->tnMain->count(), 4);
  EXPECT_EQ(form->tnMain->tabText(pgGraphs), "&Grafer");
  // "&Utskrift" shows the print menu first, and runs it there.
  form->ShowPage(pgInput);
  form->mnPrint->trigger();
  EXPECT_EQ(form->CurrentPage(), pgPrint);
  form->outputModes[2]->setChecked(true);
  EXPECT_EQ(form->OutputMode(), 2);
}

TEST_F(MainFixture, AccountTypeCaptionsComeFromTheStandardValues) {
  Start();
  // The captions are given as single-byte text ("\xF8"), and the menu is expected to show it
  // converted ("ø"). Only entries 1 and 2 are filled, so entry 0 keeps its default text.
  form->SetAccountTypeCaptions({"H\xF8yrente ...", "< kontotype 2 > ..."});
  EXPECT_EQ(form->mnAccountType[1]->text(), QString::fromUtf8("Høyrente ..."));
  EXPECT_EQ(form->mnAccountType[2]->text(), "< kontotype 2 > ...");
  EXPECT_EQ(form->mnAccountType[0]->text(), "&Default konto ...");
}

TEST_F(MainFixture, SupportMailAttachesTheCaseAndTheDataFiles) {
  std::vector<std::string> files = SupportAttachments("/x/PenvikDump.pvk");
  // The dump path comes first, exactly as given; the other seven are patterns under the data
  // folder.
  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(files[0], "/x/PenvikDump.pvk");
  EXPECT_EQ(files[1], data + "ktype*.*");
  EXPECT_EQ(files[2], data + "knttype.*");
  EXPECT_EQ(files[7], data + "*.ini");
}

TEST_F(MainFixture, LanguageFromTheInformationFile) {
  platform::sys::TVersionInfo version;
  platform::sys::ReadOwnVersionInfo(version);
  // Each row varies whether sp_info.spc exists and what it holds, and whether Screen.nyn exists.
  // The code and both setup names are read after InitLanguageFiles.
  struct Row {
    std::string info;      // "" : no sp_info.spc
    bool nynorskScreen;    // Screen.nyn exists
    std::string code, screenName, stdName;
  } rows[] = {
      {"", false, "Cfg", "Screen.spc", "Std.spc"},
      {"[Info]\r\nDefault Language=.nyn\r\n", true, "nyn", "Screen.nyn", "Std.nyn"},
      {"[Info]\r\nDefault Language=nyn\r\n", false, "spc", "Screen.spc", "Std.spc"},
      {"[Info]\r\nDefault Language=\r\n", true, "Cfg", "Screen.spc", "Std.spc"},
      {"[Annet]\r\nDefault Language=nyn\r\n", true, "Cfg", "Screen.spc", "Std.spc"},
  };
  for (const Row& row : rows) {
    // The language and both files are reset on every pass so that no row inherits the previous
    // row's state.
    ResetLanguage();
    fs::remove(data + "sp_info.spc");
    fs::remove(data + "Screen.nyn");
    if (!row.info.empty()) testfiles::Write(data + "sp_info.spc", row.info);
    if (row.nynorskScreen) testfiles::Write(data + "Screen.nyn", "[X]\r\n");
    InitLanguageFiles();
    EXPECT_EQ(LanguageCode(), row.code) << row.info;
    EXPECT_EQ(ScreenSetupName(), row.screenName) << row.info;
    EXPECT_EQ(StdSetupName(), row.stdName) << row.info;
    // The title stays the same whatever language is chosen.
    EXPECT_EQ(WindowTitle(), " P e n v i k  " + version.ProductVersion);
  }
  // SetLanguage takes a code with or without its leading dot.
  SetLanguage(".bok");
  EXPECT_EQ(ScreenSetupName(), "Screen.bok");
  SetLanguage("nyn");
  EXPECT_EQ(StdSetupName(), "Std.nyn");
}

// The program's own dialog service passes every call on to the dialogs it
// shows, as it came: a box's default button (Enter on "Lagre uten dem?"
// keeps the file), the print dialog's choice, the wait window. It passed
// neither: every box had Qt's first button as its default, and the print
// dialog was cancelled before it was shown.
TEST(TLoggedDialogs, PassesEveryCallOnAsItCame) {
  // A fake service that logs every call. Each return value shows that the answer came back
  // unchanged.
  struct Shown : platform::ui::DialogService {
    std::vector<std::string> calls;
    int MessageBox(QWidget*, const std::string& caption, const std::string& text, platform::ui::TBoxType,
                   platform::ui::TBoxIcon) override {
      calls.push_back("box " + caption + ": " + text);
      return platform::ui::mbYes;
    }
    int MessageBoxDefault(QWidget*, const std::string& caption, const std::string& text, platform::ui::TBoxType,
                          platform::ui::TBoxIcon, platform::ui::TMsgButton defaultButton) override {
      calls.push_back("box " + caption + ": " + text + " default " + std::to_string(defaultButton));
      // Returning the default button it was given proves the button reached it.
      return defaultButton;
    }
    std::string FileDialog(QWidget*, const platform::ui::TFileDialogRequest& request) override {
      calls.push_back("file " + request.caption);
      return "/valgt.pvk";
    }
    void ShowWait(const std::string& caption, const std::string&, int, int) override {
      calls.push_back("wait " + caption);
      shown = true;
    }
    void HideWait() override { shown = false; }
    bool WaitShown() const override { return shown; }
    bool PrintDialog(QWidget*, platform::ui::TPrintDialogRequest& request) override {
      // The printer is logged before being changed, so the log shows what the caller sent
      // ("Letter"). The changes that follow show that edits made by the dialog reach the caller's
      // request.
      calls.push_back("print " + request.printer);
      request.printer = "A4";
      request.copies = 3;
      return true;
    }
    // Backs WaitShown, so ShowWait and HideWait can be seen to pass through.
    bool shown = false;
  };
  auto owned = std::make_unique<Shown>();
  // A reference is kept because the ownership moves into TLoggedDialogs, and the log still has to
  // be read afterwards.
  Shown& shown = *owned;
  TLoggedDialogs dialogs(std::move(owned));
  EXPECT_EQ(dialogs.MessageBoxDefault(nullptr, "Lagre", "Lagre uten dem?", platform::ui::btYesNo,
                                      platform::ui::biQuestion, platform::ui::mbNo),
            platform::ui::mbNo);
  EXPECT_EQ(dialogs.MessageBox(nullptr, "Feil!", "Kunne ikke lagre", platform::ui::btOk, platform::ui::biError),
            platform::ui::mbYes);
  platform::ui::TFileDialogRequest file;
  file.caption = "Hente fra fil";
  EXPECT_EQ(dialogs.FileDialog(nullptr, file), "/valgt.pvk");
  dialogs.ShowWait("Vent", "et \xF8yeblikk", 100, 50);
  EXPECT_TRUE(dialogs.WaitShown());
  dialogs.HideWait();
  EXPECT_FALSE(dialogs.WaitShown());
  platform::ui::TPrintDialogRequest print;
  print.printers = {"A4", "Letter"};
  print.printer = "Letter";
  EXPECT_TRUE(dialogs.PrintDialog(nullptr, print));
  EXPECT_EQ(print.printer, "A4");
  EXPECT_EQ(print.copies, 3);
  // The calls arrive once each, in the order they were made.
  EXPECT_THAT(shown.calls, ::testing::ElementsAre("box Lagre: Lagre uten dem? default 1", "box Feil!: Kunne ikke lagre",
                                                  "file Hente fra fil", "wait Vent", "print Letter"));
}
