#pragma once
// The RTF body reader: turns the body of a document into paragraphs with
// their attribute codes, table rows, pictures, page and section numbers,
// headers, footers and sections. Its vocabulary is its published
// properties; character and paragraph state is saved at every "{" and
// brought back at its "}".
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/layout/DocPager.h"
#include "pdf/layout/DocTables.h"
#include "pdf/source/FieldComputer.h"
#include "pdf/layout/FmtText.h"
#include "pdf/source/RTFFileStruct.h"
#include "pdf/source/RtfStructs.h"

namespace pagrin {

enum TRTFTextAlignment : uint8_t { ql = 0, qr, qc, qj, qd };

// Saved on every "{" and restored on every "}".
struct TState {
  // character state
  int32_t fontNumber = 0;
  int32_t fontSize = 240;
  uint16_t style = 0;  // bit 0 bold ... 10 shadow
  uint32_t textColor = 0;
  uint32_t backColor = clNone;
  int16_t charSpacing = 0;
  int16_t textRise = 0;
  uint8_t pageNumFormat = 0, sectNumFormat = 0;
  // paragraph state
  bool keep = false, keepNext = false, pageBreakBefore = false, widowControl = false;
  int16_t lineSpacing = 0, leftIndent = 0, rightIndent = 0, firstIndent = 0, spaceBefore = 0, spaceAfter = 0;
  bool lineSpacingMultiple = false;  // \slmult1: \sl in 240ths of single spacing
  int16_t styleNumber = 0;           // \s
  bool contextualSpace = false;      // \contextualspace
  int16_t patternColorIndex = 0, backColorIndex = 0, shading = 0;
  int16_t uc = 1;
  ITabulatorarPtr tabs;
  // frame state
  TFrameProperties frame;
  // In a list item's label (\listtext) before its first character: the
  // blank LibreOffice writes there is no part of the label.
  bool labelStart = false;
  // In a list item's label group (\listtext): AbiWord writes the item's
  // text, its \par and even its cell's \cell there, after a \pard.
  bool inLabel = false;
  // In a run a recorded change deleted (\deleted): it is not printed.
  bool deleted = false;
};

class TRTFParaReader;

// An IF or "=" field over the page number or the page count ({IF {PAGE} <
// {NUMPAGES} "..." "..."}, {= {PAGE} - 1}): its result is computed for
// each page it prints on, the inner page fields replaced by that page's
// numbers, as word processors compute it. Its text breaks into lines as the
// paragraph's own words do.
class TPageFieldGraphic : public TTextGraphic {
 public:
  // The instruction's RTF, cut where its page fields stand: each piece is
  // RTF (kind 0) or a page number (1) or the page count (2).
  struct TPiece {
    std::string rtf;
    int kind = 0;
  };
  // Pieces for the field's raw instruction, none when it is no IF or "="
  // field or has no page field inside it.
  static std::vector<TPiece> PiecesOf(const std::string& instruction);
  TPageFieldGraphic(std::vector<TPiece> pieces, TFieldDepthPtr depth)
      : pieces_(std::move(pieces)), depth_(std::move(depth)) {}
  int32_t Measure(TGraphicsState& state, TTextMetricValues& metrics) override;
  void DrawText(TGraphicsState& state) override;
  bool BreaksAsText() const override { return true; }

 private:
  // The field's text on page `page` of `count`.
  const std::string& TextFor(int32_t page, int32_t count);
  std::vector<TPiece> pieces_;
  TFieldDepthPtr depth_;
  std::unique_ptr<IFieldComputer> calculator_;
  std::map<std::pair<int32_t, int32_t>, std::string> texts_;
};

// \uN: one symbol element whose stand-in is the next \uc characters.
class TUniCodeReader : public TRTFReader {
  KOR_CLASS(TUniCodeReader, TRTFReader)
 public:
  explicit TUniCodeReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  void ReadGroup(IRTFSource& source) override;
};

// The preferred picture of \shppict or the alternative of \nonshppict.
class TPictWrapReader : public TRTFReader {
  KOR_CLASS(TPictWrapReader, TRTFReader)
 public:
  explicit TPictWrapReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  TRtfPictReader* pict = nullptr;
};

// A picture in the text: its graphic drawn at the goal size and scale, the
// cropped margins clipped away.
class TPrintablePicture : public TXGraphic {
 public:
  explicit TPrintablePicture(std::unique_ptr<TXGraphic> picture) : graphic(std::move(picture)) {}
  std::unique_ptr<TXGraphic> graphic;
  int32_t scaleX = 100, scaleY = 100;
  int32_t cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
  int32_t goalWidth = 0, goalHeight = 0;

  void Draw(TGraphicsState& state, const TRect& rect) override;
  void DoDraw(TGraphicsState& state, const TRect& rect) override { Draw(state, rect); }
  bool IsEmpty() override { return !graphic || graphic->IsEmpty(); }
  int32_t GetHeight() override { return Scaled(int64_t{goalHeight} - cropTop - cropBottom, scaleY); }
  int32_t GetWidth() override { return Scaled(int64_t{goalWidth} - cropLeft - cropRight, scaleX); }
  // length x percent / 100, kept inside the range of a twips value.
  static int32_t Scaled(int64_t length, int32_t percent);
  // A new size scales the picture (a header is fitted to its page so).
  void SetHeight(int32_t value) override { scaleY = Percent(value, int64_t{goalHeight} - cropTop - cropBottom); }
  void SetWidth(int32_t value) override { scaleX = Percent(value, int64_t{goalWidth} - cropLeft - cropRight); }

 private:
  // The whole percent that scales `length` to at most `value`.
  static int32_t Percent(int32_t value, int64_t length) {
    if (length <= 0) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{std::max(value, 0)} * 100 / length, 0, 1 << 20));
  }
};

class TRTFParaReader : public TRTFReader {
  KOR_CLASS(TRTFParaReader, TRTFReader)
 public:
  explicit TRTFParaReader(kor::TObject* owner = nullptr);
  ~TRTFParaReader() override;
  // `dataObject` is the fields' (none in a conversion); `depth` the count of
  // nested fields the reader shares, a new one when none is given.
  void Setup(TRTFFileDocHeader* header, kor::IDispatch* dataObject, TTextDocument* document,
             TFieldDepthPtr depth = nullptr);

  // Hands a finished paragraph to the cell or to AppendParagraph.
  virtual void AddParagraph(std::unique_ptr<TParagraph> paragraph);
  virtual void AppendParagraph(std::unique_ptr<TParagraph> paragraph) = 0;
  void EndParagraph(bool pageBreak);
  void NewParagraph();
  TTextParagraph& Paragraph() { return *paragraph_; }
  TState& State() { return state_; }
  kor::IDispatch* DataObject() const { return dataObject_; }
  const TFieldDepthPtr& Depth() const { return depth_; }
  // The header's colour and font tables; the header holds a reference to a table set here.
  virtual TColorTableReader* GetColorTable() const;
  virtual void SetColorTable(TColorTableReader* table);
  virtual TRtfFontTableReader* GetFontTable() const;
  virtual void SetFontTable(TRtfFontTableReader* table);
  // Adds a picture made from a picture reader; false when the kind makes none.
  bool MakePicture(TRtfPictReader& pict);
  // MakePicture, or false with the reason in the log for a picture that
  // cannot be read.
  bool MakePictureOrLog(TRtfPictReader& pict);

  void GroupOpened() override;
  void GroupClosed() override;
  bool UnknownWord(IRTFSource& source) override;
  void HandleToken(IRTFSource& source) override;
  void ClearText() override {}

  // The published words' setters.
  void SetAbsw(int32_t n) { state_.frame.pos.width = Short(n); }
  void SetAbsh(int32_t n) { state_.frame.pos.height = Short(n); }
  void SetPosx(int32_t n) { state_.frame.pos.x = Short(n); }
  void SetPosy(int32_t n) { state_.frame.pos.y = Short(n); }
  void SetPosnegx(int32_t n) { state_.frame.pos.x = Short(-int64_t{n}); }
  void SetPosnegy(int32_t n) { state_.frame.pos.y = Short(-int64_t{n}); }
  void SetVframe(int v) { state_.frame.pos.vertRef = static_cast<uint8_t>(v); }
  void SetHframe(int v) { state_.frame.pos.horzRef = static_cast<uint8_t>(v); }
  void SetRelXPos(int v) { state_.frame.pos.xKind = static_cast<uint8_t>(v); }
  void SetRelYPos(int v) { state_.frame.pos.yKind = static_cast<uint8_t>(v); }
  void SetNowrap(bool v) { state_.frame.noWrap = v; }
  void SetOverlay(bool v) { state_.frame.overlay = v; }
  void SetPar(int32_t) { EndParagraph(false); }
  void SetPard(int32_t);
  void SetIntbl(bool v) { inTable_ = v; }
  void SetKeep(bool v) { state_.keep = v; }
  void SetKeepn(bool v) { state_.keepNext = v; }
  void SetNowidctlpar(int32_t) { state_.widowControl = false; }
  void SetWidctlpar(bool v) { state_.widowControl = v; }
  void SetPagebb(bool v) { state_.pageBreakBefore = v; }
  void SetAlignment(int v) { alignment_ = static_cast<uint8_t>(v); }
  void SetFi(int32_t n) { state_.firstIndent = Short(n); }
  void SetLi(int32_t n) { state_.leftIndent = Short(n); }
  void SetRi(int32_t n) { state_.rightIndent = Short(n); }
  void SetSb(int32_t n) { state_.spaceBefore = Short(n); }
  void SetSa(int32_t n) { state_.spaceAfter = Short(n); }
  void SetS(int32_t n) { state_.styleNumber = Short(n); }
  void SetContextualspace(bool v) { state_.contextualSpace = v; }
  // \sl is at least or exactly its twips until a \slmult1 after it makes
  // it a multiple of single spacing (\sl276\slmult1 is 1,15 lines).
  void SetSl(int32_t n) {
    state_.lineSpacing = Short(n == 1000 ? 0 : n);
    state_.lineSpacingMultiple = false;
  }
  void SetSlmult(int32_t n) { state_.lineSpacingMultiple = n != 0; }
  void SetPlain(int32_t);
  void SetB(int32_t n) { StyleBit(0, n); }
  void SetI(int32_t n) { StyleBit(1, n); }
  // Every kind of underline (double, dotted, dashed, thick, wavy) draws the
  // one underline; a word underline leaves the blanks out.
  void SetUl(int32_t n) {
    StyleBit(2, n);
    StyleBit(11, 0);
  }
  void SetUlw(int32_t n) {
    StyleBit(2, n);
    StyleBit(11, n);
  }
  void SetStrike(int32_t n) { StyleBit(3, n); }
  void SetOutl(int32_t n) { StyleBit(4, n); }
  void SetCaps(int32_t n) { StyleBit(5, n); }
  void SetScaps(int32_t n) { StyleBit(6, n); }
  void SetV(int32_t n) { StyleBit(7, n); }
  void SetShad(int32_t n) { StyleBit(10, n); }
  void SetUlnone(int32_t) {
    StyleBit(2, 0);
    StyleBit(11, 0);
  }
  void SetSub(int32_t);
  void SetSuper(int32_t);
  void SetNosupersub(int32_t);
  // Half-points as twips; a parameter at the end of the range saturates.
  void SetUp(int32_t n) { SetRise(static_cast<int32_t>(std::clamp<int64_t>(int64_t{-10} * n, INT16_MIN, INT16_MAX))); }
  void SetDn(int32_t n) { SetRise(static_cast<int32_t>(std::clamp<int64_t>(int64_t{10} * n, INT16_MIN, INT16_MAX))); }
  void SetExpndtw(int32_t n);
  // Quarter points as twips; a parameter at the end of the range saturates.
  void SetExpnd(int32_t n) {
    SetExpndtw(static_cast<int32_t>(std::clamp<int64_t>(int64_t{5} * n, INT32_MIN, INT32_MAX)));
  }
  void SetF(int32_t n);
  void SetFs(int32_t n);
  void SetCf(int32_t n);
  void SetCb(int32_t n);
  void SetIgnored(int32_t) {}
  void SetUc(int32_t n) { state_.uc = Short(n); }
  void SetPageNumFormat(int v) { state_.pageNumFormat = static_cast<uint8_t>(v); }
  void SetSectNumFormat(int v) { state_.sectNumFormat = static_cast<uint8_t>(v); }
  void SetChpgn(int32_t);
  void SetSectnum(int32_t);
  void SetNumpages(int32_t);
  void SetBrdrseg(int v) { borderSegment_ = v; }
  void SetBrdrk(int v) { rowDef_.border[borderSegment_].kind = static_cast<uint8_t>(v); }
  // A border is no narrower than nothing, nor nearer to its text.
  void SetBrdrw(int32_t n) { rowDef_.border[borderSegment_].width = Short(std::max(n, 0)); }
  void SetBrsp(int32_t n) { rowDef_.border[borderSegment_].spacing = Short(std::max(n, 0)); }
  void SetBrdrcf(int32_t n) { rowDef_.border[borderSegment_].colorIndex = Short(n); }
  void SetCfpat(int32_t n) { state_.patternColorIndex = Short(n); }
  void SetCbpat(int32_t n) { state_.backColorIndex = Short(n); }
  void SetShading(int32_t n) { state_.shading = Short(n); }
  void SetTablead(int v) { tabLeader_ = static_cast<uint8_t>(v); }
  void SetTabkind(int v) { tabKind_ = static_cast<uint8_t>(v); }
  void SetTx(int32_t n);
  void SetTab(int32_t) {
    if (!state_.deleted) paragraph_->AppendTab();
  }
  void SetClmgf(bool v) { rowDef_.cellMergeFirst = v; }
  void SetClmrg(bool v) { rowDef_.cellMerge = v; }
  void SetClvmgf(bool v) { rowDef_.cellVMergeFirst = v; }
  void SetClvmrg(bool v) { rowDef_.cellVMerge = v; }
  void SetCellalign(int v) { rowDef_.cellAlign = static_cast<uint8_t>(v); }
  void SetCellpat(int v) { rowDef_.cellPattern = static_cast<uint8_t>(v); }
  void SetClshdng(int32_t n) { rowDef_.cellShading = Short(n); }
  void SetClcbpat(int32_t n) { rowDef_.cellBackColorIndex = Short(n); }
  void SetClcfpat(int32_t n) { rowDef_.cellPatternColorIndex = Short(n); }
  void SetCellflow(int v) { rowDef_.cellFlow = static_cast<uint8_t>(v); }
  void SetCellx(int32_t n);
  void SetTrowd(int32_t);
  void SetTrhdr(bool v) { rowDef_.rowHeader = v; }
  void SetTrgaph(int32_t n) { rowDef_.rowGap = Short(n); }
  void SetTrpaddl(int32_t n) {
    rowDef_.rowPaddingLeft = Short(n);
    rowDef_.rowPadLeft.Set(n);
  }
  void SetTrpaddr(int32_t n) { rowDef_.rowPadRight.Set(n); }
  void SetTrpaddfl(int32_t n) { rowDef_.rowPadLeft.unit = Short(n); }
  void SetTrpaddfr(int32_t n) { rowDef_.rowPadRight.unit = Short(n); }
  void SetTrpaddt(int32_t n) { rowDef_.rowPadTop.Set(n); }
  void SetTrpaddb(int32_t n) { rowDef_.rowPadBottom.Set(n); }
  void SetTrpaddft(int32_t n) { rowDef_.rowPadTop.unit = Short(n); }
  void SetTrpaddfb(int32_t n) { rowDef_.rowPadBottom.unit = Short(n); }
  // Word and LibreOffice write a cell's left padding as \clpadt (and its
  // top padding as \clpadl), and each word processor reads them so.
  void SetClpadt(int32_t n) { rowDef_.cellPadLeft.Set(n); }
  void SetClpadft(int32_t n) { rowDef_.cellPadLeft.unit = Short(n); }
  void SetClpadr(int32_t n) { rowDef_.cellPadRight.Set(n); }
  void SetClpadfr(int32_t n) { rowDef_.cellPadRight.unit = Short(n); }
  // ... and its top padding as \clpadl.
  void SetClpadl(int32_t n) { rowDef_.cellPadTop.Set(n); }
  void SetClpadfl(int32_t n) { rowDef_.cellPadTop.unit = Short(n); }
  void SetClpadb(int32_t n) { rowDef_.cellPadBottom.Set(n); }
  void SetClpadfb(int32_t n) { rowDef_.cellPadBottom.unit = Short(n); }
  void SetTblind(int32_t n) { rowDef_.rowIndent = Short(n); }
  void SetTblindtype(int32_t n) { rowDef_.rowIndentType = Short(n); }
  void SetRowJust(int v) { rowDef_.rowJust = static_cast<uint8_t>(v); }
  void SetTrleft(int32_t n) { rowDef_.rowLeft = Short(n); }
  void SetTrrh(int32_t n) { rowDef_.rowHeight = Short(n); }
  void SetTrkeep(bool v) { rowDef_.rowKeep = v; }
  void SetRow(int32_t);
  void SetCell(int32_t);
  void SetLine(int32_t) {
    if (!state_.deleted) paragraph_->AppendLineBreak();
  }
  void SetPage(int32_t) { EndParagraph(true); }
  void SetParid(int32_t n) { paragraph_->paragraphId = static_cast<uint16_t>(n); }

  TUniCodeReader* u = nullptr;

 protected:
  struct TBorderEntry {
    uint8_t kind = 0;
    int16_t width = 0, colorIndex = 0, spacing = 0;
  };
  uint32_t ColorOf(int32_t index) const;
  void StyleBit(int bit, int32_t n);
  void SetRise(int32_t n);
  void ResetBorders(int from, int to);
  void ClearCellState();
  void CopyParagraphState(TTextParagraph& p) const;
  void SideFromEntry(TBorderElement& side, const TBorderEntry& entry) const;
  // A padding as a writer gives it: its twips and the unit word after or
  // before them (\trpaddfl3, \clpadft3: twips; 0: none, the gap holds).
  struct TPadding {
    int16_t value = 0, unit = -1;  // -1: no unit word
    bool given = false;
    void Set(int32_t n) {
      value = Short(std::max(n, 0));
      given = true;
    }
    // Its twips, -1 where there is none.
    int16_t Twips() const { return unit == 0 || (!given && unit != 3) ? int16_t{-1} : value; }
  };
  // The row definition being read: a nested table's definition is read in
  // a group of its own, in place of the outer table's until it closes.
  struct TRowDefinition {
    std::shared_ptr<TTableDef> tableDef;
    TBorderEntry border[20];
    int16_t previousCellEdge = 0;
    bool cellMergeFirst = false, cellMerge = false, cellVMergeFirst = false, cellVMerge = false;
    uint8_t cellAlign = 0, cellFlow = 0, cellPattern = 0;
    int16_t cellShading = -1, cellBackColorIndex = -1, cellPatternColorIndex = -1;
    TPadding cellPadLeft, cellPadRight, rowPadLeft, rowPadRight;
    TPadding cellPadTop, cellPadBottom, rowPadTop, rowPadBottom;
    int16_t rowGap = 0, rowPaddingLeft = 0, rowIndent = 0, rowIndentType = 0, rowLeft = 0, rowHeight = 0;
    uint8_t rowJust = 0;
    bool rowKeep = false, rowHeader = false;
  };
  TRowDefinition SaveRowDefinition() const;
  void RestoreRowDefinition(const TRowDefinition& saved);
  // Gives the table definition the row state read since \trowd.
  void FinishTableDefinition();
  // The row of the table nested `level` deep (\itap, from 2) in the cell
  // being read one level up.
  TTableRow& NestedRow(int32_t level);
  // Reads RTF text (a field's or a shape's result) as body text, as a group.
  void ReadResultText(const std::string& rtf);
  // Computes a field's new result, with a calculator made at the first field.
  void CalculateField(TRTFFieldReader& field);
  // A drawing object in the paragraph, or the shape's result as text when
  // its properties make none.
  void AddShape(TRTFShapeReader& shape);

  TRTFFileDocHeader* header_ = nullptr;
  TTextDocument* document_ = nullptr;
  kor::IDispatch* dataObject_ = nullptr;
  std::unique_ptr<IFieldComputer> calculator_;
  TState state_;
  std::vector<TState> stack_;
  // What a paragraph's \pard resets outside TState, saved with it at every
  // "{": a label group's \pard ({\listtext\pard ...}) ends with its group,
  // and the item stays in its table cell.
  struct TParagraphPlace {
    uint8_t alignment = 0;
    bool inTable = false;
    int32_t nestLevel = 1;
    TBorderEntry borders[4];
  };
  TParagraphPlace Place() const;
  std::vector<TParagraphPlace> placeStack_;
  std::unique_ptr<TTextParagraph> paragraph_;
  ITabulatorarPtr defaultTabs_ = std::make_shared<TTabs>(720);
  std::unique_ptr<TTableRow> row_;
  // The row definition being read, saved whole while a nested table's is.
  TRowDefinition rowDef_;
  bool pictureFailed_ = false;
  int borderSegment_ = 0;
  IBorderDefinitionPtr borders_ = DefaultBorderDefinition();
  int32_t fieldCounter_ = 0;
  uint8_t alignment_ = ql;
  uint8_t tabLeader_ = 0, tabKind_ = 0;
  bool inTable_ = false;
  // \itap: 2 for a paragraph of a table nested in a cell.
  int32_t nestLevel_ = 1;
  // The rows being read of the tables nested in one another, from level 2.
  std::vector<std::unique_ptr<TTableRow>> nestedRows_;
  // The outer table's definition while a nested one's is read, and the
  // depth of the group that reads it.
  std::optional<TRowDefinition> outerDefinition_;
  size_t nestedDefinitionDepth_ = 0;
  TFieldDepthPtr depth_ = std::make_shared<TFieldDepth>();
};

// Reads a header or a footer into a paragraph text.
class TRTFDestReader : public TRTFParaReader {
  KOR_CLASS(TRTFDestReader, TRTFParaReader)
 public:
  explicit TRTFDestReader(kor::TObject* owner = nullptr) : TRTFParaReader(owner) {}
  void AppendParagraph(std::unique_ptr<TParagraph> paragraph) override;
  void ReadInto(IRTFSource& source, TParagraphText& text);

 private:
  TParagraphText* target_ = nullptr;
};

// Reads the whole body into the document's sections.
class TRTFFileReader : public TRTFParaReader {
  KOR_CLASS(TRTFFileReader, TRTFParaReader)
 public:
  explicit TRTFFileReader(kor::TObject* owner = nullptr) : TRTFParaReader(owner) {}
  static kor::TRef<TRTFFileReader> Create(TTextDocument& document, kor::IDispatch* dataObject,
                                          TRTFFileDocHeader& header, TFieldDepthPtr depth = nullptr);

  void AppendParagraph(std::unique_ptr<TParagraph> paragraph) override;
  bool UnknownWord(IRTFSource& source) override;
  virtual void SetSectionPart(int kind, std::unique_ptr<TParagraphText> text);
  void ReadBody(IRTFSource& source);

 private:
  void ReadHeaderFooter(IRTFSource& source, int kind);
  void StartSection();
  void CopySettings(TTextSection& section);
  TTextSection* section_ = nullptr;
};

// Reads a destination group into `text`, starting from the calling reader's
// state and sharing its count of nested fields.
void ReadDestination(IRTFSource& source, TRTFReader* caller, TRTFFileDocHeader& header, TParagraphText& text,
                     TTextDocument& document, kor::IDispatch* dataObject);

// Fills the document from a conversion chain whose last link offers
// IHeaderSource; fields left in the body are computed with `dataObject`.
void ReadDocument(IRTFSource& chain, kor::IDispatch* dataObject, TTextDocument& document);

}  // namespace pagrin
