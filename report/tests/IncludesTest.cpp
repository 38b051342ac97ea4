#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "library/files/KorPaths.h"
#include "report/fields/Includes.h"
#include "testsupport/report/FieldFixture.h"
#include "platform/crypto/Crypto.h"

namespace report {
namespace {

using test::Doc;
using test::Field;
using test::TemplateTest;

class IncludeTest : public TemplateTest {
 protected:
  // Computes one field of a document read from the template folder.
  std::string IncludeResult(const std::string& instruction, const std::string& previous = "old") {
    const std::string path = Write("mal.rtf", Doc(Field(instruction, previous)));
    Read(path);
    return reader_.Results.empty() ? "<none>" : reader_.Results[0];
  }
};

TEST_F(IncludeTest, FontsAndColoursAreMergedAndRenumbered) {
  Write("del.rtf",
        "{\\rtf1\\ansi\\deff2{\\fonttbl{\\f0\\fmodern Courier New;}{\\f1\\fswiss Arial;}{\\f2\\froman Verdana;}}"
        "{\\colortbl;\\red0\\green0\\blue255;\\red255\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
        "\\viewkind4 tekst f\\'f8r\\pard\\s0\\plain\\f1 Hei \\cf1 bl\\'e5{\\b fet}\\par\\f0\\cf2 slutt\\par}");
  const std::string path = Write("mal.rtf",
                                 "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}"
                                 "{\\colortbl;\\red255\\green0\\blue0;}" +
                                     Field("INCLUDETEXT del") + "}");
  Read(path);
  ASSERT_EQ(reader_.Results.size(), 1u);
  // The last paragraph mark is left out: the include runs on in the text.
  // Arial is reused (0), Courier New and Verdana are appended (2, 3); blue is
  // appended (2) and red reused (1).
  EXPECT_EQ(reader_.Results[0],
            "{\\pard\\f3 \\plain\\f3 \\f0 Hei \\cf2 bl\\'e5{\\b fet}\\par\\f2 \\cf1 slutt}");
  ASSERT_TRUE(reader_.FFontList);
  EXPECT_EQ(reader_.FFontList->GetFont(2)->Name, "Courier New");
  EXPECT_EQ(reader_.FFontList->GetFont(3)->Name, "Verdana");
  EXPECT_EQ(reader_.FColorTable->GetColor(2), 0xFF0000u);
}

TEST_F(IncludeTest, IncludeNamesAreResolved) {
  Write("Hilsen.RTF", "{\\rtf1\\ansi\\pard Med vennlig hilsen\\par}");
  Write("topp.SP2", "{\\rtf1\\ansi\\pard SP2\\par}");
  Write("topp.RTF", "{\\rtf1\\ansi\\pard RTF\\par}");
  // A bare name is looked for beside the template, with .RTF added.
  EXPECT_EQ(IncludeResult("INCLUDETEXT hilsen"), "{\\pard Med vennlig hilsen}");
  EXPECT_EQ(IncludeResult("INCLUDETEXT \"C:\\\\\\\\Maler\\\\\\\\HILSEN.rtf\""), "{\\pard Med vennlig hilsen}");
  EXPECT_EQ(computer_.ResolveIncludeName("topp"), (folder_ / "topp.SP2").string());
  EXPECT_EQ(computer_.ResolveIncludeName("ingen"), "ingen");
  std::string asked;
  computer_.OnFindFile = [&](const std::string& name, std::string& path) {
    asked = name;
    if (name == "x.rtf") path = (folder_ / "topp.RTF").string();
  };
  EXPECT_EQ(computer_.FindIncludeFile("x.rtf"), (folder_ / "topp.RTF").string());
  EXPECT_EQ(asked, "x.rtf");
}

TEST_F(IncludeTest, TextFilesScriptsAndFailures) {
  Write("linjer.txt", "en\r\nto\rtre\nfire\x08" "fem\r\n");
  Write("brev.doc", "x");
  Write("ikke.rtf", "bare tekst");
  EXPECT_EQ(IncludeResult("INCLUDETEXT linjer.txt"), "en\\line to\\line tre\\line fire\\tab fem\\line ");
  EXPECT_EQ(IncludeResult("INCLUDETEXT brev.doc"), "ERROR!!! Ukjent filtype");
  EXPECT_EQ(IncludeResult("INCLUDETEXT ikke.rtf"), "ERROR!!! No RTF.");
  EXPECT_EQ(IncludeResult("INCLUDETEXT borte.rtf").rfind("ERROR!!! ", 0), 0u);
  // The message, the file's name in it too, in the letter's code page.
  const std::string missing = IncludeResult("INCLUDETEXT borte\\'e5.rtf");
  EXPECT_EQ(missing.rfind("ERROR!!! Kan ikke \xE5pne filen ", 0), 0u) << missing;
  EXPECT_NE(missing.find("borte\xE5.rtf"), std::string::npos) << missing;
  // Why, in Norwegian; a script file as a text file, never run as an empty script.
  for (const char* name : {"borte.txt", "borte.js"})
    EXPECT_EQ(IncludeResult(std::string("INCLUDETEXT ") + name),
              "ERROR!!! Kan ikke \xE5pne filen " + (folder_ / name).string() + ": filen finnes ikke")
        << name;
}

// A template named by a path relative to the current folder finds its
// includes beside it: its folder goes in front of an include's name once.
TEST_F(IncludeTest, ATemplateNamedWithItsFolderFindsItsIncludesBesideIt) {
  std::filesystem::create_directories(folder_ / "maler");
  Write("maler/vedlegg.rtf", "{\\rtf1\\ansi\\pard Vedlegg\\par}");
  Write("maler/tekst.txt", "Tekst");
  Write("maler/mal.rtf", Doc(Field("INCLUDETEXT vedlegg.rtf") + Field("INCLUDETEXT tekst.txt")));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder_);
  for (const char* name : {"maler/mal.rtf", "maler\\mal.rtf", "./maler/mal.rtf"}) {
    Read(name);
    EXPECT_EQ(reader_.Results, (std::vector<std::string>{"{\\pard Vedlegg}", "Tekst"})) << name;
  }
  std::filesystem::current_path(before);
}

TEST_F(IncludeTest, AnIncludeOfItselfStops) {
  Write("selv.rtf", "{\\rtf1\\ansi\\pard A" + Field("INCLUDETEXT selv.rtf") + "\\par}");
  const std::string path = Write("mal.rtf", Doc(Field("INCLUDETEXT selv.rtf")));
  Read(path);
  ASSERT_GT(reader_.Results.size(), 10u);
  EXPECT_NE(reader_.Body().find("ERROR!!! Innflettede filer er nestet for dypt (selv.rtf)"), std::string::npos);
}

TEST_F(IncludeTest, NamesFromValuesStayInTheTemplateFolder) {
  std::filesystem::create_directories(folder_ / "maler");
  Write("ute.txt", "UTE");
  Write("ute.js", "text.Add('SKRIPT')");
  Write("maler/inne.txt", "INNE");
  const std::string outside = (folder_ / "ute.txt").string();
  const std::pair<std::string, std::string> cases[] = {
      {outside, "ERROR!!! Ugyldig filnavn: " + outside},
      {(folder_ / "ute.js").string(), "ERROR!!! Ugyldig filnavn: " + (folder_ / "ute.js").string()},
      {"../ute.txt", "ERROR!!! Ugyldig filnavn: ../ute.txt"},
      {"inne.txt", "INNE"},  // a name from case data may name a file of the folder
  };
  for (const auto& [value, expected] : cases) {
    data_->SetProperty("Fil", kor::Variant(value));
    for (const char* kind : {"INCLUDETEXT ", "PRIVATE INCLUDETEXT "}) {
      Read(Write("maler/mal.rtf", Doc(Field(kind + Field("MERGEFIELD Fil")))));
      ASSERT_EQ(reader_.Results.size(), 1u);
      EXPECT_EQ(reader_.Results[0], expected) << kind << value;
    }
  }
  data_->SetProperty("Fil", kor::Variant(outside));
  Read(Write("maler/mal.rtf", Doc(Field("INCLUDEPICTURE " + Field("MERGEFIELD Fil"), "gammel"))));
  EXPECT_EQ(reader_.Results, std::vector<std::string>{"gammel"});

  // "x:" is no drive: the file of that name in the template's folder, not
  // the current folder's.
  std::filesystem::create_directories(folder_ / "arbeid");
  Write("arbeid/x:y.txt", "ARBEID");
  Write("maler/x:y.txt", "MAL");
  Write("arbeid/x:y.bmp", "BM\x02");
  Write("maler/x:y.bmp", "BM\x01");
  struct InFolder {
    explicit InFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
      std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
  } in(folder_ / "arbeid");
  data_->SetProperty("Fil", kor::Variant("x:y.txt"));
  for (const char* kind : {"INCLUDETEXT ", "PRIVATE INCLUDETEXT "}) {
    Read(Write("maler/mal.rtf", Doc(Field(kind + Field("MERGEFIELD Fil")))));
    EXPECT_EQ(reader_.Results, std::vector<std::string>{"MAL"}) << kind;
  }
  computer_.PicturesAsData = true;
  data_->SetProperty("Fil", kor::Variant("x:y.bmp"));
  Read(Write("maler/mal.rtf", Doc(Field("INCLUDEPICTURE " + Field("MERGEFIELD Fil")))));
  EXPECT_EQ(reader_.Results, std::vector<std::string>{"{\\pict\\wbitmap0 424D01}"});
}

TEST_F(IncludeTest, RelativeNamesAreFoundUnderTheTemplateFolder) {
  std::filesystem::create_directories(folder_ / "maler" / "deler");
  Write("maler/deler/topp.rtf", "{\\rtf1\\ansi\\pard TOPP\\par}");
  Write("ute.txt", "UTE");
  auto includeFrom = [&](const std::filesystem::path& current, const std::string& name) {
    struct InFolder {
      explicit InFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
      }
      ~InFolder() { std::filesystem::current_path(previous); }
      std::filesystem::path previous;
    } in(current);
    Read(Write("maler/mal.rtf", Doc(Field("INCLUDETEXT \"" + name + "\""))));
    return reader_.Results.empty() ? std::string("<none>") : reader_.Results[0];
  };
  // Whatever the current folder is.
  EXPECT_EQ(includeFrom(folder_, "deler/topp.rtf"), "{\\pard TOPP}");
  EXPECT_EQ(includeFrom(folder_ / "maler", "deler/topp.rtf"), "{\\pard TOPP}");
  // Never outside it, not even from the template folder as current folder.
  EXPECT_EQ(includeFrom(folder_ / "maler", "../ute.txt").rfind("ERROR!!! ", 0), 0u);
  EXPECT_EQ(includeFrom(folder_ / "maler", "deler/../../ute.txt").rfind("ERROR!!! ", 0), 0u);
}

TEST_F(IncludeTest, IncludesOfOneDocumentAreCapped) {
  // Each file includes the next twice: 8191 includes without a cap.
  for (int level = 0; level < 12; ++level) {
    const std::string next = "INCLUDETEXT n" + std::to_string(level + 1) + ".rtf";
    Write("n" + std::to_string(level) + ".rtf", "{\\rtf1\\ansi\\pard x" + Field(next) + Field(next) + "\\par}");
  }
  Write("n12.rtf", "{\\rtf1\\ansi\\pard y\\par}");
  Read(Write("mal.rtf", Doc(Field("INCLUDETEXT n0.rtf"))));
  EXPECT_NE(reader_.Body().find("ERROR!!! For mange innflettede filer i dokumentet (over 1000)"), std::string::npos);
  // A file that includes itself twice ends.
  Write("to.rtf", "{\\rtf1\\ansi\\pard A" + Field("INCLUDETEXT to.rtf") + Field("INCLUDETEXT to.rtf") + "\\par}");
  Read(Write("mal.rtf", Doc(Field("INCLUDETEXT to.rtf"))));
  EXPECT_NE(reader_.Body().find("ERROR!!! For mange innflettede filer"), std::string::npos);
  // The next document counts afresh.
  Read(Write("mal.rtf", Doc(Field("INCLUDETEXT n12.rtf"))));
  EXPECT_EQ(reader_.Results, std::vector<std::string>{"{\\pard y}"});
}

TEST_F(IncludeTest, Pictures) {
  // Left as a field for a later reader, which knows no template folder: the
  // field names the picture by its path in this one, in quotes, a quote in
  // it escaped for the instruction. A Windows path names the file of that
  // name beside the template.
  const std::string folder = folder_.string();
  EXPECT_EQ(IncludeResult("INCLUDEPICTURE \"C:\\\\\\\\bilder\\\\\\\\logo.bmp\""),
            "{\\literal\\field{\\*\\fldinst INCLUDEPICTURE \"" + folder + "/C:/bilder/logo.bmp\" \\\\d }{\\fldrslt }}");
  Write("logo.bmp", std::string("BM\x01\xff", 4));
  Write("si \"hei\".bmp", "BM");
  EXPECT_EQ(IncludeResult("INCLUDEPICTURE \"C:\\\\\\\\bilder\\\\\\\\logo.bmp\""),
            "{\\literal\\field{\\*\\fldinst INCLUDEPICTURE \"" + folder + "/logo.bmp\" \\\\d }{\\fldrslt }}");
  EXPECT_EQ(IncludeResult("INCLUDEPICTURE \"si \\\\\"hei\\\\\".bmp\""),
            "{\\literal\\field{\\*\\fldinst INCLUDEPICTURE \"" + folder + "/si \\\\\"hei\\\\\".bmp\" \\\\d }{\\fldrslt }}");
  computer_.PicturesAsData = true;
  Write("tegning.emf", "\x01");
  Write("bilde.png", "P");
  Write("foto.jpeg", "J");
  EXPECT_EQ(IncludeResult("INCLUDEPICTURE logo.bmp"), "{\\pict\\wbitmap0 424D01FF}");
  EXPECT_EQ(IncludeResult("INCLUDEPICTURE tegning.emf"), "{\\pict\\emfblip 01}");
  // PNG and JPEG with their words, or no reader shows them.
  EXPECT_EQ(IncludeResult("INCLUDEPICTURE bilde.png"), "{\\pict\\pngblip 50}");
  EXPECT_EQ(IncludeResult("INCLUDEPICTURE foto.jpeg"), "{\\pict\\jpegblip 4A}");
  // A missing picture leaves the field as it was.
  EXPECT_EQ(IncludeResult("INCLUDEPICTURE borte.bmp", "{\\b gammel}"), "{\\b gammel}");
}

class EncipheredTest : public IncludeTest {
 protected:
  EncipheredTest() : oldDataDir_(kor::GetDataDir()) { kor::SetDataDir(folder_.string()); }
  ~EncipheredTest() override { kor::SetDataDir(oldDataDir_); }

  static std::string Encipher(const std::string& key, std::string bytes) {
    platform::crypto::Rc4(key).Crypt(bytes.data(), bytes.size());
    return bytes;
  }

  std::string oldDataDir_;
};

TEST_F(EncipheredTest, KeyFromTheSettingsFile) {
  const std::string key = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnop";
  ASSERT_EQ(key.size(), 42u);
  Write("hemmelig.KHNK", Encipher(key, "{\\rtf1\\ansi\\pard Hemmelig tekst\\par}"));
  Write("mal.KHNK", Encipher(key, Doc(Field("MERGEFIELD Navn"))));
  // Without the key the include fails in the document.
  const std::string failed = IncludeResult("INCLUDETEXT hemmelig.KHNK");
  EXPECT_EQ(failed.rfind("ERROR!!! Kryptert mal uten n\xF8kkel: IncludeFileKey mangler i [Maler]", 0), 0u) << failed;
  std::ofstream(kor::GetDataIniName(), std::ios::binary) << "[Maler]\r\nIncludeFileKey=" << key << "\r\n";
  EXPECT_EQ(IncludeResult("INCLUDETEXT hemmelig.KHNK"), "{\\pard Hemmelig tekst}");
  // Templates themselves may be enciphered.
  Read((folder_ / "mal.KHNK").string());
  EXPECT_EQ(reader_.Results, std::vector<std::string>{"Kari Nordmann"});
}

}  // namespace
}  // namespace report
