// The application manager on a working surface of real page setups: start
// with a case file or a dump, product reloads keeping entered data, the save
// prompt, case files, the crash dump and the support case file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMessageBox>
#include <cerrno>
#include <chrono>
#include <optional>

#include "app/main/LoggedDialogs.h"
#include "testsupport/qt/MainFixture.h"
#include "testsupport/qt/ModalDialogs.h"
#include "platform/ui/PostedMessages.h"
#include "testsupport/sys/RefusedFileLocks.h"

using namespace app;
using namespace app::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

int ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Files whose names begin with "." in a folder: what a save left beside its file.
int HiddenFiles(const fs::path& folder) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().filename().string()[0] == '.';
  return files;
}

}  // namespace

TEST_F(MainFixture, StartLoadsTheFirstProductOnce) {
  Start();
  EXPECT_THAT(surface->loads, ElementsAre("Bank"));
  EXPECT_EQ(Mng().ChosenProduct(), "Bank");
  EXPECT_EQ(surface->calculations, 1);
  EXPECT_FALSE(Mng().Loading());
  EXPECT_EQ(form->Caption(), WindowTitle());
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(MainFixture, QuickProductChoicesReloadOnceWithTheLast) {
  Start();
  InputPage().SetValue("BELOP", "500");
  form->edProduct->SetItemIndex(2);
  form->edProduct->SetItemIndex(0);
  form->edProduct->SetItemIndex(1);
  // A panel's rebuild request carries the same number and goes too.
  platform::ui::PostMessage(form->pnMainInput, kReloadProductMessage);
  QCoreApplication::processEvents();
  EXPECT_THAT(surface->loads, ElementsAre("Bank", "Bank 2"));
  EXPECT_EQ(InputPage().GetValue("BELOP"), "500");
}

TEST_F(MainFixture, EnteredDataStaysWithinAGroupOnlyMergeDataCrossesGroups) {
  Start();
  InputPage().SetValue("BELOP", "1200");
  PrintPage().SetValue("NAVN", "Kari");
  Mng().LoadProduct("Bank 2", true);
  EXPECT_EQ(InputPage().GetValue("BELOP"), "1200");
  EXPECT_EQ(PrintPage().GetValue("NAVN"), "Kari");

  Mng().LoadProduct("Fond", true);
  EXPECT_EQ(InputPage().GetValue("BELOP"), "");
  EXPECT_EQ(PrintPage().GetValue("NAVN"), "Kari");

  // Without keeping, nothing comes back.
  Mng().LoadProduct("Bank", false);
  EXPECT_EQ(PrintPage().GetValue("NAVN"), "");
  EXPECT_THAT(surface->freed, ElementsAre("INSK", "INSK", "AKSJE"));
}

TEST_F(MainFixture, AnUnknownGroupLeavesNoProductAndAnEmptyWindow) {
  Start();
  InputPage().SetValue("BELOP", "1200");
  Mng().LoadProduct("Rar", true);
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  EXPECT_EQ(dialogs.boxes[0].caption, "TMainMng.LoadProduct");
  EXPECT_EQ(dialogs.boxes[0].text, "Unknown groupID \"XYZ\" for config \"Rar\"");
  EXPECT_EQ(dialogs.boxes[1].text, "Unknown groupID");
  EXPECT_FALSE(surface->HasProduct());
  EXPECT_TRUE(surface->input.empty());
  EXPECT_TRUE(surface->print.empty());
  // A snapshot kept for the unknown product is not restored into the next one.
  Mng().LoadProduct("Bank", true);
  EXPECT_EQ(InputPage().GetValue("BELOP"), "");
}

TEST_F(MainFixture, ACaseFileAfterPathIsOpenedAtStart) {
  std::string file = CaseFile("a.pvk", "Fond", "777");
  kor::SetCommandLine({"/PATH=" + data, file});
  Start();
  EXPECT_THAT(surface->loads, ElementsAre("Fond"));
  EXPECT_EQ(Mng().ChosenProduct(), "Fond");
  EXPECT_EQ(InputPage().GetValue("BELOP"), "777");
  EXPECT_EQ(Mng().InOutMng().CaseFileName(), file);
  EXPECT_EQ(form->Caption(), WindowTitle() + " - " + file);
  EXPECT_EQ(surface->calculations, 1);
}

TEST_F(MainFixture, CaseFileArguments) {
  std::string file = CaseFile("b.pvk", "Bank 2", "5");
  struct Row {
    std::vector<std::string> args;
    std::string caseFile;
  } rows[] = {
      {{file}, file},
      {{"/path=" + data, file}, file},
      {{"/path=" + data}, ""},
      {{data + "finnes-ikke.pvk"}, data + "finnes-ikke.pvk"},  // told about at start
      {{"/path=" + data, "/LOGG"}, ""},
  };
  Start();
  for (const Row& row : rows) {
    kor::SetCommandLine(row.args);
    TInOutMng inOut(Mng());
    EXPECT_EQ(inOut.CaseFileName(), row.caseFile) << row.args.back();
  }
}

TEST_F(MainFixture, AnUnloadableCaseWithADumpAsksAboutTheDump) {
  std::string file = CaseFile("feil.pvk", "Ukjent", "1");
  kor::SetCommandLine({file});
  testfiles::Write(DumpFile(), "Fond\r\n[Start]\r\nBELOP=4321\r\n");
  dialogs.answer = platform::ui::mbYes;
  Start();
  // The file is refused with its name, then the dump is offered.
  ASSERT_THAT(Captions(), ElementsAre("Kan ikke hente saken", "Gjennopprette data?"));
  EXPECT_THAT(dialogs.boxes[0].text, HasSubstr(file));
  EXPECT_THAT(dialogs.boxes[1].text, HasSubstr("finner data som kan gjennopprettes etter unormal programterminering."));
  EXPECT_EQ(Mng().ChosenProduct(), "Fond");
  EXPECT_EQ(InputPage().GetValue("BELOP"), "4321");
  // The file that did not load is not the case file.
  EXPECT_EQ(Mng().InOutMng().CaseFileName(), "");
  EXPECT_EQ(form->Caption(), WindowTitle());
  EXPECT_EQ(surface->calculations, 1);
}

TEST_F(MainFixture, ADumpIsOfferedOnlyForAKnownProductAndNoLoadsTheFirst) {
  struct Row {
    std::string dump;
    bool asked;
  } rows[] = {{"Fond\r\n", true}, {"Ukjent\r\n", false}, {"\r\n[Start]\r\n", false}};
  for (const Row& row : rows) {
    testfiles::Write(DumpFile(), row.dump);
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbNo;
    Start();
    EXPECT_EQ(dialogs.boxes.size(), row.asked ? 1u : 0u) << row.dump;
    EXPECT_EQ(Mng().ChosenProduct(), "Bank");
    form.reset();
  }
}

// The question as the user meets it at start: Qt's own box through the
// program's own dialog service, with Norwegian buttons, answered with the
// mouse.
TEST_F(MainFixture, TheRestoreQuestionAtStartOffersJaAndNei) {
  testfiles::Write(DumpFile(), "Fond\r\n[Start]\r\nBELOP=4321\r\n");
  std::unique_ptr<platform::ui::DialogService> qt = std::make_unique<TLoggedDialogs>();
  platform::ui::SetDialogService(qt.get());
  QString caption;
  std::vector<QString> buttons;
  platform::ui::testing::OnNextModal<QMessageBox>([&](QMessageBox& box) {
    caption = box.windowTitle();
    for (QAbstractButton* button : box.buttons()) buttons.push_back(platform::ui::testing::ShownText(*button));
    platform::ui::testing::Answer(box, "Ja");
  });
  Start();
  platform::ui::testing::StopWatchingModals();
  platform::ui::SetDialogService(&dialogs);
  EXPECT_EQ(caption.toStdString(), "Gjennopprette data?");
  std::sort(buttons.begin(), buttons.end());
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].toStdString(), "Ja");
  EXPECT_EQ(buttons[1].toStdString(), "Nei");
  EXPECT_EQ(Mng().ChosenProduct(), "Fond");
  EXPECT_EQ(InputPage().GetValue("BELOP"), "4321");
}

TEST_F(MainFixture, ANormalEndDeletesTheDumpALeftDumpIsOfferedNextTime) {
  Start();
  form->edProduct->SetItemIndex(2);
  QCoreApplication::processEvents();
  InputPage().SetValue("BELOP", "99");
  Mng().RefreshReports();
  ASSERT_TRUE(kor::FileExists(DumpFile()));
  // Personal data: the dump is the user's alone, in a folder only the user enters.
  EXPECT_EQ(ModeOf(DumpFile()), 0600);
  EXPECT_EQ(ModeOf((root / "share" / "penvik").string()), 0700);
  std::string text = testfiles::ReadAll(DumpFile());
  EXPECT_EQ(text.substr(0, 6), "Fond\r\n");
  EXPECT_THAT(text, HasSubstr("[Start]\r\nBELOP=99"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("SaveID")));

  // An abnormal end leaves the dump: keep a copy and end normally.
  std::string left = testfiles::ReadAll(DumpFile());
  form.reset();
  EXPECT_FALSE(kor::FileExists(DumpFile()));
  testfiles::Write(DumpFile(), left);
  dialogs.answer = platform::ui::mbYes;
  Start();
  EXPECT_THAT(Captions(), ElementsAre("Gjennopprette data?"));
  EXPECT_EQ(InputPage().GetValue("BELOP"), "99");
}

// A dump left behind is offered at the next start wherever its program kept
// it: a program that ran beside another keeps "Penvik-2.dmp"; the program
// that takes it deletes it at its normal end. Where the file system refuses
// locks, the dump may be a running program's: it is offered all the same,
// and kept, as is one a program without a lock wrote under its process's
// number while a process of that number runs. One under the number of no
// running process is taken as the one of a program that ended.
TEST_F(MainFixture, ADumpLeftBehindIsOfferedWhereverItsProgramKeptIt) {
  const std::string running = "Penvik-p" + std::to_string(::getppid()) + ".dmp";
  const struct Row {
    const char* name;
    std::string file;
    bool locksRefused, kept;
  } rows[] = {{"a second program's", "Penvik-2.dmp", false, false},
              {"where the file system refuses locks", "Penvik.dmp", true, true},
              {"a running program's without a lock", running, false, true},
              {"an ended program's without a lock", "Penvik-p99999999.dmp", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string left = (root / "share" / "penvik" / row.file).string();
    testfiles::Write(left, "Fond\r\n[Start]\r\nBELOP=4321\r\n");
    std::optional<platform::testing::RefusedFileLocks> refused;
    if (row.locksRefused) refused.emplace(ENOLCK);
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbYes;
    Start();
    EXPECT_THAT(Captions(), ElementsAre("Gjennopprette data?"));
    EXPECT_EQ(Mng().ChosenProduct(), "Fond");
    EXPECT_EQ(InputPage().GetValue("BELOP"), "4321");
    form.reset();
    EXPECT_EQ(kor::FileExists(left), row.kept);
    if (left != DumpFile()) {
      EXPECT_FALSE(kor::FileExists(DumpFile()));
    }
    ::unlink(left.c_str());
  }
}

// A dump that cannot be written whole leaves the last one as it was, still
// the user's alone; the next one that can be written replaces it.
TEST_F(MainFixture, ADumpThatCannotBeWrittenLeavesTheLastOne) {
  Start();
  InputPage().SetValue("BELOP", "99");
  Mng().RefreshReports();
  const std::string last = testfiles::ReadAll(DumpFile());
  ASSERT_THAT(last, HasSubstr("BELOP=99"));
  InputPage().SetValue("BELOP", "123456789");
  {
    testfiles::FullDisk full;
    Mng().RefreshReports();
  }
  EXPECT_EQ(testfiles::ReadAll(DumpFile()), last);
  EXPECT_EQ(ModeOf(DumpFile()), 0600);
  EXPECT_EQ(HiddenFiles(root / "share" / "penvik"), 0);

  Mng().RefreshReports();
  EXPECT_THAT(testfiles::ReadAll(DumpFile()), HasSubstr("BELOP=123456789"));
  EXPECT_EQ(ModeOf(DumpFile()), 0600);
  EXPECT_EQ(HiddenFiles(root / "share" / "penvik"), 0);
}

TEST_F(MainFixture, NewAsksToSaveOnlyAChangedCase) {
  std::string file = CaseFile("c.pvk", "Bank", "10");
  struct Row {
    bool saved, changed, asked;
  } rows[] = {{false, false, false}, {false, true, true}, {true, false, false}, {true, true, true}};
  for (const Row& row : rows) {
    kor::SetCommandLine(row.saved ? std::vector<std::string>{file} : std::vector<std::string>{});
    Start();
    InputPage().Modified = row.changed;
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbNo;
    Mng().NewCase();
    SCOPED_TRACE(std::string(row.saved ? "saved" : "never saved") + (row.changed ? ", changed" : ""));
    EXPECT_EQ(Captions(), row.asked ? std::vector<std::string>{"Lagre endringer"} : std::vector<std::string>{});
    EXPECT_EQ(Mng().InOutMng().CaseFileName(), "");
    EXPECT_EQ(InputPage().GetValue("BELOP"), "");
    EXPECT_EQ(form->Caption(), WindowTitle());
    form.reset();
  }
}

// The figures of a case never saved are not given up without a question:
// closing, "Hent" and "Ny" ask; Yes opens the save dialog, and cancelling it
// keeps the case as it is; saved through the dialog, the case may go.
TEST_F(MainFixture, UnsavedWorkOfACaseNeverSavedIsAskedAbout) {
  Start();
  InputPage().SetValue("BELOP", "4500");
  InputPage().Modified = true;
  dialogs.answer = platform::ui::mbYes;
  dialogs.chosen = "";
  struct Row {
    const char* action;
    std::function<void()> run;
  } rows[] = {
      {"closing", [&] {
         bool canClose = true;
         form->FormCloseQuery(canClose);
         EXPECT_FALSE(canClose);
       }},
      {"Hent", [&] { form->mnOpen->trigger(); }},
      {"Ny", [&] { form->mnNew->trigger(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.action);
    dialogs.boxes.clear();
    dialogs.requests.clear();
    row.run();
    EXPECT_THAT(Captions(), ElementsAre("Lagre endringer"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].caption, "Lagre til fil");
    EXPECT_EQ(InputPage().GetValue("BELOP"), "4500");
    EXPECT_EQ(Mng().InOutMng().CaseFileName(), "");
  }
  dialogs.chosen = data + "ny.pvk";
  bool canClose = false;
  form->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_THAT(testfiles::ReadAll(data + "ny.pvk"), HasSubstr("BELOP=4500"));
}

TEST_F(MainFixture, SaveAsWritesTheFrameAndOpenBringsItBack) {
  Start();
  form->edProduct->SetItemIndex(1);
  QCoreApplication::processEvents();
  InputPage().SetValue("BELOP", "2500");
  dialogs.chosen = data + "sak";
  ASSERT_TRUE(Mng().SaveCaseAs());
  std::string file = data + "sak.pvk";
  EXPECT_EQ(dialogs.requests.back().caption, "Lagre til fil");
  EXPECT_TRUE(dialogs.requests.back().save);
  std::string text = testfiles::ReadAll(file);
  EXPECT_EQ(text.rfind("[SaveID]\r\nProduct=Bank 2\r\n", 0), 0u) << text;
  EXPECT_THAT(text, HasSubstr("[Start]\r\nBELOP=2500\r\n"));
  EXPECT_EQ(form->Caption(), WindowTitle() + " - " + file);

  Mng().NewCase();
  EXPECT_EQ(InputPage().GetValue("BELOP"), "");
  dialogs.chosen = file;
  Mng().OpenCase();
  EXPECT_EQ(dialogs.requests.back().caption, "Hente fra fil");
  EXPECT_EQ(Mng().ChosenProduct(), "Bank 2");
  EXPECT_EQ(InputPage().GetValue("BELOP"), "2500");
  // The folder is remembered for the next dialog.
  EXPECT_EQ(Mng().InOutMng().GetCaseFolder(), data);
}

TEST_F(MainFixture, AFileThatIsNoCaseNeverBecomesTheCaseFile) {
  std::string file = CaseFile("d.pvk", "Bank", "10");
  kor::SetCommandLine({file});
  Start();
  std::string other = data + "annet.pvk";
  testfiles::Write(other, "[Noe]\r\nA=1\r\n");
  dialogs.chosen = other;
  Mng().OpenCase();
  EXPECT_EQ(Mng().InOutMng().CaseFileName(), file);
  InputPage().SetValue("BELOP", "11");
  ASSERT_TRUE(Mng().SaveCase());
  EXPECT_EQ(testfiles::ReadAll(other), "[Noe]\r\nA=1\r\n");
}

// "Hent" of a file that is no case of a known product says which file and
// why, and leaves the case on screen as it was; so does a start on one.
TEST_F(MainFixture, AFileThatIsNoCaseIsRefusedWithItsNameAndReason) {
  std::string file = CaseFile("g.pvk", "Fond", "10");
  kor::SetCommandLine({file});
  Start();
  InputPage().SetValue("BELOP", "12");
  InputPage().Modified = true;
  struct Row {
    const char* name;
    std::string content;
    const char* why;
  } rows[] = {
      {"annet.pvk", "[Noe]\r\nA=1\r\n", "er ikke en Penvik-sak"},
      {"bilde.pvk", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "er ikke en Penvik-sak"},
      {"ukjent.pvk", "[SaveID]\r\nProduct=Laan\r\n[Start]\r\nBELOP=99\r\n",
       "gjelder produktet \"Laan\", som ikke finnes i produktlisten"},
  };
  dialogs.answer = platform::ui::mbNo;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string other = data + row.name;
    testfiles::Write(other, row.content);
    dialogs.boxes.clear();
    dialogs.chosen = other;
    Mng().OpenCase();
    ASSERT_THAT(Captions(), ElementsAre("Lagre endringer", "Kan ikke hente saken"));
    EXPECT_THAT(dialogs.boxes[1].text, HasSubstr("Filen " + other + " " + row.why));
    EXPECT_EQ(Mng().InOutMng().CaseFileName(), file);
    EXPECT_EQ(Mng().ChosenProduct(), "Fond");
    EXPECT_EQ(InputPage().GetValue("BELOP"), "12");
    EXPECT_TRUE(InputPage().Modified);
    EXPECT_EQ(form->Caption(), WindowTitle() + " - " + file);
    EXPECT_EQ(testfiles::ReadAll(other), row.content);
  }
  form.reset();

  kor::SetCommandLine({data + "annet.pvk"});
  dialogs.boxes.clear();
  Start();
  ASSERT_THAT(Captions(), ElementsAre("Kan ikke hente saken"));
  EXPECT_THAT(dialogs.boxes[0].text, HasSubstr(data + "annet.pvk er ikke en Penvik-sak"));
  EXPECT_EQ(Mng().ChosenProduct(), "Bank");
  EXPECT_EQ(Mng().InOutMng().CaseFileName(), "");
}

// Only a regular file is read as a case: a pipe is not waited for, a device
// not read without end, a file larger than any case not read past its
// bound, and said to be too large; a case
// cut short after its product, a folder, a loop of links and a missing file
// are told about, by "Hent" and on the command line alike, and nothing
// changes.
TEST_F(MainFixture, ACaseThatIsNoRegularWholeFileIsRefusedWithWhy) {
  std::string file = CaseFile("g.pvk", "Fond", "10");
  struct Row {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* why;
  } rows[] = {
      {"ror.pvk", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "kan ikke leses"},
      {"enhet.pvk", [](const std::string& f) { fs::create_symlink("/dev/zero", f); }, "kan ikke leses"},
      {"kuttet.pvk", [](const std::string& f) { testfiles::Write(f, "[SaveID]\r\nProduct=Fond\r\n[Sta"); },
       "er ufullstendig"},
      {"bare-hodet.pvk", [](const std::string& f) { testfiles::Write(f, "[SaveID]\r\nProduct=Fond\r\n"); },
       "er ufullstendig"},
      // Larger than any case: a 50 MB one froze the window for seconds.
      {"stor.pvk",
       [](const std::string& f) {
         std::string text = "[SaveID]\r\nProduct=Fond\r\n[Start]\r\nBELOP=20\r\n[Fyll]\r\n";
         while (text.size() <= (2u << 20)) text += "LINJE=" + std::string(90, 'x') + "\r\n";
         testfiles::Write(f, text);
       },
       "er for stor til \xE5 v\xE6re en Penvik-sak (over 1 MB)."},
      {"mappe.pvk", [](const std::string& f) { fs::create_directory(f); }, "er en mappe"},
      {"ring.pvk", [](const std::string& f) { fs::create_symlink(f, f); }, "er en lenke som peker i ring"},
      {"mangler.pvk", [](const std::string&) {}, "finnes ikke"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string other = data + row.name;
    row.make(other);
    // Through "Hent", over a case on screen.
    kor::SetCommandLine({file});
    Start();
    dialogs.boxes.clear();
    dialogs.chosen = other;
    form->mnOpen->trigger();
    ASSERT_THAT(Captions(), ElementsAre("Kan ikke hente saken"));
    EXPECT_THAT(dialogs.boxes[0].text, HasSubstr("Filen " + other + " " + row.why));
    EXPECT_EQ(Mng().InOutMng().CaseFileName(), file);
    EXPECT_EQ(Mng().ChosenProduct(), "Fond");
    EXPECT_EQ(InputPage().GetValue("BELOP"), "10");
    form.reset();
    // Named on the command line.
    kor::SetCommandLine({other});
    dialogs.boxes.clear();
    Start();
    ASSERT_THAT(Captions(), ElementsAre("Kan ikke hente saken"));
    EXPECT_THAT(dialogs.boxes[0].text, HasSubstr("Filen " + other + " " + row.why));
    EXPECT_EQ(Mng().ChosenProduct(), "Bank");
    EXPECT_EQ(Mng().InOutMng().CaseFileName(), "");
    EXPECT_EQ(form->Caption(), WindowTitle());
    form.reset();
  }
}

TEST_F(MainFixture, AFailedSaveKeepsTheOldFileAndTheCaseOnScreen) {
  std::string file = CaseFile("e.pvk", "Bank", "10");
  std::string old = testfiles::ReadAll(file);
  kor::SetCommandLine({file});
  Start();
  InputPage().SetValue("BELOP", "123456789");
  InputPage().Modified = true;
  dialogs.answer = platform::ui::mbYes;

  bool canClose = true;
  {
    testfiles::FullDisk full;
    form->FormCloseQuery(canClose);
  }

  EXPECT_FALSE(canClose);
  EXPECT_THAT(Captions(), ElementsAre("Lagre endringer", "Feil!"));
  EXPECT_THAT(dialogs.boxes[1].text, HasSubstr("Kunne ikke lagre filen " + file));
  EXPECT_EQ(testfiles::ReadAll(file), old);
  EXPECT_TRUE(InputPage().Modified);
  EXPECT_EQ(InputPage().GetValue("BELOP"), "123456789");
  // No temporary file is left beside the case.
  EXPECT_EQ(HiddenFiles(data), 0);

  // A file that cannot even be opened says the same.
  Mng().InOutMng().SetCaseFileName(data + "mangler/f.pvk");
  EXPECT_FALSE(Mng().InOutMng().WriteCase(false));
  EXPECT_THAT(dialogs.boxes.back().text, HasSubstr("Kunne ikke lagre filen"));
  EXPECT_FALSE(kor::FileExists(data + "mangler/f.pvk"));
}

TEST_F(MainFixture, TheSupportCaseLeavesCaptionAndModifiedStateAlone) {
  std::string file = CaseFile("f.pvk", "Bank", "10");
  kor::SetCommandLine({file});
  Start();
  InputPage().SetValue("BELOP", "42");
  InputPage().Modified = true;
  std::string caption = form->Caption();
  std::string support;
  ASSERT_TRUE(Mng().WriteSupportCase(support));
  EXPECT_EQ(support, (root / "share" / "penvik" / "PenvikDump.pvk").string());
  EXPECT_EQ(ModeOf(support), 0600);
  std::string text = testfiles::ReadAll(support);
  EXPECT_EQ(text.rfind("[SaveID]\r\nProduct=Bank\r\n", 0), 0u) << text;
  EXPECT_THAT(text, HasSubstr("[Start]\r\nBELOP=42\r\n"));
  EXPECT_EQ(form->Caption(), caption);
  EXPECT_TRUE(InputPage().Modified);
  EXPECT_EQ(Mng().InOutMng().CaseFileName(), file);
  EXPECT_EQ(testfiles::ReadAll(file), "[SaveID]\r\nProduct=Bank\r\n[Start]\r\nBELOP=10\r\n");
}

TEST_F(MainFixture, ReloadRequestsAreIgnoredWhileLocked) {
  Start();
  surface->BeginUpdate();
  Mng().RequestReload();
  surface->EndUpdate();
  QCoreApplication::processEvents();
  EXPECT_THAT(surface->loads, ElementsAre("Bank"));
  form->hkReload->trigger();
  QCoreApplication::processEvents();
  EXPECT_THAT(surface->loads, ElementsAre("Bank", "Bank"));
}

// The dump written before the calculations, the chart, the print run and the
// two setup dialogs is a copy: the typed figures are still asked about when
// the window closes, on "Ny" and on "Hent".
TEST_F(MainFixture, EveryRoadThatWritesTheDumpLeavesTheFiguresToBeAskedAbout) {
  struct Road {
    const char* name;
    std::function<void(TfoMain&)> run;
  } roads[] = {
      {"Beregninger", [](TfoMain& f) { f.tnMain->setCurrentIndex(pgReports); }},
      {"Grafer", [](TfoMain& f) { f.tnMain->setCurrentIndex(pgGraphs); }},
      {"utskriftslisten", [](TfoMain& f) { f.btGoPrint->click(); }},
      {"kontotype", [](TfoMain& f) { f.mnAccountType[1]->trigger(); }},
      {"kontoropplysninger", [](TfoMain& f) { f.mnOffice->trigger(); }},
  };
  struct Ask {
    const char* name;
    std::function<void(TfoMain&)> run;
  } asks[] = {
      {"closing", [](TfoMain& f) {
         bool canClose = true;
         f.FormCloseQuery(canClose);
         EXPECT_FALSE(canClose);
       }},
      {"Ny", [](TfoMain& f) { f.mnNew->trigger(); }},
      {"Hent", [](TfoMain& f) { f.mnOpen->trigger(); }},
  };
  for (const Road& road : roads)
    for (const Ask& ask : asks) {
      SCOPED_TRACE(std::string(road.name) + ", then " + ask.name);
      Start();
      InputPage().SetValue("BELOP", "4500");
      InputPage().Modified = true;
      road.run(*form);
      QCoreApplication::processEvents();
      ASSERT_THAT(testfiles::ReadAll(DumpFile()), HasSubstr("BELOP=4500"));
      dialogs.boxes.clear();
      dialogs.answer = platform::ui::mbCancel;
      ask.run(*form);
      EXPECT_THAT(Captions(), ElementsAre("Lagre endringer"));
      EXPECT_EQ(InputPage().GetValue("BELOP"), "4500");
      form->tnMain->setCurrentIndex(pgInput);
      form.reset();
      ::unlink(DumpFile().c_str());
    }
}

// A temporary file an interrupted save left beside the case goes with the
// next save of that case, whatever its age; one that a save running now
// holds (locked, as every save holds its own) stays, as do those of other
// files.
TEST_F(MainFixture, TheNextSaveRemovesWhatAnInterruptedSaveLeft) {
  std::string file = CaseFile("h.pvk", "Bank", "10");
  kor::SetCommandLine({file});
  Start();
  const fs::path stale = fs::path(data) / ".h.pvk.Ab12Cd", fresh = fs::path(data) / ".h.pvk.Xy34Zw",
                 running = fs::path(data) / ".h.pvk.Rn56Qs", other = fs::path(data) / ".annen.pvk.Ab12Cd";
  for (const fs::path& left : {stale, fresh, running, other}) testfiles::Write(left.string(), "[SaveID]\r\n");
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  fs::last_write_time(other, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_EQ(HiddenFiles(data), 4);
  InputPage().SetValue("BELOP", "11");
  InputPage().Modified = true;
  ASSERT_TRUE(Mng().SaveCase());
  ::close(held);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BELOP=11"));
}

// "Lagre som" ended by the system half way (here: a file size limit that
// kills the program as it writes the case, as a kill or a crash would):
// nothing is left under the chosen name, where an empty case used to be.
// The next save of that name removes the temporary file the killed one left.
TEST_F(MainFixture, AnInterruptedSaveAsLeavesNothingUnderTheChosenName) {
  Start();
  InputPage().SetValue("BELOP", "123456789012");
  PrintPage().SetValue("NAVN", std::string(40, 'x'));
  // A first save measures the files: the settings file that remembers the
  // folder must fit under the limit, the case must not.
  dialogs.chosen = data + "forste.pvk";
  ASSERT_TRUE(Mng().SaveCaseAs());
  const auto settings = static_cast<rlim_t>(fs::file_size(kor::GetUserIniName()));
  const rlim_t limit = settings + 8;
  ASSERT_GT(static_cast<rlim_t>(fs::file_size(data + "forste.pvk")), limit);
  ASSERT_EQ(HiddenFiles(data), 0);

  const std::string chosen = data + "sak.pvk";
  dialogs.chosen = chosen;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit none = {0, 0}, small = {limit, limit};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &small);
    signal(SIGXFSZ, SIG_DFL);
    Mng().SaveCaseAs();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
  EXPECT_FALSE(fs::exists(chosen));
  EXPECT_EQ(HiddenFiles(data), 1) << "the killed save's temporary file";

  ASSERT_TRUE(Mng().SaveCaseAs());
  EXPECT_EQ(testfiles::ReadAll(chosen), testfiles::ReadAll(data + "forste.pvk"));
  EXPECT_EQ(HiddenFiles(data), 0);
}
