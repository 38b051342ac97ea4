// Printouts a bank sends: each product with realistic figures (start
// 01.01.2027, 25.000, 1.500 a month, ten years, 3,5 %), every print entry
// saved as PDF through the main window and read back as the customer reads it.
#include "app/tests/PrintoutsFixture.h"

#include <QDate>
#include <QImage>

namespace penvik::testing {
namespace {

using ::testing::IsEmpty;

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
    words.push_back({page, std::stod(m.str(1)), std::stod(m.str(2)), std::stod(m.str(3)), std::stod(m.str(4)), text});
  }
  return words;
}

// The colour of a point of a PDF page (points from the top left), drawn by poppler at 72 dpi.
QColor PdfPixel(const std::string& file, int page, double x, double y) {
  const std::string png = file + "-" + std::to_string(page);
  platform::testing::Capture("pdftoppm -r 72 -png -singlefile -f " + std::to_string(page) + " -l " +
                             std::to_string(page) + " '" + file + "' '" + png + "'");
  QImage image(QString::fromStdString(png + ".png"));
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
      margin = std::stod((*it)[1]);
    const std::string row = rtf.substr(at, end - at);
    at = end;
    if (row.find("\\trhdr") == std::string::npos) continue;
    HeaderRow cells;
    double left = margin / 20.0;
    std::size_t definition = 0;
    for (auto it = std::sregex_iterator(row.begin(), row.end(), kCellx); it != std::sregex_iterator(); ++it) {
      const double right = (margin + std::stod((*it)[1])) / 20.0;
      // A cell without borders is the spacer before a table set beside: that table is not this one.
      const bool bordered = row.substr(definition, it->position() - definition).find("\\clbrdr") != std::string::npos;
      cells.push_back({left, right, "", bordered});
      left = right;
      definition = it->position() + it->length();
    }
    std::size_t content = row.find("\\intbl") + 6;
    for (HeaderCell& cell : cells) {
      const std::size_t next = row.find("\\cell ", content);
      if (next == std::string::npos) break;
      cell.text = CellText(row.substr(content, next - content));
      content = next + 6;
    }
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
  // Two accounts and a fund: a tiered Høyrentekonto, a Sparekonto and a fund.
  void PortfolioCase() {
    Start();
    Customer();
    Choose(kPortfolio);
    TypeInto("PorteF\xF8ljeStartSlutt", "StartDto", "01012027");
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

// Every print entry of every product: each table heading has its text, fits
// its cell and overlaps no other heading.
TEST_F(Office, EveryTableHeadingFitsItsCell) {
  for (const auto& [name, setup] : Cases()) {
    SCOPED_TRACE(name);
    (this->*setup)();
    const std::map<std::string, std::string> rtfs = PrintEveryEntry(".rtf");
    PrintEveryEntry();
    ASSERT_EQ(rtfs.size(), pdfs.size());
    for (const auto& [caption, rtf] : rtfs) CheckHeadings(Utf8(caption), rtf, PdfWords(pdfs[caption]));
    EXPECT_THAT(Messages(), IsEmpty());
    Restart();
  }
}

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

// The numbers of a text as written ("25.000" is 25000).
std::vector<long> Amounts(const std::string& text) {
  std::vector<long> amounts;
  static const std::regex kAmount("kr ([0-9.]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kAmount); it != std::sregex_iterator(); ++it)
    amounts.push_back(std::stol(kor::ReplaceText(".", "", (*it)[1].str())));
  return amounts;
}

// Each letter states the saving in a full sentence (amount, how often, from
// when), the budget letter its posts, the portfolio letter every tier of a
// tiered account, and the figures of the result add up.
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
       {"Da setter du inn kr INNSKBELOP hver m\xE5ned fra 01.01.2027.", "Renter"},
       "Startsaldoen p\xE5 kr .*? ved slutten av perioden"},
      {&Office::FundCase,
       "Brev om fondssparing",
       {"Du har fondsandeler for kr 25.000,00 per 01.01.2027.",
        "Du kj\xF8per andeler for kr 1.500,00 hver m\xE5ned fra 01.01.2027."},
       "Startverdien p\xE5 kr .*? ved slutten av perioden"},
      {&Office::BudgetCase,
       "Brev om budsjettet",
       {"L\xF8nn: kr 32.000,00 hver m\xE5ned fra 01.01.2027.", "Husleie: kr -12.000,00 hver m\xE5ned fra 01.01.2027.",
        "Mat: kr -6.000,00 hver m\xE5ned fra 01.01.2027.", "Sparing: kr -1.500,00 hver m\xE5ned fra 01.01.2027."},
       ""},
      {&Office::PortfolioCase,
       "Brev om portef\xF8ljen",
       {"Konto: H\xF8yrentekonto, startsaldo 150.000,-, sparebel\xF8p 1.000,-, rente 1,5 %; 2,75 % fra kr "
        "100.000,-; 3,25 % fra kr 500.000,-; 3,5 % fra kr 1.000.000,-, trinnvis",
        "Konto: Sparekonto, startsaldo 25.000,-, sparebel\xF8p 1.500,-, rente 2 %; 2,5 % fra kr 50.000,-; 3 % fra "
        "kr 200.000,-, satsen for det h\xF8yeste trinnet"},
       "Verdien ved slutt er .*?: kr [0-9.]+"},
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
      EXPECT_NEAR(total, amounts.back(), 1) << sum.str();
    }
    EXPECT_THAT(Messages(), IsEmpty());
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

}  // namespace
}  // namespace penvik::testing
