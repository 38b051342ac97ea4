// The letter templates merged by the merge engine with the values of the
// pages they are printed with: every merge name and every insert they ask
// for is one the product knows, nothing of the merge language is left in
// the letter, and the letter reads back (unrtf) and converts to a PDF that
// qpdf accepts and pdftotext reads.
#include <filesystem>
#include <map>
#include <set>

#include "testsupport/gfx/CommandOutput.h"
#include "app/tests/DataFixture.h"
#include "library/text/KorText.h"
#include "report/merge/RtfExtended.h"
#include "library/core/Stream.h"
#include "testsupport/app/TestFiles.h"
#include "library/text/Win1252.h"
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

  // The merged letter as RTF.
  std::string Merge(const std::string& templ) {
    asked.clear();
    unknown.clear();
    inserts.clear();
    report::TRtfExtended engine;
    engine.OnGetValue = [this](const std::string& name, kor::Variant& value) { MergeValue(name, value); };
    engine.OnMergeRtfStream = [this](const std::string& name, kor::Stream& stream) { Insert(name, stream); };
    kor::MemoryStream target;
    engine.ConvertFile(DataFile(templ), target);
    return target.Data();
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
    ResetSetupList();
    pages.clear();
    LoadProduct(c.product);
    if (std::string(c.product) == "SparePorteF\xF8lje") {
      SetValue("Kontotype#0", "H\xF8yrentekonto");
      SetValue("INNGSALD#0", "20000");
      SetValue("SPBELOP#0", "1000");
      TPageSetup* funds = SetupList().FindPage("Portef\xF8ljeAksjer");
      funds->SetValue("Aksje#0", "Norgesfond");
      funds->SetValue("SPBELOP#0", "500");
    }
    if (std::string(c.product) == "Budsjett") {
      SetValue("BELOPTXT#0", "L\xF8nn");
      SetValue("SPBELOP#0", "30000");
      SetValue("FRADTO#0", "01.01.2027");
    }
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
