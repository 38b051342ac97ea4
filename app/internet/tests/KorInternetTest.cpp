/*
 * Checks the mail module in two ways: pure tests of the mailto URL and recipient formatting, and
 * fixture tests that put a stub xdg-email first on PATH. Each fixture test calls the mail
 * functions, then reads back the arguments the stub recorded and the boxes RecordingDialogs
 * captured. The fixture points XDG_RUNTIME_DIR at a folder of its own, so the mail archive is made
 * there, and it puts PATH and that variable back on teardown. Args() deletes the record it reads,
 * so each start's arguments are checked on their own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/internet/KorInternet.h"
#include "library/files/KorPaths.h"
#include "testsupport/qt/RecordingDialogs.h"

using namespace screen;
using namespace screen::testing;
namespace fs = std::filesystem;

namespace {

// The exact Windows-1252 text of the box shown before the mail client starts with files; it is
// compared byte for byte.
const std::string AttachmentText =
    "Filvedlegg er klargjort i utklippstavlen. Kj\xF8r 'Lim inn' kommando i epostprogrammet for \xE5 sette inn "
    "filvedlegg.\n\nKlikk OK for \xE5 g\xE5 videre for \xE5 starte epostprogrammet (evt start manuelt dersom det "
    "ikke startes automatisk)";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A stub xdg-email on PATH that records its arguments, one a line, and
// exits with the code in the file "exitcode".
class MailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number in the folder name keeps concurrent runs of the test program apart; the
    // removal clears what an earlier run with the same number left.
    root_ = fs::temp_directory_path().string() + "/penvik-mail-" + std::to_string(::getpid()) + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "bin");
    fs::create_directories(root_ + "files");
    std::string stub = root_ + "bin/xdg-email";
    // The stub appends each argument as a line to "args" and exits with the code in "exitcode", or
    // 0 when that file is missing. It calls cat by full path because PATH holds only the stub's
    // folder.
    Write(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + root_ +
                    "args'; done\nexit $(/bin/cat '" + root_ + "exitcode' 2>/dev/null || echo 0)\n");
    fs::permissions(stub, fs::perms::owner_all);
    oldPath_ = std::getenv("PATH");
    setenv("PATH", (root_ + "bin").c_str(), 1);
    // The attachment archive has one fixed name in the private temporary
    // folder; tests running side by side each get a folder of their own.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    oldRuntime_ = runtime ? runtime : "";
    fs::create_directories(root_ + "run");
    fs::permissions(root_ + "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (root_ + "run").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    // An empty saved value is taken as unset, so the variable is removed rather than set to an
    // empty text.
    if (oldRuntime_.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    fs::remove_all(root_);
  }
  // The arguments of the last start, or none when nothing started.
  std::vector<std::string> Args() {
    std::vector<std::string> args;
    std::ifstream in(root_ + "args");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    // Removing the record makes a later call see only the arguments of starts after this one.
    fs::remove(root_ + "args");
    return args;
  }
  std::string File(const std::string& name, const std::string& text = "innhold") {
    Write(root_ + "files/" + name, text);
    return root_ + "files/" + name;
  }

  std::string root_, oldPath_, oldRuntime_;
  RecordingDialogs dialogs_;
};

}  // namespace

TEST(MailUrl, SubjectAndBodyArePercentEncodedUtf8AndTheAddressIsNot) {
  struct Case {
    const char* recipients;
    const char* subject;
    const char* body;
    const char* url;
  } cases[] = {
      {"ola@example.no", "", "", "mailto:ola@example.no"},
      {"", "", "", "mailto:"},
      {"ola+spar@example.no", "Sparing \xE6\xF8\xE5", "",
       "mailto:ola+spar@example.no?subject=Sparing%20%C3%A6%C3%B8%C3%A5"},
      {"a@x.no;b@x.no", "Hei", "Linje 1\r\nLinje 2\r\n",
       "mailto:a@x.no;b@x.no?subject=Hei&body=Linje%201%0D%0ALinje%202%0D%0A"},
      {"a@x.no", "", "Bare tekst", "mailto:a@x.no?body=Bare%20tekst"},
      {"a@x.no", "50% & mer?=#", "", "mailto:a@x.no?subject=50%25%20%26%20mer%3F%3D%23"},
      {"a@x.no", "-_.~", "", "mailto:a@x.no?subject=-_.~"},
  };
  // Traced: an empty subject and body give no "?"; a body alone starts with "?body="; the
  // Windows-1252 bytes E6 F8 E5 become two UTF-8 bytes each, E6 as %C3%A6; CR LF becomes %0D%0A;
  // "%&?=#" are encoded, "-_.~" are not; "+" and ";" in recipients stay.
  for (const Case& c : cases) EXPECT_EQ(MailtoUrl(c.recipients, c.subject, c.body), c.url) << c.url;
}

TEST(MailUrl, RecipientsInDelimitedForm) {
  TKorMail mail;
  mail.ToAddress = {"a@x.no", "Ola Nordmann <ola@x.no>", "si \"hei\"@x.no"};
  // A plain address stands as it is; one with a blank is put in quotes; in one holding quotes each
  // quote is doubled before the whole is quoted.
  EXPECT_EQ(mail.Recipients(), "a@x.no;\"Ola Nordmann <ola@x.no>\";\"si \"\"hei\"\"@x.no\"");
}

TEST_F(MailTest, CallsGiveTheirUrlAndAttachments) {
  MailTo("ola@example.no");
  EXPECT_EQ(Args(), std::vector<std::string>{"mailto:ola@example.no"});
  EXPECT_TRUE(dialogs_.boxes.empty());

  // The print list's e-mail output: no address, subject or body.
  std::string a = File("Rapport.pdf"), b = File("Brev.pdf");
  std::vector<std::string> files = {a, b};
  StartMailClient("", "", &files, "");
  // Each file gets its own "--attach" before the URL, in the order given; the URL is a bare
  // "mailto:" because all three texts are empty.
  EXPECT_EQ(Args(), (std::vector<std::string>{"--attach", a, "--attach", b, "mailto:"}));
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Sende epost med vedlegg fra Korhaug-applikasjon");
  EXPECT_EQ(dialogs_.boxes[0].text, AttachmentText);
  EXPECT_EQ(dialogs_.boxes[0].type, platform::ui::btOkCancel);
  EXPECT_EQ(dialogs_.boxes[0].icon, platform::ui::biInformation);
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->urls().size(), 2);
  EXPECT_EQ(clip->urls()[0].toLocalFile().toStdString(), a);

  SendMail("a@x.no;b@x.no", "Hei", "Linje 1\r\nLinje 2", true, false, nullptr);
  // The body gains a trailing CR LF (the final %0D%0A); silent with no attachments shows no box,
  // so the count stays 1.
  EXPECT_EQ(Args(), std::vector<std::string>{"mailto:a@x.no;b@x.no?subject=Hei&body=Linje%201%0D%0ALinje%202%0D%0A"});
  EXPECT_EQ(dialogs_.boxes.size(), 1u);
}

TEST_F(MailTest, PatternsExpandToPlainFilesAndCancelStillStartsTheClient) {
  std::string a = File("a.pvk"), b = File("b.pvk");
  File(".skjult.pvk");
  fs::create_directories(root_ + "files/mappe.pvk");
  std::string ini = File("oppsett.ini");
  dialogs_.answer = platform::ui::mbCancel;
  std::vector<std::string> attachments = {root_ + "files/*.pvk", ini, root_ + "files/ingen*.txt"};
  SendMail("ola@x.no", "Sak", "", true, false, &attachments);
  std::vector<std::string> args = Args();
  // Seven arguments: three "--attach" pairs and the URL. The hidden .skjult.pvk and the folder
  // mappe.pvk are not matched, and ingen*.txt matches nothing. The order of the pattern's matches
  // is not fixed, so they are sorted.
  ASSERT_EQ(args.size(), 7u);
  std::vector<std::string> attached = {args[1], args[3]};
  std::sort(attached.begin(), attached.end());
  EXPECT_EQ(attached, (std::vector<std::string>{a, b}));
  EXPECT_EQ(args[5], ini);
  EXPECT_EQ(args[6], "mailto:ola@x.no?subject=Sak");
  // The attachment box is shown although silent is true.
  EXPECT_EQ(dialogs_.boxes.size(), 1u);
}

TEST_F(MailTest, ASupportMailZipsItsAttachmentsIntoOneArchiveThatReplacesAnOlderOne) {
  // With no settings file under this folder, SupportAddress falls back to the default, as checked
  // below.
  setenv("XDG_CONFIG_HOME", (root_ + "config").c_str(), 1);
  // The old content is not a zip, so unzip -t passing shows the archive was made anew.
  Write(MailArchiveName(), "old archive");
  File("sak.pvk", std::string(5000, 'x'));
  File("oppsett.ini", "[Oppsett]\r\nA=1\r\n");
  TKorSupportMail mail;
  mail.MailText = "Hjelp";
  mail.Attachments = {root_ + "files/*.pvk", root_ + "files/oppsett.ini"};
  mail.Send();
  std::vector<std::string> args = Args();
  // Zip packs both files into one archive, so a single "--attach" pair remains.
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(args[0], "--attach");
  EXPECT_EQ(args[1], MailArchiveName());
  EXPECT_EQ(args[2], "mailto:" + SupportAddress() + "?subject=" +
                         UrlEncodeQueryValue("Support " + mail.ProductName + " " + mail.FileVersion) +
                         "&body=Hjelp%0D%0A");
  EXPECT_EQ(SupportAddress(), DefaultSupportAddress);
  std::string listing = root_ + "listing";
  std::string command = "/usr/bin/unzip -t '" + MailArchiveName() + "' > '" + listing + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(listing);
  std::string tested = ReadAll(listing);
  EXPECT_NE(tested.find("sak.pvk"), std::string::npos);
  EXPECT_NE(tested.find("oppsett.ini"), std::string::npos);
  // TearDown does not restore XDG_CONFIG_HOME, so it is unset here.
  fs::remove(MailArchiveName());
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(MailTest, AnUnreadableAttachmentStartsNothing) {
  TKorMail mail;
  mail.ToAddress = {"ola@x.no"};
  // Reading /proc/self/mem fails, so the archive cannot be made; no box is shown and the stub
  // records no start.
  mail.Attachments = {File("ok.txt"), "/proc/self/mem"};
  mail.Zip = true;
  try {
    mail.Send();
    FAIL() << "no error";
  } catch (const EKorMailError& e) {
    EXPECT_STREQ(e.what(), "Kunne ikke opprette zip-fil for epostvedlegg!");
  }
  EXPECT_TRUE(Args().empty());
  EXPECT_TRUE(dialogs_.boxes.empty());
}

TEST_F(MailTest, AMailClientThatCannotStartIsReported) {
  struct Case {
    const char* setup;
  } cases[] = {{"exit"}, {"missing"}};
  for (const Case& c : cases) {
    // Each case counts only its own box.
    dialogs_.boxes.clear();
    if (std::string(c.setup) == "exit")
      Write(root_ + "exitcode", "1");
    else
      fs::remove(root_ + "bin/xdg-email");
    MailTo("ola@x.no");
    ASSERT_EQ(dialogs_.boxes.size(), 1u) << c.setup;
    EXPECT_EQ(dialogs_.boxes[0].caption, "Mailto shell error!");
    EXPECT_EQ(dialogs_.boxes[0].text, "Kunne ikke starte epost klient!");
    EXPECT_EQ(dialogs_.boxes[0].icon, platform::ui::biError);
  }
}
