/*
 * Reads RTF into a paragraph writer and, for whole documents, into a document being built.
 * TRtfParagraphParser looks each control word up in a process-wide word table, stores its number
 * in the tokenizer's FWordCode, and offers it to a chain of handlers for character, paragraph,
 * border, tab and field, and table words. Words outside the table fall to a search of the Unicode
 * and frame words. It also opens fields, drawing objects, shapes and pictures as destinations.
 * Every group brace pushes or pops the writer's status. TRtfDocumentParser adds header and footer
 * groups, read by a nested parser that borrows the fonts and colours, and section and page words
 * written into the TBuildDocument. LoadFromStream wires a local status and writer to the parser,
 * runs the parse and finishes the document even when parsing fails.
 */
#include "rtf/reader/DocReader.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "library/files/KorLog.h"
#include "platform/gfx/Metafile.h"
#include "rtf/parse/RtfPict.h"
#include "rtf/parse/WordTable.h"
#include "rtf/reader/DrawObjects.h"

namespace rtf {

namespace {

// Word codes run from 1 to 170 in the same order as kWordNames, with 0 for a word outside the
// table. wCount is therefore 171.
enum TWordCode : int32_t {
  wUnknown = 0,
  wPlain = 1, wCellx, wIntbl, wRow, wCell, wPard, wWidctlpar, wNowidctlpar, wFi, wLi, wRi, wQr, wQl, wQj,
  wQc, wSb, wSa, wSl, wUl, wUld, wUldash, wUldashd, wUldashdd, wUldb, wUlth, wUlw, wUlwave, wUlnone, wCf,
  wCb, wTrbrdrt, wTrbrdrb, wTrbrdrl, wTrbrdrr, wTrbrdrh, wTrbrdrv, wClbrdrt, wClbrdrb, wClbrdrl, wClbrdrr,
  wBrdrt, wBrdrb, wBrdrl, wBrdrr, wBrdrtw, wBrdrbar, wBox, wBrdrw, wBrdrcf, wBrdrs, wBrdrth, wBrdrsh,
  wBrdrdb, wBrdrdot, wBrdrdash, wBrdrhair, wBrsp, wB, wCaps, wScaps, wI, wOutl, wShad, wStrike, wStriked,
  wStrikedl, wV, wUp, wDn, wSub, wSuper, wNosupersub, wFs, wExpnd, wExpndtw, wKerning, wChcfpat, wChcbpat,
  wChshdng, wShading, wBghoriz, wBgvert, wBgfdiag, wBgbdiag, wBgcross, wBgdcross, wBgdkhor, wBgdkvert,
  wBgdkfdiag, wBgdkbdiag, wBgdkcross, wBgdkdcross, wCfpat, wCbpat, wS, wCs, wDs, wWidowctrl, wLandscape,
  wLndscpsxn, wFacingp, wGutter, wMargb, wMargt, wMargr, wMargl, wDeftab, wHyphhotz, wHyphauto, wPaperw,
  wPaperh, wF, wMarglsxn, wMargrsxn, wMargtsxn, wMargbsxn, wLine, wPage, wChpgn, wNumpages, wSectnum, wTilde,
  wHyphen, wUnderscore, wTab, wTql, wTqr, wTqc, wTx, wClvertalt, wClvertalc, wClvertalb, wCltxlrtb,
  wCltxbtlr, wCltxtbrl, wClshdng, wClbghoriz, wClbgvert, wClbgfdiag, wClbgbdiag, wClbgcross, wClbgdcross,
  wClbgdkhor, wClbgdkvert, wClbgdkfdiag, wClbgdkbdiag, wClbgdkcross, wClbgdkdcross, wClcfpat, wClcbpat,
  wClvmgf, wClvmrg, wTrowd, wTrgaph, wTblind, wTblindtype, wTrpaddl, wTrql, wTrqr, wTrqc, wTrleft, wTrrh,
  wTrhdr, wTrkeep, wPagebb, wKeep, wKeepn, wPar, wHeadery, wFootery,
  wCount
};
// Adding a word to the enum without moving wCount fails to compile here.
static_assert(wCount == 171);

// Entry i of this array is the word with code i + 1. For example, "plain" at index 0 is wPlain (1)
// and "cellx" at index 1 is wCellx (2), so any insertion must go in at the same place in both
// lists.
constexpr const char* kWordNames[] = {
    "plain", "cellx", "intbl", "row", "cell", "pard", "widctlpar", "nowidctlpar", "fi", "li", "ri", "qr",
    "ql", "qj", "qc", "sb", "sa", "sl", "ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulth", "ulw",
    "ulwave", "ulnone", "cf", "cb", "trbrdrt", "trbrdrb", "trbrdrl", "trbrdrr", "trbrdrh", "trbrdrv",
    "clbrdrt", "clbrdrb", "clbrdrl", "clbrdrr", "brdrt", "brdrb", "brdrl", "brdrr", "brdrtw", "brdrbar",
    "box", "brdrw", "brdrcf", "brdrs", "brdrth", "brdrsh", "brdrdb", "brdrdot", "brdrdash", "brdrhair",
    "brsp", "b", "caps", "scaps", "i", "outl", "shad", "strike", "striked", "strikedl", "v", "up", "dn",
    "sub", "super", "nosupersub", "fs", "expnd", "expndtw", "kerning", "chcfpat", "chcbpat", "chshdng",
    "shading", "bghoriz", "bgvert", "bgfdiag", "bgbdiag", "bgcross", "bgdcross", "bgdkhor", "bgdkvert",
    "bgdkfdiag", "bgdkbdiag", "bgdkcross", "bgdkdcross", "cfpat", "cbpat", "s", "cs", "ds", "widowctrl",
    "landscape", "lndscpsxn", "facingp", "gutter", "margb", "margt", "margr", "margl", "deftab", "hyphhotz",
    "hyphauto", "paperw", "paperh", "f", "marglsxn", "margrsxn", "margtsxn", "margbsxn", "line", "page",
    "chpgn", "numpages", "sectnum", "~", "-", "_", "tab", "tql", "tqr", "tqc", "tx", "clvertalt",
    "clvertalc", "clvertalb", "cltxlrtb", "cltxbtlr", "cltxtbrl", "clshdng", "clbghoriz", "clbgvert",
    "clbgfdiag", "clbgbdiag", "clbgcross", "clbgdcross", "clbgdkhor", "clbgdkvert", "clbgdkfdiag",
    "clbgdkbdiag", "clbgdkcross", "clbgdkdcross", "clcfpat", "clcbpat", "clvmgf", "clvmrg", "trowd",
    "trgaph", "tblind", "tblindtype", "trpaddl", "trql", "trqr", "trqc", "trleft", "trrh", "trhdr", "trkeep",
    "pagebb", "keep", "keepn", "par", "headery", "footery",
};
// Catches a name added to or dropped from the array without the matching change in the enum.
static_assert(sizeof(kWordNames) / sizeof(kWordNames[0]) == 170);

// Maps each name to its index plus one, the TWordCode value, so that a result of 0 can stand for
// "not found".
TWordTable<int32_t> MakeWordMap() {
  std::vector<std::pair<std::string_view, int32_t>> entries;
  for (int32_t i = 0; i < 170; ++i) entries.emplace_back(kWordNames[i], i + 1);
  return TWordTable<int32_t>(entries);
}

// The process-wide table of the words above, built on first use. Asked for
// every word: the building stays out of line.
inline const TWordTable<int32_t>& WordMap() {
  // The function-local static is built once, on the first call, and C++ makes that first build
  // thread-safe.
  static const TWordTable<int32_t> table = MakeWordMap();
  return table;
}

// The frame words outside the map: what each sets.
struct FrameWord {
  const char* name;
  void (*apply)(TFrameBlock& frame, int32_t param);
};

const FrameWord kFrameWords[] = {
    {"absw", [](TFrameBlock& f, int32_t p) { f.FrameWidth = p; }},
    {"absh", [](TFrameBlock& f, int32_t p) { f.FrameHeight = p; }},
    {"posx", [](TFrameBlock& f, int32_t p) { f.PosX = p; }},
    {"posnegx", [](TFrameBlock& f, int32_t p) { f.PosX = p == INT32_MIN ? INT32_MAX : -p; }},
    {"posxc", [](TFrameBlock& f, int32_t) { f.PosX = posCenterX; }},
    {"posxi", [](TFrameBlock& f, int32_t) { f.PosX = posInside; }},
    {"posxo", [](TFrameBlock& f, int32_t) { f.PosX = posOutside; }},
    {"posxl", [](TFrameBlock& f, int32_t) { f.PosX = 0; }},
    {"posxr", [](TFrameBlock& f, int32_t) { f.PosX = posRight; }},
    {"posy", [](TFrameBlock& f, int32_t p) { f.PosY = p; }},
    {"posnegy", [](TFrameBlock& f, int32_t p) { f.PosY = p == INT32_MIN ? INT32_MAX : -p; }},
    {"posyt", [](TFrameBlock& f, int32_t) { f.PosY = 0; }},
    {"posyil", [](TFrameBlock& f, int32_t) { f.PosY = posInLine; }},
    {"posyb", [](TFrameBlock& f, int32_t) { f.PosY = posBottom; }},
    {"posyc", [](TFrameBlock& f, int32_t) { f.PosY = posCenterY; }},
    {"phmrg", [](TFrameBlock& f, int32_t) { f.HorzRef = refMargins; }},
    {"phpg", [](TFrameBlock& f, int32_t) { f.HorzRef = refPage; }},
    {"phcol", [](TFrameBlock& f, int32_t) { f.HorzRef = refFlow; }},
    {"pvmrg", [](TFrameBlock& f, int32_t) { f.VertRef = refMargins; }},
    {"pvpg", [](TFrameBlock& f, int32_t) { f.VertRef = refPage; }},
    {"pvpara", [](TFrameBlock& f, int32_t) { f.VertRef = refFlow; }},
    {"overlay", [](TFrameBlock& f, int32_t) { f.Wrap = false; }},
    {"abslock", [](TFrameBlock&, int32_t) {}},
    {"dfrtext", [](TFrameBlock&, int32_t) {}},
    {"dfrmtxtx", [](TFrameBlock&, int32_t) {}},
    {"dfrmtxty", [](TFrameBlock&, int32_t) {}},
};

}  // namespace

// ------------------------------------------------------------------ paragraph reader

void TRtfParagraphParser::GroupOpen(TRtfTokenizer& tokenizer) {
  // Every group saves the state, destinations and {\*} included, so every
  // "}" has a state to restore.
  if (Writer) Writer->PushStatus();
  TRtfFileParser::GroupOpen(tokenizer);
}

// Only the writer's status is popped; the base class's GroupClose is not called here.
void TRtfParagraphParser::GroupClose(TRtfTokenizer&) {
  if (Writer) Writer->PopStatus();
}

void TRtfParagraphParser::HandleText(TRtfTokenizer& tokenizer) {
  // In meta-only mode the first body text ends the parse through ERTFBreak, since only the header
  // groups are wanted.
  if (FMetaOnly) throw ERTFBreak("Meta Only");
  if (!Status) return;
  // The byte that started the text is added first, then the rest of the run that follows it.
  char byte = static_cast<char>(tokenizer.TextByte());
  TCurrStatus& status = Writer->GetStatus();
  status.AddText(&byte, 1);
  // The plain text after it goes in at once: one call per run, not per byte.
  std::string_view run = tokenizer.NextTextRun();
  if (!run.empty()) status.AddText(run.data(), run.size());
}

// Without a field computer, user properties are read and then ignored.
void TRtfParagraphParser::HandleUserProps(TUserPropsParser& parser) {
  if (FFieldComputer) FFieldComputer->RunExecSqlProperty(parser, *this);
}

// A borrowed table, as header readers have, takes precedence over the parser's own. With no table,
// or an index outside it, the outside colour is returned.
TColor TRtfParagraphParser::TableColor(int32_t index, TColor outside) const {
  const TColorTableParser* colors = borrowedColors_ ? borrowedColors_ : FColorTable.get();
  if (!colors || index < 0 || index >= colors->Count()) return outside;
  return colors->GetColor(index);
}

// A font number not in the list falls back to font 0. The result is null only when there is no
// list or neither font exists.
const TRtfFontInfo* TRtfParagraphParser::Font(int32_t number) const {
  const TFontList* fonts = borrowedFonts_ ? borrowedFonts_ : FFontList.get();
  if (!fonts) return nullptr;
  const TRtfFontInfo* info = fonts->GetFont(number);
  return info ? info : fonts->GetFont(0);
}

// The row target returns the row definition, which may be null before any \trowd; callers check
// before writing to it.
TBorderDef* TRtfParagraphParser::BorderTargetDef() {
  switch (BorderTarget) {
    case TBorderTarget::Row:
      return Writer->RowDef.get();
    case TBorderTarget::Cell:
      return &Writer->CellDef;
    default:
      return &Writer->GetBorders();
  }
}

bool TRtfParagraphParser::HandleDestination(TRtfTokenizer& tokenizer, bool starred) {
  // Without a writer every destination is handled by the base file parser.
  if (!Writer) return TRtfFileParser::HandleDestination(tokenizer, starred);
  if (tokenizer.Kind() == tkControl && tokenizer.WordName() == "literal") {
    // A marker readers ignore: the template merge leaves a picture's field
    // for this reader so ({\literal\field ...}). The word after it is the
    // group's first; anything but a field is read on as it stands.
    tokenizer.NextToken();
    if (tokenizer.Kind() == tkControl && tokenizer.IsControlWord("field")) ReadField(tokenizer);
    return true;
  }
  if (tokenizer.IsControlWord("field")) {
    ReadField(tokenizer);
  } else if (tokenizer.WordName() == "do") {
    if (FMetaOnly) throw ERTFBreak("Meta Only");
    // The cast yields null when this parser is not a document parser, for example a plain
    // paragraph reader.
    Writer->EmitItem(ReadDrawingObject(tokenizer, Status, dynamic_cast<TRtfDocumentParser*>(this)));
  } else if (tokenizer.IsControlWord("shp") || tokenizer.IsControlWord("shpgrp")) {
    if (FMetaOnly) throw ERTFBreak("Meta Only");
    ReadShape(tokenizer);
  } else if (tokenizer.IsControlWord("pict")) {
    if (FMetaOnly) throw ERTFBreak("Meta Only");
    ReadPicture(tokenizer);
  } else if (tokenizer.IsControlWord("footnote")) {
    // Footnotes are skipped whole and add nothing to the text.
    SkipRtfGroup(tokenizer);
  } else {
    return TRtfFileParser::HandleDestination(tokenizer, starred);
  }
  return true;
}

// The field's group is parsed first and the field computer may fill in its result. The result is
// then fed back through this parser, so its text joins the current paragraph with the formatting
// in force.
void TRtfParagraphParser::ReadField(TRtfTokenizer& tokenizer) {
  auto field = CreateParse<TRtfFieldParser>(tokenizer);
  if (FFieldComputer) FFieldComputer->ComputeField(*this, *field);
  if (field->Result) ParseStream(*field->Result);
}

// A shape that carries a drawing is emitted as its own item; otherwise its result text is parsed
// into the current paragraph.
void TRtfParagraphParser::ReadShape(TRtfTokenizer& tokenizer) {
  auto shape = rtf::ReadShape(tokenizer, Status, dynamic_cast<TRtfDocumentParser*>(this));
  if (shape->Drawing)
    Writer->EmitItem(std::move(shape->Drawing));
  else if (shape->Result)
    ParseStream(*shape->Result);
}

// A picture without data adds nothing. Kinds other than EMF, WMF, BMP, DIB, PNG and JPG are
// dropped.
void TRtfParagraphParser::ReadPicture(TRtfTokenizer& tokenizer) {
  auto pict = CreateParse<TRtfPictReader>(tokenizer);
  if (!pict->Data) return;
  const std::string& bytes = pict->Data->Data();
  std::unique_ptr<TGraphic> graphic;
  if (pict->Kind == "EMF") {
    graphic = std::make_unique<platform::gfx::MetafileGraphic>(bytes);
  } else if (pict->Kind == "WMF") {
    auto metafile = std::make_unique<platform::gfx::MetafileGraphic>(bytes);
    // The goal size when given; a metafile without one keeps its own.
    if (pict->PicWGoal > 0 && pict->PicHGoal > 0) metafile->SetSize(pict->PicWGoal, pict->PicHGoal);
    graphic = std::move(metafile);
  } else if (pict->Kind == "BMP" || pict->Kind == "DIB" || pict->Kind == "PNG" || pict->Kind == "JPG") {
    platform::gfx::Bitmap bitmap;
    if (pict->Kind == "PNG" || pict->Kind == "JPG") {
      // A logo another program wrote; data no decoder takes is left out, as before.
      try {
        bitmap = pict->Kind == "PNG" ? platform::gfx::DecodePng(bytes) : platform::gfx::DecodeJpeg(bytes);
      } catch (const platform::gfx::EPictureError& e) {
        kor::Log(std::string("Bilde utelatt: ") + e.what());
        return;
      }
    } else {
      // Data that begins with "BM" is decoded as a whole bitmap file, and anything else as a bare
      // DIB. Decoding errors for these two kinds are not caught here.
      bitmap = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M' ? platform::gfx::DecodeBmp(bytes)
                                                                        : platform::gfx::DecodeDib(bytes);
    }
    // A pixel is 15 twips (96 per inch), as for metafiles, unless a goal size is given.
    int32_t width = pict->PicWGoal > 0 ? pict->PicWGoal : bitmap.width * 15;
    int32_t height = pict->PicHGoal > 0 ? pict->PicHGoal : bitmap.height * 15;
    graphic = std::make_unique<platform::gfx::BitmapGraphic>(std::move(bitmap), width, height);
  } else {
    return;  // Macintosh and OS/2 pictures: not shown here
  }
  // The picture keeps the scale and crop values just as the picture group gave them.
  auto picture = std::make_unique<TPrintablePicture>();
  picture->Graphic = std::move(graphic);
  picture->ScaleX = pict->ScaleX;
  picture->ScaleY = pict->ScaleY;
  picture->CropL = pict->CropL;
  picture->CropT = pict->CropT;
  picture->CropR = pict->CropR;
  picture->CropB = pict->CropB;
  Writer->GetStatus().AddObject(std::move(picture));
}

bool TRtfParagraphParser::HandleControl(TRtfTokenizer& tokenizer) {
  // The word's number in the map, 0 for a word outside it, kept in the
  // tokenizer for the document reader.
  const int32_t* found = WordMap().Find(tokenizer.WordName(), tokenizer.WordHead());
  tokenizer.FWordCode = found ? *found : wUnknown;
  if (!Writer) return TRtfFileParser::HandleControl(tokenizer);
  // The first handler that returns true takes the word. Each handler switches on its own codes,
  // and HandleUnmappedWord takes only wUnknown, so a word that none of them claims goes to the
  // base file parser.
  if (HandleCharacterWord(tokenizer) || HandleParagraphWord(tokenizer) || HandleBorderWord(tokenizer) ||
      HandleTabOrFieldWord(tokenizer) || HandleTableWord(tokenizer) || HandleUnmappedWord(tokenizer))
    return true;
  return TRtfFileParser::HandleControl(tokenizer);
}

bool TRtfParagraphParser::HandleCharacterWord(TRtfTokenizer& tokenizer) {
  const int32_t param = tokenizer.Param();
  auto paramOr = [&](int32_t fallback) { return tokenizer.ParamOr(fallback); };
  auto status = [&]() -> TCurrStatus& { return Writer->GetStatus(); };
  switch (tokenizer.FWordCode) {
    // \plain resets the character format and then restores the default font's face with charset 0.
    case wPlain: {
      status().ResetCharFormat();
      if (const TRtfFontInfo* f = Font(FDefFont)) {
        Status->SetCharset(0);
        Status->SetFaceName(f->Name);
      }
      return true;
    }
    case wF: {
      int32_t number = paramOr(0);
      if (number >= 0)
        if (const TRtfFontInfo* f = Font(number)) {
          status().SetCharset(static_cast<uint8_t>(f->Charset));
          Status->SetFaceName(f->Name);
        }
      return true;
    }
    case wFs:
      // \fs is in half points and is stored times ten, so \fs24 gives 240, which is also the value
      // when no number is given. The product is formed in 64 bits and clamped to 0..32767.
      status().SetSize(static_cast<int32_t>(std::clamp<int64_t>(int64_t{paramOr(24)} * 10, 0, 32767)));
      return true;
    case wB: status().SetCharAttribute(sbBold, tokenizer.BoolParam()); return true;
    case wI: status().SetCharAttribute(sbItalic, tokenizer.BoolParam()); return true;
    // Every underline style becomes the same single underline attribute.
    case wUl: case wUld: case wUldash: case wUldashd: case wUldashdd: case wUldb: case wUlth: case wUlw:
    case wUlwave:
      status().SetCharAttribute(sbUnderline, tokenizer.BoolParam());
      return true;
    case wUlnone: status().SetCharAttribute(sbUnderline, false); return true;
    case wStrike: case wStriked: case wStrikedl: status().SetCharAttribute(sbStrikeOut, tokenizer.BoolParam()); return true;
    case wOutl: status().SetCharAttribute(sbOutline, tokenizer.BoolParam()); return true;
    case wCaps: status().SetCharAttribute(sbCapitals, tokenizer.BoolParam()); return true;
    case wScaps: status().SetCharAttribute(sbSmallCaps, tokenizer.BoolParam()); return true;
    case wShad: status().SetCharAttribute(sbShadow, tokenizer.BoolParam()); return true;
    case wV: status().SetCharAttribute(sbHidden, tokenizer.BoolParam()); return true;
    // Subscript and superscript exclude each other, so setting one clears the other.
    case wSub:
      status().SetCharAttribute(sbSubscript, true);
      Status->SetCharAttribute(sbSuperscript, false);
      return true;
    case wSuper:
      status().SetCharAttribute(sbSuperscript, true);
      Status->SetCharAttribute(sbSubscript, false);
      return true;
    case wNosupersub:
      status().SetCharAttribute(sbSubscript, false);
      Status->SetCharAttribute(sbSuperscript, false);
      return true;
    case wUp: status().SetBaselineOffset(Saturate16(int64_t{-10} * paramOr(6))); return true;
    case wDn: status().SetBaselineOffset(Saturate16(int64_t{10} * paramOr(6))); return true;
    // \expnd is in quarter points and one quarter point is 5 twips, so \expnd4 gives 20; \expndtw
    // is already in twips.
    case wExpnd: status().SetCharSpacing(Saturate16(int64_t{param} * 5)); return true;
    case wExpndtw: status().SetCharSpacing(Saturate16(param)); return true;
    case wCf:
      // Text in a colour the table lacks is shown in the automatic colour,
      // not in white, where it would vanish.
      status().SetColor(TableColor(paramOr(0), 0));
      return true;
    // These words are recognised and consumed with no effect.
    case wCb: case wKerning: case wChcfpat: case wChcbpat: case wChshdng: case wS: case wCs: case wDs:
      return true;
    default:
      return false;
  }
}

bool TRtfParagraphParser::HandleParagraphWord(TRtfTokenizer& tokenizer) {
  TParagraphWriter& w = *Writer;
  const int32_t param = tokenizer.Param();
  auto paramOr = [&](int32_t fallback) { return tokenizer.ParamOr(fallback); };
  auto status = [&]() -> TCurrStatus& { return w.GetStatus(); };
  switch (tokenizer.FWordCode) {
    case wPard:
      // \pard also leaves the table and points borders back at the paragraph's sides.
      w.ResetParagraph();
      w.InTable = false;
      BorderTarget = TBorderTarget::Paragraph;
      BorderSide = bgAll;
      return true;
    case wPar: w.EndParagraph(); return true;
    case wFi: status().FirstIndent = Saturate16(paramOr(0)); return true;
    // Indents go to the current border target, so after \trbrdrl a \li sets the row definition's
    // indent; with no row definition it is skipped.
    case wLi: if (TBorderDef* d = BorderTargetDef()) d->SetIndent(isLeft, paramOr(0)); return true;
    case wRi: if (TBorderDef* d = BorderTargetDef()) d->SetIndent(isRight, paramOr(0)); return true;
    case wQl: status().Alignment = taLeft; return true;
    case wQr: status().Alignment = taRight; return true;
    case wQj: status().Alignment = taJustify; return true;
    case wQc: status().Alignment = taCenter; return true;
    case wSb: status().SpaceBefore = Saturate16(paramOr(0)); return true;
    case wSa: status().SpaceAfter = Saturate16(paramOr(0)); return true;
    case wSl: {
      int32_t spacing = paramOr(0);
      // A spacing of exactly 1000 is stored as 0.
      status().LineSpacing = spacing == 1000 ? 0 : Saturate16(spacing);
      return true;
    }
    case wWidctlpar: status().SetWidowControl(true); return true;
    case wNowidctlpar: status().SetWidowControl(false); return true;
    case wKeep: status().Keep = true; return true;
    case wKeepn: status().KeepNext = true; return true;
    case wPagebb: status().PageBreakBefore = true; return true;
    case wShading: status().Shading = Saturate16(param); return true;
    case wCfpat: status().PatternColor = TableColor(paramOr(0)); return true;
    case wCbpat: status().BackColor = TableColor(paramOr(0)); return true;
    // Paragraph background patterns are consumed but not kept; the cell forms are kept in
    // HandleTableWord.
    case wBghoriz: case wBgvert: case wBgfdiag: case wBgbdiag: case wBgcross: case wBgdcross: case wBgdkhor:
    case wBgdkvert: case wBgdkfdiag: case wBgdkbdiag: case wBgdkcross: case wBgdkdcross:
      return true;
    default:
      return false;
  }
}

bool TRtfParagraphParser::HandleBorderWord(TRtfTokenizer& tokenizer) {
  auto paramOr = [&](int32_t fallback) { return tokenizer.ParamOr(fallback); };
  // A row target creates the row definition if it is missing, so that the width, colour and style
  // words that follow have a definition to write to.
  auto borderSide = [&](TBorderTarget target, int side) {
    BorderTarget = target;
    BorderSide = side;
    if (target == TBorderTarget::Row && !Writer->RowDef) Writer->NewRowDef();
    Writer->GetStatus();
  };
  auto side = [&](auto&& apply) {
    if (TBorderDef* def = BorderTargetDef()) apply(*def);
  };
  // The one side a group index stands for when its width is read.
  auto firstSide = [](int index) { return index == bgLeftRight ? int(bsLeft) : index >= 4 ? int(bsTop) : index; };
  switch (tokenizer.FWordCode) {
    case wTrbrdrt: borderSide(TBorderTarget::Row, bsTop); return true;
    case wTrbrdrb: borderSide(TBorderTarget::Row, bsBottom); return true;
    case wTrbrdrl: borderSide(TBorderTarget::Row, bsLeft); return true;
    case wTrbrdrr: borderSide(TBorderTarget::Row, bsRight); return true;
    case wTrbrdrh: borderSide(TBorderTarget::Row, bgTopBottom); return true;
    case wTrbrdrv: borderSide(TBorderTarget::Row, bgLeftRight); return true;
    case wClbrdrt: borderSide(TBorderTarget::Cell, bsTop); return true;
    case wClbrdrb: borderSide(TBorderTarget::Cell, bsBottom); return true;
    case wClbrdrl: borderSide(TBorderTarget::Cell, bsLeft); return true;
    case wClbrdrr: borderSide(TBorderTarget::Cell, bsRight); return true;
    case wBrdrt: borderSide(TBorderTarget::Paragraph, bsTop); return true;
    case wBrdrb: borderSide(TBorderTarget::Paragraph, bsBottom); return true;
    case wBrdrl: borderSide(TBorderTarget::Paragraph, bsLeft); return true;
    case wBrdrr: borderSide(TBorderTarget::Paragraph, bsRight); return true;
    case wBox: borderSide(TBorderTarget::Paragraph, bgAll); return true;
    // Border widths are clamped to 0..255.
    case wBrdrw: side([&](TBorderDef& d) { d.SetSideWidth(BorderSide, std::clamp(paramOr(0), 0, 255)); }); return true;
    case wBrdrcf: side([&](TBorderDef& d) { d.SetSideColor(BorderSide, TableColor(paramOr(0))); }); return true;
    case wBrdrth:
      // Doubles the width that has already been read, so \brdrth has its effect only after \brdrw;
      // a later \brdrw overwrites the doubled value.
      side([&](TBorderDef& d) { d.SetSideWidth(BorderSide, d.GetWidth(firstSide(BorderSide)) * 2); });
      return true;
    case wBrdrsh: side([&](TBorderDef& d) { d.SetSideStyle(BorderSide, bdShadowed); }); return true;
    case wBrdrdb: side([&](TBorderDef& d) { d.SetSideStyle(BorderSide, bdDouble); }); return true;
    case wBrdrdot: side([&](TBorderDef& d) { d.SetSideStyle(BorderSide, bdDotted); }); return true;
    case wBrdrdash: side([&](TBorderDef& d) { d.SetSideStyle(BorderSide, bdDashed); }); return true;
    case wBrdrhair: side([&](TBorderDef& d) { d.SetSideStyle(BorderSide, bdHairline); }); return true;
    case wBrsp: side([&](TBorderDef& d) { d.SetSideSpace(BorderSide, paramOr(0)); }); return true;
    case wBrdrs: case wBrdrtw: case wBrdrbar: return true;
    default:
      return false;
  }
}

bool TRtfParagraphParser::HandleTabOrFieldWord(TRtfTokenizer& tokenizer) {
  auto status = [&]() -> TCurrStatus& { return Writer->GetStatus(); };
  switch (tokenizer.FWordCode) {
    // The kind words set the type of the next stop, and \tx then places that stop and commits it,
    // so a kind word must come before its \tx.
    case wTql: status().GetTabs().SetNextStopKind(tkLeft); return true;
    case wTqr: status().GetTabs().SetNextStopKind(tkRight); return true;
    case wTqc: status().GetTabs().SetNextStopKind(tkCentered); return true;
    case wTx: {
      TTabs& tabs = status().GetTabs();
      tabs.SetNextStopPosition(tokenizer.ParamOr(0));
      tabs.CommitStop();
      return true;
    }
    case wLine: status().AddLineBreak(); return true;
    case wPage: status().AddPageBreak(); return true;
    case wTab: status().AddTab(); return true;
    case wTilde: status().AddNonBreakingSpace(); return true;
    case wUnderscore: status().AddNonBreakingHyphen(); return true;
    case wHyphen: status().AddOptionalHyphen(); return true;
    case wChpgn: status().AddObject(std::make_unique<TPageNumber>()); return true;
    case wNumpages:
      status().AddObject(std::make_unique<TNumPages>());
      // Recorded so that the finished document can be marked as needing the total page count,
      // which LoadFromStream copies into HasPageCount.
      SawPageCount = true;
      return true;
    case wSectnum: status().AddObject(std::make_unique<TSectionNumber>()); return true;
    default:
      return false;
  }
}

bool TRtfParagraphParser::HandleTableWord(TRtfTokenizer& tokenizer) {
  TParagraphWriter& w = *Writer;
  const int32_t param = tokenizer.Param();
  auto paramOr = [&](int32_t fallback) { return tokenizer.ParamOr(fallback); };
  switch (tokenizer.FWordCode) {
    // LastCellX is reset so that the row's first \cellx measures from the row's left edge.
    case wTrowd: w.NewRowDef(); LastCellX = 0; return true;
    // Row words that come before any row definition are ignored.
    case wTrgaph: if (w.RowDef) w.RowDef->HalfGap = Saturate16(paramOr(0)); return true;
    case wTrleft: if (w.RowDef) w.RowDef->RowLeft = Saturate16(paramOr(0)); return true;
    case wTrrh: if (w.RowDef) w.RowDef->RowHeight = Saturate16(paramOr(0)); return true;
    case wTblind: if (w.RowDef) w.RowDef->TableIndent = Saturate16(paramOr(0)); return true;
    case wTblindtype: if (w.RowDef) w.RowDef->TableIndentType = Saturate16(paramOr(0)); return true;
    case wTrpaddl: if (w.RowDef) w.RowDef->LeftPaddingValue = Saturate16(paramOr(0)); return true;
    case wTrql: if (w.RowDef) w.RowDef->RowAlignment = raLeft; return true;
    case wTrqr: if (w.RowDef) w.RowDef->RowAlignment = raRight; return true;
    case wTrqc: if (w.RowDef) w.RowDef->RowAlignment = raCenter; return true;
    case wTrhdr: if (w.RowDef) w.RowDef->HeaderRow = true; return true;
    case wTrkeep: if (w.RowDef) w.RowDef->KeepRow = true; return true;
    case wClvertalt: w.CellDef.VAlign = vaTop; return true;
    case wClvertalc: w.CellDef.VAlign = vaCenter; return true;
    case wClvertalb: w.CellDef.VAlign = vaBottom; return true;
    case wCltxlrtb: w.CellDef.TextFlow = tfLeftToRight; return true;
    case wCltxbtlr: w.CellDef.TextFlow = tfBottomToTop; return true;
    case wCltxtbrl: w.CellDef.TextFlow = tfTopToBottom; return true;
    case wClshdng: w.CellDef.ShadingPercent = Saturate16(param); return true;
    case wClbghoriz: case wClbgdkhor: w.CellDef.Pattern = cpHorizontal; return true;
    case wClbgvert: case wClbgdkvert: w.CellDef.Pattern = cpVertical; return true;
    case wClbgfdiag: case wClbgdkfdiag: w.CellDef.Pattern = cpForwardDiagonal; return true;
    case wClbgbdiag: case wClbgdkbdiag: w.CellDef.Pattern = cpBackwardDiagonal; return true;
    case wClbgcross: case wClbgdkcross: w.CellDef.Pattern = cpCross; return true;
    case wClbgdcross: case wClbgdkdcross: w.CellDef.Pattern = cpDiagonalCross; return true;
    case wClcfpat: w.CellDef.PatternColor = TableColor(paramOr(0)); return true;
    case wClcbpat: w.CellDef.BackColor = TableColor(paramOr(0)); return true;
    case wClvmgf: w.CellDef.VMerge = vmFirst; return true;
    case wClvmrg: w.CellDef.VMerge = vmContinue; return true;
    // Each \cellx gives a cell's right edge, and the width is the distance from the previous edge.
    // For example, with a row left of -108, \cellx2000 gives 2108 and then \cellx5000 gives 3000.
    // An edge of 0 leaves LastCellX at 0, so the next cell measures from the row left again.
    case wCellx: {
      if (!w.RowDef) w.NewRowDef();
      if (LastCellX == 0) LastCellX = Saturate16(w.RowDef->GetRowLeft());
      int32_t edge = paramOr(0);
      w.CellDef.Width = Saturate16(int64_t{edge} - LastCellX);
      LastCellX = Saturate16(edge);
      w.AddCellDef();
      return true;
    }
    case wIntbl: w.SetInTable(); return true;
    case wCell: w.EndCell(); return true;
    case wRow: w.EndRow(); return true;
    default:
      return false;
  }
}

// The words outside the map: Unicode characters and frame positions.
bool TRtfParagraphParser::HandleUnmappedWord(TRtfTokenizer& tokenizer) {
  // Only words the table did not recognise are considered here.
  if (tokenizer.FWordCode != wUnknown) return false;
  const int32_t param = tokenizer.Param();
  if (tokenizer.IsControlWord("u") && tokenizer.WordName() == "u") {
    auto symbol = std::make_unique<TUniCodeSymbolGraphic>();
    symbol->Symbol = static_cast<char16_t>(static_cast<uint16_t>(param));
    TCurrStatus& status = Writer->GetStatus();
    status.AddObject(std::move(symbol));
    status.PendingSkip = status.UnicodeSkip;
    return true;
  }
  if (tokenizer.WordName() == "uc") {
    Writer->GetStatus().UnicodeSkip = Saturate16(param);
    return true;
  }
  if (tokenizer.IsControlWord("deleted")) {
    Writer->GetStatus().Deleted = tokenizer.BoolParam();
    return true;
  }
  // These words are consumed with no effect.
  if (tokenizer.WordName() == "shprslt" || tokenizer.WordName() == "nonshppict") return true;
  for (const FrameWord& word : kFrameWords) {
    if (tokenizer.WordName() == word.name) {
      // The parameter is passed to every frame setter, but the setters for positional keywords
      // ignore it.
      word.apply(Writer->GetStatus().Frame, param);
      return true;
    }
  }
  return false;
}

// ------------------------------------------------------------------ document reader

TRtfDocumentParser::~TRtfDocumentParser() { ReleaseDocument(); }

void TRtfDocumentParser::ReleaseDocument() {
  // The writer pointers are cleared before the document is dropped, since the document writer
  // belongs to the document being built.
  Writer = nullptr;
  documentWriter_ = nullptr;
  ReleaseHeader();
  Document.reset();
}

bool TRtfDocumentParser::HandleDestination(TRtfTokenizer& tokenizer, bool starred) {
  static const char* const kinds[] = {"header", "headerl", "headerr", "headerf",
                                      "footer", "footerl", "footerr", "footerf"};
  // The index into kinds, 0 to 7, is the slot passed to SetHeaderFooter. The group is read even
  // without a document writer; its text is then dropped.
  if (Writer) {
    for (int kind = 0; kind < 8; ++kind) {
      if (tokenizer.WordName() == kinds[kind]) {
        std::unique_ptr<TTextSequence> sequence = ReadHeaderFooter(tokenizer);
        if (documentWriter_) documentWriter_->Building->SetHeaderFooter(kind, std::move(sequence));
        return true;
      }
    }
  }
  return TRtfParagraphParser::HandleDestination(tokenizer, starred);
}

std::unique_ptr<TTextSequence> TRtfDocumentParser::ReadHeaderFooter(TRtfTokenizer& tokenizer) {
  auto sequence = std::make_unique<TTextSequence>();
  // A separate reader takes this parser's settings and borrows its colour and font tables, so a
  // header's \cf and \f numbers refer to the document's tables. The borrowed pointers are used
  // only while this local reader lives.
  TRtfDocumentParser reader;
  reader.FFieldComputer = FFieldComputer;
  reader.FDefFont = FDefFont;
  reader.FDefTab = FDefTab;
  reader.FCharset = FCharset;
  reader.FMetaOnly = FMetaOnly;
  reader.borrowedColors_ = borrowedColors_ ? borrowedColors_ : FColorTable.get();
  reader.borrowedFonts_ = borrowedFonts_ ? borrowedFonts_ : FFontList.get();
  // The header starts in the formatting in force, in a paragraph of its own:
  // text of the body before the group stays in the body.
  std::unique_ptr<TAttributedText> body = Status->SwapParagraph(Status->NewParagraph());
  try {
    TParagraphWriter writer(*Status, FDefTab, sequence.get());
    reader.Writer = &writer;
    reader.Status = Status;
    reader.Parse(tokenizer);
    writer.Finish();
    reader.Writer = nullptr;
    // A page count seen in a header or footer counts for the whole document.
    SawPageCount = SawPageCount || reader.SawPageCount;
  } catch (...) {
    Status->SwapParagraph(std::move(body));
    throw;
  }
  Status->SwapParagraph(std::move(body));
  return sequence;
}

bool TRtfDocumentParser::HandleControl(TRtfTokenizer& tokenizer) {
  // Section words arrive here only when the paragraph handlers and the base file parser have all
  // declined the word.
  if (TRtfParagraphParser::HandleControl(tokenizer)) return true;
  return HandleSectionWord(tokenizer);
}

bool TRtfDocumentParser::HandleSectionWord(TRtfTokenizer& tokenizer) {
  // Without a document writer, as in a header reader or a paragraph-only parse, section words are
  // not handled.
  if (!documentWriter_) return false;
  TBuildDocument& doc = *documentWriter_->Building;
  TBuildSection& sec = *doc.CurrentSection;
  auto paramOr = [&](int32_t fallback) { return tokenizer.ParamOr(fallback); };
  auto paperToSection = [&] {
    sec.PageWidth = doc.PaperWidth;
    sec.PageHeight = doc.PaperHeight;
    doc.PaperSizeGiven = true;
  };
  auto marginsToSection = [&] {
    sec.MarginLeft = doc.MarginLeft;
    sec.MarginTop = doc.MarginTop;
    sec.MarginRight = doc.MarginRight;
    sec.MarginBottom = doc.MarginBottom;
  };
  switch (tokenizer.FWordCode) {
    // Missing numbers take the usual RTF defaults in twips: a 12240 by 15840 page (8.5 by 11
    // inches), 1800 side margins and 1440 top and bottom margins. Document-wide paper and margin
    // words are also copied into the section in progress.
    case wPaperw: doc.PaperWidth = paramOr(12240); paperToSection(); return true;
    case wPaperh: doc.PaperHeight = paramOr(15840); paperToSection(); return true;
    case wMargl: doc.MarginLeft = paramOr(1800); marginsToSection(); return true;
    case wMargr: doc.MarginRight = paramOr(1800); marginsToSection(); return true;
    case wMargt: doc.MarginTop = paramOr(1440); marginsToSection(); return true;
    case wMargb: doc.MarginBottom = paramOr(1440); marginsToSection(); return true;
    case wMarglsxn: sec.MarginLeft = paramOr(1800); return true;
    case wMargrsxn: sec.MarginRight = paramOr(1800); return true;
    case wMargtsxn: sec.MarginTop = paramOr(1440); return true;
    case wMargbsxn: sec.MarginBottom = paramOr(1440); return true;
    case wGutter: doc.Gutter = Saturate16(paramOr(0)); return true;
    case wFacingp: doc.FacingPages = true; return true;
    case wLandscape: doc.Landscape = true; sec.Landscape = true; return true;
    case wLndscpsxn: sec.Landscape = true; return true;
    case wDeftab:
      // The default tab is kept for later header readers and passed to the writer; 720 twips is
      // half an inch.
      FDefTab = paramOr(720);
      Writer->SetDefaultTab(FDefTab);
      return true;
    case wHyphhotz: doc.HyphenationZone = Saturate16(paramOr(720)); return true;
    case wHyphauto: doc.AutoHyphenation = tokenizer.BoolParam(); return true;
    case wHeadery: sec.HeaderDistance = paramOr(0); return true;
    case wFootery: sec.FooterDistance = paramOr(0); return true;
    // Consumed here with no effect.
    case wWidowctrl: return true;
    default: break;
  }
  std::string_view word = tokenizer.WordName();
  if (word == "sect") {
    // The section after the break becomes current; sec still refers to the previous section, so it
    // is not touched after this.
    documentWriter_->NewSection();
  } else if (word == "sectd") {
    // \sectd restores the section defaults and copies in the document's margins, orientation and
    // paper size.
    sec.Columns = 1;
    sec.ColumnSpacing = 720;
    sec.BreakKind = bkPage;
    marginsToSection();
    sec.Landscape = doc.Landscape;
    sec.PageWidth = doc.PaperWidth;
    sec.PageHeight = doc.PaperHeight;
    sec.OtherPagesSource = 0;
    sec.FirstPageSource = 0;
  } else if (word == "pgwsxn") {
    // A section's own page size (a joined report's landscape part brings it):
    // the document gives its paper as with \paperw.
    sec.PageWidth = paramOr(12240);
    doc.PaperSizeGiven = true;
  } else if (word == "pghsxn") {
    sec.PageHeight = paramOr(15840);
    doc.PaperSizeGiven = true;
  } else if (word == "sbknone") {
    sec.BreakKind = bkContinuous;
  } else if (word == "sbkcol") {
    sec.BreakKind = bkColumn;
  } else if (word == "sbkpage") {
    sec.BreakKind = bkPage;
  } else if (word == "sbkeven") {
    sec.BreakKind = bkEvenPage;
  } else if (word == "sbkodd") {
    sec.BreakKind = bkOddPage;
  } else if (word == "binsxn") {
    // Paper-source numbers use the raw parameter, without a fallback.
    sec.OtherPagesSource = Saturate16(tokenizer.Param());
  } else if (word == "binfsxn") {
    sec.FirstPageSource = Saturate16(tokenizer.Param());
  } else if (word == "cols") {
    sec.Columns = paramOr(1);
  } else if (word == "colsx") {
    sec.ColumnSpacing = paramOr(720);
  } else if (word == "pgnstarts") {
    sec.StartPageNumber = paramOr(1);
  } else if (word == "pgnrestart") {
    sec.RestartNumbering = true;
  } else if (word == "pgncont") {
    sec.RestartNumbering = false;
  } else if (word == "uselogicalpagesize") {
    FLogicalPageSize = true;
  } else {
    return false;
  }
  return true;
}

void TRtfDocumentParser::LoadFromStream(kor::Stream& stream, bool metaOnly) {
  // Any earlier document is dropped before the new parse begins.
  ReleaseDocument();
  SawPageCount = false;
  TCurrStatus status;
  TDocumentWriter writer(status);
  Status = &status;
  Writer = &writer;
  documentWriter_ = &writer;
  // The status and writer are locals, so finish must clear the three pointers to them before this
  // function returns. Finish also hands the built document to Document.
  auto finish = [&] {
    if (FInfo) writer.Building->Info = FInfo->Info;
    writer.Building->HasPageCount = SawPageCount;
    writer.Finish();
    Document = writer.TakeDocument();
    Writer = nullptr;
    documentWriter_ = nullptr;
    Status = nullptr;
  };
  try {
    // When parsing fails, the document is still finished and kept as far as it was read, and then
    // the parse failure is rethrown. Any error raised while finishing is swallowed so that it
    // cannot replace that failure.
    TRtfFileParser::LoadFromStream(stream, metaOnly);
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
  finish();
}

}  // namespace rtf
