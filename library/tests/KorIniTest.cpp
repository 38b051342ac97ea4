#include "library/files/KorIni.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "library/core/Stream.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kor_ini_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string File(const std::string& name, const std::string& content) {
    std::string path = (dir_ / name).string();
    WriteFileBytes(path, content);
    return path;
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(IniTest, KeysMatchWithoutRegardToCaseBlanksAndUnderscores) {
  for (const char* line : {"Edit_1=5", "edit 1=5", " EDIT1=5"}) {
    TKorIni ini(File("a.ini", std::string(line) + "\r\n"), imOpen);
    EXPECT_EQ(ini.ReadString("Edit1"), "5") << line;
    EXPECT_EQ(ini.ReadString("EDIT_1"), "5") << line;
  }
  {
    TKorIni ini(File("b.ini", "Edit1 =5\r\n"), imOpen);
    std::string v = "untouched";
    EXPECT_FALSE(ini.TryReadString("Edit1", v));
    EXPECT_EQ(v, "untouched");
  }
  TKorIni ini(File("c.ini", "AB\r\nABCD=2\r\nABC=1\r\n[Sec]\r\n\xE6re=\xF8l\r\n"), imOpen);
  EXPECT_EQ(ini.ReadString("ABC"), "1");
  EXPECT_TRUE(ini.SelectSection("s E c"));
  EXPECT_EQ(ini.GetSectionName(), "Sec");
  EXPECT_EQ(ini.ReadString("\xC6RE"), "\xF8l");  // Norwegian letters fold too
}

TEST_F(IniTest, ShorterValueIsPaddedInPlaceAndLongerValueGrowsTheLine) {
  std::string path = File("pad.ini", "[S]\r\nKey=abcdef\r\nNext=1\r\n");
  TKorIni ini(path, imOpen);
  ini.SelectSection("S");
  ini.WriteString("Key", "xy");
  EXPECT_EQ(ini.ReadString("Key"), "xy");
  ini.Close();
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nKey=xy    \r\nNext=1\r\n\r\n");

  TKorIni again(path, imOpen);
  again.SelectSection("S");
  again.WriteString("Key", "abcdefgh");
  again.WriteString("New", "3");
  again.Close();
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nKey=abcdefgh\r\nNext=1\r\nNew=3\r\n\r\n");
}

TEST_F(IniTest, LineBreaksAndControlCharactersStayInsideOneLine) {
  std::string path = Path("breaks.ini");
  TKorIni ini(path, imOpenOrCreate);
  ini.WriteString("Two", "one\r\ntwo");
  ini.WriteString("Edges", "\r\nmiddle\r\n");
  ini.WriteString("Lf", "a\nb\rc");
  // A typed value must not be able to add keys to the file.
  ini.WriteString("Evil", "x\nInjected=1\tTabbed=2");
  EXPECT_EQ(ini.ReadString("Two"), "one\r\ntwo");
  EXPECT_EQ(ini.ReadString("Edges"), "\r\nmiddle\r\n");
  EXPECT_EQ(ini.ReadString("Lf"), "a\r\nb\r\nc");
  for (const char* value : {"\r\n", "\r\n\r\n", "x\r\n\r\ny"}) {
    ini.WriteString("Only", value);
    EXPECT_EQ(ini.ReadString("Only"), value);
  }
  EXPECT_EQ(ini.ReadString("Evil"), "x\r\nInjected=1 Tabbed=2");
  EXPECT_EQ(ini.ReadString("Injected"), "");
  EXPECT_EQ(ini.ReadString("Tabbed"), "");
  ini.Close();
  std::string text = ReadFileBytes(path);
  EXPECT_NE(text.find("Two=one \\n two\r\n"), std::string::npos);
  EXPECT_EQ(text.find('\t'), std::string::npos);

  // A backslash in an ordinary value is kept.
  EXPECT_EQ(DecodeIniLineBreaks("C:\\new\\x"), "C:\\new\\x");
  EXPECT_EQ(DecodeIniLineBreaks("\\n"), "\r\n");
}

TEST_F(IniTest, NumbersAndBooleans) {
  TKorIni ini(File("n.ini", "Comma=2,5\r\nPoint=2.5\r\nJ=J\r\nYes=Yes\r\nOne=1\r\nNo=Nei\r\nI=-42\r\n"),
              imOpen);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Comma"), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Point"), 2.5);
  EXPECT_EQ(ini.ReadInteger("I"), -42);
  EXPECT_EQ(ini.ReadInteger("Missing"), 0);
  for (const char* key : {"J", "Yes", "One"}) EXPECT_TRUE(ini.ReadBool(key)) << key;
  EXPECT_FALSE(ini.ReadBool("No"));
  bool b = true;
  EXPECT_FALSE(ini.TryReadBool("Missing", b));
  EXPECT_TRUE(b);

  const std::pair<double, const char*> floats[] = {{2.5, "2,5"}, {100, "100"}, {0, "0"}, {-1.25, "-1,25"}};
  for (const auto& [value, text] : floats) {
    ini.WriteFloat("F", value);
    EXPECT_EQ(ini.ReadString("F"), text);
  }
  ini.WriteBool("B", true);
  EXPECT_EQ(ini.ReadString("B"), "Ja");
  ini.WriteBool("B", false);
  EXPECT_EQ(ini.ReadString("B"), "Nei");
  ini.WriteInteger("W", -7);
  EXPECT_EQ(ini.ReadString("W"), "-7");
}

TEST_F(IniTest, LoadAndSaveNormaliseTheLayout) {
  std::string path = File("layout.ini",
                          "\xEF\xBB\xBF[Head]\r\nh=1\r\n\r\n[A]\r\n\r\n; comment\r\n  x = 1\r\n[B]\r\n"
                          "[abc\r\nafter=1\r\n[C]\r\nc=1\n");
  TKorIni ini(path, imOpen);
  // No byte-order mark is recognised: the first line stays content of the head.
  EXPECT_EQ(ini.ReadString("h"), "1");
  ini.SelectSection("C");
  ini.WriteString("c", "2");
  ini.Close();
  EXPECT_EQ(ReadFileBytes(path),
            "\xEF\xBB\xBF[Head]\r\nh=1\r\n\r\n[A]\r\n; comment\r\n  x = 1\r\n\r\n[B]\r\n"
            "after=1\r\n\r\n[C]\r\nc=2\r\n\r\n");
}

TEST_F(IniTest, SectionsAddWriteAndDelete) {
  std::string path = File("s.ini", "[A]\r\na=1\r\n[B]\r\nb=1\r\n");
  {
    TKorIni ini(path, imOpen);
    ini.SelectOrAddSection("New");
    EXPECT_EQ(ini.GetSectionName(), "New");
    ini.Close();
    EXPECT_EQ(ReadFileBytes(path), "[A]\r\na=1\r\n[B]\r\nb=1\r\n");  // nothing changed, nothing saved
  }
  {
    TKorIni ini(path, imOpen);
    ini.SelectOrAddSection("New");
    ini.WriteSectionLines("A", {});
    ini.WriteSectionLines("B", {"x=1", "two\r\nlines"});
    EXPECT_EQ(ini.GetSectionLines("B"), (std::vector<std::string>{"x=1", "two\r\nlines"}));
    EXPECT_TRUE(ini.GetSectionLines("Absent").empty());
    EXPECT_EQ(ini.GetSectionName(), "B");
    ini.Close();
    EXPECT_EQ(ReadFileBytes(path), "[A]\r\n[B]\r\nx=1\r\ntwo \\n lines\r\n\r\n[New]\r\n");
  }
  TKorIni first(path, imOpen), second(path, imOpen);
  ASSERT_TRUE(second.SelectSection("B"));
  first.DeleteSection("b");
  EXPECT_EQ(second.GetSectionName(), "");
  EXPECT_TRUE(second.FirstSection());
  std::vector<std::string> names;
  do names.push_back(second.GetSectionName());
  while (second.NextSection());
  EXPECT_EQ(names, (std::vector<std::string>{"", "A", "New"}));
}

TEST_F(IniTest, HandlesShareOneCopyAndTheLastCloseSaves) {
  std::string path = File("shared.ini", "k=old\r\n");
  TKorIni first(path, imOpen);
  TKorIni second(path, imOpen);
  first.WriteString("k", "new");
  EXPECT_EQ(second.ReadString("k"), "new");
  first.Close();
  EXPECT_EQ(ReadFileBytes(path), "k=old\r\n");
  second.Close();
  EXPECT_EQ(ReadFileBytes(path), "k=new\r\n\r\n");
  EXPECT_THROW(second.ReadString("k"), EIniOpenError);
}

// A file's last line without a line end reads as any other line; the one
// who asks (the case loader) can take it out of the copy in memory and
// learn what it was. The file on disk stays as it is.
TEST_F(IniTest, AnUnendedLastLineReadsAsWrittenAndCanBeTakenOut) {
  struct Row {
    const char* content;
    bool unended;
    const char* section;  // of the unended line
    const char* line;
  } rows[] = {
      {"[A]\r\nx=1\r\n[B]\r\ny=1\r\nz=11", true, "B", "z=11"},
      {"[B]\r\nz=11\r\n[C", true, "", "[C"},
      {"[B]\r\nz=11\r\n", false, "", ""},
      {"[B]\r\nz=11\r", false, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.content);
    const std::string path = File("kuttet.ini", row.content);
    TKorIni ini(path, imOpen);
    ASSERT_TRUE(ini.SelectSection("B"));
    EXPECT_EQ(ini.ReadString("z"), "11");
    std::string section, line, value;
    EXPECT_EQ(ini.TakeUnendedLastLine(section, line), row.unended);
    EXPECT_EQ(section, row.section);
    EXPECT_EQ(line, row.line);
    EXPECT_EQ(ini.TryReadString("z", value), std::string(row.line) != "z=11");
    EXPECT_FALSE(ini.TakeUnendedLastLine(section, line)) << "once";
    ini.Close();
    EXPECT_EQ(ReadFileBytes(path), row.content);
  }
}

// How a file is read when the caller asks (as the case loader does): a
// line broken by a control character kept aside and given once, a UTF-8
// mark read past with the text brought into Windows-1252, and a file past
// its bound refused with EFBIG. Every file is bounded; a file open already
// is shared as it was read.
TEST_F(IniTest, AFileIsReadAsTheCallerAsks) {
  const TIniReading asCase{64, true, true};
  const std::string text = "[A]\r\nx=12" + std::string(1, '\0') + "45\r\ny=1\r\n[B]\r\nz=\t2\r\n";
  const std::string broken = File("brutt.ini", text);
  {
    TKorIni ini(broken, imOpen, asCase);
    ASSERT_TRUE(ini.SelectSection("A"));
    std::string value;
    EXPECT_FALSE(ini.TryReadString("x", value));
    EXPECT_EQ(ini.ReadString("y"), "1");
    const std::vector<std::pair<std::string, std::string>> taken = ini.TakeBrokenLines();
    EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::string>>{{"A", "x=12 45"}, {"B", "z= 2"}}));
    EXPECT_TRUE(ini.TakeBrokenLines().empty()) << "once";
  }
  EXPECT_EQ(ReadFileBytes(broken), text);
  {
    TKorIni plain(broken, imOpen);
    ASSERT_TRUE(plain.SelectSection("A"));
    EXPECT_EQ(plain.ReadString("x"), "12");
    EXPECT_TRUE(plain.TakeBrokenLines().empty());
  }

  const std::string marked = File("merket.ini", "\xEF\xBB\xBF[A]\r\nx=H\xC3\xB8y\r\n");
  {
    TKorIni ini(marked, imOpen, asCase);
    ASSERT_TRUE(ini.SelectSection("A"));
    EXPECT_EQ(ini.ReadString("x"), "H\xF8y");
  }

  const std::string large = File("stor.ini", "[A]\r\n" + std::string(100, 'x') + "=1\r\n");
  try {
    TKorIni ini(large, imOpen, asCase);
    FAIL();
  } catch (const EIniOpenError& e) {
    EXPECT_EQ(e.Code(), EFBIG);
  }
  fs::resize_file(large, static_cast<std::uintmax_t>(kMaxIniBytes) + 1);
  std::unique_ptr<TKorIni> ini;
  EXPECT_FALSE(OpenIniFile(ini, large));
  EXPECT_FALSE(WriteIniString(large, "A", "y", "2"));
  EXPECT_EQ(fs::file_size(large), static_cast<std::uintmax_t>(kMaxIniBytes) + 1);
}

TEST_F(IniTest, OpenModesAndTheirErrors) {
  std::string missing = Path("missing.ini");
  try {
    TKorIni ini(missing, imOpen);
    FAIL();
  } catch (const EIniOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + missing);
  }
  EXPECT_FALSE(fs::exists(missing));
  std::unique_ptr<TKorIni> ini;
  EXPECT_FALSE(OpenIniFile(ini, missing));
  EXPECT_EQ(ini, nullptr);
  EXPECT_TRUE(OpenOrCreateIniFile(ini, missing));
  // Made by the save at the last close, renamed into place whole: until
  // then nothing stands under the name, so a program ended meanwhile
  // leaves no empty file there.
  EXPECT_FALSE(fs::exists(missing));
  ini.reset();
  EXPECT_TRUE(fs::exists(missing));
  EXPECT_EQ(fs::file_size(missing), 0u);
  EXPECT_THROW(TKorIni(Path("no/such/folder.ini"), imOpenOrCreate), EIniCreateError);

  std::string value;
  EXPECT_FALSE(ReadIniString(missing, "S", "k", "dflt", value));
  EXPECT_EQ(value, "dflt");
  EXPECT_TRUE(WriteIniString(missing, "S", "k", "v"));
  EXPECT_TRUE(ReadIniString(missing, "s", "K", "dflt", value));
  EXPECT_EQ(value, "v");
  EXPECT_FALSE(WriteIniString(Path("no/such/folder.ini"), "S", "k", "v"));
}

// A file opened to be replaced starts empty, whatever it holds, and holds
// only what was written once the last handle closes. Only a regular file
// is replaced; a missing one is made as OpenOrCreateIniFile makes it.
TEST_F(IniTest, AFileOpenedToBeReplacedIsNeverRead) {
  const std::string old = File("gammel.ini", "[Gammel]\r\nA=1\r\n");
  std::unique_ptr<TKorIni> ini;
  ASSERT_TRUE(ReplaceIniFile(ini, old));
  EXPECT_FALSE(ini->SelectSection("Gammel"));
  ini->SelectOrAddSection("Ny");
  ini->WriteString("B", "2");
  ini.reset();
  EXPECT_EQ(ReadFileBytes(old), "[Ny]\r\nB=2\r\n\r\n");

  const std::string missing = Path("ny.ini");
  ASSERT_TRUE(ReplaceIniFile(ini, missing));
  EXPECT_FALSE(fs::exists(missing));
  ini.reset();
  EXPECT_EQ(ReadFileBytes(missing), "");
  EXPECT_FALSE(ReplaceIniFile(ini, Path("no/such/folder.ini")));
  fs::create_directory(Path("mappe"));
  EXPECT_FALSE(ReplaceIniFile(ini, Path("mappe")));
  ASSERT_EQ(::mkfifo(Path("kanal").c_str(), 0600), 0);
  EXPECT_FALSE(ReplaceIniFile(ini, Path("kanal")));
  EXPECT_EQ(ini, nullptr);
}

// The first scrambled form as older files carry it.
std::string ScrambleFirstForm(std::string line) {
  for (char& ch : line) {
    unsigned char c = static_cast<unsigned char>(ch), s = c ^ 0xA5;
    if (c != '\r' && c != '\n' && s != '\r' && s != '\n' && s != 0) ch = static_cast<char>(s);
  }
  return line;
}

TEST_F(IniTest, ScrambledFileIsReadAndSavedInTheSecondForm) {
  std::string path = File("scr.ini", "@@@@\r\n" + ScrambleFirstForm("[Sec]") + "\r\n" +
                                          ScrambleFirstForm("Key=Verdi \xE6\xF8\xE5") + "\r\n");
  TKorIni ini(path, imOpen);
  ASSERT_TRUE(ini.SelectSection("Sec"));
  EXPECT_EQ(ini.ReadString("Key"), "Verdi \xE6\xF8\xE5");
  ini.WriteString("Other", "x");
  ini.Close();
  std::string saved = ReadFileBytes(path);
  ASSERT_EQ(saved.substr(0, 7), "@@@@@\r\n");
  EXPECT_EQ(saved.find("Verdi"), std::string::npos);
  for (size_t i = 7; i < saved.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(saved[i]);
    EXPECT_TRUE(c >= 32 || c == '\r' || c == '\n') << i;
  }
  TKorIni back(path, imOpen);
  ASSERT_TRUE(back.SelectSection("Sec"));
  EXPECT_EQ(back.ReadString("Key"), "Verdi \xE6\xF8\xE5");
  EXPECT_EQ(back.ReadString("Other"), "x");
}

TEST_F(IniTest, SaveReplacesTheFileWholeOrNotAtAll) {
  std::string path = File("keep.ini", "k=1\r\n");
  ::chmod(path.c_str(), 0640);
  {
    TKorIni ini(path, imOpen);
    ini.WriteString("k", "2");
    ini.Close();
  }
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  TKorIni ini(path, imOpen);
  ini.WriteString("k", "3");
  // The file's place is taken by a folder: the save cannot complete.
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_THROW(ini.Close(), EIniSaveError);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

// What is saved can be read again: a save past the length the file is read
// up to is refused before anything is written (EFBIG), whichever mode opened
// it; one of just that length is saved and read back.
TEST_F(IniTest, ASaveNeverPassesTheLengthTheFileIsReadUpTo) {
  const TIniReading bounded{64, false, false};
  const std::string old = "[A]\r\nk=1\r\n";
  for (const int mode : {imOpen, imReplace}) {
    SCOPED_TRACE(mode);
    const std::string path = File("b.ini", old);
    // "[A]", "k=" and the line ends take 11 bytes.
    for (const std::size_t length : {std::size_t{54}, std::size_t{53}}) {
      SCOPED_TRACE(length);
      TKorIni ini(path, mode, bounded);
      ini.SelectOrAddSection("A");
      ini.WriteString("k", std::string(length, 'v'));
      if (length == 54) {
        EXPECT_THROW(ini.Close(), EIniTooLongError);
        EXPECT_EQ(ReadFileBytes(path), old);
      } else {
        ini.Close();
        EXPECT_EQ(ReadFileBytes(path).size(), 64u);
        TKorIni again(path, imOpen, bounded);
        ASSERT_TRUE(again.SelectSection("A"));
        EXPECT_EQ(again.ReadString("k"), std::string(length, 'v'));
      }
    }
  }
}

// A section header broken by a control character heads no section: it and
// the lines under it are given as broken, under no section's name (they
// belong to no section of the file), and none is read into a section.
TEST_F(IniTest, ABrokenSectionHeaderIsGivenWithItsLines) {
  const TIniReading asCase{1 << 20, true, true};
  const std::string path =
      File("hode.ini", std::string("[A]\r\nx=1\r\n[B") + '\0' + "C]\r\ny=2\r\n[D]\r\nz=3\r\n");
  TKorIni ini(path, imOpen, asCase);
  EXPECT_FALSE(ini.SelectSection("BC"));
  EXPECT_FALSE(ini.SelectSection("B C"));
  ASSERT_TRUE(ini.SelectSection("D"));
  EXPECT_EQ(ini.ReadString("z"), "3");
  EXPECT_EQ(ini.TakeBrokenLines(),
            (std::vector<std::pair<std::string, std::string>>{{"", "[B C]"}, {"", "y=2"}}));
}

TEST_F(IniTest, SymbolicLinkIsFollowedWhenSaving) {
  std::string real = File("real.ini", "k=1\r\n");
  std::string link = Path("link.ini");
  fs::create_symlink(real, link);
  TKorIni ini(link, imOpen);
  ini.WriteString("k", "2");
  ini.Close();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(real), "k=2\r\n\r\n");
}

}  // namespace
