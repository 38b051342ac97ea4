// The data folder's own files: encoding and line ends, the language file,
// the settings file, the account types and the help pages the map names.
#include <filesystem>
#include <sstream>
#include <set>

#include "app/tests/DataFixture.h"
#include "library/files/KorIni.h"
#include "library/text/KorText.h"
#include "testsupport/app/TestFiles.h"

namespace penvik::testing {
namespace {

namespace fs = std::filesystem;
using app::testfiles::ReadAll;

// Whether a text is well-formed UTF-8.
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    int follow = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (follow < 0 || i + follow >= text.size()) return false;
    for (int k = 1; k <= follow; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += follow + 1;
  }
  return true;
}

bool HasHighBytes(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// What is wrong with a file that must be Windows-1252 text with CR LF line
// ends; empty when nothing is.
std::string Windows1252CrLfFault(const std::string& text) {
  if (text.empty()) return "empty";
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return "byte not in Windows-1252";
    if (c == 0 || (c < 0x20 && c != '\r' && c != '\n' && c != '\t')) return "control byte";
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) return "LF without CR at " + std::to_string(i);
    if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return "CR without LF at " + std::to_string(i);
  }
  if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n") return "last line without CR LF";
  // Norwegian letters written as UTF-8 would also be valid bytes of
  // Windows-1252, but read as two wrong letters each.
  if (HasHighBytes(text) && IsUtf8(text)) return "UTF-8 text";
  return {};
}

std::vector<std::string> ShippedNames() {
  std::vector<std::string> names = {"sp_info.spc", "Screen.spc",  "Std.spc",         "penvik.ini",
                                    "penvik_help.map", "Fondsbrev.rtf", "Portefoljebrev.rtf", "Budsjettbrev.rtf"};
  for (int n = 0; n <= 9; ++n) {
    names.push_back("knttype." + std::to_string(n));
    names.push_back("Konto-" + std::to_string(n) + ".doc");
  }
  return names;
}

TEST(DataFiles, EveryFileIsWindows1252WithCrLf) {
  std::set<std::string> shipped;
  for (const auto& entry : fs::directory_iterator(PENVIK_APP_DATA))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
      shipped.insert(entry.path().filename().string());
  for (const std::string& name : ShippedNames()) EXPECT_TRUE(shipped.count(name)) << name << " is missing";
  for (const std::string& name : shipped) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Windows1252CrLfFault(ReadAll(DataFile(name))), "");
  }
}

TEST(DataFiles, NorwegianLettersAreSingleWindows1252Bytes) {
  // "Målsparing" and "SparePorteFølje" are product names the program shows.
  std::string screen = ReadAll(DataFile("Screen.spc"));
  EXPECT_NE(screen.find("M\xE5lsparing"), std::string::npos);
  EXPECT_NE(screen.find("[SparePorteF\xF8lje]"), std::string::npos);
  EXPECT_NE(screen.find("[Bel\xF8pDlg]"), std::string::npos);
}

TEST(DataFiles, HelpPagesDeclareTheirCharset) {
  int pagesSeen = 0;
  for (const auto& entry : fs::directory_iterator(DataFile("helpfiles"))) {
    SCOPED_TRACE(entry.path().string());
    std::string text = ReadAll(entry.path().string());
    EXPECT_NE(text.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_TRUE(IsUtf8(text));
    ++pagesSeen;
  }
  EXPECT_GT(pagesSeen, 5);
}

TEST(DataFiles, LanguageFileNamesTheSetupFilesThatExist) {
  kor::TKorIni info(DataFile("sp_info.spc"), 0);
  ASSERT_EQ(info.OpenResult(), 0);
  ASSERT_TRUE(info.SelectSection("Info"));
  std::string language = info.ReadString("Default Language");
  EXPECT_EQ(language, "spc");
  EXPECT_TRUE(fs::exists(DataFile("Screen." + language)));
  EXPECT_TRUE(fs::exists(DataFile("Std." + language)));
}

TEST(DataFiles, SettingsFileHasTheConfigKeysEmpty) {
  kor::TKorIni ini(DataFile("penvik.ini"), 0);
  ASSERT_EQ(ini.OpenResult(), 0);
  ASSERT_TRUE(ini.SelectSection("Config"));
  for (const char* key : {"DataDir", "PreventWebUpdate", "UpdateHost"}) {
    std::string value = "x";
    EXPECT_TRUE(ini.TryReadString(key, value)) << key;
    EXPECT_EQ(value, "") << key;
  }
}

// Every help context of the program and every HelpID the setups name has a
// key in the help map, and its value names a page and an anchor that exist.
TEST(DataFiles, HelpMapTargetsExist) {
  std::set<std::string> contexts = {"1", "3", "12", "51", "64"};
  for (const char* file : {"Screen.spc", "Std.spc"}) {
    std::istringstream text(ReadAll(DataFile(file)));
    for (std::string line; std::getline(text, line);) {
      auto eq = line.find('=');
      if (line.empty() || line[0] == ';' || eq == std::string::npos || eq < 6) continue;
      std::string key = kor::TrimText(line.substr(0, eq));
      if (key.size() >= 6 && key.substr(key.size() - 6) == "HelpID") {
        contexts.insert(kor::TrimText(line.substr(eq + 1)));
      }
    }
  }
  EXPECT_GT(contexts.size(), 15u);
  kor::TKorIni map(DataFile("penvik_help.map"), 0);
  ASSERT_EQ(map.OpenResult(), 0);
  for (const std::string& context : contexts) {
    SCOPED_TRACE("help context " + context);
    map.FirstSection();  // the keys stand before any section
    std::string value;
    ASSERT_TRUE(map.TryReadString(context, value));
    std::string page = kor::GetFieldByChar(value, 1, '#');
    std::string anchor = kor::GetFieldByChar(value, 2, '#');
    ASSERT_FALSE(anchor.empty());
    std::string html = ReadAll(DataFile("helpfiles/" + page + ".htm"));
    ASSERT_FALSE(html.empty()) << page << ".htm";
    EXPECT_NE(html.find("id=\"" + anchor + "\""), std::string::npos);
  }
}

TEST(DataFiles, HelpContentsLinkEveryTopicPage) {
  std::string index = ReadAll(DataFile("helpfiles/index.html"));
  for (const auto& entry : fs::directory_iterator(DataFile("helpfiles"))) {
    std::string name = entry.path().filename().string();
    if (name != "index.html") {
      EXPECT_NE(index.find("href=\"" + name + "\""), std::string::npos) << name;
    }
  }
}

// The sections and keys of the account-type files, as the bank account, the
// portfolio and the account-type dialog read them.
TEST(DataFiles, AccountTypesHoldTheirSectionsAndKeys) {
  const std::vector<std::string> rateKeys = {"Rente#0", "Grense#0", "Rente#1", "Grense#1",
                                             "Rente#2", "Grense#2", "Rente#3", "Grense#3"};
  const std::vector<std::string> termKeys = {"Kapital", "ValDgr", "InnskValDgr", "UttakValDgr",
                                             "Beregn",  "DbtRnt", "RntBroek"};
  std::vector<std::string> rateTables;
  for (int n = 0; n <= 9; ++n) {
    SCOPED_TRACE("knttype." + std::to_string(n));
    kor::TKorIni ini(DataFile("knttype." + std::to_string(n)), 0);
    ASSERT_EQ(ini.OpenResult(), 0);
    ASSERT_TRUE(ini.SelectSection("KntTypeNavn"));
    std::string name = ini.ReadString("Kontotype");
    if (n == 1 || n == 2) {
      EXPECT_FALSE(name.empty());
    } else if (n >= 3) {
      EXPECT_EQ(name, "");
    }
    std::string table;
    ASSERT_TRUE(ini.SelectSection("KntTypeRnt"));
    for (const std::string& key : rateKeys) {
      std::string value;
      EXPECT_TRUE(ini.TryReadString(key, value)) << key;
      table += value + ";";
    }
    std::string tier0;
    ini.TryReadString("Grense#0", tier0);
    EXPECT_EQ(tier0, "") << "the first tier has no threshold";
    rateTables.push_back(table);
    ASSERT_TRUE(ini.SelectSection("KntTypeStd"));
    for (const std::string& key : termKeys) {
      std::string value;
      EXPECT_TRUE(ini.TryReadString(key, value)) << key;
      EXPECT_FALSE(value.empty()) << key;
    }
    // No key beyond those: every line passes to the pages as it stands.
    for (const char* section : {"KntTypeRnt", "KntTypeStd"}) {
      std::size_t keys = 0;
      for (const std::string& line : ini.GetSectionLines(section)) keys += line.find('=') != std::string::npos;
      EXPECT_EQ(keys, std::string(section) == "KntTypeRnt" ? rateKeys.size() : termKeys.size()) << section;
    }
  }
  // The two named types are tiered, each its own way.
  EXPECT_NE(rateTables[1], rateTables[2]);
  EXPECT_NE(rateTables[1].find(";100000;"), std::string::npos);
  EXPECT_NE(rateTables[2].find(";50000;"), std::string::npos);
}

}  // namespace
}  // namespace penvik::testing
