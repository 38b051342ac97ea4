#pragma once
// Report tables built in memory, row by row and cell by cell, and written as
// a complete RTF document: page setup, an optional page-number footer and one
// RTF table row per report row. Sizes are centimetres until written.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "library/core/KorError.h"
#include "library/core/Stream.h"

namespace report {

using platform::gfx::Color;

// Bits of TFont::Style and of TFontHelper::Style.
enum FontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font as a report cell carries it. `Color` is the text colour as RGB; the
// default is the window-text colour, black.
struct TFont {
  std::string Name = "Arial";
  uint8_t Charset = 0;  // the RTF \fcharset number
  int Size = 8;         // points
  platform::gfx::Color Color = platform::gfx::kBlack;
  uint8_t Style = 0;    // FontStyle bits
  bool Bold() const { return Style & fsBold; }
  bool Italic() const { return Style & fsItalic; }
  bool Underline() const { return Style & fsUnderline; }
  friend bool operator==(const TFont&, const TFont&) = default;
};

// A cell background. A clear brush still carries its colour.
struct TBrush {
  enum Kind : uint8_t { Solid, Clear };
  Kind Style = Solid;
  platform::gfx::Color Color = platform::gfx::kWhite;
  friend bool operator==(const TBrush&, const TBrush&) = default;
};

// The four row styles: 0 body, 1 title, 2 column header (repeated on each
// page), 3 emphasis. One table for the process; report setups change its
// fonts before they write.
struct TReportStyle {
  TFont Font;
  TBrush Brush;
};
constexpr int kStyleBody = 0, kStyleTitle = 1, kStyleColumnHeader = 2, kStyleEmphasis = 3;
std::array<TReportStyle, 4>& ReportStyles();
// The styles as the process starts with them.
std::array<TReportStyle, 4> DefaultReportStyles();

// Alignment and vertical alignment values of a cell; bits of Borders.
enum CellAlignment : uint8_t { alLeft = 0, alRight = 1, alCenter = 2 };
enum CellVertAlignment : uint8_t { vaTop = 0, vaCenter = 1, vaBottom = 2 };
enum BorderBits : uint8_t { bdTop = 1, bdLeft = 2, bdRight = 4, bdBottom = 8, bdAll = 15 };

class TReportCell {
 public:
  // In the body style's font and brush.
  TReportCell();
  void SetBrush(const TBrush& brush) { Brush = brush; }
  void SetFont(const TFont& font) { Font = font; }
  // Everything but the vertical alignment.
  void CopyFrom(const TReportCell& cell);

  double Width = 0;  // cm
  TBrush Brush;
  TFont Font;
  uint8_t Alignment = alLeft;
  uint8_t VertAlignment = vaTop;
  uint8_t Borders = 0;
  // May hold RTF: it is written as it stands, apart from line breaks and tabs.
  std::string Text;
  bool Visible = true;  // an invisible cell is left out of the written row
};

class TReportRow {
 public:
  // Returns the new cell's index; the cell takes the row's style.
  int AddCell();
  int CellCount() const { return static_cast<int>(Cells.size()); }
  // Raises "Index out of bounds" outside 0 .. CellCount() - 1.
  TReportCell& GetCell(int index);
  const TReportCell& GetCell(int index) const;
  void SetCellCount(int count);
  uint8_t Style() const { return style_; }
  void SetStyle(uint8_t style);
  uint8_t Borders() const { return borders_; }
  // Spreads the bits over the cells there are now: the outer cells keep
  // their outer side, the inner ones only top and bottom.
  void SetBorders(uint8_t borders);
  // Of the visible cells, in cm.
  double TotalWidth() const;

  std::vector<std::unique_ptr<TReportCell>> Cells;
  double Height = 0;  // cm; 0 is automatic
  bool PageBreakBefore = false;
  // cm; not 0: the row starts a table of its own, below an empty paragraph
  // this high. A table's header row is repeated on each of its pages, so
  // the parts of a report written one below the other each repeat their own.
  double SpaceBefore = 0;

 private:
  void ApplyStyle(TReportCell& cell) const;
  uint8_t borders_ = 0;
  uint8_t style_ = kStyleBody;
};

// The room left between a table and the one placed beside it.
inline constexpr double kBesideGapCm = 0.7;

// The font table of one written document: (name, character set) pairs.
class TReportFontList {
 public:
  // -1 when the font is not in the list; names compare without regard to case.
  int IndexOf(const TFont& font) const;
  int Add(const TFont& font);
  int Count() const { return static_cast<int>(fonts_.size()); }

 private:
  std::vector<std::pair<std::string, uint8_t>> fonts_;
};

class TRtfReport {
 public:
  // A4 portrait with margins of 1417 twips, in cm.
  TRtfReport();

  int AddRow();
  int RowCount() const { return static_cast<int>(Rows.size()); }
  TReportRow& GetRow(int index);
  const TReportRow& GetRow(int index) const;
  void SetRowCount(int count);
  // Places the other report's rows right of this report's rows, after a
  // spacer cell that lines all rows up 0.7 cm right of the widest row.
  void AppendBeside(const TRtfReport& other);
  // Empties the stream, writes the document and leaves the stream at 0.
  // After an error the stream is empty and the error passes on.
  void SaveToStream(kor::Stream& stream) const;

  std::vector<std::unique_ptr<TReportRow>> Rows;
  double MarginLeft, MarginRight, MarginTop, MarginBottom;  // cm
  double PaperWidth, PaperHeight;                            // cm
  bool PageNumbers = false;
  // A line of plain text over every page (who the report is for); empty: none.
  std::string Heading;
};

double TwipsToCm(int32_t twips);
int32_t CmToTwips(double cm);

// Text widths in cm for sizing columns before writing, from the widths of
// the characters at 100 pt on a 96-dpi reference screen.
class TFontHelper {
 public:
  explicit TFontHelper(std::string fontName = "Arial") : FontName(std::move(fontName)) {}
  void SetFontName(const std::string& name);
  // Width of `count` characters `ch` at `size` points, rounded to 3 decimals.
  double TextWidthCm(char ch, int count, double size);

  bool Measured = false;
  std::string FontName;
  std::array<int32_t, 256> Widths{};  // pixels at 100 pt
  uint8_t Style = 0;                  // FontStyle bits

 private:
  void Measure();
};

// The shared helper, measuring Arial.
TFontHelper& FontHelper();

}  // namespace report
