// The pages' other sources of values in the shipped data: the office's saved
// defaults in the data folder's settings file, and the customer another
// program leaves in the temporary folder as XML.
#include <cstdlib>
#include <filesystem>

#include "app/tests/DataFixture.h"
#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "testsupport/app/TestFiles.h"

namespace penvik::testing {
namespace {

namespace fs = std::filesystem;

struct PageSources : DataFixture {};

// The settings file beside the program is named after it; a private data
// folder holds the shipped one under this program's name.
TEST_F(PageSources, SavedDefaultsOfTheSettingsFileReplaceTheSetupDefaults) {
  fs::path folder = fs::temp_directory_path() / ("penvik-defaults-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::copy_file(DataFile("Screen.spc"), folder / "Screen.spc");
  // The office's own figure, other than the shipped one the setup file shares.
  std::string shipped = app::testfiles::ReadAll(DataFile("penvik.ini"));
  ASSERT_NE(shipped.find("AVKASTNING=5\r\n"), std::string::npos);
  app::testfiles::Write((folder / (kor::GetExeBaseName() + ".ini")).string(),
                        kor::ReplaceText("AVKASTNING=5\r\n", "AVKASTNING=7\r\n", shipped));
  kor::SetDataDir(folder.string() + "/");
  TPageSetup* page = LoadPage("Screen.spc", "Aksjefondsparing", "AksjeInput");
  ASSERT_NE(page, nullptr) << Boxes();
  ASSERT_FALSE(page->LoadDefaultsSection().empty());
  EXPECT_EQ(page->GetValue("AVKASTNING"), "7");  // the setup file says 5
  kor::TKorIni ini(DataFile("penvik.ini"), 0);
  for (const std::string& line : ini.GetSectionLines(page->LoadDefaultsSection())) {
    if (line.find('=') != std::string::npos) {
      EXPECT_GE(page->IndexOfField(line.substr(0, line.find('='))), 0) << line;
    }
  }
  pages.clear();
  fs::remove_all(folder);
}

TEST_F(PageSources, TheRecipientComesFromTheCustomerFileOfAnotherProgram) {
  // Other programs write into the user's own temporary folder, a private one here.
  fs::path folder = fs::temp_directory_path() / ("penvik-import-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const char* previous = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = previous ? previous : "";
  const std::string dataDir = kor::GetDataDir();
  auto useRuntime = [&](const char* runtime) {
    runtime ? setenv("XDG_RUNTIME_DIR", runtime, 1) : unsetenv("XDG_RUNTIME_DIR");
    kor::ResetPathState();
    kor::SetDataDir(dataDir);
  };
  useRuntime(folder.c_str());
  const std::string xml = kor::GetTempDir() + "penvikkunde.xml";
  app::testfiles::Write(xml,
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Kundedata>\n  <Kunde>\n"
                        "    <Navn>Kari H\xC3\xB8yland</Navn>\n    <Adresse>Fjordveien 3</Adresse>\n"
                        "    <Poststed>5003 Bergen</Poststed>\n    <Kundenummer>12345</Kundenummer>\n"
                        "  </Kunde>\n</Kundedata>\n");
  TPageSetup* page = LoadPage("Screen.spc", "Budsjett;Print", "Mottaker");
  useRuntime(previous ? saved.c_str() : nullptr);
  fs::remove_all(folder);
  ASSERT_NE(page, nullptr) << Boxes();
  EXPECT_EQ(page->GetValue("KUNDENAVN"), "Kari H\xF8yland");
  EXPECT_EQ(page->GetValue("KUNDEADR"), "Fjordveien 3");
  EXPECT_EQ(page->GetValue("KUNDEPOSTSTED"), "5003 Bergen");
  EXPECT_EQ(page->GetValue("KUNDENR"), "12345");
  EXPECT_FALSE(page->Modified) << "an import is no edit";
  EXPECT_EQ(Boxes(), "");
}

}  // namespace
}  // namespace penvik::testing
