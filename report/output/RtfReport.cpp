#include "report/output/RtfReport.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Font.h"
#include "library/objects/KorClass.h"
#include "library/text/KorText.h"
#include "report/output/GridToRtf.h"
#include "library/text/MarkedText.h"
#include "library/text/Win1252.h"

namespace report {

using platform::gfx::MakeColor;

namespace {

[[noreturn]] void RaiseIndexOutOfBounds() { throw kor::EKorError("Index out of bounds"); }

// A4 in twips, as the report starts.
constexpr int32_t kA4Width = 11906, kA4Height = 16838, kA4Margin = 1417;

}  // namespace

std::array<TReportStyle, 4> DefaultReportStyles() {
  std::array<TReportStyle, 4> styles;
  styles[kStyleBody].Brush.Color = MakeColor(252, 252, 252);
  styles[kStyleTitle].Font.Size = 10;
  styles[kStyleTitle].Font.Style = fsBold;
  styles[kStyleTitle].Font.Color = platform::gfx::kWhite;
  styles[kStyleTitle].Brush.Color = MakeColor(69, 112, 222);
  styles[kStyleColumnHeader].Font.Style = fsBold | fsItalic;
  styles[kStyleColumnHeader].Brush.Color = MakeColor(169, 216, 214);
  styles[kStyleEmphasis].Font.Style = fsBold;
  styles[kStyleEmphasis].Brush.Color = MakeColor(234, 234, 234);
  return styles;
}

std::array<TReportStyle, 4>& ReportStyles() {
  static std::array<TReportStyle, 4> styles = DefaultReportStyles();
  return styles;
}

// ---------------------------------------------------------------------------
// TReportCell

TReportCell::TReportCell() : Brush(ReportStyles()[kStyleBody].Brush), Font(ReportStyles()[kStyleBody].Font) {}

void TReportCell::CopyFrom(const TReportCell& cell) {
  Alignment = cell.Alignment;
  Brush = cell.Brush;
  Borders = cell.Borders;
  Font = cell.Font;
  Text = cell.Text;
  Width = cell.Width;
  Visible = cell.Visible;
}

// ---------------------------------------------------------------------------
// TReportRow

void TReportRow::ApplyStyle(TReportCell& cell) const {
  const TReportStyle& style = ReportStyles()[style_ < 4 ? style_ : kStyleBody];
  cell.Font = style.Font;
  cell.Brush = style.Brush;
  if (style_ == kStyleTitle || style_ == kStyleColumnHeader) cell.VertAlignment = vaCenter;
}

int TReportRow::AddCell() {
  auto cell = std::make_unique<TReportCell>();
  ApplyStyle(*cell);
  Cells.push_back(std::move(cell));
  return CellCount() - 1;
}

TReportCell& TReportRow::GetCell(int index) {
  if (index < 0 || index >= CellCount()) RaiseIndexOutOfBounds();
  return *Cells[static_cast<size_t>(index)];
}

const TReportCell& TReportRow::GetCell(int index) const {
  if (index < 0 || index >= CellCount()) RaiseIndexOutOfBounds();
  return *Cells[static_cast<size_t>(index)];
}

void TReportRow::SetCellCount(int count) {
  count = std::max(count, 0);
  while (CellCount() < count) AddCell();
  Cells.resize(static_cast<size_t>(count));
}

void TReportRow::SetStyle(uint8_t style) {
  if (style == style_) return;
  style_ = style;
  for (auto& cell : Cells) ApplyStyle(*cell);
}

void TReportRow::SetBorders(uint8_t borders) {
  if (borders == borders_) return;
  borders_ = borders;
  const size_t n = Cells.size();
  if (n == 1) {
    Cells[0]->Borders = borders;
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    uint8_t bits = borders;
    if (i > 0) bits &= ~bdLeft;
    if (i + 1 < n) bits &= ~bdRight;
    Cells[i]->Borders = bits;
  }
}

double TReportRow::TotalWidth() const {
  double total = 0;
  for (const auto& cell : Cells)
    if (cell->Visible) total += cell->Width;
  return total;
}

// ---------------------------------------------------------------------------
// TReportFontList

int TReportFontList::IndexOf(const TFont& font) const {
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].second == font.Charset && kor::TextEquals(fonts_[i].first, font.Name)) return static_cast<int>(i);
  return -1;
}

int TReportFontList::Add(const TFont& font) {
  fonts_.emplace_back(font.Name, font.Charset);
  return Count() - 1;
}

// ---------------------------------------------------------------------------
// TRtfReport

TRtfReport::TRtfReport()
    : MarginLeft(TwipsToCm(kA4Margin)),
      MarginRight(TwipsToCm(kA4Margin)),
      MarginTop(TwipsToCm(kA4Margin)),
      MarginBottom(TwipsToCm(kA4Margin)),
      PaperWidth(TwipsToCm(kA4Width)),
      PaperHeight(TwipsToCm(kA4Height)) {}

int TRtfReport::AddRow() {
  Rows.push_back(std::make_unique<TReportRow>());
  return RowCount() - 1;
}

TReportRow& TRtfReport::GetRow(int index) {
  if (index < 0 || index >= RowCount()) RaiseIndexOutOfBounds();
  return *Rows[static_cast<size_t>(index)];
}

const TReportRow& TRtfReport::GetRow(int index) const {
  if (index < 0 || index >= RowCount()) RaiseIndexOutOfBounds();
  return *Rows[static_cast<size_t>(index)];
}

void TRtfReport::SetRowCount(int count) {
  count = std::max(count, 0);
  while (RowCount() < count) AddRow();
  Rows.resize(static_cast<size_t>(count));
}

void TRtfReport::AppendBeside(const TRtfReport& other) {
  // Counted first, so a report placed beside itself copies what it had.
  const int otherRows = other.RowCount();
  std::vector<int> otherCells;
  for (int j = 0; j < otherRows; ++j) otherCells.push_back(other.GetRow(j).CellCount());

  SetRowCount(std::max(RowCount(), otherRows));
  double widest = 0;
  for (const auto& row : Rows) widest = std::max(widest, row->TotalWidth());
  for (auto& row : Rows) {
    const double rowWidth = row->TotalWidth();
    TReportCell& spacer = row->GetCell(row->AddCell());
    spacer.Brush.Style = TBrush::Clear;
    spacer.Borders = 0;
    spacer.Width = widest - rowWidth + kBesideGapCm;
  }
  for (int j = 0; j < otherRows; ++j) {
    TReportRow& row = GetRow(j);
    for (int k = 0; k < otherCells[static_cast<size_t>(j)]; ++k) {
      const TReportCell& source = other.GetRow(j).GetCell(k);
      row.GetCell(row.AddCell()).CopyFrom(source);
    }
  }
}

namespace {

// Writes fragments, starting a new line before a fragment once a line holds
// more than 80 characters. Fragments are whole control words or texts, so a
// line break never falls inside one.
class RtfEmitter {
 public:
  void operator()(std::string_view text) { (*this)(kor::MarkedText(std::string(text), false)); }
  void operator()(const kor::MarkedText& text) {
    if (lineLength_ > 80) {
      out_.Append("\r\n", false);
      lineLength_ = 0;
    }
    out_.Append(text);
    lineLength_ += text.size();
  }
  const kor::MarkedText& Output() const { return out_; }

 private:
  kor::MarkedText out_;
  size_t lineLength_ = 0;
};

std::string Num(int64_t value) { return std::to_string(value); }

// Line breaks become paragraph ends and tabs tab words; nothing else is
// touched, so cells may hold RTF.
std::string CellTextToRtf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\\par ";
    } else if (c == '\n') {
      out += "\\par ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else {
      out += c;
    }
  }
  return out;
}

void EmitBorders(RtfEmitter& emit, uint8_t borders) {
  if (borders & bdTop) emit("\\clbrdrt\\brdrs\\brdrw10 ");
  if (borders & bdLeft) emit("\\clbrdrl\\brdrs\\brdrw10 ");
  if (borders & bdBottom) emit("\\clbrdrb\\brdrs\\brdrw10 ");
  if (borders & bdRight) emit("\\clbrdrr\\brdrs\\brdrw10 ");
}

}  // namespace

void TRtfReport::SaveToStream(kor::Stream& stream) const {
  stream.SetSize(0);
  stream.SetPosition(0);
  try {
    RtfEmitter emit;
    TReportFontList fonts;
    kor::TIntList colors;
    emit("{\\rtf1\\ansi\\ansicpg1252\\deff0");

    emit("{\\fonttbl");
    for (const auto& row : Rows)
      for (const auto& cell : row->Cells)
        if (fonts.IndexOf(cell->Font) < 0) {
          int index = fonts.Add(cell->Font);
          emit("{\\f" + Num(index) + "\\fnil\\fcharset" + Num(cell->Font.Charset) + " " + cell->Font.Name + ";}");
        }
    emit("}");

    emit("{\\colortbl;");
    auto addColor = [&](Color color) {
      if (colors.IndexOf(static_cast<int32_t>(color)) >= 0) return;
      colors.Add(static_cast<int32_t>(color));
      emit("\\red" + Num(platform::gfx::RedOf(color)) + "\\green" + Num(platform::gfx::GreenOf(color)) + "\\blue" +
           Num(platform::gfx::BlueOf(color)) + ";");
    };
    for (const auto& row : Rows)
      for (const auto& cell : row->Cells) {
        addColor(cell->Font.Color);
        addColor(cell->Brush.Color);
      }
    emit("}");
    auto colorNumber = [&](Color color) { return Num(colors.IndexOf(static_cast<int32_t>(color)) + 1); };

    emit("\\paperw" + Num(CmToTwips(PaperWidth)) + "\\paperh" + Num(CmToTwips(PaperHeight)) + "\\margl" +
         Num(CmToTwips(MarginLeft)) + "\\margr" + Num(CmToTwips(MarginRight)) + "\\margt" +
         Num(CmToTwips(MarginTop)) + "\\margb" + Num(CmToTwips(MarginBottom)) + " \\deftab708 ");
    if (PaperWidth > PaperHeight) emit("\\landscape ");
    if (!Heading.empty()) emit("\\pard {\\header {\\pard \\ql \\fs16 " + RtfEscapeCellText(Heading) + "\\par }}");
    if (PageNumbers) emit("\\pard {\\footer {\\pard \\qc Side \\chpgn}}");

    emit("\\pard ");
    // The rows written, and which of them head a table (its title and column headings).
    std::vector<const TReportRow*> written;
    for (const auto& row : Rows)
      if (!row->Cells.empty()) written.push_back(row.get());
    const auto heading = [](const TReportRow* row) {
      return row->Style() == kStyleTitle || row->Style() == kStyleColumnHeader;
    };
    for (size_t r = 0; r < written.size(); ++r) {
      const TReportRow* row = written[r];
      if (row->PageBreakBefore) emit("\\page ");
      // A paragraph of exactly the space's height ends the table before.
      if (row->SpaceBefore > 0 && r > 0)
        emit("\\pard\\plain\\fs2\\sl-" + Num(CmToTwips(row->SpaceBefore)) + "\\slmult0\\par \\pard ");
      emit("{\\trowd ");
      if (row->Height != 0) emit("\\trrh" + Num(-static_cast<int64_t>(CmToTwips(row->Height))));
      emit("\\trgaph70\\trleft-70");
      if (row->Style() == kStyleColumnHeader) emit("\\trhdr");

      double right = 0;
      for (const auto& cell : row->Cells) {
        if (!cell->Visible) continue;
        EmitBorders(emit, cell->Borders);
        // A clear brush paints nothing, whatever colour it carries (the
        // spacer between tables set side by side keeps its row's colour).
        if (cell->Brush.Style != TBrush::Clear && cell->Brush.Color != platform::gfx::kWhite)
          emit("\\clcbpat" + colorNumber(cell->Brush.Color));
        // Cell properties come before the \cellx that closes the cell's
        // definition; after it they would belong to the next cell.
        static const char* const kVertical[] = {"\\clvertalt", "\\clvertalc", "\\clvertalb"};
        if (cell->VertAlignment < 3) emit(kVertical[cell->VertAlignment]);
        right += cell->Width;
        emit("\\cellx" + Num(CmToTwips(right)));
      }

      emit("\\intbl");
      // A table's title and column headings are kept with the rows after
      // them, and its first row with its second, so that a heading never
      // stands at the foot of a page with less than two of its rows (a
      // table of one row goes whole); and the row before a table's last row
      // with it, so that the last row never stands alone at the top of a
      // page (a box's last figure cut off from the rest).
      const auto sameTable = [&](size_t next) {
        return next < written.size() && !heading(written[next]) && !written[next]->PageBreakBefore &&
               written[next]->SpaceBefore <= 0;
      };
      const bool firstOfSeveral = !heading(row) && r > 0 && heading(written[r - 1]) && sameTable(r + 1);
      const bool beforeLast = !heading(row) && sameTable(r + 1) && !sameTable(r + 2);
      const bool kept = heading(row) || firstOfSeveral || beforeLast;
      if (kept) emit("\\keepn");
      for (const auto& cell : row->Cells) {
        if (!cell->Visible) continue;
        // Each cell starts from plain text, so one bold or italic cell does
        // not carry over into the cells after it.
        std::string words = "\\plain\\f" + Num(std::max(fonts.IndexOf(cell->Font), 0)) + "\\fs" +
                            Num(2 * static_cast<int64_t>(cell->Font.Size)) + "\\cf" + colorNumber(cell->Font.Color);
        if (cell->Font.Italic()) words += "\\i";
        if (cell->Font.Bold()) words += "\\b";
        if (cell->Font.Underline()) words += "\\ul";
        static const char* const kAlign[] = {"\\ql", "\\qr", "\\qc"};
        if (cell->Alignment < 3) words += kAlign[cell->Alignment];
        // The blank that ends the words stays with them: after a line break
        // it would be text.
        emit(words + " ");
        // The cell's text is the report's data: a value's text wherever the
        // report is merged (joined, inserted), never merge language.
        kor::MarkedText text(CellTextToRtf(cell->Text), true);
        text.Append("\\cell ", false);
        emit(text);
      }
      emit("\\row }");
      emit("\\ql ");
      // The RTF engine keeps a paragraph's keep flags past the end of the
      // group that set them: without \pard every row after the title, and
      // the paragraph after the table, would be kept with the next too.
      if (kept) emit("\\pard ");
    }
    emit("\\par ");
    emit("}");
    kor::WriteMarked(stream, emit.Output().Text, emit.Output().Marks);
    stream.SetPosition(0);
  } catch (...) {
    stream.SetSize(0);
    stream.SetPosition(0);
    throw;
  }
}

double TwipsToCm(int32_t twips) { return kor::RoundDecimals(3, twips * 2.54 / 1440.0); }

int32_t CmToTwips(double cm) {
  double twips = std::nearbyint(cm * 1440.0 / 2.54);  // halves to even
  if (!(twips > INT32_MIN)) return INT32_MIN;
  if (twips > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(twips);
}

// ---------------------------------------------------------------------------
// TFontHelper

void TFontHelper::SetFontName(const std::string& name) {
  FontName = name;
  Measured = false;
}

void TFontHelper::Measure() {
  Widths.fill(0);
  // 100 pt on a 96-dpi screen is an em of 133 1/3 pixels.
  constexpr double kEmPixels = 100.0 * 96.0 / 72.0;
  platform::gfx::FontPtr font = platform::gfx::FontEngine::Instance().CreateFont(
      {FontName, -2000, (Style & fsBold) ? 700 : 400, (Style & fsItalic) != 0, (Style & fsUnderline) != 0,
       (Style & fsStrikeOut) != 0});
  const platform::gfx::FontFace& face = font->Face();
  for (int code = 32; code <= 255; ++code) {
    char32_t cp = kor::Win1252ToUnicode(static_cast<unsigned char>(code));
    double units = face.AdvanceUnits(face.GlyphIndex(cp));
    Widths[static_cast<size_t>(code)] = static_cast<int32_t>(std::lround(units * kEmPixels / face.UnitsPerEm()));
  }
  Measured = true;
}

double TFontHelper::TextWidthCm(char ch, int count, double size) {
  if (!Measured) Measure();
  double width = count * size * Widths[static_cast<unsigned char>(ch)] * 2.54 / 7200.0;
  return kor::RoundDecimals(3, width);
}

TFontHelper& FontHelper() {
  static TFontHelper helper("Arial");
  return helper;
}

}  // namespace report
