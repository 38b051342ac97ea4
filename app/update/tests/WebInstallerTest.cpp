#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "library/files/KorPaths.h"
#include "app/update/KorWebInstaller.h"
#include "app/update/tests/LocalHttps.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/sys/ProcessLog.h"
#include "platform/sys/Https.h"
#include "platform/sys/VersionInfo.h"

using namespace app;
namespace fs = std::filesystem;
using app::testfiles::ReadAll;
using app::testfiles::Write;

namespace {

// The sha256sum tool's digest of a file, to judge ours by.
std::string Sha256Sum(const std::string& path) {
  std::string out = path + ".sum";
  std::string command = "sha256sum '" + path + "' > '" + out + "'";
  if (std::system(command.c_str()) != 0) return "";
  return ReadAll(out).substr(0, 64);
}

// Whether libcurl's steps of a transfer fail from now on, as they fail when
// the library runs out of memory or finds its own state broken.
std::atomic<bool> failTransferSteps{false};

}  // namespace

// libcurl's step of a transfer as this test program links it: the library's
// own, unless a test makes it fail.
extern "C" CURLMcode curl_multi_perform(CURLM* multi, int* running) {
  using Step = CURLMcode (*)(CURLM*, int*);
  static const auto real = reinterpret_cast<Step>(dlsym(RTLD_NEXT, "curl_multi_perform"));
  return failTransferSteps ? CURLM_INTERNAL_ERROR : real(multi, running);
}

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(VersionNumber, WeighsTheFourPartsAndComparesNumerically) {
  EXPECT_EQ(VersionNumber("1.5.10.0"), 10510000);
  EXPECT_EQ(VersionNumber("1.5.99.99"), 10599099);
  EXPECT_EQ(VersionNumber("1.5"), 10500000);
  EXPECT_EQ(VersionNumber("0000"), 0);
  struct Case {
    const char* local;
    const char* remote;
    bool newer;
  } cases[] = {
      {"1.5.3.0", "1.5.10.0", true},  {"1.5.99.99", "1.6.0.0", true}, {"1.5.10.0", "1.5.3.0", false},
      {"5.0.0.0", "5.0.0.0", false},  {"5.0.0.0", "0000", false},     {"5.0.0.0", "5.0.0.1", true},
      {"5.0.0", "5.0.0.0", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TKorWebInstaller::IsNewer(c.local, c.remote), c.newer) << c.local << " -> " << c.remote;
}

TEST(Checksum, FileDigestAgreesWithSha256sum) {
  std::string path = fs::temp_directory_path().string() + "/penvik-sha-" + std::to_string(getpid());
  for (std::string content : {std::string(), std::string("abc"), std::string(200000, 'x') + "\xE6\xF8\xE5"}) {
    Write(path, content);
    EXPECT_EQ(FileSha256(path), Sha256Sum(path)) << content.size();
  }
  fs::remove(path);
  fs::remove(path + ".sum");
  EXPECT_THROW(FileSha256(path), EDownloadError);
}

TEST(Checksum, PublishedTextGivesItsFirst64HexDigits) {
  const std::string digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  struct Case {
    std::string text, expected;
  } cases[] = {
      {digest, digest},
      {digest + "  PenvikInstall.exe\n", digest},
      {upper + "\r\n", digest},
      {digest.substr(0, 63), ""},
      {digest + "0", ""},
      {"Error opening 'download/PenvikInstall.exe.sha256'", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PublishedSha256(c.text), c.expected) << c.text;
}

// A server on loopback that serves <root_>/www; each test lays out the files.
class WebInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path().string() + "/penvik-web-" + std::to_string(getpid()) + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "www/download");
    fs::create_directories(root_ + "work");
    fs::create_directories(root_ + "local");
    // The version check is held to leaving the private temporary folder as it
    // found it; tests running beside this one make their own files in the
    // shared one, so this test gets a folder of its own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    oldRuntime_ = runtime ? std::optional<std::string>(runtime) : std::nullopt;
    fs::create_directories(root_ + "run");
    fs::permissions(root_ + "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (root_ + "run").c_str(), 1);
    server_ = std::make_unique<testservers::LocalHttpsServer>(root_ + "www", root_ + "work");
    ASSERT_TRUE(server_->Running()) << ReadAll(root_ + "work/server.log");
    SetTrustedCertificates(server_->Certificate());
    platform::sys::TVersionInfo info;
    platform::sys::ReadOwnVersionInfo(info);
    ownVersion_ = info.FileVersion;
    installer_.Hostname = server_->Host();
    installer_.RemotePathname = "/download/PenvikInstall.exe";
    installer_.LocalPathname = root_ + "local/PenvikInstall.exe";
  }
  void TearDown() override {
    SetTrustedCertificates("");
    server_.reset();
    if (oldRuntime_)
      setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(root_);
  }
  void Publish(const std::string& name, const std::string& content) { Write(root_ + "www/download/" + name, content); }
  void PublishInstaller(const std::string& content, const std::string& version) {
    Publish("PenvikInstall.exe", content);
    Publish("PenvikInstall.ver", version + "\r\n");
    std::string path = root_ + "www/download/PenvikInstall.exe";
    Publish("PenvikInstall.exe.sha256", Sha256Sum(path) + "  PenvikInstall.exe\n");
  }

  std::string root_, ownVersion_;
  std::optional<std::string> oldRuntime_;
  std::unique_ptr<testservers::LocalHttpsServer> server_;
  screen::testing::RecordingDialogs dialogs_;
  TKorWebInstaller installer_;
};

TEST_F(WebInstallerTest, RemoteVersionIsTheFirstLineReadOnce) {
  Publish("PenvikInstall.ver", "7.1.2.3\r\nnotes\n");
  EXPECT_EQ(installer_.GetRemoteVersion(), "7.1.2.3");
  Publish("PenvikInstall.ver", "8.0.0.0\n");
  EXPECT_EQ(installer_.GetRemoteVersion(), "7.1.2.3");
  EXPECT_EQ(ReadAll(root_ + "local/PenvikInstall.ver"), "7.1.2.3\r\nnotes\n");
  EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(WebInstallerTest, UnreadableVersionsCountAsNothing) {
  struct Case {
    const char* content;  // null: no file on the server
  } cases[] = {{"v7.1.2.3\n"}, {""}, {nullptr}};
  for (const Case& c : cases) {
    fs::remove(root_ + "www/download/PenvikInstall.ver");
    if (c.content) Publish("PenvikInstall.ver", c.content);
    TKorWebInstaller installer = installer_;
    EXPECT_EQ(installer.GetRemoteVersion(), "0000") << (c.content ? c.content : "none");
    EXPECT_EQ(installer.GetNewerVersion(), "");
  }
}

TEST_F(WebInstallerTest, VersionWithoutLocalNameGoesToATemporaryFile) {
  Publish("PenvikInstall.ver", "9.9.9.9\n");
  installer_.LocalPathname.clear();
  EXPECT_EQ(installer_.GetRemoteVersion(), "9.9.9.9");
  EXPECT_TRUE(FilesIn(root_ + "local").empty());
}

// A check for a newer version, as at every start, leaves nothing in the
// private temporary folder, whatever the server answers: each check left
// its version text there.
TEST_F(WebInstallerTest, AVersionCheckLeavesNoFileInTheTemporaryFolder) {
  struct Row {
    const char* name;
    std::string published;  // empty: no version file on the server
    const char* found;
  } rows[] = {{"a newer version", "99.0.0.0\n", "99.0.0.0"},
              {"the program's own", ownVersion_ + "\n", ""},
              {"no version file", "", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(root_ + "www/download/PenvikInstall.ver");
    if (!row.published.empty()) Publish("PenvikInstall.ver", row.published);
    const std::vector<std::string> before = FilesIn(kor::GetTempDir());
    TKorWebInstaller installer;
    installer.Hostname = installer_.Hostname;
    installer.RemotePathname = installer_.RemotePathname;
    EXPECT_EQ(installer.GetNewerVersion(TKorWebInstaller::kQuietFailure), row.found);
    EXPECT_EQ(FilesIn(kor::GetTempDir()), before);
  }
}

TEST_F(WebInstallerTest, NewerVersionFollowsTheProgramsOwn) {
  Publish("PenvikInstall.ver", "99.0.0.0\n");
  EXPECT_EQ(installer_.GetNewerVersion(), "99.0.0.0");
  TKorWebInstaller older;
  older.Hostname = installer_.Hostname;
  older.RemotePathname = installer_.RemotePathname;
  Publish("PenvikInstall.ver", ownVersion_ + "\n");
  EXPECT_EQ(older.GetNewerVersion(), "");
}

TEST_F(WebInstallerTest, ServerWithAnUntrustedCertificateIsRefused) {
  Publish("PenvikInstall.ver", "99.0.0.0\n");
  SetTrustedCertificates(root_ + "work/none.pem");
  std::ofstream(root_ + "work/none.pem") << "";
  EXPECT_EQ(installer_.GetRemoteVersion(), "0000");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
  EXPECT_NE(dialogs_.boxes[0].text.find("https://" + server_->Host() + "/download/PenvikInstall.ver"),
            std::string::npos);
  EXPECT_TRUE(FilesIn(root_ + "local").empty());
}

TEST_F(WebInstallerTest, PlainHttpServerIsNeverUsed) {
  testservers::PlainHttpServer plain("99.0.0.0\n");
  installer_.Hostname = plain.Host();
  EXPECT_EQ(installer_.GetRemoteVersion(), "0000");
  EXPECT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_TRUE(FilesIn(root_ + "local").empty());
}

TEST_F(WebInstallerTest, NewerInstallerIsCheckedKeptAndAnnouncedNeverRun) {
  // A shell script that would leave a trace if anything ran it.
  std::string installer = "#!/bin/sh\ntouch '" + root_ + "ran'\n" + std::string(100000, '#') + "\n";
  PublishInstaller(installer, "99.0.0.0");
  installer_.Update();
  EXPECT_EQ(ReadAll(root_ + "local/PenvikInstall.exe"), installer);
  EXPECT_FALSE(fs::exists(root_ + "ran"));
  EXPECT_EQ(FilesIn(root_ + "local"), (std::vector<std::string>{"PenvikInstall.exe", "PenvikInstall.ver"}));
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Ny versjon");
  EXPECT_NE(dialogs_.boxes[0].text.find("Versjon 99.0.0.0 er lastet ned til\n" + root_ + "local/PenvikInstall.exe"),
            std::string::npos);
  EXPECT_EQ(installer_.ProgressForm(), nullptr);
}

TEST_F(WebInstallerTest, InstallerThatFailsItsChecksumLeavesNoFile) {
  struct Case {
    const char* published;  // null: none on the server
    const char* message;
  } cases[] = {
      {"0000000000000000000000000000000000000000000000000000000000000000  PenvikInstall.exe\n", "stemmer ikke"},
      {"ikke en sum\n", "mangler p\xE5 serveren"},
      {nullptr, "mangler p\xE5 serveren"},
  };
  for (const Case& c : cases) {
    PublishInstaller("innhold", "99.0.0.0");
    fs::remove(root_ + "www/download/PenvikInstall.exe.sha256");
    if (c.published) Publish("PenvikInstall.exe.sha256", c.published);
    dialogs_.boxes.clear();
    TKorWebInstaller installer = installer_;
    installer.Update();
    EXPECT_EQ(FilesIn(root_ + "local"), std::vector<std::string>{"PenvikInstall.ver"}) << c.message;
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
    EXPECT_EQ(dialogs_.boxes[0].text,
              std::string("Kontrollsummen for PenvikInstall.exe ") + c.message + ". Filen er slettet.");
  }
}

TEST_F(WebInstallerTest, NoNewerVersionDownloadsNothing) {
  PublishInstaller("innhold", ownVersion_);
  installer_.Update();
  EXPECT_FALSE(fs::exists(root_ + "local/PenvikInstall.exe"));
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Oppdatering un\xF8" "dvendig");
  EXPECT_EQ(dialogs_.boxes[0].text, "Du har den nyeste versjonen av programmet");
}

TEST_F(WebInstallerTest, InstallerWithoutLocalNameGoesToTheDocumentsFolder) {
  PublishInstaller("innhold", "99.0.0.0");
  fs::create_directories(root_ + "docs");
  setenv("XDG_DOCUMENTS_DIR", (root_ + "docs").c_str(), 1);
  installer_.LocalPathname.clear();
  installer_.Update();
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(ReadAll(root_ + "docs/PenvikInstall.exe"), "innhold");
  EXPECT_EQ(installer_.LocalPathname, root_ + "docs/PenvikInstall.exe");
}

TEST_F(WebInstallerTest, MissingRemotePathIsAnError) {
  installer_.RemotePathname.clear();
  EXPECT_THROW(installer_.GetRemoteVersion(), EDownloadError);
  installer_.Update();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, "RemotePath ikke angitt!");
}

TEST_F(WebInstallerTest, TransferReportsItsByteCount) {
  PublishInstaller(std::string(300000, 'z'), "99.0.0.0");
  std::int64_t last = 0;
  bool progressSeen = false;
  HttpsGet(server_->Host(), "/download/PenvikInstall.exe", root_ + "local/x", [&](std::int64_t n) {
    progressSeen = true;
    last = n;
  });
  EXPECT_TRUE(progressSeen);
  EXPECT_EQ(last, 300000);
  EXPECT_EQ(fs::file_size(root_ + "local/x"), 300000u);
}

TEST_F(WebInstallerTest, InstallerTransferShowsItsWindowWhileItRuns) {
  PublishInstaller(std::string(2000000, 'z'), "99.0.0.0");
  QString caption, host;
  // Runs from the event handling the transfers do while they wait, from the
  // version file's on, until the installer's window shows.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (TProgressForm* form = installer_.ProgressForm()) {
      caption = form->windowTitle();
      host = form->laHost->text();
      look.stop();
    }
  });
  look.start(0);
  installer_.Update();
  EXPECT_EQ(caption, QString::fromUtf8("Filoverf\u00f8ring"));
  EXPECT_EQ(host.toStdString(), "Henter ny versjon fra " + server_->Host() + " ...");
  EXPECT_EQ(installer_.ProgressForm(), nullptr);
  EXPECT_EQ(fs::file_size(root_ + "local/PenvikInstall.exe"), 2000000u);
}

namespace {

// A window that counts how often it is painted; a timer asks it to paint
// again and again, as a window the user moves or uncovers is asked.
class PaintedWindow : public QWidget {
 public:
  PaintedWindow() {
    resize(100, 60);
    show();
    QObject::connect(&ask_, &QTimer::timeout, this, [this] { update(); });
    ask_.start(10);
  }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), Qt::white);
    ++paints;
  }

 private:
  QTimer ask_;
};

}  // namespace

// A server on loopback whose answers each test scripts: too much, nothing
// after the headers, or a byte now and then. The deadlines are the tests'
// own (the shipped ones are minutes), the version file's bound the shipped one.
class BoundedDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path().string() + "/penvik-bounded-" + std::to_string(getpid()) + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "work");
    fs::create_directories(root_ + "local");
    server_ = std::make_unique<testservers::ScriptedHttpsServer>(root_ + "work");
    ASSERT_TRUE(server_->Running());
    SetTrustedCertificates(server_->Certificate());
    TDownloadBounds bounds;
    bounds.textDeadline = std::chrono::seconds(2);
    bounds.installerBytes = 1 << 20;
    bounds.installerDeadline = std::chrono::seconds(3);
    SetDownloadBounds(bounds);
    installer_.Hostname = server_->Host();
    installer_.RemotePathname = "/download/PenvikInstall.exe";
    installer_.LocalPathname = root_ + "local/PenvikInstall.exe";
  }
  void TearDown() override {
    SetDownloadBounds(TDownloadBounds());
    SetTrustedCertificates("");
    server_.reset();
    fs::remove_all(root_);
  }
  // A newer version whose installer the row's answer sends, with its checksum.
  void PublishNewer(testservers::ScriptedHttpsServer::Mode mode, const std::string& installer) {
    server_->Serve("/download/PenvikInstall.ver", testservers::ScriptedHttpsServer::kWhole, "99.0.0.0\r\n");
    server_->Serve("/download/PenvikInstall.exe", mode, installer);
    Write(root_ + "work/sum", installer);
    server_->Serve("/download/PenvikInstall.exe.sha256", testservers::ScriptedHttpsServer::kWhole,
                   Sha256Sum(root_ + "work/sum") + "  PenvikInstall.exe\n");
  }

  std::string root_;
  std::unique_ptr<testservers::ScriptedHttpsServer> server_;
  screen::testing::RecordingDialogs dialogs_;
  TKorWebInstaller installer_;
};

// A version file is a line: one larger than a few kilobytes is refused as it
// comes, told in Norwegian, and nothing of it is kept. A 300 MB one was
// downloaded, read and kept.
TEST_F(BoundedDownloadTest, AVersionFileLargerThanItsBoundIsNotKept) {
  struct Row {
    const char* name;
    testservers::ScriptedHttpsServer::Mode mode;
  } rows[] = {{"2 MB", testservers::ScriptedHttpsServer::kWhole}, {"without end", testservers::ScriptedHttpsServer::kEndless}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    server_->Serve("/download/PenvikInstall.ver", row.mode, "99.0.0.0\r\n" + std::string(2 << 20, '#'));
    dialogs_.boxes.clear();
    TKorWebInstaller installer = installer_;
    EXPECT_EQ(installer.GetRemoteVersion(), "0000");
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
    EXPECT_EQ(dialogs_.boxes[0].text, "Kan ikke hente https://" + server_->Host() +
                                          "/download/PenvikInstall.ver: filen er st\xF8rre enn 8 KB og er ikke hentet");
    EXPECT_TRUE(FilesIn(root_ + "local").empty());
  }
}

// The installer has its bound too (the test's 1 MB for the shipped 256 MB).
TEST_F(BoundedDownloadTest, AnInstallerLargerThanItsBoundIsNotKept) {
  PublishNewer(testservers::ScriptedHttpsServer::kWhole, std::string(2 << 20, 'z'));
  installer_.Update();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
  EXPECT_EQ(dialogs_.boxes[0].text, "Kan ikke hente https://" + server_->Host() +
                                        "/download/PenvikInstall.exe: filen er st\xF8rre enn 1 MB og er ikke hentet");
  EXPECT_EQ(FilesIn(root_ + "local"), std::vector<std::string>{"PenvikInstall.ver"});
  EXPECT_EQ(installer_.ProgressForm(), nullptr);
}

// A server that sends its headers and then nothing, or a byte every 0,8 s,
// is given up at the transfer's deadline and the user is told so; the
// windows paint all the while. Such a server froze the window for a
// minute, and one that trickled ran on past four.
TEST_F(BoundedDownloadTest, ASilentOrTricklingServerEndsAtTheDeadlineWhileTheWindowPaints) {
  using Server = testservers::ScriptedHttpsServer;
  struct Row {
    const char* name;
    bool installer;
    Server::Mode mode;
    const char* path;
    const char* deadline;
  } rows[] = {
      {"version file, silent", false, Server::kSilent, "/download/PenvikInstall.ver", "2 sekunder"},
      {"version file, a byte now and then", false, Server::kTrickle, "/download/PenvikInstall.ver", "2 sekunder"},
      {"installer, silent", true, Server::kSilent, "/download/PenvikInstall.exe", "3 sekunder"},
      {"installer, a byte now and then", true, Server::kTrickle, "/download/PenvikInstall.exe", "3 sekunder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string body(100, '9');
    if (row.installer)
      PublishNewer(row.mode, body);
    else
      server_->Serve("/download/PenvikInstall.ver", row.mode, body);
    dialogs_.boxes.clear();
    TKorWebInstaller installer = installer_;
    PaintedWindow window;
    QCoreApplication::processEvents();
    const int before = window.paints;
    if (row.installer)
      installer.Update();
    else
      EXPECT_EQ(installer.GetRemoteVersion(), "0000");
    EXPECT_GT(window.paints, before + 1) << "the window paints while the transfer waits";
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
    EXPECT_EQ(dialogs_.boxes[0].text, "Kan ikke hente https://" + server_->Host() + row.path +
                                          ": overf\xF8ringen tok mer enn " + row.deadline + " og er avbrutt");
    EXPECT_EQ(FilesIn(root_ + "local"),
              row.installer ? std::vector<std::string>{"PenvikInstall.ver"} : std::vector<std::string>{});
    EXPECT_EQ(installer.ProgressForm(), nullptr);
  }
}

// "Avbryt" in the transfer window ends the transfer at once, while the
// installer comes and while its checksum does; nothing is kept and nothing
// more is said. The deadline is long here: only the button ends it.
TEST_F(BoundedDownloadTest, AvbrytEndsTheTransferAndKeepsNothing) {
  using Server = testservers::ScriptedHttpsServer;
  TDownloadBounds bounds = DownloadBounds();
  bounds.installerDeadline = bounds.textDeadline = std::chrono::minutes(5);
  SetDownloadBounds(bounds);
  const std::string program(200000, 'z');
  struct Row {
    const char* name;
    const char* silent;  // the path of the server's silent answer
    QString countWhenPressed;  // the count the window shows first: "" for any
  } rows[] = {
      {"while the installer comes", "/download/PenvikInstall.exe", ""},
      {"while its checksum comes", "/download/PenvikInstall.exe.sha256", QString::number(program.size())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PublishNewer(Server::kWhole, program);
    server_->Serve(row.silent, Server::kSilent, "x");
    dialogs_.boxes.clear();
    TKorWebInstaller installer = installer_;
    QTimer press;
    bool pressed = false;
    QObject::connect(&press, &QTimer::timeout, [&] {
      TProgressForm* form = installer.ProgressForm();
      if (!form || (!row.countWhenPressed.isEmpty() && form->laCount->text() != row.countWhenPressed)) return;
      press.stop();
      pressed = true;
      QTest::mouseClick(form->btCancel, Qt::LeftButton);
    });
    press.start(10);
    installer.Update();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(dialogs_.boxes.empty()) << dialogs_.boxes[0].text;
    EXPECT_EQ(FilesIn(root_ + "local"), std::vector<std::string>{"PenvikInstall.ver"});
    EXPECT_EQ(installer.ProgressForm(), nullptr);
  }
}

// A transfer that libcurl's step fails has no completion: what came so far
// is no body, and the user reads a failure. The version file's first byte
// was taken as version 9, newer than any, and an empty one as
// "Du har den nyeste versjonen".
TEST_F(BoundedDownloadTest, ATransferThatDoesNotCompleteIsAFailureNotABody) {
  struct Resetting {
    ~Resetting() { failTransferSteps = false; }
  } reset;
  platform::testing::ProcessLog log;
  const std::string url = "https://" + server_->Host() + "/download/PenvikInstall.ver";
  const std::string failure = "Kan ikke hente " + url + ": overf\xF8ringen ble ikke fullf\xF8rt";

  // The steps fail once the first bytes are in.
  server_->Serve("/download/PenvikInstall.ver", testservers::ScriptedHttpsServer::kTrickle, "99.0.0.0\r\n");
  std::string body;
  try {
    platform::sys::HttpsGet(
        url, server_->Certificate(), {8 << 10, std::chrono::seconds(20)},
        [&](const char* data, std::size_t size) {
          body.append(data, size);
          failTransferSteps = true;
          return true;
        },
        nullptr);
    ADD_FAILURE() << "returned as the body: " << body;
  } catch (const platform::sys::EHttpsError& e) {
    EXPECT_EQ(std::string(e.what()), failure);
  }
  EXPECT_FALSE(body.empty()) << "the failure came before any byte";
  EXPECT_NE(log.Text().find("HTTPS " + url + ": Internal error"), std::string::npos) << log.Text();

  // From the first step on, on the user's road.
  server_->Serve("/download/PenvikInstall.ver", testservers::ScriptedHttpsServer::kWhole, "99.0.0.0\r\n");
  failTransferSteps = true;
  installer_.Update();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
  EXPECT_EQ(dialogs_.boxes[0].text, failure);
  EXPECT_TRUE(FilesIn(root_ + "local").empty());
}

// What the user reads of a failed transfer is Norwegian, with no English of
// curl's in brackets; curl's own words go to the log for support.
TEST_F(BoundedDownloadTest, FailuresAreToldInNorwegianAndCurlsOwnWordsGoToTheLog) {
  const std::string url = "https://" + server_->Host() + "/download/PenvikInstall.ver";
  struct Row {
    const char* name;
    std::function<void()> arrange;
    const char* reason;
    const char* curlSays;
  } rows[] = {
      {"an untrusted certificate",
       [this] {
         Write(root_ + "work/none.pem", "");
         SetTrustedCertificates(root_ + "work/none.pem");
       },
       "serveren kan ikke bekreftes", "certificate"},
      {"a redirect without end",
       [this] {
         server_->Serve("/download/PenvikInstall.ver", testservers::ScriptedHttpsServer::kRedirect,
                        "/download/PenvikInstall.ver");
       },
       "serveren sender videre for mange ganger", "Maximum (5) redirects followed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetTrustedCertificates(server_->Certificate());
    server_->Serve("/download/PenvikInstall.ver", testservers::ScriptedHttpsServer::kWhole, "99.0.0.0\r\n");
    row.arrange();
    platform::testing::ProcessLog log;
    dialogs_.boxes.clear();
    TKorWebInstaller installer = installer_;
    installer.Update();
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
    EXPECT_EQ(dialogs_.boxes[0].text, "Kan ikke hente " + url + ": " + row.reason);
    EXPECT_NE(log.Text().find("HTTPS " + url + ": "), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(row.curlSays), std::string::npos) << log.Text();
  }
}

// A server that takes the connection and never completes its TLS handshake
// is told as what it is. It was told after curl's connect timeout (21 s) as
// "har ikke sendt noe på 60 sekunder", the silence bound of a transfer.
TEST_F(BoundedDownloadTest, AServerThatNeverCompletesItsHandshakeIsToldSo) {
  server_->NeverHandshake(true);
  EXPECT_EQ(installer_.GetRemoteVersion(), "0000");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
  EXPECT_EQ(dialogs_.boxes[0].text, "Kan ikke hente https://" + server_->Host() +
                                        "/download/PenvikInstall.ver: serveren fullf\xF8rte ikke den sikre "
                                        "oppkoblingen p\xE5 2 sekunder");
  EXPECT_FALSE(installer_.RemoteVersionRead());
}

// An installer that cannot be written where it is kept is told with the
// file and why (here the process may write files of 100 KB at most); a
// checksum the server fails to give (500) is told as the server's failure,
// not as a checksum it lacks. The temporary file was named without a
// reason, and every failure of the checksum's transfer read "mangler på serveren".
TEST_F(BoundedDownloadTest, AnInstallerThatCannotBeKeptOrCheckedNamesTheCause) {
  const std::string program(500000, 'z');
  PublishNewer(testservers::ScriptedHttpsServer::kWhole, program);
  {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    TKorWebInstaller installer = installer_;
    installer.Update();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
  }
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Feil");
  EXPECT_EQ(dialogs_.boxes[0].text,
            "Kan ikke lagre filen " + root_ + "local/PenvikInstall.exe: filen blir st\xF8rre enn systemet tillater");
  EXPECT_EQ(FilesIn(root_ + "local"), std::vector<std::string>{"PenvikInstall.ver"});

  server_->Serve("/download/PenvikInstall.exe.sha256", testservers::ScriptedHttpsServer::kStatus,
                 "500 Internal Server Error");
  dialogs_.boxes.clear();
  TKorWebInstaller installer = installer_;
  installer.Update();
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].text, "Kan ikke hente https://" + server_->Host() +
                                        "/download/PenvikInstall.exe.sha256: serveren svarte med feil 500");
  EXPECT_EQ(FilesIn(root_ + "local"), std::vector<std::string>{"PenvikInstall.ver"});
}
