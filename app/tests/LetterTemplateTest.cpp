// The letter templates merged by the merge engine with the values of the
// pages they are printed with: every merge name and every insert they ask
// for is one the product knows, nothing of the merge language is left in
// the letter, and the letter reads back (unrtf) and converts to a PDF that
// qpdf accepts and pdftotext reads.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "testsupport/gfx/CommandOutput.h"
#include "app/tests/DataFixture.h"
#include "library/text/KorText.h"
#include "report/document/DocumentBuilder.h"
#include "report/merge/RtfExtended.h"
#include "library/core/Stream.h"
#include "testsupport/app/TestFiles.h"
#include "library/text/Win1252.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/rtf/WordFieldCodes.h"
#include "pagrin.h"

namespace penvik::testing {
namespace {

namespace fs = std::filesystem;
using platform::testing::Capture;

bool StartsText(const std::string& prefix, const std::string& name) {
  return kor::UpperCase1252(name.substr(0, prefix.size())) == kor::UpperCase1252(prefix);
}

std::string Join(const std::vector<std::string>& names, const std::string& separator) {
  std::string all;
  for (const std::string& name : names) all += (all.empty() ? "" : separator) + name;
  return all;
}

// The variables a product answers besides the fields of its pages (merge
// names that no page has go to the product).
// Variables the products answer: the date, the letter's file and the result panel's figures.
const std::set<std::string> kProductVariables = {"Dato",   "ProdDoc", "SluttSaldo", "SluttInn", "SluttUt", "SluttRnt",
                                                 "InnskBelop", "TotInn", "TotUt",     "TotAvk",   "TotVerdi", "Sluttdato",
                                                 "TOMPERIODE"};

struct LetterMerge : DataFixture {
  SetupWalk walk{"Screen.spc"};
  fs::path folder;
  std::vector<std::string> asked, unknown, inserts;
  std::set<std::string> extraKnown;

  void SetUp() override {
    DataFixture::SetUp();
    folder = fs::temp_directory_path() / ("penvik-letters-" + std::to_string(::getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override {
    fs::remove_all(folder);
    DataFixture::TearDown();
  }

  // The pages a letter of a product is printed with: the input pages, the
  // print list's pages and the office page, with a customer and a free text.
  void LoadProduct(const std::string& name) {
    for (const Product& p : walk.Products()) {
      if (p.name != name) continue;
      LoadProductPages(walk, p);
      for (const PrintEntry& e : p.print)
        for (const std::string& page : e.pages) ASSERT_NE(LoadPage("Screen.spc", name + ";Print", page), nullptr);
    }
    ASSERT_NE(LoadPage("Screen.spc", "General;Kontor", "Kontor"), nullptr);
    SetValue("KUNDENAVN", "Ola Nordmann");
    SetValue("KUNDEADR", "Kirkeveien 7");
    SetValue("KUNDEPOSTSTED", "0368 Oslo");
    SetValue("BREVTEKST", "Vi ser fram til \xE5 h\xF8re fra deg.");
    ASSERT_EQ(Boxes(), "");
  }

  TPageSetup* PageWith(const std::string& field) {
    for (auto& page : pages)
      if (page->FieldIndexOfName(field) >= 0) return page.get();
    return nullptr;
  }
  void SetValue(const std::string& name, const std::string& value) {
    TPageSetup* page = PageWith(name.substr(0, name.find('#')));
    ASSERT_NE(page, nullptr) << name;
    page->SetValue(name, value);
  }

  bool Known(const std::string& name) {
    std::string base = kor::GetFieldByChar(name, 1, '#');
    if (SetupList().HasField(base) || kProductVariables.count(name) || extraKnown.count(name)) return true;
    // A name a letter sets itself with @SET (the portfolio's start values).
    if (name == "Startverdi") return true;
    if (StartsText("periode#", name)) return true;
    // The last posting of a bank deposit line or a budget post.
    if (StartsText("SISTEINNSK#", name)) return true;
    // The portfolio's row variables: k_ a field of the accounts, a_ of the funds.
    for (auto [prefix, page] : {std::pair{"k_", "Portef\xF8ljeKonti"}, {"a_", "Portef\xF8ljeAksjer"}}) {
      if (!StartsText(prefix, name)) continue;
      TPageSetup* rows = SetupList().FindPage(page);
      std::string field = base.substr(2);
      // "SISTEINNSK": the row's last posting that the figures count, as for the bank.
      return rows && (field == "aktiv" || field == "SISTEINNSK" || rows->FieldIndexOfName(field) >= 0);
    }
    return false;
  }

  // What the print list's merge callback gives: the setup list's value, else
  // the product's variable (fixed here, where no product runs).
  void MergeValue(const std::string& name, kor::Variant& value) {
    asked.push_back(name);
    if (!Known(name)) unknown.push_back(name);
    std::string text = SetupList().GetValue(name);
    if (text.empty()) {
      static const std::map<std::string, std::string> fixed = {
          {"Dato", "14.12.2026"}, {"SluttSaldo", "41234"}, {"SluttInn", "360000"}, {"SluttUt", "-318766"},
          {"Sluttdato", "13.12.2036"}};
      auto it = fixed.find(name);
      if (it != fixed.end()) text = it->second;
      std::string base = kor::GetFieldByChar(name, 1, '#');
      auto record = [&] { return kor::TextToInt(kor::GetFieldByChar(name, 2, '#')); };
      if (StartsText("periode#", name)) text = SetupList().FindPage("InnUt")->GetRecFormattedValue(record(), "Intrval");
      if (StartsText("SISTEINNSK#", name)) text = "14.11.2036";
      if (StartsText("k_", name) || StartsText("a_", name)) {
        TPageSetup* rows = SetupList().FindPage(name[0] == 'k' ? "Portef\xF8ljeKonti" : "Portef\xF8ljeAksjer");
        std::string field = base.substr(2);
        if (field == "SISTEINNSK")
          text = "14.11.2036";
        else if (field == "aktiv")
          text = rows->GetRecValue(record(), "INNGSALD").empty() && rows->GetRecValue(record(), "SPBELOP").empty() ? ""
                                                                                                                 : "1";
        else  // figures as plain numbers, the frequency as its code, as the product gives them
          text = rows->GetRecValue(record(), field);
      }
    }
    value = kor::Variant(text);
  }

  // What the print list's insert callback gives: the product's inserts and
  // report groups as small documents, a page field's value as text.
  void Insert(const std::string& name, kor::Stream& stream) {
    inserts.push_back(name);
    if (SetupList().HasField(name)) {
      stream.Write(SetupList().GetValue(name));
      return;
    }
    stream.Write("{\\rtf1\\ansi\\pard INNSATT-" + name + "\\par}");
  }

  // The pages of a product's letter with a case in them: the bank account of
  // type 1 with its rates, a portfolio of an account and a fund, a budget of
  // one post.
  void LoadLetterCase(const std::string& product) {
    ResetSetupList();
    pages.clear();
    LoadProduct(product);
    if (product == "Bankinnskudd") {
      TPageSetup* rates = SetupList().FindPage("InskKntRnt");
      ASSERT_NE(rates, nullptr);
      ASSERT_TRUE(rates->LoadSection(DataFile("knttype.1"), "KntTypeRnt"));
      SetValue("Kontotype", "H\xF8yrentekonto");
    }
    if (product == "SparePorteF\xF8lje") {
      SetValue("Kontotype#0", "H\xF8yrentekonto");
      SetValue("INNGSALD#0", "20000");
      SetValue("SPBELOP#0", "1000");
      TPageSetup* funds = SetupList().FindPage("Portef\xF8ljeAksjer");
      funds->SetValue("Aksje#0", "Norgesfond");
      funds->SetValue("SPBELOP#0", "500");
    }
    if (product == "Budsjett") {
      SetValue("BELOPTXT#0", "L\xF8nn");
      SetValue("SPBELOP#0", "30000");
      SetValue("FRADTO#0", "01.01.2027");
    }
  }

  // The merged letter as RTF.
  std::string Merge(const std::string& templ) { return MergeFile(DataFile(templ)); }
  // The letter in the file `path` merged, its links found beside it.
  std::string MergeFile(const std::string& path) {
    asked.clear();
    unknown.clear();
    inserts.clear();
    report::TRtfExtended engine;
    engine.OnGetValue = [this](const std::string& name, kor::Variant& value) { MergeValue(name, value); };
    engine.OnMergeRtfStream = [this](const std::string& name, kor::Stream& stream) { Insert(name, stream); };
    kor::MemoryStream target;
    engine.ConvertFile(path, target);
    return target.Data();
  }

  // The text of a merged letter as the document builder reads it to print
  // it on paper and in the preview, each Unicode letter as drawn; a
  // non-breaking blank reads as a blank, whether written as a byte or "\~".
  static std::string PaperText(const std::string& rtf) {
    kor::MemoryStream stream(rtf);
    report::TRTFDocumentBuilder builder;
    std::string text = rtf::test::DocumentText(*builder.BuildDocument(stream), rtf::test::TextReading::Letters);
    std::replace(text.begin(), text.end(), '\xA0', ' ');
    return text;
  }

  // unrtf writes Latin-1 or UTF-8 depending on its version: either form counts.
  static bool HasText(const std::string& text, const std::string& expected) {
    return text.find(expected) != std::string::npos || text.find(kor::Win1252ToUtf8(expected)) != std::string::npos;
  }

  std::string Unrtf(const std::string& rtf, const std::string& name) {
    std::string file = (folder / (name + ".rtf")).string();
    app::testfiles::Write(file, rtf);
    return Capture("unrtf --text '" + file + "' 2>/dev/null");
  }

  std::string Pdf(const std::string& rtf, const std::string& name) {
    std::string rtfFile = (folder / (name + ".rtf")).string(), pdfFile = (folder / (name + ".pdf")).string();
    app::testfiles::Write(rtfFile, rtf);
    EXPECT_EQ(RTFfileToPDFfile(rtfFile.c_str(), pdfFile.c_str(), "[EmbedFonts]\rFonts=Interleaved"), 0);
    EXPECT_EQ(std::system(("qpdf --check '" + pdfFile + "' >/dev/null 2>&1").c_str()), 0) << name;
    return Capture("pdftotext '" + pdfFile + "' - 2>/dev/null");
  }

  void ExpectNoMergeLanguageLeft(const std::string& text) {
    for (const char* left : {"@IF", "@BEGIN", "@END", "@ELSE", "@INSERT", "{", "}"})
      EXPECT_EQ(text.find(left), std::string::npos) << left << " in:\n" << text;
  }
};

TEST_F(LetterMerge, EveryBankLetterAsksOnlyForKnownNamesAndReadsBack) {
  LoadProduct("Bankinnskudd");
  extraKnown = {"SPAREMAAL"};  // the target saving prints the same letters
  // The account type of letter 1 with its rates from its file.
  TPageSetup* rates = SetupList().FindPage("InskKntRnt");
  ASSERT_NE(rates, nullptr);
  ASSERT_TRUE(rates->LoadSection(DataFile("knttype.1"), "KntTypeRnt"));
  SetValue("Kontotype", "H\xF8yrentekonto");
  for (int n = 0; n <= 9; ++n) {
    std::string templ = "Konto-" + std::to_string(n) + ".doc";
    SCOPED_TRACE(templ);
    std::string rtf = Merge(templ);
    ASSERT_FALSE(rtf.empty());
    EXPECT_TRUE(unknown.empty()) << Join(unknown, ",");
    EXPECT_EQ(inserts, (std::vector<std::string>{"BREVTEKST", "Resultater", "Brevgraf"}));
    // unrtf drops merged letters outside ASCII; the PDF keeps them.
    std::string text = Unrtf(rtf, "konto" + std::to_string(n)) + Pdf(rtf, "konto" + std::to_string(n));
    for (const char* wanted : {"Penvik Sparebank", "Ola Nordmann", "0368 Oslo", "14. desember 2026",
                               "Du starter med kr 10.000,00", "INNSATT-Brevgraf", "INNSATT-Resultater",
                               "Kari Nordmann", "fram til \xE5 h\xF8re fra deg",
                               "Beregningen g\xE5r fram til og med 13.12.2036."})
      EXPECT_TRUE(HasText(text, wanted)) << wanted << " in:\n" << text;
    EXPECT_EQ(text.find("tom konto"), std::string::npos) << "the other branch of the start balance";
    ExpectNoMergeLanguageLeft(text);
    if (n == 1) {
      EXPECT_TRUE(HasText(text, "2,75 prosent fra kr 100.000")) << text;
    }
  }
}

// A text's words, one a line (a difference shows as the lines that differ).
std::string WordLines(const std::string& text) {
  std::string lines;
  for (char c : Flat(text)) lines += c == ' ' ? '\n' : c;
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

TEST_F(LetterMerge, TheOtherProductsLettersAskOnlyForKnownNames) {
  struct Case {
    const char* product;
    const char* templ;
    std::vector<std::string> inserts;
    std::vector<std::string> wanted;
  } cases[] = {
      {"Aksjefondsparing",
       "Fondsbrev.rtf",
       {"BREVTEKST", "Resultater", "Brevgraf"},
       {"Du har fondsandeler for kr 10.000,00", "500,00", "5,00 prosent"}},
      {"SparePorteF\xF8lje",
       "Portefoljebrev.rtf",
       {"BREVTEKST", "Resultater", "Brevgraf", "ProduktDetaljer"},
       {"Konto: H\xF8yrentekonto, startsaldo kr 20.000,00, innskudd kr 1.000,00", "Fond: Norgesfond",
        "INNSATT-ProduktDetaljer"}},
      {"Budsjett",
       "Budsjettbrev.rtf",
       {"BREVTEKST", "Resultater"},
       {"L\xF8nn: kr 30.000,00 hver m\xE5ned fra 01.01.2027."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    LoadLetterCase(c.product);
    std::string rtf = Merge(c.templ);
    ASSERT_FALSE(rtf.empty());
    EXPECT_TRUE(unknown.empty()) << Join(unknown, ",");
    EXPECT_EQ(inserts, c.inserts);
    std::string text = Unrtf(rtf, c.templ) + Pdf(rtf, c.templ);
    for (const std::string& wanted : c.wanted) EXPECT_TRUE(HasText(text, wanted)) << wanted << " in:\n" << text;
    EXPECT_NE(text.find("Penvik Sparebank"), std::string::npos);
    ExpectNoMergeLanguageLeft(text);
  }
}

// Every report group a letter inserts is a group of the product's print
// setups, so the print list finds it.
TEST_F(LetterMerge, TheInsertedResultsAreAReportGroupOfEveryProduct) {
  for (const Product& p : walk.Products()) {
    std::vector<std::string> reports = walk.GroupReports(p.name, "Resultater");
    EXPECT_EQ(reports, std::vector<std::string>{"pnMainCalc"}) << p.name;
  }
}

TEST_F(LetterMerge, ALetterConvertsToAPdfThatReadsBack) {
  LoadProduct("Bankinnskudd");
  std::string text = Pdf(Merge("Konto-0.doc"), "konto0");
  for (const char* wanted : {"Penvik Sparebank", "Ola Nordmann", "Du starter med kr 10.000,00", "INNSATT-Brevgraf"})
    EXPECT_TRUE(HasText(text, wanted)) << wanted << " in:\n" << text;
}

}  // namespace
}  // namespace penvik::testing

namespace penvik::testing {
namespace {

// Every letter the program ships, saved again as RTF by LibreOffice as an
// office saves it over the shipped one: LibreOffice writes each \xE6, \xF8 and
// \xE5 as a Unicode letter with the byte readers without Unicode print in
// its place (\\u229\\'e5). The merge split the two around its blocks and
// conditions: the account letter printed "\xE5\xE5\xE5\xE5\xE9eregningen g\xE5r
// fram ..." on paper and "\xE5\xE5\xE9Beregningen ..." in the PDF. Each prints
// word for word as the shipped letter, on paper (as the document builder
// reads it to print and preview it) and in libpagrin.so's PDF.
TEST_F(LetterMerge, EveryLetterSavedByLibreOfficePrintsWordForWordAsTheShippedOne) {
  const fs::path office = folder / "office";
  fs::create_directories(office);
  std::string convert =
      std::string(PENVIK_SCRIPTS_DIR) + "/office-convert 'rtf:Rich Text Format' '" + office.string() + "'";
  std::vector<fs::path> shipped;
  for (const fs::directory_entry& file : fs::directory_iterator(PENVIK_APP_DATA))
    if (file.path().extension() == ".rtf" || file.path().extension() == ".doc") {
      shipped.push_back(file.path());
      convert += " '" + file.path().string() + "'";
    }
  const int status = std::system(convert.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "LibreOffice is not installed";
  ASSERT_EQ(status, 0) << convert;
  // LibreOffice names what it saves ".rtf"; the office keeps the letter's name.
  for (const fs::path& file : shipped)
    if (file.extension() == ".doc")
      fs::rename(office / fs::path(file.filename()).replace_extension(".rtf"), office / file.filename());
  ASSERT_NE(app::testfiles::ReadAll((office / "Konto-0.doc").string()).find("m\\u229\\'e5ned"), std::string::npos)
      << "LibreOffice wrote the letters' \xE5 otherwise";
  const std::pair<const char*, std::vector<std::string>> products[] = {
      {"Bankinnskudd",
       {"Konto-0.doc", "Konto-1.doc", "Konto-2.doc", "Konto-3.doc", "Konto-4.doc", "Konto-5.doc", "Konto-6.doc",
        "Konto-7.doc", "Konto-8.doc", "Konto-9.doc"}},
      {"Aksjefondsparing", {"Fondsbrev.rtf"}},
      {"SparePorteF\xF8lje", {"Portefoljebrev.rtf"}},
      {"Budsjett", {"Budsjettbrev.rtf"}},
  };
  for (const auto& [product, letters] : products) {
    LoadLetterCase(product);
    for (const std::string& letter : letters) {
      SCOPED_TRACE(letter);
      const std::string asShipped = Merge(letter), asSaved = MergeFile((office / letter).string());
      ASSERT_FALSE(asShipped.empty());
      ASSERT_FALSE(asSaved.empty());
      const std::string paper = WordLines(PaperText(asShipped));
      EXPECT_NE(paper.find("Nordmann"), std::string::npos) << paper;
      EXPECT_EQ(WordLines(PaperText(asSaved)), paper) << "on paper";
      EXPECT_EQ(WordLines(Pdf(asSaved, "saved")), WordLines(Pdf(asShipped, "shipped"))) << "in the PDF";
    }
  }
}

// The same through libpagrin.so: the letters of a table of LibreOffice's
// and other writers' Unicode letters and of deleted runs around the merge
// language's commands print as each letter reads.
TEST_F(LetterMerge, UnicodeLettersAndDeletedRunsAroundCommandsPrintAsTheLetterReadsInThePdf) {
  const auto values = MergeCommandLetterValues();
  for (const auto& [body, expected] : LettersAroundMergeCommands()) {
    std::string printed;
    try {
      report::TRtfExtended engine;
      engine.OnGetValue = [&](const std::string& name, kor::Variant& value) {
        for (const auto& [known, text] : values)
          if (known == name) value = kor::Variant(text);
      };
      kor::MemoryStream source("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard [" + body + "]\\par}"), target;
      engine.Convert(source, target);
      printed = Flat(Pdf(target.Data(), "brev"));
    } catch (const std::exception& e) {
      printed = e.what();
    }
    while (!printed.empty() && printed.back() == ' ') printed.pop_back();
    EXPECT_EQ(printed, kor::Win1252ToUtf8("[" + expected + "]")) << body;
  }
}

}  // namespace
}  // namespace penvik::testing
