#pragma once
// Paragraphs of the document model: a byte string of text and inline item
// codes, broken into lines for a surface and a width, and the sequences of
// paragraphs, tables and frames that make up sections, headers and cells.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtf/draw/PageItems.h"
#include "rtf/draw/XGraphics.h"
#include "rtf/layout/TabsBorders.h"

namespace rtf {

// Item codes of a paragraph's data. Bytes 32-255 are text.
enum TItemCode : uint8_t {
  icEnd = 0,
  icObject = 5,         // + 16-bit index into Objects
  icAttribute = 6,      // + kind byte + 16-bit value
  icNumber = 7,         // placeholder: measured as "000", drawn as "0"
  icColor = 8,          // + blue byte + 16-bit red/green
  icTab = 9,            // + 16-bit shift filled in by the line formatter
  icLineBreak = 10,
  icPageBreak = 12,
  icNonBreakingSpace = 24,
  icNonBreakingHyphen = 25,
  icOptionalHyphen = 28,
};

// Kinds of attribute change.
enum TAttributeKind : uint8_t {
  akFont = 1,          // index in the font-name table
  akSize = 2,          // twips
  akStyleBit = 4,      // bit + 1 switches it on, -(bit + 1) off
  akStyle = 5,         // all style bits
  akCharSpacing = 6,   // twips
  akBaselineOffset = 7,
};

enum TAlignment : uint8_t { taLeft = 0, taRight = 1, taJustify = 2, taCenter = 3 };

// The process-wide table of font faces, so an attribute item stays four
// bytes. Entry 0 is empty; entries are never removed.
namespace FontNameTable {
int FindOrAdd(const std::string& face, uint8_t charset);
// "%3u%s": the character set right-aligned in three characters, then the face.
const std::string& Entry(int index);
int Count();
}  // namespace FontNameTable

class TAttributedText;

// A horizontal strip of a formatted paragraph: a line or a vertical space.
class TTextSpace : public TPrintable {
 public:
  explicit TTextSpace(TAttributedText* paragraph) : Paragraph(paragraph) {}
  int32_t GetHeight() override { return StripHeight; }
  int32_t GetWidth() override;
  void SetWidth(int32_t) override {}
  void SetHeight(int32_t value) override { StripHeight = value; }
  virtual void DrawBorder(TDrawingSurface& surface, const TRect& rect) = 0;

  int32_t StripHeight = 0;
  TAttributedText* Paragraph = nullptr;  // the owner, or none

 protected:
  // Fills the band behind the strip and hands its rectangle to DrawBorder.
  void DrawBand(TDrawingSurface& surface, TPoint origin, TPoint direction);
};

class TVerticalSpace : public TTextSpace {
 public:
  struct Sides {
    bool left = false, top = false, right = false, bottom = false;
  };
  TVerticalSpace(TAttributedText* paragraph, int32_t height, Sides sides);
  int32_t GetHeight() override;
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) override;
  void DrawBorder(TDrawingSurface& surface, const TRect& rect) override;

  int32_t LeftSide = 0, TopSide = 0, RightSide = 0, BottomSide = 0;
};

class TTextLine : public TTextSpace {
 public:
  using TTextSpace::TTextSpace;
  int32_t GetHeight() override;
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) override;
  void DrawBorder(TDrawingSurface& surface, const TRect& rect) override;
  // What drawing the line would change in the surface font, without drawing:
  // the lines after it rely on it.
  void PassFormatting(TDrawingSurface& surface);

  int32_t Descent = 0;
  int32_t UsedWidth = 0;  // from the paragraph's left edge, a final hyphen included
  int32_t StartIndex = 0, EndIndex = 0;
  int32_t Indent = 0;  // x of the line's start from the paragraph's left edge
  int32_t Ascent = 0;
  int32_t SpaceCount = 0;
  bool IsLastLine = false;
  bool EndsWithHyphen = false;
  int32_t FirstDrawnIndex = 0;  // text bytes before it are not drawn
};

class TAttributedText : public TFormatable {
 public:
  TAttributedText();
  ~TAttributedText() override;

  // Building: each appends one item.
  void AppendText(const char* bytes, size_t count);
  void AppendText(std::string_view text) { AppendText(text.data(), text.size()); }
  void AppendFont(const std::string& name, uint8_t charset);
  void AppendColor(TColor color);
  void AppendSize(int32_t twips);
  void AppendStyleBit(int bit, bool on);
  void AppendStyle(uint16_t bits);
  void AppendCharSpacing(int32_t twips);
  void AppendBaselineOffset(int32_t twips);
  // False (and the object freed, the refusal logged) once the 16-bit index is used up.
  bool AppendObject(std::unique_ptr<TGraphic> object);
  void AppendTab();
  void AppendLineBreak();
  void AppendPageBreak();
  void AppendNonBreakingSpace();
  void AppendNonBreakingHyphen();
  void AppendOptionalHyphen();

  TAttributedText* GetParagraph() { return this; }
  int32_t LeftIndent() const { return Borders ? Borders->GetIndent(isLeft) : 0; }
  int32_t RightIndent() const { return Borders ? Borders->GetIndent(isRight) : 0; }
  const uint8_t* ItemAddress(size_t index);
  // Applies the attribute or colour item at `index` to the surface font and
  // returns the index after it; any other code gives index + 1.
  size_t ApplyAttribute(TDrawingSurface& surface, size_t index);
  const std::string& Data() const { return data_; }
  size_t Length() const { return data_.size(); }
  uint8_t At(size_t index) const { return static_cast<uint8_t>(data_[index]); }
  void SetTabShift(size_t tabIndex, int32_t shift);
  int32_t TabShift(size_t tabIndex) const;
  TGraphic* Object(size_t index) const { return index < objects_.size() ? objects_[index].get() : nullptr; }
  size_t ObjectCount() const { return objects_.size(); }

  // TFormatable
  void Format(TDrawingSurface& surface, int32_t minHeight) override;
  TImage* GetItem(int index) override;
  int ItemCount() override { return static_cast<int>(Lines.size()); }
  void AddItem(std::unique_ptr<TImage> item) override;
  bool GetWidowControl() override { return WidowControl; }
  void SetWidowControl(bool flag) override { WidowControl = flag; }
  bool GetKeepTogether() override { return Keep; }
  bool GetKeepWithNext() override { return KeepNext; }
  bool GetPageBreakBefore() override { return PageBreakBefore; }
  void SetKeepTogether(bool flag) override { Keep = flag; }
  void SetKeepWithNext(bool flag) override { KeepNext = flag; }
  void SetPageBreakBefore(bool flag) override { PageBreakBefore = flag; }
  virtual void ResetParagraphFormat();
  virtual void ClearItems() { Lines.clear(); }
  void AssignTo(TAttributedText& target) const;

  std::vector<std::unique_ptr<TTextSpace>> Lines;
  int32_t LineWidth = 0;
  bool WidowControl = false;
  int16_t FirstIndent = 0;
  uint8_t Alignment = taLeft;
  int16_t SpaceBefore = 0, SpaceAfter = 0;
  bool Keep = false, KeepNext = false, PageBreakBefore = false;
  std::shared_ptr<ITabulator> Tabs;
  bool FirstInGroup = false, LastInGroup = false;
  std::shared_ptr<IBorderDefinition> Borders;
  TColor Shading = clNoBackground;
  int16_t LineSpacing = 0;  // negative exact, positive minimum, 0 automatic

 private:
  void AppendCode(uint8_t code);
  void AppendAttribute(uint8_t kind, int32_t value);
  // A four-byte item: its code, one byte and a 16-bit value.
  void AppendItem(uint8_t code, uint8_t first, int32_t value);
  void Append16(int32_t value);
  void InsertSpace(size_t at, std::unique_ptr<TTextSpace> space);
  void AppendSpace(std::unique_ptr<TTextSpace> space);

  std::string data_;
  std::vector<std::unique_ptr<TGraphic>> objects_;
};

// An ordered list of paragraphs, tables and frames; consecutive paragraphs
// with equal borders share one box.
class TTextSequence : public TFormatable {
 public:
  TTextSequence() = default;
  TTextSequence(const TTextSequence&) = delete;
  TTextSequence& operator=(const TTextSequence&) = delete;
  ~TTextSequence() override;

  TImage* GetItem(int index) override;
  int ItemCount() override { return static_cast<int>(count_); }
  void AddItem(std::unique_ptr<TImage> item) override;
  // An item that stays its owner's (a table's header row).
  void AddBorrowedItem(TImage* item);
  void Format(TDrawingSurface& surface, int32_t minHeight) override;
  void SetKeepTogether(bool) override {}
  void SetKeepWithNext(bool) override {}
  void SetPageBreakBefore(bool flag) override { BreakBefore = flag; }
  TTextSequence* GetSequence() { return this; }

  TDrawingSurface* LastSurface = nullptr;
  int32_t LastWidth = 0;
  TAttributedText* LastParagraph = nullptr;

 private:
  struct Entry {
    TImage* item = nullptr;
    bool owned = false;  // deleted with the sequence
  };
  void Link(TImage* item, bool owned);
  Entry& At(size_t index) { return index == 0 ? first_ : rest_[index - 1]; }
  // A table cell holds one paragraph as a rule: the first item needs no list
  // of its own, so a cell costs no allocation beyond its paragraph.
  Entry first_;
  std::vector<Entry> rest_;
  size_t count_ = 0;
};

}  // namespace rtf
