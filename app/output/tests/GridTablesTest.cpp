// The program's grids written as RTF report tables: the record grids of the
// input pages as the program builds them from its shipped setups, the
// printer setup's advanced grid, and an advanced grid built as that one is.
// The tables are read back by the RTF engine's reader and by unrtf.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <regex>
#include <set>

#include "app/output/GridTables.h"
#include "app/rtfui/PrinterSetupForm.h"
#include "library/core/Stream.h"
#include "report/output/RtfReport.h"
#include "rtf/layout/Tables.h"
#include "screen/grids/AdvancedGrid.h"
#include "screen/grids/KorGrid.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "testsupport/rtf/ReaderFixture.h"

using app::testing::EndToEnd;

namespace {

// A table row as a reader of the RTF finds it.
struct ReadRow {
  bool header = false;
  std::vector<std::string> texts;
  int right = 0;  // the last cell's right edge from the margin, in twips
  std::vector<uint8_t> alignments;
  std::vector<rtf::TColor> backgrounds;
};

std::vector<ReadRow> TableRows(const std::string& text) {
  std::vector<ReadRow> rows;
  auto document = rtf::test::ReadRtf(text);
  for (rtf::TTextSection* section : document->GetSections()) {
    rtf::TTextSequence& body = *section->GetContent();
    for (int i = 0; i < body.ItemCount(); ++i) {
      auto* table = dynamic_cast<rtf::TTableParagraph*>(body.GetItem(i));
      if (!table) continue;
      for (rtf::TTableRow* row = table->FirstRow(); row; row = row->Next) {
        ReadRow read;
        read.header = row->Definition->IsHeaderRow();
        read.right = row->Definition->GetRowLeft();
        for (int c = 0; c < row->CellCount; ++c) {
          auto* paragraph = rtf::test::ItemAs<rtf::TAttributedText>(*row->Content(c), 0);
          read.texts.push_back(paragraph ? rtf::test::PlainText(*paragraph) : std::string());
          read.alignments.push_back(paragraph ? paragraph->Alignment : uint8_t{rtf::taLeft});
          read.right += row->Cell(c)->Width;
          read.backgrounds.push_back(row->Cell(c)->BackColor);
        }
        rows.push_back(std::move(read));
      }
    }
  }
  return rows;
}

// The rows of the tables unrtf finds, each a list of its cells' texts.
std::vector<std::vector<std::string>> UnrtfRows(const std::string& text) {
  char path[] = "/tmp/penvik-grid-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  close(fd);
  kor::WriteFileBytes(path, text);
  const std::string html = platform::testing::Capture(std::string("unrtf --html ") + path + " 2>/dev/null");
  std::remove(path);
  static const std::regex row("<tr>([\\s\\S]*?)</tr>"), cell("<td[^>]*>([\\s\\S]*?)</td>"),
      tag("<[^>]*>|\\s+$|^\\s+");
  std::vector<std::vector<std::string>> rows;
  for (std::sregex_iterator r(html.begin(), html.end(), row), end; r != end; ++r) {
    const std::string cells = (*r)[1];
    rows.emplace_back();
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c)
      rows.back().push_back(std::regex_replace(std::string((*c)[1]), tag, ""));
  }
  return rows;
}

// unrtf leaves out the letters beyond ASCII that the table carries as
// Windows-1252 bytes; it is asked about the rest.
std::vector<std::string> AsciiOnly(std::vector<std::string> texts) {
  for (std::string& text : texts)
    text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }),
               text.end());
  return texts;
}

}  // namespace

// Each grid as the user has it on screen, put through ComponentToRtfStream:
// one table row per shown grid row, the shown columns sharing the width
// between the margins by their widths, the grid's fixed rows as repeated
// header rows, a right-aligned amount right-aligned, a choice or pick-list
// column by the text it shows, hidden columns and rows left out. A grid
// whose records are columns is not written: the error box says so. Any
// other component is refused by name.
TEST_F(EndToEnd, ComponentToRtfStreamWritesTheProgramsGridsAsTheyShowThem) {
  app::InstallOutputWindows();
  Start();
  using Convert = std::function<void(QObject&)>;
  // The grid of an input page, with what the user did there first.
  auto pageGrid = [](const char* page, std::function<void(screen::TKorGrid&)> done = nullptr) {
    return [=](const Convert& convert) {
      penvik::TPageSetup* setup = penvik::SetupList().FindPage(page);
      ASSERT_NE(setup, nullptr) << page;
      ASSERT_NE(setup->Grid(), nullptr) << page;
      if (done) done(*setup->Grid());
      convert(*setup->Grid());
    };
  };
  // The user pastes two deposits into "Innskudd/uttak"; the case holds
  // the code of "Hyppighet", the grid its text.
  auto twoDeposits = [](screen::TKorGrid& grid) {
    grid.setFocus();
    grid.FocusCell(0, 1);
    grid.PasteFromText("01.01.2027\t\t1000\tKvartalsvis\r\n01.06.2027\t\t-250\tM\xE5nedlig");
    QCoreApplication::processEvents();
    EXPECT_EQ(penvik::SetupList().FindPage("InskKntSpar")->GetValue("INTRVAL#0"), "3");
  };
  auto hideJune = [](screen::TKorGrid& grid) { grid.SetRowVisible(2, false); };
  // "Beregninger": the first report, month by month, whose grid hides the
  // column of the lines' kind.
  auto monthReport = [this](const Convert& convert) {
    form->tnMain->setCurrentIndex(app::pgReports);
    Pump();
    form->tsReports->setCurrentIndex(0);
    Pump();
    convert(*form->grReports);
    form->tnMain->setCurrentIndex(app::pgInput);
    Pump();
  };
  // "Skriveroppsett": its grid of page options while the window is open.
  auto printerSetup = [this](const Convert& convert) {
    bool shown = false;
    platform::ui::testing::OnNextModal<QDialog>([&](QDialog& dialog) {
      auto& setup = dynamic_cast<rtfui::TFormPrinterSetup&>(dialog);
      shown = true;
      convert(*setup.grOptions);
      setup.btnCancel->click();
    });
    form->mnPrinterSetup->trigger();
    Pump();
    EXPECT_TRUE(shown);
  };
  // An advanced grid built as the printer setup builds its own, with a
  // mapped pick list, a right-aligned coloured amount and a hidden column.
  auto advancedGrid = [](const Convert& convert) {
    screen::TAdvancedGrid grid;
    grid.setObjectName("grPlan");
    grid.SetColCount(4);
    grid.SetFixedCols(0);
    grid.SetFixedRows(1);
    grid.SetRowCount(3);
    const char* titles[] = {"Dato", "Hyppighet", "Bel\xF8p", "Notat"};
    for (int c = 0; c < 4; ++c) grid.Columns()[c].SetTitle(titles[c]);
    std::vector<std::string> intervals{"M1=M\xE5nedlig", "K3=Kvartalsvis"};
    grid.Columns()[1].SetButtonStyle(screen::bsDropDownMappedList);
    grid.Columns()[1].SetPickList(&intervals);
    grid.Columns()[2].SetAlignment(screen::taRightJustify);
    grid.Columns()[2].SetColor(platform::ui::RGBColor(255, 255, 204));
    screen::TGridFont amounts = grid.Columns()[2].Font();
    amounts.Name = "Courier New";
    grid.Columns()[2].SetFont(&amounts);
    grid.Columns()[3].SetVisible(false);
    const char* rows[2][4] = {{"01.01.2027", "K3", "1.000,00", "skjult notat"}, {"01.06.2027", "M1", "-250,00", ""}};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) grid.SetCellValue(c, r + 1, kor::Variant(std::string(rows[r][c])));
    convert(grid);
  };
  constexpr rtf::TColor white = rtf::clNoBackground;
  struct Case {
    const char* what;
    std::function<void(const Convert&)> reach;  // hands the grid over while the user has it on screen
    bool landscape;
    std::vector<std::string> header;       // the fixed row as written
    std::vector<std::string> record;       // the first record's row as written
    size_t rows;                           // grid rows written
    std::set<size_t> rightAligned;         // of the written columns
    std::vector<rtf::TColor> backgrounds;  // of the first record's cells, when asked
    std::vector<std::string> written;      // in the RTF: the columns' fonts
    std::vector<std::string> absent;       // hidden columns' and rows' texts, names stored for shown ones
    const char* box;                       // the error box shown instead of a table
  } cases[] = {
      // The amount and the value days are right-aligned; "Hyppighet" is written as shown.
      {"Innskudd/uttak", pageGrid("InskKntSpar", twoDeposits), false,
       {"Fra dato", "Til dato", "Bel\xF8p", "Hyppighet", "Val\xF8r"}, {"01.01.2027", "", "1.000,00", "Kvartalsvis", ""},
       21, {2, 4}, {}, {}, {}, nullptr},
      {"Innskudd/uttak uten juni", pageGrid("InskKntSpar", hideJune), false,
       {"Fra dato", "Til dato", "Bel\xF8p", "Hyppighet", "Val\xF8r"}, {"01.01.2027", "", "1.000,00", "Kvartalsvis", ""},
       20, {2, 4}, {}, {}, {"01.06.2027", "-250,00"}, nullptr},
      // Its records are columns.
      {"Rentesatser", pageGrid("InskKntRnt"), false, {}, {}, 0, {}, {}, {}, {},
       "Print Method is not yet implemented for this variant of KorGrids (when RecordDirection=rdCol)"},
      {"M\xE5ned for m\xE5ned", monthReport, true,
       {"Dato", "Innskudd", "Uttak", "Renter", "Netto innskudd", "Renter hittil", "Saldo"},
       {"14.12.26", "0,00", "0,00", "0,00", "0,00", "0,00", "10.000,00"}, 134, {1, 2, 3, 4, 5, 6}, {}, {}, {}, nullptr},
      // The columns' colour is the desktop's window colour: no shading.
      {"Skriveroppsett", printerSetup, false, {"Fra side", "Papirkilde", "Papirretning"},
       {"1", "Standard", "Standard"}, 2, {}, {white, white, white}, {}, {}, nullptr},
      {"Plan", advancedGrid, true, {"Dato", "Hyppighet", "Bel\xF8p"}, {"01.01.2027", "Kvartalsvis", "1.000,00"}, 3,
       {2}, {white, white, rtf::TColor{0xCCFFFF}}, {"Courier New;"}, {"Notat", "skjult notat", "K3", "M1"}, nullptr},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.boxes.clear();
    const std::string before = "{\\rtf1 som det var}";
    kor::MemoryStream stream{std::string(before)};
    stream.SetPosition(5);
    c.reach([&](QObject& grid) { EXPECT_EQ(penvik::ComponentToRtfStream(c.what, grid, stream, c.landscape), 0); });
    if (c.box) {
      EXPECT_EQ(stream.Data(), before);
      EXPECT_EQ(stream.Position(), 5);
      ASSERT_EQ(dialogs.boxes.size(), 1u);
      EXPECT_EQ(dialogs.boxes[0].caption, "Feil!");
      EXPECT_EQ(dialogs.boxes[0].text, c.box);
      EXPECT_EQ(dialogs.boxes[0].icon, platform::ui::biError);
      continue;
    }
    EXPECT_THAT(Messages(), ::testing::IsEmpty());
    EXPECT_EQ(stream.Position(), 0);
    const std::string text = stream.Data();
    const std::vector<ReadRow> rows = TableRows(text);
    ASSERT_EQ(rows.size(), c.rows + 1) << text;
    const int usable = report::CmToTwips(c.landscape ? 25.7 : 17.0);
    // The title row across the whole width, then the grid's rows.
    EXPECT_EQ(rows[0].texts, std::vector<std::string>{c.what});
    EXPECT_EQ(rows[0].right, usable);
    EXPECT_EQ(rows[1].texts, c.header);
    EXPECT_EQ(rows[2].texts, c.record);
    for (size_t r = 1; r < rows.size(); ++r) {
      SCOPED_TRACE(r);
      EXPECT_EQ(rows[r].header, r == 1);
      EXPECT_EQ(rows[r].right, usable);
      ASSERT_EQ(rows[r].texts.size(), c.header.size());
      for (size_t col = 0; col < c.header.size(); ++col)
        EXPECT_EQ(rows[r].alignments[col] == rtf::taRight, c.rightAligned.count(col) == 1) << col;
    }
    if (!c.backgrounds.empty()) {
      EXPECT_EQ(rows[2].backgrounds, c.backgrounds);
    }
    for (const std::string& font : c.written) EXPECT_NE(text.find(font), std::string::npos) << font;
    for (const std::string& hidden : c.absent) EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
    // Another reader finds the same table.
    const auto other = UnrtfRows(text);
    ASSERT_EQ(other.size(), rows.size());
    EXPECT_EQ(other[1], AsciiOnly(c.header));
    EXPECT_EQ(other[2], AsciiOnly(c.record));
  }

  // The main window is no grid: the error names it and the stream is untouched.
  kor::MemoryStream untouched{std::string("uendret")};
  try {
    penvik::ComponentToRtfStream("Hovedvindu", *form, untouched, false);
    ADD_FAILURE() << "no error";
  } catch (const kor::EKorError& e) {
    EXPECT_STREQ(e.what(), "ComponentToRtfStream Error: Unable to convert component to RTF stream (foMain)");
  }
  EXPECT_EQ(untouched.Data(), "uendret");
}
