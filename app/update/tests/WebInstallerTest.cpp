#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "library/files/KorPaths.h"
#include "app/update/KorWebInstaller.h"
#include "app/update/tests/LocalHttps.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "testsupport/app/TestFiles.h"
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
  // Runs from the event handling the transfer does between its blocks.
  QTimer::singleShot(0, [&] {
    if (TProgressForm* form = installer_.ProgressForm()) {
      caption = form->windowTitle();
      host = form->laHost->text();
    }
  });
  installer_.Update();
  EXPECT_EQ(caption, QString::fromUtf8("Filoverf\u00f8ring"));
  EXPECT_EQ(host.toStdString(), "Henter ny versjon fra " + server_->Host() + " ...");
  EXPECT_EQ(installer_.ProgressForm(), nullptr);
  EXPECT_EQ(fs::file_size(root_ + "local/PenvikInstall.exe"), 2000000u);
}
