/*
 * Builds the formatted-document model from the reader's events. TCurrStatus holds the running
 * character and paragraph state and appends each character change to the paragraph being built, so
 * every run carries its own attributes. TParagraphWriter saves and restores that state around
 * groups, stamps a finished paragraph with the paragraph state, and sends it to a table cell, a
 * positioned frame or the target sequence. A pending table and an open frame are only placed when
 * an item with another placement arrives, or when Finish or NewSection closes them. TBuildDocument
 * owns the sections and the header and footer sequences, and TDocumentWriter moves the target to
 * each new section's content.
 */
#include "rtf/reader/DocWriter.h"

#include <algorithm>

#include "library/files/KorLog.h"

namespace rtf {

// ------------------------------------------------------------------ state

void TStackableStatus::ResetParagraph() {
  // Only paragraph-level fields are reset; character format, tabs and borders are left alone here.
  Frame = TFrameBlock{};
  Shading = 0;
  FirstIndent = 0;
  Alignment = taLeft;
  LineSpacing = 0;
  SpaceBefore = 0;
  SpaceAfter = 0;
  Keep = false;
  KeepNext = false;
  PageBreakBefore = false;
  BackColor = clNoBackground;
  PatternColor = 0;
}

void TStackableStatus::SetCharset(uint8_t charset) {
  // Handle is cleared only when the charset really changes.
  if (LogFont.lfCharSet == charset) return;
  LogFont.lfCharSet = charset;
  Handle = nullptr;
}

TCurrStatus::TCurrStatus() {
  // The base setter is used because Paragraph does not exist yet and the derived SetSize would
  // append to it.
  TStackableStatus::SetSize(240);  // 12 points until the text says otherwise
  Paragraph = NewParagraph();
}

void TCurrStatus::SetSize(int32_t height) {
  // Each setter changes the state and then records the change in the current paragraph, so the
  // text that follows gets the new attribute.
  TStackableStatus::SetSize(height);
  Paragraph->AppendSize(height);
}

void TCurrStatus::SetFaceName(const std::string& name) {
  TStackableStatus::SetFaceName(name);
  Paragraph->AppendFont(name, Charset());
}

void TCurrStatus::SetColor(TColor color) {
  TStackableStatus::SetColor(color);
  Paragraph->AppendColor(color);
}

void TCurrStatus::SetStyle(uint16_t bits) {
  TStackableStatus::SetStyle(bits);
  Paragraph->AppendStyle(bits);
}

void TCurrStatus::SetCharSpacing(int16_t value) {
  TStackableStatus::SetCharSpacing(value);
  Paragraph->AppendCharSpacing(value);
}

void TCurrStatus::SetBaselineOffset(int16_t value) {
  TStackableStatus::SetBaselineOffset(value);
  Paragraph->AppendBaselineOffset(value);
}

void TCurrStatus::ResetCharFormat() {
  Deleted = false;
  // Style and size are always written, the other attributes only when they differ, so no redundant
  // entries are appended.
  SetStyle(0);
  if (CharSpacing != 0) SetCharSpacing(0);
  SetSize(240);
  if (Color != 0) SetColor(0);
  if (BaselineOffset != 0) SetBaselineOffset(0);
}

void TCurrStatus::SetCharAttribute(int bit, bool on) {
  // Bits outside 0..15 are ignored because the style is 16 bits wide.
  if (bit < 0 || bit > 15) return;
  uint16_t mask = static_cast<uint16_t>(1u << bit);
  TStackableStatus::SetStyle(static_cast<uint16_t>(on ? (Style | mask) : (Style & ~mask)));
  Paragraph->AppendStyleBit(bit, on);
}

void TCurrStatus::AddText(const char* bytes, size_t count) {
  // PendingSkip bytes are dropped first, even across calls; with PendingSkip 2 and 5 bytes, only
  // the last 3 are appended.
  while (count > 0 && PendingSkip > 0) {
    ++bytes;
    --count;
    --PendingSkip;
  }
  // A deleted run's text is left out, as the writer prints the text after
  // its recorded changes.
  if (count > 0 && !Deleted) Paragraph->AppendText(bytes, count);
}

void TCurrStatus::AddObject(std::unique_ptr<TGraphic> graphic) {
  if (!Deleted) Paragraph->AppendObject(std::move(graphic));
}

TTabs& TCurrStatus::GetTabs() {
  // Tabs are created on first use, with 720 as the argument.
  if (!Tabs) Tabs = std::make_shared<TTabs>(720);
  return *Tabs;
}

std::unique_ptr<TAttributedText> TCurrStatus::NewParagraph() const {
  auto p = std::make_unique<TAttributedText>();
  // A new paragraph starts with the current character attributes, so formatting carries across
  // paragraph breaks.
  p->AppendFont(GetFaceName(), Charset());
  p->AppendStyle(Style);
  p->AppendColor(Color);
  p->AppendBaselineOffset(BaselineOffset);
  p->AppendSize(GetSize());
  p->AppendCharSpacing(CharSpacing);
  p->FirstIndent = FirstIndent;
  return p;
}

std::unique_ptr<TAttributedText> TCurrStatus::TakeParagraph() {
  // Paragraph is replaced at once, so it is never null after this call.
  auto done = std::move(Paragraph);
  Paragraph = NewParagraph();
  return done;
}

std::unique_ptr<TAttributedText> TCurrStatus::SwapParagraph(std::unique_ptr<TAttributedText> paragraph) {
  // The incoming paragraph gets no attributes appended; the caller receives the one it replaces.
  std::swap(paragraph, Paragraph);
  return paragraph;
}

void TCurrStatus::Restore(const TStackableStatus& saved) {
  // The charset is restored before the face name because SetFaceName appends the font together
  // with Charset().
  if (Charset() != saved.Charset()) SetCharset(saved.Charset());
  if (GetFaceName() != saved.GetFaceName()) SetFaceName(saved.GetFaceName());
  if (Style != saved.Style) SetStyle(saved.Style);
  if (Color != saved.Color) SetColor(saved.Color);
  if (BaselineOffset != saved.BaselineOffset) SetBaselineOffset(saved.BaselineOffset);
  if (GetSize() != saved.GetSize()) SetSize(saved.GetSize());
  if (CharSpacing != saved.CharSpacing) SetCharSpacing(saved.CharSpacing);
  FirstIndent = saved.FirstIndent;
  Deleted = saved.Deleted;
  Frame = saved.Frame;
  UnicodeSkip = saved.UnicodeSkip;
}

// ------------------------------------------------------------------ frames and pictures

int32_t TTextFrame::GetHeight() {
  // A negative FrameHeight is an exact height; a positive one is a minimum that grows to fit the
  // content.
  if (FrameHeight < 0) return -FrameHeight;
  return std::max(Content.Height, FrameHeight);
}

void TTextFrame::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  // The content is laid out for the frame height before every draw.
  Content.Format(surface, FrameHeight);
  Content.Draw(surface, origin, direction);
}

void TTextFrame::Assign(const TTextFrame& source) {
  // Only the placement fields are copied, not the content or the size.
  VertRef = source.VertRef;
  HorzRef = source.HorzRef;
  Wrap = source.Wrap;
  BreakBefore = source.BreakBefore;
}

int32_t TPrintablePicture::Width() const {
  if (!Graphic) return 0;
  // The crops are subtracted before the percentage scale: width 1000, CropL and CropR 100 each,
  // ScaleX 50 gives 400. The arithmetic is done in 64 bits and then saturated.
  return platform::gfx::SaturateTwips((static_cast<int64_t>(Graphic->Width()) - CropL - CropR) * ScaleX / 100);
}

int32_t TPrintablePicture::Height() const {
  if (!Graphic) return 0;
  return platform::gfx::SaturateTwips((static_cast<int64_t>(Graphic->Height()) - CropT - CropB) * ScaleY / 100);
}

void TPrintablePicture::Draw(platform::gfx::Canvas& canvas, const TRect& rect) {
  if (Empty()) return;
  canvas.Save();
  using platform::gfx::SaturateTwips;
  // A picture as large as the coordinates reach is held to them, not wrapped.
  canvas.IntersectClip(MakeRect(rect.left, rect.top, SaturateTwips(int64_t{rect.left} + Width()),
                                SaturateTwips(int64_t{rect.top} + Height())));
  // The whole graphic is drawn shifted by the scaled left and top crops, and the clip set above
  // cuts it down to the uncropped part.
  const int64_t left = rect.left - static_cast<int64_t>(ScaleX) * CropL / 100;
  const int64_t top = rect.top - static_cast<int64_t>(ScaleY) * CropT / 100;
  const int64_t width = static_cast<int64_t>(Graphic->Width()) * ScaleX / 100;
  const int64_t height = static_cast<int64_t>(Graphic->Height()) * ScaleY / 100;
  // The canvas is restored before the exception is rethrown, so Save and Restore stay paired.
  try {
    Graphic->Draw(canvas, MakeRect(SaturateTwips(left), SaturateTwips(top), SaturateTwips(left + width),
                                   SaturateTwips(top + height)));
  } catch (...) {
    canvas.Restore();
    throw;
  }
  canvas.Restore();
}

// ------------------------------------------------------------------ document

TBuildDocument::TBuildDocument() {
  // A document always has at least one section, and the document writer's first target is its
  // content.
  Sections.push_back(std::make_unique<TBuildSection>());
  CurrentSection = Sections.back().get();
  // Until the text sets margins the first section has the document's.
  CurrentSection->MarginLeft = MarginLeft;
  CurrentSection->MarginTop = MarginTop;
  CurrentSection->MarginRight = MarginRight;
  CurrentSection->MarginBottom = MarginBottom;
}

std::vector<TTextSection*> TBuildDocument::GetSections() {
  std::vector<TTextSection*> out;
  out.reserve(Sections.size());
  for (auto& s : Sections) out.push_back(s.get());
  return out;
}

TBuildSection& TBuildDocument::NewSection() {
  auto section = std::make_unique<TBuildSection>();
  const TBuildSection& before = *CurrentSection;
  // Header and footer pointers are shared with the previous section; the sequences themselves are
  // owned by OwnedItems.
  section->Header = before.Header;
  section->HeaderLeft = before.HeaderLeft;
  section->HeaderRight = before.HeaderRight;
  section->HeaderFirst = before.HeaderFirst;
  section->Footer = before.Footer;
  section->FooterLeft = before.FooterLeft;
  section->FooterRight = before.FooterRight;
  section->FooterFirst = before.FooterFirst;
  section->HeaderDistance = before.HeaderDistance;
  section->FooterDistance = before.FooterDistance;
  section->BreakKind = before.BreakKind;
  section->Columns = before.Columns;
  section->ColumnSpacing = before.ColumnSpacing;
  section->Landscape = before.Landscape;
  // A section break without \sectd keeps the page layout too: margins of 0
  // would print to the paper's edge.
  section->MarginLeft = before.MarginLeft;
  section->MarginTop = before.MarginTop;
  section->MarginRight = before.MarginRight;
  section->MarginBottom = before.MarginBottom;
  Sections.push_back(std::move(section));
  CurrentSection = Sections.back().get();
  return *CurrentSection;
}

void TBuildDocument::SetHeaderFooter(int kind, std::unique_ptr<TTextSequence> sequence) {
  TFormatable* item = sequence.get();
  // Kinds 0 to 3 are the headers and kinds 4 to 7 the footers, in this order.
  TFormatable* TTextSection::*slots[] = {&TTextSection::Header,     &TTextSection::HeaderLeft,
                                         &TTextSection::HeaderRight, &TTextSection::HeaderFirst,
                                         &TTextSection::Footer,     &TTextSection::FooterLeft,
                                         &TTextSection::FooterRight, &TTextSection::FooterFirst};
  // For a kind out of range, the sequence is destroyed on return. The raw pointer is taken above,
  // before the move.
  if (kind < 0 || kind > 7) return;
  OwnedItems.push_back(std::move(sequence));
  CurrentSection->*slots[kind] = item;
}

// ------------------------------------------------------------------ writer

TParagraphWriter::TParagraphWriter(TCurrStatus& status, int32_t defaultTab, TTextSequence* target)
    : Target(target), Row(std::make_unique<TTableRow>()), DefaultTabs(std::make_shared<TTabs>(defaultTab)),
      Status(&status) {}

TParagraphWriter::~TParagraphWriter() {
  try {
    // Finish runs from the destructor; its exceptions are logged so that none escapes the
    // destructor.
    Finish();
  } catch (const std::exception& e) {
    kor::Log(std::string("Paragraph writer: ") + e.what());
  }
}

TBorderDef& TParagraphWriter::GetBorders() {
  TCurrStatus& status = GetStatus();
  if (!status.Borders) status.Borders = std::make_shared<TBorderDef>();
  return *status.Borders;
}

void TParagraphWriter::PushStatus() {
  auto saved = std::make_unique<TStackableStatus>();
  TStackableStatus& from = *Status;
  // Only the stackable part is copied. Borders and tabs are saved as pointers, so a group that
  // replaces or resets a list is undone on pop, while edits made in place to a shared list remain.
  static_cast<TStackableStatus&>(*saved) = from;
  saved->BordersRef = Status->Borders;
  saved->TabsRef = Status->Tabs;
  Stack.push_back(std::move(saved));
}

void TParagraphWriter::PopStatus() {
  // A pop without a matching push is ignored.
  if (Stack.empty()) return;
  std::unique_ptr<TStackableStatus> saved = std::move(Stack.back());
  Stack.pop_back();
  Status->Restore(*saved);
  Status->Borders = saved->BordersRef;
  Status->Tabs = saved->TabsRef;
}

void TParagraphWriter::EmitItem(std::unique_ptr<TImage> item) {
  // A null item, or a writer with no target, drops the item.
  if (item && Target) Target->AddItem(std::move(item));
}

void TParagraphWriter::ResetParagraph() {
  TCurrStatus& status = GetStatus();
  status.ResetParagraph();
  // Without their own tabs and borders, later paragraphs get DefaultTabs and no borders.
  status.Tabs.reset();
  status.Borders.reset();
}

void TParagraphWriter::FinishParagraph() {
  TCurrStatus& s = *Status;
  std::unique_ptr<TAttributedText> p = s.TakeParagraph();
  p->Keep = s.Keep;
  p->KeepNext = s.KeepNext;
  p->PageBreakBefore = s.PageBreakBefore;
  p->WidowControl = s.WidowControl;
  p->Alignment = s.Alignment;
  p->FirstIndent = s.FirstIndent;
  p->LineSpacing = s.LineSpacing;
  p->SpaceBefore = s.SpaceBefore;
  p->SpaceAfter = s.SpaceAfter;
  // Copies: words after the paragraph may change the state's lists in place.
  if (s.Borders) p->Borders = std::make_shared<TBorderDef>(*s.Borders);
  if (s.Tabs) p->Tabs = std::make_shared<TTabs>(*s.Tabs);
  else p->Tabs = DefaultTabs;
  // The shading value is divided by 10000 to give the blend weight: 2500 gives 0.25.
  p->Shading = BlendColors(s.PatternColor, s.BackColor, static_cast<float>(s.Shading) / 10000.0f);
  Started = false;
  AddItem(std::move(p));
}

void TParagraphWriter::AddItem(std::unique_ptr<TImage> item) {
  if (InTable) {
    // Inside a table the item goes to the current cell, and the table takes the frame of its
    // latest cell item for when it is placed.
    Row->AddToCell(std::move(item));
    TableFrame = Status->Frame;
    return;
  }
  // A pending table is placed before the next item outside the table, so the order is kept.
  PlacePendingTable();
  PlaceWithFrame(std::move(item), Status->Frame);
}

void TParagraphWriter::PlacePendingTable() {
  if (!Table) return;
  TFrameBlock block = TableFrame;
  // TableFrame is reset so that the next table starts from an empty frame block.
  TableFrame = TFrameBlock{};
  PlaceWithFrame(std::move(Table), block);
}

void TParagraphWriter::CloseFrame() {
  if (Frame) EmitItem(std::move(Frame));
}

void TParagraphWriter::PlaceWithFrame(std::unique_ptr<TImage> item, const TFrameBlock& block) {
  // Consecutive items with the same placement share one frame; any other placement closes it
  // first.
  if (Frame && OpenFrame.SamePlace(block)) {
    Frame->Content.AddItem(std::move(item));
    return;
  }
  CloseFrame();
  // Items in the normal flow go straight to the target, with no frame.
  if (block.InFlow()) {
    EmitItem(std::move(item));
    return;
  }
  Frame = std::make_unique<TTextFrame>();
  OpenFrame = block;
  Frame->VertRef = block.VertRef;
  Frame->HorzRef = block.HorzRef;
  Frame->Wrap = block.Wrap;
  Frame->SetWidth(block.FrameWidth);
  Frame->FrameHeight = block.FrameHeight;
  Frame->SetPosition({block.PosX, block.PosY});
  Frame->Content.AddItem(std::move(item));
}

void TParagraphWriter::NewRowDef() {
  if (!Table) Table = std::make_unique<TTableParagraph>();
  RowDef = std::make_shared<TTableDef>();
}

void TParagraphWriter::AddCellDef() {
  if (!RowDef) NewRowDef();
  // The finished cell definition is appended and then cleared for the next cell.
  RowDef->AddCell(CellDef);
  CellDef = TCellDef{};
}

void TParagraphWriter::EndCell() {
  // Ending a cell always finishes a paragraph, even if no text was started.
  FinishParagraph();
  Row->NextCell();
}

void TParagraphWriter::EndRow() {
  if (!Table) Table = std::make_unique<TTableParagraph>();
  // A row with no definition words gets an empty definition.
  if (!RowDef) RowDef = std::make_shared<TTableDef>();
  Row->Definition = RowDef;
  Row->KeepWithNext = Status->KeepNext;
  // The row is kept with the next one when the state says so or when any paragraph in cells 0
  // through CellCount has KeepNext; null cells are skipped.
  for (int i = 0; i <= Row->CellCount && !Row->KeepWithNext; ++i)
    if (TCellContent* cell = Row->Content(i))
      for (int k = 0; k < cell->ItemCount() && !Row->KeepWithNext; ++k)
        if (auto* paragraph = dynamic_cast<TAttributedText*>(cell->GetItem(k))) Row->KeepWithNext = paragraph->KeepNext;
  Table->AddRow(std::move(Row));
  Row = std::make_unique<TTableRow>();
  // The table stays pending until an item outside it, Finish or a new section places it.
  InTable = false;
}

void TParagraphWriter::Finish() {
  // Finish runs only once, so the later call from the destructor does nothing.
  if (finished_) return;
  finished_ = true;
  if (Started) FinishParagraph();
  InTable = false;
  PlacePendingTable();
  CloseFrame();
}

TDocumentWriter::TDocumentWriter(TCurrStatus& status) : TDocumentWriter(status, std::make_unique<TBuildDocument>()) {}

TDocumentWriter::TDocumentWriter(TCurrStatus& status, std::unique_ptr<TBuildDocument> document)
    : TParagraphWriter(status, 0, &document->Sections.front()->Content),
      Document(std::move(document)),
      Building(Document.get()) {}

void TDocumentWriter::NewSection() {
  if (Started) FinishParagraph();
  // A table or frame still waiting for the next paragraph belongs to the section it ends.
  PlacePendingTable();
  CloseFrame();
  Target = &Building->NewSection().Content;
}

}  // namespace rtf
