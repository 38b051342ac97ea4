// Printouts a bank sends: each product with realistic figures (start
// 01.01.2027, 25.000, 1.500 a month, ten years, 3,5 %), every print entry
// saved as PDF through the main window and read back as the customer reads it.
#include "app/internet/KorInternet.h"
#include "app/main/Main.h"
#include "app/rtfui/RtfPreview.h"
#include "app/tests/PrintoutsFixture.h"
#include "app/rtfui/RtfPreview.h"
#include "platform/gfx/CairoCanvas.h"
#include "platform/gfx/RecordingCanvas.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "report/document/DocumentBuilder.h"
#include "report/merge/RtfExtended.h"
#include "library/script/ScriptHost.h"
#include "testsupport/app/ChartFiles.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/sys/CupsScheduler.h"
#include "testsupport/sys/MeasuredChild.h"
#include "testsupport/sys/DesktopLocale.h"
#include "testsupport/sys/ProcessLog.h"
#include "testsupport/sys/SmallFileSystem.h"
#include "platform/sys/PrintQueues.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>
#include "testsupport/sys/PlainNumber.h"
#include "testsupport/rtf/WordFieldCodes.h"

namespace penvik::testing {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A word of a PDF page as pdftotext -bbox places it, in points from the top left.
struct Word {
  int page = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;  // UTF-8
};

std::vector<Word> PdfWords(const std::string& file) {
  std::vector<Word> words;
  const std::string xml = platform::testing::Capture("pdftotext -bbox '" + file + "' - 2>/dev/null");
  static const std::regex kWord(
      "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  int page = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kWord); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m.str(0) == "<page ") {
      ++page;
      continue;
    }
    std::string text = m.str(5);
    for (auto [entity, c] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
      text = kor::ReplaceText(entity, c, text);
    words.push_back(
        {page, PlainNumber(m.str(1)), PlainNumber(m.str(2)), PlainNumber(m.str(3)), PlainNumber(m.str(4)), text});
  }
  return words;
}

// A PDF page as poppler draws it at 72 dpi: a pixel a point.
QImage PdfPageImage(const std::string& file, int page) {
  const std::string png = file + "-" + std::to_string(page);
  platform::testing::Capture("pdftoppm -r 72 -png -singlefile -f " + std::to_string(page) + " -l " +
                             std::to_string(page) + " '" + file + "' '" + png + "'");
  return QImage(QString::fromStdString(png + ".png"));
}

// The colour of a point of a PDF page (points from the top left).
QColor PdfPixel(const std::string& file, int page, double x, double y) {
  const QImage image = PdfPageImage(file, page);
  return image.isNull() ? QColor() : image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

// The n-th word (from 0) of a PDF with this text.
Word NthWord(const std::vector<Word>& words, const std::string& text, int n) {
  for (const Word& w : words)
    if (w.text == text && n-- == 0) return w;
  return {};
}

bool Overlap(const Word& a, const Word& b) {
  return a.page == b.page && a.x0 < b.x1 - 0.2 && b.x0 < a.x1 - 0.2 && a.y0 < b.y1 - 0.2 && b.y0 < a.y1 - 0.2;
}

// A column-header row of a report table as the RTF writes it: each cell's
// left and right edge on the page (points) and its text (UTF-8).
struct HeaderCell {
  double left = 0, right = 0;
  std::string text;
  bool bordered = true;
};
using HeaderRow = std::vector<HeaderCell>;

// The plain text of a cell's RTF.
std::string CellText(const std::string& rtf) {
  std::string text;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{' || c == '}' || c == '\r' || c == '\n') continue;
    if (c != '\\') {
      text += c;
      continue;
    }
    if (i + 1 < rtf.size() && std::string("\\{}").find(rtf[i + 1]) != std::string::npos) {
      text += rtf[++i];
    } else if (i + 3 < rtf.size() && rtf[i + 1] == '\'') {
      text += static_cast<char>(std::stoi(rtf.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      std::size_t end = i + 1;
      while (end < rtf.size() && (std::isalpha(static_cast<unsigned char>(rtf[end])) || rtf[end] == '-' ||
                                  std::isdigit(static_cast<unsigned char>(rtf[end]))))
        ++end;
      if (rtf.compare(i, 4, "\\par") == 0 && (end - i) == 4) text += ' ';
      if (end < rtf.size() && rtf[end] == ' ') ++end;
      i = end - 1;
    }
  }
  return kor::Win1252ToUtf8(kor::TrimText(text));
}

// The plain texts of a table row's cells, from its RTF between \trowd and \row.
std::vector<std::string> RowCellTexts(const std::string& row) {
  std::vector<std::string> texts;
  std::size_t content = row.find("\\intbl") + 6;
  for (std::size_t next; (next = row.find("\\cell ", content)) != std::string::npos; content = next + 6)
    texts.push_back(CellText(row.substr(content, next - content)));
  return texts;
}

std::vector<HeaderRow> HeaderRows(const std::string& rtf) {
  std::vector<HeaderRow> rows;
  double margin = 1417;
  static const std::regex kMargin("\\\\margl(-?[0-9]+)"), kCellx("\\\\cellx(-?[0-9]+)");
  std::size_t at = 0;
  while ((at = rtf.find("\\trowd", at)) != std::string::npos) {
    const std::size_t end = rtf.find("\\row", at);
    if (end == std::string::npos) break;
    std::smatch m;
    const std::string before = rtf.substr(0, at);
    for (auto it = std::sregex_iterator(before.begin(), before.end(), kMargin); it != std::sregex_iterator(); ++it)
      margin = PlainNumber((*it)[1]);
    const std::string row = rtf.substr(at, end - at);
    at = end;
    if (row.find("\\trhdr") == std::string::npos) continue;
    HeaderRow cells;
    double left = margin / 20.0;
    std::size_t definition = 0;
    for (auto it = std::sregex_iterator(row.begin(), row.end(), kCellx); it != std::sregex_iterator(); ++it) {
      const double right = (margin + PlainNumber((*it)[1])) / 20.0;
      // A cell without borders is the spacer before a table set beside: that table is not this one.
      const bool bordered = row.substr(definition, it->position() - definition).find("\\clbrdr") != std::string::npos;
      cells.push_back({left, right, "", bordered});
      left = right;
      definition = it->position() + it->length();
    }
    const std::vector<std::string> texts = RowCellTexts(row);
    for (std::size_t c = 0; c < std::min(cells.size(), texts.size()); ++c) cells[c].text = texts[c];
    const auto spacer = std::find_if(cells.begin(), cells.end(), [](const HeaderCell& c) { return !c.bordered; });
    cells.erase(spacer, cells.end());
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Every column-header row of a printed document: each heading has a text,
// its words lie inside its cell, and no two words of the row overlap.
void CheckHeadings(const std::string& entry, const std::string& rtf, const std::vector<Word>& words) {
  for (const HeaderRow& row : HeaderRows(rtf)) {
    std::string shown;
    for (const HeaderCell& cell : row) shown += "[" + cell.text + "]";
    SCOPED_TRACE(entry + ": " + shown);
    for (const HeaderCell& cell : row) EXPECT_FALSE(cell.text.empty()) << "a column without a heading";
    // Each place the row is printed: where its first word stands in its cell.
    const std::string first = WordsOf(row[0].text).empty() ? "" : WordsOf(row[0].text)[0];
    int found = 0;
    for (const Word& anchor : words) {
      if (anchor.text != first || anchor.x0 < row[0].left - 1 || anchor.x0 > row[0].right) continue;
      std::vector<std::pair<const HeaderCell*, const Word*>> placed;
      bool complete = true;
      for (const HeaderCell& cell : row)
        for (const std::string& w : WordsOf(cell.text)) {
          const Word* best = nullptr;
          for (const Word& word : words) {
            const bool taken = std::any_of(placed.begin(), placed.end(), [&](auto& p) { return p.second == &word; });
            if (!taken && word.page == anchor.page && word.text == w && word.y0 > anchor.y0 - 20 &&
                word.y0 < anchor.y0 + 30 && (!best || std::abs(word.x0 - cell.left) < std::abs(best->x0 - cell.left)))
              best = &word;
          }
          complete = complete && best;
          if (best) placed.emplace_back(&cell, best);
        }
      if (!complete) continue;
      ++found;
      for (const auto& [cell, word] : placed) {
        EXPECT_GE(word->x0, cell->left - 0.5) << word->text << " passes the left edge of its cell";
        EXPECT_LE(word->x1, cell->right + 0.5) << word->text << " passes the right edge of its cell";
      }
      for (std::size_t a = 0; a < placed.size(); ++a)
        for (std::size_t b = a + 1; b < placed.size(); ++b)
          EXPECT_FALSE(Overlap(*placed[a].second, *placed[b].second))
              << placed[a].second->text << " over " << placed[b].second->text;
    }
    EXPECT_GT(found, 0) << "the heading row is not in the PDF";
  }
}

struct Office : Printouts {
  // The customer, typed on the print page as the office does before printing.
  void Customer() {
    form->ShowPage(app::pgPrint);
    Pump();
    TypeInto("Mottaker", "KUNDENAVN", "Ola Nordmann");
    form->ShowPage(app::pgInput);
    Pump();
  }
  // The bank account of the customer: 25.000 at the start, 1.500 a month, 3,5 %.
  void BankCase() {
    Start();
    Customer();
    ShowTab("Konto");
    TypeInto("InskKntStart", "STARTDTO", "01012027");
    TypeInto("InskKntStart", "INNGSALD", "25000");
    ShowTab("Rentesatser");
    Choose("InskKntRnt", "RENTE#0", "3,5");
    ShowTab("Innskudd/uttak");
    TypeIntoRecord("InskKntSpar", 0, "FRADTO", "01012027");
    TypeIntoRecord("InskKntSpar", 0, "SPBELOP", "1500");
    ShowTab("Konto");
  }
  // A bank account from `start` with `opening` on it and `amount` put in
  // (or taken out) every month from the start.
  void AccountCase(const std::string& start, const std::string& opening, const std::string& amount) {
    Start();
    Customer();
    ShowTab("Konto");
    TypeInto("InskKntStart", "STARTDTO", start);
    TypeInto("InskKntStart", "INNGSALD", opening);
    ShowTab("Innskudd/uttak");
    TypeIntoRecord("InskKntSpar", 0, "FRADTO", start);
    TypeIntoRecord("InskKntSpar", 0, "SPBELOP", amount);
  }
  // An account that starts empty and is taken 500 from a month: in minus, with debit interest.
  void OverdraftCase() { AccountCase("01012027", "0", "-500"); }
  void SavingsAccountCase() {
    BankCase();
    Choose("InskKntStart", "Kontotype", "Sparekonto");
  }
  void TargetCase() {
    Start();
    Customer();
    Choose("M\xE5lsparing");
    ShowTab("M\xE5l");
    TypeInto("InskKntStart", "STARTDTO", "01012027");
    TypeInto("InskKntStart", "INNGSALD", "25000");
    TypeInto("InskKntStart", "SPAREMAAL", "250000");
    ShowTab("Rentesatser");
    Choose("InskKntRnt", "RENTE#0", "3,5");
    ShowTab("M\xE5l");
  }
  void FundCase() {
    Start();
    Customer();
    Choose("Aksjefondsparing");
    TypeInto("AksjeInput", "FONDSNAVN", "Norgesfond");
    TypeInto("AksjeInput", "STARTDTO", "01012027");
    TypeInto("AksjeInput", "INNGSALD", "25000");
    TypeInto("AksjeInput", "SPBELOP", "1500");
    TypeInto("AksjeInput", "AVKASTNING", "3,5");
  }
  // A portfolio of one fund: 25.000 and 1.500 a month at `yearlyReturn` %.
  void FundPortfolioCase(const std::string& yearlyReturn) {
    EmptyPortfolio();
    TypeIntoRecord(kFunds, 0, "Aksje", "Norgesfond");
    TypeIntoRecord(kFunds, 0, "INNGSALD", "25000");
    TypeIntoRecord(kFunds, 0, "SPBELOP", "1500");
    TypeIntoRecord(kFunds, 0, "AVKASTNING", yearlyReturn);
  }
  // Two accounts and a fund: a tiered Høyrentekonto, a Sparekonto and a fund.
  // A portfolio from 01.01.2027 with nothing in it yet.
  void EmptyPortfolio() {
    Start();
    Customer();
    Choose(kPortfolio);
    TypeInto("PorteF\xF8ljeStartSlutt", "StartDto", "01012027");
  }
  void PortfolioCase() {
    EmptyPortfolio();
    Choose(kAccounts, "Kontotype#0", "H\xF8yrentekonto");
    TypeIntoRecord(kAccounts, 0, "INNGSALD", "150000");
    TypeIntoRecord(kAccounts, 0, "SPBELOP", "1000");
    Choose(kAccounts, "Kontotype#1", "Sparekonto");
    TypeIntoRecord(kAccounts, 1, "INNGSALD", "25000");
    TypeIntoRecord(kAccounts, 1, "SPBELOP", "1500");
    TypeIntoRecord(kFunds, 0, "Aksje", "Norgesfond");
    TypeIntoRecord(kFunds, 0, "INNGSALD", "25000");
    TypeIntoRecord(kFunds, 0, "SPBELOP", "500");
  }
  using ProductCase = void (Office::*)();
  static std::vector<std::pair<std::string, ProductCase>> Cases() {
    return {{"bank", &Office::BankCase},     {"spare", &Office::SavingsAccountCase},
            {"maal", &Office::TargetCase},   {"fond", &Office::FundCase},
            {"portf", &Office::PortfolioCase}, {"bud", &Office::BudgetCase}};
  }
  // The main window closed; the next case starts it afresh.
  void Restart() {
    pdfs.clear();
    pages.clear();
    form.reset();
    penvik::ResetSetupList();
  }
  void BudgetCase() {
    Start();
    Customer();
    Choose("Budsjett");
    TypeInto("Start", "STARTDTO", "01012027");
    const char* posts[][2] = {{"L\xF8nn", "32000"}, {"Husleie", "-12000"}, {"Mat", "-6000"}, {"Sparing", "-1500"}};
    for (int r = 0; r < 4; ++r) {
      TypeIntoRecord("InnUt", r, "BELOPTXT", posts[r][0]);
      TypeIntoRecord("InnUt", r, "SPBELOP", posts[r][1]);
    }
  }
};

// A product's case, a test for each product: every entry of one product
// printed twice over takes a while under the sanitizers.
struct EachProduct : Office, ::testing::WithParamInterface<std::string> {
  void ProductCase() {
    for (const auto& [name, setup] : Cases())
      if (name == GetParam()) (this->*setup)();
  }
};

std::string ProductName(const ::testing::TestParamInfo<std::string>& product) { return product.param; }

// Every print entry of every product: each table heading has its text, fits
// its cell and overlaps no other heading.
TEST_P(EachProduct, EveryTableHeadingFitsItsCell) {
  ProductCase();
  const std::map<std::string, std::string> rtfs = PrintEveryEntry(".rtf");
  PrintEveryEntry();
  ASSERT_EQ(rtfs.size(), pdfs.size());
  for (const auto& [caption, rtf] : rtfs) CheckHeadings(Utf8(caption), rtf, PdfWords(pdfs[caption]));
  EXPECT_THAT(Messages(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(ByProduct, EachProduct, ::testing::Values("bank", "spare", "maal", "fond", "portf", "bud"),
                         ProductName);

// The words of the first line of a printed text that begins with `first`.
std::vector<std::string> LineStarting(const std::string& text, const std::string& first) {
  for (const std::string& line : Lines(text))
    if (line.rfind(first, 0) == 0) return WordsOf(line);
  return {};
}

// "Kontoer og fond": the tables of accounts and funds leave out the columns
// nobody gave a value, and their headings stand apart, inside the table.
TEST_F(Office, TheTablesOfAccountsAndFundsHaveReadableHeadings) {
  PortfolioCase();
  const std::string entry = "Kontoer og fond";
  const std::string text = PrintEveryEntry()[entry];
  const std::vector<Word> words = PdfWords(pdfs[entry]);
  const auto at = [&](const std::string& w) {
    auto found = std::find_if(words.begin(), words.end(), [&](const Word& x) { return x.text == Utf8(w); });
    return found == words.end() ? Word{} : *found;
  };
  for (auto [left, right] : {std::pair{"Startsaldo", "Sparebel\xF8p"}, {"Startverdi", "Sparebel\xF8p"}}) {
    SCOPED_TRACE(left);
    ASSERT_FALSE(at(left).text.empty()) << text;
    EXPECT_LT(at(left).x1, at(right).x0) << text;
  }
  // The table is 16,7 cm wide from the left margin.
  const double tableRight = 1417 / 20.0 + 16.7 / 2.54 * 72;
  for (const Word& w : words) EXPECT_LE(w.x1, tableRight) << w.text;
  for (const char* empty : {"Sparem\xE5l", "Til dato", "Fra dato"})
    EXPECT_EQ(Flat(text).find(Utf8(empty)), std::string::npos) << empty << " in:\n" << text;
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Hvert produkt" and "Verdi per produkt" head each product's column by its
// name, on paper and on the calculation page, and the sum column by "Sum".
TEST_F(Office, TheProductsColumnsAreHeadedByTheirNames) {
  PortfolioCase();
  const std::vector<std::string> headings = {"Dato", "H\xC3\xB8yrentekonto", "Sparekonto", "Norgesfond", "Sum"};
  std::map<std::string, std::string> texts = PrintEveryEntry();
  EXPECT_EQ(LineStarting(texts["Kontoer og fond"], "Dato"), headings) << texts["Kontoer og fond"];
  const std::string course = texts["Forl\xF8p"];
  const std::size_t values = course.find("Verdi per produkt");
  ASSERT_NE(values, std::string::npos) << course;
  EXPECT_EQ(LineStarting(course.substr(values), "Dato"), headings) << course.substr(values);
  EXPECT_EQ(course.find("produkt / sum"), std::string::npos);
  form->ShowPage(app::pgReports);
  Pump();
  for (const char* tab : {"Hvert produkt", "Verdi per produkt"}) {
    SCOPED_TRACE(tab);
    for (int t = 0; t < form->tsReports->count(); ++t)
      if (form->tsReports->tabText(t).toStdString() == tab)
        QTest::mouseClick(form->tsReports, Qt::LeftButton, {}, form->tsReports->tabRect(t).center());
    Pump();
    std::vector<std::string> shown;
    for (int c = 0; c < form->grReports->ColCount(); ++c)
      if (form->grReports->IsColumnVisible(c)) shown.push_back(Utf8(form->grReports->GetCell(c, 0)));
    EXPECT_EQ(shown, headings);
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// A year row of a course month by month is a sum row on paper: shaded and
// bold, where the month before it is plain.
TEST_F(Office, TheYearRowsOfACourseMonthByMonthAreSumRows) {
  struct Case {
    void (Office::*setup)();
    std::string entry, yearDeposits, monthDeposits;
  } cases[] = {{&Office::BankCase, "Forl\xF8p m\xE5ned for m\xE5ned", "18.000,00", "1.500,00"},
               {&Office::FundCase, "Forl\xF8p", "18.000,00", "1.500,00"},
               {&Office::PortfolioCase, "Forl\xF8p", "36.000,00", "3.000,00"}};
  for (const Case& c : cases) {
    (this->*c.setup)();
    std::map<std::string, std::string> texts = PrintEveryEntry();
    std::string entry = c.entry;
    SCOPED_TRACE(entry);
    ASSERT_EQ(pdfs.count(entry), 1u);
    const std::vector<Word> words = PdfWords(pdfs[entry]);
    const Word year = NthWord(words, c.yearDeposits, 0), month = NthWord(words, c.monthDeposits, 0);
    ASSERT_FALSE(year.text.empty()) << texts[entry];
    // Inside the cell, left of its right-aligned amount.
    const QColor yearShade = PdfPixel(pdfs[entry], year.page, year.x0 - 4, (year.y0 + year.y1) / 2);
    const QColor monthShade = PdfPixel(pdfs[entry], month.page, month.x0 - 4, (month.y0 + month.y1) / 2);
    EXPECT_NEAR(yearShade.red(), 234, 8) << yearShade.name().toStdString();
    EXPECT_GT(monthShade.red(), 246) << monthShade.name().toStdString();
    const std::string xml = platform::testing::Capture("pdftohtml -xml -i -stdout '" + pdfs[entry] + "' 2>/dev/null");
    // The year's deposits in a bold face (the month's running total of the same figure is not).
    const std::regex amount("font=\"([0-9]+)\"[^>]*>(<b>)?" + kor::ReplaceText(".", "\\.", c.yearDeposits) + "<");
    bool bold = false;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), amount); it != std::sregex_iterator(); ++it) {
      std::smatch font;
      const std::regex fontEntry("<fontspec id=\"" + (*it)[1].str() + "\"[^>]*family=\"([^\"]*)\"");
      if (std::regex_search(xml, font, fontEntry) && font.str(1).find("Bold") != std::string::npos) bold = true;
    }
    EXPECT_TRUE(bold) << xml.substr(0, 2000);
    Restart();
  }
}

// Two tables set side by side: nothing is painted between their title rows.
TEST_F(Office, NothingIsPaintedBetweenTablesSideBySide) {
  BankCase();
  PrintEveryEntry();
  const std::string entry = "Sammendrag av beregningen";
  const std::vector<Word> words = PdfWords(pdfs[entry]);
  const Word left = NthWord(words, "Konto", 0), right = NthWord(words, "Resultat", 0);
  ASSERT_FALSE(right.text.empty());
  const double y = (right.y0 + right.y1) / 2;
  // The title rows themselves are shaded; the gap of 0,7 cm before the right one is not.
  EXPECT_LT(PdfPixel(pdfs[entry], right.page, left.x0 - 1, y).red(), 120);
  const QColor gap = PdfPixel(pdfs[entry], right.page, right.x0 - 3.5 - 0.35 / 2.54 * 72, y);
  EXPECT_EQ(gap, QColor(Qt::white)) << gap.name().toStdString();
  EXPECT_THAT(Messages(), IsEmpty());
}

// Input tables print what was typed or chosen: no row for the office's
// name, none for a field left empty, and a choice by its chosen text.
TEST_F(Office, InputTablesPrintWhatWasTypedOrChosen) {
  BankCase();
  std::map<std::string, std::string> texts = PrintEveryEntry();
  const std::string entry = "Inndata";
  const std::vector<Word> words = PdfWords(pdfs[entry]);
  const Word title = NthWord(words, "Konto", 0);
  ASSERT_FALSE(title.text.empty()) << texts[entry];
  for (const Word& w : words) {
    if (w.text == "Sparebank") {
      EXPECT_LT(w.y1, title.y0) << "the office's name inside a table:\n" << texts[entry];
    }
  }
  EXPECT_EQ(texts[entry].find("Kontotype"), std::string::npos) << texts[entry];
  Choose("InskKntStart", "Kontotype", "Sparekonto");
  EXPECT_NE(Flat(PrintEveryEntry()[entry]).find("Kontotype Sparekonto"), std::string::npos);
  Restart();
  FundCase();
  const std::string fund = PrintEveryEntry()["Sammendrag av beregningen"];
  EXPECT_EQ(fund.find("Hopp over"), std::string::npos) << fund;
  EXPECT_NE(Flat(fund).find(Utf8("Hyppighet M\xE5nedlig")), std::string::npos) << fund;
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Inndata" prints every input page the user fills in, the interest rates
// among them: each page of a product's input is a report of its "Inndata",
// and the bank's rate typed on "Rentesatser" is on paper.
TEST_F(Office, TheInputPrintoutShowsEveryPageTheUserFilledIn) {
  SetupWalk walk("Screen.spc");
  for (const Product& p : walk.Products())
    for (const PrintEntry& e : p.print) {
      if (e.name != "Inndata") continue;
      for (const std::string& page : p.pages)
        EXPECT_NE(std::find(e.reports.begin(), e.reports.end(), page), e.reports.end()) << p.name << ": " << page;
    }
  BankCase();
  const std::string text = Flat(PrintEveryEntry()["Inndata"]);
  EXPECT_NE(text.find("Rentesatser"), std::string::npos) << text;
  EXPECT_NE(text.find("Rentesats %"), std::string::npos) << text;
  EXPECT_NE(text.find("3,500"), std::string::npos) << text;
  EXPECT_THAT(Messages(), IsEmpty());
}

// A report or letter of several pages says on every page which office,
// which report and which customer, and which page it is.
TEST_F(Office, EveryPageOfAReportNamesItselfTheCustomerAndItsNumber) {
  struct Case {
    void (Office::*setup)();
    std::vector<std::pair<std::string, std::string>> entries;  // caption, the name on each page
  } cases[] = {{&Office::BankCase, {{"Forl\xF8p m\xE5ned for m\xE5ned", "Forl\xF8p m\xE5ned for m\xE5ned"}}},
               {&Office::PortfolioCase,
                {{"Forl\xF8p", "Forl\xF8p"},
                 {"Kontoer og fond", "Kontoer og fond"},
                 {"Brev om portef\xF8ljen", "Sparing i portef\xF8lje"}}}};
  for (const Case& c : cases) {
    (this->*c.setup)();
    PrintEveryEntry();
    for (const auto& [caption, name] : c.entries) {
      SCOPED_TRACE(caption);
      ASSERT_EQ(pdfs.count(caption), 1u);
      const int count = pages[caption];
      EXPECT_GE(count, 2);
      for (int page = 1; page <= count; ++page) {
        const std::string text = Flat(platform::testing::Capture("pdftotext -f " + std::to_string(page) + " -l " +
                                                                 std::to_string(page) + " '" + pdfs[caption] + "' -"));
        for (const std::string& wanted : {"Side " + std::to_string(page), Utf8(name), std::string("Ola Nordmann"),
                                          std::string("Penvik Sparebank")})
          EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " on page " << page << ":\n" << text;
      }
    }
    Restart();
  }
}

// An amount as a table or a letter writes it ("34.252,74", "155.000") in øre; -1 when the word is none.
long Ore(const std::string& word) {
  static const std::regex kAmount("^-?[0-9]{1,3}(\\.[0-9]{3})*(,[0-9]{2})?$");
  if (!std::regex_match(word, kAmount)) return -1;
  const std::string digits = kor::ReplaceText(".", "", word);
  const std::size_t comma = digits.find(',');
  const long kroner = std::stol(digits.substr(0, comma));
  return kroner * 100 + (comma == std::string::npos ? 0 : std::stol(digits.substr(comma + 1)));
}

// The amounts of a text, in øre ("kr 25.000,50" is 2500050).
std::vector<long> Amounts(const std::string& text) {
  std::vector<long> amounts;
  static const std::regex kAmount("kr ([0-9.]+(,[0-9]{2})?)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kAmount); it != std::sregex_iterator(); ++it)
    amounts.push_back(Ore((*it)[1].str()));
  return amounts;
}

// Each letter states the saving in a full sentence (amount, how often, from
// when), the budget letter its posts, the portfolio letter every tier of a
// tiered account, and the figures of the result add up to the øre.
TEST_F(Office, TheLettersStateTheSavingAndFiguresThatAddUp) {
  struct Case {
    void (Office::*setup)();
    std::string entry;
    std::vector<std::string> sentences;
    std::string sum;  // a sentence whose amounts add up: all but the last make the last
  } cases[] = {
      {&Office::BankCase,
       "Brev til kunde",
       {"Du setter inn kr 1.500,00 hver m\xE5ned fra 01.01.2027."},
       "Startsaldoen p\xE5 kr .*? ved slutten av perioden"},
      {&Office::SavingsAccountCase,
       "Brev til kunde",
       {"Sparing p\xE5 Sparekonto", "Du setter inn kr 1.500,00 hver m\xE5ned fra 01.01.2027."},
       "Startsaldoen p\xE5 kr .*? ved slutten av perioden"},
      {&Office::TargetCase,
       "Brev til kunde",
       {"Da setter du inn kr INNSKBELOP,00 hver m\xE5ned fra 01.01.2027.", "Renter"},
       "Startsaldoen p\xE5 kr .*? ved slutten av perioden"},
      {&Office::FundCase,
       "Brev om fondssparing",
       {"Du har fondsandeler for kr 25.000,00 per 01.01.2027.",
        "Du kj\xF8per andeler for kr 1.500,00 hver m\xE5ned fra 01.01.2027."},
       "Startverdien p\xE5 kr .*? ved slutten av perioden"},
      {&Office::BudgetCase,
       "Brev om budsjettet",
       {"L\xF8nn: kr 32.000,00 hver m\xE5ned fra 01.01.2027.", "Husleie: kr 12.000,00 hver m\xE5ned fra 01.01.2027.",
        "Mat: kr 6.000,00 hver m\xE5ned fra 01.01.2027.", "Sparing: kr 1.500,00 hver m\xE5ned fra 01.01.2027."},
       ""},
      {&Office::PortfolioCase,
       "Brev om portef\xF8ljen",
       {"Konto: H\xF8yrentekonto, startsaldo kr 150.000,00, innskudd kr 1.000,00 hver m\xE5ned fra 01.01.2027, "
        "rente 1,5 %; 2,75 % fra kr 100.000,00; 3,25 % fra kr 500.000,00; 3,5 % fra kr 1.000.000,00, trinnvis",
        "Konto: Sparekonto, startsaldo kr 25.000,00, innskudd kr 1.500,00 hver m\xE5ned fra 01.01.2027, rente 2 %; "
        "2,5 % fra kr 50.000,00; 3 % fra kr 200.000,00, satsen for det h\xF8yeste trinnet"},
       "Verdien ved slutt er .*?: kr [0-9.]+,[0-9]{2}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    (this->*c.setup)();
    const std::string deposit =
        WithThousands(penvik::SetupList().FindReport("pnMainCalc")->GetValue("InnskBelop"));
    const std::string letter = Flat(PrintEveryEntry()[c.entry]);
    ASSERT_FALSE(letter.empty());
    for (const std::string& sentence : c.sentences) {
      const std::string wanted = Utf8(kor::ReplaceText("INNSKBELOP", deposit, sentence));
      EXPECT_EQ(Count(letter, wanted), 1u) << wanted << " in:\n" << letter;
    }
    if (!c.sum.empty()) {
      std::smatch sum;
      ASSERT_TRUE(std::regex_search(letter, sum, std::regex(Utf8(c.sum)))) << letter;
      const std::vector<long> amounts = Amounts(sum.str());
      ASSERT_GE(amounts.size(), 3u) << sum.str();
      long total = 0;
      for (std::size_t a = 0; a + 1 < amounts.size(); ++a) total += amounts[a];
      EXPECT_EQ(total, amounts.back()) << sum.str();
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// The amounts an office types every day, round ones too, through every
// letter as the office prints it ("Kj\xF8r", saved as PDF): each letter is
// produced and states the amount typed, without a box.
TEST_F(Office, EveryLetterStatesRoundAmounts) {
  struct Amount {
    std::string typed, stated;
    bool minus;
  } amounts[] = {{"99999", "99.999,00", false},       {"100000", "100.000,00", false}, {"150000", "150.000,00", false},
                 {"200000", "200.000,00", false},     {"1000000", "1.000.000,00", false},
                 {"-100000", "100.000,00", true},     {"0,01", "0,01", false}};
  using Typing = std::function<void(Office&, const std::string&)>;
  const Typing deposit = [](Office& o, const std::string& amount) {
    o.ShowTab("Innskudd/uttak");
    o.TypeIntoRecord("InskKntSpar", 0, "SPBELOP", amount);
  };
  struct Letter {
    std::string name;
    void (Office::*setup)();
    std::string accountType, entry;
    Typing type;
    std::string stated, withdrawn;  // the sentence, AMOUNT the amount
    double least;                   // the field's least figure
    bool ore = true;                // false: the field takes whole kroner
  } letters[] = {
      {"bank", &Office::BankCase, "", "Brev til kunde", deposit,
       "Du setter inn kr AMOUNT hver m\xE5ned fra 01.01.2027.", "Du tar ut kr AMOUNT hver m\xE5ned fra 01.01.2027.",
       -1e9},
      {"Sparekonto", &Office::BankCase, "Sparekonto", "Brev til kunde", deposit,
       "Du setter inn kr AMOUNT hver m\xE5ned fra 01.01.2027.", "Du tar ut kr AMOUNT hver m\xE5ned fra 01.01.2027.",
       -1e9},
      {"H\xF8yrentekonto", &Office::BankCase, "H\xF8yrentekonto", "Brev til kunde", deposit,
       "Du setter inn kr AMOUNT hver m\xE5ned fra 01.01.2027.", "Du tar ut kr AMOUNT hver m\xE5ned fra 01.01.2027.",
       -1e9},
      {"M\xE5lsparing", &Office::TargetCase, "", "Brev til kunde",
       [](Office& o, const std::string& amount) { o.TypeInto("InskKntStart", "SPAREMAAL", amount); },
       "Du vil spare opp kr AMOUNT innen", "", 1},
      {"fond", &Office::FundCase, "", "Brev om fondssparing",
       [](Office& o, const std::string& amount) { o.TypeInto("AksjeInput", "INNGSALD", amount); },
       "Du har fondsandeler for kr AMOUNT per 01.01.2027.", "", 0},
      {"portef\xF8lje", &Office::PortfolioCase, "", "Brev om portef\xF8ljen",
       [](Office& o, const std::string& amount) { o.TypeIntoRecord(kAccounts, 1, "SPBELOP", amount); },
       "Konto: Sparekonto, startsaldo kr 25.000,00, innskudd kr AMOUNT hver m\xE5ned fra 01.01.2027,",
       "Konto: Sparekonto, startsaldo kr 25.000,00, uttak kr AMOUNT hver m\xE5ned fra 01.01.2027,", -1e9, false},
      {"budsjett", &Office::BudgetCase, "", "Brev om budsjettet",
       [](Office& o, const std::string& amount) { o.TypeIntoRecord("InnUt", 0, "SPBELOP", amount); },
       "L\xF8nn: kr AMOUNT hver m\xE5ned fra 01.01.2027.", "L\xF8nn: kr AMOUNT hver m\xE5ned fra 01.01.2027.", -1e9,
       false},
  };
  for (const Letter& l : letters) {
    (this->*l.setup)();
    if (!l.accountType.empty()) Choose("InskKntStart", "Kontotype", l.accountType);
    for (const Amount& a : amounts) {
      SCOPED_TRACE(l.name + ": " + a.typed);
      double figure = 0;
      ASSERT_TRUE(kor::TryTextToFloat(a.typed, figure));
      if (figure < l.least || (!l.ore && figure != std::round(figure))) continue;
      l.type(*this, a.typed);
      const std::string letter = Flat(PrintEveryEntry(".pdf", {l.entry})[l.entry]);
      EXPECT_FALSE(letter.empty());
      const std::string wanted = Utf8(kor::ReplaceText("AMOUNT", a.stated, a.minus ? l.withdrawn : l.stated));
      EXPECT_EQ(Count(letter, wanted), 1u) << wanted << " in:\n" << letter;
      EXPECT_THAT(Messages(), IsEmpty());
      dialogs.boxes.clear();
    }
    Restart();
  }
}

// A figure of a table, a minus too ("-1.234,56"), in øre; an empty cell is nought.
std::optional<long> Figure(const std::string& cell) {
  if (cell.empty()) return 0;
  const bool minus = cell[0] == '-';
  const long ore = Ore(minus ? cell.substr(1) : cell);
  if (ore < 0) return std::nullopt;
  return minus ? -ore : ore;
}

// The rows of the portfolio's course month by month in a printed RTF: Dato,
// Innskudd, Uttak, Avkastning and the three sums so far, Verdi.
std::vector<std::vector<long>> CourseRows(const std::string& rtf) {
  std::vector<std::vector<long>> rows;
  bool course = false;
  for (std::size_t at = 0; (at = rtf.find("\\trowd", at)) != std::string::npos;) {
    const std::size_t end = rtf.find("\\row", at);
    if (end == std::string::npos) break;
    const std::string row = rtf.substr(at, end - at);
    at = end;
    const std::vector<std::string> cells = RowCellTexts(row);
    if (row.find("\\trhdr") != std::string::npos) {
      course = cells.size() == 8 && cells[6].find("hittil") != std::string::npos && cells[7] == "Verdi";
      continue;
    }
    if (!course || cells.size() != 8) continue;
    std::vector<long> figures;
    for (std::size_t c = 1; c < cells.size(); ++c)
      if (const std::optional<long> figure = Figure(cells[c])) figures.push_back(*figure);
    if (figures.size() == 7) rows.push_back(figures);
  }
  return rows;
}

// The portfolio's course adds up on every row, to the øre: the start, the
// deposits so far less the withdrawals so far and the gain so far make the
// value; and its last gain so far is the one its letter states. Two accounts
// and a fund, and ten accounts and ten funds.
TEST_F(Office, ThePortfoliosCourseAddsUpAndAgreesWithItsLetter) {
  for (const int products : {3, 20}) {
    SCOPED_TRACE(products);
    PortfolioCase();
    for (int r = 2; r < products / 2; ++r) {
      Choose(kAccounts, "Kontotype#" + std::to_string(r), r % 2 ? "Sparekonto" : "H\xF8yrentekonto");
      TypeIntoRecord(kAccounts, r, "INNGSALD", std::to_string(10000 + 1234 * r));
      TypeIntoRecord(kAccounts, r, "SPBELOP", std::to_string(100 * r + 37));
    }
    for (int r = 1; r < products / 2; ++r) {
      TypeIntoRecord(kFunds, r, "Aksje", "Fond " + std::to_string(r));
      TypeIntoRecord(kFunds, r, "INNGSALD", std::to_string(5000 + 777 * r));
      TypeIntoRecord(kFunds, r, "SPBELOP", std::to_string(50 * r + 13));
    }
    const std::string course = "Forl\xF8p", letterEntry = "Brev om portef\xF8ljen";
    const std::vector<std::vector<long>> rows = CourseRows(PrintEveryEntry(".rtf", {course})[course]);
    ASSERT_GE(rows.size(), 120u);
    const long start = rows[0][6];
    int strays = 0;
    for (const std::vector<long>& row : rows) {
      const long made = start + row[3] - row[4] + row[5];
      if (made != row[6] && ++strays <= 3)
        ADD_FAILURE() << "start " << start << " + " << row[3] << " - " << row[4] << " + " << row[5] << " = " << made
                      << ", not " << row[6];
    }
    EXPECT_EQ(strays, 0) << " of " << rows.size() << " rows";
    const std::string letter = Flat(PrintEveryEntry(".pdf", {letterEntry})[letterEntry]);
    std::smatch gain;
    ASSERT_TRUE(std::regex_search(letter, gain, std::regex(Utf8("med renter og avkastning p\xE5 kr ([0-9.,]+)"))))
        << letter;
    EXPECT_EQ(Ore(gain[1]), rows.back()[5]) << gain.str();
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A period that ends where it starts, and a portfolio of withdrawals alone,
// are worded as what they are: the portfolio is calculated, not refused as
// too long to add up; the budget lists the posts typed, each under its
// heading; the fund buys nothing. Withdrawals alone "gir" the value with no
// comma before it, but for the one that closes a loss put in between.
TEST_F(Office, AnEmptyPeriodAndWithdrawalsAloneAreWordedAsTheyAre) {
  struct Case {
    std::string name, entry;
    std::function<void(Office&)> setup;
    std::vector<std::string> wanted, unwanted;
  } cases[] = {
      {"portef\xF8lje", "Brev om portef\xF8ljen",
       [](Office& o) {
         o.PortfolioCase();
         o.TypeInto("PorteF\xF8ljeStartSlutt", "StopDto", "01012027");
       },
       {"fra 01.01.2027 til 01.01.2027", "Verdien ved slutt er startverdiene p\xE5 kr 200.000,00: kr 200.000,00."},
       {"for langt forl\xF8p"}},
      {"budsjett", "Brev om budsjettet",
       [](Office& o) {
         o.BudgetCase();
         o.TypeIntoRecord("InnUt", 4, "BELOPTXT", "Barnetrygd");
         o.TypeIntoRecord("InnUt", 4, "SPBELOP", "1766");
         o.TypeInto("Start", "STOPDTO", "01012027");
       },
       {"Her er budsjettet vi satte opp, fra 01.01.2027 til 01.01.2027.",
        "Perioden er tom: budsjettet teller ingen dager, og ingen poster er med i tallene."},
       {"Budsjettet har disse postene", "L\xF8nn", "Barnetrygd", "Husleie", "Mat:", "Sparing:"}},
      {"fond", "Brev om fondssparing",
       [](Office& o) {
         o.FundCase();
         o.TypeInto("AksjeInput", "STOPDTO", "01012027");
       },
       {"Du har fondsandeler for kr 25.000,00 per 01.01.2027."},
       {"kj\xF8per", "kj\xF8p for"}},
      {"uttak", "Brev om portef\xF8ljen",
       [](Office& o) {
         o.EmptyPortfolio();
         o.Choose(kAccounts, "Kontotype#0", "Sparekonto");
         o.TypeIntoRecord(kAccounts, 0, "SPBELOP", "-300");
       },
       {"Uttak og salg p\xE5 kr 36.000,00, med et tap p\xE5 kr ", ", gir en verdi ved slutt p\xE5 kr "},
       {}},
      {"salg", "Brev om portef\xF8ljen",
       [](Office& o) {
         o.EmptyPortfolio();
         o.TypeIntoRecord(kFunds, 0, "Aksje", "Norgesfond");
         o.TypeIntoRecord(kFunds, 0, "SPBELOP", "-300");
         o.TypeIntoRecord(kFunds, 0, "AVKASTNING", "0");
       },
       {"Uttak og salg p\xE5 kr 36.000,00 gir en verdi ved slutt p\xE5 kr 36.000,00 i minus."},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup(*this);
    const std::string letter = Flat(PrintEveryEntry(".pdf", {c.entry})[c.entry]);
    EXPECT_FALSE(letter.empty());
    for (const std::string& text : c.wanted) EXPECT_EQ(Count(letter, Utf8(text)), 1u) << text << " in:\n" << letter;
    for (const std::string& text : c.unwanted) EXPECT_EQ(Count(letter, Utf8(text)), 0u) << text << " in:\n" << letter;
    EXPECT_THAT(Messages(), IsEmpty());
    dialogs.boxes.clear();
    Restart();
  }
}

// The portfolio letter's tables stand within its text, in the PDF as poppler
// draws it: no title or heading row of a table (their colours) passes the
// text's right edge, 1417 twips inside the A4 paper's. The products' tables
// ended 16 points past it.
TEST_F(Office, ThePortfolioLettersTablesStayWithinItsText) {
  PortfolioCase();
  const std::string entry = "Brev om portef\xF8ljen";
  PrintEveryEntry(".pdf", {entry});
  ASSERT_GT(pages[entry], 0);
  constexpr double kTextRight = (11906 - 1417) / 20.0;
  int coloured = 0;
  for (int page = 1; page <= pages[entry]; ++page) {
    const QImage image = PdfPageImage(pdfs[entry], page);
    ASSERT_FALSE(image.isNull());
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c != QColor(69, 112, 222) && c != QColor(169, 216, 214)) continue;
        ++coloured;
        rightmost = std::max(rightmost, x);
      }
    EXPECT_LE(rightmost, kTextRight) << "page " << page;
  }
  EXPECT_GT(coloured, 0);
  EXPECT_THAT(Messages(), IsEmpty());
}

// A portfolio whose "Beregn til" is its start: each product's table in the
// letter holds its start and no row dated the day before the start.
TEST_F(Office, APortfolioEndingWhereItStartsHasNoRowBeforeItsStart) {
  PortfolioCase();
  TypeInto("PorteF\xF8ljeStartSlutt", "StopDto", "01012027");
  const std::string entry = "Brev om portef\xF8ljen";
  const std::string letter = Flat(PrintEveryEntry(".pdf", {entry})[entry]);
  EXPECT_NE(letter.find("Norgesfond"), std::string::npos) << letter;
  EXPECT_NE(letter.find("01.01.2027"), std::string::npos) << letter;
  for (const char* before : {"31.12.2026", "31.12.26"}) EXPECT_EQ(letter.find(before), std::string::npos) << letter;
  EXPECT_THAT(Messages(), IsEmpty());
}

// A minus typed before a figure is taken where the field's limits allow a
// negative value, and the letter words it so: the fund's expected return
// of -5 %, the portfolio's withdrawal from an account ("uttak") and sale of
// a fund ("salg", as much as its value bears). A field whose limits don't says so at the minus ("Min.
// Startsaldo: 0") and keeps the figure typed after it.
TEST_F(Office, AMinusIsTakenWhereTheLimitsAllowItAndRefusedInWords) {
  struct Row {
    const char* page;
    int record;  // -1: a field of a page of one record
    const char* field;
    const char* typed;
    const char* stored;
    const char* message;  // the box the minus brings, or nullptr
  };
  struct Product {
    void (Office::*setup)();
    std::string entry;
    std::vector<Row> rows;
    std::vector<std::string> sentences;
  } products[] = {
      {&Office::FundCase,
       "Brev om fondssparing",
       {{"AksjeInput", -1, "AVKASTNING", "-5", "-5,00", nullptr},
        {"AksjeInput", -1, "SPBELOP", "-1500", "1500,00", "Input Error: Min. Sparebel\xF8p: 0,00"}},
       {"Beregningen regner med en \xE5rlig avkastning p\xE5 -5,00 prosent",
        "Du kj\xF8per andeler for kr 1.500,00 hver m\xE5ned fra 01.01.2027."}},
      {&Office::PortfolioCase,
       "Brev om portef\xF8ljen",
       {{kAccounts.c_str(), 1, "SPBELOP", "-1500", "-1500", nullptr},
        {kFunds.c_str(), 0, "SPBELOP", "-100", "-100", nullptr},
        {kFunds.c_str(), 0, "AVKASTNING", "-5", "-5,00", nullptr},
        {kAccounts.c_str(), 0, "INNGSALD", "-150000", "150000", "Input Error: Min. Startsaldo: 0"}},
       {"Konto: Sparekonto, startsaldo kr 25.000,00, uttak kr 1.500,00 hver m\xE5ned fra 01.01.2027",
        "Fond: Norgesfond, startverdi kr 25.000,00, salg for kr 100,00 hver m\xE5ned fra 01.01.2027, forventet "
        "avkastning -5 %.",
        "Konto: H\xF8yrentekonto, startsaldo kr 150.000,00, innskudd kr 1.000,00"}},
  };
  for (const Product& product : products) {
    SCOPED_TRACE(product.entry);
    (this->*product.setup)();
    for (const Row& row : product.rows) {
      SCOPED_TRACE(std::string(row.field) + " " + row.typed);
      dialogs.boxes.clear();
      if (row.record < 0)
        TypeInto(row.page, row.field, row.typed);
      else
        TypeIntoRecord(row.page, row.record, row.field, row.typed);
      const std::string name = row.record < 0 ? row.field : row.field + std::string("#") + std::to_string(row.record);
      EXPECT_EQ(penvik::SetupList().FindPage(row.page)->GetValue(name), row.stored);
      if (row.message)
        EXPECT_THAT(Messages(), ::testing::ElementsAre(row.message));
      else
        EXPECT_THAT(Messages(), IsEmpty());
    }
    const std::string letter = Flat(PrintEveryEntry()[product.entry]);
    for (const std::string& sentence : product.sentences)
      EXPECT_EQ(Count(letter, Utf8(sentence)), 1u) << sentence << " in:\n" << letter;
    Restart();
  }
}

// Names the user typed print as typed: in the titles of the portfolio
// letter's product tables and over the products' columns of the course
// tables, braces, a backslash and an ampersand included, each heading whole
// in its cell.
TEST_F(Office, TypedNamesPrintAsTyped) {
  PortfolioCase();
  const std::vector<std::string> names = {"Rente {ca. 3 %}", "Aksje\\Obligasjon", "Aksje & Rente"};
  for (std::size_t f = 0; f < names.size(); ++f) {
    if (f > 0) TypeIntoRecord(kFunds, static_cast<int>(f), "INNGSALD", "10000");
    TypeIntoRecord(kFunds, static_cast<int>(f), "Aksje", names[f]);
  }
  const std::map<std::string, std::string> rtfs = PrintEveryEntry(".rtf");
  const std::map<std::string, std::string> texts = PrintEveryEntry();
  // Long names over five products' columns: each heading still fits its cell, unbroken.
  for (const auto& [caption, rtf] : rtfs) CheckHeadings(Utf8(caption), rtf, PdfWords(pdfs[caption]));
  const std::vector<std::string> lines = Lines(texts.at("Brev om portef\xF8ljen"));
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), name), 1) << ::testing::PrintToString(lines);
  }
  // Wherever the products are named, each name is whole: a word of each
  // that only it has, as often as the others, and no name cut short.
  const std::map<std::string, int> named = {
      {"Brev om portef\xF8ljen", 2}, {"Kontoer og fond", 2}, {"Forl\xF8p", 1}};
  for (const auto& [entry, text] : texts) {
    SCOPED_TRACE(entry);
    const std::vector<Word> words = PdfWords(pdfs[entry]);
    const auto count = [&](const std::string& w) {
      return std::count_if(words.begin(), words.end(), [&](const Word& x) { return x.text == w || x.text == w + ","; });
    };
    EXPECT_EQ(count("ca."), 0) << text;
    EXPECT_EQ(count("{ca."), count("Aksje\\Obligasjon")) << text;
    EXPECT_EQ(count("{ca."), count("&")) << text;
    if (named.count(entry)) {
      EXPECT_GE(count("{ca."), named.at(entry)) << text;
    }
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// Funds an office sells, named in one word or two.
const char* const kFundNames[] = {"Norgesfond",          "Globalfond Indeks", "Norden Aksjefond", "Teknologi Global",
                                  "Eiendom Norden",      "Pengemarked Pluss", "Obligasjon Kort",  "Emerging Markets",
                                  "B\xE6rekraft Global", "Utbytte Norge"};

// The portfolio's funds, a test for each count: the tables of ten funds
// run over many pages.
struct FundCounts : Office, ::testing::WithParamInterface<int> {};

std::string FundCountName(const ::testing::TestParamInfo<int>& count) {
  return std::to_string(count.param) + "Funds";
}

// "Kontoer og fond" and "Forl\xF8p" of a portfolio of two accounts read as
// well with ten funds as with one: every heading of their tables stands in
// whole words inside its cell, every figure is one word, no two words
// overlap and none passes the tables' width of 16,7 cm. Read from the PDF's
// words and their boxes, at 1, 4, 7 and 10 funds.
TEST_P(FundCounts, APortfoliosTablesStayReadableUpToTenFunds) {
  PortfolioCase();
  const int funds = GetParam();
  for (int fund = 1; fund < funds; ++fund) {
    TypeIntoRecord(kFunds, fund, "Aksje", kFundNames[fund]);
    TypeIntoRecord(kFunds, fund, "INNGSALD", "10000");
    TypeIntoRecord(kFunds, fund, "SPBELOP", "250");
  }
  const std::set<std::string> entries = {"Kontoer og fond", "Forl\xF8p"};
  const std::map<std::string, std::string> rtfs = PrintEveryEntry(".rtf", entries);
  const std::map<std::string, std::string> texts = PrintEveryEntry(".pdf", entries);
  for (const std::string& entry : entries) {
    SCOPED_TRACE(Utf8(entry) + " with " + std::to_string(funds) + " funds");
    const std::vector<Word> words = PdfWords(pdfs[entry]);
    CheckHeadings(Utf8(entry), rtfs.at(entry), words);
    static const std::regex kFigure("^-?[0-9]{1,3}(\\.[0-9]{3})*(,[0-9]+)?$|^[0-9]{2}\\.[0-9]{2}\\.[0-9]{2,4}$");
    constexpr double kMargin = 1417 / 20.0, kTableWidth = 16.7 / 2.54 * 72;
    for (std::size_t a = 0; a < words.size(); ++a) {
      const Word& w = words[a];
      if (w.text.find_first_not_of("-0123456789.,") == std::string::npos &&
          w.text.find_first_of("0123456789") != std::string::npos) {
        EXPECT_TRUE(std::regex_match(w.text, kFigure)) << w.text << " is a figure cut in two on page " << w.page;
      }
      EXPECT_GE(w.x0, kMargin - 1) << w.text << " on page " << w.page;
      EXPECT_LE(w.x1, kMargin + kTableWidth + 1) << w.text << " on page " << w.page;
      for (std::size_t b = a + 1; b < words.size(); ++b)
        EXPECT_FALSE(Overlap(w, words[b])) << w.text << " over " << words[b].text << " on page " << w.page;
    }
    EXPECT_THAT(Messages(), IsEmpty()) << texts.at(entry);
  }
}

INSTANTIATE_TEST_SUITE_P(ByCount, FundCounts, ::testing::Values(1, 4, 7, 10), FundCountName);

// The target saving finds its deposit; the deposits it prints have the
// value days its terms print ("Valørdager innskudd 1"): a day after each
// deposit's date.
TEST_F(Office, TheTargetSavingsDepositsTakeTheValueDaysItPrints) {
  TargetCase();
  std::map<std::string, std::string> texts = PrintEveryEntry();
  EXPECT_NE(Flat(texts["Inndata"]).find(Utf8("Val\xF8rdager innskudd 1")), std::string::npos) << texts["Inndata"];
  std::string course;
  for (const auto& [caption, text] : texts)
    if (text.find("Hendelser") != std::string::npos) course = text;
  int deposits = 0;
  static const std::regex kDeposit("Innskudd\\s+(\\d\\d)\\.(\\d\\d)\\.(\\d{2,4})\\s+(\\d\\d)\\.(\\d\\d)\\.(\\d{2,4})");
  for (const std::string& line : Lines(course)) {
    std::smatch m;
    if (!std::regex_search(line, m, kDeposit)) continue;
    ++deposits;
    const auto date = [&](int at) {
      return QDate(2000 + std::stoi(m.str(at + 2)) % 100, std::stoi(m.str(at + 1)), std::stoi(m.str(at)));
    };
    EXPECT_EQ(date(1).daysTo(date(4)), 1) << line;
  }
  EXPECT_GT(deposits, 12) << course;
  EXPECT_THAT(Messages(), IsEmpty());
}

// Small things an office notices on paper: the effective rate with two
// decimals, no result line of nothing ("Uttak 0", where the panel shows no
// value), no blank before a caption's colon, and the letter's free text a
// paragraph of its own, a blank line under the text before it.
TEST_F(Office, TheSmallThingsAnOfficeNotices) {
  struct Case {
    void (Office::*setup)();
    std::string letter;
  } cases[] = {{&Office::BankCase, "Brev til kunde"},
               {&Office::PortfolioCase, "Brev om portef\xF8ljen"},
               {&Office::BudgetCase, "Brev om budsjettet"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    (this->*c.setup)();
    form->ShowPage(app::pgPrint);
    Pump();
    TypeInto("Mottaker", "BREVTEKST", "Ring oss gjerne");
    form->ShowPage(app::pgInput);
    Pump();
    std::map<std::string, std::string> texts = PrintEveryEntry();
    for (const auto& [caption, text] : texts) {
      SCOPED_TRACE(caption);
      EXPECT_EQ(caption.find(" :"), std::string::npos);
      const std::string flat = Flat(text);
      EXPECT_FALSE(std::regex_search(flat, std::regex("Uttak( og salg)? 0( |$)"))) << flat;
      EXPECT_FALSE(std::regex_search(flat, std::regex("Effektiv rente % [0-9]+,[0-9]{3}"))) << flat;
    }
    const std::vector<Word> words = PdfWords(pdfs[c.letter]);
    const Word free = NthWord(words, "Ring", 0);
    ASSERT_FALSE(free.text.empty()) << texts[c.letter];
    // The nearest line above the free text.
    double above = 0;
    for (const Word& w : words)
      if (w.page == free.page && w.y1 <= free.y0 + 0.5) above = std::max(above, w.y1);
    EXPECT_GT(free.y0 - above, free.y1 - free.y0) << "no blank line above the free text:\n" << texts[c.letter];
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A sheet of a printed job: its size in points and its text (UTF-8).
struct Sheet {
  double width = 0, height = 0;
  std::string text;
};

// A PostScript job made a PDF by ghostscript.
std::string JobPdf(const std::string& job) {
  const std::string pdf = job + ".pdf";
  platform::testing::Capture("ps2pdf -dAutoRotatePages=/None '" + job + "' '" + pdf + "' 2>&1");
  return pdf;
}

// The sheets of a PostScript job, as ghostscript makes it a PDF and poppler reads it.
std::vector<Sheet> JobSheets(const std::string& job) {
  const std::string pdf = JobPdf(job);
  const std::string info = platform::testing::Capture("pdfinfo -f 1 -l 9999 '" + pdf + "' 2>/dev/null");
  static const std::regex kSize("Page\\s+(\\d+) size:\\s+([0-9.]+) x ([0-9.]+)");
  std::vector<Sheet> sheets;
  for (auto it = std::sregex_iterator(info.begin(), info.end(), kSize); it != std::sregex_iterator(); ++it) {
    const std::string page = (*it)[1];
    sheets.push_back({PlainNumber((*it)[2]), PlainNumber((*it)[3]),
                      platform::testing::Capture("pdftotext -layout -f " + page + " -l " + page + " '" + pdf +
                                                 "' - 2>/dev/null")});
  }
  return sheets;
}

// The text of each page of a saved PDF.
std::vector<std::string> PdfPageTexts(const std::string& pdf) {
  std::vector<std::string> texts;
  for (int page = 1; page <= Printouts::PdfPages(pdf); ++page)
    texts.push_back(platform::testing::Capture("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                               std::to_string(page) + " '" + pdf + "' - 2>/dev/null"));
  return texts;
}

// The letters' top and bottom margins (1134 twips) and an A4 page's height, in points.
constexpr double kLetterMargin = 1134 / 20.0, kA4Height = 16838 / 20.0;

// The body of a letter's A4 page, `top` points down a page of a PDF (the
// preview's column holds all pages one below the other): the text between
// its top and bottom margins, blanks run together. The office's name stands
// in every page's header and footer too: only the body tells where a line
// of the letter went.
std::string BodyText(const std::string& pdf, int pdfPage, double top = 0) {
  const std::string page = std::to_string(pdfPage);
  return Flat(platform::testing::Capture(
      "pdftotext -layout -f " + page + " -l " + page + " -x 0 -y " + std::to_string(std::lround(top + kLetterMargin)) +
      " -W 2000 -H " + std::to_string(std::lround(kA4Height - 2 * kLetterMargin)) + " '" + pdf + "' - 2>/dev/null"));
}

// The body of each page of a PDF of A4 pages, a printed job's or a saved one.
std::vector<std::string> PdfBodies(const std::string& pdf) {
  std::vector<std::string> bodies;
  for (int page = 1; page <= Printouts::PdfPages(pdf); ++page) bodies.push_back(BodyText(pdf, page));
  return bodies;
}

// The page (from 0) whose text holds `what`, -1 when none does.
int PageHolding(const std::vector<std::string>& pages, const std::string& what) {
  for (std::size_t p = 0; p < pages.size(); ++p)
    if (Flat(pages[p]).find(what) != std::string::npos) return static_cast<int>(p);
  return -1;
}

// The ways a document goes out.
enum class Way { Paper, Preview, Pdf };
constexpr Way kWays[] = {Way::Paper, Way::Preview, Way::Pdf};
std::string WayName(Way way) {
  return way == Way::Paper ? "on paper" : way == Way::Preview ? "in the preview" : "in the PDF";
}

constexpr double kA4Width = 11906 / 20.0;

// A box on a page (from 1), in points from the page's top left.
struct Box {
  int page = 0;
  double left = 0, top = 0, right = 0, bottom = 0;
};

// A document as it went out, read back from a PDF of its pages: its words
// and the boxes of its charts. The preview's PDF is its column of A4 pages
// one below the other on one tall page, cut here into its pages.
struct Sent {
  enum Layout { kPages, kColumn };
  Sent() = default;
  explicit Sent(const std::string& pdf, Layout layout = kPages) : file(pdf), words(PdfWords(pdf)) {
    const auto pageOf = [&](double& y0, double& y1, int& page) {
      const int above = static_cast<int>(y0 / kA4Height);
      page = above + 1;
      y0 -= above * kA4Height;
      y1 -= above * kA4Height;
    };
    if (layout == kColumn)
      for (Word& w : words) pageOf(w.y0, w.y1, w.page);
    // A chart's background (245, 245, 245) is painted in nothing else of a
    // letter: the rows holding 20 points of it or more are a chart's, where
    // its value labels and grid lines leave less of it for a few points.
    for (int page = 1; page <= Printouts::PdfPages(pdf); ++page) {
      const QImage image = PdfPageImage(pdf, page).convertToFormat(QImage::Format_RGB32);
      for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int count = 0, first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
          if (qRed(line[x]) == 245 && qGreen(line[x]) == 245 && qBlue(line[x]) == 245) {
            ++count;
            if (first < 0) first = x;
            last = x;
          }
        if (count < 20) continue;
        Box row{page, static_cast<double>(first), static_cast<double>(y), last + 1.0, y + 1.0};
        if (layout == kColumn) pageOf(row.top, row.bottom, row.page);
        if (charts.empty() || charts.back().page != row.page || charts.back().bottom < row.top - 12) {
          charts.push_back(row);
          continue;
        }
        Box& chart = charts.back();
        chart.left = std::min(chart.left, row.left);
        chart.right = std::max(chart.right, row.right);
        chart.bottom = row.bottom;
      }
    }
  }
  std::string file;  // the PDF read
  std::vector<Word> words;
  std::vector<Box> charts;
};

// A line of a page's body: its words joined by a blank, its top and bottom
// (points), and the words themselves, left to right.
struct Line {
  std::string text;
  double top = 0, bottom = 0;
  std::vector<Word> words;
};
using Body = std::vector<Line>;

// The body of each page of a letter as the customer reads it: its lines,
// top to bottom, between the letter's top and bottom margins of 2 cm, where
// the page's header and footer stand outside.
std::vector<Body> BodyPages(std::vector<Word> words) {
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    if (a.page != b.page) return a.page < b.page;
    if (std::abs(a.y1 - b.y1) > 2) return a.y1 < b.y1;
    return a.x0 < b.x0;
  });
  std::vector<Body> pages;
  for (const Word& w : words) {
    if (w.y0 < kLetterMargin || w.y1 > kA4Height - kLetterMargin) continue;
    if (static_cast<int>(pages.size()) < w.page) pages.resize(static_cast<std::size_t>(w.page));
    Body& lines = pages[static_cast<std::size_t>(w.page - 1)];
    if (lines.empty() || std::abs(w.y1 - lines.back().bottom) > 2) {
      lines.push_back({w.text, w.y0, w.y1, {w}});
    } else {
      lines.back().text += " " + w.text;
      lines.back().top = std::min(lines.back().top, w.y0);
      lines.back().words.push_back(w);
    }
  }
  return pages;
}

// The page (from 0) whose body holds `what` (UTF-8), a line's end and the
// next line's start read as one; -1 when none does.
int BodyPageOf(const std::vector<Body>& pages, const std::string& what) {
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::string text;
    for (const Line& line : pages[p]) text += line.text + " ";
    if (text.find(what) != std::string::npos) return static_cast<int>(p);
  }
  return -1;
}

// The first line of a body that begins with `start` (UTF-8), its end when none does.
Body::const_iterator BodyLineStarting(const Body& body, const std::string& start) {
  return std::find_if(body.begin(), body.end(), [&](const Line& l) { return l.text.rfind(start, 0) == 0; });
}

// The pages' bodies for a failure's message.
std::string Shown(const std::vector<Body>& pages) {
  std::string shown;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    shown += "--- page " + std::to_string(p + 1) + "\n";
    for (const Line& line : pages[p]) shown += line.text + "\n";
  }
  return shown;
}

// The letters on paper: printed on a real print system (a CUPS scheduler of
// the test's own whose queue "Kontor", the default printer, has Letter as its
// own paper and offers A4 too) and saved as PDF, one entry at a time.
struct Letters : Office {
  void TearDown() override {
    Office::TearDown();
    cups.reset();
  }
  void StartPrintSystem() {
    cups = std::make_unique<platform::testing::CupsScheduler>(std::vector<platform::testing::CupsScheduler::Queue>{
        {"Kontor", platform::testing::CupsScheduler::LaserPpd("Letter"), true}});
    rtf::GetInstalledPrinters().Refresh();
  }
  // The caption of the product's letter.
  std::string LetterCaption() {
    QListWidget& list = *form->listPrint;
    for (int e = 0; e < list.count(); ++e) {
      const std::string caption = kor::Utf8ToWin1252(list.item(e)->text().toStdString());
      if (caption.rfind("Brev", 0) == 0) return caption;
    }
    return "";
  }
  // On the print page, one entry ticked alone and the output mode chosen
  // (0 "Utskrift", 1 "Forh\xE5ndsvis", 2 "Lagre til PDF", 3 "E-post"), as
  // the user does; a PDF saved is named by `pdf`.
  void ChooseEntry(const std::string& caption, int mode, std::string& pdf) {
    dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) {
      return pdf = data + "brev" + std::to_string(++saved) + ".pdf";
    };
    form->ShowPage(app::pgPrint);
    form->outputModes[static_cast<std::size_t>(mode)]->setChecked(true);
    QListWidget& list = *form->listPrint;
    for (int e = 0; e < list.count(); ++e)
      list.item(e)->setCheckState(kor::Utf8ToWin1252(list.item(e)->text().toStdString()) == caption ? Qt::Checked
                                                                                                 : Qt::Unchecked);
    Pump();
  }
  // "E-post" chosen, the letter and the summary ticked, as the user does.
  void MailTheLetterAndTheSummary(const std::string& letter, const std::string& summary) {
    std::string unused;
    ChooseEntry(letter, 3, unused);
    QListWidget& list = *form->listPrint;
    for (int e = 0; e < list.count(); ++e)
      if (kor::Utf8ToWin1252(list.item(e)->text().toStdString()) == summary) list.item(e)->setCheckState(Qt::Checked);
    Pump();
  }
  // The private temporary folder in `folder` from now on ("" for the test's own).
  void UseTemporaryFolder(const std::string& folder) {
    setenv("XDG_RUNTIME_DIR", folder.empty() ? (root / "run").c_str() : folder.c_str(), 1);
    kor::ResetPathState();
    kor::SetDataDir(data);
  }
  // The PDF of the entry `caption` the latest mail was handed, in the mail's
  // own folder in the private temporary folder; "" when no mail has one.
  static std::string MailedPdf(const std::string& caption) {
    std::string found;
    fs::file_time_type newest{};
    std::error_code error;
    for (const fs::directory_entry& folder : fs::directory_iterator(kor::GetTempDir(), error)) {
      const fs::path pdf = folder.path() / (Utf8(caption) + ".pdf");
      if (!folder.is_directory(error) || !fs::exists(pdf, error)) continue;
      const fs::file_time_type written = fs::last_write_time(pdf, error);
      if (found.empty() || written >= newest) {
        found = pdf.string();
        newest = written;
      }
    }
    return found;
  }
  // A click on "Kj\xF8r".
  void ClickRun() {
    QTest::mouseClick(form->btGoPrint, Qt::LeftButton);
    Pump();
  }
  // Runs one entry as the user does: ticked alone, the output mode chosen,
  // "Kj\xF8r". Returns the PDF saved.
  std::string RunEntry(const std::string& caption, int mode) {
    std::string file;
    ChooseEntry(caption, mode, file);
    ClickRun();
    form->ShowPage(app::pgInput);
    return file;
  }
  // The job `run` printed on "Kontor", made a PDF; empty when none came.
  std::string PrintedPdf(const std::function<void()>& run) {
    const std::size_t before = cups->PrintedJobs("Kontor").size();
    run();
    const std::vector<std::string> jobs = cups->PrintedJobs("Kontor");
    if (jobs.size() != before + 1) {
      ADD_FAILURE() << "no job:\n" << cups->Log();
      return {};
    }
    return JobPdf(jobs.back());
  }
  // The sheets of the entry printed on "Kontor".
  std::vector<Sheet> Printed(const std::string& caption) {
    const std::size_t before = cups->PrintedJobs("Kontor").size();
    RunEntry(caption, 0);
    const std::vector<std::string> jobs = cups->PrintedJobs("Kontor");
    if (jobs.size() != before + 1) {
      ADD_FAILURE() << "no job of " << caption << ":\n" << cups->Log();
      return {};
    }
    return JobSheets(jobs.back());
  }
  // The entry as a way out gives it: printed on "Kontor" and read back,
  // shown by "Forh\xE5ndsvis" (its column of pages painted as the viewer
  // paints it), saved by "Lagre til PDF".
  Sent Output(const std::string& caption, Way way) {
    switch (way) {
      case Way::Paper: {
        const std::string pdf = PrintedPdf([&] { RunEntry(caption, 0); });
        return pdf.empty() ? Sent() : Sent(pdf);
      }
      case Way::Preview: {
        app::InstallOutputWindows();
        std::string ps, unused;
        ChooseEntry(caption, 1, unused);
        WhilePreviewed([&](rtfui::TRTFViewerForm& viewer) {
          ps = data + "preview" + std::to_string(++saved) + ".ps";
          app::testfiles::Write(ps, PaintedColumn(*viewer.Scroller->Container, 40 * 16838));
        });
        form->ShowPage(app::pgInput);
        EXPECT_FALSE(ps.empty()) << caption << " was not previewed";
        return ps.empty() ? Sent() : Sent(JobPdf(ps), Sent::kColumn);
      }
      case Way::Pdf: return Sent(RunEntry(caption, 2));
    }
    return {};
  }
  // What an office adds to a letter on "Utskriftsmeny": the customer's
  // address and a free text (none when empty).
  void AddressAndText(const std::string& text) {
    form->ShowPage(app::pgPrint);
    Pump();
    TypeInto("Mottaker", "KUNDEADR", "Kirkeveien 12");
    TypeInto("Mottaker", "KUNDEPOSTSTED", "0368 Oslo");
    if (!text.empty()) TypeInto("Mottaker", "BREVTEKST", text);
    form->ShowPage(app::pgInput);
    Pump();
  }
  // Deposit line `line` of the bank account (from 2: the first is the
  // case's own), from the first of January of a year of its own: 100 a
  // month, the third a withdrawal of 500 a month.
  void DepositLine(int line) {
    ShowTab("Innskudd/uttak");
    TypeIntoRecord("InskKntSpar", line - 1, "FRADTO", "0101" + std::to_string(2026 + line));
    TypeIntoRecord("InskKntSpar", line - 1, "SPBELOP", line == 3 ? "-500" : "100");
    ShowTab("Konto");
  }
  // The bank account of twenty deposit lines, 100 a month each from the first
  // of January of one of nine years, the customer's address on the letter.
  void BankOfTwentyDepositLines() {
    BankCase();
    ShowTab("Innskudd/uttak");
    for (int line = 1; line < 20; ++line) {
      TypeIntoRecord("InskKntSpar", line, "FRADTO", "0101" + std::to_string(2027 + line % 9));
      TypeIntoRecord("InskKntSpar", line, "SPBELOP", "100");
    }
    ShowTab("Konto");
    AddressAndText("");
  }
  // The modal preview while it is open: `look` is shown it once, then it is closed.
  void WhilePreviewed(const std::function<void(rtfui::TRTFViewerForm&)>& look) {
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* viewer = dynamic_cast<rtfui::TRTFViewerForm*>(QApplication::activeModalWidget());
      if (!viewer) return;
      watch.stop();
      look(*viewer);
      viewer->btnClose->click();
    });
    watch.start();
    ClickRun();
    watch.stop();
  }
  // The body of each page the preview shows: its column of pages drawn as
  // PostScript, made a PDF, read an A4 page at a time.
  // The preview's column of pages painted by the preview itself, into
  // PostScript (room for `twipsHigh` of it) instead of the screen, so
  // poppler reads its words where the preview puts them.
  static std::string PaintedColumn(rtfui::TRTFContainer& shown, int32_t twipsHigh, int* height = nullptr) {
    kor::MemoryStream out;
    auto canvas = platform::gfx::CairoCanvas::CreatePostScript(
        out, static_cast<int32_t>(std::lround(shown.width() * shown.TwipsPerPixel())), twipsHigh);
    const int needed = shown.PaintPages(*canvas, 0, 0, shown.width(), 1000000);
    canvas->Finish();
    if (height) *height = needed;
    return out.Data();
  }
  std::vector<std::string> PreviewBodies(rtfui::TRTFViewerForm& viewer) {
    rtfui::TRTFContainer& shown = *viewer.Scroller->Container;
    int height = 0;
    const std::string ps = data + "preview" + std::to_string(++saved) + ".ps";
    app::testfiles::Write(ps, PaintedColumn(shown, 8 * 16838, &height));
    const std::string pdf = JobPdf(ps);
    std::vector<std::string> bodies;
    const long count = std::lround((height * shown.TwipsPerPixel() - 200) / 16838);
    for (long page = 0; page < count; ++page) bodies.push_back(BodyText(pdf, 1, static_cast<double>(page) * kA4Height));
    return bodies;
  }
  // Every account letter the program ships, whichever the account type
  // picks, by its path in the tests' data folder.
  std::map<std::string, std::string> ShippedAccountLetters() const {
    std::map<std::string, std::string> shipped;
    for (const fs::directory_entry& file : fs::directory_iterator(data)) {
      const std::string name = file.path().filename().string();
      if (name.rfind("Konto-", 0) == 0 && file.path().extension() == ".doc")
        shipped[file.path().string()] = app::testfiles::ReadAll(file.path().string());
    }
    return shipped;
  }
  // The page bodies of the entry `caption` as each road gives them: printed
  // on paper, shown in the preview and saved as a PDF.
  std::vector<std::pair<std::string, std::vector<std::string>>> BodiesOnEveryRoad(const std::string& caption) {
    std::string unused;
    std::vector<std::pair<std::string, std::vector<std::string>>> outputs;
    ChooseEntry(caption, 0, unused);
    outputs.emplace_back("paper", PdfBodies(PrintedPdf([&] { ClickRun(); })));
    ChooseEntry(caption, 1, unused);
    std::vector<std::string> shown;
    WhilePreviewed([&](rtfui::TRTFViewerForm& viewer) { shown = PreviewBodies(viewer); });
    outputs.emplace_back("preview", shown);
    outputs.emplace_back("PDF", PdfBodies(RunEntry(caption, 2)));
    return outputs;
  }
  std::unique_ptr<platform::testing::CupsScheduler> cups;
};

// On a real print system whose queue has Letter as its own paper and offers
// A4 too, every letter of every product prints on A4, as written, not shrunk
// onto Letter: each sheet is A4, and the letter is whole.
TEST_F(Letters, EveryLetterPrintsOnA4PaperOnARealQueueWhoseOwnPaperIsLetter) {
  StartPrintSystem();
  for (const auto& [name, setup] : Cases()) {
    SCOPED_TRACE(name);
    (this->*setup)();
    const std::vector<Sheet> sheets = Printed(LetterCaption());
    ASSERT_FALSE(sheets.empty());
    for (const Sheet& sheet : sheets) {
      EXPECT_NEAR(sheet.width, 595.3, 1);
      EXPECT_NEAR(sheet.height, 841.9, 1);
    }
    EXPECT_NE(sheets.front().text.find("Ola Nordmann"), std::string::npos) << sheets.front().text;
    EXPECT_NE(sheets.back().text.find("Kari Nordmann"), std::string::npos) << sheets.back().text;
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A run of several entries on a paused queue: the queue takes and holds
// each job, and the user reads that once, of them as many, the entries
// named, when the run ends. It was a box an entry, then one box that spoke
// of "Utskriften" above three names.
TEST_F(Letters, ARunOnAPausedQueueTellsOnceWhichEntriesWait) {
  using platform::testing::CupsScheduler;
  CupsScheduler::Queue paused{"Kontor", CupsScheduler::LaserPpd("A4"), true};
  paused.Stopped = true;
  cups = std::make_unique<CupsScheduler>(std::vector<CupsScheduler::Queue>{paused});
  rtf::GetInstalledPrinters().Refresh();
  BankCase();
  form->ShowPage(app::pgPrint);
  form->outputModes[0]->setChecked(true);
  QListWidget& list = *form->listPrint;
  ASSERT_GE(list.count(), 3);
  std::string entries;
  for (int e = 0; e < list.count(); ++e) {
    list.item(e)->setCheckState(Qt::Checked);
    entries += "\n" + kor::Utf8ToWin1252(list.item(e)->text().toStdString());
  }
  Pump();
  form->btGoPrint->click();
  Pump();
  EXPECT_THAT(Messages(), ::testing::ElementsAre("Utskrift venter: Skriveren \xAB" "Kontor\xBB er stoppet. Utskriftene "
                                                 "venter i k\xF8" "en og skrives ut n\xE5r skriveren startes igjen."
                                                 "\n\nGjelder:" + entries));
  EXPECT_EQ(cups->ActiveJobs("Kontor", true), list.count());
}

// Counts the paintings of a window while it lives, a timer asking for them
// as a window the user moves or uncovers is asked.
struct Paintings : QObject {
  explicit Paintings(QWidget& window) : window_(window) {
    window_.installEventFilter(this);
    QObject::connect(&ask_, &QTimer::timeout, [this] { window_.update(); });
    ask_.start(20);
  }
  ~Paintings() override { window_.removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;

 private:
  QWidget& window_;
  QTimer ask_;
};

// A letter's field that never ends, merged and read as the print list
// merges and prints a letter, in the running program: the window paints
// while the field runs (a paint is handled inside the merge, whose own
// work handles no event), the field is stopped and says so, and the rest
// of the letter is there. The window thread waited for the script without
// handling an event, and the window stayed unpainted until the stop.
TEST_F(Letters, TheWindowPaintsWhileALettersScriptFieldRuns) {
  BankCase();
  const kor::TScriptBudgets kept = kor::DefaultScriptBudgets();
  kor::DefaultScriptBudgets().evaluationMs = 2000;
  Pump();
  std::string text;
  int painted = 0;
  for (const char* field : {"PRIVATE JSCRIPT for (;;) \\{\\}", "PRIVATE VBSCRIPT Do: Loop"}) {
    SCOPED_TRACE(field);
    Paintings paintings(*form);
    form->update();
    report::TRtfExtended engine;
    const std::string letter = std::string("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Felt: ") +
                               "{\\field{\\*\\fldinst " + field + "}{\\fldrslt }} Slutt\\par}";
    kor::MemoryStream source(letter), merged;
    engine.Convert(source, merged);
    kor::MemoryStream stream(merged.Data());
    report::TRTFDocumentBuilder builder;
    text = rtf::test::DocumentText(*builder.BuildDocument(stream));
    painted = paintings.count;
    EXPECT_GT(painted, 0) << "the window did not paint while the field ran";
    EXPECT_NE(text.find("Felt: Scriptfeil: Skriptet ble stoppet etter "), std::string::npos) << text;
    EXPECT_NE(text.find("Slutt"), std::string::npos) << text;
  }
  kor::DefaultScriptBudgets() = kept;
}

// A deadline for each request to the print system while the object lives.
struct PrintDeadline {
  explicit PrintDeadline(std::chrono::milliseconds deadline) : saved(platform::sys::PrintWaiting()) {
    platform::sys::TPrintWaiting waiting = saved;
    waiting.deadline = deadline;
    platform::sys::SetPrintWaiting(waiting);
  }
  ~PrintDeadline() { platform::sys::SetPrintWaiting(saved); }
  platform::sys::TPrintWaiting saved;
};

// The threads of the program's own that run requests to the print system, alive now.
int PrintWorkers() {
  int workers = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "penvik-cups") ++workers;
  }
  return workers;
}

// libcups among the callers of the present function: a frame of its library on the stack.
bool InsideLibcups() {
  void* frames[256];
  const int count = backtrace(frames, 256);
  for (int i = 0; i < count; ++i) {
    Dl_info info;
    if (dladdr(frames[i], &info) && info.dli_fname && std::strstr(info.dli_fname, "libcups.so")) return true;
  }
  return false;
}

// Watches the wait for the print system while the object lives: where the
// window's hook is called from, and the print system's workers alive meanwhile.
struct WatchedPrintWait {
  WatchedPrintWait() : saved(platform::sys::PrintWaiting()) {
    platform::sys::TPrintWaiting waiting = saved;
    waiting.onWait = [this, window = saved.onWait](std::chrono::milliseconds waited) {
      ++calls;
      // Within one wait the time only grows: a smaller one begins another.
      if (waited < lastWaited || calls == 1) ++waits;
      lastWaited = waited;
      offTheWindowsThread += std::this_thread::get_id() != windowsThread;
      insideLibcups += InsideLibcups();
      workersMeanwhile = std::max(workersMeanwhile, PrintWorkers());
      return !window || window(waited);
    };
    platform::sys::SetPrintWaiting(waiting);
  }
  ~WatchedPrintWait() { platform::sys::SetPrintWaiting(saved); }
  platform::sys::TPrintWaiting saved;
  std::thread::id windowsThread = std::this_thread::get_id();
  int calls = 0, offTheWindowsThread = 0, insideLibcups = 0, workersMeanwhile = 0;
  int waits = 0;  // the requests waited for
  std::chrono::milliseconds lastWaited{0};
};

// The "Avbryt" of the window of a wait for the print system, found as the
// user finds it: a window "Utskrift" on screen with that button; null when
// none shows.
QPushButton* PrintWaitAvbryt() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->windowTitle() == "Utskrift")
      for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->text() == "Avbryt") return button;
  return nullptr;
}

// On the print page, every entry of the list ticked and the output mode
// chosen; the entries' captions, one a line, as a box names them.
std::string TickEveryEntry(app::TfoMain& form, int mode) {
  form.ShowPage(app::pgPrint);
  form.outputModes[static_cast<std::size_t>(mode)]->setChecked(true);
  QListWidget& list = *form.listPrint;
  std::string entries;
  for (int e = 0; e < list.count(); ++e) {
    list.item(e)->setCheckState(Qt::Checked);
    entries += "\n" + kor::Utf8ToWin1252(list.item(e)->text().toStdString());
  }
  QCoreApplication::processEvents();
  return entries;
}

int TickedEntries(app::TfoMain& form) {
  int ticked = 0;
  for (int e = 0; e < form.listPrint->count(); ++e) ticked += form.listPrint->item(e)->checkState() == Qt::Checked;
  return ticked;
}

// The start asks the print system nothing: with the scheduler stopped
// (SIGSTOP: it takes connections and answers nothing) and a printer chosen
// for the letters in the settings, the window comes at once; once the
// scheduler runs again, the letter prints on that printer. The start showed
// "Starter Penvik" for minutes (8 min 8 s with a server that never answers).
TEST_F(Letters, TheStartAsksThePrintSystemNothing) {
  StartPrintSystem();
  app::testfiles::Write(rtf::GetPrinterSetup().IniFileName, "[PrinterSetup 1]\r\nPrinterName=Kontor\r\n");
  // A question to the stopped scheduler would wait out a deadline of
  // minutes; a start that asks nothing is done in a fraction of the bound
  // below, however busy the machine.
  PrintDeadline deadline(std::chrono::minutes(5));
  cups->Pause();
  const auto started = std::chrono::steady_clock::now();
  Start();
  const auto took = std::chrono::steady_clock::now() - started;
  cups->Resume();
  EXPECT_LT(took, std::chrono::seconds(90)) << "the start waited on the print system";
  EXPECT_THAT(Messages(), IsEmpty());
  Customer();
  const std::vector<Sheet> sheets = Printed(LetterCaption());
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_NE(sheets.front().text.find("Ola Nordmann"), std::string::npos) << sheets.front().text;
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Kjør" of three entries while the scheduler does not answer, or while the
// print server's connections never come about: the window paints all the
// while, from its own loop on its own thread, never from inside libcups;
// after the deadline the user reads once that the print system does not
// answer, naming the entries (the later entries do not wait again), or
// "Avbryt" in the wait's window stops the run at once without a word. The
// entries stay ticked, nothing prints when the scheduler wakes, and no
// thread of the print system's outlives the run. The window stopped painting
// for as long as the scheduler slept (75 s, 300 s), no message came, and the
// jobs printed when it woke; a connection that did not come about held the
// window still for the whole deadline. Later libcups painted the window from
// inside its wait for an answer, and a thread making a connection was left
// to end on its own.
TEST_F(Letters, ARunOnAPrintSystemThatDoesNotAnswerPaintsAndEndsAtItsDeadlineOrOnAvbryt) {
  app::InstallOutputWindows();
  StartPrintSystem();
  BankCase();
  struct Row {
    const char* name;
    std::chrono::milliseconds deadline;
    bool avbryt;
    bool unconnectable;  // the server's connections never come about, where the scheduler sleeps
  } rows[] = {
      {"the deadline passes", std::chrono::milliseconds(1500), false, false},
      {"Avbryt", std::chrono::minutes(2), true, false},
      {"no connection, the deadline passes", std::chrono::milliseconds(1500), false, true},
      {"no connection, Avbryt", std::chrono::minutes(2), true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PrintDeadline deadline(row.deadline);
    dialogs.boxes.clear();
    const std::string entries = TickEveryEntry(*form, 0);
    const int ticked = TickedEntries(*form);
    ASSERT_GE(ticked, 3);
    bool pressed = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
      QPushButton* avbryt = PrintWaitAvbryt();
      if (!avbryt || !row.avbryt || pressed) return;
      pressed = true;
      QTest::mouseClick(avbryt, Qt::LeftButton);
    });
    press.start(50);
    std::optional<platform::testing::UnconnectablePrintServer> unconnectable;
    if (row.unconnectable)
      unconnectable.emplace();
    else
      cups->Pause();
    Paintings paintings(*form);
    WatchedPrintWait watched;
    form->btGoPrint->click();
    Pump();
    press.stop();
    EXPECT_GT(watched.calls, 0);
    // One wait, ended by the deadline or by "Avbryt" (its deadline is
    // minutes away, and would have been told): no later request waited.
    EXPECT_EQ(watched.waits, 1) << "a later request waited again";
    EXPECT_EQ(watched.offTheWindowsThread, 0);
    EXPECT_EQ(watched.insideLibcups, 0) << "libcups ran the window's loop";
    EXPECT_GE(watched.workersMeanwhile, 1);
    EXPECT_EQ(PrintWorkers(), 0) << "a thread of the print system outlived the run";
    // Each painting of the whole window is slow under the sanitizers: a few in the wait show it paints.
    EXPECT_GE(paintings.count, row.avbryt ? 1 : 3) << "the window paints while the run waits";
    if (row.avbryt) {
      EXPECT_TRUE(pressed);
      EXPECT_THAT(Messages(), IsEmpty());
    } else {
      EXPECT_THAT(Messages(), ElementsAre("Utskrift: Utskriftssystemet svarer ikke\n\nGjelder:" + entries));
    }
    EXPECT_EQ(PrintWaitAvbryt(), nullptr) << "the wait's window stayed";
    EXPECT_EQ(TickedEntries(*form), ticked);
    unconnectable.reset();
    // What the run left the sleeping scheduler is served once it wakes; then its queue is read.
    if (!row.unconnectable) {
      EXPECT_GT(cups->OpenConnections(), 0);
    }
    cups->Resume();
    ASSERT_TRUE(cups->Served()) << "the scheduler kept a connection of the run open";
    EXPECT_TRUE(cups->PrintedJobs("Kontor").empty()) << "a job printed when the scheduler woke";
  }
}

// Each trouble of the print system in a run of three entries is told in one
// box that names the entries it concerns: a queue that refuses jobs, a
// queue that wants a password, a print service that is stopped, and the
// letters' printer deleted (the jobs go to the default printer, "Skriver
// mangler"). It was a box an entry.
TEST_F(Letters, ARunTellsEachTroubleOfThePrintSystemOnceNamingTheEntries) {
  using platform::testing::CupsScheduler;
  struct Row {
    const char* name;
    bool accepting, password;  // the queue's
    std::function<void(Letters&)> arrange;
    std::string told;
    bool printed;
  } rows[] = {
      {"a queue that refuses jobs", false, false, nullptr,
       "Utskrift: Utskriften kunne ikke opprettes p\xE5 skriveren \xAB" "Kontor\xBB: skriveren tar ikke imot "
       "utskrifter n\xE5",
       false},
      {"a queue that wants a password", true, true, nullptr,
       "Utskrift: Utskriften kunne ikke opprettes p\xE5 skriveren \xAB" "Kontor\xBB: du har ikke lov til \xE5 "
       "skrive ut p\xE5 skriveren",
       false},
      {"the print service stopped", true, false, [](Letters& t) { t.cups->Halt(); },
       "Utskrift: F\xE5r ikke kontakt med utskriftssystemet", false},
      {"the printer deleted", true, false,
       [](Letters&) {
         std::string ini;
         for (int kind : {1, 2, 3, 10}) ini += "[PrinterSetup " + std::to_string(kind) + "]\r\nPrinterName=Gammel\r\n";
         app::testfiles::Write(rtf::GetPrinterSetup().IniFileName, ini);
       },
       "Skriver mangler: Skriveren \xAB" "Gammel\xBB finnes ikke lenger. Utskriften g\xE5r til standardskriveren "
       "\xAB" "Kontor\xBB med dens egne innstillinger.",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CupsScheduler::Queue queue{"Kontor", CupsScheduler::LaserPpd("A4"), true};
    queue.Accepting = row.accepting;
    queue.Password = row.password;
    cups = std::make_unique<CupsScheduler>(std::vector<CupsScheduler::Queue>{queue});
    rtf::GetInstalledPrinters().Refresh();
    if (row.arrange) row.arrange(*this);
    rtf::GetPrinterSetup().Reload();
    BankCase();
    const std::string entries = TickEveryEntry(*form, 0);
    form->btGoPrint->click();
    Pump();
    EXPECT_THAT(Messages(), ElementsAre(row.told + "\n\nGjelder:" + entries));
    EXPECT_EQ(TickedEntries(*form), row.printed ? 0 : std::count(entries.begin(), entries.end(), '\n'));
    if (row.printed) {
      EXPECT_FALSE(cups->PrintedJobs("Kontor").empty());
    }
    dialogs.boxes.clear();
    Restart();
    cups.reset();
    fs::remove(rtf::GetPrinterSetup().IniFileName);
  }
  // The job types read the removed printer's settings: the next start registers them afresh.
  rtf::GetPrinterSetup().Jobs.clear();
}

namespace {

// As the program does while a test breaks its connections: a write to a
// broken connection is an error, no signal.
struct IgnoredPipes {
  void (*saved)(int) = std::signal(SIGPIPE, SIG_IGN);
  IgnoredPipes() = default;
  IgnoredPipes(const IgnoredPipes&) = delete;
  IgnoredPipes& operator=(const IgnoredPipes&) = delete;
  ~IgnoredPipes() { std::signal(SIGPIPE, saved); }
};

}  // namespace

// "Kj\xF8r" of every entry while the connection to the scheduler is reset
// partway through the first document (a proxy in front of the test's
// scheduler breaks it): that entry stays ticked and its job is taken back,
// the user reads that whether it printed is unknown; the others print, are
// unticked and no box calls them refused; no job is left in the queue. The
// broken job stayed in the queue without its document, never cancelled, and
// its entry was unticked without a word; a job printed whole was told
// "avviste utskriften" and left ticked.
TEST_F(Letters, AJobWhoseConnectionBreaksIsTakenBackAndToldAsUnknown) {
  const IgnoredPipes ignored;
  StartPrintSystem();
  BankCase();
  platform::testing::BreakingProxy proxy(cups->Port(), 24 * 1024, 1);
  const std::string entries = TickEveryEntry(*form, 0);
  const int ticked = TickedEntries(*form);
  ASSERT_GE(ticked, 3);
  const std::string first = kor::Utf8ToWin1252(form->listPrint->item(0)->text().toStdString());
  form->btGoPrint->click();
  Pump();
  EXPECT_EQ(proxy.Broken(), 1);
  EXPECT_THAT(Messages(), ElementsAre(first + ": Forbindelsen med utskriftssystemet ble brutt f\xF8r skriveren \xAB"
                                              "Kontor\xBB bekreftet utskriften. Det er ukjent om den ble skrevet ut; "
                                              "den er avbrutt. Se etter p\xE5 skriveren f\xF8r du skriver ut igjen."));
  EXPECT_EQ(form->listPrint->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(TickedEntries(*form), 1);
  EXPECT_EQ(cups->PrintedJobs("Kontor").size(), static_cast<std::size_t>(ticked - 1));
  EXPECT_EQ(cups->ActiveJobs("Kontor", false), 0) << "a job was left in the queue";
}

// "Kj\xF8r" of every entry while each connection that carries a document is
// reset partway: one box names the entries and speaks of their jobs as
// many, all of them taken back. It said "den" of four entries.
TEST_F(Letters, JobsWhoseConnectionsBreakAreToldOfAsMany) {
  const IgnoredPipes ignored;
  StartPrintSystem();
  BankCase();
  platform::testing::BreakingProxy proxy(cups->Port(), 4 * 1024, 1000);
  const std::string entries = TickEveryEntry(*form, 0);
  const int ticked = TickedEntries(*form);
  ASSERT_GE(ticked, 3);
  form->btGoPrint->click();
  Pump();
  EXPECT_EQ(proxy.Broken(), ticked);
  EXPECT_THAT(Messages(), ElementsAre("Utskrift: Forbindelsen med utskriftssystemet ble brutt f\xF8r skriveren \xAB"
                                      "Kontor\xBB bekreftet utskriftene. Det er ukjent om de ble skrevet ut; de er "
                                      "avbrutt. Se etter p\xE5 skriveren f\xF8r du skriver ut igjen.\n\nGjelder:" +
                                      entries));
  EXPECT_EQ(TickedEntries(*form), ticked);
  EXPECT_TRUE(cups->PrintedJobs("Kontor").empty());
  EXPECT_EQ(cups->ActiveJobs("Kontor", false), 0) << "a job was left in the queue";
}

// Every entry printed waits in the print queue under its own name, as the
// list names it, where the user looks for it. Each was called "RTF".
TEST_F(Letters, EachJobIsNamedInTheQueueAfterItsEntry) {
  StartPrintSystem();
  BankCase();
  const std::string entries = TickEveryEntry(*form, 0);
  form->btGoPrint->click();
  Pump();
  EXPECT_THAT(Messages(), IsEmpty());
  std::string names;
  for (const std::string& name : cups->JobNames("Kontor")) names += "\n" + kor::Utf8ToWin1252(name);
  EXPECT_EQ(names, entries);
}

// "Kj\xF8r" of the letter over a slow line to the scheduler, each piece of
// its answers coming a few of the wait's steps late: the letter prints and
// is unticked, and no box says anything. A late answer within the deadline
// is an answer; a piece of an answer more than a step late failed its
// request, and the letter was told there was no printer to print on.
TEST_F(Letters, AnswersThatComeLateWithinTheDeadlinePrint) {
  app::InstallOutputWindows();
  StartPrintSystem();
  BankCase();
  PrintDeadline deadline(std::chrono::seconds(20));
  platform::testing::BreakingProxy slow(cups->Port(), 0, 0, std::chrono::milliseconds(120));
  TickEveryEntry(*form, 0);
  for (int e = 1; e < form->listPrint->count(); ++e) form->listPrint->item(e)->setCheckState(Qt::Unchecked);
  form->btGoPrint->click();
  Pump();
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(TickedEntries(*form), 0);
  EXPECT_EQ(cups->PrintedJobs("Kontor").size(), 1u);
}

// "Kj\xF8r" of the letter while the scheduler's answer to its document comes
// 25 s late, past the deadline, or while the user presses "Avbryt" in the
// wait: the program asks the scheduler what became of the job. A job it has
// printed counts as printed: the entry is unticked, nothing is told, and it
// is not printed again. One it has not (its queue stopped) is cancelled, the
// entry stays ticked, and the user reads that whether it printed is unknown
// and that it was cancelled. The printed letter was told "Utskriftssystemet
// svarer ikke" and left ticked, and the next "Kj\xF8r" printed it twice;
// after "Avbryt" nothing was told and the letter had printed. The same where
// the document's answer comes and the next one (the printer's state) is
// late: a job the scheduler confirmed counts as printed. It was told
// "Utskriftssystemet svarer ikke", or nothing after "Avbryt", and left ticked.
TEST_F(Letters, AJobWhoseAnswerComesTooLateCountsAsTheSchedulerTellsIt) {
  using platform::testing::CupsScheduler;
  // As the program does: a write to a connection given up is an error, no signal.
  const IgnoredPipes ignored;
  app::InstallOutputWindows();
  const std::string unknown = " f\xF8r skriveren \xAB" "Kontor\xBB bekreftet utskriften. Det er ukjent om den ble "
                              "skrevet ut; den er avbrutt. Se etter p\xE5 skriveren f\xF8r du skriver ut igjen.";
  enum Late { kDocument, kNext };  // which answer is late: the document's, or the one after it
  struct Row {
    const char* name;
    Late late;
    bool avbryt;
    bool printed;  // the scheduler prints the job; else its queue is stopped and holds it
    std::string told;
  } rows[] = {
      {"the document's answer, printed, the deadline passes", kDocument, false, true, ""},
      {"the document's answer, printed, Avbryt", kDocument, true, true, ""},
      {"the document's answer, held, the deadline passes", kDocument, false, false,
       "Fristen for svar fra utskriftssystemet gikk ut" + unknown},
      {"the document's answer, held, Avbryt", kDocument, true, false, "Ventingen ble stoppet" + unknown},
      {"the next answer, printed, the deadline passes", kNext, false, true, ""},
      {"the next answer, printed, Avbryt", kNext, true, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CupsScheduler::Queue queue{"Kontor", CupsScheduler::LaserPpd("Letter"), true};
    queue.Stopped = !row.printed;
    cups = std::make_unique<CupsScheduler>(std::vector<CupsScheduler::Queue>{queue});
    rtf::GetInstalledPrinters().Refresh();
    BankCase();
    // Only "Avbryt" ends a wait of its rows; the deadline is short for the
    // others. The job's state is asked without haste.
    PrintDeadline deadline(row.avbryt ? std::chrono::milliseconds(std::chrono::minutes(5))
                                      : std::chrono::milliseconds(5000));
    platform::testing::BreakingProxy late(cups->Port(), 24 * 1024, 0, {}, std::chrono::seconds(25),
                                          row.late == kNext ? 1 : 0);
    // While the answer is held, the wait goes on only once the scheduler has
    // done with the job (printed it, or holds it), however long that takes
    // on a busy machine: then the deadline passes, or "Avbryt" is pressed.
    bool settled = false, pressed = false;
    platform::sys::TPrintWaiting waiting = platform::sys::PrintWaiting();
    waiting.takeBack = std::chrono::seconds(60);
    waiting.onWait = [&, window = waiting.onWait](std::chrono::milliseconds waited) {
      if (late.Held() > 0 && !settled) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (cups->ActiveJobs("Kontor", !row.printed) != (row.printed ? 0 : 1) &&
               std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        settled = true;
      }
      return !window || window(waited);
    };
    platform::sys::SetPrintWaiting(waiting);
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
      QPushButton* avbryt = PrintWaitAvbryt();
      if (!avbryt || !row.avbryt || !settled || pressed) return;
      pressed = true;
      QTest::mouseClick(avbryt, Qt::LeftButton);
    });
    press.start(50);
    std::string unused;
    ChooseEntry(LetterCaption(), 0, unused);
    dialogs.boxes.clear();
    ClickRun();
    press.stop();
    EXPECT_EQ(late.Held(), 1);
    EXPECT_TRUE(settled);
    EXPECT_EQ(pressed, row.avbryt);
    if (row.told.empty())
      EXPECT_THAT(Messages(), IsEmpty());
    else
      EXPECT_THAT(Messages(), ElementsAre(LetterCaption() + ": " + row.told));
    EXPECT_EQ(TickedEntries(*form), row.printed ? 0 : 1);
    EXPECT_EQ(PrintWaitAvbryt(), nullptr) << "the wait's window stayed";
    EXPECT_EQ(cups->ActiveJobs("Kontor", false), 0) << "a job was left in the queue";
    EXPECT_EQ(cups->PrintedJobs("Kontor").size(), row.printed ? 1u : 0u);
    form->ShowPage(app::pgInput);
    Restart();
    cups.reset();
  }
}

// "Kj\xF8r" of every entry, and the preview's "Skriv ut" of the letter, while
// the scheduler confirms the first document and its next answer (the
// printer's state) comes 25 s late, past the deadline: the job the scheduler
// took counts as printed, once, and its entry is unticked; the entries after
// it, which the print system no longer answers, are told as such in one box
// and stay ticked. The box named every entry, the printed one too, which
// stayed ticked and printed again on the next "Kj\xF8r"; the preview said
// "Feil!: Utskriftssystemet svarer ikke" of a printed job.
TEST_F(Letters, AJobTheSchedulerConfirmedCountsAsPrintedOnEveryRoadWhenTheNextAnswerIsLate) {
  const IgnoredPipes ignored;
  app::InstallOutputWindows();
  StartPrintSystem();
  BankCase();
  PrintDeadline deadline(std::chrono::seconds(5));
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "the preview's Skriv ut" : "Kj\xF8r of every entry");
    const std::size_t before = cups->PrintedJobs("Kontor").size();
    platform::testing::BreakingProxy late(cups->Port(), 24 * 1024, 0, {}, std::chrono::seconds(25), 1);
    dialogs.boxes.clear();
    std::string later;
    if (preview) {
      std::string unused;
      ChooseEntry(LetterCaption(), 1, unused);
      WhilePreviewed([](rtfui::TRTFViewerForm& viewer) { viewer.btnPrint->click(); });
      EXPECT_THAT(Messages(), IsEmpty());
    } else {
      TickEveryEntry(*form, 0);
      QListWidget& list = *form->listPrint;
      ASSERT_GE(list.count(), 3);
      for (int e = 1; e < list.count(); ++e) later += "\n" + kor::Utf8ToWin1252(list.item(e)->text().toStdString());
      ClickRun();
      EXPECT_THAT(Messages(), ElementsAre("Utskrift: Utskriftssystemet svarer ikke\n\nGjelder:" + later));
      EXPECT_EQ(list.item(0)->checkState(), Qt::Unchecked);
      EXPECT_EQ(TickedEntries(*form), list.count() - 1);
    }
    EXPECT_EQ(late.Held(), 1);
    EXPECT_EQ(PrintWaitAvbryt(), nullptr) << "the wait's window stayed";
    EXPECT_EQ(cups->PrintedJobs("Kontor").size(), before + 1);
    form->ShowPage(app::pgInput);
  }
}

// A letter printed while the print system has queues but none of them is
// the default (the default, where the letters printed, deleted while the
// program runs), or while the
// scheduler wants a password even to list its queues: the user reads what
// is wrong, and the log keeps CUPS's own words. Both read "Det finnes
// ingen skriver å skrive ut på".
TEST_F(Letters, NoDefaultPrinterAndAPasswordForEverythingAreToldAsWhatTheyAre) {
  using platform::testing::CupsScheduler;
  {
    SCOPED_TRACE("the default queue deleted");
    cups = std::make_unique<CupsScheduler>(std::vector<CupsScheduler::Queue>{
        {"Kontor", CupsScheduler::LaserPpd("A4"), true}, {"Lager", CupsScheduler::LaserPpd("A4"), false}});
    rtf::GetInstalledPrinters().Refresh();
    BankCase();
    ASSERT_EQ(Printed(LetterCaption()).size(), 1u);
    cups->DeleteQueue("Kontor");
    RunEntry(LetterCaption(), 0);
    EXPECT_THAT(Messages(), ElementsAre(LetterCaption() + ": Utskriftssystemet har ingen standardskriver, og "
                                        "utskriften har ingen skriver valgt. Velg skriver under Fil \x96 "
                                        "Skriveroppsett."));
    EXPECT_EQ(cups->PrintedJobs("Lager").size(), 1u) << "only the letter printed before";
    dialogs.boxes.clear();
    Restart();
    cups.reset();
  }
  {
    SCOPED_TRACE("a password for every request");
    cups = std::make_unique<CupsScheduler>(
        std::vector<CupsScheduler::Queue>{{"Kontor", CupsScheduler::LaserPpd("A4"), true}}, true);
    rtf::GetInstalledPrinters().Refresh();
    BankCase();
    platform::testing::ProcessLog log;
    RunEntry(LetterCaption(), 0);
    EXPECT_THAT(Messages(), ElementsAre(LetterCaption() + ": Utskriftssystemet viser ikke skriverne sine uten "
                                        "passord, og programmet gir ikke passord"));
    EXPECT_NE(log.Text().find("(CUPS: "), std::string::npos) << log.Text();
  }
}

// "Lagre til PDF" to a file the system cannot write (in "Økonomi" on a disk
// full but for 4 KB; a name that leads to the device /dev/full): the user
// reads why in Norwegian, the folder's name as typed, nothing is left under
// the name, and the entry stays ticked, to be saved again. The reason was
// the system's English ("No space left on device"), then UTF-8 shown as
// Windows-1252 ("pÃ¥", "Ã˜konomi"), and the entry was unticked as if saved.
TEST_F(Letters, APdfThatCannotBeSavedSaysWhyInNorwegianAndItsEntryStaysTicked) {
  BankCase();
  // The folder's name is UTF-8 on the disk, and Windows-1252 in the box.
  const std::string folder = data + "\xC3\x98konomi";
  const std::string device = data + "full.pdf", onFullDisk = folder + "/brev.pdf";
  fs::create_symlink("/dev/full", device);
  platform::testing::SmallFileSystem disk(folder, 256 * 1024, 4096);
  struct Row {
    std::string target, told;
  } rows[] = {
      {device, "Feil!: PDF-filen kunne ikke lagres: " + device + " er ingen vanlig fil"},
      {onFullDisk, "Feil!: PDF-filen kunne ikke lagres: Kan ikke skrive " + data + "\xD8konomi/brev.pdf: disken er full"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    if (row.target == onFullDisk && !disk.Mounted()) {
      std::cout << "full disk not tried: " << disk.Why() << "\n";
      continue;
    }
    std::string unused;
    ChooseEntry(LetterCaption(), 2, unused);
    dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) { return row.target; };
    dialogs.boxes.clear();
    ClickRun();
    EXPECT_THAT(Messages(), ElementsAre(row.told));
    EXPECT_EQ(TickedEntries(*form), 1);
  }
  if (disk.Mounted()) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, ElementsAre(".filler"));
  }
}

// "Lagre til PDF" while the private temporary folder, under "Økonomi", lies
// on a full disk: the letter's RTF cannot be written there for the PDF
// library, and the box tells the folder and why in the box's code page, as
// every other message. It read "Ã˜konomi" and "pÃ¥".
TEST_F(Letters, APdfWhoseTemporaryFolderIsFullSaysWhereAndWhyInTheBoxsCodePage) {
  BankCase();
  const std::string folder = (root / "\xC3\x98konomi").string();
  platform::testing::SmallFileSystem disk(folder, 256 * 1024, 0);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  kor::ResetPathState();
  kor::SetDataDir(data);
  std::string pdf;
  ChooseEntry(LetterCaption(), 2, pdf);
  dialogs.boxes.clear();
  ClickRun();
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  kor::ResetPathState();
  kor::SetDataDir(data);
  const std::string temp = kor::Utf8ToWin1252(root.string()) + "/\xD8konomi/penvik/STMP";
  EXPECT_THAT(Messages(), ElementsAre(AllOf(StartsWith("Feil!: Kan ikke skrive til filen " + temp),
                                            AnyOf(EndsWith(": det er ikke plass p\xE5 disken"),
                                                  EndsWith(": disken er full")))));
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(TickedEntries(*form), 1);
}

// "Lagre til PDF" while the private temporary folder, a small disk, has
// room for the letter's RTF but not for its PDF: the box says that the PDF
// could not be made, names the file in the temporary folder that could not
// be written and why, and the user's file is not made. It read "(feil 2)"
// and the user's file, with no reason.
TEST_F(Letters, APdfTheLibraryCannotWriteSaysWhereAndWhy) {
  BankCase();
  // The letter as RTF and as PDF, for their sizes.
  std::string pdf;
  ChooseEntry(LetterCaption(), 2, pdf);
  dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) { return data + "brev.rtf"; };
  ClickRun();
  const auto rtfSize = static_cast<long>(fs::file_size(data + "brev.rtf"));
  const auto pdfSize = static_cast<long>(fs::file_size(RunEntry(LetterCaption(), 2)));
  ASSERT_THAT(Messages(), IsEmpty());
  const std::string folder = (root / "liten").string();
  platform::testing::SmallFileSystem disk(folder, 4 * 1024 * 1024, rtfSize + pdfSize / 2);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  kor::ResetPathState();
  kor::SetDataDir(data);
  ChooseEntry(LetterCaption(), 2, pdf);
  dialogs.boxes.clear();
  ClickRun();
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  kor::ResetPathState();
  kor::SetDataDir(data);
  EXPECT_THAT(Messages(), ElementsAre(AllOf(StartsWith("Feil!: PDF-filen kunne ikke lages: Kan ikke skrive til filen " +
                                                       kor::Utf8ToWin1252(folder) + "/penvik/STMP"),
                                            EndsWith(": disken er full (feil 2)"))));
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(TickedEntries(*form), 1);
}

// The test above in the program started with "/LOGG": its log is on, and
// the PDF library's with it, which reads the switch from the program's
// command line once, when it is loaded (so a process of its own runs it).
// The library's log says the disk is full, and so does the box: a write
// the full disk cut short is told as such. The box said "finnes fra f\xF8r
// (feil 2)", the code the library's log had left behind.
TEST_F(Letters, APdfTheLibraryCannotWriteSaysWhyWithTheLogOn) {
  {
    platform::testing::SmallFileSystem probe((root / "probe").string(), 64 * 1024, 0);
    if (!probe.Mounted()) GTEST_SKIP() << probe.Why();
  }
  const fs::path logs = root / "logg";
  fs::create_directories(logs);
  // The folder a test before may have left as the working one is gone with it.
  fs::current_path(root);
  const penvik::testing::MeasuredRun run = penvik::testing::RunMeasured(
      {penvik::testing::OwnProgram(), "--gtest_filter=Letters.APdfTheLibraryCannotWriteSaysWhereAndWhy", "/LOGG",
       "/path=" + logs.string()},
      {});
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.status, 0) << "the test above failed with the log on (its words are on stderr)";
  std::ifstream in(logs / "penvik_tests.log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("Pagrin: konverteringen til PDF feilet: Kan ikke skrive til filen "), std::string::npos) << log;
}

// "Lagre til PDF" while the private temporary folder, a small disk, can
// take no file more (every file it can hold is taken, whatever room its
// disk has): the box names the folder and why no temporary file could be
// made there. It named the folder alone.
TEST_F(Letters, APdfWhoseTemporaryFolderTakesNoFileSaysWhereAndWhy) {
  BankCase();
  const std::string folder = (root / "liten").string();
  platform::testing::SmallFileSystem disk(folder, 1024 * 1024, 512 * 1024, 16);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  UseTemporaryFolder(folder);
  const std::string temp = kor::Utf8ToWin1252(kor::GetTempDir());
  disk.UseUpFiles();
  std::string pdf;
  ChooseEntry(LetterCaption(), 2, pdf);
  dialogs.boxes.clear();
  ClickRun();
  UseTemporaryFolder("");
  EXPECT_THAT(Messages(), ElementsAre("Feil!: Kan ikke lage en midlertidig fil i " + temp + ": disken er full"));
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_EQ(TickedEntries(*form), 1);
}

// The other end of a named pipe while a run saves onto it: a reader that
// takes `take` bytes and goes, or, with `take` 0, nobody. So that a program
// that waits on a pipe nobody reads fails this test rather than holding it,
// nobody turns into a reader that takes all after a minute, and says so.
class PipeEnd {
 public:
  PipeEnd(const std::string& pipe, std::size_t take) : stop_(::eventfd(0, EFD_CLOEXEC)) {
    thread_ = std::thread([this, pipe, take] {
      int fd = take > 0 ? ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
      pollfd polls[2] = {{stop_, POLLIN, 0}, {fd, POLLIN, 0}};
      char buffer[4096];
      while (::poll(polls, fd >= 0 ? 2 : 1, fd >= 0 ? -1 : 60000) >= 0 && !(polls[0].revents & POLLIN)) {
        if (fd < 0) {
          rescued = true;
          fd = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
          polls[1].fd = fd;
          continue;
        }
        const std::size_t want = take > 0 ? std::min(sizeof buffer, take - read) : sizeof buffer;
        const ssize_t n = ::read(fd, buffer, want);
        if (n > 0) read += static_cast<std::size_t>(n);
        if (n == 0 || (take > 0 && read >= take)) break;
      }
      if (fd >= 0) ::close(fd);
    });
  }
  ~PipeEnd() {
    const uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(stop_);
  }
  std::atomic<bool> rescued{false};
  std::atomic<std::size_t> read{0};

 private:
  int stop_;
  std::thread thread_;
};

// "Lagre til PDF" onto a named pipe the user chose in the dialog (and agreed
// to replace), as PDF and as RTF, with nobody reading it and with a reader
// that takes 100 bytes and goes: the program answers, says the file is a
// pipe, the entry stays ticked and the case stays as typed. With no reader
// the window waited in the pipe's open for good; with a reader that went,
// the program ended of SIGPIPE, the case lost.
TEST_F(Letters, APdfOntoAPipeIsRefusedWithWhyAndTheCaseStays) {
  BankCase();
  for (const char* name : {"pipe.pdf", "pipe.rtf"})
    for (const std::size_t take : {std::size_t{0}, std::size_t{100}}) {
      SCOPED_TRACE(std::string(name) + (take ? ", a reader that goes" : ", nobody reads"));
      const std::string pipe = data + name;
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
      std::string unused;
      ChooseEntry(LetterCaption(), 2, unused);
      dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) { return pipe; };
      dialogs.boxes.clear();
      bool rescued = false;
      {
        PipeEnd end(pipe, take);
        ClickRun();
        rescued = end.rescued;
        EXPECT_EQ(end.read, 0u);
      }
      EXPECT_FALSE(rescued) << "the run waited for a reader of the pipe";
      EXPECT_THAT(Messages(), ElementsAre("Feil!: " + std::string(name[5] == 'r' ? "RTF" : "PDF") +
                                          "-filen kunne ikke lagres: " + pipe + " er en pipe (FIFO), ikke en vanlig fil"));
      EXPECT_EQ(TickedEntries(*form), 1);
      struct stat st;
      EXPECT_TRUE(::stat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << "the pipe stays a pipe";
      EXPECT_EQ(penvik::SetupList().GetValue("INNGSALD"), "25000,00");
      fs::remove(pipe);
    }
}

// A one-page account letter (bank, Sparekonto, target saving) fits one A4
// page with its chart, printed and as PDF; and however far more deposits
// push the letter down, its closing ("Med vennlig hilsen", the signature)
// stays together with the sentence before it, on paper and in the PDF.
TEST_F(Letters, TheClosingStaysWithTheTextBeforeItAndAnAccountLetterIsOnePage) {
  StartPrintSystem();
  for (const auto& [name, setup] : Cases()) {
    if (name != "bank" && name != "spare" && name != "maal") continue;
    SCOPED_TRACE(name);
    (this->*setup)();
    const std::string caption = LetterCaption();
    EXPECT_EQ(PdfPages(RunEntry(caption, 2)), 1);
    EXPECT_EQ(Printed(caption).size(), 1u);
    Restart();
  }
  BankCase();
  ShowTab("Innskudd/uttak");
  const std::string caption = LetterCaption();
  for (int row = 1; row <= 8; ++row) {
    SCOPED_TRACE(row);
    TypeIntoRecord("InskKntSpar", row, "FRADTO", "0101" + std::to_string(2027 + row));
    TypeIntoRecord("InskKntSpar", row, "SPBELOP", "100");
    std::vector<std::string> printed;
    for (const Sheet& sheet : Printed(caption)) printed.push_back(sheet.text);
    for (const std::vector<std::string>& output : {PdfPageTexts(RunEntry(caption, 2)), printed}) {
      const int closing = PageHolding(output, "Med vennlig hilsen");
      EXPECT_GE(closing, 0);
      EXPECT_EQ(PageHolding(output, "Rentesatsene kan endres"), closing);
      EXPECT_EQ(PageHolding(output, "Kari Nordmann"), closing);
    }
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// What is being typed when a run starts goes into the letter, as leaving
// the field would take it: each field of "Mottaker" typed last, and at once
// the letter run by a click on "Kj\xF8r" (printed, the job read back from
// the print system), by Ctrl+P, printed from the preview's print button,
// saved as PDF and mailed as PDF; read in the letter's body.
TEST_F(Letters, WhatIsBeingTypedWhenARunStartsGoesIntoTheLetter) {
  StartPrintSystem();
  app::InstallOutputWindows();
  // A mail client that takes the mail and ends.
  const fs::path tools = root / "tools";
  fs::create_directories(tools);
  std::ofstream(tools / "xdg-email") << "#!/bin/sh\nexit 0\n";
  fs::permissions(tools / "xdg-email", fs::perms::owner_all);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (tools.string() + ":" + path).c_str(), 1);
  BankCase();
  const std::string caption = LetterCaption();
  enum class Road { Click, CtrlP, PreviewPrint, SavePdf, Mail };
  const struct Case {
    const char* road;
    Road how;
    const char* field;
    const char* typed;
  } cases[] = {
      {"Kj\xF8r", Road::Click, "KUNDENAVN", "Kari Hansen"},
      {"Kj\xF8r", Road::Click, "KUNDEADR", "Storgata 12"},
      {"Kj\xF8r", Road::Click, "KUNDEPOSTSTED", "0155 Oslo"},
      {"Kj\xF8r", Road::Click, "BREVTEKST", "Ring meg gjerne."},
      {"Ctrl+P", Road::CtrlP, "KUNDENAVN", "Per Berg"},
      {"the preview's print button", Road::PreviewPrint, "KUNDEADR", "Kirkeveien 3"},
      {"Lagre til PDF", Road::SavePdf, "BREVTEKST", "Vi ringer deg neste uke."},
      {"E-post", Road::Mail, "KUNDEPOSTSTED", "5003 Bergen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.road) + ", " + c.field);
    const int mode = c.how == Road::PreviewPrint ? 1 : c.how == Road::SavePdf ? 2 : c.how == Road::Mail ? 3 : 0;
    std::string pdf;
    ChooseEntry(caption, mode, pdf);
    FocusField("Mottaker", c.field);
    screen::testing::KeyToFocused(Qt::Key_End);
    for (int i = 0; i < 20; ++i) screen::testing::KeyToFocused(Qt::Key_Backspace);
    screen::testing::TypeToFocused(c.typed);
    switch (c.how) {
      case Road::Click:
        pdf = PrintedPdf([&] { ClickRun(); });
        break;
      case Road::CtrlP:
        pdf = PrintedPdf([&] {
          screen::testing::KeyToFocused(Qt::Key_P, Qt::ControlModifier);
          Pump();
        });
        break;
      case Road::PreviewPrint:
        pdf = PrintedPdf([&] { WhilePreviewed([](rtfui::TRTFViewerForm& viewer) { viewer.btnPrint->click(); }); });
        break;
      case Road::SavePdf:
        ClickRun();
        break;
      case Road::Mail:
        ClickRun();
        pdf = MailedPdf(caption);
        break;
    }
    std::string body;
    for (const std::string& page : PdfBodies(pdf)) body += page;
    EXPECT_NE(body.find(c.typed), std::string::npos) << body;
    form->ShowPage(app::pgInput);
  }
  setenv("PATH", path.c_str(), 1);
  EXPECT_THAT(Messages(), ElementsAre(StartsWith("Sende epost med vedlegg")));
}

namespace {

// An xdg-email of the test's own first in PATH, and the documents folder
// named, for as long as it lives.
class MailClientInPath {
 public:
  MailClientInPath(const fs::path& tools, const fs::path& documents, const std::string& script)
      : path_(std::getenv("PATH")) {
    fs::create_directories(tools);
    std::ofstream(tools / "xdg-email") << script;
    fs::permissions(tools / "xdg-email", fs::perms::owner_all);
    setenv("PATH", (tools.string() + ":" + path_).c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  }
  ~MailClientInPath() {
    setenv("PATH", path_.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  MailClientInPath(const MailClientInPath&) = delete;
  MailClientInPath& operator=(const MailClientInPath&) = delete;

 private:
  std::string path_;
};

}  // namespace

namespace {

// The shipped account letter as Word saves it once an office has worked on
// it: a bulleted list (its list tables), a change not yet accepted (the
// revision table, the rate "3,5" deleted and "4,25" inserted), a file table
// and custom document properties.
std::string WordFormLetter(const std::string& shipped) {
  const std::string colors = "{\\colortbl;\\red0\\green0\\blue0;\\red31\\green73\\blue125;}";
  const std::string rate =
      "Rentesatsen er @IF(\\{RENTE#0\\} = \\{RENTE#0[N2]\\}) @BEGIN\\{RENTE#0[N2]\\} @ELSE\\{RENTE#0[N3]\\} "
      "@ENDprosent per \\'e5r.\\par";
  const std::string thanks = "Takk for samtalen. Her er beregningen av sparingen vi snakket om.\\par";
  const std::string tables =
      "\r\n{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc23\\leveljc0\\levelfollow0"
      "\\levelstartat1{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid1}}\r\n"
      "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\r\n"
      "{\\*\\revtbl {Unknown;}{Kari Nordmann;}}\r\n{\\*\\filetbl{\\file\\fid1\\frelative0 Konto.doc;}}\r\n"
      "{\\*\\userprops {\\propname Saksnummer}\\proptype30{\\staticval 2027-113}}\r\n";
  std::string letter = shipped;
  EXPECT_NE(letter.find(colors), std::string::npos);
  EXPECT_NE(letter.find(rate), std::string::npos);
  EXPECT_NE(letter.find(thanks), std::string::npos);
  letter = kor::ReplaceText(colors, colors + tables, letter);
  letter = kor::ReplaceText(
      thanks,
      thanks + "{\\listtext\\pard\\plain \\f0\\'b7\\tab}\\pard\\ls1\\fi-360\\li720 Fast innskudd hver m\\'e5ned\\par\\pard ",
      letter);
  return kor::ReplaceText(rate,
                          "Rentesatsen er " + penvik::testing::DeletedRun("3,5") +
                              "{\\revised\\revauth1\\revdttm1793657664 4,25} prosent.\\par",
                          letter);
}

}  // namespace

// A letter offices save: the shipped Konto-0.doc saved as RTF by LibreOffice
// (which always writes {\*\userprops}), or in Word's form with a list, a
// tracked change, a file table and document properties. "Lagre til PDF"
// gave a page without text and unticked the entry as done, and "E-post"
// mailed that blank page: the merge left an empty {\*} where it dropped the
// header tables, and the PDF library lost all after it. Saved and mailed,
// the PDF holds the whole letter; read back with its words.
TEST_F(Letters, ALetterSavedByLibreOfficeOrWordPrintsWholeAsPdfAndByMail) {
  const fs::path office = root / "office";
  fs::create_directories(office);
  const std::string convert = std::string(PENVIK_SCRIPTS_DIR) + "/office-convert 'rtf:Rich Text Format' '" +
                              office.string() + "' '" + data + "Konto-0.doc'";
  const int status = std::system(convert.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "LibreOffice is not installed";
  ASSERT_EQ(status, 0) << convert;
  const std::string savedByOffice = app::testfiles::ReadAll((office / "Konto-0.rtf").string());
  ASSERT_NE(savedByOffice.find("{\\*\\userprops"), std::string::npos) << "LibreOffice wrote no properties";
  const fs::path tools = root / "tools";
  const MailClientInPath mail(tools, root / "dokumenter", "#!/bin/sh\nexit 0\n");
  BankCase();
  const std::string caption = LetterCaption();
  const std::map<std::string, std::string> shipped = ShippedAccountLetters();
  ASSERT_FALSE(shipped.empty());
  const std::pair<const char*, std::string> letters[] = {
      {"saved by LibreOffice", savedByOffice},
      {"in Word's form", WordFormLetter(shipped.at(data + "Konto-0.doc"))},
  };
  for (const auto& [how, letter] : letters) {
    SCOPED_TRACE(how);
    for (const auto& entry : shipped) app::testfiles::Write(entry.first, letter);
    std::string pdf;
    ChooseEntry(caption, 2, pdf);
    ClickRun();
    form->ShowPage(app::pgInput);
    ChooseEntry(caption, 3, pdf);
    ClickRun();
    form->ShowPage(app::pgInput);
    const std::string mailed = MailedPdf(caption);
    const std::string savedPdf = pdf;
    for (const std::string& file : {savedPdf, mailed}) {
      SCOPED_TRACE(file);
      ASSERT_TRUE(fs::exists(file));
      const std::string text = Flat(PdfText(file));
      for (const char* words : {"Ola Nordmann", "Takk for samtalen. Her er beregningen av sparingen vi snakket om.",
                                "Resultatet av beregningen:", "Med vennlig hilsen"})
        EXPECT_NE(text.find(Utf8(words)), std::string::npos) << words << "\n" << text;
    }
    // Each entry done: saved, then handed to the mail.
    QListWidget& list = *form->listPrint;
    for (int e = 0; e < list.count(); ++e) EXPECT_EQ(list.item(e)->checkState(), Qt::Unchecked) << e;
  }
  EXPECT_THAT(Messages(), ::testing::Each(StartsWith("Sende epost med vedlegg")));
}

// An empty {\*} in a letter's body (left where a group was taken out) lost
// all text after it: the merge wrote the group's close without its open,
// which ended the document there, and the PDF saved and mailed, the paper
// and the preview held a page without the letter, told as done. Before the
// body's text, inside a paragraph, inside a group of its own, and as a
// starred group that names no word, every road prints the letter whole.
TEST_F(Letters, AnEmptyStarredGroupInALettersBodyLosesNoTextOnAnyRoad) {
  StartPrintSystem();
  app::InstallOutputWindows();
  const MailClientInPath mail(root / "tools", root / "dokumenter", "#!/bin/sh\nexit 0\n");
  BankCase();
  const std::string caption = LetterCaption();
  const std::map<std::string, std::string> shipped = ShippedAccountLetters();
  ASSERT_FALSE(shipped.empty());
  const std::string bodyStart = "\\pard\\plain\\widctlpar\\f0\\fs20\r\n";
  const std::string thanks = "Takk for samtalen.";
  struct Case {
    const char* name;
    std::string from, to;
  } cases[] = {
      {"before the body's text", bodyStart, bodyStart + "{\\*}"},
      {"inside a paragraph", thanks, "Takk for{\\*} samtalen."},
      {"inside a group", thanks, "{\\b0{\\*}}Takk for samtalen."},
      {"naming no word", bodyStart, bodyStart + "{\\*{}}{\\*{\\*}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [file, letter] : shipped) {
      ASSERT_NE(letter.find(c.from), std::string::npos) << file;
      app::testfiles::Write(file, kor::ReplaceText(c.from, c.to, letter));
    }
    auto outputs = BodiesOnEveryRoad(caption);
    std::string unused;
    ChooseEntry(caption, 3, unused);
    ClickRun();
    form->ShowPage(app::pgInput);
    outputs.emplace_back("mail", PdfBodies(MailedPdf(caption)));
    for (const auto& [road, bodies] : outputs) {
      std::string text;
      for (const std::string& body : bodies) text += Flat(body) + " ";
      for (const char* words : {"Ola Nordmann", "Takk for samtalen. Her er beregningen av sparingen vi snakket om.",
                                "Resultatet av beregningen:", "Med vennlig hilsen"})
        EXPECT_NE(text.find(Utf8(words)), std::string::npos) << road << ": " << words << "\n" << text;
    }
    EXPECT_THAT(Messages(), ::testing::Each(StartsWith("Sende epost med vedlegg")));
    dialogs.boxes.clear();
  }
}

// Where the PDF library answers done with pages that lack the letter's text,
// "Lagre til PDF" and "E-post" tell so: no file saved, no mail, the entry
// still ticked.
TEST_F(Letters, APdfWithoutTheLettersTextIsNotToldAsDone) {
  const MailClientInPath mail(root / "tools", root / "dokumenter",
                              "#!/bin/sh\necho sendt >> '" + (root / "sendt").string() + "'\nexit 0\n");
  fs::remove(root / "bin" / "libpagrin.so");
  fs::copy_file(fs::path(PENVIK_BIN_DIR) / "stubs" / "libpagrin_blank_stub.so", root / "bin" / "libpagrin.so");
  BankCase();
  const std::string caption = LetterCaption();
  const std::string told =
      "PDF-filen kunne ikke lages: PDF-biblioteket skrev sider uten tekst, men dokumentet har tekst";
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode == 2 ? "Lagre til PDF" : "E-post");
    dialogs.boxes.clear();
    std::string pdf;
    ChooseEntry(caption, mode, pdf);
    ClickRun();
    EXPECT_THAT(Messages(), ElementsAre("Feil!: " + told));
    if (mode == 2) {
      EXPECT_FALSE(fs::exists(pdf));
    }
    QListWidget& list = *form->listPrint;
    for (int e = 0; e < list.count(); ++e) {
      if (kor::Utf8ToWin1252(list.item(e)->text().toStdString()) == caption) {
        EXPECT_EQ(list.item(e)->checkState(), Qt::Checked);
      }
    }
    form->ShowPage(app::pgInput);
  }
  EXPECT_FALSE(fs::exists(root / "sendt"));
}

// A letter saved with a change not yet accepted (the rate "3,5" deleted,
// "4,25" inserted) printed "Rentesatsen er 3,54,25 prosent." on paper and
// in the preview; the PDF printed "4,25". Each prints the final text.
TEST_F(Letters, ATrackedChangePrintsItsFinalTextOnPaperInThePreviewAndInThePdf) {
  StartPrintSystem();
  app::InstallOutputWindows();
  BankCase();
  const std::string caption = LetterCaption();
  for (const fs::directory_entry& file : fs::directory_iterator(data)) {
    const std::string name = file.path().filename().string();
    if (name.rfind("Konto-", 0) == 0 && file.path().extension() == ".doc")
      app::testfiles::Write(file.path().string(), WordFormLetter(app::testfiles::ReadAll(file.path().string())));
  }
  const auto outputs = BodiesOnEveryRoad(caption);
  for (const auto& [road, bodies] : outputs) {
    std::string text;
    for (const std::string& body : bodies) text += Flat(body) + " ";
    EXPECT_NE(text.find("Rentesatsen er 4,25 prosent."), std::string::npos) << road << "\n" << text;
    EXPECT_EQ(text.find("3,54,25"), std::string::npos) << road << "\n" << text;
    EXPECT_NE(text.find(Utf8("Fast innskudd hver m\xE5ned")), std::string::npos) << road << "\n" << text;
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// "E-post" on a desktop without a mail client: xdg-email tries its ways for
// a while and ends with code 3, as the real one does. The run is over
// before that, the window painting meanwhile; when it ends the user reads
// that no mail client was found and where the letter's PDF now is (the
// documents folder), and the PDF is there. The program watched xdg-email
// for 2 s and said nothing after the attachment box.
TEST_F(Letters, AMailWithoutAMailClientIsToldAndItsPdfKeptWhereTheUserFindsIt) {
  const fs::path tools = root / "tools", documents = root / "dokumenter";
  fs::create_directories(documents);
  const fs::path ended = tools / "ended";
  const MailClientInPath mail(tools, documents,
                              "#!/bin/sh\nsleep 5\necho \"xdg-email: no method available for opening 'mailto:'\" >&2\n"
                              "touch '" + ended.string() + "'\nexit 3\n");
  BankCase();
  const std::string caption = LetterCaption();
  std::string unused;
  ChooseEntry(caption, 3, unused);
  std::optional<Paintings> paintings(std::in_place, *form);
  ClickRun();
  EXPECT_FALSE(fs::exists(ended)) << "the run waited for the mail client's end";
  EXPECT_GT(paintings->count, 10) << "the window painted while the run waited";
  paintings.reset();
  const std::string told = "E-post: Fant ingen e-postklient som kan lage en ny e-post.\n\nVedlegget er lagret i " +
                           documents.string() + "/:\n" + caption + ".pdf";
  for (int waited = 0; waited < 15000 && Messages().size() < 2; waited += 50) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_THAT(Messages(), ElementsAre(StartsWith("Sende epost med vedlegg"), told));
  std::string body;
  for (const std::string& page : PdfBodies((documents / Utf8(caption + ".pdf")).string())) body += page;
  EXPECT_NE(body.find("Ola Nordmann"), std::string::npos) << body;
}

// "E-post" where xdg-email finds no mail client at once: the box about the
// attachments and the box that no mail client was found are read without
// "Utskrift p\xE5g\xE5r / Vent..." over them, and it is gone when the run
// is over. It stayed up behind both boxes.
TEST_F(Letters, TheMailsBoxesAreReadWithoutTheWaitWindow) {
  const fs::path tools = root / "tools", documents = root / "dokumenter";
  fs::create_directories(documents);
  const MailClientInPath mail(tools, documents, "#!/bin/sh\nexit 3\n");
  BankCase();
  std::string unused;
  ChooseEntry(LetterCaption(), 3, unused);
  dialogs.trackWait = true;
  dialogs.boxes.clear();
  ClickRun();
  for (int waited = 0; waited < 15000 && Messages().size() < 2; waited += 50) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_THAT(Messages(), ElementsAre(StartsWith("Sende epost med vedlegg"), StartsWith("E-post: Fant ingen e-postklient")));
  for (const auto& box : dialogs.boxes) EXPECT_FALSE(box.overWait) << box.text;
  EXPECT_FALSE(dialogs.waitShown);
}

// "E-post" of two entries, the mail client ending with code 3, the
// documents folder on a file system full but for 4 KB: neither PDF is cut
// there, and the box says that they could not be kept there, why, and that
// they lie whole in the private temporary folder. The box named no place,
// and the folder held the letter cut at 16.384 bytes and an empty summary.
TEST_F(Letters, AMailsPdfsOnAFullDiskAreKeptWholeOrNotAtAllAndToldWhere) {
  const fs::path tools = root / "tools", documents = root / "dokumenter";
  platform::testing::SmallFileSystem full(documents.string(), 256 * 1024, 4096);
  if (!full.Mounted()) GTEST_SKIP() << full.Why();
  const MailClientInPath mail(tools, documents, "#!/bin/sh\nexit 3\n");
  BankCase();
  const std::string letter = LetterCaption(), summary = "Sammendrag av beregningen";
  MailTheLetterAndTheSummary(letter, summary);
  ASSERT_EQ(TickedEntries(*form), 2);
  ClickRun();
  for (int waited = 0; waited < 15000 && Messages().size() < 2; waited += 50) {
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The mail's own folder in the private temporary folder.
  const std::string temp = kor::Utf8ToWin1252(fs::path(MailedPdf(letter)).parent_path().string() + "/");
  EXPECT_THAT(Messages(), ElementsAre(StartsWith("Sende epost med vedlegg"),
                                      "E-post: Fant ingen e-postklient som kan lage en ny e-post.\n\nKunne ikke "
                                      "lagre vedleggene i dokumentmappen: Kan ikke skrive " + documents.string() +
                                          "/" + letter + ".pdf: disken er full\nDe ligger til du logger ut i " +
                                          temp + ":\n" + letter + ".pdf\n" + summary + ".pdf"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(documents)) left.push_back(entry.path().filename().string());
  EXPECT_THAT(left, ElementsAre(".filler")) << "a PDF cut, or a part of one, in the documents folder";
  for (const auto& [caption, words] : {std::pair{letter, "Ola Nordmann"}, std::pair{summary, "Startsaldo 25.000,00"}}) {
    std::string body;
    for (const std::string& page : PdfBodies(MailedPdf(caption))) body += page;
    EXPECT_NE(body.find(words), std::string::npos) << caption << ":\n" << body;
  }
}

// "E-post" of two entries (the letter and the summary): an entry is unticked
// only once its mail is handed over to the mail client. With the private
// temporary folder, a small disk, filled once the letter's PDF is made,
// the summary's PDF fails: no mail is made, both stay ticked, and the box
// says where the letter's PDF lies. Where xdg-email finds no mail client,
// or fails, at once, both stay ticked; where it hands the mail over at
// once, both are unticked then. One still running after the watch (the
// mail client runs in its place, until the user closes it at the end of
// the day) has handed the mail over: both are unticked, and a "Kj\xF8r" in
// "Utskrift" of "Forl\xF8p" ticked meanwhile prints that alone; when it
// fails after all, both are ticked again and the user is told. The letter
// was unticked though its mail was never made, and nothing told of it; an
// entry whose mail no client took was unticked as sent; a client running
// on kept both ticked, and the next "Kj\xF8r" printed them too.
TEST_F(Letters, AMailedEntryIsUntickedOnlyOnceItsMailIsHandedOver) {
  StartPrintSystem();
  const fs::path tools = root / "tools", documents = root / "dokumenter", asked = tools / "asked",
                 go = tools / "go";
  fs::create_directories(documents);
  // A shorter watch than the program's: the rows that run on wait less.
  struct Watch {
    Watch() { screen::SetMailClientWatchMs(1000); }
    ~Watch() { screen::SetMailClientWatchMs(0); }
  } watch;
  // xdg-email notes that it was called; with `waits` it ends only once the test lets it.
  auto client = [&](int code, bool waits) {
    return "#!/bin/sh\ntouch '" + asked.string() + "'\n" +
           (waits ? "n=0\nwhile [ ! -e '" + go.string() + "' ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n"
                  : "") +
           "exit " + std::to_string(code) + "\n";
  };
  struct Row {
    const char* name;
    bool fullAfterFirst;  // the temporary folder fills once the first PDF is made
    int code;             // xdg-email's
    bool waits;           // it ends only after the run, once let
    bool printsMeanwhile; // "Forl\xF8p" is run in "Utskrift" before it ends
    bool handedOver;
  } rows[] = {
      {"the temporary folder full after the first PDF", true, 0, false, false, false},
      {"no mail client", false, 3, false, false, false},
      {"no mail client, found after a while", false, 3, true, false, false},
      {"the mail client fails after a while", false, 1, true, false, false},
      {"handed over", false, 0, false, false, true},
      {"handed over after a while", false, 0, true, false, true},
      {"the client runs on past the run", false, 0, true, true, true},
  };
  BankCase();
  const std::string letter = LetterCaption(), summary = "Sammendrag av beregningen";
  int course = -1;
  for (int e = 0; e < form->listPrint->count(); ++e)
    if (kor::Utf8ToWin1252(form->listPrint->item(e)->text().toStdString()).rfind("Forl\xF8p", 0) == 0) course = e;
  ASSERT_GE(course, 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove(asked);
    fs::remove(go);
    const MailClientInPath mail(tools, documents, client(row.code, row.waits));
    std::optional<platform::testing::SmallFileSystem> temp;
    const std::string folder = (root / "liten").string();
    if (row.fullAfterFirst) {
      temp.emplace(folder, 8 * 1024 * 1024, 6 * 1024 * 1024);
      if (!temp->Mounted()) {
        std::cout << "a full temporary folder not tried: " << temp->Why() << "\n";
        continue;
      }
      UseTemporaryFolder(folder);
    }
    MailTheLetterAndTheSummary(letter, summary);
    ASSERT_EQ(TickedEntries(*form), 2);
    // Between the entries the run lets the window's loop run: there the disk fills.
    QTimer filler;
    QObject::connect(&filler, &QTimer::timeout, [&] {
      if (temp && !MailedPdf(letter).empty()) {
        temp->Fill();
        filler.stop();
      }
    });
    filler.start(5);
    dialogs.boxes.clear();
    ClickRun();
    filler.stop();
    // The PDF the mail would have been handed, in the mail's own folder.
    const std::string letterPdf = MailedPdf(letter);
    const std::string temporary = kor::Utf8ToWin1252(fs::path(letterPdf).parent_path().string() + "/");
    if (row.fullAfterFirst) {
      UseTemporaryFolder("");
      EXPECT_THAT(Messages(),
                  ElementsAre(AllOf(StartsWith("Feil!: "),
                                    AnyOf(HasSubstr("disken er full"), HasSubstr("ikke plass p\xE5 disken")),
                                    EndsWith("\n\nE-posten ble ikke laget. Vedlegget som var klart, ligger til du "
                                             "logger ut i " + temporary + ":\n" + letter + ".pdf"))));
      std::string body;
      for (const std::string& page : PdfBodies(letterPdf)) body += page;
      EXPECT_NE(body.find("Ola Nordmann"), std::string::npos) << body;
      EXPECT_FALSE(fs::exists(asked)) << "the mail client was called";
    } else {
      EXPECT_TRUE(fs::exists(asked)) << "the mail client was not called";
      if (row.waits) {
        EXPECT_EQ(TickedEntries(*form), 0) << "still ticked once the mail client ran on";
        EXPECT_EQ(Messages().size(), 1u);
        if (row.printsMeanwhile) {
          form->outputModes[0]->setChecked(true);
          form->listPrint->item(course)->setCheckState(Qt::Checked);
          Pump();
          const std::vector<std::string> before = cups->JobNames("Kontor");
          ClickRun();
          std::vector<std::string> printed = cups->JobNames("Kontor");
          printed.erase(printed.begin(), printed.begin() + static_cast<long>(before.size()));
          EXPECT_THAT(printed, ElementsAre(form->listPrint->item(course)->text().toStdString()));
          EXPECT_EQ(TickedEntries(*form), 0);
          EXPECT_EQ(Messages().size(), 1u);
        }
        std::ofstream(go).put('\n');
      }
      // Its end is followed while the program goes on; the boxes come then.
      const std::size_t boxes = row.code == 0 ? 1 : 2;
      auto waiting = [&] {
        return Messages().size() < boxes || (row.handedOver ? TickedEntries(*form) > 0 : TickedEntries(*form) < 2);
      };
      for (int waited = 0; waited < 30000 && waiting(); waited += 50) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (row.code == 0) {
        // Its end is seen: nothing more comes of it.
        for (int waited = 0; waited < 1000; waited += 50) {
          Pump();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }
      ASSERT_EQ(Messages().size(), boxes);
      EXPECT_THAT(Messages().front(), StartsWith("Sende epost med vedlegg"));
      if (row.code == 3) {
        EXPECT_EQ(Messages().back(), "E-post: Fant ingen e-postklient som kan lage en ny e-post.\n\nVedleggene er lagret i " +
                                         documents.string() + "/:\n" + letter + ".pdf\n" + summary + ".pdf");
      }
      if (row.code == 1) {
        EXPECT_THAT(Messages().back(), StartsWith("Mailto shell error!: Kunne ikke starte epost klient!"));
      }
    }
    EXPECT_EQ(TickedEntries(*form), row.handedOver ? 0 : 2);
    temp.reset();
    for (const auto& entry : fs::directory_iterator(documents)) fs::remove(entry.path());
    form->ShowPage(app::pgInput);
  }
}

namespace {

// Clicks on a button as the window system hands them to Qt: queued, to be
// delivered when the window's loop next takes the user's input.
void QueueClicks(QWidget& button, int clicks) {
  QWidget& top = *button.window();
  QWindow* window = top.windowHandle();
  ASSERT_NE(window, nullptr);
  const QPointF local = button.mapTo(&top, button.rect().center());
  const QPointF global = button.mapToGlobal(button.rect().center());
  for (int i = 0; i < clicks; ++i) {
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
  }
}

// Each start of xdg-email, as the files it was given to attach.
std::vector<std::vector<std::string>> MailCalls(const fs::path& log) {
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(log);
  bool attach = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "---")
      calls.emplace_back();
    else if (attach && !calls.empty())
      calls.back().push_back(line);
    attach = line == "--attach";
  }
  return calls;
}

// An xdg-email that notes each start and the arguments it was given in
// `log`, then does `then`.
std::string NotingMailClient(const fs::path& log, const std::string& then = "exit 0\n") {
  return "#!/bin/sh\necho --- >> '" + log.string() + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
         log.string() + "'; done\n" + then;
}

}  // namespace

// A double click on "Kj\xF8r", a click on it while a letter's script field
// runs, and a double click on the preview's "Skriv ut" do what one click
// does: one mail, one job. A double click mailed the letter twice (three
// entries: one mail of three PDFs, then the letter again); in "Utskrift" the
// second click said "Ingen utskrift er krysset av" after the print; the
// preview printed the letter twice. The run let the window handle the
// clicks queued meanwhile, each a run of its own.
TEST_F(Letters, ARunAPreviewsPrintAndAMailAreDoneOnceHoweverOftenTheButtonIsClicked) {
  StartPrintSystem();
  app::InstallOutputWindows();
  const fs::path tools = root / "tools", log = tools / "mails";
  const MailClientInPath mail(tools, root / "dokumenter", NotingMailClient(log));
  const kor::TScriptBudgets kept = kor::DefaultScriptBudgets();
  kor::DefaultScriptBudgets().evaluationMs = 300;
  BankCase();
  const std::string letter = LetterCaption(), summary = "Sammendrag av beregningen";
  std::string course;
  for (int e = 0; e < form->listPrint->count(); ++e) {
    const std::string caption = kor::Utf8ToWin1252(form->listPrint->item(e)->text().toStdString());
    if (caption.rfind("Forl\xF8p", 0) == 0) course = caption;
  }
  ASSERT_FALSE(course.empty());
  const std::map<std::string, std::string> shipped = ShippedAccountLetters();
  enum class How { DoubleClick, ClickWhileTheScriptRuns, PreviewDoubleClick };
  const struct Row {
    const char* name;
    int mode;  // 0 "Utskrift", 1 "Forh\xE5ndsvis", 3 "E-post"
    std::vector<std::string> entries;
    How how;
  } rows[] = {
      {"Kj\xF8r double-clicked, E-post of the letter", 3, {letter}, How::DoubleClick},
      {"Kj\xF8r double-clicked, E-post of three entries", 3, {letter, summary, course}, How::DoubleClick},
      {"Kj\xF8r clicked while the letter's script field runs, E-post", 3, {letter}, How::ClickWhileTheScriptRuns},
      {"Kj\xF8r double-clicked, Utskrift", 0, {letter}, How::DoubleClick},
      {"Kj\xF8r clicked while the letter's script field runs, Utskrift", 0, {letter}, How::ClickWhileTheScriptRuns},
      {"Skriv ut double-clicked in the preview", 1, {letter}, How::PreviewDoubleClick},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The letter with a script field that runs until it is stopped, or as shipped.
    const bool script = row.how == How::ClickWhileTheScriptRuns;
    for (const auto& [file, text] : shipped)
      app::testfiles::Write(file, script ? kor::ReplaceText("Takk for samtalen.",
                                                            "{\\field{\\*\\fldinst PRIVATE JSCRIPT for (;;) \\{\\}}"
                                                            "{\\fldrslt }}Takk for samtalen.",
                                                            text)
                                         : text);
    fs::remove(log);
    dialogs.boxes.clear();
    std::string unused;
    ChooseEntry(row.entries.front(), row.mode, unused);
    for (int e = 0; e < form->listPrint->count(); ++e) {
      const std::string caption = kor::Utf8ToWin1252(form->listPrint->item(e)->text().toStdString());
      if (std::find(row.entries.begin(), row.entries.end(), caption) != row.entries.end())
        form->listPrint->item(e)->setCheckState(Qt::Checked);
    }
    Pump();
    ASSERT_EQ(TickedEntries(*form), static_cast<int>(row.entries.size()));
    const std::size_t jobs = cups->PrintedJobs("Kontor").size();
    switch (row.how) {
      case How::DoubleClick:
        QueueClicks(*form->btGoPrint, 2);
        Pump();
        break;
      case How::ClickWhileTheScriptRuns: {
        // Once the run is under way, a click as the user gives it.
        dialogs.trackWait = true;
        QTimer click;
        QObject::connect(&click, &QTimer::timeout, [&] {
          if (!dialogs.waitShown) return;
          click.stop();
          QueueClicks(*form->btGoPrint, 1);
        });
        click.start(0);
        ClickRun();
        click.stop();
        dialogs.trackWait = false;
        break;
      }
      case How::PreviewDoubleClick:
        WhilePreviewed([](rtfui::TRTFViewerForm& viewer) {
          QueueClicks(*viewer.btnPrint, 2);
          QCoreApplication::processEvents();
          QCoreApplication::processEvents();
        });
        break;
    }
    for (int i = 0; i < 5; ++i) Pump();
    const std::size_t printed = cups->PrintedJobs("Kontor").size() - jobs;
    const auto calls = MailCalls(log);
    if (row.mode == 3) {
      EXPECT_EQ(calls.size(), 1u) << "xdg-email started " << calls.size() << " times";
      if (!calls.empty()) {
        EXPECT_EQ(calls.front().size(), row.entries.size());
      }
      EXPECT_THAT(Messages(), ElementsAre(StartsWith("Sende epost med vedlegg")));
      EXPECT_EQ(printed, 0u);
    } else {
      EXPECT_EQ(printed, 1u);
      EXPECT_THAT(calls, IsEmpty());
      EXPECT_THAT(Messages(), IsEmpty());
    }
    EXPECT_EQ(TickedEntries(*form), 0);
    form->ShowPage(app::pgInput);
    Pump();
  }
  kor::DefaultScriptBudgets() = kept;
}

// "E-post" of the letter for Ola Nordmann while the mail client keeps the
// mail open, then Kari Hansen's letter mailed: each mail is handed a file
// of its own, named after the entry, that holds its own customer's letter,
// also once the later run is done; when Ola's mail client fails after all,
// the copy kept in the documents folder is Ola's letter. Both mails were
// handed the same file, which the later run wrote over with Kari's letter:
// the open mail and the kept copy held Kari's letter, and Ola's was gone.
TEST_F(Letters, EachMailKeepsItsOwnCustomersLetterWhenALaterRunMailsAnother) {
  const fs::path tools = root / "tools", documents = root / "dokumenter", log = tools / "mails",
                 first = tools / "first", go = tools / "go";
  fs::create_directories(documents);
  struct Watch {
    Watch() { screen::SetMailClientWatchMs(500); }
    ~Watch() { screen::SetMailClientWatchMs(0); }
  } watch;
  const struct Row {
    const char* name;
    int code;  // the first mail client's, once it ends
  } rows[] = {
      {"the first mail client fails after a while", 1},
      {"the first mail client hands the mail over after a while", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const fs::path& file : {log, first, go}) fs::remove(file);
    // The first start of the mail client keeps the mail open until the test
    // lets it end; a later one takes its mail at once.
    const MailClientInPath mail(
        tools, documents,
        NotingMailClient(log, "if [ ! -e '" + first.string() + "' ]; then\n  touch '" + first.string() +
                                  "'\n  n=0\n  while [ ! -e '" + go.string() +
                                  "' ] && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done\n  exit " +
                                  std::to_string(row.code) + "\nfi\nexit 0\n"));
    BankCase();
    const std::string letter = LetterCaption();
    std::string unused;
    ChooseEntry(letter, 3, unused);
    ClickRun();
    form->ShowPage(app::pgPrint);
    Pump();
    TypeInto("Mottaker", "KUNDENAVN", "Kari Hansen");
    ChooseEntry(letter, 3, unused);
    ClickRun();
    const auto calls = MailCalls(log);
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[0].size(), 1u);
    ASSERT_EQ(calls[1].size(), 1u);
    EXPECT_NE(calls[0][0], calls[1][0]);
    const std::tuple<std::string, const char*, const char*> mailed[] = {{calls[0][0], "Ola Nordmann", "Kari Hansen"},
                                                                         {calls[1][0], "Kari Hansen", "Ola Nordmann"}};
    for (const auto& [file, customer, other] : mailed) {
      EXPECT_EQ(fs::path(file).filename().string(), Utf8(letter) + ".pdf");
      const std::string text = Flat(PdfText(file));
      EXPECT_NE(text.find(customer), std::string::npos) << file << "\n" << text;
      EXPECT_EQ(text.find(other), std::string::npos) << file << "\n" << text;
    }
    std::ofstream(go).put('\n');
    const std::size_t boxes = row.code == 0 ? 2 : 3;
    for (int waited = 0; waited < 30000 && Messages().size() < boxes; waited += 50) {
      Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (row.code != 0) {
      ASSERT_EQ(Messages().size(), 3u);
      EXPECT_EQ(Messages().back(), "Mailto shell error!: Kunne ikke starte epost klient!\n\nVedlegget er lagret i " +
                                       documents.string() + "/:\n" + letter + ".pdf");
      const std::string kept = Flat(PdfText((documents / (Utf8(letter) + ".pdf")).string()));
      EXPECT_NE(kept.find("Ola Nordmann"), std::string::npos) << kept;
      EXPECT_EQ(kept.find("Kari Hansen"), std::string::npos) << kept;
    } else {
      // Its end is seen: nothing more comes of it. Ola's mail, still to be
      // sent from the mail client, holds Ola's letter.
      for (int waited = 0; waited < 1000; waited += 50) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      EXPECT_EQ(Messages().size(), 2u);
      const std::string text = Flat(PdfText(calls[0][0]));
      EXPECT_NE(text.find("Ola Nordmann"), std::string::npos) << text;
      EXPECT_EQ(text.find("Kari Hansen"), std::string::npos) << text;
    }
    EXPECT_THAT(Messages(), ::testing::Each(::testing::Not(HasSubstr("Feil"))));
    Restart();
    for (const auto& entry : fs::directory_iterator(documents)) fs::remove(entry.path());
    dialogs.boxes.clear();
  }
}

// The folder of a mail goes at a later start of the program once its mail
// was handed over and the program that made it has ended; one whose mail
// no mail client took stays where the user was told it lies, and so does
// one of a program still running, which another mail of it may yet need.
TEST_F(Letters, AMailsFolderGoesAtALaterStartOnlyOnceItsMailWasHandedOverAndItsProgramEnded) {
  const fs::path tools = root / "tools", documents = root / "dokumenter";
  fs::create_directories(documents);
  // The number of a program that has ended.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string running = "-" + std::to_string(getpid()) + "-", ended = "-" + std::to_string(child) + "-";
  const struct Row {
    const char* name;
    int code;  // xdg-email's
    bool programEnded;
    bool removed;
  } rows[] = {
      {"handed over, its program ended", 0, true, true},
      {"no mail client, its program ended", 3, true, false},
      {"handed over, its program still running", 0, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const MailClientInPath mail(tools, documents, "#!/bin/sh\nexit " + std::to_string(row.code) + "\n");
    BankCase();
    const std::string letter = LetterCaption();
    std::string unused;
    ChooseEntry(letter, 3, unused);
    ClickRun();
    const std::string pdf = MailedPdf(letter);
    ASSERT_FALSE(pdf.empty());
    fs::path folder = fs::path(pdf).parent_path();
    if (row.programEnded) {
      std::string name = folder.filename().string();
      ASSERT_NE(name.find(running), std::string::npos) << name;
      name.replace(name.find(running), running.size(), ended);
      fs::rename(folder, folder.parent_path() / name);
      folder = folder.parent_path() / name;
    }
    Restart();
    Start();
    EXPECT_EQ(fs::exists(folder), !row.removed) << folder;
    if (!row.removed) {
      EXPECT_TRUE(fs::exists(folder / fs::path(pdf).filename()));
    }
    Restart();
    fs::remove_all(folder);
    for (const auto& entry : fs::directory_iterator(documents)) fs::remove(entry.path());
    dialogs.boxes.clear();
  }
}

// A letter that gives nothing to save, show or mail says why and stays
// ticked, and no mail is opened: a template that is no RTF document, a
// letter without a word in it, one of only a form's check box. "E-post"
// of a template that is no RTF told so and then opened a mail without an
// attachment; a letter without text showed no dialog, saved nothing, said
// nothing and was unticked as done.
TEST_F(Letters, ALetterThatGivesNothingSaysWhyStaysTickedAndOpensNoMail) {
  const fs::path tools = root / "tools", log = tools / "mails";
  const MailClientInPath mail(tools, root / "dokumenter", NotingMailClient(log));
  BankCase();
  const std::string letter = LetterCaption();
  const std::map<std::string, std::string> shipped = ShippedAccountLetters();
  const std::string noRtf = "Kj\xE6re kunde,\r\ntakk for samtalen.\r\n";
  const std::string noText = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\pard \\par \\par }";
  const std::string checkBox =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\pard {\\field{\\*\\fldinst  FORMCHECKBOX "
      "{\\*\\formfield{\\fftype1\\ffres25\\fftypetxt0\\ffhps20}}}{\\fldrslt }}\\par }";
  const std::string empty = letter + ": Brevet er tomt: malen har ingen tekst.";
  const struct Row {
    const char* name;
    int mode;  // 1 "Forh\xE5ndsvis", 2 "Lagre til PDF", 3 "E-post"
    const std::string& template_;
    std::string told;
  } rows[] = {
      {"E-post, a template that is no RTF document", 3, noRtf,
       letter + ": Malen har ikke noe brev i seg: den er ikke et RTF-dokument"},
      {"E-post, a letter without text", 3, noText, empty},
      {"E-post, a letter of a check box", 3, checkBox, empty},
      {"Lagre til PDF, a letter without text", 2, noText, empty},
      {"Lagre til PDF, a letter of a check box", 2, checkBox, empty},
      {"Forh\xE5ndsvis, a letter without text", 1, noText, empty},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& entry : shipped) app::testfiles::Write(entry.first, row.template_);
    fs::remove(log);
    dialogs.boxes.clear();
    dialogs.requests.clear();
    std::string pdf;
    ChooseEntry(letter, row.mode, pdf);
    ClickRun();
    EXPECT_THAT(Messages(), ElementsAre(row.told));
    EXPECT_THAT(dialogs.requests, IsEmpty()) << "a file dialog was shown";
    EXPECT_TRUE(pdf.empty());
    EXPECT_FALSE(fs::exists(log)) << "a mail was opened";
    EXPECT_EQ(TickedEntries(*form), 1);
    form->ShowPage(app::pgInput);
  }
}

// An entry the field being typed in cannot take is refused as on leaving
// the field: a date of the letter's own, typed "25000", stops the run with
// the field's word, and nothing is printed; typed as a date, it runs.
TEST_F(Letters, AnEntryTheFieldRefusesStopsTheRunAsLeavingTheFieldWould) {
  std::string setups = app::testfiles::ReadAll(data + "Screen.spc");
  for (const auto& [at, lines] :
       {std::pair{"Height5=4\r\n", "Field6=BREVDATO\r\nMask6=DD.MM.YYYY\r\nMaxLen6=10\r\nInternalmask6=DD.MM.YYYY\r\n"},
        {"BREVTEKST Hint=Fritekst som settes inn i brevet\r\n", "BREVDATO Text=Brevdato\r\n"}}) {
    const std::size_t end = setups.find(at);
    ASSERT_NE(end, std::string::npos) << at;
    setups.insert(end + std::string(at).size(), lines);
  }
  setups = kor::ReplaceText("Mottaker av brev og fritekst.\r\nFieldCount=5", "Mottaker av brev og fritekst.\r\nFieldCount=6",
                            setups);
  app::testfiles::Write(data + "Screen.spc", setups);
  StartPrintSystem();
  BankCase();
  const std::string caption = LetterCaption();
  std::string unused;
  ChooseEntry(caption, 0, unused);
  FocusField("Mottaker", "BREVDATO");
  screen::testing::TypeToFocused("25000");
  const std::size_t jobs = cups->PrintedJobs("Kontor").size();
  ClickRun();
  EXPECT_THAT(Messages(), ElementsAre("Feil: Dato er ikke korrekt"));
  EXPECT_EQ(cups->PrintedJobs("Kontor").size(), jobs);
  EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("BREVDATO"), "");
  QListWidget& list = *form->listPrint;
  for (int e = 0; e < list.count(); ++e)
    if (kor::Utf8ToWin1252(list.item(e)->text().toStdString()) == caption) {
      EXPECT_EQ(list.item(e)->checkState(), Qt::Checked);
    }
  for (int i = 0; i < 10; ++i) screen::testing::KeyToFocused(Qt::Key_Backspace);
  screen::testing::TypeToFocused("01022027");
  EXPECT_FALSE(PdfBodies(PrintedPdf([&] { ClickRun(); })).empty());
  EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("BREVDATO"), "01.02.2027");
  EXPECT_EQ(Messages().size(), 1u);
}

// An @ELSE left behind where its @IF was deleted (after the customer's post
// town in the account letter), or written after its @END, turned the rest
// of the letter off: "Forh\xE5ndsvis" showed the letterhead and the name, and
// the letter's text, figures and sign-off were gone without a word; so did a
// "}" too many after the name. The preview tells the @ELSE or the brace and
// its line instead; the letter as shipped previews whole.
TEST_F(Letters, AnElseWithoutItsIfOrABraceTooManyIsToldInsteadOfALetterCutShort) {
  app::InstallOutputWindows();
  BankCase();
  const std::string caption = LetterCaption();
  // Every account letter, whichever the account type picks.
  const std::map<std::string, std::string> shipped = ShippedAccountLetters();
  ASSERT_FALSE(shipped.empty());
  auto lineOf = [](const std::string& text, const std::string& what) {
    const std::size_t at = text.find(what);
    return at == std::string::npos ? 0 : 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
  };
  struct Broken {
    const char* where;
    std::string from, to;
    // What the preview tells, by the line of the last line of `from` (its
    // beginning, for a message that quotes the letter's text as it reads).
    std::function<std::string(long)> told;
    bool quotes = false;
  };
  const auto elseWithoutIf = [](long line) { return "@ELSE uten @IF p\xE5 linje " + std::to_string(line); };
  const Broken forms[] = {
      {"after the post town", "\\{KUNDEPOSTSTED\\}\\par", "\\{KUNDEPOSTSTED\\} @ELSE\\par", elseWithoutIf},
      {"after its @END", "tom konto \\{STARTDTO[D8]\\}.\\par\r\n@END\\par",
       "tom konto \\{STARTDTO[D8]\\}.\\par\r\n@END @ELSE\\par", elseWithoutIf},
      // One "}" too many after the customer's name ended the document there:
      // the name printed, the rest of the letter not.
      {"a brace too many", "\\{KUNDENAVN\\}\\par\r\n", "\\{KUNDENAVN\\}\\par}\r\n",
       [](long line) {
         return "Malen har tekst etter at dokumentet er avsluttet: \"}\" p\xE5 linje " + std::to_string(line - 1) +
                " avslutter det, men teksten fortsetter p\xE5 linje " + std::to_string(line) +
                ": \"{KUNDEADR} {KUNDEPOSTSTED} ";
       },
       true},
  };
  // What the preview shows, as its pages are painted; empty when none opened.
  auto preview = [&] {
    std::string shown;
    std::string unused;
    ChooseEntry(caption, 1, unused);
    WhilePreviewed([&](rtfui::TRTFViewerForm& viewer) {
      for (const std::string& body : PreviewBodies(viewer)) shown += body + "\n";
    });
    form->ShowPage(app::pgInput);
    return shown;
  };
  for (const Broken& broken : forms) {
    SCOPED_TRACE(broken.where);
    long line = 0;
    for (const auto& [file, text] : shipped) {
      // The letters' own line ends.
      const bool crlf = text.find("\r\n") != std::string::npos;
      const std::string from = crlf ? broken.from : kor::ReplaceText("\r\n", "\n", broken.from);
      const std::string to = crlf ? broken.to : kor::ReplaceText("\r\n", "\n", broken.to);
      ASSERT_NE(text.find(from), std::string::npos) << file;
      // The @ELSE (or the text after the brace) stands on the last line of `from`.
      line = lineOf(text, from) + static_cast<long>(std::count(from.begin(), from.end(), '\n'));
      app::testfiles::Write(file, kor::ReplaceText(from, to, text));
    }
    dialogs.boxes.clear();
    EXPECT_EQ(preview(), "");
    const std::string told = caption + ": " + broken.told(line);
    if (broken.quotes)
      EXPECT_THAT(Messages(), ElementsAre(StartsWith(told)));
    else
      EXPECT_THAT(Messages(), ElementsAre(told));
  }
  for (const auto& [file, text] : shipped) app::testfiles::Write(file, text);
  dialogs.boxes.clear();
  const std::string whole = preview();
  EXPECT_NE(whole.find("Takk for samtalen"), std::string::npos) << whole;
  EXPECT_NE(whole.find("Med vennlig hilsen"), std::string::npos) << whole;
  EXPECT_THAT(Messages(), IsEmpty());
}

// A print entry naming its template with a folder ("Command=maler\\Fondsbrev.rtf",
// maler/ under the program folder, which the program makes its current
// folder) lost what lies beside the letter: "Logo:" printed without its
// picture and "Vedlegg: ERROR!!! Kan ikke \xE5pne filen maler/maler/vedlegg.rtf";
// "../x/Fondsbrev.rtf" refused every include as outside the template's
// folder. Every form of the name prints the letter with its logo and its
// attachment, on paper.
TEST_F(Letters, ATemplateNamedWithItsFolderPrintsWhatLiesBesideIt) {
  StartPrintSystem();
  const fs::path program = root / "bin", beside = root / "x";
  const std::string takk = "Takk for samtalen. Her er beregningen av fondssparingen vi snakket om.\\par";
  const std::string shipped = app::testfiles::ReadAll(data + "Fondsbrev.rtf");
  ASSERT_NE(shipped.find(takk), std::string::npos);
  const std::string letter = kor::ReplaceText(
      takk,
      takk + "\\par Logo: {\\field{\\*\\fldinst INCLUDEPICTURE logo.png}{\\fldrslt }}\\par "
             "Vedlegg: {\\field{\\*\\fldinst INCLUDETEXT vedlegg.rtf}{\\fldrslt }}\\par ",
      shipped);
  // A logo of a colour the letter has nowhere else.
  QImage logo(60, 30, QImage::Format_RGB32);
  logo.fill(QColor(0x33, 0x99, 0x33));
  for (const fs::path& folder : {program / "maler", beside}) {
    fs::create_directories(folder);
    app::testfiles::Write((folder / "Fondsbrev.rtf").string(), letter);
    app::testfiles::Write((folder / "vedlegg.rtf").string(), "{\\rtf1\\ansi\\pard Vilk\\'e5r for fondet\\par}");
    ASSERT_TRUE(logo.save(QString::fromStdString((folder / "logo.png").string()), "PNG"));
  }
  const std::string screen = app::testfiles::ReadAll(data + "Screen.spc");
  ASSERT_NE(screen.find("Command=Fondsbrev.rtf"), std::string::npos);
  for (const std::string& name :
       {std::string("maler\\Fondsbrev.rtf"), std::string("maler/Fondsbrev.rtf"), std::string("../x/Fondsbrev.rtf"),
        (beside / "Fondsbrev.rtf").string()}) {
    SCOPED_TRACE(name);
    Restart();
    app::testfiles::Write(data + "Screen.spc", kor::ReplaceText("Command=Fondsbrev.rtf", "Command=" + name, screen));
    FundCase();
    dialogs.boxes.clear();
    const std::string pdf = PrintedPdf([&] { RunEntry(LetterCaption(), 0); });
    ASSERT_FALSE(pdf.empty());
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Vedlegg: " + Utf8("Vilk\xE5r for fondet")), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    const QImage page = PdfPageImage(pdf, 1).convertToFormat(QImage::Format_RGB32);
    long green = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QRgb pixel = page.pixel(x, y);
        green += std::abs(qRed(pixel) - 0x33) < 12 && std::abs(qGreen(pixel) - 0x99) < 12 && std::abs(qBlue(pixel) - 0x33) < 12;
      }
    EXPECT_GT(green, 100) << "no logo";
    EXPECT_THAT(Messages(), IsEmpty());
  }
}

// An office's own letter with "=" fields, saved by "Lagre til PDF" on a
// Norwegian desktop (whose LC_NUMERIC Qt gives the process): "= 1,5 * 2"
// printed 2 and "= {MERGEFIELD INNGSALD} * 2" of a balance of 1234,50
// printed 2468, where a desktop in English printed 3 and 2469. The figures
// are read from the PDF.
TEST_F(Letters, AnOfficesOwnLetterCalculatesWithDecimalsOnANorwegianDesktop) {
  const penvik::testing::NorwegianDesktopLocale desktop;
  ASSERT_TRUE(desktop.Made()) << "no locale " << penvik::testing::kNorwegianDesktopLocale << ": run scripts/install-deps";
  BankCase();
  TypeInto("InskKntStart", "INNGSALD", "1234,50");
  const std::string takk = "Takk for samtalen. Her er beregningen av sparingen vi snakket om.\\par";
  const std::string fields =
      "\\par Dobbelt: {\\field{\\*\\fldinst = 1,5 * 2}{\\fldrslt }}\\par "
      "Saldo dobbelt: {\\field{\\*\\fldinst = {\\field{\\*\\fldinst MERGEFIELD INNGSALD}{\\fldrslt }} * 2}"
      "{\\fldrslt }}\\par ";
  int letters = 0;
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("Konto-", 0) != 0) continue;
    const std::string shipped = app::testfiles::ReadAll(entry.path().string());
    ASSERT_NE(shipped.find(takk), std::string::npos) << name;
    app::testfiles::Write(entry.path().string(), kor::ReplaceText(takk, takk + fields, shipped));
    ++letters;
  }
  ASSERT_GT(letters, 0);
  const std::string caption = LetterCaption();
  ASSERT_EQ(caption, "Brev til kunde");
  const std::string pdf = RunEntry(caption, 2);
  ASSERT_FALSE(pdf.empty());
  const std::string text = Flat(PdfText(pdf));
  EXPECT_NE(text.find("Dobbelt: 3 "), std::string::npos) << text;
  EXPECT_NE(text.find("Saldo dobbelt: 2469 "), std::string::npos) << text;
  EXPECT_NE(text.find("kr 1.234,50"), std::string::npos) << text;
  EXPECT_THAT(Messages(), IsEmpty());
}

// A letter's sign-off ("Med vennlig hilsen", the signature and the office's
// name under it) goes whole with the sentence before it to the next page
// when its last line does not fit: printed on the print system, in the
// preview and in the PDF, read in the pages' bodies. The letter of the bank
// account (25.000 from 01.01.2027, 1.500 a month, 3,5 %) to Ola Nordmann,
// with one deposit line, an address and a free text; without them, with 100
// a month more from 01.01.2028; and with them, as more lines push it down.
TEST_F(Letters, TheSignOffGoesWholeOnPaperInThePreviewAndInThePdf) {
  StartPrintSystem();
  app::InstallOutputWindows();
  BankCase();
  const std::string caption = LetterCaption();
  const std::string closing = Utf8(
      "Rentesatsene kan endres. Beregningen bygger p\xE5 satsene som gjelder i dag. Med vennlig hilsen Kari Nordmann "
      "Penvik Sparebank");
  const auto recipient = [&](const std::string& address, const std::string& place, const std::string& text) {
    std::string unused;
    ChooseEntry(caption, 0, unused);
    TypeInto("Mottaker", "KUNDEADR", address);
    TypeInto("Mottaker", "KUNDEPOSTSTED", place);
    TypeInto("Mottaker", "BREVTEKST", text);
    form->ShowPage(app::pgInput);
    Pump();
  };
  const auto deposit = [&](int row) {
    ShowTab("Innskudd/uttak");
    TypeIntoRecord("InskKntSpar", row, "FRADTO", "0101" + std::to_string(2027 + row));
    TypeIntoRecord("InskKntSpar", row, "SPBELOP", "100");
  };
  bool overPages = false;
  for (int lines = 1; lines <= 10; ++lines) {
    if (lines == 1) {
      recipient("Storgata 12", "0155 Oslo", "Ring meg gjerne.");
    } else if (lines == 2) {
      recipient("", "", "");
      deposit(1);
    } else {
      if (lines == 3) recipient("Storgata 12", "0155 Oslo", "Ring meg gjerne.");
      deposit(lines - 1);
    }
    SCOPED_TRACE(std::to_string(lines) + " deposit lines, " + (lines == 2 ? "name only" : "address and free text"));
    const auto outputs = BodiesOnEveryRoad(caption);
    for (const auto& [road, bodies] : outputs) {
      SCOPED_TRACE(road);
      ASSERT_FALSE(bodies.empty());
      overPages = overPages || bodies.size() > 1;
      // The last page ends with the whole sign-off; nothing of it stands before.
      const std::string& last = bodies.back();
      EXPECT_NE(last.find(closing), std::string::npos) << last;
      for (std::size_t page = 0; page + 1 < bodies.size(); ++page)
        EXPECT_EQ(bodies[page].find("Med vennlig hilsen"), std::string::npos) << bodies[page];
    }
    form->ShowPage(app::pgInput);
  }
  // The letters reach over a page's foot.
  EXPECT_TRUE(overPages);
  EXPECT_THAT(Messages(), IsEmpty());
}

// The table of each account and fund in the portfolio letter: its title and
// column headings never stand at the foot of a page with less than two of
// its rows. More funds push the tables down over the page's foot, each a
// little further; and two accounts with seven funds over fourteen years (in
// the PDF) or six funds over fourteen (on paper) put the title of "Fond nummer 3"
// where its headings and first row fit at the foot of a page but its second
// row does not.
TEST_F(Letters, ATablesHeadingGoesWithAtLeastTwoOfItsRows) {
  StartPrintSystem();
  PortfolioCase();
  const std::string caption = LetterCaption();
  std::vector<std::string> titles = {Utf8("H\xF8yrentekonto"), "Sparekonto", "Norgesfond"};
  static const std::regex kRow("^\\s*\\d\\d\\.\\d\\d\\.\\d\\d\\s");
  // The letter printed on paper and saved as PDF; each title's page, and the
  // pages of the two rows after it. The PDFs, by road.
  const auto print = [&](const std::string& when) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"PDF", RunEntry(caption, 2)}, {"print", PrintedPdf([&] { RunEntry(caption, 0); })}};
    for (const auto& [road, pdf] : files) {
      SCOPED_TRACE(road + " " + when);
      const std::vector<std::string> output = PdfPageTexts(pdf);
      for (const std::string& title : titles) {
        int titlePage = -1, rows = 0;
        bool tables = false;
        for (std::size_t p = 0; p < output.size() && rows < 2; ++p)
          for (const std::string& line : Lines(output[p])) {
            if (line.find("Hver konto og hvert fond for seg") != std::string::npos) tables = true;
            if (tables && titlePage < 0 && line == title) titlePage = static_cast<int>(p);
            else if (titlePage >= 0 && rows < 2 && std::regex_search(line, kRow)) {
              ++rows;
              EXPECT_EQ(static_cast<int>(p), titlePage) << title << " row " << rows << ": " << line;
            }
          }
        EXPECT_GE(titlePage, 0) << title;
        EXPECT_EQ(rows, 2) << title;
      }
    }
    return files;
  };
  // Where each road's fixture is: its funds and the end of the calculation.
  const std::map<int, std::pair<std::string, std::string>> fixtures = {{6, {"print", "01012041"}},
                                                                       {7, {"PDF", "01012041"}}};
  for (int fund = 1; fund <= 7; ++fund) {
    titles.push_back("Fond nummer " + std::to_string(fund + 1));
    TypeIntoRecord(kFunds, fund, "Aksje", titles.back());
    TypeIntoRecord(kFunds, fund, "INNGSALD", "10000");
    print("with " + std::to_string(fund + 1) + " funds");
    const auto fixture = fixtures.find(fund + 1);
    if (fixture == fixtures.end()) continue;
    TypeInto("PorteF\xF8ljeStartSlutt", "StopDto", fixture->second.second);
    for (const auto& [road, pdf] : print("with " + std::to_string(fund + 1) + " funds to " + fixture->second.second)) {
      if (road != fixture->second.first) continue;
      SCOPED_TRACE(road + ": where the fixture puts the title of \"Fond nummer 3\"");
      const std::vector<Word> words = PdfWords(pdf);
      static const std::regex kDate("\\d\\d\\.\\d\\d\\.\\d\\d");
      const auto row = [](const Word& w) { return std::regex_match(w.text, kDate); };
      const auto title = [&](const std::string& number) {
        for (std::size_t i = 0; i + 2 < words.size(); ++i)
          if (words[i].text == "Fond" && words[i + 1].text == "nummer" && words[i + 2].text == number) return words[i];
        return Word{};
      };
      const Word third = title("3"), fourth = title("4");
      ASSERT_GT(third.page, 1);
      ASSERT_EQ(fourth.page, third.page);
      // The rows of a page's body from `top` down to `bottom`, top first.
      const auto rows = [&](int page, double top, double bottom) {
        std::vector<Word> found;
        for (const Word& w : words)
          if (w.page == page && row(w) && w.y0 > top && w.y0 < bottom) found.push_back(w);
        return found;
      };
      // The fixture does what it is for: the title and headings went over to
      // the top of a page, although they and the first row would have fit
      // below the last row of the page before, and the second row not.
      EXPECT_TRUE(rows(third.page, 0, third.y0).empty());
      const std::vector<Word> before = rows(third.page - 1, 0, kA4Height);
      const std::vector<Word> own = rows(third.page, third.y0, fourth.y0), next = rows(third.page, fourth.y0, kA4Height);
      ASSERT_FALSE(before.empty());
      ASSERT_GE(own.size(), 2u);
      ASSERT_FALSE(next.empty());
      // From the last row of a table to the first row of the next one (the
      // space between them, the title and the headings); a row's height.
      const double toFirstRow = next.front().y1 - own.back().y1, rowHeight = own[1].y0 - own[0].y0;
      const double bottom = kA4Height - kLetterMargin, firstRow = before.back().y1 + toFirstRow;
      EXPECT_LE(firstRow, bottom);
      EXPECT_GT(firstRow + rowHeight, bottom);
    }
    TypeInto("PorteF\xF8ljeStartSlutt", "StopDto", "01012037");
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// Letters a bank sends as they stand: a withdrawal is an amount taken out,
// without a minus; the budget's income and expenses each under their own
// heading without signs, and its result in a sentence whose figures add up;
// the portfolio's deposits say how often and from when, amounts are
// "kr 150.000,00" throughout, and a percentage never breaks from its number.
TEST_F(Letters, TheLettersWordAmountsAsABankWritesThem) {
  BankCase();
  ShowTab("Innskudd/uttak");
  TypeIntoRecord("InskKntSpar", 1, "FRADTO", "15092028");
  TypeIntoRecord("InskKntSpar", 1, "SPBELOP", "-10000");
  Choose("InskKntSpar", "INTRVAL#1", "0");
  TypeIntoRecord("InskKntSpar", 2, "FRADTO", "01012030");
  TypeIntoRecord("InskKntSpar", 2, "SPBELOP", "-500");
  const std::string bank = Flat(PrintEveryEntry()["Brev til kunde"]);
  for (const char* sentence : {"Du setter inn kr 1.500,00 hver m\xE5ned fra 01.01.2027.",
                               "Du tar ut kr 10.000,00 den 15.09.2028.",
                               "Du tar ut kr 500,00 hver m\xE5ned fra 01.01.2030."})
    EXPECT_EQ(Count(bank, Utf8(sentence)), 1u) << sentence << " in:\n" << bank;
  EXPECT_EQ(bank.find("kr -"), std::string::npos) << bank;
  Restart();

  BudgetCase();
  const std::string budget = Flat(PrintEveryEntry()["Brev om budsjettet"]);
  const std::size_t income = budget.find("Inntekter L\xC3\xB8nn: kr 32.000,00 hver m\xC3\xA5ned fra 01.01.2027.");
  const std::size_t expenses = budget.find(
      Utf8("Utgifter Husleie: kr 12.000,00 hver m\xE5ned fra 01.01.2027. Mat: kr 6.000,00 hver m\xE5ned fra "
           "01.01.2027. Sparing: kr 1.500,00 hver m\xE5ned fra 01.01.2027."));
  EXPECT_NE(income, std::string::npos) << budget;
  EXPECT_NE(expenses, std::string::npos) << budget;
  EXPECT_LT(income, expenses);
  EXPECT_EQ(budget.find("kr -"), std::string::npos) << budget;
  std::smatch result;
  ASSERT_TRUE(
      std::regex_search(budget, result,
                        std::regex(Utf8("Startsaldoen p\xE5 kr ([0-9.]+),00 og inntekter p\xE5 kr ([0-9.]+),00 gir "
                                        "etter utgifter p\xE5 kr ([0-9.]+),00 en saldo p\xE5 kr ([0-9.]+),00 ved "
                                        "slutten av budsjettet."))))
      << budget;
  const auto number = [](const std::string& text) { return std::stol(kor::ReplaceText(".", "", text)); };
  EXPECT_EQ(number(result[1]) + number(result[2]) - number(result[3]), number(result[4])) << result.str();
  Restart();

  PortfolioCase();
  // Funds whose names of every length move the end of their line along it.
  for (int fund = 1; fund < 10; ++fund) {
    TypeIntoRecord(kFunds, fund, "Aksje", "Fond" + std::string(static_cast<std::size_t>(fund) * 2, 'x'));
    TypeIntoRecord(kFunds, fund, "SPBELOP", "250");
  }
  const std::string text = PrintEveryEntry()["Brev om portef\xF8ljen"];
  const std::string letter = Flat(text);
  for (const char* row :
       {"Konto: H\xF8yrentekonto, startsaldo kr 150.000,00, innskudd kr 1.000,00 hver m\xE5ned fra 01.01.2027, rente "
        "1,5 %; 2,75 % fra kr 100.000,00; 3,25 % fra kr 500.000,00; 3,5 % fra kr 1.000.000,00, trinnvis",
        "Konto: Sparekonto, startsaldo kr 25.000,00, innskudd kr 1.500,00 hver m\xE5ned fra 01.01.2027, rente 2 %; "
        "2,5 % fra kr 50.000,00; 3 % fra kr 200.000,00, satsen for det h\xF8yeste trinnet",
        "Fond: Norgesfond, startverdi kr 25.000,00, kj\xF8p for kr 500,00 hver m\xE5ned fra 01.01.2027, forventet "
        "avkastning 5 %."})
    EXPECT_EQ(Count(letter, Utf8(row)), 1u) << row << " in:\n" << letter;
  EXPECT_EQ(letter.find(",-"), std::string::npos) << letter;
  for (const std::string& line : Lines(text)) EXPECT_NE(line[0], '%') << text;
  EXPECT_THAT(Messages(), IsEmpty());
}

// A free text of two lines in a letter.
const char kTwoLines[] =
    "Vi har ogs\xE5 sett p\xE5 boligsparing for ungdom (BSU). Ring meg gjerne om du vil vite mer, s\xE5 "
    "avtaler vi et m\xF8te i banken eller snakker sammen p\xE5 telefon.";

// An account letter with its chart goes on one A4 page with the customer's
// address, a free text of two lines and three deposit lines, whatever its
// account type's rates (one rate, tiers for the whole balance, stepwise
// tiers); with more lines it goes on two, its closing whole on the last.
// On paper, in the preview and in the PDF, read without the pages' headers
// and footers.
TEST_F(Letters, AnAccountLetterWithItsChartIsOnePageUpToThreeDepositLines) {
  StartPrintSystem();
  for (const char* type : {"", "Sparekonto", "H\xF8yrentekonto"}) {
    SCOPED_TRACE(type);
    BankCase();
    if (*type) Choose("InskKntStart", "Kontotype", type);
    AddressAndText(kTwoLines);
    DepositLine(2);
    DepositLine(3);
    const std::string caption = LetterCaption();
    for (Way way : kWays) {
      SCOPED_TRACE(WayName(way));
      const std::vector<Body> bodies = BodyPages(Output(caption, way).words);
      ASSERT_EQ(bodies.size(), 1u) << Shown(bodies);
      const Body& body = bodies[0];
      for (const char* address : {"Kirkeveien 12", "0368 Oslo"})
        EXPECT_NE(BodyLineStarting(body, address), body.end()) << Shown(bodies);
      const auto text = BodyLineStarting(body, Utf8("Vi har ogs\xE5"));
      ASSERT_GE(std::distance(text, body.end()), 3) << Shown(bodies);
      EXPECT_EQ(std::next(text, 2)->text, "Resultatet av beregningen:") << "two lines of text:\n" << Shown(bodies);
      const auto deposits = std::count_if(body.begin(), body.end(), [](const Line& l) {
        return l.text.rfind("Du setter inn kr", 0) == 0 || l.text.rfind("Du tar ut kr", 0) == 0;
      });
      EXPECT_EQ(deposits, 3) << Shown(bodies);
      EXPECT_EQ(body.back().text, "Penvik Sparebank") << Shown(bodies);
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
  // Longer: the closing, from the note on the rates to the signature, whole on the last page.
  BankCase();
  Choose("InskKntStart", "Kontotype", "H\xF8yrentekonto");
  AddressAndText(kTwoLines);
  const std::string caption = LetterCaption();
  std::size_t pageCount = 0;
  for (int line = 2; line <= 8; ++line) {
    DepositLine(line);
    if (line <= 3) continue;
    for (Way way : kWays) {
      SCOPED_TRACE(WayName(way) + " with " + std::to_string(line) + " deposit lines");
      const std::vector<Body> bodies = BodyPages(Output(caption, way).words);
      ASSERT_FALSE(bodies.empty());
      pageCount = std::max(pageCount, bodies.size());
      const Body& last = bodies.back();
      ASSERT_GE(last.size(), 4u) << Shown(bodies);
      EXPECT_EQ(last.back().text, "Penvik Sparebank") << Shown(bodies);
      EXPECT_EQ(last[last.size() - 2].text, "Kari Nordmann") << Shown(bodies);
      EXPECT_EQ(last[last.size() - 3].text, "Med vennlig hilsen") << Shown(bodies);
      EXPECT_NE(BodyLineStarting(last, "Rentesatsene kan endres"), last.end()) << Shown(bodies);
    }
  }
  EXPECT_EQ(pageCount, 2u);
  EXPECT_THAT(Messages(), IsEmpty());
}

// The lead-in lines of the letters: each introduces what follows it.
const char* const kLeadIns[] = {"Resultatet av beregningen:",
                                "Slik vokser sparingen:",
                                "Portef\xF8ljen best\xE5r av:",
                                "Resultatet for hele portef\xF8ljen:",
                                "Hver konto og hvert fond for seg:",
                                "Budsjettet har disse postene:",
                                "Inntekter",
                                "Utgifter",
                                "Resultatet av budsjettet:"};

// No page but the last ends with a lead-in line (a chart drawn as a picture
// has no words: below a page's last line, it ends the page), nor with the
// "Resultat" box's title and less than two of its rows.
void ExpectNoPageEndsInALeadIn(const Sent& sent, const std::vector<Body>& bodies) {
  for (std::size_t p = 0; p + 1 < bodies.size(); ++p) {
    const Body& page = bodies[p];
    const double last = page.back().bottom;
    if (std::any_of(sent.charts.begin(), sent.charts.end(),
                    [&](const Box& c) { return c.page == static_cast<int>(p) + 1 && c.top > last - 2; }))
      continue;
    for (const char* leadIn : kLeadIns) EXPECT_NE(page.back().text, Utf8(leadIn)) << Shown(bodies);
    for (std::size_t fromEnd = 1; fromEnd <= std::min<std::size_t>(2, page.size()); ++fromEnd)
      EXPECT_NE(page[page.size() - fromEnd].text, "Resultat") << Shown(bodies);
  }
}

// The letters of the lead-in test, a test each: each prints its letter
// a dozen times or more, on paper, in the preview and as a PDF.
enum class LeadInLetter { Bank, Sparekonto, Portfolio };
struct LeadInLines : Letters, ::testing::WithParamInterface<LeadInLetter> {};

// A lead-in line stands on the page of what it introduces, however far more
// deposit lines or funds push it down: no page ends with one, and "Slik
// vokser sparingen:" stands on the page of its chart. On paper, in the
// preview and in the PDF.
TEST_P(LeadInLines, ALeadInLineGoesWithWhatItIntroduces) {
  StartPrintSystem();
  const auto check = [&](const std::string& what) {
    const std::string caption = LetterCaption();
    for (Way way : kWays) {
      SCOPED_TRACE(what + ", " + WayName(way));
      const Sent sent = Output(caption, way);
      const std::vector<Body> bodies = BodyPages(sent.words);
      ASSERT_FALSE(bodies.empty());
      ExpectNoPageEndsInALeadIn(sent, bodies);
      const int leadIn = BodyPageOf(bodies, "Slik vokser sparingen:");
      if (leadIn < 0) continue;
      ASSERT_EQ(sent.charts.size(), 1u) << Shown(bodies);
      EXPECT_EQ(sent.charts[0].page, leadIn + 1) << Shown(bodies);
    }
  };
  if (GetParam() == LeadInLetter::Portfolio) {
    PortfolioCase();
    for (int fund = 1; fund <= 4; ++fund) {
      if (fund > 1) {
        TypeIntoRecord(kFunds, fund - 1, "Aksje", "Fond nummer " + std::to_string(fund));
        TypeIntoRecord(kFunds, fund - 1, "INNGSALD", "10000");
      }
      check("two accounts and " + std::to_string(fund) + " funds");
    }
  } else {
    const bool savings = GetParam() == LeadInLetter::Sparekonto;
    BankCase();
    if (savings) Choose("InskKntStart", "Kontotype", "Sparekonto");
    AddressAndText("Ring meg gjerne.");
    for (int line = 2; line <= 10; ++line) {
      DepositLine(line);
      if (line >= 6)
        check(std::string(savings ? "Sparekonto" : "bank") + " with " + std::to_string(line) + " deposit lines");
    }
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

std::string LeadInLetterName(const ::testing::TestParamInfo<LeadInLetter>& letter) {
  switch (letter.param) {
    case LeadInLetter::Bank:
      return "Bank";
    case LeadInLetter::Sparekonto:
      return "Sparekonto";
    case LeadInLetter::Portfolio:
      return "Portfolio";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(ByLetter, LeadInLines,
                         ::testing::Values(LeadInLetter::Bank, LeadInLetter::Sparekonto, LeadInLetter::Portfolio),
                         LeadInLetterName);

// The parts of a letter stand apart and within its text: the sentence under
// the "Resultat" box a little below it, the line under a chart a little below
// the chart, the chart inside the text's margins with its axis caption "\xC5r"
// inside the chart; and a letter without a free text has no blank lines
// where the text would stand: one blank line above the results' lead-in. On
// paper, in the preview and in the PDF.
TEST_F(Letters, ALettersPartsStandApartAndWithinItsText) {
  StartPrintSystem();
  constexpr double kMargin = 1417 / 20.0, kApart = 6;
  for (const auto& [name, setup] : Cases()) {
    if (name == "spare" || name == "maal") continue;
    SCOPED_TRACE(name);
    (this->*setup)();
    const std::string caption = LetterCaption();
    for (Way way : kWays) {
      SCOPED_TRACE(WayName(way));
      const Sent sent = Output(caption, way);
      const std::vector<Body> bodies = BodyPages(sent.words);
      ASSERT_FALSE(bodies.empty());
      const Body& body = bodies[0];
      // The sentence under the box: the first line below its title that speaks of kroner.
      const auto box = std::find_if(body.begin(), body.end(), [](const Line& l) { return l.text == "Resultat"; });
      ASSERT_NE(box, body.end()) << Shown(bodies);
      const auto sentence =
          std::find_if(box, body.end(), [](const Line& l) { return l.text.find(" kr ") != std::string::npos; });
      ASSERT_NE(sentence, body.end()) << Shown(bodies);
      EXPECT_GE(sentence->top - std::prev(sentence)->bottom, kApart) << sentence->text << "\n" << Shown(bodies);
      // No free text: one blank line between the line above the results' lead-in and the lead-in.
      const auto leadIn = BodyLineStarting(body, "Resultatet ");
      ASSERT_NE(leadIn, body.begin()) << Shown(bodies);
      const double gap = leadIn->top - std::prev(leadIn)->bottom, line = leadIn->bottom - leadIn->top;
      EXPECT_GT(gap, line) << "no blank line above " << leadIn->text << "\n" << Shown(bodies);
      EXPECT_LT(gap, 2 * line + 2) << "more than a blank line above " << leadIn->text << "\n" << Shown(bodies);
      if (name == "bud") continue;  // the budget has no chart
      ASSERT_EQ(sent.charts.size(), 1u) << Shown(bodies);
      const Box& chart = sent.charts[0];
      EXPECT_GE(chart.left, kMargin - 1);
      EXPECT_LE(chart.right, kA4Width - kMargin + 1) << "the chart passes the text's right margin";
      for (const Word& w : sent.words)
        if (w.text == Utf8("\xC5r")) {
          EXPECT_EQ(w.page, chart.page);
          EXPECT_LE(w.x1, chart.right - 1) << "\xC5r at the chart's right edge";
          EXPECT_GE(w.y0, chart.top);
          EXPECT_LE(w.y1, chart.bottom);
        }
      const Body& chartPage = bodies[static_cast<std::size_t>(chart.page - 1)];
      const auto under =
          std::find_if(chartPage.begin(), chartPage.end(), [&](const Line& l) { return l.top > chart.bottom; });
      if (under != chartPage.end()) {
        EXPECT_GE(under->top - chart.bottom, kApart) << under->text << " under the chart\n" << Shown(bodies);
      }
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// Every amount of a letter is written in one form, kroner and \xF8re
// ("kr 25.000,00"): start balances, deposits, targets, the rates' tiers and
// the sums alike. In the PDF of every product's letter.
TEST_F(Letters, EveryAmountOfALetterIsWrittenInOneForm) {
  for (const auto& [name, setup] : Cases()) {
    SCOPED_TRACE(name);
    (this->*setup)();
    if (name == "bank") Choose("InskKntStart", "Kontotype", "H\xF8yrentekonto");
    const std::string letter = Flat(PdfText(RunEntry(LetterCaption(), 2)));
    static const std::regex kAmount("kr ([0-9.]+)(,[0-9]{2})?");
    int amounts = 0;
    for (auto it = std::sregex_iterator(letter.begin(), letter.end(), kAmount); it != std::sregex_iterator(); ++it) {
      ++amounts;
      EXPECT_TRUE((*it)[2].matched) << it->str() << " in:\n" << letter;
    }
    EXPECT_GE(amounts, 4) << letter;
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A letter words a figure below nought as a bank does, without a minus: an
// overdrawn account's debit interest and its balance in minus, where no
// deposits are spoken of; a fund's loss; a budget that ends in minus. Each
// sentence's figures add up to the øre. In the PDF.
TEST_F(Letters, ANegativeFigureIsWordedAsABankWordsIt) {
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string sentence;    // its amounts in kroner, the last one made by the others
    std::vector<int> signs;  // how each amount but the last counts towards the last
  };
  const std::vector<Case> cases = {
      {"overdraft", [&] { OverdraftCase(); },
       "Uttak p\xE5 kr ([0-9.]+,[0-9]{2}) gir med netto renter i minus p\xE5 kr ([0-9.]+,[0-9]{2}) en saldo i minus "
       "p\xE5 "
       "kr ([0-9.]+,[0-9]{2}) ved slutten av perioden.",
       {1, 1}},
      {"fund",
       [&] {
         FundCase();
         Choose("AksjeInput", "AVKASTNING", "-5");
       },
       "Startverdien p\xE5 kr ([0-9.]+,[0-9]{2}) og kj\xF8p for kr ([0-9.]+,[0-9]{2}) gir med et tap p\xE5 kr "
       "([0-9.]+,[0-9]{2}) en verdi p\xE5 kr ([0-9.]+,[0-9]{2}) ved slutten av perioden.",
       {1, 1, -1}},
      {"budget",
       [&] {
         BudgetCase();
         TypeIntoRecord("InnUt", 0, "SPBELOP", "15000");
       },
       "Startsaldoen p\xE5 kr ([0-9.]+,[0-9]{2}) og inntekter p\xE5 kr ([0-9.]+,[0-9]{2}) gir etter utgifter p\xE5 "
       "kr ([0-9.]+,[0-9]{2}) en saldo i minus p\xE5 kr ([0-9.]+,[0-9]{2}) ved slutten av budsjettet.",
       {-1, -1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    const std::string letter = Flat(PdfText(RunEntry(LetterCaption(), 2)));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(letter, m, std::regex(Utf8(c.sentence)))) << letter;
    long made = 0;
    for (std::size_t a = 0; a < c.signs.size(); ++a) made += c.signs[a] * Ore(m[a + 1]);
    EXPECT_EQ(made, Ore(m[c.signs.size() + 1])) << m.str();
    EXPECT_EQ(letter.find("kr -"), std::string::npos) << letter;
    EXPECT_EQ(letter.find("kr 0,00"), std::string::npos) << letter;
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// ---- What each figure of a printout is

// A free text of `count` short lines, as an office types it on "Mottaker".
std::string TextOfLines(int count) {
  std::string text;
  for (int line = 1; line <= count; ++line) text += (line > 1 ? "\r\n" : "") + std::string("Linje ") + std::to_string(line) + ".";
  return text;
}

// The tables of a report as the RTF writes them, in order: each title with
// the words of its column headings (none for a table without a heading row).
struct TableHead {
  std::string title;                  // UTF-8
  std::vector<std::string> headings;  // UTF-8
};
std::vector<TableHead> TableHeads(const std::string& rtf) {
  struct Row {
    bool heading;
    std::vector<std::string> cells;
  };
  std::vector<Row> rows;
  for (std::size_t at = 0; (at = rtf.find("\\trowd", at)) != std::string::npos;) {
    const std::size_t end = rtf.find("\\row", at);
    if (end == std::string::npos) break;
    const std::string row = rtf.substr(at, end - at);
    rows.push_back({row.find("\\trhdr") != std::string::npos, RowCellTexts(row)});
    at = end;
  }
  std::vector<TableHead> tables;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].heading || rows[r].cells.size() != 1) continue;
    TableHead table{rows[r].cells[0], {}};
    if (r + 1 < rows.size() && rows[r + 1].heading)
      for (const std::string& cell : rows[r + 1].cells)
        for (const std::string& word : WordsOf(cell)) table.headings.push_back(word);
    tables.push_back(table);
  }
  return tables;
}

// Headings as a page shows them: each word with where it begins, in order.
using Headings = std::vector<std::pair<std::string, double>>;

// Every page a table goes on to is headed by that table's own headings,
// each word where it stands over its column on the table's first page: the
// heading rows at the page's top, down to the first line holding a figure.
void ExpectEveryPageHeadedByItsOwnTable(const std::string& rtf, const std::vector<Body>& pages) {
  const std::vector<TableHead> tables = TableHeads(rtf);
  const auto titleOf = [&](const Line& line) -> const TableHead* {
    for (const TableHead& table : tables)
      if (line.text == table.title) return &table;
    return nullptr;
  };
  const auto headingsFrom = [&](const Body& page, std::size_t from) {
    Headings headings;
    for (std::size_t l = from; l < page.size() && !titleOf(page[l]); ++l) {
      if (page[l].text.find_first_of("0123456789") != std::string::npos) break;
      for (const Word& w : page[l].words) headings.emplace_back(w.text, w.x0);
    }
    std::sort(headings.begin(), headings.end());
    return headings;
  };
  const TableHead* current = nullptr;
  std::map<const TableHead*, Headings> own;
  int continued = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const Body& page = pages[p];
    if (page.empty()) continue;
    if (current && !current->headings.empty() && !titleOf(page[0])) {
      ++continued;
      const Headings shown = headingsFrom(page, 0), wanted = own[current];
      std::vector<std::string> shownWords, wantedWords;
      for (const auto& [word, x] : shown) shownWords.push_back(word);
      for (const auto& [word, x] : wanted) wantedWords.push_back(word);
      EXPECT_EQ(shownWords, wantedWords) << current->title << " goes on on page " << p + 1 << "\n" << Shown(pages);
      if (shownWords == wantedWords) {
        for (std::size_t w = 0; w < shown.size(); ++w)
          EXPECT_NEAR(shown[w].second, wanted[w].second, 1) << shown[w].first << " on page " << p + 1;
      }
    }
    for (std::size_t l = 0; l < page.size(); ++l)
      if (const TableHead* table = titleOf(page[l])) {
        current = table;
        if (!own.count(table)) own[table] = headingsFrom(page, l + 1);
      }
  }
  EXPECT_GT(continued, 0) << "no table went on over a page\n" << Shown(pages);
}

// A table written in parts, one below the other, heads every page of each
// part with that part's own headings over its columns, on paper, in the
// preview and in the PDF ("Lagre til PDF", as E-post sends it): a portfolio
// of ten accounts and ten funds over four years, whose "Kontoer og fond" and
// "Forløp" ("Verdi per produkt" among them) run over pages in parts of
// products, the last with the sum. The course month by month of a Sparekonto
// of 45.000 from 01.03.2027, 1.500 a month and 20.000 taken out on
// 15.06.2028, once in two parts, is one table now, headed so on every page.
// Before, the PDF headed a table's first page only.
TEST_F(Letters, EachPartOfATableInPartsHeadsItsOwnPages) {
  StartPrintSystem();
  const auto check = [&](const std::string& entry) {
    const std::string rtf = PrintEveryEntry(".rtf", {entry}).at(entry);
    for (Way way : kWays) {
      SCOPED_TRACE(Utf8(entry) + " " + WayName(way));
      ExpectEveryPageHeadedByItsOwnTable(rtf, BodyPages(Output(entry, way).words));
    }
  };
  SavingsAccountCase();
  TypeInto("InskKntStart", "STARTDTO", "01032027");
  TypeInto("InskKntStart", "INNGSALD", "45000");
  ShowTab("Innskudd/uttak");
  TypeIntoRecord("InskKntSpar", 0, "FRADTO", "01032027");
  TypeIntoRecord("InskKntSpar", 1, "FRADTO", "15062028");
  TypeIntoRecord("InskKntSpar", 1, "SPBELOP", "-20000");
  Choose("InskKntSpar", "INTRVAL#1", "0");
  check("Forl\xF8p m\xE5ned for m\xE5ned");
  EXPECT_THAT(Messages(), IsEmpty());
  Restart();
  PortfolioCase();
  for (int account = 2; account < 10; ++account) {
    Choose(kAccounts, "Kontotype#" + std::to_string(account), account % 2 ? "Sparekonto" : "H\xF8yrentekonto");
    TypeIntoRecord(kAccounts, account, "INNGSALD", "10000");
  }
  for (int fund = 1; fund < 10; ++fund) {
    TypeIntoRecord(kFunds, fund, "Aksje", kFundNames[fund]);
    TypeIntoRecord(kFunds, fund, "INNGSALD", "10000");
  }
  TypeInto("PorteF\xF8ljeStartSlutt", "StopDto", "01012031");
  for (const char* entry : {"Kontoer og fond", "Forl\xF8p"}) {
    // Line ends in RTF are no text: the writer may break a title anywhere.
    std::string rtf = PrintEveryEntry(".rtf", {entry}).at(entry);
    std::erase_if(rtf, [](char c) { return c == '\r' || c == '\n'; });
    ASSERT_TRUE(std::regex_search(rtf, std::regex(" \\(1 av [0-9]+\\)"))) << entry << ": no table in parts";
    check(entry);
  }
  check(LetterCaption());
  EXPECT_THAT(Messages(), IsEmpty());
}

// A lead-in line and the "Resultat" box it introduces go over a page's foot
// together, on paper and in the preview (the PDF holds them already): the
// letter of a portfolio of ten accounts and seven funds whose free text of
// twelve lines left the box's title and first row at page 1's foot, and of
// thirteen the lead-in alone; the bank letter with twenty deposit lines and
// a text of twenty lines.
TEST_F(Letters, ALeadInAndTheBoxItIntroducesGoOverAPagesFootTogether) {
  StartPrintSystem();
  const auto check = [&](const std::string& what) {
    for (Way way : {Way::Paper, Way::Preview}) {
      SCOPED_TRACE(what + ", " + WayName(way));
      const Sent sent = Output(LetterCaption(), way);
      const std::vector<Body> bodies = BodyPages(sent.words);
      ASSERT_GE(bodies.size(), 2u) << Shown(bodies);
      ExpectNoPageEndsInALeadIn(sent, bodies);
    }
  };
  PortfolioCase();
  for (int account = 2; account < 10; ++account) {
    Choose(kAccounts, "Kontotype#" + std::to_string(account), "Sparekonto");
    TypeIntoRecord(kAccounts, account, "INNGSALD", "10000");
  }
  for (int fund = 1; fund < 7; ++fund) {
    TypeIntoRecord(kFunds, fund, "Aksje", kFundNames[fund]);
    TypeIntoRecord(kFunds, fund, "INNGSALD", "10000");
  }
  AddressAndText("");
  for (int lines : {12, 13}) {
    Choose("Mottaker", "BREVTEKST", TextOfLines(lines));
    check("ten accounts and seven funds, a text of " + std::to_string(lines) + " lines");
  }
  EXPECT_THAT(Messages(), IsEmpty());
  Restart();
  BankOfTwentyDepositLines();
  Choose("Mottaker", "BREVTEKST", TextOfLines(20));
  check("the bank with twenty deposit lines and a text of twenty lines");
  EXPECT_THAT(Messages(), IsEmpty());
}


// A letter writes its sums as computed, to the øre, as the product's own
// tables in the same run have them: the interest, gain or income and the
// closing balance or value stand among the figures of its course table, and
// the result's sentence adds up to the øre. Each product's standard
// letter, in the PDF; the bank's also on paper and in the preview.
TEST_F(Letters, ALettersSumsAreWrittenToTheOreAsItsTablesHaveThem) {
  StartPrintSystem();
  struct Case {
    std::string name, table;
    std::string sentence;     // its amounts, the last one made by the others
    std::vector<int> signs;   // how each amount but the last counts towards the last
    std::vector<int> tabled;  // the amounts (from 1) the table holds too
  };
  const std::string bankSentence =
      "Startsaldoen p\xE5 kr ([0-9.,]+) og innskudd p\xE5 kr ([0-9.,]+) gir med renter p\xE5 kr ([0-9.,]+) en saldo "
      "p\xE5 kr ([0-9.,]+) ved slutten av perioden";
  const std::string summary = "Sammendrag av beregningen";
  const std::vector<Case> cases = {
      {"bank", summary, bankSentence, {1, 1, 1}, {3, 4}},
      {"spare", summary, bankSentence, {1, 1, 1}, {3, 4}},
      {"maal", summary, bankSentence, {1, 1, 1}, {3, 4}},
      {"fond", "Forl\xF8p",
       "Startverdien p\xE5 kr ([0-9.,]+) og kj\xF8p for kr ([0-9.,]+) gir med en gevinst p\xE5 kr ([0-9.,]+) en "
       "verdi p\xE5 kr ([0-9.,]+) ved slutten av perioden",
       {1, 1, 1},
       {3, 4}},
      {"portf", "Forl\xF8p",
       "Verdien ved slutt er startverdiene p\xE5 kr ([0-9.,]+)\\s+og innskudd og kj\xF8p p\xE5 kr ([0-9.,]+), med "
       "renter og avkastning p\xE5 kr ([0-9.,]+): kr ([0-9.,]+)\\.",
       {1, 1, 1},
       {4}},
      {"bud", "Budsjett m\xE5ned for m\xE5ned",
       "Startsaldoen p\xE5 kr ([0-9.,]+) og inntekter p\xE5 kr ([0-9.,]+) gir etter utgifter p\xE5 kr ([0-9.,]+) en "
       "saldo p\xE5 kr ([0-9.,]+) ved slutten av budsjettet",
       {1, 1, -1},
       {4}},
  };
  for (const auto& [name, setup] : Cases()) {
    const auto c = std::find_if(cases.begin(), cases.end(), [&](const Case& x) { return x.name == name; });
    ASSERT_NE(c, cases.end()) << name;
    SCOPED_TRACE(name);
    (this->*setup)();
    const std::map<std::string, std::string> texts = PrintEveryEntry(".pdf", {LetterCaption(), c->table});
    // The course's figures, to the øre (the budget's are whole kroner); not
    // the result box's beside it, rounded to whole kroner.
    std::set<long> figures;
    for (const Word& w : PdfWords(pdfs.at(c->table)))
      if (name == "bud" || w.text.find(',') != std::string::npos) figures.insert(Ore(w.text));
    std::vector<std::pair<std::string, std::string>> letters = {{"PDF", Flat(texts.at(LetterCaption()))}};
    if (name == "bank")
      for (Way way : {Way::Paper, Way::Preview}) {
        std::string text;
        for (const Body& page : BodyPages(Output(LetterCaption(), way).words))
          for (const Line& line : page) text += line.text + " ";
        letters.emplace_back(WayName(way), text);
      }
    for (const auto& [road, letter] : letters) {
      SCOPED_TRACE(road);
      std::smatch m;
      ASSERT_TRUE(std::regex_search(letter, m, std::regex(Utf8(c->sentence)))) << letter;
      long made = 0;
      for (std::size_t a = 0; a < c->signs.size(); ++a) {
        EXPECT_GE(Ore(m[a + 1]), 0) << m.str(a + 1);
        made += c->signs[a] * Ore(m[a + 1]);
      }
      EXPECT_EQ(made, Ore(m[c->signs.size() + 1])) << m.str();
      for (int a : c->tabled)
        EXPECT_EQ(figures.count(Ore(m[static_cast<std::size_t>(a)])), 1u) << m.str(static_cast<std::size_t>(a))
                                                                         << " is not in " << Utf8(c->table);
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A case whose calculation failed prints nothing of it and says why: a
// Sparekonto of 10.000 from 01.01.2027 with 999.999.999.999 put in a month,
// amounts beyond what the calculation takes, which stops it ("Beregning
// avbrudt grunnet for store tall"), and a portfolio holding an account with
// the most its deposit field takes, 9.999.999.999 a month. With every entry ticked, "Kjør"
// sends no job, "Forhåndsvis" shows no document and "Lagre til PDF" asks
// for no file; each run says once why, and the entries stay ticked.
TEST_F(Letters, ARunFromACaseWhoseCalculationFailedSaysWhyAndPrintsNothing) {
  StartPrintSystem();
  app::InstallOutputWindows();
  const std::string failure = "Beregning avbrudt grunnet for store tall";
  const auto check = [&](const std::string& what) {
    ASSERT_NE(form->ErrorText().find(failure), std::string::npos) << form->ErrorText();
    for (int mode : {0, 1, 2}) {
      SCOPED_TRACE(what + ", mode " + std::to_string(mode));
      dialogs.boxes.clear();
      int asked = 0, previews = 0;
      dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) {
        ++asked;
        return data + "feil" + std::to_string(++saved) + ".pdf";
      };
      form->ShowPage(app::pgPrint);
      form->outputModes[static_cast<std::size_t>(mode)]->setChecked(true);
      QListWidget& list = *form->listPrint;
      for (int e = 0; e < list.count(); ++e) list.item(e)->setCheckState(Qt::Checked);
      Pump();
      const std::size_t jobs = cups->PrintedJobs("Kontor").size();
      // Every preview that opens is counted and closed.
      QTimer watch;
      watch.setInterval(20);
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* viewer = dynamic_cast<rtfui::TRTFViewerForm*>(QApplication::activeModalWidget())) {
          ++previews;
          viewer->btnClose->click();
        }
      });
      watch.start();
      ClickRun();
      watch.stop();
      EXPECT_EQ(cups->PrintedJobs("Kontor").size(), jobs);
      EXPECT_EQ(previews, 0);
      EXPECT_EQ(asked, 0);
      EXPECT_THAT(Messages(), ElementsAre(::testing::HasSubstr(failure)));
      for (int e = 0; e < list.count(); ++e) EXPECT_EQ(list.item(e)->checkState(), Qt::Checked);
      form->ShowPage(app::pgInput);
    }
  };
  SavingsAccountCase();
  TypeInto("InskKntStart", "INNGSALD", "10000");
  ShowTab("Innskudd/uttak");
  TypeIntoRecord("InskKntSpar", 0, "SPBELOP", "999999999999");
  ShowTab("Konto");
  check("the Sparekonto");
  Restart();
  PortfolioCase();
  Choose(kAccounts, "Kontotype#2", "Sparekonto");
  TypeIntoRecord(kAccounts, 2, "INNGSALD", "10000");
  TypeIntoRecord(kAccounts, 2, "SPBELOP", "9999999999");
  check("a portfolio holding it");
}

// Where a letter says what a figure is (a loss, debit interest, a balance or
// value in minus) the figure has no minus, in its sentence and in the
// "Resultat" box above it, and what is nought is left out: an overdrawn
// account, a fund at -5 %, a portfolio in minus and a portfolio whose
// products only take out. In the PDF; the portfolio in minus also on paper
// and in the preview.
TEST_F(Letters, ALettersSignsAndWordsAgree) {
  StartPrintSystem();
  const auto portfolio = [&](const std::string& withdrawal) {
    Start();
    Customer();
    Choose(kPortfolio);
    TypeInto("PorteF\xF8ljeStartSlutt", "StartDto", "01012027");
    TypeIntoRecord(kAccounts, 0, "INNGSALD", "10000");
    TypeIntoRecord(kAccounts, 0, "SPBELOP", withdrawal);
    TypeIntoRecord(kFunds, 0, "Aksje", "Norgesfond");
    TypeIntoRecord(kFunds, 0, "INNGSALD", "25000");
    TypeIntoRecord(kFunds, 0, "SPBELOP", "-100");
  };
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::vector<std::string> box;    // lines of the box that begin so
    std::vector<std::string> words;  // what the letter says
    bool everyWay;
  };
  const std::vector<Case> cases = {
      {"overdraft", [&] { OverdraftCase(); },
       {"Netto renter i minus ", "Saldo i minus ved slutt "},
       {"med netto renter i minus p\xE5 kr", "en saldo i minus p\xE5 kr"},
       false},
      // Credit interest first, then more debit interest: the sum is net
      // interest, not the debit interest alone.
      {"credit interest, then debit",
       [&] {
         AccountCase("01012027", "1000000", "-1500000");
         Choose("InskKntStart", "Kontotype", "H\xF8yrentekonto");
         TypeIntoRecord("InskKntSpar", 0, "FRADTO", "01062028");
         Choose("InskKntSpar", "INTRVAL#0", "0");
       },
       {"Netto renter i minus ", "Saldo i minus ved slutt "},
       {"med netto renter i minus p\xE5 kr", "en saldo i minus p\xE5 kr"},
       false},
      {"fund",
       [&] {
         FundCase();
         Choose("AksjeInput", "AVKASTNING", "-5");
       },
       {"Tap "},
       {"med et tap p\xE5 kr"},
       false},
      {"portfolio in minus", [&] { portfolio("-500"); }, {"Verdi i minus ved slutt "}, {" i minus."}, true},
      {"portfolio taking out", [&] { portfolio("-50"); }, {}, {"fratrukket uttak og salg p\xE5 kr"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    std::vector<std::pair<std::string, std::vector<Body>>> letters = {
        {"PDF", BodyPages(PdfWords(RunEntry(LetterCaption(), 2)))}};
    if (c.everyWay)
      for (Way way : {Way::Paper, Way::Preview}) letters.emplace_back(WayName(way), BodyPages(Output(LetterCaption(), way).words));
    for (const auto& [road, bodies] : letters) {
      SCOPED_TRACE(road);
      std::string letter;
      for (const Body& page : bodies)
        for (const Line& line : page) letter += line.text + " ";
      EXPECT_EQ(letter.find("kr -"), std::string::npos) << letter;
      EXPECT_EQ(letter.find("kr 0,00"), std::string::npos) << letter;
      EXPECT_EQ(letter.find("innskudd og kj\xC3\xB8p p\xC3\xA5 kr 0"), std::string::npos) << letter;
      for (const std::string& words : c.words) EXPECT_NE(letter.find(Utf8(words)), std::string::npos) << words << "\n" << letter;
      EXPECT_EQ(letter.find("ebetrenter"), std::string::npos) << letter;
      // The box: from its title to the sentence under it.
      const Body& page = bodies.front();
      const auto title = BodyLineStarting(page, "Resultat");
      ASSERT_NE(title, page.end()) << Shown(bodies);
      std::vector<std::string> box;
      for (auto line = std::next(title); line != page.end() && line->text.find(" kr ") == std::string::npos; ++line)
        box.push_back(line->text);
      // A rate keeps its sign ("Avkastning % -5,00"): no words say what it is.
      for (const std::string& row : box) {
        if (row.find('%') != std::string::npos) continue;
        for (const std::string& word : WordsOf(row)) EXPECT_FALSE(Ore(word) < 0 && word[0] == '-') << row;
      }
      for (const std::string& start : c.box)
        EXPECT_TRUE(std::any_of(box.begin(), box.end(), [&](const std::string& row) { return row.rfind(Utf8(start), 0) == 0; }))
            << start << " in " << ::testing::PrintToString(box);
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A table goes in parts only when its columns do not fit its width, each
// column measured in the font it prints in: the bank's "År for år" of
// seven columns and "Hendelser" of five are one table each, every heading
// within its cell; a portfolio's course with ten funds still goes in parts.
TEST_F(Office, ATableGoesInPartsOnlyWhenItsColumnsDoNotFit) {
  BankCase();
  const std::set<std::string> entries = {"Sammendrag av beregningen", "Forl\xF8p m\xE5ned for m\xE5ned"};
  const std::map<std::string, std::string> rtfs = PrintEveryEntry(".rtf", entries);
  const std::map<std::string, std::string> texts = PrintEveryEntry(".pdf", entries);
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(texts.at(entry).find(" av 2)"), std::string::npos) << texts.at(entry);
    CheckHeadings(Utf8(entry), rtfs.at(entry), PdfWords(pdfs.at(entry)));
  }
  // The line of the seven headings ("Netto innskudd" and "Renter hittil" may break under and over it).
  const std::vector<std::string> years = LineStarting(texts.at("Sammendrag av beregningen"), "Dato ");
  for (const char* heading : {"Innskudd", "Uttak", "Saldo"})
    EXPECT_NE(std::find(years.begin(), years.end(), heading), years.end()) << ::testing::PrintToString(years);
  EXPECT_EQ(LineStarting(texts.at("Forl\xF8p m\xE5ned for m\xE5ned"), "Hendelse "),
            (std::vector<std::string>{"Hendelse", "Dato", Utf8("Val\xF8r"), Utf8("Bel\xF8p"), "Saldo"}));
  EXPECT_THAT(Messages(), IsEmpty());
  Restart();
  PortfolioCase();
  for (int fund = 1; fund < 10; ++fund) {
    TypeIntoRecord(kFunds, fund, "Aksje", kFundNames[fund]);
    TypeIntoRecord(kFunds, fund, "INNGSALD", "10000");
  }
  EXPECT_NE(Flat(PrintEveryEntry(".pdf", {"Forl\xF8p"}).at("Forl\xF8p")).find("Verdi per produkt (1 av "), std::string::npos);
  EXPECT_THAT(Messages(), IsEmpty());
}

// An account of the default type heads its table in the portfolio letter by
// its kind, "Konto", as the course heads its column: no table without a
// title. On paper and in the PDF.
TEST_F(Letters, AnAccountOfTheDefaultTypeHeadsItsTableKonto) {
  StartPrintSystem();
  PortfolioCase();
  Choose(kAccounts, "Kontotype#1", "Default konto");
  for (Way way : {Way::Paper, Way::Pdf}) {
    SCOPED_TRACE(WayName(way));
    std::vector<Line> lines;
    for (const Body& page : BodyPages(Output(LetterCaption(), way).words)) lines.insert(lines.end(), page.begin(), page.end());
    const auto tables = std::find_if(lines.begin(), lines.end(), [](const Line& l) { return l.text == "Hver konto og hvert fond for seg:"; });
    ASSERT_NE(tables, lines.end());
    // Each table's title: the line above its headings, some of which break over two lines.
    std::vector<std::string> titles;
    for (auto line = tables; line != lines.end(); ++line) {
      if (line->text.rfind("Dato ", 0) != 0) continue;
      auto title = std::prev(line);
      while (title != tables && title->text.rfind("Netto", 0) == 0) --title;
      titles.push_back(title->text);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{Utf8("H\xF8yrentekonto"), "Konto", "Norgesfond"}));
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// The letter's chart is drawn as sharp in the PDF as on paper and in the
// preview: a picture of at least 288 pixels an inch where it stands, not 96
// with blurred lettering. Read with pdfimages from the PDF and from the
// printed job and the previewed page made PDFs.
// The pictures of a PDF as pdfimages lists them: each one's row of the list
// and its pixels an inch where it stands, across and down.
struct Picture {
  std::string row;
  int xPpi = 0, yPpi = 0;
};
std::vector<Picture> PdfPictures(const std::string& pdf) {
  std::vector<Picture> pictures;
  for (const std::string& row : Lines(platform::testing::Capture("pdfimages -list '" + pdf + "' 2>/dev/null"))) {
    const std::vector<std::string> fields = WordsOf(row);
    if (fields.size() >= 14 && fields[2] == "image") pictures.push_back({row, std::stoi(fields[12]), std::stoi(fields[13])});
  }
  return pictures;
}

TEST_F(Letters, TheLettersChartIsDrawnAtAPrintersResolution) {
  StartPrintSystem();
  BankCase();
  for (Way way : kWays) {
    SCOPED_TRACE(WayName(way));
    const Sent sent = Output(LetterCaption(), way);
    ASSERT_EQ(sent.charts.size(), 1u);
    const std::vector<Picture> pictures = PdfPictures(sent.file);
    for (const Picture& picture : pictures) {
      EXPECT_GE(picture.xPpi, 288) << picture.row;
      EXPECT_GE(picture.yPpi, 288) << picture.row;
    }
    if (way == Way::Pdf) {
      EXPECT_EQ(pictures.size(), 1u);
    }
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Graf over sparingen" and "Graf over portef\xF8ljen" saved as PDF are as sharp
// as on paper and in the preview: their one picture, the chart, of at least
// 288 pixels an inch where it stands; it was 96, its lettering blurred. The
// bank account, the fund and the portfolio, read with pdfimages; and the
// chart as large on the page as it was.
TEST_F(Letters, TheChartPrintoutsAreDrawnAtAPrintersResolution) {
  struct Case {
    std::string name, caption;
    ProductCase setup;
  };
  const Case cases[] = {{"bank", "Graf over sparingen", &Office::BankCase},
                        {"fund", "Graf over sparingen", &Office::FundCase},
                        {"portfolio", "Graf over portef\xF8ljen", &Office::PortfolioCase}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (this->*c.setup)();
    const Sent sent = Output(c.caption, Way::Pdf);
    ASSERT_EQ(sent.charts.size(), 1u);
    // 620 by 400 pixels of 15 twips: 465 by 300 points.
    EXPECT_NEAR(sent.charts[0].right - sent.charts[0].left, 465, 3);
    EXPECT_NEAR(sent.charts[0].bottom - sent.charts[0].top, 300, 3);
    const std::vector<Picture> pictures = PdfPictures(sent.file);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_GE(pictures[0].xPpi, 288) << pictures[0].row;
    EXPECT_GE(pictures[0].yPpi, 288) << pictures[0].row;
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A chart read from its pixels as the customer sees it: the plot (its white
// area), the bars (the pixels of their two colours) and the years under the
// plot's foot, one per tick mark of the x axis.
struct ChartPixels {
  explicit ChartPixels(const platform::gfx::Bitmap& picture) : bitmap(picture) {
    left = bitmap.width, top = bitmap.height;
    for (int y = 0; y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x)
        if (Rgb(x, y) == 0xFFFFFF) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    scale = bitmap.width / 600.0;
  }
  uint32_t Rgb(int x, int y) const { return bitmap.At(x, y) & 0xFFFFFFu; }
  bool IsBar(int x, int y) const { return Rgb(x, y) == 0xFF0000 || Rgb(x, y) == 0xFFFF00; }
  bool IsInk(int x, int y) const {
    const uint32_t c = Rgb(x, y);
    return (c >> 16) < 128 && ((c >> 8) & 0xFF) < 128 && (c & 0xFF) < 128;
  }
  // The bars' pixels inside the plot, and those outside it but for the
  // legend's boxes, which stand above the plot, clear of it.
  int BarPixelsInside() const {
    int count = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) count += IsBar(x, y);
    return count;
  }
  int BarPixelsOutside() const {
    int count = 0;
    const int legendFoot = top - static_cast<int>(std::lround(4 * scale));
    for (int y = std::max(legendFoot, 0); y < bitmap.height; ++y)
      for (int x = 0; x < bitmap.width; ++x)
        if (x < left || x > right || y < top || y > bottom) count += IsBar(x, y);
    return count;
  }
  // The x positions: the middles between the tick marks under the plot's
  // foot (the value axis the first mark).
  std::vector<int> Positions() const {
    const int y = bottom + static_cast<int>(std::lround(2 * scale));
    std::vector<int> marks;
    for (int x = left - static_cast<int>(std::lround(2 * scale)); x < bitmap.width; ++x)
      if (IsInk(x, y) && (marks.empty() || !IsInk(x - 1, y))) marks.push_back(x);
    std::vector<int> middles;
    for (std::size_t m = 1; m < marks.size(); ++m) middles.push_back((marks[m - 1] + marks[m]) / 2);
    return middles;
  }
  // Whether a label's ink stands under the position at `middle`, in the
  // band of the x labels below the plot.
  bool Labelled(int middle, int halfWidth) const {
    for (int y = bottom + static_cast<int>(std::lround(4 * scale));
         y < std::min(bitmap.height, bottom + static_cast<int>(std::lround(26 * scale))); ++y)
      for (int x = middle - halfWidth; x <= middle + halfWidth; ++x)
        if (IsInk(x, y)) return true;
    return false;
  }
  platform::gfx::Bitmap bitmap;
  int left = 0, top = 0, right = -1, bottom = -1;
  double scale = 1;
};

// The charts of an account in minus (from 0 and from 5.000, 500 taken out a
// month) and of a portfolio in minus, in the letter ("Slik vokser
// sparingen:") and in "Graf over sparingen" or "Graf over portef\xF8ljen",
// read from their pictures: every bar inside the plot, whose scale thus holds
// the lowest and the highest value, and every year labelled under it, as in
// a chart in plus. The scale was 0 to 1, the bars ran out of the plot and
// over the years' labels.
TEST_F(Letters, AChartInMinusHoldsEveryBarInsideItsPlotAndLabelsEveryYear) {
  struct Case {
    std::string name, chart;
    std::function<void()> setup;
  };
  const std::vector<Case> cases = {
      {"in plus", "Graf over sparingen", [&] { BankCase(); }},
      {"from 0", "Graf over sparingen", [&] { OverdraftCase(); }},
      {"from 5.000", "Graf over sparingen",
       [&] {
         OverdraftCase();
         ShowTab("Konto");
         TypeInto("InskKntStart", "INNGSALD", "5000");
       }},
      {"a portfolio", "Graf over portef\xF8ljen",
       [&] {
         Start();
         Customer();
         Choose(kPortfolio);
         TypeInto("PorteF\xF8ljeStartSlutt", "StartDto", "01012027");
         Choose(kAccounts, "Kontotype#0", "Sparekonto");
         TypeIntoRecord(kAccounts, 0, "INNGSALD", "5000");
         TypeIntoRecord(kAccounts, 0, "SPBELOP", "-500");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    const std::map<std::string, std::string> rtfs = PrintEveryEntry(".rtf", {LetterCaption(), c.chart});
    ASSERT_EQ(rtfs.size(), 2u);
    for (const auto& [caption, rtf] : rtfs) {
      SCOPED_TRACE(caption);
      const ChartPixels chart(app::testfiles::FirstPicturePixels(rtf));
      ASSERT_LT(chart.left, chart.right);
      EXPECT_GT(chart.BarPixelsInside(), 0);
      EXPECT_EQ(chart.BarPixelsOutside(), 0);
      const std::vector<int> positions = chart.Positions();
      ASSERT_GE(positions.size(), 10u);
      const int half = (positions[1] - positions[0]) / 4;
      for (std::size_t p = 0; p < positions.size(); ++p) EXPECT_TRUE(chart.Labelled(positions[p], half)) << "year " << p + 1;
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// The chart as the "Grafer" page paints it: the plot, the bars inside it
// with their colours, the legend's words over it, and the height of a krone
// from the value labels left of it.
struct PaintedChart {
  explicit PaintedChart(rtfui::TRTFContainer& shown) {
    using Kind = platform::gfx::RecordingCanvas::Kind;
    platform::gfx::RecordingCanvas canvas;
    shown.PaintPages(canvas, 0, 0, shown.width(), 1000000);
    const auto& ops = canvas.Ops();
    std::size_t at = 0;
    while (at < ops.size() && !(ops[at].kind == Kind::Fill && ops[at].color == platform::gfx::MakeColor(245, 245, 245)))
      ++at;
    if (at < ops.size()) pixel = ops[at].rect.Width() / 620.0;
    while (at < ops.size() && !(ops[at].kind == Kind::Fill && ops[at].color == platform::gfx::kWhite)) ++at;
    if (at == ops.size()) return;
    plot = ops[at].rect;
    std::vector<std::pair<double, int32_t>> labels;
    for (; at < ops.size(); ++at) {
      const auto& op = ops[at];
      if (op.kind == Kind::Rectangle && op.rect.top >= plot.top && op.rect.bottom <= plot.bottom) {
        bars.push_back(op);
      } else if (op.kind == Kind::Text && !op.points.empty() && !op.text.empty()) {
        std::string text;
        for (char32_t c : op.text) text += static_cast<char>(c);
        if (op.points[0].x < plot.left)
          labels.push_back({PlainNumber(kor::ReplaceText(".", "", text)), op.points[0].y});
        else if (op.points[0].y < plot.top)
          legend.push_back(text);
      }
    }
    if (labels.size() >= 2 && labels.back().first != labels.front().first)
      perKrone = (labels.front().second - labels.back().second) / (labels.back().first - labels.front().first);
  }
  // The parts of the bar at the last x position of the given colour.
  std::vector<platform::gfx::Rect> LastBar(platform::gfx::Color color) const {
    int32_t last = 0;
    for (const auto& bar : bars) last = std::max(last, bar.rect.left);
    std::vector<platform::gfx::Rect> parts;
    for (const auto& bar : bars)
      if (bar.rect.left == last && bar.brush.color == color && bar.rect.Height() > 0) parts.push_back(bar.rect);
    return parts;
  }
  platform::gfx::Rect plot;
  std::vector<platform::gfx::RecordingCanvas::Op> bars;
  std::vector<std::string> legend;
  double perKrone = 0, pixel = 0;
};

// A fund at -5 %, a portfolio of such a fund and an account taken into
// minus and back into plus (with debit interest only) are drawn as a loss,
// never as a gain: each bar's top is the value, the loss or the debit
// interest hangs below it in a colour of its own, told by its own word, and
// there is no yellow. On the "Grafer" page (bars and words as painted, the
// last bar's value and loss in kroner against the result panel) and in the
// letter and the chart printout (their pictures' pixels, the last bar's
// parts in proportion). The paid-in bar reached up to what was paid in, with
// a yellow "Gevinst" or "Renter" block on top.
TEST_F(Letters, ALossIsDrawnAsALossNeverAsAGain) {
  const uint32_t red = 0xFF0000, yellow = 0xFFFF00, lossRgb = 0x6060A0;
  const platform::gfx::Color paidInColor = platform::gfx::MakeColor(255, 0, 0);
  const platform::gfx::Color gainColor = platform::gfx::MakeColor(255, 255, 0);
  const platform::gfx::Color lossColor = platform::gfx::MakeColor(96, 96, 160);
  struct Case {
    std::string name, chart;
    std::function<void()> setup;
    std::string valueField, lossField, lossWord, gainWord;
  };
  const std::vector<Case> cases = {
      {"a fund at -5 %", "Graf over sparingen",
       [&] {
         FundCase();
         TypeInto("AksjeInput", "AVKASTNING", "-5");
       },
       "SluttSaldo", "SluttRnt", "Tap", "Gevinst"},
      {"a portfolio with a loss", "Graf over portef\xF8ljen",
       [&] { FundPortfolioCase("-5"); },
       "TotVerdi", "TotAvk", "Tap", "Gevinst"},
      {"an account in minus and back in plus", "Graf over sparingen",
       [&] {
         Start();
         Customer();
         ShowTab("Konto");
         TypeInto("InskKntStart", "STARTDTO", "01012027");
         TypeInto("InskKntStart", "INNGSALD", "0");
         ShowTab("Rentesatser");
         Choose("InskKntRnt", "RENTE#0", "0");
         ShowTab("Innskudd/uttak");
         TypeIntoRecord("InskKntSpar", 0, "FRADTO", "01012027");
         TypeIntoRecord("InskKntSpar", 0, "SPBELOP", "-5000");
         TypeIntoRecord("InskKntSpar", 0, "TILDTO", "01122027");
         TypeIntoRecord("InskKntSpar", 1, "FRADTO", "01012028");
         TypeIntoRecord("InskKntSpar", 1, "SPBELOP", "2000");
       },
       "SluttSaldo", "SluttRnt", "Debetrenter", "Renter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    penvik::TReportSetup* panel = penvik::SetupList().FindReport("pnMainCalc");
    ASSERT_NE(panel, nullptr);
    const auto kroner = [](const std::string& text) {
      return PlainNumber(kor::ReplaceText(",", ".", kor::ReplaceText(".", "", text)));
    };
    // The result panel shows the loss below nought.
    const double value = kroner(panel->GetValue(c.valueField)), loss = -kroner(panel->GetValue(c.lossField));
    ASSERT_GT(value, 0);
    ASSERT_GT(loss, 0);

    form->tnMain->setCurrentIndex(app::pgGraphs);  // as the user's click
    Pump();
    const PaintedChart shown(*form->chartViewer->Container);
    ASSERT_GT(shown.perKrone, 0);
    EXPECT_THAT(shown.legend, ::testing::Contains(c.lossWord));
    EXPECT_THAT(shown.legend, ::testing::Not(::testing::Contains(c.gainWord)));
    for (const auto& bar : shown.bars)
      EXPECT_FALSE(bar.brush.color == gainColor && bar.rect.Height() > 0) << platform::gfx::RecordingCanvas::DumpOp(bar);
    // Every loss hangs under the paid-in part of its bar.
    for (const auto& part : shown.bars) {
      if (part.brush.color != lossColor || part.rect.Height() == 0) continue;
      bool under = false;
      for (const auto& above : shown.bars)
        under = under || (above.rect.left == part.rect.left && above.brush.color == paidInColor &&
                          above.rect.bottom == part.rect.top);
      EXPECT_TRUE(under) << platform::gfx::RecordingCanvas::DumpOp(part);
    }
    const std::vector<platform::gfx::Rect> paidIn = shown.LastBar(paidInColor), lost = shown.LastBar(lossColor);
    ASSERT_EQ(paidIn.size(), 1u);
    ASSERT_EQ(lost.size(), 1u);
    const double slack = 2 * shown.pixel / shown.perKrone;
    EXPECT_NEAR(paidIn[0].Height() / shown.perKrone, value, slack);
    EXPECT_NEAR(lost[0].Height() / shown.perKrone, loss, slack);
    form->tnMain->setCurrentIndex(app::pgInput);
    Pump();

    const std::map<std::string, std::string> rtfs = PrintEveryEntry(".rtf", {LetterCaption(), c.chart});
    ASSERT_EQ(rtfs.size(), 2u);
    for (const auto& [caption, rtf] : rtfs) {
      SCOPED_TRACE(caption);
      const ChartPixels chart(app::testfiles::FirstPicturePixels(rtf));
      ASSERT_LT(chart.left, chart.right);
      int yellows = 0, losses = 0;
      for (int y = chart.top; y <= chart.bottom; ++y)
        for (int x = chart.left; x <= chart.right; ++x) {
          yellows += chart.Rgb(x, y) == yellow;
          losses += chart.Rgb(x, y) == lossRgb;
        }
      EXPECT_EQ(yellows, 0);
      EXPECT_GT(losses, 0);
      // The last bar down its middle: the paid-in part from the top to
      // nought, the loss from nought down.
      const auto redColumn = [&](int x) {
        for (int y = chart.top; y <= chart.bottom; ++y)
          if (chart.Rgb(x, y) == red) return true;
        return false;
      };
      int right = chart.right;
      while (right > chart.left && !redColumn(right)) --right;
      int left = right;
      while (left > chart.left && redColumn(left - 1)) --left;
      ASSERT_GT(right, left);
      const int x = (left + right) / 2;
      int redTop = -1, lossTop = -1, lossBottom = -1;
      for (int y = chart.top; y <= chart.bottom; ++y) {
        if (chart.Rgb(x, y) == red && redTop < 0) redTop = y;
        if (chart.Rgb(x, y) == lossRgb) {
          if (lossTop < 0) lossTop = y;
          lossBottom = y;
        }
      }
      ASSERT_GE(redTop, 0);
      ASSERT_GE(lossTop, 0);
      EXPECT_LT(redTop, lossTop);
      const double valueHeight = lossTop - redTop, lossHeight = lossBottom - lossTop + 1;
      EXPECT_NEAR(lossHeight, valueHeight * loss / value, 6 + 0.03 * valueHeight * loss / value)
          << "value " << value << ", loss " << loss;
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A sentence of two lines and the last row of a box are never split off
// alone at a page's foot, on paper, in the preview or in the PDF: the bank
// letter of twenty deposit lines whose free text of 25 to 30 lines pushes its
// result sentence and its "Resultat" box down over the foot of the first
// page, a line at a time. All three split the sentence one and one (26
// lines), and the PDF left the box's last row, "Renter", alone on the next
// page (29).
TEST_F(Letters, ATwoLineSentenceAndABoxsLastRowAreNeverSplitOffAlone) {
  StartPrintSystem();
  BankOfTwentyDepositLines();
  const std::string caption = LetterCaption();
  for (int lines = 25; lines <= 30; ++lines) {
    Choose("Mottaker", "BREVTEKST", TextOfLines(lines));
    for (Way way : kWays) {
      SCOPED_TRACE(WayName(way) + " with a text of " + std::to_string(lines) + " lines");
      const std::vector<Body> bodies = BodyPages(Output(caption, way).words);
      ASSERT_GE(bodies.size(), 2u) << Shown(bodies);
      // The page of the first line that begins with `start`.
      const auto pageOf = [&](const std::string& start) {
        for (std::size_t p = 0; p < bodies.size(); ++p)
          if (BodyLineStarting(bodies[p], Utf8(start)) != bodies[p].end()) return static_cast<int>(p);
        return -1;
      };
      const int sentence = pageOf("Startsaldoen p\xE5 kr"), box = pageOf("Resultat");
      ASSERT_GE(sentence, 0) << Shown(bodies);
      ASSERT_GE(box, 0) << Shown(bodies);
      EXPECT_EQ(BodyPageOf(bodies, "ved slutten av perioden."), sentence) << Shown(bodies);
      EXPECT_EQ(pageOf("Renter "), pageOf("Innskudd ")) << Shown(bodies);
    }
  }
  EXPECT_THAT(Messages(), IsEmpty());
}


// A deposit line that runs past "Beregn til" carries the calculation to its
// own end. Every printout states the end its figures reach, in the window's
// result too; the letter's last deposit is one its totals hold, and a
// one-off after the end is named as such. Totals against a count of the
// deposits the period holds.
TEST_F(Office, EveryPrintoutStatesTheEndItsFiguresReach) {
  struct Case {
    const char* what;
    bool savingsAccount, oneOff;
    const char* until;               // the line's "Til dato"
    const char* end;                 // the last day the figures count
    std::vector<std::string> lines;  // the letter's sentences on the deposits
    long deposits;                   // what the period's deposits add up to
  } cases[] = {
      {"a line to 2037", false, false, "01032037", "28.02.2037",
       {"Du setter inn kr 1.500,00 hver m\xE5ned fra 01.03.2027, til og med 01.02.2037."}, 120 * 1500},
      {"a Sparekonto", true, false, "01032037", "28.02.2037",
       {"Du setter inn kr 1.500,00 hver m\xE5ned fra 01.03.2027, til og med 01.02.2037."}, 120 * 1500},
      // Within the period a "Til dato" on a due date is itself a deposit.
      {"a line ending on a due date", false, false, "01062030", "29.02.2032",
       {"Du setter inn kr 1.500,00 hver m\xE5ned fra 01.03.2027, til og med 01.06.2030."}, 40 * 1500},
      {"a one-off after the end", false, true, "", "28.02.2035",
       {"Du setter inn kr 1.500,00 hver m\xE5ned fra 01.03.2027.",
        "Du setter inn kr 50.000,00 den 01.03.2035. Det er etter at beregningen slutter, og bel\xF8pet er ikke med i "
        "tallene."},
       96 * 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccountCase("01032027", "25000", "1500");
    ShowTab("Konto");
    TypeInto("InskKntStart", "STOPDTO", "01032032");
    if (c.savingsAccount) Choose("InskKntStart", "Kontotype", "Sparekonto");
    ShowTab("Innskudd/uttak");
    if (c.oneOff) {
      TypeIntoRecord("InskKntSpar", 1, "FRADTO", "01032035");
      TypeIntoRecord("InskKntSpar", 1, "SPBELOP", "50000");
      Choose("InskKntSpar", "INTRVAL#1", "0");
    } else {
      TypeIntoRecord("InskKntSpar", 0, "TILDTO", c.until);
    }
    ShowTab("Konto");
    // The window's result tells the clerk where the figures end.
    EXPECT_EQ(penvik::SetupList().FindReport("pnMainCalc")->GetValue("Sluttdato"), c.end);
    std::map<std::string, std::string> printed = PrintEveryEntry();
    const std::string letter = Flat(printed["Brev til kunde"]);
    const std::string stated = Utf8(std::string("Beregningen g\xE5r fram til og med ") + c.end + ".");
    EXPECT_EQ(Count(letter, stated), 1u) << letter;
    EXPECT_EQ(letter.find("01.03.2032"), std::string::npos) << letter;
    for (const std::string& line : c.lines) EXPECT_EQ(Count(letter, Utf8(line)), 1u) << line << " in:\n" << letter;
    std::smatch sum;
    ASSERT_TRUE(std::regex_search(letter, sum, std::regex(Utf8("og innskudd p\xE5 kr ([0-9.]+),00")))) << letter;
    EXPECT_EQ(Amounts(sum.str()), std::vector<long>{c.deposits * 100}) << sum.str();
    for (const char* report :
         {"Sammendrag av beregningen", "Forl\xF8p m\xE5ned for m\xE5ned", "Graf over sparingen", "Inndata"}) {
      const std::string text = Flat(printed[report]);
      EXPECT_EQ(Count(text, Utf8(std::string("Beregnet til og med ") + c.end)), 1u) << report << ":\n" << text;
      // The date typed reads as the one chosen, not as a second end.
      EXPECT_EQ(Count(text, "Beregn til (valgt) 01.03.2032"), 1u) << report << ":\n" << text;
      EXPECT_EQ(Count(text, "Beregn til 01.03.2032"), 0u) << report << ":\n" << text;
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// The budget states the end its figures reach as the bank does: a post whose
// "Til dato" runs past "Budsjett til" carries the figures to its own end, a
// one-off after "Budsjett til" carries them to the day before it, and a post
// ending on "Budsjett til" posts its last before it. The window, both
// reports and the letter state that end; each post's "til og med" is its
// last posting in the figures, and a post after the end is named as not
// counted. Totals against a count of each post's postings in the period.
TEST_F(Office, EveryBudgetPrintoutStatesTheEndItsFiguresReach) {
  struct Post {
    const char* name;
    const char* amount;
    const char* from;
    const char* to;
    bool once;
  };
  struct Case {
    const char* what;
    std::vector<Post> posts;
    const char* end;    // the last day the figures count
    const char* month;  // its row in the month by month report
    std::vector<std::string> lines;  // the letter's sentences on the posts
    long income, expenses;           // the postings the period holds, in kroner
  } cases[] = {
      {"a post past Budsjett til",
       {{"L\xF8nn", "32000", "", "01032029", false}, {"Husleie", "-12000", "", "", false}},
       "28.02.2029", "Feb -29",
       {"L\xF8nn: kr 32.000,00 hver m\xE5ned fra 01.03.2027, til og med 01.02.2029.",
        "Husleie: kr 12.000,00 hver m\xE5ned fra 01.03.2027."},
       24 * 32000, 24 * 12000},
      {"a one-off after Budsjett til",
       {{"L\xF8nn", "32000", "", "", false}, {"Ferie", "-15000", "01062028", "", true}},
       "31.05.2028", "Mai -28",
       {"L\xF8nn: kr 32.000,00 hver m\xE5ned fra 01.03.2027.",
        "Ferie: kr 15.000,00 den 01.06.2028. Det er etter at budsjettet slutter, og bel\xF8pet er ikke med i "
        "tallene."},
       15 * 32000, 0},
      {"a post ending on Budsjett til",
       {{"L\xF8nn", "32000", "", "", false}, {"Husleie", "-12000", "", "01032028", false}},
       "29.02.2028", "Feb -28",
       {"L\xF8nn: kr 32.000,00 hver m\xE5ned fra 01.03.2027.",
        "Husleie: kr 12.000,00 hver m\xE5ned fra 01.03.2027, til og med 01.02.2028."},
       12 * 32000, 12 * 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    Customer();
    Choose("Budsjett");
    TypeInto("Start", "STARTDTO", "01032027");
    TypeInto("Start", "STOPDTO", "01032028");
    TypeInto("Start", "INNGSALD", "12345,67");
    for (int r = 0; r < static_cast<int>(c.posts.size()); ++r) {
      const Post& post = c.posts[static_cast<std::size_t>(r)];
      TypeIntoRecord("InnUt", r, "BELOPTXT", post.name);
      TypeIntoRecord("InnUt", r, "SPBELOP", post.amount);
      if (*post.from) TypeIntoRecord("InnUt", r, "FRADTO", post.from);
      if (*post.to) TypeIntoRecord("InnUt", r, "TILDTO", post.to);
      if (post.once) Choose("InnUt", "Intrval#" + std::to_string(r), "0");
    }
    // The window's result tells the clerk where the figures end.
    EXPECT_EQ(penvik::SetupList().FindReport("pnMainCalc")->GetValue("Sluttdato"), c.end);
    std::map<std::string, std::string> printed = PrintEveryEntry();
    const std::string letter = Flat(printed["Brev om budsjettet"]);
    EXPECT_EQ(Count(letter, Utf8(std::string("fra 01.03.2027 til og med ") + c.end + ".")), 1u) << letter;
    EXPECT_EQ(letter.find("01.03.2028"), std::string::npos) << letter;
    for (const std::string& line : c.lines) EXPECT_EQ(Count(letter, Utf8(line)), 1u) << line << " in:\n" << letter;
    const auto stated = [&](const std::string& what) {
      std::smatch sum;
      if (!std::regex_search(letter, sum, std::regex(Utf8(what + " p\xE5 kr ([0-9.]+,[0-9]{2})")))) return -1L;
      return Amounts(sum.str()).front();
    };
    EXPECT_EQ(stated("inntekter"), c.income * 100) << letter;
    EXPECT_EQ(c.expenses ? stated("utgifter") : stated("tgifter"), c.expenses ? c.expenses * 100 : -1) << letter;
    EXPECT_EQ(stated("saldo"), 1234567 + (c.income - c.expenses) * 100) << letter;
    for (const char* report : {"Sammendrag av budsjettet", "Budsjett m\xE5ned for m\xE5ned"}) {
      const std::string text = Flat(printed[report]);
      EXPECT_EQ(Count(text, Utf8(std::string("Beregnet til og med ") + c.end)), 1u) << report << ":\n" << text;
      EXPECT_EQ(Count(text, "Budsjett til (valgt) 01.03.2028"), 1u) << report << ":\n" << text;
    }
    // The month by month report's last row is the end's month.
    const std::string months = Flat(printed["Budsjett m\xE5ned for m\xE5ned"]);
    static const std::regex kMonth("(Jan|Feb|Mars|Apr|Mai|Juni|Juli|Aug|Sept|Okt|Nov|Des) -[0-9]{2}");
    std::string last;
    for (auto it = std::sregex_iterator(months.begin(), months.end(), kMonth); it != std::sregex_iterator(); ++it)
      last = it->str();
    EXPECT_EQ(last, c.month) << months;
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A letter states each rate as the field holds it, which is what the
// figures use: a third decimal stays, two decimals stay two. Typed on
// "Rentesatser" of the bank account, of a tiered account and of M�lsparing.
TEST_F(Office, ALetterStatesTheRateWithTheDecimalsTheFieldHolds) {
  struct Case {
    const char* what;
    bool target;
    std::vector<std::pair<std::string, std::string>> tiers;  // limit, rate
    std::string sentence;
  } cases[] = {
      {"3,125", false, {{"", "3,125"}}, "Rentesatsen er 3,125 prosent per \xE5r."},
      {"4,25", false, {{"", "4,25"}}, "Rentesatsen er 4,25 prosent per \xE5r."},
      {"tiers", false, {{"", "2,125"}, {"500000", "2,375"}},
       "Rentesatsene er 2,125 prosent, 2,375 prosent fra kr 500.000,00."},
      {"M\xE5lsparing", true, {{"", "3,125"}}, "Rentesatsen er 3,125 prosent per \xE5r."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.target)
      TargetCase();
    else
      BankCase();
    ShowTab("Rentesatser");
    // The tiers stand side by side: each cell clicked, typed into and left.
    const auto type = [&](const std::string& name, const std::string& figure) {
      penvik::TPageSetup* page = penvik::SetupList().FindPage("InskKntRnt");
      int col = 0, row = 0;
      ASSERT_TRUE(page && page->Grid() && page->CellOfName(name, col, row)) << name;
      QTest::mouseClick(page->Grid()->viewport(), Qt::LeftButton, {}, page->Grid()->LogicalCellRect(col, row).center());
      Pump();
      screen::testing::TypeToFocused(figure);
      screen::testing::KeyToFocused(Qt::Key_Tab);
      Pump();
    };
    for (std::size_t t = 0; t < c.tiers.size(); ++t) {
      const auto& [limit, rate] = c.tiers[t];
      if (!limit.empty()) type("GRENSE#" + std::to_string(t), limit);
      type("RENTE#" + std::to_string(t), rate);
    }
    ShowTab(c.target ? "M\xE5l" : "Konto");
    const std::string letter = Flat(PrintEveryEntry(".pdf", {"Brev til kunde"})["Brev til kunde"]);
    EXPECT_EQ(Count(letter, Utf8(c.sentence)), 1u) << letter;
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A fund or an account of the portfolio with nothing put in a month: its
// line of the letter says no purchase and no deposit of kr 0,00, as the
// single fund's letter does.
TEST_F(Office, APortfolioLetterLeavesOutAPurchaseOfNothing) {
  EmptyPortfolio();
  Choose(kAccounts, "Kontotype#0", "Sparekonto");
  TypeIntoRecord(kAccounts, 0, "INNGSALD", "25000");
  TypeIntoRecord(kAccounts, 0, "SPBELOP", "0");
  TypeIntoRecord(kFunds, 0, "Aksje", "Norgesfond");
  TypeIntoRecord(kFunds, 0, "INNGSALD", "25000");
  TypeIntoRecord(kFunds, 0, "SPBELOP", "0");
  const std::string letter = Flat(PrintEveryEntry(".pdf", {"Brev om portef\xF8ljen"})["Brev om portef\xF8ljen"]);
  EXPECT_EQ(Count(letter, "Fond: Norgesfond, startverdi kr 25.000,00"), 1u) << letter;
  EXPECT_EQ(Count(letter, "Konto: Sparekonto, startsaldo kr 25.000,00"), 1u) << letter;
  EXPECT_EQ(letter.find("kr 0,00"), std::string::npos) << letter;
  EXPECT_THAT(Messages(), IsEmpty());
}

// A fund losing 18 % or more a year, a portfolio holding one, and an account
// drawn from 100.000 into debit by 1.500 a month, or by one withdrawal of
// 200.000, and a portfolio holding one taken into debit by a withdrawal of
// 50.000: each prints. The funds' effective rate is their own yearly loss;
// the accounts' flows have no rate at all, which the window says of the rate
// alone, and their totals print.
TEST_F(Office, ALosingFundAndAnAccountIntoDebitPrint) {
  const std::string noRate = Utf8("Effektiv rente kan ikke beregnes for disse innskuddene og uttakene");
  struct Case {
    std::string what;
    std::function<void()> setup;
    std::string entry;
    double rate;  // the effective rate shown; NAN where the flows have none
    std::string withdrawn = "180.000,00";  // an account's withdrawals in its letter
  };
  const auto fund = [this](const char* loss) {
    FundCase();
    Choose("AksjeInput", "AVKASTNING", loss);
  };
  const std::vector<Case> cases = {
      {"fund at -18 %", [&] { fund("-18"); }, "Brev om fondssparing", -18},
      {"fund at -20 %", [&] { fund("-20"); }, "Brev om fondssparing", -20},
      {"portfolio holding it",
       [&] { FundPortfolioCase("-18"); },
       "Brev om portef\xF8ljen", NAN},
      {"account into debit",
       [&] {
         AccountCase("01032027", "100000", "-1500");
         ShowTab("Konto");
       },
       "Brev til kunde", NAN},
      {"account into debit by one withdrawal",
       [&] {
         Start();
         Customer();
         ShowTab("Konto");
         TypeInto("InskKntStart", "STARTDTO", "01012027");
         TypeInto("InskKntStart", "STOPDTO", "01012030");
         TypeInto("InskKntStart", "INNGSALD", "10000");
         ShowTab("Innskudd/uttak");
         TypeIntoRecord("InskKntSpar", 0, "FRADTO", "01022027");
         TypeIntoRecord("InskKntSpar", 0, "SPBELOP", "1000");
         TypeIntoRecord("InskKntSpar", 1, "FRADTO", "01062029");
         TypeIntoRecord("InskKntSpar", 1, "SPBELOP", "-200000");
         Choose("InskKntSpar", "INTRVAL#1", "0");
         ShowTab("Konto");
       },
       "Brev til kunde", NAN, "200.000,00"},
      {"portfolio holding an account taken into debit by one withdrawal",
       [&] {
         EmptyPortfolio();
         TypeInto("PorteF\xF8ljeStartSlutt", "StopDto", "01012030");
         TypeIntoRecord(kAccounts, 0, "INNGSALD", "10000");
         TypeIntoRecord(kAccounts, 0, "FRADTO", "01062029");
         TypeIntoRecord(kAccounts, 0, "SPBELOP", "-50000");
         Choose(kAccounts, "INTRVAL#0", "0");
       },
       "Brev om portef\xF8ljen", NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    const bool portfolio = c.entry == "Brev om portef\xF8ljen";
    const std::string shown = penvik::SetupList().FindReport("pnMainCalc")->GetValue("EFFRNT");
    if (std::isnan(c.rate)) {
      if (!portfolio) {
        EXPECT_EQ(shown, "");
        EXPECT_NE(form->ErrorText().find(noRate), std::string::npos) << form->ErrorText();
      }
    } else {
      ASSERT_FALSE(shown.empty());
      EXPECT_NEAR(PlainNumber(kor::ReplaceText(",", ".", shown)), c.rate, 0.01) << shown;
      EXPECT_EQ(form->ErrorText(), "");
    }
    const std::string letter = Flat(PrintEveryEntry()[c.entry]);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_NE(letter.find(portfolio ? "Verdien ved slutt" : "ved slutten av perioden"), std::string::npos) << letter;
    if (c.entry == "Brev til kunde") {
      EXPECT_NE(letter.find(Utf8("etter uttak p\xE5 kr " + c.withdrawn)), std::string::npos) << letter;
    }
    Restart();
  }
}

// "Inndata" of the bank account: "Innskudd/uttak" is a little wider than
// half a full table, with "Rentesatser" beside it; the pair ends where the
// pair above ("Konto" and "Resultat") ends: the right-aligned figures and
// the "%" of "Rentesats %" end where those of "Resultat" end.
TEST_F(Office, TablesSideBySideEndWhereTheTablesAboveEnd) {
  BankCase();
  PrintEveryEntry(".pdf", {"Inndata"});
  const std::vector<Word> words = PdfWords(pdfs["Inndata"]);
  const Word rate = NthWord(words, "3,500", 0), result = NthWord(words, "180.000", 0);
  ASSERT_FALSE(rate.text.empty());
  ASSERT_FALSE(result.text.empty());
  Word heading;  // the "%" of "Rentesats %"
  for (const Word& w : words)
    if (w.text == "%" && std::fabs(w.y0 - NthWord(words, "Rentesats", 0).y0) < 0.5) heading = w;
  ASSERT_FALSE(heading.text.empty());
  EXPECT_NEAR(rate.x1, result.x1, 0.5);
  EXPECT_NEAR(heading.x1, result.x1, 0.5);
  EXPECT_THAT(Messages(), IsEmpty());
}

// A figure of the window, "18.157" or "-270.703", in kroner.
long WindowKroner(const std::string& shown) {
  return std::lround(PlainNumber(kor::ReplaceText(".", "", shown)));
}

// A portfolio letter names each account's and fund's payments as its totals
// hold them: the last one the figures count after "til og med", and a
// payment after the end as one the figures leave out, as the bank's letter
// does. From 01.03.2027, "Beregn til" 01.03.2032: the figures end on
// 29.02.2032. The letter's deposits against the window's and a count of the
// payments.
TEST_F(Office, APortfolioLetterNamesThePaymentsItsTotalsHold) {
  const std::string left = " (det er etter at beregningen slutter, og bel\xF8pet er ikke med i tallene)";
  struct Case {
    std::string what;
    std::function<void(Office&)> rows;
    std::vector<std::string> wanted;  // the rows as the letter words them
    long deposits;                    // what the period's payments add up to, in kroner
  } cases[] = {
      {"a one-off on the account after the end",
       [](Office& o) {
         o.Choose(kAccounts, "Kontotype#0", "Sparekonto");
         o.TypeIntoRecord(kAccounts, 0, "INNGSALD", "10000");
         o.TypeIntoRecord(kAccounts, 0, "FraDto", "01032032");
         o.TypeIntoRecord(kAccounts, 0, "SPBELOP", "50000");
         o.Choose(kAccounts, "INTRVAL#0", "0");
       },
       {", innskudd kr 50.000,00 den 01.03.2032" + left + ", rente ",
        "Fond: Norgesfond, startverdi kr 25.000,00, kj\xF8p for kr 1.500,00 hver m\xE5ned fra 01.03.2027, forventet"},
       60 * 1500},
      {"both lines to Beregn til",
       [](Office& o) {
         o.Choose(kAccounts, "Kontotype#0", "Sparekonto");
         o.TypeIntoRecord(kAccounts, 0, "INNGSALD", "10000");
         o.TypeIntoRecord(kAccounts, 0, "SPBELOP", "1000");
         o.TypeIntoRecord(kAccounts, 0, "Tildto", "01032032");
         o.TypeIntoRecord(kFunds, 0, "Tildto", "01032032");
       },
       {", innskudd kr 1.000,00 hver m\xE5ned fra 01.03.2027, til og med 01.02.2032, rente ",
        ", kj\xF8p for kr 1.500,00 hver m\xE5ned fra 01.03.2027, til og med 01.02.2032, forventet"},
       60 * 2500},
      {"lines ending within the period",
       [](Office& o) {
         o.TypeIntoRecord(kAccounts, 0, "INNGSALD", "10000");
         o.TypeIntoRecord(kAccounts, 0, "SPBELOP", "-200");
         o.TypeIntoRecord(kAccounts, 0, "Tildto", "15062030");
         o.TypeIntoRecord(kFunds, 0, "Tildto", "01062030");
       },
       {", uttak kr 200,00 hver m\xE5ned fra 01.03.2027, til og med 01.06.2030.",
        ", kj\xF8p for kr 1.500,00 hver m\xE5ned fra 01.03.2027, til og med 01.06.2030, forventet"},
       40 * 1500},
      {"a fund bought from after the end",
       [](Office& o) {
         o.TypeIntoRecord(kAccounts, 0, "INNGSALD", "10000");
         o.TypeIntoRecord(kFunds, 0, "FraDto", "01032032");
       },
       {"Konto, startsaldo kr 10.000,00.",
        ", kj\xF8p for kr 1.500,00 hver m\xE5ned fra 01.03.2032" + left + ", forventet"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    Customer();
    Choose(kPortfolio);
    TypeInto("PorteF\xF8ljeStartSlutt", "StartDto", "01032027");
    TypeInto("PorteF\xF8ljeStartSlutt", "StopDto", "01032032");
    TypeIntoRecord(kFunds, 0, "Aksje", "Norgesfond");
    TypeIntoRecord(kFunds, 0, "INNGSALD", "25000");
    TypeIntoRecord(kFunds, 0, "SPBELOP", "1500");
    TypeIntoRecord(kFunds, 0, "AVKASTNING", "4,25");
    c.rows(*this);
    penvik::TReportSetup* panel = penvik::SetupList().FindReport("pnMainCalc");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(WindowKroner(panel->GetValue("TotInn")), c.deposits) << panel->GetValue("TotInn");
    const std::string letter = Flat(PrintEveryEntry(".pdf", {"Brev om portef\xF8ljen"})["Brev om portef\xF8ljen"]);
    ASSERT_FALSE(letter.empty());
    for (const std::string& row : c.wanted) EXPECT_EQ(Count(letter, Utf8(row)), 1u) << row << " in:\n" << letter;
    EXPECT_EQ(letter.find("01.03.2032,"), std::string::npos) << letter;
    std::smatch sum;
    const bool paid = std::regex_search(letter, sum, std::regex(Utf8("innskudd og kj\xF8p p\xE5 kr ([0-9.]+,[0-9]{2})")));
    EXPECT_EQ(paid ? Ore(sum.str(1)) : 0, c.deposits * 100) << letter;
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// "Renter i hele kroner": the letter's sentence states the interest and the
// closing balance its own table and the window state, whole-krone interest
// leaving a fraction accrued until the end adds it. Bank accounts of every
// kind, a target saving too, against the window's figures; the sentence's
// amounts add up.
TEST_F(Office, AWholeKroneAccountsSentenceStatesItsTablesFigures) {
  struct Case {
    std::string what;
    std::function<void()> setup;
  };
  const auto account = [this](const char* type, const char* opening, const char* amount, const char* rate) {
    AccountCase("01032027", opening, amount);
    ShowTab("Konto");
    if (*type) Choose("InskKntStart", "Kontotype", type);
    TypeInto("InskKntStart", "STOPDTO", "01032032");
    ShowTab("Rentesatser");
    if (*rate) Choose("InskKntRnt", "RENTE#0", rate);
  };
  const std::vector<Case> cases = {
      {"withdrawals from 100.000 at 2,75 %", [&] { account("", "100000", "-1500", "2,75"); }},
      {"a Sparekonto of 1.000.000", [&] { account("Sparekonto", "1000000", "1500", ""); }},
      {"a H\xF8yrentekonto", [&] { account("H\xF8yrentekonto", "150000", "1000", ""); }},
      {"a target", [&] {
         TargetCase();
         TypeInto("InskKntStart", "STOPDTO", "01032032");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    ShowTab("Vilk\xE5r");
    Choose("InskKntStd", "KAPORER", "0");
    penvik::TReportSetup* panel = penvik::SetupList().FindReport("pnMainCalc");
    ASSERT_NE(panel, nullptr);
    const long interest = WindowKroner(panel->GetValue("SluttRnt")), closing = WindowKroner(panel->GetValue("SluttSaldo"));
    const std::string letter = Flat(PrintEveryEntry(".pdf", {"Brev til kunde"})["Brev til kunde"]);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        letter, m,
        std::regex(Utf8("(Startsaldoen p\xE5 kr ([0-9.]+,[0-9]{2}) )?(og )?(innskudd p\xE5 kr ([0-9.]+,[0-9]{2}) )?gir med "
                        "renter p\xE5 kr ([0-9.]+,[0-9]{2}) en saldo p\xE5 kr ([0-9.]+,[0-9]{2}) ved slutten av perioden"
                        "(, etter uttak p\xE5 kr ([0-9.]+,[0-9]{2}))?"))))
        << letter;
    // Whole kroner as the window rounds them, halves away from nought.
    const auto kroner = [](long ore) { return (ore + 50) / 100; };
    EXPECT_EQ(kroner(Ore(m[6])), interest) << m.str();
    EXPECT_EQ(kroner(Ore(m[7])), closing) << m.str();
    const auto amount = [&](int group) { return m[group].matched ? Ore(m[group]) : 0; };
    EXPECT_EQ(amount(2) + amount(5) + Ore(m[6]) - amount(9), Ore(m[7])) << m.str();
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

// A budget that ends where it starts counts no day: the letter's table and
// both reports say so instead of naming the day before its start as the
// end, the window names no end, and the letter names no post as counted.
TEST_F(Office, ABudgetEndingWhereItStartsStatesAnEmptyPeriod) {
  struct Case {
    const char* start;
    const char* shown;   // the start as printed
    const char* before;  // the day before it
  } cases[] = {{"01032027", "01.03.2027", "28.02.2027"},
               {"01012027", "01.01.2027", "31.12.2026"},
               {"01032028", "01.03.2028", "29.02.2028"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    Start();
    Customer();
    Choose("Budsjett");
    TypeInto("Start", "STARTDTO", c.start);
    TypeInto("Start", "STOPDTO", c.start);
    TypeIntoRecord("InnUt", 0, "BELOPTXT", "L\xF8nn");
    TypeIntoRecord("InnUt", 0, "SPBELOP", "32000");
    TypeIntoRecord("InnUt", 1, "BELOPTXT", "Husleie");
    TypeIntoRecord("InnUt", 1, "SPBELOP", "-12000");
    // The window shows no end; the printouts say the period is empty.
    EXPECT_EQ(penvik::SetupList().FindReport("pnMainCalc")->GetValue("Sluttdato"), "");
    const std::string empty = std::string("Tom periode fra ") + c.shown;
    std::map<std::string, std::string> printed = PrintEveryEntry();
    const std::string letter = Flat(printed["Brev om budsjettet"]);
    ASSERT_FALSE(letter.empty());
    EXPECT_EQ(Count(letter, Utf8("Perioden er tom: budsjettet teller ingen dager, og ingen poster er med i tallene.")), 1u)
        << letter;
    EXPECT_EQ(Count(letter, empty), 1u) << letter;
    EXPECT_EQ(letter.find("Beregnet til og med"), std::string::npos) << letter;
    for (const std::string& unwanted : {std::string("L\xF8nn"), std::string("Husleie"), std::string(c.before)})
      EXPECT_EQ(letter.find(Utf8(unwanted)), std::string::npos) << unwanted << " in:\n" << letter;
    for (const char* report : {"Sammendrag av budsjettet", "Budsjett m\xE5ned for m\xE5ned"}) {
      const std::string text = Flat(printed[report]);
      EXPECT_EQ(Count(text, empty), 1u) << report << ":\n" << text;
      EXPECT_EQ(text.find("Beregnet til og med"), std::string::npos) << report << ":\n" << text;
      EXPECT_EQ(text.find(c.before), std::string::npos) << report << ":\n" << text;
    }
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

}  // namespace
}  // namespace penvik::testing
