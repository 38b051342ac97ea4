/*
 * Turns the token stream of an RTF body into a text document of sections, paragraphs, table rows,
 * pictures, shapes and field results. TRTFParaReader keeps the current character and paragraph
 * state in state_. It pushes that state on each group open and restores it on each group close.
 * The published table sends each control word to a setter. UnknownWord takes the words that need a
 * whole group read. TRTFFileReader adds sections and header and footer texts on top of it. A
 * header reader with Setup must come before any reading, and ReadDocument needs a chain that also
 * implements IHeaderSource.
 */
#include "pdf/source/RtfFile.h"

#include <algorithm>
#include <cctype>

#include "library/files/KorLog.h"
#include "pdf/layout/docposobj.h"
#include "pdf/print/PdfPicture.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace pagrin {

namespace {

// Each type lists control words whose place in the list is the value handed to the setter, so the
// word itself selects the case: \qc, third in the list, gives 2.
const kor::TEnumType kAlignment{"TRTFTextAlignment", {"ql", "qr", "qc", "qj", "qd"}, 0};
const kor::TEnumType kVframe{"TRTFVframe", {"pvpara", "pvmrg", "pvpg"}, 0};
const kor::TEnumType kHframe{"TRTFHframe", {"phcol", "phmrg", "phpg"}, 0};
// The zero values carry underscores, so no control word names them.
const kor::TEnumType kRelXPos{"TRTFRelXPos", {"_posx_", "posxl", "posxc", "posxr", "posxi", "posxo"}, 0};
const kor::TEnumType kRelYPos{"TRTFRelYPos",
                              {"_posy_", "posyt", "posyc", "posyb", "posyil", "posyin", "posyout"}, 0};
const kor::TEnumType kPageNumFormat{"TRTFPageNumFormat",
                                    {"_pgn_", "pgndec", "pgnucrm", "pgnlcrm", "pgnucltr", "pgnlcltr"}, 0};
const kor::TEnumType kSectNumFormat{
    "TRTFSectNumFormat", {"_sectn_", "sectndec", "sectnucrm", "sectnlcrm", "sectnucltr", "sectnlcltr"}, 0};
const kor::TEnumType kBorderSegment{
    "TRTFbrdrseg",
    {"brdrnil", "brdrl", "brdrt", "brdrr", "brdrb", "brdrbtw", "brdrbar", "box", "trbrdrl", "trbrdrt", "trbrdrr",
     "trbrdrb", "trbrdrh", "trbrdrv", "clbrdrl", "clbrdrt", "clbrdrr", "clbrdrb", "cldglu", "cldgll"},
    0};
const kor::TEnumType kBorderKind{
    "TRTFbrdrk",
    {"brdrs", "brdrth", "brdrsh", "brdrdb", "brdrdot", "brdrdash", "brdrhair", "brdrinset", "brdrdashsm",
     "brdrdashd", "brdrdashdd", "brdrtriple", "brdrtnthsg", "brdrthtnsg", "brdrtnthtnsg", "brdrtnthmg", "brdrthtnmg",
     "brdrtnthtnmg", "brdrtnthlg", "brdrthtnlg", "brdrtnthtnlg", "brdrwavy", "brdrwavydb", "brdrdashdotstr",
     "brdremboss", "brdrengrave", "brdroutset", "brdrnone"},
    0};
const kor::TEnumType kTablead{"TRTFTablead", {"_tl_", "tldot", "tlmdot", "tlhyph", "tlul", "tlth", "tleq"}, 0};
const kor::TEnumType kTabkind{"TRTFTabkind", {"_tq_", "tqr", "tqc", "tqdec"}, 0};
const kor::TEnumType kCellAlign{"TRTFCellalign", {"clvertalt", "clvertalc", "clvertalb"}, 0};
const kor::TEnumType kCellPattern{
    "TRTFcellpat",
    {"clbgnull", "clbghoriz", "clbgvert", "clbgfdiag", "clbgbdiag", "clbgcross", "clbgdcross", "clbgdkhor",
     "clbgdkvert", "clbgdkfdiag", "clbgdkbdiag", "clbgdkcross", "clbgdkdcross"},
    0};
const kor::TEnumType kCellFlow{"TRTFCellFlow", {"cltxlrtb", "cltxtbrl", "cltxbtlr", "cltxlrtbv", "cltxtbrlv"}, 0};
const kor::TEnumType kRowJust{"TRTFRowJust", {"trql", "trqr", "trqc"}, 0};

// Segments of the border table.
enum : int { segLeft = 1, segTop = 2, segRight = 3, segBottom = 4, segRowLeft = 8, segRowTop = 9, segRowRight = 10,
             // These numbers are places in kBorderSegment: segLeft 1 is "brdrl", segRowLeft 8 is
             // "trbrdrl" and segCellLeft 14 is "clbrdrl". The numbers 1 to 4 are a paragraph's
             // sides, 8 to 11 a row's and 14 to 17 a cell's.
             segRowBottom = 11, segCellLeft = 14, segCellTop = 15, segCellRight = 16, segCellBottom = 17 };


}  // namespace

// These readers publish no control words of their own. TPictWrapReader publishes only its pict
// member, which its group's \pict fills.
KOR_PUBLISH(TUniCodeReader) {}
KOR_PUBLISH(TPictWrapReader) { p.Property("pict", &TPictWrapReader::pict); }
KOR_PUBLISH(TRTFDestReader) {}
KOR_PUBLISH(TRTFFileReader) {}

// Maps every control word the paragraph reader applies to a write-only setter or an enumeration. A
// word missing here reaches UnknownWord instead. Several words share one setter, so they act
// alike.
KOR_PUBLISH(TRTFParaReader) {
  using R = TRTFParaReader;
  p.WriteOnly("absw", &R::SetAbsw);
  p.WriteOnly("absh", &R::SetAbsh);
  p.WriteOnly("posx", &R::SetPosx);
  p.WriteOnly("posy", &R::SetPosy);
  p.WriteOnly("posnegx", &R::SetPosnegx);
  p.WriteOnly("posnegy", &R::SetPosnegy);
  p.Enumeration("Vframe", nullptr, &R::SetVframe, kVframe);
  p.Enumeration("Hframe", nullptr, &R::SetHframe, kHframe);
  p.Enumeration("RelXPos", nullptr, &R::SetRelXPos, kRelXPos);
  p.Enumeration("RelYPos", nullptr, &R::SetRelYPos, kRelYPos);
  p.WriteOnly("nowrap", &R::SetNowrap);
  p.WriteOnly("overlay", &R::SetOverlay);
  p.WriteOnly("par", &R::SetPar);
  p.WriteOnly("pard", &R::SetPard);
  p.WriteOnly("intbl", &R::SetIntbl);
  p.WriteOnly("keep", &R::SetKeep);
  p.WriteOnly("keepn", &R::SetKeepn);
  p.WriteOnly("nowidctlpar", &R::SetNowidctlpar);
  p.WriteOnly("widctlpar", &R::SetWidctlpar);
  p.WriteOnly("pagebb", &R::SetPagebb);
  p.Enumeration("Alignment", nullptr, &R::SetAlignment, kAlignment);
  p.WriteOnly("fi", &R::SetFi);
  p.WriteOnly("li", &R::SetLi);
  p.WriteOnly("ri", &R::SetRi);
  p.WriteOnly("sb", &R::SetSb);
  p.WriteOnly("sa", &R::SetSa);
  p.WriteOnly("s", &R::SetS);
  p.WriteOnly("contextualspace", &R::SetContextualspace);
  p.WriteOnly("sl", &R::SetSl);
  p.WriteOnly("slmult", &R::SetSlmult);
  p.WriteOnly("plain", &R::SetPlain);
  p.WriteOnly("b", &R::SetB);
  p.WriteOnly("caps", &R::SetCaps);
  p.WriteOnly("cb", &R::SetCb);
  p.WriteOnly("cf", &R::SetCf);
  p.WriteOnly("expndtw", &R::SetExpndtw);
  p.WriteOnly("expnd", &R::SetExpnd);
  p.WriteOnly("f", &R::SetF);
  p.WriteOnly("fs", &R::SetFs);
  p.WriteOnly("i", &R::SetI);
  p.WriteOnly("outl", &R::SetOutl);
  p.WriteOnly("scaps", &R::SetScaps);
  p.WriteOnly("shad", &R::SetShad);
  p.WriteOnly("strike", &R::SetStrike);
  // \striked, the double strike, is drawn as a single strike.
  p.WriteOnly("striked", &R::SetStrike);
  p.WriteOnly("chcbpat", &R::SetIgnored);
  p.WriteOnly("chcfpat", &R::SetIgnored);
  p.WriteOnly("sub", &R::SetSub);
  p.WriteOnly("super", &R::SetSuper);
  p.WriteOnly("nosupersub", &R::SetNosupersub);
  p.WriteOnly("ul", &R::SetUl);
  // Every underline style is read as the plain underline, with its parameter passed on unchanged.
  for (const char* kind : {"uld", "uldash", "uldashd", "uldashdd", "uldb", "ulth", "ulwave", "ulhwave", "ululdbwave",
                           "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulldash", "ulthldash"})
    p.WriteOnly(kind, &R::SetUl);
  p.WriteOnly("ulw", &R::SetUlw);
  p.WriteOnly("ulnone", &R::SetUlnone);
  p.WriteOnly("up", &R::SetUp);
  p.WriteOnly("dn", &R::SetDn);
  p.WriteOnly("v", &R::SetV);
  // \highlight takes the same colour-table lookup as \cb and sets the background colour.
  p.WriteOnly("highlight", &R::SetCb);
  p.WriteOnly("uc", &R::SetUc).Default(1);
  p.Property("u", &R::u);
  p.Enumeration("PageNumFormat", nullptr, &R::SetPageNumFormat, kPageNumFormat);
  p.Enumeration("SectNumFormat", nullptr, &R::SetSectNumFormat, kSectNumFormat);
  p.WriteOnly("chpgn", &R::SetChpgn);
  p.WriteOnly("sectnum", &R::SetSectnum);
  p.WriteOnly("numpages", &R::SetNumpages);
  p.Enumeration("brdrseg", nullptr, &R::SetBrdrseg, kBorderSegment);
  p.Enumeration("brdrk", nullptr, &R::SetBrdrk, kBorderKind);
  p.WriteOnly("brdrw", &R::SetBrdrw);
  p.WriteOnly("brsp", &R::SetBrsp);
  p.WriteOnly("brdrcf", &R::SetBrdrcf);
  p.WriteOnly("cfpat", &R::SetCfpat);
  p.WriteOnly("cbpat", &R::SetCbpat);
  p.WriteOnly("shading", &R::SetShading);
  p.Enumeration("Tablead", nullptr, &R::SetTablead, kTablead);
  p.Enumeration("Tabkind", nullptr, &R::SetTabkind, kTabkind);
  p.WriteOnly("tx", &R::SetTx);
  p.WriteOnly("tb", &R::SetIgnored);
  p.WriteOnly("tab", &R::SetTab);
  p.WriteOnly("clmgf", &R::SetClmgf);
  p.WriteOnly("clmrg", &R::SetClmrg);
  p.WriteOnly("clvmgf", &R::SetClvmgf);
  p.WriteOnly("clvmrg", &R::SetClvmrg);
  p.Enumeration("cellalign", nullptr, &R::SetCellalign, kCellAlign);
  p.Enumeration("cellpat", nullptr, &R::SetCellpat, kCellPattern);
  p.WriteOnly("clshdng", &R::SetClshdng);
  p.WriteOnly("clcbpat", &R::SetClcbpat);
  p.WriteOnly("clcfpat", &R::SetClcfpat);
  p.Enumeration("cellflow", nullptr, &R::SetCellflow, kCellFlow);
  p.WriteOnly("cellx", &R::SetCellx);
  p.WriteOnly("trowd", &R::SetTrowd);
  p.WriteOnly("trhdr", &R::SetTrhdr);
  p.WriteOnly("trgaph", &R::SetTrgaph);
  p.WriteOnly("trpaddl", &R::SetTrpaddl);
  p.WriteOnly("trpaddr", &R::SetTrpaddr);
  p.WriteOnly("trpaddfl", &R::SetTrpaddfl);
  p.WriteOnly("trpaddfr", &R::SetTrpaddfr);
  p.WriteOnly("trpaddt", &R::SetTrpaddt);
  p.WriteOnly("trpaddb", &R::SetTrpaddb);
  p.WriteOnly("trpaddft", &R::SetTrpaddft);
  p.WriteOnly("trpaddfb", &R::SetTrpaddfb);
  p.WriteOnly("clpadt", &R::SetClpadt);
  p.WriteOnly("clpadft", &R::SetClpadft);
  p.WriteOnly("clpadr", &R::SetClpadr);
  p.WriteOnly("clpadfr", &R::SetClpadfr);
  p.WriteOnly("clpadl", &R::SetClpadl);
  p.WriteOnly("clpadfl", &R::SetClpadfl);
  p.WriteOnly("clpadb", &R::SetClpadb);
  p.WriteOnly("clpadfb", &R::SetClpadfb);
  p.WriteOnly("tblind", &R::SetTblind);
  p.WriteOnly("tblindtype", &R::SetTblindtype);
  p.Enumeration("RowJust", nullptr, &R::SetRowJust, kRowJust);
  p.WriteOnly("trleft", &R::SetTrleft);
  p.WriteOnly("trrh", &R::SetTrrh);
  p.WriteOnly("trkeep", &R::SetTrkeep);
  p.WriteOnly("row", &R::SetRow);
  p.WriteOnly("cell", &R::SetCell);
  p.WriteOnly("line", &R::SetLine);
  p.WriteOnly("page", &R::SetPage);
  p.WriteOnly("parid", &R::SetParid);
}

// ---------------------------------------------------------------------------
// TUniCodeReader

void TUniCodeReader::ReadGroup(IRTFSource& source) {
  auto* owner = dynamic_cast<TRTFParaReader*>(Owner());
  const TRTFSymbolDescriptor& word = source.CurrentToken();
  // Negative parameters stand for the codes above 32767.
  const char16_t code = static_cast<char16_t>(static_cast<uint16_t>(word.HasParam ? word.Param : 0));
  std::string fallback;
  const int count = owner ? owner->State().uc : 1;
  try {
    for (int i = 0; i < count; ++i) {
      // When the source runs out midway, ERtfSourceEnded is caught below. The fallback keeps what
      // was read so far.
      TRTFSymbolDescriptor& token = source.NextToken();
      if (token.Kind == rtGroupOpen || token.Kind == rtGroupClose) {
        source.UngetToken(token);  // the stand-in ends with its group
        break;
      }
      if (token.Kind == rtChar) fallback += static_cast<char>(token.CharCode & 0xFF);
    }
  } catch (const ERtfSourceEnded&) {
  }
  if (!owner || owner->State().deleted) return;
  // A character that code page 1252 holds is text like any other (writers
  // give "?" as the euro sign's stand-in, LibreOffice every letter beyond
  // ASCII as \u); only the others need a symbol and its stand-in.
  const unsigned char byte = kor::UnicodeToWin1252(code, 0);
  if (byte == 0xAD) {
    // A soft hyphen shows only where the line breaks.
    owner->Paragraph().AppendOptionalHyphen();
  } else if (byte >= 32) {
    const char text = static_cast<char>(byte);
    owner->Paragraph().AppendText(&text, 1);
  } else {
    owner->Paragraph().AddGraphic(std::make_unique<TUniCodeSymbolGraphic>(code, fallback));
  }
}

// ---------------------------------------------------------------------------
// TPrintablePicture

int32_t TPrintablePicture::Scaled(int64_t length, int32_t percent) {
  // The length is scaled by a percentage in 64 bits, so the product cannot overflow: 2880 twips at
  // 50 gives 1440.
  const int64_t value = length * percent / 100;
  // The limit is 2^28, 268435456. A position plus a scaled length can then still fit in 32 bits.
  constexpr int64_t kLimit = 1 << 28;  // far beyond any page, and room to add positions
  return static_cast<int32_t>(std::clamp<int64_t>(value, -kLimit, kLimit));
}

void TPrintablePicture::Draw(TGraphicsState& state, const TRect& rect) {
  // A picture whose graphic failed to load draws nothing and leaves the state untouched.
  if (!graphic) return;
  const int32_t x = rect.left, y = rect.top;
  // The save and restore bracket the clip rectangle, so it does not outlast this picture.
  state.SaveState();
  // The clip is the picture's shown size. The cropped margins, drawn outside it, are cut away.
  state.SetClipRect(TRect{x, y, x + GetWidth(), y + GetHeight()});
  // The image is shifted up and left by the scaled crop and stretched to the scaled goal size. A
  // crop of 144 twips at 50 percent moves it 72 twips left of x.
  const int32_t left = x - Scaled(cropLeft, scaleX), top = y - Scaled(cropTop, scaleY);
  state.StretchDraw(TRect{left, top, left + Scaled(goalWidth, scaleX), top + Scaled(goalHeight, scaleY)},
                    graphic.get());
  state.RestoreState();
}

// ---------------------------------------------------------------------------
// TRTFParaReader

TRTFParaReader::TRTFParaReader(kor::TObject* owner)
    : TRTFReader(owner), paragraph_(std::make_unique<TTextParagraph>()) {
  // A fresh table definition and an empty row exist from the start, so a \cell before any \trowd
  // still has a row to fill.
  rowDef_.tableDef = std::make_shared<TTableDef>();
  row_ = std::make_unique<TTableRow>(rowDef_.tableDef);
}

TRTFParaReader::~TRTFParaReader() = default;

// Must run before reading. It ties the reader to the header that owns the font and colour tables,
// the data object for fields and the document that takes shapes' text.
void TRTFParaReader::Setup(TRTFFileDocHeader* header, kor::IDispatch* dataObject, TTextDocument* document,
                           TFieldDepthPtr depth) {
  header_ = header;
  dataObject_ = dataObject;
  document_ = document;
  // A null depth keeps the reader's current depth object, so callers without one can pass nullptr.
  if (depth) depth_ = std::move(depth);
  // The first text uses the document's default font, \deff.
  if (header_) state_.fontNumber = header_->deff;
  // The first paragraph is made only now, so it picks up the default font.
  NewParagraph();
}

// The tables belong to the header. A reader without a header has none.
TColorTableReader* TRTFParaReader::GetColorTable() const { return header_ ? header_->colortbl : nullptr; }

namespace {

// The header holds one reference to each of its tables.
template <typename T>
void ReplaceTable(T*& slot, T* table) {
  // Handing back the table the slot already holds changes nothing. Otherwise the new table gains a
  // reference before the old one is released, so the slot keeps exactly one reference, and null
  // empties it.
  if (slot == table) return;
  if (table) table->AddRef();
  T* old = slot;
  slot = table;
  kor::ReleaseObject(old);
}

}  // namespace

void TRTFParaReader::SetColorTable(TColorTableReader* table) {
  if (header_) ReplaceTable(header_->colortbl, table);
}

TRtfFontTableReader* TRTFParaReader::GetFontTable() const { return header_ ? header_->fonttbl : nullptr; }

void TRTFParaReader::SetFontTable(TRtfFontTableReader* table) {
  if (header_) ReplaceTable(header_->fonttbl, table);
}

uint32_t TRTFParaReader::ColorOf(int32_t index) const {
  TColorTableReader* table = GetColorTable();
  // Without a colour table, index 0 is colour 0 and every other index is clNone, as it is for an
  // index outside a table.
  if (!table) return index == 0 ? 0 : clNone;
  return table->ColorOf(index);
}

void TRTFParaReader::StyleBit(int bit, int32_t n) {
  // Only the low byte of the parameter counts: \b and \b1 switch the bit on, \b0 and \b256 switch
  // it off. The state and the paragraph's current run change together.
  const bool on = (n & 0xFF) != 0;
  if (on)
    state_.style = static_cast<uint16_t>(state_.style | (1u << bit));
  else
    state_.style = static_cast<uint16_t>(state_.style & ~(1u << bit));
  paragraph_->SetStyleBit(bit, on);
}

void TRTFParaReader::SetRise(int32_t n) {
  state_.textRise = Short(n);
  paragraph_->SetTextRise(state_.textRise);
}

void TRTFParaReader::SetExpndtw(int32_t n) {
  // Spacing beyond what a character can have is damage, and none, as
  // LibreOffice shows it: the text stays readable.
  state_.charSpacing = n < INT16_MIN || n > INT16_MAX ? int16_t{0} : static_cast<int16_t>(n);
  paragraph_->SetCharSpacing(state_.charSpacing);
}

void TRTFParaReader::SetF(int32_t n) {
  // A negative font number is ignored, and the current font stays.
  if (n < 0) return;
  state_.fontNumber = n;
  paragraph_->SetFontNumber(n);
}

void TRTFParaReader::SetFs(int32_t n) {
  // \fs is in half points and is stored times ten: \fs24 gives 240. The product is clamped to
  // 0..kMaxFontSize in 64 bits, so a huge parameter cannot overflow.
  state_.fontSize = static_cast<int32_t>(std::clamp<int64_t>(int64_t{10} * n, 0, kMaxFontSize));
  paragraph_->SetFontSize(state_.fontSize);
}

void TRTFParaReader::SetCf(int32_t n) {
  // The colour is looked up at once, so a later change of the colour table does not alter text
  // already read.
  state_.textColor = ColorOf(n);
  paragraph_->SetColour(state_.textColor, false);
}

void TRTFParaReader::SetCb(int32_t n) {
  state_.backColor = ColorOf(n);
  paragraph_->SetColour(state_.backColor, true);
}

void TRTFParaReader::SetSub(int32_t) {
  // Subscript and superscript are bits 8 and 9 and exclude each other. Setting one clears the
  // other.
  StyleBit(8, 1);
  StyleBit(9, 0);
}

void TRTFParaReader::SetSuper(int32_t) {
  StyleBit(9, 1);
  StyleBit(8, 0);
}

void TRTFParaReader::SetNosupersub(int32_t) {
  StyleBit(8, 0);
  StyleBit(9, 0);
}

void TRTFParaReader::SetPlain(int32_t) {
  // A recorded deletion is character formatting like any other: \plain
  // ends it, or the rest of the letter would be left out with it.
  state_.deleted = false;
  state_.style = 0;
  state_.charSpacing = 0;
  // 240 is \fs24 on the scale SetFs uses. The background clNone means no highlight.
  state_.fontSize = 240;
  state_.textColor = 0;
  state_.backColor = clNone;
  // The font returns to \deff, or to font 0 without a header.
  state_.fontNumber = header_ ? header_->deff : 0;
  paragraph_->SetStyle(state_.style);
  paragraph_->SetFontSize(state_.fontSize);
  paragraph_->SetFontNumber(state_.fontNumber);
  paragraph_->SetColour(state_.textColor, false);
  paragraph_->SetColour(state_.backColor, true);
}

void TRTFParaReader::ResetBorders(int from, int to) {
  // Both bounds are included: segLeft..segBottom clears entries 1 to 4.
  for (int i = from; i <= to; ++i) rowDef_.border[i] = TBorderEntry{};
}

void TRTFParaReader::SetPard(int32_t) {
  // \pard resets paragraph formatting only. Character formatting in state_ stays as it is.
  state_.shading = 0;
  state_.lineSpacing = state_.leftIndent = state_.firstIndent = state_.spaceBefore = state_.spaceAfter = 0;
  state_.lineSpacingMultiple = false;
  state_.styleNumber = 0;
  state_.contextualSpace = false;
  state_.patternColorIndex = state_.backColorIndex = -1;
  alignment_ = ql;
  state_.keep = state_.keepNext = state_.pageBreakBefore = false;
  // The \pard of a label starts no paragraph of its own: the item stays in
  // the table its paragraph is in.
  if (!state_.inLabel) {
    inTable_ = false;
    nestLevel_ = 1;
  }
  state_.tabs.reset();
  state_.frame = TFrameProperties{};
  // Only the paragraph's own border sides are reset. Row and cell borders belong to the row
  // definition and stay.
  ResetBorders(segLeft, segBottom);
}

void TRTFParaReader::SetChpgn(int32_t) {
  // A page or section number a recorded change deleted is not printed.
  if (state_.deleted) return;
  // The number is a graphic, so layout fills it in on each page with the format \pgn.. last set.
  paragraph_->AddGraphic(std::make_unique<TNumberingGraphic>(TNumberingGraphic::PageNumber, state_.pageNumFormat));
}

void TRTFParaReader::SetSectnum(int32_t) {
  if (state_.deleted) return;
  paragraph_->AddGraphic(
      std::make_unique<TNumberingGraphic>(TNumberingGraphic::SectionNumber, state_.sectNumFormat));
}

void TRTFParaReader::SetNumpages(int32_t) {
  if (state_.deleted) return;
  paragraph_->AddGraphic(std::make_unique<TNumberingGraphic>(TNumberingGraphic::PageCount, state_.sectNumFormat));
}

void TRTFParaReader::SetTx(int32_t n) {
  // A new tab list, with 720 given to its constructor, is started when there is none or
  // GetRefCount reports more than one holder. Otherwise the tab joins the current list.
  if (!state_.tabs || state_.tabs->GetRefCount() > 1) state_.tabs = std::make_shared<TTabs>(720);
  state_.tabs->AddTab(Short(n), tabKind_, tabLeader_);
  // The kind and leader from \tq.. and \tl.. apply to this one tab and then return to left and no
  // leader.
  tabKind_ = tkLeft;
  tabLeader_ = 0;
}

void TRTFParaReader::SideFromEntry(TBorderElement& side, const TBorderEntry& entry) const {
  // A side without a positive width is left as it was. A colour index of 0 gives 0 without a table
  // lookup.
  if (entry.width <= 0) return;
  side.width = entry.width;
  side.color = entry.colorIndex == 0 ? 0 : ColorOf(entry.colorIndex);
  side.style = 0;
}

void TRTFParaReader::ClearCellState() {
  // Cell properties hold only for the next \cellx. Afterwards they go back to unset: false, 0, -1
  // and empty padding.
  rowDef_.cellMergeFirst = rowDef_.cellMerge = rowDef_.cellVMergeFirst = rowDef_.cellVMerge = false;
  rowDef_.cellAlign = rowDef_.cellFlow = rowDef_.cellPattern = 0;
  // -1 marks "not given", so SetCellx keeps the cell's own shading and colours.
  rowDef_.cellShading = rowDef_.cellBackColorIndex = rowDef_.cellPatternColorIndex = -1;
  rowDef_.cellPadLeft = rowDef_.cellPadRight = rowDef_.cellPadTop = rowDef_.cellPadBottom = TPadding{};
  ResetBorders(segCellLeft, segCellBottom);
}

void TRTFParaReader::SetCellx(int32_t n) {
  // Every \cellx adds one cell to the row's definition, in order.
  TCellDef& cell = rowDef_.tableDef->AddCell();
  // A cell's edge and width are kept in 16 bits, as word processors keep a
  // table within 22 inches.
  const int16_t edge = Short(n);
  // \cellx gives the absolute right edge, and the cell stores its width from the previous edge.
  // \cellx2000\cellx5000 gives widths 2000 and 3000.
  cell.rightEdge = Short(int32_t{edge} - rowDef_.previousCellEdge);
  rowDef_.previousCellEdge = edge;
  if (rowDef_.cellShading != -1) cell.shading = rowDef_.cellShading;
  if (rowDef_.cellPatternColorIndex != -1) cell.patternColor = ColorOf(rowDef_.cellPatternColorIndex);
  if (rowDef_.cellBackColorIndex != -1) cell.backgroundColor = ColorOf(rowDef_.cellBackColorIndex);
  // 1 marks the first cell of a vertical merge (\clvmgf) and 2 a merged continuation (\clvmrg).
  cell.verticalMerge = rowDef_.cellVMergeFirst ? 1 : rowDef_.cellVMerge ? 2 : 0;
  cell.verticalAlign = rowDef_.cellAlign;
  // The flow values 1 and 2 trade places: \cltxtbrl, place 1 in kCellFlow, is stored as 2 and
  // \cltxbtlr as 1.
  cell.textFlow = rowDef_.cellFlow == 1 ? 2 : rowDef_.cellFlow == 2 ? 1 : 0;
  cell.paddingLeft = rowDef_.cellPadLeft.Twips();
  cell.paddingRight = rowDef_.cellPadRight.Twips();
  cell.paddingTop = rowDef_.cellPadTop.Twips();
  cell.paddingBottom = rowDef_.cellPadBottom.Twips();
  SideFromEntry(cell.GetElement(bsTop), rowDef_.border[segCellTop]);
  SideFromEntry(cell.GetElement(bsLeft), rowDef_.border[segCellLeft]);
  SideFromEntry(cell.GetElement(bsRight), rowDef_.border[segCellRight]);
  SideFromEntry(cell.GetElement(bsBottom), rowDef_.border[segCellBottom]);
  // The cell state is cleared so the next cell starts without this cell's merges, padding and
  // borders.
  ClearCellState();
}

void TRTFParaReader::SetTrowd(int32_t) {
  // A new definition object is made rather than the old one cleared, so rows already read keep the
  // cells they were defined with.
  rowDef_.tableDef = std::make_shared<TTableDef>();
  rowDef_.rowGap = rowDef_.rowPaddingLeft = rowDef_.rowIndent = rowDef_.rowIndentType = rowDef_.rowLeft = rowDef_.rowHeight = 0;
  rowDef_.rowJust = 0;
  rowDef_.rowKeep = rowDef_.rowHeader = false;
  rowDef_.rowPadLeft = rowDef_.rowPadRight = rowDef_.rowPadTop = rowDef_.rowPadBottom = TPadding{};
  rowDef_.previousCellEdge = 0;
  // A row definition is not yet a paragraph in the table. \intbl or \itap must follow.
  inTable_ = false;
}

void TRTFParaReader::SetCell(int32_t) {
  // The cell's last paragraph is ended into the current row before the row moves on to its next
  // cell.
  EndParagraph(false);
  row_->NextCell();
}

// A copy by value, so the saved outer definition is not affected by a nested table's \trowd and
// \cellx.
TRTFParaReader::TRowDefinition TRTFParaReader::SaveRowDefinition() const { return rowDef_; }

void TRTFParaReader::RestoreRowDefinition(const TRowDefinition& saved) { rowDef_ = saved; }

namespace {
// How deep tables nest in one another; a deeper level is read as this one.
constexpr int32_t kMaxNestLevel = 16;
}  // namespace

TTableRow& TRTFParaReader::NestedRow(int32_t level) {
  // Level 2 is index 0. Levels below 2 are read as 2 and levels above kMaxNestLevel as 16, so at
  // most 15 nested rows exist.
  const size_t index = static_cast<size_t>(std::clamp(level, 2, kMaxNestLevel) - 2);
  if (nestedRows_.size() <= index) nestedRows_.resize(index + 1);
  // A nested row is made on first use, and again after \nestrow has moved the previous one out.
  if (!nestedRows_[index]) nestedRows_[index] = std::make_unique<TTableRow>(std::make_shared<TTableDef>());
  return *nestedRows_[index];
}

void TRTFParaReader::SetRow(int32_t) {
  // The row's borders, gap, padding and height are applied to the definition only now, when the
  // row ends, because they may come after the \cellx words.
  FinishTableDefinition();
  row_->definition = rowDef_.tableDef;
  AppendParagraph(std::move(row_));
  // The next row shares this definition until a \trowd starts a new one.
  row_ = std::make_unique<TTableRow>(rowDef_.tableDef);
  // Each row's paragraphs must mark themselves with \intbl again.
  inTable_ = false;
}

void TRTFParaReader::FinishTableDefinition() {
  TTableDef& def = *rowDef_.tableDef;
  SideFromEntry(def.GetElement(bsTop), rowDef_.border[segRowTop]);
  SideFromEntry(def.GetElement(bsBottom), rowDef_.border[segRowBottom]);
  SideFromEntry(def.GetElement(bsLeft), rowDef_.border[segRowLeft]);
  SideFromEntry(def.GetElement(bsRight), rowDef_.border[segRowRight]);
  def.gap = rowDef_.rowGap;
  def.justification = rowDef_.rowJust;
  // \trleft wins when it is not 0. Otherwise the left edge is the indent less the left cell gap:
  // an indent of 500 with 108 gives 392.
  def.left = rowDef_.rowLeft != 0 ? rowDef_.rowLeft : Short(int32_t{rowDef_.rowIndent} - rowDef_.rowPaddingLeft);
  def.leftCellMargin = rowDef_.rowPaddingLeft;
  def.paddingLeft = rowDef_.rowPadLeft.Twips();
  def.paddingRight = rowDef_.rowPadRight.Twips();
  def.paddingTop = rowDef_.rowPadTop.Twips();
  def.paddingBottom = rowDef_.rowPadBottom.Twips();
  def.rowHeight = rowDef_.rowHeight;
  // The row's keep follows the paragraph's \keep at the time the row ends.
  def.keep = state_.keep;
  def.headerRow = rowDef_.rowHeader;
}

// Runs at the start of a paragraph and again at its end. Properties set anywhere before \par
// therefore hold for the whole paragraph.
void TRTFParaReader::CopyParagraphState(TTextParagraph& p) const {
  p.keep = state_.keep;
  p.keepNext = state_.keepNext;
  p.pageBreakBefore = state_.pageBreakBefore;
  p.widowControl = state_.widowControl;
  p.lineSpacing = state_.lineSpacing;
  p.lineSpacingMultiple = state_.lineSpacingMultiple;
  p.styleNumber = state_.styleNumber;
  p.contextualSpace = state_.contextualSpace;
  p.leftIndent = state_.leftIndent;
  p.rightIndent = state_.rightIndent;
  p.firstIndent = state_.firstIndent;
}

// The new paragraph carries on the current character formatting, so text after \par looks like the
// text before it.
void TRTFParaReader::NewParagraph() {
  paragraph_ = std::make_unique<TTextParagraph>();
  TTextParagraph& p = *paragraph_;
  p.SetFontNumber(state_.fontNumber);
  CopyParagraphState(p);
  p.spaceBefore = state_.spaceBefore;
  p.spaceAfter = state_.spaceAfter;
  p.SetStyle(state_.style);
  p.SetColour(state_.textColor, false);
  p.SetColour(state_.backColor, true);
  p.SetTextRise(state_.textRise);
  p.SetFontSize(state_.fontSize);
  p.SetCharSpacing(state_.charSpacing);
}

void TRTFParaReader::EndParagraph(bool pageBreak) {
  TTextParagraph& p = *paragraph_;
  if (pageBreak) p.AppendPageBreak();
  CopyParagraphState(p);
  p.alignment = alignment_;
  // The shading is in hundredths of a percent: \shading5000 blends pattern and background colours
  // half and half. Unset indexes of -1 give what ColorOf returns for them.
  p.shading = Blend(ColorOf(state_.patternColorIndex), ColorOf(state_.backColorIndex), state_.shading / 10000.0f);
  p.SetSpaceAfter(state_.spaceAfter);
  p.SetSpaceBefore(state_.spaceBefore);
  p.frame = state_.frame;

  // Consecutive paragraphs with equal borders share one definition. A side
  // without width has no colour to compare.
  auto same = [&](int side, const TBorderEntry& e) {
    // Compares each side with the definition the previous paragraph used. Widths and spacing must
    // match exactly.
    const int32_t width = borders_->GetWidth(side);
    if (width != e.width || borders_->GetSpacing(side) != e.spacing) return false;
    return e.width == 0 || borders_->GetColor(side) == ColorOf(e.colorIndex);
  };
  const int sides[4] = {bsLeft, bsTop, bsRight, bsBottom};
  const int segments[4] = {segLeft, segTop, segRight, segBottom};
  bool equal = true;
  // Set when every side has both width and spacing 0, the case of a paragraph without borders.
  bool none = true;
  for (int k = 0; k < 4; ++k) {
    equal = equal && same(sides[k], rowDef_.border[segments[k]]);
    none = none && rowDef_.border[segments[k]].width == 0 && rowDef_.border[segments[k]].spacing == 0;
  }
  // When all four sides equal the previous definition, borders_ is kept, and the paragraphs share
  // one object.
  if (!equal) {
    if (none) {
      // A paragraph without borders gets the shared default definition, not a new object.
      borders_ = DefaultBorderDefinition();
    } else {
      auto def = std::make_shared<TBorderDef>();
      for (int k = 0; k < 4; ++k) {
        const TBorderEntry& e = rowDef_.border[segments[k]];
        TBorderElement& side = def->GetElement(sides[k]);
        side.width = e.width;
        side.spacing = e.spacing;
        side.color = ColorOf(e.colorIndex);
      }
      borders_ = def;
    }
  }
  // The paragraph holds the same shared definition as borders_, which is also the one compared for
  // the next paragraph.
  p.borders = borders_;
  // Without \tx the paragraph takes the default tab list.
  p.tabs = state_.tabs ? state_.tabs : defaultTabs_;
  AddParagraph(std::move(paragraph_));
  // The next paragraph starts at once, so paragraph_ never stays null.
  NewParagraph();
}

void TRTFParaReader::AddParagraph(std::unique_ptr<TParagraph> paragraph) {
  // Table paragraphs nested deeper than level 1 go to the nested row of their level. Other table
  // paragraphs go to the current row, and the rest to the destination through AppendParagraph.
  if (inTable_ && nestLevel_ > 1)
    NestedRow(nestLevel_).AddParagraph(std::move(paragraph));
  else if (inTable_)
    row_->AddParagraph(std::move(paragraph));
  else
    AppendParagraph(std::move(paragraph));
}

TRTFParaReader::TParagraphPlace TRTFParaReader::Place() const {
  // The paragraph-level values a group restores apart from state_: alignment, table membership,
  // nest level and the four paragraph border entries.
  TParagraphPlace place{alignment_, inTable_, nestLevel_, {}};
  std::copy(rowDef_.border + segLeft, rowDef_.border + segBottom + 1, place.borders);
  return place;
}

void TRTFParaReader::GroupOpened() {
  // The two stacks are pushed and popped together, so their depths are always equal.
  stack_.push_back(state_);
  placeStack_.push_back(Place());
}

void TRTFParaReader::GroupClosed() {
  // A close without a matching open is ignored.
  if (stack_.empty()) return;
  const TState& saved = stack_.back();
  TTextParagraph& p = *paragraph_;
  // Only changed attributes are sent to the paragraph, so a group that changed nothing starts no
  // new run of text.
  if (saved.textRise != state_.textRise) p.SetTextRise(saved.textRise);
  if (saved.charSpacing != state_.charSpacing) p.SetCharSpacing(saved.charSpacing);
  if (saved.textColor != state_.textColor) p.SetColour(saved.textColor, false);
  if (saved.backColor != state_.backColor) p.SetColour(saved.backColor, true);
  if (saved.style != state_.style) p.SetStyle(saved.style);
  if (saved.fontSize != state_.fontSize) p.SetFontSize(saved.fontSize);
  if (saved.fontNumber != state_.fontNumber) p.SetFontNumber(saved.fontNumber);
  // The whole saved state returns, including deletion, label flags and the tab list.
  state_ = saved;
  stack_.pop_back();
  const TParagraphPlace& place = placeStack_.back();
  alignment_ = place.alignment;
  inTable_ = place.inTable;
  nestLevel_ = place.nestLevel;
  // Only the paragraph border entries 1 to 4 are restored. Row and cell entries keep what the
  // group set.
  std::copy(place.borders, place.borders + 4, rowDef_.border + segLeft);
  placeStack_.pop_back();
  // When the group that held \nesttableprops closes, the outer table's row definition comes back.
  // A \nesttableprops read at stack depth 5 is undone when the depth falls to 4.
  if (outerDefinition_ && stack_.size() < nestedDefinitionDepth_) {
    RestoreRowDefinition(*outerDefinition_);
    outerDefinition_.reset();
  }
}

void TRTFParaReader::HandleToken(IRTFSource& source) {
  TRTFSymbolDescriptor& token = source.CurrentToken();
  // \up and \dn without a number move text by 6 half-points.
  if (token.Kind == rtWord && !token.HasParam && (IsWord(token, "up") || IsWord(token, "dn"))) {
    token.Param = 6;
    token.HasParam = true;
  }
  // Words and braces go through the base reader, which calls the published setters, UnknownWord
  // and the group hooks.
  if (token.Kind == rtWord || token.Kind == rtGroupOpen || token.Kind == rtGroupClose) {
    TRTFReader::HandleToken(source);
  } else if (token.Kind == rtChar) {
    const char c = static_cast<char>(token.CharCode & 0xFF);
    // Deleted text is dropped one character at a time.
    if (state_.deleted) return;
    // Blanks at the start of a list label are skipped until its first other character.
    if (state_.labelStart && c == ' ') return;
    state_.labelStart = false;
    // Control characters below 32 are never appended as text.
    if (static_cast<unsigned char>(c) >= 32) paragraph_->AppendText(&c, 1);
  }
}

bool TRTFParaReader::MakePicture(TRtfPictReader& pict) {
  // A deleted picture counts as handled, so no fallback picture replaces it.
  if (state_.deleted) return true;
  kor::MemoryStream& data = pict.Data();
  data.Seek(0, kor::SeekOrigin::Begin);
  std::unique_ptr<TPdfPicture> graphic;
  int32_t goalWidth = DocumentLength(pict.picwgoal), goalHeight = DocumentLength(pict.pichgoal);
  switch (pict.PictType) {
    case emfblip:
      // Empty data or an unknown type returns false, which lets a following \nonshppict picture
      // stand in.
      if (data.Data().empty()) return false;
      graphic = std::make_unique<TPdfPicture>(data.Data());
      // An EMF is sized from its pixels at 96 per inch, ignoring the goal size: 200 pixels give
      // 3000 twips.
      goalWidth = graphic->PixelWidth() * 1440 / 96;
      goalHeight = graphic->PixelHeight() * 1440 / 96;
      break;
    case _wmetafile_:
    case _dibitmap_:
    case _wbitmap_:
    case pngblip:
    case jpegblip:
      if (data.Data().empty()) return false;
      graphic = std::make_unique<TPdfPicture>(data.Data());
      break;
    default:
      return false;
  }
  // A picture without a goal size shows at its own size.
  if (goalWidth <= 0) goalWidth = graphic->PixelWidth() * 1440 / 96;
  if (goalHeight <= 0) goalHeight = graphic->PixelHeight() * 1440 / 96;
  // The crop and scale are kept as read and applied only when the picture is drawn.
  auto picture = std::make_unique<TPrintablePicture>(std::move(graphic));
  picture->goalWidth = goalWidth;
  picture->goalHeight = goalHeight;
  picture->scaleX = pict.picscalex;
  picture->scaleY = pict.picscaley;
  picture->cropLeft = DocumentLength(pict.piccropl);
  picture->cropTop = DocumentLength(pict.piccropt);
  picture->cropRight = DocumentLength(pict.piccropr);
  picture->cropBottom = DocumentLength(pict.piccropb);
  paragraph_->AddGraphic(std::move(picture));
  return true;
}

bool TRTFParaReader::MakePictureOrLog(TRtfPictReader& pict) {
  // A picture that cannot be read is left out and the letter prints, as a
  // shape's picture is.
  try {
    // Any std::exception while decoding is logged and reported as failure, so the rest of the
    // document is still read.
    return MakePicture(pict);
  } catch (const std::exception& e) {
    kor::Log(std::string("Pagrin: et bilde er utelatt: ") + e.what());
    return false;
  }
}

bool TRTFParaReader::UnknownWord(IRTFSource& source) {
  const TRTFSymbolDescriptor& token = source.CurrentToken();
  // Words reached here are missing from the published table. Each branch reads its whole group
  // itself and returns true.
  if (IsWord(token, "shp")) {
    kor::TRef<TRTFShapeReader> shape = kor::MakeRef<TRTFShapeReader>();
    shape->ReadShape(source);
    AddShape(*shape);
    return true;
  }
  if (IsWord(token, "pict")) {
    // A plain \pict clears the flag, so a \nonshppict after it is not used.
    pictureFailed_ = false;
    kor::TRef<TRtfPictReader> pict = kor::MakeRef<TRtfPictReader>();
    pict->ReadGroup(source);
    MakePictureOrLog(*pict);
    return true;
  }
  if (IsWord(token, "shppict")) {
    pictureFailed_ = false;
    kor::TRef<TPictWrapReader> wrap = kor::MakeRef<TPictWrapReader>();
    wrap->ReadGroup(source);
    // The fallback picture is used only when the picture just before it was missing or failed.
    pictureFailed_ = !wrap->pict || !MakePictureOrLog(*wrap->pict);
    return true;
  }
  if (IsWord(token, "nonshppict")) {
    kor::TRef<TPictWrapReader> wrap = kor::MakeRef<TPictWrapReader>();
    wrap->ReadGroup(source);
    // With \shppict read first, the \nonshppict copy is skipped unless the flag says the first
    // failed.
    if (pictureFailed_ && wrap->pict) MakePictureOrLog(*wrap->pict);
    return true;
  }
  if (IsWord(token, "field")) {
    kor::TRef<TRTFFieldReader> field = TRTFFieldReader::Create(fieldCounter_);
    field->ReadGroup(source);
    // An IF or = field holding PAGE or NUMPAGES fields becomes a graphic whose text is computed
    // per page at layout. Any other field is computed now.
    if (field->fldinst && !state_.deleted) {
      std::vector<TPageFieldGraphic::TPiece> pieces = TPageFieldGraphic::PiecesOf(field->fldinst->Rtf());
      if (!pieces.empty()) {
        paragraph_->AddGraphic(std::make_unique<TPageFieldGraphic>(std::move(pieces), depth_));
        return true;
      }
    }
    // The field is computed first and its result group then read as text in the current paragraph.
    CalculateField(*field);
    if (field->fldrslt) ReadResultText(field->fldrslt->Rtf());
    return true;
  }
  // A table nested in a cell: its paragraphs (\itap2) and cells
  // (\nestcell) go into a row of its own, whose definition follows in a
  // group of its own; \nestrow puts the row into the outer table's cell.
  // What a writer gives readers without nested tables is left out.
  if (IsWord(token, "itap")) {
    // \itap without a number gives 1. \itap0 sets level 0 and leaves the table flag as it is.
    nestLevel_ = token.HasParam ? token.Param : 1;
    // AbiWord marks a cell's paragraphs by their level alone, without \intbl.
    if (nestLevel_ >= 1) inTable_ = true;
    return true;
  }
  if (IsWord(token, "nestcell")) {
    inTable_ = true;
    // A nested cell is at least level 2, even without a preceding \itap.
    nestLevel_ = std::max(nestLevel_, 2);
    EndParagraph(false);
    NestedRow(nestLevel_).NextCell();
    return true;
  }
  if (IsWord(token, "nesttableprops")) {
    KeepDestination = true;
    // Only the first \nesttableprops saves the outer definition and the stack depth. Later ones
    // before it is restored keep the first copy.
    if (!outerDefinition_) {
      outerDefinition_ = SaveRowDefinition();
      nestedDefinitionDepth_ = stack_.size();
    }
    return true;
  }
  if (IsWord(token, "nestrow")) {
    // The row goes into the cell of the table one level up: a table nested
    // two deep into its cell of the table nested in the outer one.
    FinishTableDefinition();
    const int32_t level = std::clamp(nestLevel_, 2, kMaxNestLevel);
    TTableRow& nested = NestedRow(level);
    nested.definition = rowDef_.tableDef;
    // The row is moved out and its slot left empty, so NestedRow makes a fresh row for the next
    // nested row at this level.
    std::unique_ptr<TTableRow> row = std::move(nestedRows_[static_cast<size_t>(level - 2)]);
    // A level 3 row goes into the current cell of the level 2 row, and a level 2 row into the
    // outer row_.
    if (level > 2) NestedRow(level - 1).AddParagraph(std::move(row));
    else row_->AddParagraph(std::move(row));
    inTable_ = true;
    return true;
  }
  if (IsWord(token, "nonesttables")) {
    // The whole group is skipped, so its plain-table copy of a nested table is not read twice.
    SkipGroup(source);
    return true;
  }
  // A letter prints as it reads after its recorded changes: a deleted run
  // is left out, an inserted one (\revised) is text like any other.
  if (IsWord(token, "deleted")) {
    // \deleted and \deleted1 start a deleted run, \deleted0 ends it. The flag lives in state_, so
    // it also ends with its group.
    state_.deleted = !token.HasParam || token.Param != 0;
    return true;
  }
  if (IsWord(token, "listtext")) {
    // The label as the writer had it: word processors draw it from the
    // list's own level, without the blank LibreOffice writes before it.
    state_.labelStart = true;
    // Both flags live in state_ and end with the label's group. inLabel keeps the label's \pard
    // from leaving the table.
    state_.inLabel = true;
    return true;
  }
  // The control symbols for the optional hyphen, non-breaking hyphen and non-breaking space, each
  // dropped when deleted.
  if (IsWord(token, "-")) {
    if (!state_.deleted) paragraph_->AppendOptionalHyphen();
    return true;
  }
  if (IsWord(token, "_")) {
    if (!state_.deleted) paragraph_->AppendNonBreakingHyphen();
    return true;
  }
  if (IsWord(token, "~")) {
    if (!state_.deleted) paragraph_->AppendNonBreakingSpace();
    return true;
  }
  return false;
}

void TRTFParaReader::AddShape(TRTFShapeReader& shape) {
  if (state_.deleted) return;
  std::unique_ptr<TDrawingObject> object;
  try {
    // The callback reads each text box's RTF into its text with a destination reader that shares
    // this reader's header, document, data object and depth.
    object = shape.BuildDrawingObject([this](const std::string& rtf, TParagraphText& text) {
      if (!header_ || !document_) return;
      // The depth counter limits shapes inside shapes' text. At the limit the text stays empty and
      // the rest still reads.
      if (depth_->AtLimit()) {
        kor::Log("Figur: teksten er for dypt nestet og leses ikke");
        return;
      }
      // The guard counts this level while the text is read and gives it back when the lambda
      // returns.
      TFieldDepthGuard guard(*depth_);
      kor::MemoryStream stream(rtf);
      TRtfStreamtokenizer tokenizer(stream, true);
      kor::TRef<TRTFDestReader> reader = kor::MakeRef<TRTFDestReader>();
      reader->Setup(header_, dataObject_, document_, depth_);
      // The shape's text starts with the anchor's character formatting.
      reader->State() = state_;
      // The shape's text (a picture frame's picture too) does not go on in
      // its anchor's paragraph: it has none of its spacing, indents or frame.
      reader->SetPard(0);
      reader->NewParagraph();
      reader->ReadInto(tokenizer, text);
    });
  } catch (const kor::EKorError& e) {
    // A shape that cannot be built shows its fallback result as text.
    kor::Log(std::string("Figur: ") + e.what());
    // Only EKorError is handled here; other exceptions pass to the caller. The shape's \shprslt
    // group, when present, is read as text in its place.
    if (shape.shprslt) ReadResultText(shape.shprslt->Rtf());
    return;
  }
  TParagraphObject entry;
  entry.positioned = std::move(object);
  paragraph_->AddObject(std::move(entry));
}

void TRTFParaReader::CalculateField(TRTFFieldReader& field) {
  // The script engine a calculator starts is not made for bodies without fields.
  if (!calculator_) calculator_ = CreateFieldComputer(header_, true, dataObject_, depth_);
  calculator_->CalculateField(field);
}

void TRTFParaReader::ReadResultText(const std::string& rtf) {
  if (rtf.empty()) return;
  // The depth counter limits result texts inside result texts. At the limit the result is dropped
  // and logged.
  if (depth_->AtLimit()) {
    kor::Log("Felt: resultatet er for dypt nestet og leses ikke");
    return;
  }
  TFieldDepthGuard guard(*depth_);
  // The result is a group of its own: what it sets ends with it.
  const size_t level = stack_.size();
  GroupOpened();
  try {
    kor::MemoryStream stream(rtf);
    TRtfStreamtokenizer tokenizer(stream, true);
    // The result is read through this reader, so it lands in the current paragraph with the
    // current formatting.
    ReadGroup(tokenizer);
  } catch (...) {
    while (stack_.size() > level) GroupClosed();
    throw;
  }
  while (stack_.size() > level) GroupClosed();
}

// ---------------------------------------------------------------------------
// TPageFieldGraphic

namespace {

// The end of the group that opens at `open` ("{"), past its "}".
size_t GroupEnd(const std::string& rtf, size_t open) {
  // Counts braces from the opening one at `open`. "{a{b}c}" from 0 reaches depth 0 at index 6 and
  // returns 7.
  int depth = 0;
  for (size_t i = open; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      // The character after a backslash is skipped, so \{ and \} do not count as braces.
      ++i;  // an escaped brace or backslash
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth == 0) {
      return i + 1;
    }
  }
  // An unclosed group runs to the end of the string.
  return rtf.size();
}

// The text of RTF: its characters, without control words and groups'
// braces; \'hh gives its byte.
std::string TextOfRtf(const std::string& rtf) {
  // "{\b Hi}" gives "Hi": braces and line breaks are dropped and control words are skipped with
  // their parameter and one blank.
  std::string text;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{' || c == '}' || c == '\r' || c == '\n') continue;
    if (c != '\\') {
      text += c;
      continue;
    }
    // A lone backslash at the end ends the text.
    if (i + 1 >= rtf.size()) break;
    const char next = rtf[i + 1];
    // \\, \{ and \} stand for the character itself.
    if (next == '\\' || next == '{' || next == '}') {
      text += next;
      ++i;
    } else if (next == '\'' && i + 3 < rtf.size()) {
      // As the body text reads it: a letter that is no hex digit counts 255
      // and the byte is what is left of the sum, never an error.
      auto digit = [](char h) -> unsigned {
        if (h >= '0' && h <= '9') return static_cast<unsigned>(h - '0');
        if (h >= 'a' && h <= 'f') return static_cast<unsigned>(h - 'a' + 10);
        if (h >= 'A' && h <= 'F') return static_cast<unsigned>(h - 'A' + 10);
        return 255;
      };
      // Both digits give a sum cut to one byte: "\'1z" counts 1*16+255 = 271 and gives 15.
      text += static_cast<char>((digit(rtf[i + 2]) * 16 + digit(rtf[i + 3])) & 0xFF);
      i += 3;
    } else {
      // A control word runs over its letters, an optional number with minus sign and one
      // delimiting blank, and gives no text.
      size_t j = i + 1;
      while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
      // A control symbol such as \~ is one character after the backslash.
      if (j == i + 1) ++j;  // a control symbol
      while (j < rtf.size() && (rtf[j] == '-' || std::isdigit(static_cast<unsigned char>(rtf[j])))) ++j;
      // The blank after a control word belongs to it and is not text.
      if (j < rtf.size() && rtf[j] == ' ') ++j;
      i = j - 1;
    }
  }
  return text;
}

// The first word of an instruction's text, in capitals.
std::string FirstWord(const std::string& text) {
  // Leading blanks and tabs are skipped. An all-blank text gives an empty word.
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  // A formula field starts with "=", which is no letter or digit, so it is returned as a word of
  // its own.
  if (text[start] == '=') return "=";
  size_t end = start;
  while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
  // "  if x" gives "IF". The word ends at the first character that is not a letter or digit.
  return kor::UpperCase1252(text.substr(start, end - start));
}

}  // namespace

std::vector<TPageFieldGraphic::TPiece> TPageFieldGraphic::PiecesOf(const std::string& instruction) {
  // The outer field's own word stands before its first inner field.
  const size_t firstField = instruction.find("{\\field");
  const std::string keyword = FirstWord(TextOfRtf(instruction.substr(0, firstField)));
  // Only IF and = fields are split. Any other field is computed once by the caller.
  if (keyword != "IF" && keyword != "=") return {};
  std::vector<TPiece> pieces;
  bool paged = false;
  size_t from = 0;
  // The pieces alternate between literal RTF (kind 0) and a PAGE (1) or NUMPAGES (2) slot. "IF
  // {\field{\*\fldinst PAGE}} = 1 ..." gives "IF ", slot 1 and " = 1 ...".
  for (size_t at = firstField; at != std::string::npos; at = instruction.find("{\\field", at)) {
    const size_t end = GroupEnd(instruction, at);
    const size_t inst = instruction.find("\\fldinst", at);
    const size_t result = instruction.find("{\\fldrslt", at);
    // 8 is the length of "\fldinst". The instruction text ends at the field's result group or at
    // the field's end.
    const std::string word =
        inst < end ? FirstWord(TextOfRtf(instruction.substr(inst + 8, std::min(result, end) - inst - 8))) : "";
    if (word != "PAGE" && word != "NUMPAGES") {
      // 7 is the length of "{\field". Search resumes inside this field, so page fields within it
      // are still found.
      at += 7;  // fields inside it may be page fields
      continue;
    }
    // The literal text since the last page field, the outer field's own word included.
    pieces.push_back({instruction.substr(from, at - from), 0});
    pieces.push_back({{}, word == "PAGE" ? 1 : 2});
    paged = true;
    // The whole page field group, its old result included, is replaced by the slot.
    from = at = end;
  }
  // An IF or = field without page fields is computed like any other field.
  if (!paged) return {};
  pieces.push_back({instruction.substr(from), 0});
  return pieces;
}

const std::string& TPageFieldGraphic::TextFor(int32_t page, int32_t count) {
  // Results are cached per page and page count, so measuring and drawing the same page compute the
  // field once.
  const auto key = std::make_pair(page, count);
  if (const auto found = texts_.find(key); found != texts_.end()) return found->second;
  // Slots are filled with the numbers as decimals: page 3 makes "IF 3 = 1 ...".
  std::string instruction;
  for (const TPiece& piece : pieces_)
    instruction += piece.kind == 0 ? piece.rtf : std::to_string(piece.kind == 1 ? page : count);
  std::string result;
  try {
    // The calculator is made on first use without a header or data object, so it sees only the
    // instruction's own text.
    if (!calculator_) calculator_ = CreateFieldComputer(nullptr, true, nullptr, depth_);
    result = TextOfRtf(ComputeFieldResult(*calculator_, instruction, ""));
  } catch (const std::exception& e) {
    kor::Log(std::string("Felt: ") + e.what());
  }
  // A failed computation is logged and cached as empty text, so it is not retried for that page.
  return texts_[key] = result;
}

int32_t TPageFieldGraphic::Measure(TGraphicsState& state, TTextMetricValues& metrics) {
  state.GetTextMetrics(metrics);
  // The flags tell layout that this width depends on the page count, so the count must be known
  // and fixed.
  TLayoutNumbers& numbers = state.layoutNumbers;
  // Its text may change with the page count whatever its digits.
  numbers.pageCountMeasured = numbers.pageCountExact = true;
  text = TextFor(numbers.page, numbers.pageCount);
  TSize size;
  // The width is that of the text for this page. Drawing recomputes the text from the draw state's
  // numbers.
  state.TextExtent(text.data(), static_cast<int32_t>(text.size()), size);
  return size.cx;
}

void TPageFieldGraphic::DrawText(TGraphicsState& state) {
  // Looked up again in case drawing gives other numbers than measuring; each pair comes from the
  // cache after its first use.
  text = TextFor(state.layoutNumbers.page, state.layoutNumbers.pageCount);
  state.TextOut(text.data(), static_cast<int32_t>(text.size()));
}

// ---------------------------------------------------------------------------
// TRTFDestReader

void TRTFDestReader::AppendParagraph(std::unique_ptr<TParagraph> paragraph) {
  // Outside ReadInto there is no target and paragraphs are dropped.
  if (target_ && paragraph) target_->Append(std::move(paragraph));
}

void TRTFDestReader::ReadInto(IRTFSource& source, TParagraphText& text) {
  target_ = &text;
  ReadGroup(source);
  // A last paragraph without \par is ended if it holds anything, so an empty one is not added.
  if (!paragraph_->IsEmpty()) EndParagraph(false);
  target_ = nullptr;
}

void ReadDestination(IRTFSource& source, TRTFReader* caller, TRTFFileDocHeader& header, TParagraphText& text,
                     TTextDocument& document, kor::IDispatch* dataObject) {
  kor::TRef<TRTFDestReader> reader = kor::MakeRef<TRTFDestReader>();
  auto* para = dynamic_cast<TRTFParaReader*>(caller);
  // A paragraph-reader caller shares its depth counter, so nesting limits hold across headers,
  // footers and shapes. Other callers pass null.
  reader->Setup(&header, dataObject, &document, para ? para->Depth() : nullptr);
  if (para) {
    // Headers and footers start with the caller's character and paragraph state, not with
    // defaults.
    reader->State() = para->State();
    reader->NewParagraph();
  }
  reader->ReadInto(source, text);
}

// ---------------------------------------------------------------------------
// TRTFFileReader

kor::TRef<TRTFFileReader> TRTFFileReader::Create(TTextDocument& document, kor::IDispatch* dataObject,
                                                 TRTFFileDocHeader& header, TFieldDepthPtr depth) {
  kor::TRef<TRTFFileReader> reader = kor::MakeRef<TRTFFileReader>();
  // The reader is set up before the section reader is made. The header makes its section reader
  // when body reading starts.
  reader->Setup(&header, dataObject, &document, std::move(depth));
  header.CreateSectionReader();
  // The first section exists before any text, so AppendParagraph always has a target.
  document.sections.push_back(std::make_unique<TTextSection>());
  reader->section_ = document.sections.back().get();
  return reader;
}

void TRTFFileReader::AppendParagraph(std::unique_ptr<TParagraph> paragraph) {
  if (section_ && paragraph) section_->Append(std::move(paragraph));
}

bool TRTFFileReader::UnknownWord(IRTFSource& source) {
  static const char* const kParts[] = {"header", "headerf", "headerl", "headerr",
                                       "footer", "footerf", "footerl", "footerr"};
  const TRTFSymbolDescriptor& token = source.CurrentToken();
  // The kind is the word's place in kParts, 0 to 7, which SetSectionPart reads.
  for (int kind = 0; kind < 8; ++kind) {
    if (IsWord(token, kParts[kind])) {
      ReadHeaderFooter(source, kind);
      return true;
    }
  }
  // \sect closes the current section and opens the next. Other words go to the paragraph reader.
  if (IsWord(token, "sect")) {
    StartSection();
    return true;
  }
  return TRTFParaReader::UnknownWord(source);
}

void TRTFFileReader::ReadHeaderFooter(IRTFSource& source, int kind) {
  auto text = std::make_unique<TParagraphText>();
  ReadDestination(source, this, *header_, *text, *document_, dataObject_);
  SetSectionPart(kind, std::move(text));
}

void TRTFFileReader::SetSectionPart(int kind, std::unique_ptr<TParagraphText> text) {
  if (!section_) return;
  // Only \header (0), \headerr (3), \footer (4) and \footerr (7) are kept.
  switch (kind) {
    case 0:
      section_->header = std::move(text);
      break;
    case 3:
      section_->headerRight = std::move(text);
      break;
    case 4:
      section_->footer = std::move(text);
      break;
    case 7:
      section_->footerRight = std::move(text);
      break;
    default:
      break;  // first-page and left-page texts are read and not kept
  }
}

void TRTFFileReader::CopySettings(TTextSection& section) {
  TRTFSectReader* reader = header_ ? header_->SectionReader() : nullptr;
  if (!reader) return;
  // The values come from the section reader's current settings, the ones being filled by the
  // section words now.
  const TSectionSettings& s = reader->Current();
  // Absurd measures (a margin of two thousand million twips) would overflow
  // the positions of the page's lines.
  auto length = [](int32_t v) { return DocumentLength(v); };
  section.marginLeft = length(s.marginLeft);
  section.marginTop = length(s.marginTop);
  section.marginRight = length(s.marginRight);
  section.marginBottom = length(s.marginBottom);
  section.paperWidth = length(s.paperWidth);
  section.paperHeight = length(s.paperHeight);
  section.gutter = length(s.gutter);
  section.headerY = length(s.headerY);
  section.footerY = length(s.footerY);
  section.landscape = s.landscape;
  section.paperSources[0] = static_cast<int16_t>(s.paperSource);
  section.paperSources[1] = static_cast<int16_t>(s.firstPaperSource);
  section.firstPageNumber = s.firstPageNumber;
  section.restartPageNumbers = s.restartPageNumbers;
  section.titlePage = s.titlePage;
  section.columnCount = static_cast<int16_t>(s.columnCount);
  for (size_t i = 0; i < 4; ++i) {
    section.columns[i].width = length(s.columns[i].width);
    section.columns[i].spacing = length(s.columns[i].spacing);
  }
  section.lineBetween = s.lineBetweenColumns;
  // Only \sbknone makes a section continuous. Every other break kind starts a new page.
  section.continuous = reader->SectionBreak == sbknone;
}

void TRTFFileReader::StartSection() {
  // "\par\sect" ends a section after its last paragraph: the nothing
  // between them is no paragraph of its own (it would stand as an empty line
  // with its page break before on a page of its own).
  if (!paragraph_->IsEmpty()) EndParagraph(false);
  // Section words come after the \sect that opens a section, so the closing section gets its final
  // settings here at its end.
  if (section_) CopySettings(*section_);
  // The settings are frozen into the history. The new current settings start as a copy of them.
  if (TRTFSectReader* reader = header_ ? header_->SectionReader() : nullptr) reader->PushSection();
  auto next = std::make_unique<TTextSection>();
  if (section_) {
    // The new section shares the previous header and footer until its own are read. Right-page
    // texts are not carried over.
    next->header = section_->header;
    next->footer = section_->footer;
  }
  // The new section starts with the settings just copied, which its own words later override.
  CopySettings(*next);
  section_ = next.get();
  document_->sections.push_back(std::move(next));
}

void TRTFFileReader::ReadBody(IRTFSource& source) {
  try {
    // The document's opening brace is consumed here, so ReadGroup reads the document's content. An
    // empty source reads nothing.
    source.NextToken();  // the "{" that opens the document
  } catch (const ERtfSourceEnded&) {
    return;
  }
  ReadGroup(source);
  // A last paragraph without \par is kept if it holds anything.
  if (!paragraph_->IsEmpty()) EndParagraph(false);
  // Fonts are copied only after the body, so every font the header read is included.
  if (TRtfFontTableReader* fonts = GetFontTable()) fonts->Fonts().CopyTo(document_->fonts);
  // The last section has no closing \sect, so its settings are copied here.
  if (section_) CopySettings(*section_);
}

void ReadDocument(IRTFSource& chain, kor::IDispatch* dataObject, TTextDocument& document) {
  auto* headerSource = dynamic_cast<IHeaderSource*>(&chain);
  // The chain must also implement IHeaderSource, which supplies the header and the info group.
  if (!headerSource) throw kor::EKorError("RTF-kilden har ikke noe dokumenthode");
  kor::TRef<TRTFFileReader> reader =
      TRTFFileReader::Create(document, dataObject, headerSource->DocHeader(), headerSource->FieldDepth());
  reader->ReadBody(chain);
  // Any exception while copying the title and author is swallowed, so the document already read is
  // kept without them.
  try {
    document.title = headerSource->InfoGroup().title;
    document.author = headerSource->InfoGroup().author;
  } catch (...) {
  }
}

}  // namespace pagrin
