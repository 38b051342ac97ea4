// What an office's program opens and writes on a shared desktop: the case
// named on the command line, cases of the longest names, a case the group
// shares, the program's own settings files, text from a case in the real
// message box, the report export and the office data on a full disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "app/output/ExportReport.h"
#include "screen/panel/PopUpForm.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "testsupport/qt/QtBoxes.h"
#include "testsupport/qt/MainFixture.h"
#include "testsupport/qt/ModalDialogs.h"
#include "testsupport/sys/FileSystemFaults.h"
#include "testsupport/sys/OfficeUsers.h"
#include "testsupport/sys/RefusedFileLocks.h"
#include "testsupport/sys/SmallFileSystem.h"

using namespace app;
using namespace app::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Files whose names begin with "." in a folder: what a save left beside its file.
int HiddenFiles(const fs::path& folder) {
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().filename().string()[0] == '.';
  return files;
}

struct stat StatOf(const fs::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st;
}

// The bytes this process has read so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  for (std::string key; io >> key;) {
    long long value = 0;
    io >> value;
    if (key == "rchar:") return value;
  }
  return -1;
}

// Whether the group is the user's own private one (its name the user's, the
// user's first group, nobody else in it), as umask 002 leaves it on the
// user's folders.
bool IsUsersPrivateGroup(gid_t gid) {
  const struct passwd* user = ::getpwuid(::geteuid());
  if (!user || user->pw_gid != gid) return false;
  const std::string name = user->pw_name;
  const struct group* group = ::getgrgid(gid);
  if (!group || name != group->gr_name) return false;
  for (char** member = group->gr_mem; member && *member; ++member)
    if (name != *member) return false;
  return true;
}

// Makes a folder one the user's colleagues may write: its group's (a group
// of the office's, where root can give one) or, for a user who has no group
// besides his own private one, everybody's.
void ShareWithTheOffice(const fs::path& folder) {
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), 43000), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    return;
  }
  std::vector<gid_t> groups(static_cast<size_t>(::getgroups(0, nullptr)));
  ::getgroups(static_cast<int>(groups.size()), groups.data());
  groups.push_back(::getegid());
  for (const gid_t group : groups) {
    if (IsUsersPrivateGroup(group) || ::chown(folder.c_str(), static_cast<uid_t>(-1), group) != 0) continue;
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    return;
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
}

// While it lives, the process acts as another user with the groups given
// (root only): its files are made and opened as that user's.
class ActingAs {
 public:
  ActingAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups) {
    saved_.resize(static_cast<size_t>(::getgroups(0, nullptr)));
    ::getgroups(static_cast<int>(saved_.size()), saved_.data());
    EXPECT_EQ(::setgroups(groups.size(), groups.data()), 0);
    EXPECT_EQ(::setegid(gid), 0);
    EXPECT_EQ(::seteuid(uid), 0);
  }
  ~ActingAs() {
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
    EXPECT_EQ(::setgroups(saved_.size(), saved_.data()), 0);
  }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;

 private:
  std::vector<gid_t> saved_;
};

}  // namespace

// `cd saker; penvik kunde.pvk` in the start code: the case is the file of the
// folder the program was started in, though the program makes its own
// folder current first; a case of that name in the program's folder is not
// opened, nor written by "Lagre".
TEST_F(MainFixture, ACaseNamedWithoutItsFolderIsTheOneOfTheFolderTheProgramStartedIn) {
  const fs::path saker = root / "saker";
  const std::string folders = (saker / "kunde.pvk").string(), programs = (root / "bin" / "kunde.pvk").string();
  testfiles::Write(folders, "[SaveID]\r\nProduct=Bank\r\n[Start]\r\nBELOP=11111\r\n");
  testfiles::Write(programs, "[SaveID]\r\nProduct=Bank\r\n[Start]\r\nBELOP=99999\r\n");
  fs::current_path(saker);
  kor::SetCommandLine({"/path=" + data, "kunde.pvk"});
  Start();
  EXPECT_EQ(InputPage().GetValue("BELOP"), "11111");
  EXPECT_EQ(Mng().InOutMng().CaseFileName(), folders);
  EXPECT_EQ(form->Caption(), WindowTitle() + " - " + folders);
  InputPage().SetValue("BELOP", "22222");
  InputPage().Modified = true;
  form->mnSave->trigger();
  EXPECT_THAT(testfiles::ReadAll(folders), HasSubstr("BELOP=22222"));
  EXPECT_THAT(testfiles::ReadAll(programs), HasSubstr("BELOP=99999"));
  EXPECT_THAT(Captions(), IsEmpty());
}

// A case whose name fills the folder's limit of 255 bytes opens and saves:
// the temporary file beside it takes a shorter name (cut at a whole letter).
// It used to open and never save, the box blaming a write protection or a
// full disk. "Lagre som" under a name past the limit says the name is too long.
TEST_F(MainFixture, ACaseOfTheLongestNameSavesAndALongerNameIsToldSo) {
  std::string letters;
  for (int i = 0; i < 125; ++i) letters += "\xC3\xB8";  // "ø", two bytes each
  for (const std::string& name : {std::string(251, 'k') + ".pvk", letters + "x.pvk"}) {
    SCOPED_TRACE(name.size());
    ASSERT_EQ(name.size(), 255u);
    const std::string file = CaseFile(name, "Bank", "10");
    kor::SetCommandLine({file});
    Start();
    ASSERT_EQ(Mng().InOutMng().CaseFileName(), file);
    InputPage().SetValue("BELOP", "12");
    InputPage().Modified = true;
    form->mnSave->trigger();
    EXPECT_THAT(Captions(), IsEmpty());
    EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BELOP=12"));
    EXPECT_FALSE(InputPage().Modified);
    EXPECT_EQ(HiddenFiles(data), 0);
    form.reset();
  }
  Start();
  const std::string tooLong = data + std::string(300, 'l') + ".pvk";
  dialogs.chosen = tooLong;
  form->mnSaveAs->trigger();
  ASSERT_THAT(Captions(), ElementsAre("Feil!"));
  // The box shows as much of a name as fits.
  EXPECT_EQ(dialogs.boxes[0].text, "Kunne ikke lagre filen " + tooLong.substr(0, 240) + "...: navnet er for langt.");
  EXPECT_EQ(HiddenFiles(data), 0);
}

// Two users of one group: the owner's case is theirs together (mode 0660,
// the group "kontor"), in a folder of the group. A colleague's "Lagre"
// keeps the case the group's: the owner opens it afterwards as before. It
// became the colleague's and his own group's, and the owner got
// "Permission denied". Where the colleague is no member of the case's group
// the save cannot keep it, and says so. (Root acts as both users; a user
// without root shows the group kept with one of his own other groups.)
TEST_F(MainFixture, AColleaguesSaveKeepsTheCaseTheGroups) {
  const fs::path kontor = root / "kontor";
  fs::create_directories(kontor);
  const std::string file = (kontor / "sak.pvk").string();
  testfiles::Write(file, "[SaveID]\r\nProduct=Bank\r\n[Start]\r\nBELOP=10\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  auto save = [&](const std::string& belop) {
    kor::SetCommandLine({file});
    Start();
    InputPage().SetValue("BELOP", belop);
    InputPage().Modified = true;
    dialogs.boxes.clear();
  };

  if (::geteuid() != 0) {
    std::vector<gid_t> groups(static_cast<size_t>(::getgroups(0, nullptr)));
    ::getgroups(static_cast<int>(groups.size()), groups.data());
    const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
    if (other == groups.end()) GTEST_SKIP() << "the user has no group besides his own";
    ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), *other), 0);
    save("20");
    form->mnSave->trigger();
    EXPECT_THAT(Captions(), IsEmpty());
    EXPECT_EQ(StatOf(file).st_gid, *other);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0660u);
    return;
  }

  constexpr uid_t kOwner = 43001, kColleague = 43002;
  constexpr gid_t kKontor = 43000, kOwnersOwn = 43001, kColleaguesOwn = 43002, kElsewhere = 43005;
  ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
  ASSERT_EQ(::chown(kontor.c_str(), 0, kKontor), 0);
  ASSERT_EQ(::chmod(kontor.c_str(), 0770), 0);
  ASSERT_EQ(::chown(file.c_str(), kOwner, kKontor), 0);

  save("20");
  {
    ActingAs colleague(kColleague, kColleaguesOwn, {kKontor});
    form->mnSave->trigger();
  }
  EXPECT_THAT(Captions(), IsEmpty());
  EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BELOP=20"));
  EXPECT_EQ(StatOf(file).st_gid, kKontor);
  EXPECT_EQ(StatOf(file).st_mode & 07777, 0660u);
  {
    ActingAs owner(kOwner, kOwnersOwn, {kKontor});
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    EXPECT_GE(fd, 0) << "the owner may no longer write the case";
    if (fd >= 0) ::close(fd);
  }
  form.reset();

  // A case of a group the colleague is no member of, which all may write.
  ASSERT_EQ(::chown(file.c_str(), kOwner, kElsewhere), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  save("30");
  {
    ActingAs colleague(kColleague, kColleaguesOwn, {kKontor});
    form->mnSave->trigger();
  }
  EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BELOP=30"));
  ASSERT_THAT(Captions(), ElementsAre("Saken er lagret"));
  EXPECT_THAT(dialogs.boxes[0].text, ::testing::StartsWith("Filen " + file + " er lagret, men tilh\xF8rer n\xE5 gruppen "));
  EXPECT_THAT(dialogs.boxes[0].text, HasSubstr("(du er ikke med i den gruppen)"));
  EXPECT_THAT(dialogs.boxes[0].text, HasSubstr("kan ha mistet tilgangen til den."));
  EXPECT_EQ(StatOf(file).st_gid, kColleaguesOwn);
}

// A folder of the group with the sticky bit (root:kontor 1770) and a case of
// another member's (0660, the group's): a colleague's "Lagre" goes through
// and the case stays the owner's and the group's, its mode as it was, with
// nothing left beside it. The box said "du har ikke lov til \xE5 skrive der",
// though the colleague may write the file: the sticky bit forbids only the
// rename over another user's file. The whole copy of the save kept beside
// the case while it is written goes with the save. (Root acts as the
// colleague.)
TEST_F(MainFixture, AColleagueSavesASharedCaseInAFolderWithTheStickyBit) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as a colleague takes root";
  constexpr uid_t kOwner = 43001, kColleague = 43002;
  constexpr gid_t kKontor = 43000, kColleaguesOwn = 43002;
  const fs::path kontor = root / "kontor";
  fs::create_directories(kontor);
  const std::string file = (kontor / "sak.pvk").string();
  testfiles::Write(file, "[SaveID]\r\nProduct=Bank\r\n[Start]\r\nBELOP=10\r\n");
  ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
  ASSERT_EQ(::chown(kontor.c_str(), 0, kKontor), 0);
  ASSERT_EQ(::chmod(kontor.c_str(), 01770), 0);
  ASSERT_EQ(::chown(file.c_str(), kOwner, kKontor), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  // A longer case, then a shorter one: nothing of the longer stays behind.
  for (const char* belop : {"123456789012", "20"}) {
    SCOPED_TRACE(belop);
    kor::SetCommandLine({file});
    Start();
    InputPage().SetValue("BELOP", belop);
    InputPage().Modified = true;
    dialogs.boxes.clear();
    {
      ActingAs colleague(kColleague, kColleaguesOwn, {kKontor});
      form->mnSave->trigger();
    }
    EXPECT_THAT(Captions(), IsEmpty());
    EXPECT_THAT(testfiles::ReadAll(file), HasSubstr(std::string("BELOP=") + belop + "\r\n"));
    EXPECT_EQ(StatOf(file).st_uid, kOwner);
    EXPECT_EQ(StatOf(file).st_gid, kKontor);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0660u);
    EXPECT_EQ(HiddenFiles(kontor), 0);
    form.reset();
  }
  // What the colleague saved opens as the case it is.
  kor::SetCommandLine({file});
  Start();
  EXPECT_EQ(InputPage().GetValue("BELOP"), "20");
}

// "Lagre som" onto a file already there, in a folder everybody may write
// (1777): the saver's own file and a colleague's case the group may write
// take the case; a file an outsider made, whatever its rights (everybody
// may write it, only he may), a link, a pipe or a folder are refused with
// the box, keep what they held, and so does the next "Lagre" of the case.
// An outsider's file everybody may write received the customer's case
// without a word. (Root acts as the saver, a member of the office's group.)
TEST_F(MainFixture, LagreSomNeverWritesIntoAFileOfAnOutsider) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as the office's users takes root";
  constexpr uid_t kOwner = 43001, kColleague = 43002, kOutsider = 43009;
  constexpr gid_t kKontor = 43000, kColleaguesOwn = 43002, kOutsidersOwn = 43009;
  ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
  const fs::path shared = root / "felles";
  const std::string kept = "utenforstaaende\n";
  enum class Kind { File, Link, Fifo, Folder };
  const struct Row {
    const char* name;
    Kind kind;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool written;
  } rows[] = {
      {"the saver's own file", Kind::File, kColleague, kColleaguesOwn, 0644, true},
      {"a colleague's case the group may write", Kind::File, kOwner, kKontor, 0660, true},
      {"an outsider's file everybody may write", Kind::File, kOutsider, kOutsidersOwn, 0666, false},
      {"an outsider's file of the office's group everybody may write", Kind::File, kOutsider, kKontor, 0646, false},
      {"an outsider's file only he may write", Kind::File, kOutsider, kOutsidersOwn, 0644, false},
      {"an outsider's link", Kind::Link, kOutsider, kOutsidersOwn, 0777, false},
      {"an outsider's pipe", Kind::Fifo, kOutsider, kOutsidersOwn, 0666, false},
      {"an outsider's folder", Kind::Folder, kOutsider, kOutsidersOwn, 0777, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(shared);
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string file = (shared / "kunde.pvk").string(), other = (shared / "hans.txt").string();
    switch (row.kind) {
      case Kind::File:
        testfiles::Write(file, kept);
        break;
      case Kind::Link:
        testfiles::Write(other, kept);
        ASSERT_EQ(::chown(other.c_str(), row.uid, row.gid), 0);
        ASSERT_EQ(::chmod(other.c_str(), 0666), 0);
        fs::create_symlink(other, file);
        break;
      case Kind::Fifo:
        ASSERT_EQ(::mkfifo(file.c_str(), 0666), 0);
        break;
      case Kind::Folder:
        fs::create_directory(file);
        break;
    }
    ASSERT_EQ(::lchown(file.c_str(), row.uid, row.gid), 0);
    if (row.kind != Kind::Link) {
      ASSERT_EQ(::chmod(file.c_str(), row.mode), 0);
    }
    // What the outsider's file (or the file his link names) held stays.
    auto ExpectKept = [&] {
      if (row.kind == Kind::File || row.kind == Kind::Link) {
        EXPECT_EQ(testfiles::ReadAll(row.kind == Kind::Link ? other : file), kept);
      }
    };
    Start();
    InputPage().SetValue("BELOP", "4242");
    InputPage().Modified = true;
    dialogs.boxes.clear();
    dialogs.chosen = file;
    {
      ActingAs saver(kColleague, kColleaguesOwn, {kKontor});
      Mng().SaveCaseAs();
    }
    if (row.written) {
      EXPECT_THAT(Captions(), IsEmpty());
      EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BELOP=4242\r\n"));
    } else {
      EXPECT_THAT(Captions(), ElementsAre("Feil!"));
      EXPECT_EQ(StatOf(file).st_uid, kOutsider);
      ExpectKept();
      // Nor does the next "Lagre" write the case into it.
      dialogs.boxes.clear();
      InputPage().Modified = true;
      {
        ActingAs saver(kColleague, kColleaguesOwn, {kKontor});
        Mng().SaveCase();
      }
      EXPECT_THAT(Captions(), ElementsAre("Feil!"));
      ExpectKept();
    }
    EXPECT_EQ(HiddenFiles(shared), 0);
    form.reset();
  }
}

// "Lagre" killed by the system half way (a file size limit ends the
// program as it writes the new case beside the old one) in a folder of the
// office's group: the temporary file the save left goes with the owner's
// next open of the case, by "Hent" and on the command line, also where the
// file system refuses locks; the case opens as it was. It stayed until the
// owner's next "Lagre".
TEST_F(MainFixture, ATemporaryFileLeftByAKilledSaveGoesWithTheOwnersNextOpen) {
  const fs::path kontor = root / "kontor";
  fs::create_directories(kontor);
  ShareWithTheOffice(kontor);
  const std::string file = (kontor / "sak.pvk").string();
  testfiles::Write(file, "[SaveID]\r\nProduct=Bank\r\n[Start]\r\nBELOP=10\r\n");
  for (const bool locksRefused : {false, true})
    for (const bool hent : {true, false}) {
      SCOPED_TRACE(std::string(hent ? "Hent" : "the command line") +
                   (locksRefused ? ", the file system refusing locks" : ""));
      std::optional<platform::testing::RefusedFileLocks> refused;
      if (locksRefused) refused.emplace(ENOLCK);
      kor::SetCommandLine({file});
      Start();
      kor::SetCommandLine({});
      InputPage().SetValue("BELOP", "123456789012");
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        struct rlimit none = {0, 0}, small = {40, 40};
        setrlimit(RLIMIT_CORE, &none);
        setrlimit(RLIMIT_FSIZE, &small);
        signal(SIGXFSZ, SIG_DFL);
        InputPage().Modified = true;
        Mng().SaveCase();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
      ASSERT_EQ(HiddenFiles(kontor), 1) << "the killed save left nothing";
      form.reset();
      dialogs.boxes.clear();
      if (hent) {
        Start();
        dialogs.chosen = file;
        Mng().OpenCase();
      } else {
        kor::SetCommandLine({file});
        Start();
        kor::SetCommandLine({});
      }
      EXPECT_THAT(Captions(), IsEmpty());
      EXPECT_EQ(InputPage().GetValue("BELOP"), "10");
      EXPECT_EQ(HiddenFiles(kontor), 0);
      form.reset();
    }
}

// The settings store of a gigabyte (sparse) is not read whole at the start,
// where the program notes its folder: it read for 12 seconds.
TEST_F(MainFixture, TheSettingsStoreIsReadWithinItsBound) {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  const std::string savedDirs = dirs ? dirs : "";
  setenv("XDG_CONFIG_DIRS", (root / "etc").c_str(), 1);
  const fs::path store = root / "config" / "penvik" / "registry.ini";
  fs::create_directories(store.parent_path());
  std::ofstream(store).close();
  fs::resize_file(store, 1ull << 30);
  const long long before = BytesRead();
  Start();
  EXPECT_LT(BytesRead() - before, 256LL << 20);
  EXPECT_EQ(fs::file_size(store), 1ull << 30);
  if (dirs) setenv("XDG_CONFIG_DIRS", savedDirs.c_str(), 1);
  else unsetenv("XDG_CONFIG_DIRS");
}

// A case's text in the real message box (Qt's, the program's own service):
// a product name that holds markup shows its characters, no picture is
// loaded and the box stays its size; one of 900 KB is cut and the box stays
// on the screen. The markup was rendered: a picture of the data folder
// filled the box, OK off the screen.
TEST_F(EndToEnd, TheMessageBoxShowsACasesTextAsPlainTextOnTheScreen) {
  Start();
  QImage tall(200, 2000, QImage::Format_RGB32);
  tall.fill(Qt::red);
  ASSERT_TRUE(tall.save(QString::fromStdString(data + "hoy.png")));
  const struct Row {
    const char* name;
    std::string product;
  } rows[] = {
      {"markup", "<b>Fet</b><img src=\"" + data + "hoy.png\"><table height=3000><tr><td>x</td></tr></table>"},
      {"900 KB", std::string(900 * 1024, 'P')},
  };
  QtBoxes boxes(dialogs);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = data + "merket.pvk";
    testfiles::Write(file, "[SaveID]\r\nProduct=" + row.product + "\r\n[InskKntStart]\r\nINNGSALD=1\r\n");
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QSize size;
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    platform::ui::testing::OnNextModal<QMessageBox>([&](QMessageBox& box) {
      if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) {
        format = label->textFormat();
        text = label->text();
      }
      size = box.size();
      platform::ui::testing::Answer(box, "OK");
    });
    dialogs.chosen = file;
    QTest::mouseClick(form->btLoad, Qt::LeftButton);
    Pump();
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(text.startsWith("Filen " + QString::fromStdString(file) + " gjelder produktet \"")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(row.product.substr(0, 60) + "...\""))) << text.left(200).toStdString();
    EXPECT_LE(size.height(), screen.height());
    EXPECT_LE(size.width(), screen.width());
    EXPECT_LT(size.height(), 300);
  }
}

// A case an editor saved as UTF-8, its mark first, opens as the program's
// own cases do: the mark read past, the letters read as meant. It was
// refused as naming no product.
TEST_F(EndToEnd, ACaseThatBeginsWithTheUtf8MarkOpens) {
  Start();
  // The first line of a key is the one read.
  std::string marked = SavedCase();
  const std::string section = "[InskKntStart]\r\n";
  const std::size_t at = marked.find(section);
  ASSERT_NE(at, std::string::npos);
  marked.insert(at + section.size(), "Kontotype=H\xF8yrentekonto\r\n");
  const std::string file = data + "merket.pvk";
  testfiles::Write(file, "\xEF\xBB\xBF" + kor::Win1252ToUtf8(marked));
  for (const CaseRoad road : kCaseRoads) {
    SCOPED_TRACE(RoadName(road));
    dialogs.boxes.clear();
    OpenCase(file, road);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(form->Caption(), WindowTitle() + " - " + file);
    EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("Kontotype"), "H\xF8yrentekonto");
  }
}

// "Eksporter rapport" to a FIFO: refused at once, the window never waits
// for a reader (it froze until one came); over a file on a full disk: the
// old file stays whole and the box says why (it was replaced by a report
// cut short). A device is no file to keep a report in either.
TEST_F(EndToEnd, TheReportExportReplacesItsFileWholeOrSaysWhyNot) {
  Start();
  // The disk fills as OK is clicked.
  std::optional<testfiles::FullDisk> full;
  auto run = [&](const std::string& typed, bool fullDisk = false) {
    platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
      auto& dialog = dynamic_cast<penvik::TfoExportReport&>(shown);
      dialog.edFilename->setFocus();
      dialog.edFilename->selectAll();
      QTest::keyClicks(dialog.edFilename, QString::fromStdString(typed));
      if (fullDisk) full.emplace();
      QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    });
    dialogs.boxes.clear();
    form->mnExport->trigger();
    Pump();
    full.reset();
  };

  // A FIFO: a reader comes after thirty seconds, should the export wait for
  // one. An export that does not wait is done long before, however busy the
  // machine; one that waits would hang the test without the reader.
  const std::string fifo = data + "kanal.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done{false}, waited{false};
  std::thread reader([&] {
    for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    waited = true;
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char buffer[4096];
    while (fd >= 0 && !done) {
      if (::read(fd, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd >= 0) ::close(fd);
  });
  run(fifo);
  done = true;
  reader.join();
  EXPECT_FALSE(waited) << "the export waited for a reader";
  EXPECT_THAT(Messages(), ElementsAre("Feil ved eskportering: Rapporten ble ikke lagret i " + fifo +
                                      ": navnet er ingen vanlig fil. Feilkode 22"));

  run("/dev/null");
  EXPECT_THAT(Messages(), ElementsAre("Feil ved eskportering: Rapporten ble ikke lagret i /dev/null: navnet er "
                                      "ingen vanlig fil. Feilkode 22"));

  const std::string old = data + "gammel.txt";
  std::string report;
  for (int i = 0; i < 500; ++i) report += "Forrige rapport;" + std::to_string(i) + "\r\n";
  testfiles::Write(old, report);
  run(old, true);
  EXPECT_EQ(testfiles::ReadAll(old), report);
  EXPECT_THAT(Messages(), ElementsAre("Feil ved eskportering: Rapporten ble ikke lagret i " + old +
                                      ": filen blir for stor. Feilkode 27"));
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_NE(entry.path().filename().string().rfind(".gammel.txt.", 0), 0u) << "left beside it: " << entry.path();
  run(old);
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_NE(testfiles::ReadAll(old), report);
}

// "Kontoropplysninger" OK on a full disk: the box says in Norwegian that the
// office data were not saved and why; it said "Error / Cannot save file".
TEST_F(EndToEnd, TheOfficeDataOnAFullDiskAreToldInNorwegian) {
  Start();
  const std::string settings = kor::GetDataIniName();
  const std::string before = testfiles::ReadAll(settings);
  // The disk fills as OK is clicked.
  std::optional<testfiles::FullDisk> full;
  platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
    auto& popup = dynamic_cast<screen::TfoPopUp&>(shown);
    TypeInto("Kontor", "KONTORNAVN", "Nytt kontor", &popup);
    full.emplace();
    QTest::mouseClick(popup.btOK, Qt::LeftButton);
  });
  form->mnOffice->trigger();
  full.reset();
  Pump();
  EXPECT_THAT(Messages(), ElementsAre("Feil!: Kunne ikke lagre filen " + settings + ": filen blir for stor."));
  EXPECT_EQ(testfiles::ReadAll(settings), before);
}

// A colleague puts links into the shared data folder (its group may write
// it) under the names each kind of save writes there, each to a file of the
// user's: the case ("Lagre"), an account type and the office data (OK in
// their dialogs) and the report export. Each save puts its own file in the
// link's place and the user's file stays as it was; the saves followed the
// links and replaced the user's files without a word. In a folder only the
// user may write, a link is the user's own and still leads to its file:
// also where the folder's group may write it, the group being the user's
// own private one (umask 002), which no colleague is in. There the save
// replaced the link as if a colleague had put it there.
TEST_F(EndToEnd, ASaveInASharedFolderNeverWritesThroughALink) {
  Start();
  const std::string sak = data + "sak.pvk";
  ASSERT_NE(SavedCase(), "(not saved)");
  // OK in a setup dialog, a field typed into first when one is named.
  auto okInPopUp = [&](const char* page = nullptr, const char* field = nullptr) {
    platform::ui::testing::OnNextModal<QDialog>([this, page, field](QDialog& shown) {
      auto& popup = dynamic_cast<screen::TfoPopUp&>(shown);
      if (page) TypeInto(page, field, "Nytt kontor", &popup);
      QTest::mouseClick(popup.btOK, Qt::LeftButton);
    });
  };
  const struct Road {
    const char* name;
    std::string file;
    std::function<void()> save;
  } roads[] = {
      {"Lagre", sak, [&] { form->mnSave->trigger(); }},
      {"kontotype", data + "knttype.1", [&] { okInPopUp(), form->mnAccountType[1]->trigger(); }},
      {"Kontoropplysninger", kor::GetDataIniName(), [&] { okInPopUp("Kontor", "KONTORNAVN"), form->mnOffice->trigger(); }},
      {"Eksporter rapport", data + "rapport.txt", [&] {
         platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
           auto& dialog = dynamic_cast<penvik::TfoExportReport&>(shown);
           dialog.edFilename->setFocus();
           dialog.edFilename->selectAll();
           QTest::keyClicks(dialog.edFilename, QString::fromStdString(data + "rapport.txt"));
           QTest::mouseClick(dialog.btOK, Qt::LeftButton);
         });
         form->mnExport->trigger();
       }},
  };
  const std::string mine = (root / "home" / "profil").string(), kept = "export PATH=/usr/bin\n";
  enum class Folder { Shared, Own, OwnWithPrivateGroup };
  for (const Folder kind : {Folder::Shared, Folder::Own, Folder::OwnWithPrivateGroup}) {
    const bool shared = kind == Folder::Shared;
    if (shared) {
      ShareWithTheOffice(data);
    } else if (kind == Folder::Own) {
      ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    } else {
      // A user without a private group has nothing to try here.
      if (!IsUsersPrivateGroup(::getegid())) continue;
      ASSERT_EQ(::chown(data.c_str(), static_cast<uid_t>(-1), ::getegid()), 0);
      ASSERT_EQ(::chmod(data.c_str(), 0775), 0);
    }
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(road.name) + (shared                    ? " in the shared folder"
                                             : kind == Folder::Own ? " in the user's own folder"
                                                                   : " in the user's own folder of his own group"));
      fs::remove(mine);
      testfiles::Write(mine, kept);
      const ino_t before = StatOf(mine).st_ino;
      fs::remove(road.file);
      fs::create_symlink(mine, road.file);
      dialogs.boxes.clear();
      road.save();
      Pump();
      EXPECT_THAT(Messages(), IsEmpty());
      if (shared) {
        EXPECT_EQ(testfiles::ReadAll(mine), kept);
        EXPECT_EQ(StatOf(mine).st_ino, before);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(road.file)));
      } else {
        // Saved through the link: the file it names was replaced.
        EXPECT_TRUE(fs::is_symlink(road.file));
        EXPECT_NE(StatOf(mine).st_ino, before);
      }
    }
  }
}

// The user's own folder (0755) inside a folder everybody may write (1777),
// holding a case, or the data folder: a colleague renames the user's folder,
// or the one above it, and puts in its place a link to a private folder of
// the user's that holds a file of the name the save writes: a case of the
// user's, or the user's own settings ("penvik.ini" of the data folder is
// then the user's "penvik.ini"). "Lagre" and "Kontoropplysninger" OK leave
// that file as it was and say why nothing was saved. Both followed the link
// and overwrote the user's file, and said it was saved.
TEST_F(EndToEnd, ASaveNeverFollowsALinkPutInPlaceOfAFolderHigherUp) {
  const std::string kept = "[Mine]\r\nTall=12345\r\n";
  const std::string why = ": en lenke p\xE5 veien dit ligger i en mappe andre kan skrive i, og den f\xF8lges ikke.";
  const struct Row {
    const char* name;
    bool office;     // the data folder's office data, else a case
    bool twoUp;      // the folder replaced is the one above the file's own
  } rows[] = {{"Lagre, the case's folder", false, false},
              {"Lagre, the folder above the case's", false, true},
              {"Kontoropplysninger, the data folder", true, false},
              {"Kontoropplysninger, the folder above the data folder", true, true}};
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path shared = root / ("delt" + std::to_string(++n)), own = shared / "mine";
    fs::create_directories(own);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    // The user's private folder the link leads to, and the file in it the
    // save would overwrite.
    fs::path privat, victim, file;
    if (row.office) {
      // The data folder itself, or a folder in the user's folder named as
      // the user's settings folder is ("penvik"), is replaced by the user's
      // settings folder, or the folder above it.
      const fs::path folder = row.twoUp ? own / kor::GetExeBaseName() : own;
      fs::remove_all(folder);
      fs::rename(data, folder);
      data = folder.string() + "/";
      kor::SetDataDir(data);
      victim = kor::GetUserIniName();
      privat = row.twoUp ? victim.parent_path().parent_path() : victim.parent_path();
      file = kor::GetDataIniName();
    } else {
      privat = root / "home" / ("privat" + std::to_string(n));
      const fs::path folder = row.twoUp ? own / "saker" : own;
      fs::create_directories(folder);
      file = folder / "sak.pvk";
      victim = privat / fs::relative(file, own);
      fs::create_directories(victim.parent_path());
      ASSERT_EQ(::chmod(privat.c_str(), 0700), 0);
    }
    Start();
    if (!row.office) {
      dialogs.chosen = file.string();
      ASSERT_TRUE(form->MainMng()->SaveCaseAs());
    }
    testfiles::Write(victim.string(), kept);
    // The colleague's link, put in place of the user's folder.
    const auto plant = [&] {
      fs::rename(own, shared / "mine.flyttet");
      fs::create_directory_symlink(privat, own);
    };
    dialogs.boxes.clear();
    if (row.office) {
      platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
        auto& popup = dynamic_cast<screen::TfoPopUp&>(shown);
        TypeInto("Kontor", "KONTORNAVN", "Nytt kontor", &popup);
        plant();
        QTest::mouseClick(popup.btOK, Qt::LeftButton);
      });
      form->mnOffice->trigger();
    } else {
      TypeInto("InskKntStart", "INNGSALD", "777");
      plant();
      form->mnSave->trigger();
    }
    Pump();
    EXPECT_EQ(testfiles::ReadAll(victim.string()), kept);
    EXPECT_THAT(Messages(), ElementsAre("Feil!: Kunne ikke lagre filen " + file.string() + why));
    form.reset();
    if (row.office) {
      // The data folder where the colleague moved it, for the next row.
      data = ((row.twoUp ? shared / "mine.flyttet" / kor::GetExeBaseName() : shared / "mine.flyttet") / "").string();
      kor::SetDataDir(data);
    }
  }
}

// A case the user may not read, a FIFO, a device and a file of the system's
// view of its processes are each refused with why, by "Hent" and on the
// command line; the first three were told only "kan ikke leses". (Root may read any file: it reads as another user.)
TEST_F(MainFixture, ACaseThatCannotBeReadIsToldWhy) {
  const std::string file = CaseFile("g.pvk", "Fond", "10");
  const std::string locked = CaseFile("laast.pvk", "Fond", "20");
  ASSERT_EQ(::chmod(locked.c_str(), 0600), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    ASSERT_EQ(::chown(locked.c_str(), 43001, 43001), 0);
  } else {
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  }
  const std::string fifo = data + "ror.pvk", device = data + "enhet.pvk", memory = data + "minne.pvk";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", device);
  // The program's own memory, a file only in name: it was "disken gir en lesefeil".
  fs::create_symlink("/proc/self/mem", memory);
  const struct Row {
    std::string file;
    const char* why;
  } rows[] = {{locked, "kan ikke leses: du har ikke lov til \xE5 lese den."},
              {fifo, "kan ikke leses: den er et r\xF8r (FIFO), ikke en fil."},
              {device, "kan ikke leses: den er en enhet, ikke en fil."},
              {memory, "kan ikke leses: den er ingen vanlig fil, men en del av systemets oversikt over prosesser og "
                       "enheter."}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const bool actingAs = ::geteuid() == 0 && row.file == locked;
    kor::SetCommandLine({file});
    Start();
    dialogs.boxes.clear();
    dialogs.chosen = row.file;
    {
      std::optional<ActingAs> user;
      if (actingAs) user.emplace(43002, 43002, std::vector<gid_t>{43002});
      form->mnOpen->trigger();
    }
    ASSERT_THAT(Captions(), ElementsAre("Kan ikke hente saken"));
    EXPECT_EQ(dialogs.boxes[0].text, "Filen " + row.file + " " + row.why);
    EXPECT_EQ(InputPage().GetValue("BELOP"), "10");
    form.reset();
    if (actingAs) continue;
    kor::SetCommandLine({row.file});
    dialogs.boxes.clear();
    Start();
    ASSERT_THAT(Captions(), ElementsAre("Kan ikke hente saken"));
    EXPECT_EQ(dialogs.boxes[0].text, "Filen " + row.file + " " + row.why);
    form.reset();
  }
}

namespace {

// Where the second save of the next test waits, alive, once the file limit
// stops it.
int gHeldSaves = -1;
extern "C" void HoldTheSave(int) {
  const char held = 1;
  if (::write(gHeldSaves, &held, 1) != 1) ::_exit(3);
  for (;;) ::pause();
}

}  // namespace

// "Lagre" ended by the system half way (a file size limit kills the program
// as it writes the copy of the case) where the file system refuses locks, as
// NFS without its lock service does: the next save removes the copy the
// killed program left, and keeps the copy of a save whose program still
// runs, until that program is gone. Every such copy stayed for good.
TEST_F(MainFixture, ACopyLeftByAKilledSaveGoesWhereTheFileSystemRefusesLocks) {
  const std::string file = CaseFile("sak.pvk", "Bank", "10");
  kor::SetCommandLine({file});
  Start();
  InputPage().SetValue("BELOP", "123456789012");
  InputPage().Modified = true;
  platform::testing::RefusedFileLocks refused(ENOLCK);
  ASSERT_TRUE(Mng().SaveCase());
  const auto limit = static_cast<rlim_t>(fs::file_size(file) - 8);
  ASSERT_EQ(HiddenFiles(data), 0);
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  // A save killed, and one held alive, both in the middle of their copies.
  pid_t children[2];
  for (const bool killed : {true, false}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(held[0]);
      gHeldSaves = held[1];
      struct rlimit none = {0, 0}, small = {limit, limit};
      setrlimit(RLIMIT_CORE, &none);
      setrlimit(RLIMIT_FSIZE, &small);
      signal(SIGXFSZ, killed ? SIG_DFL : HoldTheSave);
      InputPage().Modified = true;
      Mng().SaveCase();
      _exit(0);
    }
    children[killed ? 0 : 1] = child;
  }
  ::close(held[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(children[0], &status, 0), children[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
  char seen = 0;
  ASSERT_EQ(::read(held[0], &seen, 1), 1) << "the held save ended";
  ::close(held[0]);
  EXPECT_EQ(HiddenFiles(data), 2);

  InputPage().SetValue("BELOP", "22");
  InputPage().Modified = true;
  EXPECT_TRUE(Mng().SaveCase());
  EXPECT_EQ(HiddenFiles(data), 1) << "the killed save's copy stays, or the running one's went";
  ::kill(children[1], SIGKILL);
  ASSERT_EQ(::waitpid(children[1], &status, 0), children[1]);
  InputPage().Modified = true;
  EXPECT_TRUE(Mng().SaveCase());
  EXPECT_EQ(HiddenFiles(data), 0);
  EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BELOP=22\r\n"));
  EXPECT_GT(refused.Refused(), 0);
}

// A colleague's "Lagre" of a case in a folder of the group with the sticky
// bit (where the save is written into the case itself), its program killed
// half way: in the whole copy of the save it keeps beside the case, and in
// the case at its first byte (which the old case shares), half way and
// before its last byte. The case, opened next, is the old one or the new
// save, whole, and says nothing wrong; the copy does not stay. Killed in
// the case, it was part new, part old: "slutter midt i en linje", or lines
// of both. (The colleague is one of the office's users in the group
// database, who may write the case.)
TEST_F(MainFixture, AColleaguesSaveKilledHalfWayLeavesTheCaseOldOrNew) {
  platform::testing::OfficeUsers users;
  if (!users.Ready()) GTEST_SKIP() << users.Why();
  constexpr uid_t kOwner = 43001, kColleague = 43002;
  constexpr gid_t kKontor = 43000, kColleaguesOwn = 43002;
  root = fs::canonical(root);
  const fs::path kontor = root / "kontor";
  fs::create_directories(kontor);
  ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
  ASSERT_EQ(::chown(kontor.c_str(), 0, kKontor), 0);
  ASSERT_EQ(::chmod(kontor.c_str(), 01770), 0);
  const std::string file = (kontor / "sak.pvk").string();
  const std::string old = "[SaveID]\r\nProduct=Bank\r\n[Start]\r\nBELOP=10\r\n";
  // The new save, as the program writes it.
  kor::SetCommandLine({CaseFile("ny.pvk", "Bank", "10")});
  Start();
  InputPage().SetValue("BELOP", "123456789012");
  std::string support;
  ASSERT_TRUE(Mng().WriteSupportCase(support));
  const std::string saved = testfiles::ReadAll(support);
  ASSERT_GT(saved.size(), old.size());
  form.reset();

  const struct Row {
    const char* where;
    bool inCopy;
    long long bytes;
    const char* belop;  // read from the case opened next
  } rows[] = {{"in the copy beside the case, half way", true, static_cast<long long>(saved.size()) / 2, "10"},
              {"in the case, at its first byte", false, 1, "10"},
              {"in the case, half way", false, static_cast<long long>(saved.size()) / 2, "123456789012"},
              {"in the case, before its last byte", false, static_cast<long long>(saved.size()) - 1,
               "123456789012"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    testfiles::Write(file, old);
    ASSERT_EQ(::chown(file.c_str(), kOwner, kKontor), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    kor::SetCommandLine({file});
    Start();
    ASSERT_EQ(InputPage().GetValue("BELOP"), "10");
    InputPage().SetValue("BELOP", "123456789012");
    InputPage().Modified = true;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit none = {0, 0};
      setrlimit(RLIMIT_CORE, &none);
      ActingAs colleague(kColleague, kColleaguesOwn, {kKontor});
      const bool inCopy = row.inCopy;
      platform::testing::KillAfterWriting(
          [&](const std::string& written) {
            return inCopy ? written.rfind((kontor / ".sak.pvk.").string(), 0) == 0 : written == file;
          },
          row.bytes);
      form->mnSave->trigger();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed: status " << status;
    form.reset();

    dialogs.boxes.clear();
    kor::SetCommandLine({file});
    Start();
    EXPECT_THAT(Captions(), IsEmpty());
    const std::string now = testfiles::ReadAll(file);
    EXPECT_TRUE(now == old || now == saved) << "the case reads:\n" << now;
    EXPECT_EQ(InputPage().GetValue("BELOP"), row.belop);
    EXPECT_EQ(StatOf(file).st_uid, kOwner);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0660u);
    form.reset();
    // What the killed save left beside the case goes with the next save.
    kor::SetCommandLine({file});
    Start();
    InputPage().SetValue("BELOP", "20");
    InputPage().Modified = true;
    {
      ActingAs colleague(kColleague, kColleaguesOwn, {kKontor});
      form->mnSave->trigger();
    }
    EXPECT_THAT(Captions(), IsEmpty());
    EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BELOP=20\r\n"));
    EXPECT_EQ(HiddenFiles(kontor), 0);
    form.reset();
  }
}

// "Hent" of a case a colleague's save holds locked: the window is painted
// while the program waits, the case opens once the save lets it go, and a
// case held past the wait is refused with why, as "Lagre" tells it. The
// window's thread slept for 20 s, then told only "kan ikke leses.".
TEST_F(MainFixture, HentWaitsForACaseAColleagueHoldsWithTheWindowPainted) {
  const std::string file = CaseFile("g.pvk", "Fond", "10");
  const std::string held = CaseFile("holdt.pvk", "Bank", "20");
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "let go while waiting" : "held past the wait");
    kor::SetCommandLine({file});
    Start();
    dialogs.boxes.clear();
    // The colleague's save, in a descriptor of its own.
    const int save = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(save, 0);
    ASSERT_EQ(::flock(save, LOCK_EX), 0);
    int paints = 0;
    bool painted = false;
    struct PaintCounter : QObject {
      int& paints;
      explicit PaintCounter(int& p) : paints(p) {}
      bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
      }
    } counter(paints);
    form->show();
    QCoreApplication::processEvents();
    qApp->installEventFilter(&counter);
    QTimer::singleShot(300, form.get(), [&] {
      paints = 0;
      form->update();
      // Let go once the window was painted again.
      QTimer::singleShot(300, form.get(), [&] {
        painted = paints > 0;
        if (letGo) ::flock(save, LOCK_UN);
      });
    });
    dialogs.chosen = held;
    form->mnOpen->trigger();
    qApp->removeEventFilter(&counter);
    ::close(save);
    EXPECT_TRUE(painted) << "the window was not painted while Hent waited";
    if (letGo) {
      EXPECT_THAT(Captions(), IsEmpty());
      EXPECT_EQ(InputPage().GetValue("BELOP"), "20");
    } else {
      ASSERT_THAT(Captions(), ElementsAre("Kan ikke hente saken"));
      EXPECT_EQ(dialogs.boxes[0].text, "Filen " + held + " kan ikke leses: filen er i bruk av et annet program.");
      EXPECT_EQ(InputPage().GetValue("BELOP"), "10");
    }
    form.reset();
  }
}

// "Hent" of a colleague's case his program holds locked, the case on
// screen changed and "Lagre endringer" answered Nei: while Hent waits, the
// clerk clicks Lagre, presses Ctrl+S, or closes the window and would answer
// Ja. Nothing is saved while the case is read: once the lock is let go the
// colleague's case is as he left it, the window shows it and names it, and
// the window is still open. "Lagre endringer" named the case it would save. The case on screen was written over the
// colleague's (its BELOP 55555 became 10), without a box.
TEST_F(MainFixture, NothingIsSavedWhileHentWaitsForACaseAColleagueHolds) {
  const std::string mine = CaseFile("mine.pvk", "Bank", "10");
  const std::string theirs = CaseFile("colleague.pvk", "Bank", "55555");
  const std::string theirText = testfiles::ReadAll(theirs);
  const struct Row {
    const char* name;
    std::function<void(TfoMain&)> act;
  } rows[] = {{"Lagre on the tool bar", [](TfoMain& f) { QTest::mouseClick(f.btSave, Qt::LeftButton); }},
              {"Ctrl+S",
               [](TfoMain& f) {
                 QWidget* focused = QApplication::focusWidget();
                 QTest::keyClick(focused ? focused : &f, Qt::Key_S, Qt::ControlModifier);
               }},
              {"the window's close", [](TfoMain& f) { f.windowHandle()->close(); }}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kor::SetCommandLine({mine});
    Start();
    form->show();
    QCoreApplication::processEvents();
    InputPage().SetValue("BELOP", "20");
    InputPage().Modified = true;
    const int save = ::open(theirs.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(save, 0);
    ASSERT_EQ(::flock(save, LOCK_EX), 0);
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbNo;
    bool acted = false;
    QTimer::singleShot(200, form.get(), [&] {
      dialogs.answer = platform::ui::mbYes;
      row.act(*form);
      acted = true;
      QTimer::singleShot(200, form.get(), [&] { ::flock(save, LOCK_UN); });
    });
    dialogs.chosen = theirs;
    form->mnOpen->trigger();
    QCoreApplication::processEvents();
    ::close(save);
    EXPECT_TRUE(acted);
    EXPECT_EQ(testfiles::ReadAll(theirs), theirText);
    EXPECT_EQ(testfiles::ReadAll(mine), "[SaveID]\r\nProduct=Bank\r\n[Start]\r\nBELOP=10\r\n");
    ASSERT_THAT(Captions(), ElementsAre("Lagre endringer"));
    EXPECT_THAT(dialogs.boxes[0].text, HasSubstr(mine));
    EXPECT_EQ(InputPage().GetValue("BELOP"), "55555");
    EXPECT_EQ(Mng().InOutMng().CaseFileName(), theirs);
    EXPECT_EQ(form->Caption(), WindowTitle() + " - " + theirs);
    EXPECT_TRUE(form->isVisible());
    form.reset();
  }
}

// Where the file system refuses locks, a save killed between making its
// copy beside the case and marking it as its own leaves an empty copy
// without a mark. The next "Lagre" removes such a copy made before the
// program started, and keeps one made since, which a save of a program
// running beside it may still be about to fill. The first stayed for good.
TEST_F(MainFixture, AnEmptyUnmarkedCopyOlderThanTheProgramGoesWhereLocksAreRefused) {
  const std::string file = CaseFile("sak.pvk", "Bank", "10");
  kor::SetCommandLine({file});
  Start();
  const std::string left = data + ".sak.pvk.AbC123", fresh = data + ".sak.pvk.XyZ789";
  testfiles::Write(left, "");
  const struct timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), anHourAgo, 0), 0);
  testfiles::Write(fresh, "");
  platform::testing::RefusedFileLocks refused(ENOLCK);
  InputPage().SetValue("BELOP", "22");
  InputPage().Modified = true;
  ASSERT_TRUE(Mng().SaveCase());
  EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BELOP=22\r\n"));
  EXPECT_FALSE(fs::exists(left)) << "the copy left by the killed save stays";
  EXPECT_TRUE(fs::exists(fresh)) << "a copy made since the program started went";
  EXPECT_GT(refused.Refused(), 0);
}

// A colleague's "Lagre som" over another user's case in the group's folder
// with the sticky bit (the save written into the case itself), on a disk
// with no room left beyond the case: where the file system refuses to
// reserve room (as network and some older file systems refuse fallocate)
// and where it reserves it, with a save longer and one shorter than the
// case on disk. The case is the old one and the box says the disk is full,
// or it is the new save, whole. Where room could not be reserved, the
// longer save left its first 4 KB in place of the old case, and the box
// said the disk was full: the case then "slutter midt i en linje".
TEST_F(EndToEnd, AColleaguesSaveOnAFullDiskLeavesTheCaseOldOrNew) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as a colleague takes root";
  constexpr uid_t kOwner = 43001, kColleague = 43002;
  constexpr gid_t kKontor = 43000, kColleaguesOwn = 43002;
  // A case of many deposits, those past the page's room kept as they stand.
  std::string deposits = "[InskKntSpar]\r\n";
  for (int k = 0; k < 150; ++k)
    deposits += "FRADTO#" + std::to_string(k) + "=01.03.2027\r\nSPBELOP#" + std::to_string(k) + "=7000\r\n";
  const std::string big = "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.03.2027\r\n"
                          "INNGSALD=4321\r\n" + deposits;
  const std::string mine = data + "stor.pvk";
  testfiles::Write(mine, big);
  Start();
  OpenCase(mine, CaseRoad::Hent);
  // The new save, as the program writes it.
  const std::string saved = SavedCase();
  ASSERT_GT(saved.size(), 4096u);
  const std::string small = "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nINNGSALD=4321\r\n";
  // The same with blanks after a figure that make it three blocks longer.
  std::string padded = saved;
  const std::size_t figure = padded.find("\r\n", padded.find("[InskKntStart]\r\n") + 16);
  ASSERT_NE(figure, std::string::npos);
  padded.insert(figure, std::string(3 * 4096, ' '));
  const struct Disk {
    const char* name;
    bool refused;
  } disks[] = {{"room reserved", false}, {"room cannot be reserved", true}};
  const struct Old {
    const char* name;
    std::string text;
  } olds[] = {{"a save longer than the case", small}, {"a save shorter than the case", padded}};
  ASSERT_EQ(::chmod(root.c_str(), 0711), 0);
  for (const Disk& disk : disks) {
    for (const Old& old : olds) {
      SCOPED_TRACE(std::string(disk.name) + ", " + old.name);
      form.reset();
      Start();
      OpenCase(data + "sak.pvk", CaseRoad::Hent);
      const fs::path mounted = root / "disk";
      // Room for the old case alone.
      const long room = static_cast<long>((old.text.size() + 4095) / 4096 * 4096);
      platform::testing::SmallFileSystem disk0(mounted.string(), 1024 * 1024, room);
      if (!disk0.Mounted()) GTEST_SKIP() << disk0.Why();
      const fs::path kontor = mounted / "kontor";
      fs::create_directories(kontor);
      ASSERT_EQ(::chown(kontor.c_str(), 0, kKontor), 0);
      ASSERT_EQ(::chmod(kontor.c_str(), 01770), 0);
      const std::string file = (kontor / "sak.pvk").string();
      testfiles::Write(file, old.text);
      ASSERT_EQ(::chown(file.c_str(), kOwner, kKontor), 0);
      ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
      dialogs.boxes.clear();
      dialogs.chosen = file;
      {
        std::optional<platform::testing::RefusedRoomReservation> refused;
        if (disk.refused) refused.emplace();
        ActingAs colleague(kColleague, kColleaguesOwn, {kKontor});
        form->mnSaveAs->trigger();
        Pump();
        if (refused) {
          EXPECT_GT(refused->Refused(), 0);
        }
      }
      const std::string now = testfiles::ReadAll(file);
      if (now == old.text)
        EXPECT_THAT(Messages(), ElementsAre("Feil!: Kunne ikke lagre filen " + file +
                                            ": det er ikke plass p\xE5 disken."));
      else
        EXPECT_TRUE(now == saved) << "the case is neither the old one nor the new save, but " << now.size()
                                  << " bytes:\n" << now.substr(now.size() > 200 ? now.size() - 200 : 0);
      EXPECT_EQ(StatOf(file).st_uid, kOwner);
      EXPECT_EQ(HiddenFiles(kontor), 0);
      // What is on the disk opens as the case it is.
      dialogs.boxes.clear();
      OpenCase(file, CaseRoad::Hent);
      for (const std::string& message : Messages()) EXPECT_THAT(message, Not(HasSubstr("slutter midt i en linje")));
      form.reset();
    }
  }
}
