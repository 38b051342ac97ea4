// A page's own data file, the saved defaults of the settings file and the
// import from files other programs leave in the shared temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "testsupport/qt/SetupTestFixture.h"
#include "library/core/Stream.h"
#include "app/setup/XmlReader.h"

using namespace penvik;

namespace {

namespace fs = std::filesystem;

// Creates missing parent folders first, so a file can be written to any depth under the temporary
// root.
void WriteFile(const fs::path& name, const std::string& text) {
  fs::create_directories(name.parent_path());
  std::ofstream(name, std::ios::binary) << text;
}

// CR LF lines, as setup and data files are written.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// Each test gets its own temporary root. XDG_RUNTIME_DIR and XDG_DATA_HOME are pointed into that
// root and put back in TearDown. The pages are held here so references returned by Load stay valid
// until teardown.
struct PageDataFixture : penvik::testing::SetupFixture {
  fs::path root, data, share, import;
  std::string savedXdg, savedRuntime;
  bool hadXdg = false, hadRuntime = false;
  std::vector<std::unique_ptr<TPageSetup>> pages;

  void SetUp() override {
    SetupFixture::SetUp();
    // mkdtemp replaces the XXXXXX in place and creates a unique folder that only this test uses.
    std::string pattern = (fs::temp_directory_path() / "penvik_pagedata_XXXXXX").string();
    fs::path dir = mkdtemp(pattern.data());
    root = dir;
    data = dir / "data";
    share = dir / "share";
    fs::create_directories(data);
    // Other programs leave their files in the user's own temporary folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = runtime, hadRuntime = true;
    fs::create_directories(dir / "run");
    // The runtime folder is given owner-only permissions, since the import reads only from the
    // user's own temporary folder.
    fs::permissions(dir / "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    // Path state is reset after XDG_RUNTIME_DIR changes, so the next GetTempDir call resolves
    // inside this test's run folder.
    kor::ResetPathState();
    import = kor::GetTempDir();
    // The trailing slash matters because file names are appended to the data folder directly.
    kor::SetDataDir(data.string() + "/");
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) savedXdg = xdg, hadXdg = true;
    // Type-one data files are looked up under this folder's penvik subfolder; see
    // TheUsersOwnFolderHoldsTypeOneFiles.
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    // Every page shows the five fields of the catalogue.
    std::string spc = Lines({"[Felter]", "FieldCount=5", "Field1=BELOP", "Mask1=N0", "Field2=TEKST", "Field3=FAST",
                     "Field4=SUM", "Mask4=N0", "Field5=NAVN", "",
                     "[Side;Egen]", "AvailableFields=Data.spc;Felter", "FileType=2", "BELOP Text=Bel\xF8p", "",
                     "[Side;Hjemme]", "AvailableFields=Data.spc;Felter", "FileType=1", "File=Hjemme.ini", "",
                     "[Side;Feil]", "AvailableFields=Data.spc;Felter", "FileType=1", "File=mappe\\feil.ini", "",
                     "[Side;T3Navn]", "AvailableFields=Data.spc;Felter", "FileType=3", "File=x.ini", "",
                     "[Side;T3]", "AvailableFields=Data.spc;Felter", "FileType=3", "",
                     "[Side;T7Navn]", "AvailableFields=Data.spc;Felter", "FileType=7", "File=x.ini", "",
                     "[Side;T7]", "AvailableFields=Data.spc;Felter", "FileType=7", "",
                     "[Side;T0Navn]", "AvailableFields=Data.spc;Felter", "File=x.ini", "",
                     "[Side;Std]", "AvailableFields=Data.spc;Felter", "LoadDefaults=Standard", "BELOP Default=100",
                     "FAST Fixed=5", "SUM Default={BELOP*0}", "TEKST Default=a", "",
                     "[Side;Import]", "AvailableFields=Data.spc;Felter", "FileType=2", "File=import.ini",
                     "ExternalLoad=Kilde", "FAST Fixed=5", ""});
    // Adds the five Status=2 keys after every AvailableFields line, so each page section lists all
    // five fields without repeating them in the text above.
    spc = kor::ReplaceText("AvailableFields=Data.spc;Felter\r\n",
                           "AvailableFields=Data.spc;Felter\r\nBELOP Status=2\r\nTEKST Status=2\r\n"
                           "FAST Status=2\r\nSUM Status=2\r\nNAVN Status=2\r\n",
                           spc);
    WriteFile(data / "Data.spc", spc);
  }
  void TearDown() override {
    // The pages are freed first, while the data folder and environment still exist for anything
    // they do on destruction.
    pages.clear();
    if (hadXdg)
      setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    if (hadRuntime)
      setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    // One import row sets another owner, so the expected owner is put back for the next test.
    SetImportOwner(::geteuid());
    kor::ResetPathState();
    fs::remove_all(root);
    SetupFixture::TearDown();
  }
  // The load callback is set before LoadFromFile, so it fires during this load. Each page stays
  // owned by the fixture through its unique_ptr, so the returned reference survives later Load
  // calls.
  TPageSetup& Load(const std::string& setup, TPageEvent onLoaded = nullptr) {
    pages.push_back(std::make_unique<TPageSetup>());
    pages.back()->SetOnPageLoaded(std::move(onLoaded));
    EXPECT_TRUE(pages.back()->LoadFromFile("Data.spc", setup)) << setup;
    return *pages.back();
  }
  // The settings file is the executable's base name plus .ini, kept in the data folder.
  std::string SettingsFile() const { return (data / (kor::GetExeBaseName() + ".ini")).string(); }
  std::vector<std::string> Section(const std::string& file, const std::string& section) {
    std::unique_ptr<kor::TKorIni> ini;
    // A file that cannot be opened gives an empty list, the same as a missing section.
    if (!kor::OpenIniFile(ini, file)) return {};
    return ini->GetSectionLines(section);
  }
};

TEST_F(PageDataFixture, TheDataFolderFileWithoutANameHoldsThePageOutsideCaseFiles) {
  WriteFile(SettingsFile(), Lines({"[Annen]", "X=1", "[Egen]", "BELOP=42", "TEKST=hei"}));
  // Side;Egen has FileType=2 and no File, so its data lives in the settings file under the section
  // Egen.
  TPageSetup& egen = Load("Side;Egen");
  EXPECT_EQ(egen.OwnDataFile(), SettingsFile());
  EXPECT_EQ(egen.GetValue("BELOP"), "42");
  EXPECT_EQ(egen.GetValue("TEKST"), "hei");

  int saved = 0;
  egen.SetOnPageSaved([&](TPageSetup&) { ++saved; });
  egen.SetValue("BELOP", "43");
  egen.Modified = true;
  std::string caseFile = (import / "sak.pvk").string();
  ASSERT_TRUE(SetupList().SaveToFile(caseFile, true));
  EXPECT_EQ(saved, 1);
  EXPECT_FALSE(egen.Modified);
  // The page keeps its own data out of the case file: neither a section nor its header appears
  // there.
  EXPECT_TRUE(Section(caseFile, "Egen").empty());
  EXPECT_EQ(kor::ReadFileBytes(caseFile).find("[Egen]"), std::string::npos);
  EXPECT_EQ(Section(SettingsFile(), "Egen"),
            (std::vector<std::string>{"BELOP=43", "TEKST=hei"}));
  // Saving rewrites only the page's own section; Annen keeps its line.
  EXPECT_EQ(Section(SettingsFile(), "Annen"), (std::vector<std::string>{"X=1"}));

  // Saving again without a change writes nothing and reports nothing.
  egen.SavePageData();
  // Modified was cleared by the first save, so nothing is written and OnPageSaved does not fire
  // again.
  EXPECT_EQ(saved, 1);
}

// A copy of the pages (the crash dump) saves no page: the own data file and
// the modified flags stay as they were.
TEST_F(PageDataFixture, ACopyOfThePagesLeavesOwnDataFilesAndModifiedFlagsAlone) {
  WriteFile(SettingsFile(), Lines({"[Egen]", "BELOP=42"}));
  TPageSetup& egen = Load("Side;Egen");
  TPageSetup& t0 = Load("Side;T0Navn");
  egen.SetValue("BELOP", "43");
  egen.Modified = true;
  t0.SetValue("BELOP", "5");
  t0.Modified = true;
  std::string dump = (import / "Penvik.dmp").string();
  ASSERT_TRUE(SetupList().WriteCopyToFile(dump));
  // T0Navn has no own data file, so its values go into the dump. Egen's edit does not reach the
  // settings file.
  EXPECT_EQ(Section(dump, "T0Navn"), (std::vector<std::string>{"BELOP=5"}));
  EXPECT_EQ(Section(SettingsFile(), "Egen"), (std::vector<std::string>{"BELOP=42"}));
  EXPECT_TRUE(egen.Modified);
  EXPECT_TRUE(t0.Modified);
  egen.Modified = false;
}

TEST_F(PageDataFixture, TheUsersOwnFolderHoldsTypeOneFiles) {
  // The type-one file is placed under XDG_DATA_HOME/penvik, where Side;Hjemme looks for its File.
  WriteFile(share / "penvik" / "Hjemme.ini", Lines({"[Hjemme]", "BELOP=7"}));
  TPageSetup& hjemme = Load("Side;Hjemme");
  EXPECT_EQ(hjemme.OwnDataFile(), (share / "penvik" / "Hjemme.ini").string());
  EXPECT_EQ(hjemme.GetValue("BELOP"), "7");
}

TEST_F(PageDataFixture, AFileThatCannotBeWrittenIsShownAndTheEditKept) {
  // A regular file named mappe sits where the folder for mappe\feil.ini would be, so the save
  // cannot create it.
  WriteFile(share / "penvik" / "mappe", "a file where a folder should be");
  TPageSetup& feil = Load("Side;Feil");
  feil.SetValue("BELOP", "1");
  feil.Modified = true;
  feil.SavePageData();
  // The backslash in File=mappe\feil.ini comes out as a path separator in the reported name.
  EXPECT_EQ(LastBox(), "Feil! | Kunne ikke lagre filen " + (share / "penvik" / "mappe" / "feil.ini").string() +
                          ": mappen finnes ikke.");
  // A failed save keeps Modified set, so the edit is not taken as saved.
  EXPECT_TRUE(feil.Modified);
  feil.Modified = false;
}

TEST_F(PageDataFixture, FileTypesWithoutAFileTellWhyAndStayOutOfCaseFiles) {
  struct Case {
    const char* setup;
    const char* box;  // nullptr: no message
  } cases[] = {
      {"Side;T3Navn", "Error | Cannot use given file name for saving given filetype"},
      {"Side;T3", nullptr},
      {"Side;T7Navn", "Error | Cannot use given file name for saving given filetype"},
      {"Side;T7", "Error | Undefined filetype"},
      {"Side;T0Navn", nullptr},
  };
  // The message list is cleared for each case, so LastBox and the empty check see only this load.
  for (const Case& c : cases) {
    dialogs.boxes.clear();
    TPageSetup& page = Load(c.setup);
    EXPECT_EQ(page.OwnDataFile(), "") << c.setup;
    if (c.box)
      EXPECT_EQ(LastBox(), c.box) << c.setup;
    else
      EXPECT_TRUE(dialogs.boxes.empty()) << c.setup << ": " << LastBox();
    page.SetValue("BELOP", "5");
    page.Modified = true;
  }
  std::string caseFile = (import / "sak.pvk").string();
  ASSERT_TRUE(SetupList().SaveToFile(caseFile, true));
  // Pages without an own data file of types 3 and 7 still write nothing to the case file.
  for (const char* section : {"T3Navn", "T3", "T7Navn", "T7"}) EXPECT_TRUE(Section(caseFile, section).empty()) << section;
  // A page with no FileType but a File still writes its values to the case file.
  EXPECT_FALSE(Section(caseFile, "T0Navn").empty());
  // Neither the data folder nor the user's folder gets the named x.ini.
  EXPECT_FALSE(fs::exists(data / "x.ini"));
  EXPECT_FALSE(fs::exists(share / "penvik" / "x.ini"));
}

TEST_F(PageDataFixture, SavedDefaultsReplaceSetupDefaultsButNotFixedValues) {
  // LoadDefaults=Standard reads this section of the settings file over the setup's Default keys.
  WriteFile(SettingsFile(), Lines({"[Standard]", "BELOP=500", "FAST=9", "SUM=77", "TEKST="}));
  TPageSetup& std = Load("Side;Std");
  EXPECT_EQ(std.GetValue("BELOP"), "500");
  // FAST has Fixed=5, so the saved 9 is ignored.
  EXPECT_EQ(std.GetValue("FAST"), "5");
  EXPECT_EQ(std.GetValue("SUM"), "77");  // the formula came out 0
  // The empty saved TEKST leaves the setup default a in place.
  EXPECT_EQ(std.GetValue("TEKST"), "a");
}

TEST_F(PageDataFixture, WithoutASettingsFileTheSetupDefaultsStand) {
  TPageSetup& std = Load("Side;Std");
  EXPECT_EQ(std.GetValue("BELOP"), "100");
  // Reading saved defaults creates no settings file.
  EXPECT_FALSE(fs::exists(SettingsFile()));
}

TEST_F(PageDataFixture, ImportsFromXmlAndIniSourcesWinOverOwnData) {
  // This is the page's own data, which is read before the import overwrites it.
  WriteFile(data / "import.ini", Lines({"[Import]", "BELOP=1", "SUM=9", "NAVN=gammel"}));
  WriteFile(import / "kunde.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<dok>\r\n <kunde>\r\n  <navn>S\xC3\xB8ren &amp; co</navn>\r\n"
            "  <konto><saldo>1234</saldo></konto>\r\n </kunde>\r\n</dok>\r\n");
  WriteFile(import / "brutt.xml", "<dok><kunde x='1'/></dok>");
  WriteFile(import / "andre.ini", Lines({"[Kunde]", "Navn=Kari"}));
  // Group 1 writes %TEMP% and Kunde.XML while the file is kunde.xml, and group 2 writes %temp%.
  // Both must still find the file for BELOP to become 1234.
  std::string temp = "%TEMP%\\";
  // The Kilde section is appended to Data.spc because Side;Import names it through
  // ExternalLoad=Kilde.
  std::ofstream(data / "Data.spc", std::ios::binary | std::ios::app)
      << Lines({"[Side;Kilde]", "AliasGroupCount=5", "AliasCount1=4", "Alias1,1=BELOP;konto\\saldo",
                "Alias1,2=TEKST;navn", "Alias1,3=UKJENT;navn", "Alias1,4=FAST;navn"})
      << "AliasGroupSourceFile1=" << temp << "Kunde.XML\r\n"
      << Lines({"AliasGroupSourceSection1=kunde", "AliasCount2=1", "Alias2,1=SUM;saldo"})
      << "AliasGroupSourceFile2=%temp%\\kunde.xml\r\n"
      << Lines({"AliasGroupSourceSection2=finnes\\ikke", "AliasCount3=1", "Alias3,1=NAVN;Navn"})
      << "AliasGroupSourceFile3=" << (import / "andre.ini").string() << "\r\n"
      << Lines({"AliasGroupSourceSection3=Kunde", "AliasCount4=1", "Alias4,1=NAVN;navn"})
      << "AliasGroupSourceFile4=" << temp << "brutt.xml\r\n"
      << Lines({"AliasGroupSourceSection4=kunde", "AliasCount5=1", "Alias5,1=BELOP;saldo"})
      << "AliasGroupSourceFile5=" << temp << "mangler.xml\r\n"
      << Lines({"AliasGroupSourceSection5=kunde"});

  std::string atLoad;
  // BELOP is captured inside the load callback, so the check below shows whether the import had
  // already run.
  TPageSetup& page = Load("Side;Import", [&](TPageSetup& p) { atLoad = p.GetValue("BELOP"); });
  EXPECT_EQ(atLoad, "1234");  // the callback comes after the import
  EXPECT_EQ(page.GetValue("BELOP"), "1234");
  // The UTF-8 text and the &amp; entity come out as single-byte text with a plain ampersand.
  EXPECT_EQ(page.GetValue("TEKST"), "S\xF8ren & co");
  EXPECT_EQ(page.GetValue("FAST"), "5");  // fixed fields keep their value
  // Own data gave SUM=9, but group 2's section path finnes\ikke does not exist, so SUM ends up
  // blank.
  EXPECT_EQ(page.GetValue("SUM"), "");    // a section path that does not exist
  // Group 3 set NAVN to Kari from andre.ini. Group 4 reads brutt.xml and leaves it, and group 5's
  // missing mangler.xml leaves BELOP at 1234.
  EXPECT_EQ(page.GetValue("NAVN"), "Kari");  // the broken document changed nothing
  // Values taken in at load time do not mark the page modified.
  EXPECT_FALSE(page.Modified);
}

TEST_F(PageDataFixture, AMissingImportSetupImportsNothing) {
  // The Data.spc here has no Kilde section, so only the own data file's BELOP=1 applies.
  WriteFile(data / "import.ini", Lines({"[Import]", "BELOP=1"}));
  TPageSetup& page = Load("Side;Import");
  EXPECT_EQ(page.GetValue("BELOP"), "1");
}

// The customer file is read from the user's own temporary folder only, when
// it is a regular file of the user's within the size bound; a document nested
// past the reader's bound imports nothing. None of them hangs or crashes.
TEST_F(PageDataFixture, TheCustomerImportReadsOnlyASmallShallowFileOfTheUsersOwn) {
  // A single alias group maps BELOP to saldo in penvikkunde.xml in the temporary folder.
  std::ofstream(data / "Data.spc", std::ios::binary | std::ios::app)
      << Lines({"[Side;Kilde]", "AliasGroupCount=1", "AliasCount1=1", "Alias1,1=BELOP;saldo",
                "AliasGroupSourceFile1=%temp%\\penvikkunde.xml", "AliasGroupSourceSection1=kunde"});
  // customer leaves dok open so nested can add unclosed <a> levels before the closing </dok>.
  const std::string customer = "<dok><kunde><saldo>77</saldo></kunde>";
  auto nested = [&](size_t depth) {
    std::string text = customer;
    for (size_t i = 0; i < depth; ++i) text += "<a>";
    return text + "</dok>";
  };
  const fs::path file = import / "penvikkunde.xml";
  struct Row {
    const char* name;
    std::function<void()> make;
    const char* imported;
  } rows[] = {
      {"the user's file", [&] { WriteFile(file, customer + "</dok>"); }, "77"},
      {"1.000 levels", [&] { WriteFile(file, nested(1000)); }, ""},
      {"100.000 levels", [&] { WriteFile(file, nested(100000)); }, ""},
      {"1.000.000 levels", [&] { WriteFile(file, nested(1000000)); }, ""},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, ""},
      {"another user's file",
       [&] {
         WriteFile(file, customer + "</dok>");
         // As root the file is handed to another uid. Otherwise the expected owner is changed
         // instead, so the file still looks foreign.
         if (::geteuid() == 0)
           ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
         else
           SetImportOwner(::geteuid() + 1);
       },
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The previous row's file, or its pipe, is removed before this row creates its own.
    fs::remove(file);
    SetImportOwner(::geteuid());
    row.make();
    TPageSetup& page = Load("Side;Import");
    EXPECT_EQ(page.GetValue("BELOP"), row.imported);
    // The pages are freed so each row loads a fresh page from the file it just made.
    pages.clear();
  }
}

TEST(XmlReader, ADocumentNestedPastTheBoundIsRefusedInNorwegian) {
  TXMLDoc doc;
  std::string text;
  // 100000 opening tags, far past the 256-level bound given in the message.
  for (int i = 0; i < 100000; ++i) text += "<a>";
  try {
    doc.Parse(text);
    FAIL() << "parsed";
  } catch (const kor::EKorError& e) {
    EXPECT_STREQ(e.what(), "XML-dokumentet er nestet for dypt (mer enn 256 niv\xE5" "er)");
  }
  // The same document object still parses a shallow text after the refusal.
  doc.Parse("<a><b><c>x</c></b></a>");
  EXPECT_EQ(doc.Root()->FindPath("b\\c")->Text(), "x");
}

}  // namespace
