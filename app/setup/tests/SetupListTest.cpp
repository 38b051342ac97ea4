/*
 * Exercises the shared setup list that each TPageSetup joins when it loads: finding pages by setup
 * name, reading a field from whichever registered page has it, and saving or loading a case file
 * that holds one section per page. CaseFileFixture gives each test its own temporary folder and
 * keeps the pages it loads alive in `pages` until TearDown. Registration order matters throughout:
 * value lookups ask the pages in that order, and a reload moves a page to the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "library/files/KorIni.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "testsupport/qt/SetupTestFixture.h"
#include "library/core/Stream.h"

using namespace penvik;
using penvik::testing::SetupFixture;

namespace {

// Adds a temporary case-file folder and owned pages on top of the setup fixture; File maps a bare
// name into that folder.
struct CaseFileFixture : SetupFixture {
  std::filesystem::path dir;
  std::vector<std::unique_ptr<TPageSetup>> pages;

  void SetUp() override {
    SetupFixture::SetUp();
    // mkdtemp rewrites the trailing XXXXXX of the writable buffer in place, so `pattern` must end
    // with exactly those six characters.
    std::string pattern = (std::filesystem::temp_directory_path() / "penvik_setup_XXXXXX").string();
    dir = mkdtemp(pattern.data());
  }
  void TearDown() override {
    // The pages are destroyed first, then the folder is removed, and only then does the base
    // fixture tear down.
    pages.clear();
    std::filesystem::remove_all(dir);
    SetupFixture::TearDown();
  }
  TPageSetup& Load(const std::string& setup) {
    pages.push_back(std::make_unique<TPageSetup>());
    // EXPECT rather than ASSERT, because a helper returning a reference cannot use ASSERT; a
    // failed load is recorded and the page is still returned.
    EXPECT_TRUE(pages.back()->LoadFromFile("Setup.spc", setup)) << setup;
    return *pages.back();
  }
  std::string File(const std::string& name) const { return (dir / name).string(); }
};

}  // namespace

TEST_F(SetupFixture, TheRegistryFindsPagesAndValuesByName) {
  TPageSetup kontor, en;
  ASSERT_TRUE(kontor.LoadFromFile("Setup.spc", "General;Kontor"));
  ASSERT_TRUE(en.LoadFromFile("Setup.spc", "Side;En"));
  // Lookups follow the setup-name rule: the item part alone or the whole name matches, case is
  // ignored, and a name with ";" must match the whole entry.
  EXPECT_EQ(SetupList().FindPage("Kontor"), &kontor);
  EXPECT_EQ(SetupList().FindPage("general;kontor"), &kontor);
  EXPECT_EQ(SetupList().FindPage("X;Kontor"), nullptr);
  // Kontor is registered only as a page, so a report lookup for it finds nothing.
  EXPECT_EQ(SetupList().FindReport("Kontor"), nullptr);

  // Both have BELOP: the page registered first answers.
  kontor.SetValue("BELOP", "1");
  en.SetValue("BELOP", "2");
  EXPECT_EQ(SetupList().GetValue("BELOP"), "1");
  // TEKST exists on En but is empty, so GetValue cannot tell it apart from an absent field;
  // HasField can.
  EXPECT_EQ(SetupList().GetValue("TEKST"), "");  // only En has TEKST, and it is empty
  EXPECT_TRUE(SetupList().HasField("TEKST"));
  EXPECT_FALSE(SetupList().HasField("UKJENT"));
  EXPECT_EQ(SetupList().GetValue("UKJENT"), "");
  std::string value = "uendret";
  // On a miss TryGetValue leaves its output untouched.
  EXPECT_FALSE(SetupList().TryGetValue("UKJENT", value));
  EXPECT_EQ(value, "uendret");

  // A reload registers the page again, at the end.
  ASSERT_TRUE(kontor.LoadFromFile("Setup.spc", "General;Kontor"));
  // The count stays at 2, so the reload replaces Kontor's first entry rather than adding a second
  // one.
  ASSERT_EQ(SetupList().Pages().size(), 2u);
  EXPECT_EQ(SetupList().Pages()[1].second, &kontor);
  // With Kontor now second, En answers first and gives its "2".
  EXPECT_EQ(SetupList().GetValue("BELOP"), "2");
}

TEST_F(CaseFileFixture, SavedCaseFileMatchesItsReviewedForm) {
  TPageSetup& en = Load("Side;En");
  TPageSetup& flere = Load("Side;Flere");
  TPageSetup& kontor = Load("General;Kontor");
  TPageSetup& egen = Load("Side;Egen");
  // The text holds a CR LF pair and the byte 0xE5, so the comparison covers both line breaks and a
  // non-ASCII letter.
  en.SetValues({"BELOP=1000", "TEKST=Bil\r\nog b\xE5t", "STARTDTO=01.01.2024"}, smAllFields);
  // "#n" addresses record n; records 0 and 2 are set and record 1 is left empty.
  flere.SetValues({"BELOP#0=500", "STARTDTO#0=01.01.2024", "BELOP#2=700", "STARTDTO#2=01.02.2024"}, smAllFields);
  kontor.SetValue("NAVN", "Penvik bank");
  egen.SetValue("BELOP", "1");
  en.Modified = true;

  // true asks for the old file to be deleted first; the result must match the reviewed copy in the
  // test data byte for byte.
  ASSERT_TRUE(SetupList().SaveToFile(File("sak.pvk"), true));
  EXPECT_FALSE(en.Modified);
  EXPECT_EQ(kor::ReadFileBytes(File("sak.pvk")), kor::ReadFileBytes(std::string(PENVIK_TEST_DATA) + "/sak.pvk"));

  // Loading it back restores every page without an own data file.
  en.SetValues({"BELOP=1", "TEKST=x"}, smAllFields);
  flere.SetValues({"BELOP#2=1"}, smAllFields);
  egen.SetValue("BELOP", "2");
  ASSERT_TRUE(SetupList().LoadFromFile(File("sak.pvk")));
  EXPECT_EQ(en.GetValue("BELOP"), "1000");
  EXPECT_EQ(en.GetValue("TEKST"), "Bil\r\nog b\xE5t");
  EXPECT_EQ(flere.GetRecValue(2, "BELOP"), "700");
  EXPECT_EQ(kontor.GetValue("NAVN"), "Penvik bank");
  EXPECT_EQ(egen.GetValue("BELOP"), "2");  // its own file is its own business
}

TEST_F(CaseFileFixture, DeleteFirstReplacesTheFileOnlyWhenTheNewOneIsWhole) {
  Load("Side;En").SetValue("BELOP", "1000");
  const std::string path = File("sak.pvk");
  // The file starts with a foreign section and a stale En section.
  kor::WriteFileBytes(path, "[Gammel]\r\nX=1\r\n[En]\r\nTEKST=gammel\r\n");

  // Without delete-first, Gammel survives and En is rewritten: TEKST=gammel goes, and each section
  // ends with a blank line.
  ASSERT_TRUE(SetupList().SaveToFile(path, false));  // other sections stay
  EXPECT_EQ(kor::ReadFileBytes(path), "[Gammel]\r\nX=1\r\n\r\n[En]\r\nBELOP=1000\r\n\r\n");
  ASSERT_TRUE(SetupList().SaveToFile(path, true));   // only what this save writes
  EXPECT_EQ(kor::ReadFileBytes(path), "[En]\r\nBELOP=1000\r\n\r\n");

  // With another handle open (the case file manager's), its writes stay, and
  // the file on disk is untouched until the last handle closes.
  kor::WriteFileBytes(path, "[Gammel]\r\nX=1\r\n");
  {
    kor::TKorIni manager(path, kor::imOpenOrCreate);
    manager.SelectOrAddSection("Sak");
    manager.WriteString("SaveID", "7");
    ASSERT_TRUE(SetupList().SaveToFile(path, true));
    // While the manager's handle is open, the disk file still has only the text written before
    // that handle opened.
    EXPECT_EQ(kor::ReadFileBytes(path), "[Gammel]\r\nX=1\r\n");
    manager.Close();
  }
  // Once the last handle closes, the file holds Gammel, the manager's Sak and the saved En; Gammel
  // stays even though delete-first was asked for.
  EXPECT_EQ(kor::ReadFileBytes(path), "[Gammel]\r\nX=1\r\n\r\n[Sak]\r\nSaveID=7\r\n\r\n[En]\r\nBELOP=1000\r\n\r\n");
}

TEST_F(CaseFileFixture, FailuresAreReported) {
  Load("Side;En").SetValue("BELOP", "1000");
  // The folder "mangler" does not exist, so the save fails.
  EXPECT_FALSE(SetupList().SaveToFile(File("mangler/sak.pvk"), true));
  EXPECT_FALSE(SetupList().LoadFromFile(File("finnes-ikke.pvk")));
  // Neither failure changes the page's values.
  EXPECT_EQ(pages[0]->GetValue("BELOP"), "1000");
  // A page's section missing from the file gives it no lines: its values stay.
  kor::WriteFileBytes(File("tom.pvk"), "[Annet]\r\nBELOP=5\r\n");
  EXPECT_TRUE(SetupList().LoadFromFile(File("tom.pvk")));
  EXPECT_EQ(pages[0]->GetValue("BELOP"), "1000");
}

TEST_F(CaseFileFixture, LoadSectionReadsAnyIniSection) {
  TPageSetup& en = Load("Side;En");
  kor::WriteFileBytes(File("kontotyper.ini"), "[BSU]\r\nBELOP=25000\r\nTEKST=BSU-konto\r\n");
  EXPECT_TRUE(en.LoadSection(File("kontotyper.ini"), "BSU"));
  EXPECT_EQ(en.GetValue("BELOP"), "25000");
  EXPECT_EQ(en.GetValue("TEKST"), "BSU-konto");
  EXPECT_FALSE(en.LoadSection(File("finnes-ikke.ini"), "BSU"));
}
