/*
 * Tests the update manager and its installer against a temporary program folder, a temporary
 * settings folder and, for the network cases, HTTPS servers on the loopback address. SetUp points
 * the executable path, the data folder and XDG_CONFIG_HOME into a per-process folder and replaces
 * TVersionUpdate::RunModal with a lambda that records what the update dialog showed and answers it
 * with the fixture's chosen button and tick boxes; TearDown puts all of these back. Message boxes
 * are collected in dialogs_, so each test checks which boxes appeared and with what caption and
 * text. The server cases publish files under www/download, trust the server's own certificate and
 * send documents to a docs folder, where the downloaded installer is looked for.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/update/AutoUpdate.h"
#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "app/update/tests/LocalHttps.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/sys/ProcessLog.h"

using namespace app;
namespace fs = std::filesystem;
using app::testfiles::ReadAll;
using app::testfiles::Write;

namespace {

// A program folder of its own that is also the data folder, a settings
// folder of its own, and the update dialog answered by the test.
class AutoUpdateTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id keeps separate test processes out of each other's folders; removing the
    // folder first clears whatever an earlier process with the same id left there.
    root_ = fs::temp_directory_path().string() + "/penvik-upd-" + std::to_string(getpid()) + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "prog");
    fs::create_directories(root_ + "config");
    // Redirecting XDG_CONFIG_HOME puts the user's settings under root_/config/penvik/penvik.ini,
    // which UserIni reads back.
    setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
    UseProgram("penvik");
    // The host only has to be non-empty for the update to be allowed (the "no host" case shows an
    // empty one switches it off); tests without a server never contact it.
    Write(root_ + "prog/penvik.ini", "[Config]\nUpdateHost=localhost:1\n");
    // autoShown_ is read before the tick boxes are set, so it records how the dialog opened and
    // not the test's own answer; the form's ticks then decide what the update does after the
    // dialog returns answer_.
    TVersionUpdate::RunModal = [this](TformAutoUpdate& form) {
      ++dialogsRun_;
      caption_ = form.windowTitle().toStdString();
      autoText_ = form.edAutoCheck->text().toStdString();
      memo_ = form.memoInfo->toPlainText().toStdString();
      autoShown_ = form.edAutoCheck->isChecked();
      form.edAutoCheck->setChecked(tickAuto_);
      form.edUpdateNow->setChecked(updateNow_);
      return answer_;
    };
  }
  void TearDown() override {
    // Releases the manager that CreateVersionUpdate may have made, before the paths it was built
    // from are reset.
    FreeVersionUpdate();
    // Later tests get the real modal dialog back.
    TVersionUpdate::RunModal = [](TformAutoUpdate& form) { return form.exec(); };
    kor::SetExePath("");
    kor::ResetPathState();
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }
  // An empty file stands in as the executable; resetting the path state after SetExePath makes
  // later path lookups follow the new name, and the data folder is the program folder, which
  // update needs (the "data elsewhere" case breaks exactly this).
  void UseProgram(const std::string& name) {
    Write(root_ + "prog/" + name, "");
    kor::SetExePath(root_ + "prog/" + name);
    kor::ResetPathState();
    kor::SetDataDir(root_ + "prog");
  }
  std::string UserIni() { return ReadAll(root_ + "config/penvik/penvik.ini"); }

  std::string root_;
  screen::testing::RecordingDialogs dialogs_;
  int dialogsRun_ = 0;
  // Cancel by default, with "update now" ticked, so a test that forgets to choose an answer
  // downloads nothing.
  int answer_ = screen::mrCancel;
  bool tickAuto_ = false, updateNow_ = true, autoShown_ = false;
  std::string caption_, autoText_, memo_;
};

}  // namespace

// A .upd file beside the program replaces the installer's base name with its first line; it is
// read when a TVersionUpdate is built, so a second object is needed to see it.
TEST_F(AutoUpdateTest, ProductAndHostMakeTheInstallerPath) {
  TVersionUpdate update;
  ASSERT_TRUE(update.Allowed());
  EXPECT_EQ(update.DisplayName(), "Penvik");
  EXPECT_EQ(update.Installer()->RemotePathname, "/download/PenvikInstall.exe");
  EXPECT_EQ(update.Installer()->Hostname, "localhost:1");
  Write(root_ + "prog/penvik.upd", "PenvikTest\n");
  TVersionUpdate overridden;
  EXPECT_EQ(overridden.Installer()->RemotePathname, "/download/PenvikTest.exe");
}

// The program name is matched without regard to case or extension, and each product has its own
// installer name: the third case ends in "Update.exe" rather than "Install.exe".
TEST_F(AutoUpdateTest, ProgramNamesChooseTheProductWithoutRegardToCase) {
  struct Case {
    const char* program;
    const char* display;
    const char* path;
  } cases[] = {
      {"PENVIK", "Penvik", "/download/PenvikInstall.exe"},
      {"orvane.bin", "Orv\xE5ne", "/download/OrvaneInstall.exe"},
      {"Holtrl", "Holtra", "/download/HoltraUpdate.exe"},
      {"kvarnel", "Kvarnel", "/download/KvarnelInstall.exe"},
  };
  for (const Case& c : cases) {
    UseProgram(c.program);
    // GetDataIniName follows the program just set by UseProgram, so each case writes its host into
    // its own ini.
    Write(kor::GetDataIniName(), "[Config]\nUpdateHost=localhost:1\n");
    TVersionUpdate update;
    ASSERT_TRUE(update.Allowed()) << c.program;
    EXPECT_EQ(update.DisplayName(), c.display);
    EXPECT_EQ(update.Installer()->RemotePathname, c.path);
  }
}

TEST_F(AutoUpdateTest, EachConditionSwitchesUpdateOff) {
  struct Case {
    const char* what;
    std::function<void(AutoUpdateTest&)> arrange;
  } cases[] = {
      {"prevented", [](AutoUpdateTest& t) { Write(t.root_ + "prog/penvik.ini", "[Config]\nUpdateHost=h\nPreventWebUpdate=Ja\n"); }},
      {"no host", [](AutoUpdateTest& t) { Write(t.root_ + "prog/penvik.ini", "[Config]\nUpdateHost=\n"); }},
      {"empty override", [](AutoUpdateTest& t) { Write(t.root_ + "prog/penvik.upd", ""); }},
      {"data elsewhere", [](AutoUpdateTest& t) {
         Write(t.root_ + "data/penvik.ini", "[Config]\nUpdateHost=localhost:1\n");
         kor::SetDataDir(t.root_ + "data");
       }},
  };
  for (const Case& c : cases) {
    UseProgram("penvik");
    // The ini is rewritten and the .upd removed before each arrange, so a case never inherits the
    // previous one's setting.
    Write(root_ + "prog/penvik.ini", "[Config]\nUpdateHost=localhost:1\n");
    fs::remove(root_ + "prog/penvik.upd");
    c.arrange(*this);
    TVersionUpdate update;
    EXPECT_FALSE(update.Allowed()) << c.what;
    // With update off, the check at start runs no dialog and shows nothing, while the forced
    // dialog shows exactly one error box.
    update.CheckAtStart();
    EXPECT_EQ(dialogsRun_, 0) << c.what;
    dialogs_.boxes.clear();
    update.ShowDialogForced();
    ASSERT_EQ(dialogs_.boxes.size(), 1u) << c.what;
    EXPECT_EQ(dialogs_.boxes[0].caption, "Error");
    // Two sentences, each on a line of its own, however the text is read.
    EXPECT_EQ(dialogs_.boxes[0].text, screen::MessageBoxText("Kan ikke kj\xF8re oppdatering over internett.\r\n"
                                                             "Funksjonaliteten er deaktivert."));
  }
}

// An unknown program is reported while the object is built, which is why the box is there right
// after construction.
TEST_F(AutoUpdateTest, UnknownProgramIsReported) {
  UseProgram("ukjent");
  Write(kor::GetDataIniName(), "[Config]\nUpdateHost=localhost:1\n");
  TVersionUpdate update;
  EXPECT_FALSE(update.Allowed());
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Error");
  EXPECT_NE(dialogs_.boxes[0].text.find("kjenner ikke igjen applikasjonen"), std::string::npos);
}

// Any name beginning with "web" in any case, even "Web" alone, gets no manager from
// CreateVersionUpdate; a normal name gets one.
TEST_F(AutoUpdateTest, WebProgramsHaveNoManager) {
  for (const char* program : {"webpenvik", "WEBkalk", "Web"}) {
    UseProgram(program);
    CreateVersionUpdate();
    EXPECT_EQ(VersionUpdate(), nullptr) << program;
  }
  UseProgram("penvik");
  CreateVersionUpdate();
  EXPECT_NE(VersionUpdate(), nullptr);
}

// Both cases cancel the dialog, yet the tick is stored either way: Auto=Ja when ticked, Auto=Nei
// when not.
TEST_F(AutoUpdateTest, FirstRunAsksAndTheAnswerIsKeptWhateverItIs) {
  struct Case {
    int answer;
    bool tick;
    const char* stored;
  } cases[] = {{screen::mrCancel, true, "Auto=Ja"}, {screen::mrCancel, false, "Auto=Nei"}};
  for (const Case& c : cases) {
    // Removing the settings folder and resetting path state makes every case a first run again.
    fs::remove_all(root_ + "config");
    kor::ResetPathState();
    kor::SetDataDir(root_ + "prog");
    answer_ = c.answer;
    tickAuto_ = c.tick;
    dialogsRun_ = 0;
    TVersionUpdate update;
    ASSERT_TRUE(update.FirstRun());
    update.CheckAtStart();
    EXPECT_EQ(dialogsRun_, 1);
    // On a first run the automatic-check box opens unticked.
    EXPECT_FALSE(autoShown_);
    EXPECT_NE(UserIni().find("[VersionUpdate]"), std::string::npos);
    EXPECT_NE(UserIni().find(c.stored), std::string::npos) << UserIni();
    EXPECT_EQ(update.Auto(), c.tick);
    // A second object reads the stored answer, so it is no longer a first run and keeps the same
    // Auto setting.
    TVersionUpdate later;
    EXPECT_FALSE(later.FirstRun());
    EXPECT_EQ(later.Auto(), c.tick);
  }
  // These texts come from the last case's dialog; the memo's line break is part of the expected
  // text.
  EXPECT_EQ(caption_, "Penvik - Auto oppdatering");
  EXPECT_EQ(autoText_, "Automatisk sjekk hver gang Penvik startes opp");
  EXPECT_NE(memo_.find("oppstart av \nPenvik sjekkes"), std::string::npos) << memo_;
}

// A stored Auto=Nei means the check at start neither opens the dialog nor shows a box.
TEST_F(AutoUpdateTest, LaterStartsWithoutAutoDoNothing) {
  Write(root_ + "config/penvik/penvik.ini", "[VersionUpdate]\nAuto=Nei\n");
  TVersionUpdate update;
  EXPECT_FALSE(update.FirstRun());
  update.CheckAtStart();
  EXPECT_EQ(dialogsRun_, 0);
  EXPECT_TRUE(dialogs_.boxes.empty());
}

// The update dialog against a local server.
class AutoUpdateServerTest : public AutoUpdateTest {
 protected:
  // The local server serves files from www, with its own certificate trusted in place of the
  // system's; documents go to docs, where the installer is expected after a download.
  void SetUp() override {
    AutoUpdateTest::SetUp();
    fs::create_directories(root_ + "www/download");
    fs::create_directories(root_ + "work");
    server_ = std::make_unique<testservers::LocalHttpsServer>(root_ + "www", root_ + "work");
    // An assertion in SetUp stops the test before any check runs when the server did not start.
    ASSERT_TRUE(server_->Running());
    SetTrustedCertificates(server_->Certificate());
    Write(root_ + "prog/penvik.ini", "[Config]\nUpdateHost=" + server_->Host() + "\n");
    fs::create_directories(root_ + "docs");
    setenv("XDG_DOCUMENTS_DIR", (root_ + "docs").c_str(), 1);
  }
  // Undone in reverse order of SetUp, with the server stopped before the base folders are removed.
  void TearDown() override {
    unsetenv("XDG_DOCUMENTS_DIR");
    SetTrustedCertificates("");
    server_.reset();
    AutoUpdateTest::TearDown();
  }
  std::unique_ptr<testservers::LocalHttpsServer> server_;
};

TEST_F(AutoUpdateServerTest, ForcedDialogWithNothingNewerSaysSo) {
  Write(root_ + "www/download/PenvikInstall.ver", "1.0.0.0\n");
  Write(root_ + "config/penvik/penvik.ini", "[VersionUpdate]\nAuto=Ja\n");
  answer_ = screen::mrOk;
  tickAuto_ = true;
  TVersionUpdate update;
  update.ShowDialogForced();
  // Auto=Ja in the settings makes the dialog open with the automatic box ticked.
  EXPECT_TRUE(autoShown_);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Oppdatering un\xF8" "dvendig");
  EXPECT_FALSE(fs::exists(root_ + "docs/PenvikInstall.exe"));
}

// A newer version at start opens the dialog; answering OK with "update now" ticked downloads the
// installer into docs and announces it in one box.
TEST_F(AutoUpdateServerTest, AutoCheckOffersANewerVersionAndTheDialogFetchesIt) {
  Write(root_ + "www/download/PenvikInstall.ver", "99.0.0.0\n");
  Write(root_ + "www/download/PenvikInstall.exe", "nytt program");
  // sha256sum writes the digest followed by the file name; PublishedSha256 takes only the first 64
  // hex digits, so the name after them does not matter.
  std::system(("cd '" + root_ + "www/download' && sha256sum PenvikInstall.exe > PenvikInstall.exe.sha256").c_str());
  Write(root_ + "config/penvik/penvik.ini", "[VersionUpdate]\nAuto=Ja\n");
  answer_ = screen::mrOk;
  tickAuto_ = true;
  TVersionUpdate update;
  update.CheckAtStart();
  EXPECT_EQ(dialogsRun_, 1);
  EXPECT_EQ(ReadAll(root_ + "docs/PenvikInstall.exe"), "nytt program");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Ny versjon");
}

TEST_F(AutoUpdateServerTest, AutoCheckWithNothingNewerShowsNoDialog) {
  Write(root_ + "www/download/PenvikInstall.ver", "1.0.0.0\n");
  Write(root_ + "config/penvik/penvik.ini", "[VersionUpdate]\nAuto=Ja\n");
  TVersionUpdate update;
  update.CheckAtStart();
  EXPECT_EQ(dialogsRun_, 0);
  EXPECT_TRUE(dialogs_.boxes.empty());
}

// The update against a server whose version file cannot be had: too large,
// silent after its headers, or missing. Asked for (the menu item, the update
// itself), the failure is all the user reads: "Du har den nyeste versjonen"
// followed it. The automatic check at start says nothing (the log keeps
// why), and the next check asks the server again.
TEST_F(AutoUpdateTest, AVersionThatCannotBeReadIsToldOnlyAsAFailureAndTheCheckAtStartSaysNothing) {
  using Server = testservers::ScriptedHttpsServer;
  // The scripted server answers the version file in whatever way each row asks.
  fs::create_directories(root_ + "work");
  Server server(root_ + "work");
  ASSERT_TRUE(server.Running());
  SetTrustedCertificates(server.Certificate());
  TDownloadBounds bounds;
  // The text deadline is cut to 2 seconds, so the silent row fails quickly and its message names
  // "2 sekunder".
  bounds.textDeadline = std::chrono::seconds(2);
  SetDownloadBounds(bounds);
  // Restore puts the bounds and certificates back in its destructor, so they are reset even when
  // an ASSERT leaves the test early.
  struct Restore {
    ~Restore() {
      SetDownloadBounds(TDownloadBounds());
      SetTrustedCertificates("");
    }
  } restore;
  Write(root_ + "prog/penvik.ini", "[Config]\nUpdateHost=" + server.Host() + "\n");
  Write(root_ + "config/penvik/penvik.ini", "[VersionUpdate]\nAuto=Ja\n");
  const std::string path = "/download/PenvikInstall.ver";
  struct Row {
    const char* name;
    Server::Mode mode;
    std::string body;  // none: not on the server
    const char* failure;
  } rows[] = {
      {"missing", Server::kWhole, "", "serveren svarte med feil 404"},
      {"too large", Server::kWhole, "99.0.0.0\r\n" + std::string(2 << 20, '#'),
       "filen er st\xF8rre enn 8 KB og er ikke hentet"},
      {"silent", Server::kSilent, "99.0.0.0\r\n", "overf\xF8ringen tok mer enn 2 sekunder og er avbrutt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The missing row must come first: Serve cannot remove a path, so only before any Serve does
    // the server answer 404.
    if (!row.body.empty()) server.Serve(path, row.mode, row.body);
    const std::string failure = "Kan ikke hente https://" + server.Host() + path + ": " + row.failure;
    dialogs_.boxes.clear();
    dialogsRun_ = 0;
    TVersionUpdate update;
    ASSERT_TRUE(update.Auto());
    {
      // The log is captured only within this scope, around the check at start.
      platform::testing::ProcessLog log;
      update.CheckAtStart();
      EXPECT_NE(log.Text().find("Versjonssjekk: " + failure), std::string::npos) << log.Text();
    }
    EXPECT_EQ(dialogsRun_, 0);
    // The streamed text is evaluated only when the expectation fails, that is when boxes is not
    // empty, so front() is never called on an empty list.
    EXPECT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes.front().text;

    answer_ = screen::mrOk;
    tickAuto_ = true;
    // Asked for, the failure is shown: once by the forced dialog and once by RunUpdate, each an
    // error box with the same text, and nothing else.
    update.ShowDialogForced();
    EXPECT_EQ(dialogsRun_, 1);
    update.RunUpdate();
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    for (const auto& box : dialogs_.boxes) {
      EXPECT_EQ(box.caption, "Feil");
      EXPECT_EQ(box.text, failure);
    }
  }
}

// The update asked for from the menu, against a version file that holds no
// version (a login page in its place, an empty file) or that came without a
// length and was cut without TLS's close: the failure is told, nothing is
// kept, and the next check asks the server again and finds the newer
// version. "Du har den nyeste versjonen" followed such a file, its "0000"
// was kept, and the next check asked nothing. A UTF-8 mark or blank lines
// before the version, and a file without a length that the server closes
// itself, give the version; so does a first line that begins with a digit,
// its leading numbers ("99", "99.0.0.0 beta"), which was told as holding
// no version; a line that begins otherwise holds none.
TEST_F(AutoUpdateTest, AVersionFileWithoutAVersionIsAFailureAndTheNextCheckAsksAgain) {
  using Server = testservers::ScriptedHttpsServer;
  fs::create_directories(root_ + "work");
  Server server(root_ + "work");
  ASSERT_TRUE(server.Running());
  SetTrustedCertificates(server.Certificate());
  struct Restore {
    ~Restore() { SetTrustedCertificates(""); }
  } restore;
  Write(root_ + "prog/penvik.ini", "[Config]\nUpdateHost=" + server.Host() + "\n");
  Write(root_ + "config/penvik/penvik.ini", "[VersionUpdate]\nAuto=Ja\n");
  const std::string path = "/download/PenvikInstall.ver", url = "https://" + server.Host() + path;
  const std::string noVersion = "Versjonsfilen " + url + " inneholder ikke noe versjonsnummer";
  struct Row {
    const char* name;
    Server::Mode mode;
    std::string body;
    std::string failure;  // none: the version is read
    // The version GetNewerVersion is expected to return for rows that read one.
    std::string version = "99.0.0.0";
  } rows[] = {
      {"a login page", Server::kWhole, "<!DOCTYPE html>\r\n<html><body>Logg inn</body></html>\r\n", noVersion},
      {"an empty file", Server::kWhole, "", noVersion},
      {"cut without a length", Server::kUnsizedCut, "99.0.0.0\r\n",
       "Kan ikke hente " + url + ": overf\xF8ringen ble ikke fullf\xF8rt"},
      {"a UTF-8 mark first", Server::kWhole, "\xEF\xBB\xBF" "99.0.0.0\r\n", ""},
      {"blank lines first", Server::kWhole, "\r\n \r\n99.0.0.0\r\n", ""},
      {"no length, closed by the server", Server::kUnsizedClosed, "99.0.0.0\r\n", ""},
      {"one number", Server::kWhole, "99\r\n", "", "99"},
      {"two numbers and a point", Server::kWhole, "99.1.\r\n", "", "99.1"},
      {"a word after it", Server::kWhole, "99.0.0.0 beta\r\n", ""},
      {"a date after it", Server::kWhole, "99.0.0.0 (16.12.2026)\r\n2026-12-16\r\n", ""},
      {"five numbers", Server::kWhole, "99.0.0.0.7\r\n", ""},
      {"a tab after it, no line end", Server::kWhole, "99.0.0.0\tRC", ""},
      {"a word first", Server::kWhole, "Versjon 99.0.0.0\r\n", noVersion},
      {"a point first", Server::kWhole, ".99.0.0.0\r\n", noVersion},
  };
  answer_ = screen::mrOk;
  tickAuto_ = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server.Serve(path, row.mode, row.body);
    dialogs_.boxes.clear();
    TVersionUpdate update;
    // For a failing row the forced dialog shows one error box and no version is kept; the server
    // is then given a good file so the next call can prove it fetches again.
    if (!row.failure.empty()) {
      update.ShowDialogForced();
      ASSERT_EQ(dialogs_.boxes.size(), 1u);
      EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
      EXPECT_EQ(dialogs_.boxes[0].text, row.failure);
      EXPECT_FALSE(update.Installer()->RemoteVersionRead());
      server.Serve(path, Server::kWhole, "99.0.0.0\r\n");
    }
    // A good row's version is read on this first call; "99.1." gives "99.1", its trailing point
    // dropped.
    EXPECT_EQ(update.Installer()->GetNewerVersion(), row.failure.empty() ? row.version : "99.0.0.0");
    // A good row shows no box; a failing row keeps only the box from its forced dialog.
    EXPECT_EQ(dialogs_.boxes.size(), row.failure.empty() ? 0u : 1u);
  }
}
