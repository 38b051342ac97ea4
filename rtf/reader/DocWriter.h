#pragma once
// What the document reader builds with: the character and paragraph state
// saved and restored at every group, the writer that puts finished
// paragraphs, cells, rows and frames where they belong, the document of
// sections being built, positioned text frames and scaled, cropped pictures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtf/draw/XGraphics.h"
#include "rtf/layout/DocPager.h"
#include "rtf/layout/FmtText.h"
#include "rtf/layout/Tables.h"

namespace rtf {

// Frame properties of a positioned paragraph.
struct TFrameBlock {
  uint8_t VertRef = refFlow;
  uint8_t HorzRef = refFlow;
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;  // negative: an exact height
  int32_t PosX = 0, PosY = 0;
  bool Wrap = true;
  // Zero everywhere but the wrap flag: the paragraph is in the text flow.
  bool InFlow() const {
    return VertRef == 0 && HorzRef == 0 && FrameWidth == 0 && FrameHeight == 0 && PosX == 0 && PosY == 0;
  }
  bool SamePlace(const TFrameBlock& o) const {
    return VertRef == o.VertRef && HorzRef == o.HorzRef && FrameWidth == o.FrameWidth &&
           FrameHeight == o.FrameHeight && PosX == o.PosX && PosY == o.PosY;
  }
};

// Character attributes plus the paragraph attributes saved with a group.
class TStackableStatus : public Tcharstatus {
 public:
  virtual void SetWidowControl(bool on) { WidowControl = on; }
  virtual bool GetWidowControl() const { return WidowControl; }
  virtual void ResetParagraph();
  void SetCharset(uint8_t charset);
  uint8_t Charset() const { return LogFont.lfCharSet; }

  int16_t UnicodeSkip = 1;
  // In a run a recorded change deleted (\deleted): read, but not printed.
  bool Deleted = false;
  TFrameBlock Frame;
  bool WidowControl = false;
  int16_t Shading = 0;  // hundredths of a percent
  int16_t FirstIndent = 0;
  uint8_t Alignment = taLeft;
  int16_t LineSpacing = 0;
  int16_t SpaceBefore = 0, SpaceAfter = 0;
  bool Keep = false, KeepNext = false, PageBreakBefore = false;
  TColor BackColor = clNoBackground;
  TColor PatternColor = 0;
  // The borders and tab list in force when the state was saved.
  std::shared_ptr<TBorderDef> BordersRef;
  std::shared_ptr<TTabs> TabsRef;
};

// The state while reading: every character change is also written into the
// paragraph being built.
class TCurrStatus : public TStackableStatus {
 public:
  TCurrStatus();

  void SetSize(int32_t height) override;
  void SetFaceName(const std::string& name) override;
  void SetColor(TColor color) override;
  void SetStyle(uint16_t bits) override;
  void SetCharSpacing(int16_t value) override;
  void SetBaselineOffset(int16_t value) override;
  void ResetCharFormat() override;

  virtual void SetCharAttribute(int bit, bool on);
  virtual void AddText(const char* bytes, size_t count);
  virtual void AddObject(std::unique_ptr<TGraphic> graphic);
  virtual TTabs& GetTabs();
  virtual void AddLineBreak() {
    if (!Deleted) Paragraph->AppendLineBreak();
  }
  virtual void AddPageBreak() { Paragraph->AppendPageBreak(); }
  virtual TAttributedText& GetParagraph() { return *Paragraph; }
  virtual void AddNonBreakingSpace() {
    if (!Deleted) Paragraph->AppendNonBreakingSpace();
  }
  virtual void AddNonBreakingHyphen() {
    if (!Deleted) Paragraph->AppendNonBreakingHyphen();
  }
  virtual void AddOptionalHyphen() {
    if (!Deleted) Paragraph->AppendOptionalHyphen();
  }
  virtual void AddTab() {
    if (!Deleted) Paragraph->AppendTab();
  }

  // Hands the paragraph on and starts a new one in the current attributes.
  std::unique_ptr<TAttributedText> TakeParagraph();
  // Puts a paragraph in place of the current one and returns the current one.
  std::unique_ptr<TAttributedText> SwapParagraph(std::unique_ptr<TAttributedText> paragraph);
  // The saved state back, character changes recorded in the paragraph.
  void Restore(const TStackableStatus& saved);
  std::unique_ptr<TAttributedText> NewParagraph() const;

  std::unique_ptr<TAttributedText> Paragraph;
  std::shared_ptr<TTabs> Tabs;        // the paragraph's own stops, or none
  int16_t PendingSkip = 0;            // substitute bytes still to drop after \u
  std::shared_ptr<TBorderDef> Borders;  // the paragraph's borders, or none
};

// A paragraph group placed relative to the page, the margins or the column.
class TTextFrame : public TPageRelative {
 public:
  int32_t GetHeight() override;
  int32_t GetWidth() override { return Content.Width; }
  void SetWidth(int32_t value) override { Content.SetWidth(value); }
  void SetHeight(int32_t value) override { FrameHeight = value; }
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) override;
  void SetPosition(TPoint point) override { Position = point; }
  TPoint GetPosition() override { return Position; }
  void Assign(const TTextFrame& source);

  TPoint Position;
  int32_t FrameHeight = 0;  // negative: an exact height
  TTextSequence Content;
};

// A picture scaled in percent and cropped in its own units.
class TPrintablePicture : public TGraphic {
 public:
  void Draw(platform::gfx::Canvas& canvas, const TRect& rect) override;
  int32_t Width() const override;
  int32_t Height() const override;
  bool Empty() const override { return !Graphic || Graphic->Empty(); }

  std::unique_ptr<TGraphic> Graphic;
  int32_t ScaleX = 100, ScaleY = 100;
  int32_t CropL = 0, CropT = 0, CropR = 0, CropB = 0;
};

class TBuildSection : public TTextSection {
 public:
  TImage* GetItem(int index) override { return Content.GetItem(index); }
  int ItemCount() override { return Content.ItemCount(); }
  TTextSequence* GetContent() override { return &Content; }

  TTextSequence Content;
};

class TBuildDocument : public TDocument {
 public:
  TBuildDocument();
  std::vector<TTextSection*> GetSections() override;
  void SetFirstSectionBottomMargin(int32_t value) override { Sections.front()->MarginBottom = value; }
  TBuildSection& NewSection();
  // Kind 0 Header, 1 HeaderLeft, 2 HeaderRight, 3 HeaderFirst, 4 Footer,
  // 5 FooterLeft, 6 FooterRight, 7 FooterFirst.
  void SetHeaderFooter(int kind, std::unique_ptr<TTextSequence> sequence);

  std::vector<std::unique_ptr<TBuildSection>> Sections;
  std::vector<std::unique_ptr<TTextSequence>> OwnedItems;
  TBuildSection* CurrentSection = nullptr;
};

class TParagraphWriter {
 public:
  TParagraphWriter(TCurrStatus& status, int32_t defaultTab, TTextSequence* target);
  // Finishes what is pending; Finish() reports failures, the destructor cannot.
  virtual ~TParagraphWriter();
  TParagraphWriter(const TParagraphWriter&) = delete;
  TParagraphWriter& operator=(const TParagraphWriter&) = delete;

  TCurrStatus& GetStatus() {
    Started = true;
    return *Status;
  }
  TBorderDef& GetBorders();
  TTableDef* GetTableDef() { return RowDef.get(); }
  void SetDefaultTab(int32_t step) { DefaultTabs->DefaultStep = step; }
  void PushStatus();
  void PopStatus();
  virtual void EmitItem(std::unique_ptr<TImage> item);
  virtual void EndParagraph() { FinishParagraph(); }
  virtual void ResetParagraph();
  virtual void AddItem(std::unique_ptr<TImage> item);
  void SetInTable() { InTable = true; }
  void NewRowDef();
  void AddCellDef();
  void EndCell();
  void EndRow();
  void FinishParagraph();
  void Finish();

  TTextSequence* Target;
  std::unique_ptr<TTableRow> Row;
  TFrameBlock TableFrame;
  std::unique_ptr<TTableParagraph> Table;
  std::shared_ptr<TTableDef> RowDef;
  std::unique_ptr<TTextFrame> Frame;
  TFrameBlock OpenFrame;  // the block the open frame was made with
  std::vector<std::unique_ptr<TStackableStatus>> Stack;
  bool Started = false;
  std::shared_ptr<TTabs> DefaultTabs;
  TCurrStatus* Status;
  TCellDef CellDef;
  bool InTable = false;

 protected:
  void PlacePendingTable();
  void CloseFrame();

 private:
  void PlaceWithFrame(std::unique_ptr<TImage> item, const TFrameBlock& block);
  bool finished_ = false;
};

class TDocumentWriter : public TParagraphWriter {
 public:
  explicit TDocumentWriter(TCurrStatus& status);
  void NewSection();
  // The document, for the reader to keep; the writer no longer refers to it.
  std::unique_ptr<TBuildDocument> TakeDocument() { return std::move(Document); }

  std::unique_ptr<TBuildDocument> Document;
  TBuildDocument* Building;  // the document while it is being built

 private:
  TDocumentWriter(TCurrStatus& status, std::unique_ptr<TBuildDocument> document);
};

}  // namespace rtf
