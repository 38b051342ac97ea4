/*
 * Publishes the control words each RTF header reader accepts and implements the readers for the
 * font table, colour table, user properties, info group, time stamps and section settings. Each
 * KOR_PUBLISH block maps control-word names to fields, setters or enumerations, with their
 * defaults. HandleToken and UnknownWord overrides act on the ';' that ends a table entry and on
 * words no reader publishes. TRTFFileDocHeader passes its page setters and unknown words on to the
 * section reader it makes. TRTFFileHeaderFilter hands every control word to one header and answers
 * each word the header accepts with empty text.
 */
#include "pdf/source/RTFFileStruct.h"

#include <algorithm>

#include "library/dates/KorDates.h"

namespace pagrin {

namespace {

const kor::TEnumType kCharSetType{"TCharSetType", {"ansi", "mac", "pc", "pca"}, 0};
const kor::TEnumType kFontFamily{
    "TRTFFontFamily", {"fnil", "froman", "fswiss", "fmodern", "fscript", "fdecor", "ftech", "fbidi"}, 0};
const kor::TEnumType kColBreak{"TRTFColBreak", {"sbkpage", "sbknone", "sbkcol", "sbkeven", "sbkodd"}, 0};

}  // namespace

KOR_PUBLISH(TRtfFontTableReader) {
  p.Property("f", &TRtfFontTableReader::f);
  // Family has no getter: it is only written, through SetFamily.
  p.Enumeration("Family", nullptr, &TRtfFontTableReader::SetFamily, kFontFamily);
  p.Property("fcharset", &TRtfFontTableReader::fcharset);
  p.Property("fprq", &TRtfFontTableReader::fprq);
  p.Property("panose", &TRtfFontTableReader::panose);
  p.Property("falt", &TRtfFontTableReader::falt);
}

KOR_PUBLISH(TColorTableReader) {
  p.WriteOnly("red", &TColorTableReader::SetRed);
  p.WriteOnly("green", &TColorTableReader::SetGreen);
  p.WriteOnly("blue", &TColorTableReader::SetBlue);
}

KOR_PUBLISH(TUserPropsReader) {
  p.WriteOnly("propname", &TUserPropsReader::SetPropname);
  p.WriteOnly("proptype", &TUserPropsReader::SetProptype);
}

KOR_PUBLISH(TRtfTime) {
  p.Property("yr", &TRtfTime::yr);
  p.Property("mo", &TRtfTime::mo);
  p.Property("dy", &TRtfTime::dy);
  p.Property("hr", &TRtfTime::hr);
  p.Property("min", &TRtfTime::min);
  p.Property("sec", &TRtfTime::sec);
  // No control word reaches it (names are letters only): it sets the flag
  // at construction.
  p.WriteOnly("______ns", &TRtfTime::SetPlain).Default(1);
}

KOR_PUBLISH(TInfoGroupReader) {
  p.Property("title", &TInfoGroupReader::title);
  p.Property("author", &TInfoGroupReader::author);
  p.Property("subject", &TInfoGroupReader::subject);
  p.Property("manager", &TInfoGroupReader::manager);
  p.Property("company", &TInfoGroupReader::company);
  p.Property("operator", &TInfoGroupReader::operator_);
  p.Property("category", &TInfoGroupReader::category);
  p.Property("keywords", &TInfoGroupReader::keywords);
  p.Property("comment", &TInfoGroupReader::comment);
  p.Property("doccomm", &TInfoGroupReader::doccomm);
  p.Property("hlinkbase", &TInfoGroupReader::hlinkbase);
  p.Property("creatim", &TInfoGroupReader::creatim);
  p.Property("revtim", &TInfoGroupReader::revtim);
  p.Property("printim", &TInfoGroupReader::printim);
  p.Property("buptim", &TInfoGroupReader::buptim);
  // The same trick as in TRtfTime: no control word can take this name, so only its default sets
  // the flag.
  p.WriteOnly("_____ns", &TInfoGroupReader::SetPlain).Default(1);
}

KOR_PUBLISH(TRTFSectReader) {
  // Header and footer distance default to 720 twips, half an inch.
  p.Property("headery", &TRTFSectReader::Get_headery, &TRTFSectReader::Set_headery).Default(720);
  p.Property("footery", &TRTFSectReader::Get_footery, &TRTFSectReader::Set_footery).Default(720);
  p.Property("linebetcol", &TRTFSectReader::Get_linebetcol, &TRTFSectReader::Set_linebetcol);
  p.Property("binsxn", &TRTFSectReader::Get_binsxn, &TRTFSectReader::Set_binsxn);
  p.Property("binfsxn", &TRTFSectReader::Get_binfsxn, &TRTFSectReader::Set_binfsxn);
  p.Property("marglsxn", &TRTFSectReader::Get_marglsxn, &TRTFSectReader::Set_marglsxn);
  p.Property("margtsxn", &TRTFSectReader::Get_margtsxn, &TRTFSectReader::Set_margtsxn);
  p.Property("margrsxn", &TRTFSectReader::Get_margrsxn, &TRTFSectReader::Set_margrsxn);
  p.Property("margbsxn", &TRTFSectReader::Get_margbsxn, &TRTFSectReader::Set_margbsxn);
  p.Property("guttersxn", &TRTFSectReader::Get_guttersxn, &TRTFSectReader::Set_guttersxn);
  p.Property("pgwsxn", &TRTFSectReader::Get_pgwsxn, &TRTFSectReader::Set_pgwsxn);
  p.Property("pghsxn", &TRTFSectReader::Get_pghsxn, &TRTFSectReader::Set_pghsxn);
  p.Property("lndscpsxn", &TRTFSectReader::Get_lndscpsxn, &TRTFSectReader::Set_lndscpsxn);
  p.Property("titlepg", &TRTFSectReader::Get_titlepg, &TRTFSectReader::Set_titlepg);
  p.Property("cols", &TRTFSectReader::Get_cols, &TRTFSectReader::Set_cols);
  p.Property("colsx", &TRTFSectReader::Get_colsx, &TRTFSectReader::Set_colsx);
  p.Property("colno", &TRTFSectReader::GetColno, &TRTFSectReader::SetColno);
  p.WriteOnly("colsr", &TRTFSectReader::SetColsr);
  p.WriteOnly("colw", &TRTFSectReader::SetColw);
  p.WriteOnly("sectd", &TRTFSectReader::SetSectd);
  p.Property("pgnrestart", &TRTFSectReader::Get_pgnrestart, &TRTFSectReader::Set_pgnrestart);
  p.Property("pgnstarts", &TRTFSectReader::Get_pgnstarts, &TRTFSectReader::Set_pgnstarts);
  p.Enumeration("SectionBreak", &TRTFSectReader::SectionBreak, kColBreak).Default(sbkpage);
}

KOR_PUBLISH(TBasicRTFFileDocHeader) {
  using H = TBasicRTFFileDocHeader;
  p.Property("rtf", &H::rtf);
  p.Enumeration("CharSetType", &H::CharSetType, kCharSetType);
  p.Property("deff", &H::deff);
  p.Property("deflang", &H::deflang);
  p.Property("deflangfe", &H::deflangfe);
  p.Property("ansicpg", &H::ansicpg);
  p.Property("fonttbl", &H::fonttbl);
  p.Property("colortbl", &H::colortbl);
  p.Property("info", &H::info);
  p.Property("stylesheet", &H::stylesheet);
  p.Property("userprops", &H::userprops);
  p.Property("margmirror", &H::margmirror);
  p.Property("pgnstart", &H::pgnstart);
  p.Property("widowctrl", &H::widowctrl);
  p.Property("twoonone", &H::twoonone);
  // The defaults in twips are a 12240 × 15840 page (8.5 × 11 in), with 1800 left and right margins
  // (1.25 in) and 1440 top and bottom margins (1 in).
  p.Property("paperw", &H::GetPaperw, &H::SetPaperw).Default(12240);
  p.Property("paperh", &H::GetPaperh, &H::SetPaperh).Default(15840);
  p.Property("margl", &H::GetMargl, &H::SetMargl).Default(1800);
  p.Property("margr", &H::GetMargr, &H::SetMargr).Default(1800);
  p.Property("margt", &H::GetMargt, &H::SetMargt).Default(1440);
  p.Property("margb", &H::GetMargb, &H::SetMargb).Default(1440);
  p.Property("gutter", &H::GetGutter, &H::SetGutter);
  p.Property("landscape", &H::GetLandscape, &H::SetLandscape);
  p.Property("facingp", &H::facingp);
  p.Property("rtlgutter", &H::rtlgutter);
  p.Property("gutterprl", &H::gutterprl);
  p.Property("deftab", &H::deftab).Default(720);
  p.Property("hyphhotz", &H::hyphhotz);
  p.Property("hyphconsec", &H::hyphconsec);
  p.Property("ftnbj", &H::ftnbj);
  p.Property("aenddoc", &H::aenddoc);
  p.Property("noxlattoyen", &H::noxlattoyen);
  p.Property("expshrtn", &H::expshrtn);
  p.Property("noultrlspc", &H::noultrlspc);
  p.Property("dntblnsbdb", &H::dntblnsbdb);
  p.Property("nospaceforul", &H::nospaceforul);
  p.Property("hyphcaps", &H::hyphcaps).Default(1);
  p.Property("formshade", &H::formshade);
  p.Property("horzdoc", &H::horzdoc);
  p.Property("dghorigin", &H::dghorigin);
  p.Property("dgvorigin", &H::dgvorigin);
  p.Property("dghspace", &H::dghspace);
  p.Property("dgvspace", &H::dgvspace);
  p.Property("dghshow", &H::dghshow);
  p.Property("dgvshow", &H::dgvshow);
  p.Property("jexpand", &H::jexpand);
  p.Property("jcompress", &H::jcompress);
  p.Property("viewkind", &H::viewkind);
  p.Property("viewscale", &H::viewscale);
  p.Property("viewzk", &H::viewzk);
  p.Property("fet", &H::fet);
  p.Property("nolnhtadjtbl", &H::nolnhtadjtbl);
}

KOR_PUBLISH(TRTFFileDocHeader) {}

// ---------------------------------------------------------------------------
// Font and colour tables

void TRtfFontTableReader::HandleToken(IRTFSource& source) {
  TRTFSymbolDescriptor& token = source.CurrentToken();
  // A token that starts with ';' ends one font entry. The font gathered so far is stored and the
  // fields are reset for the next entry, even when its number is out of range and it is dropped.
  if (token.Length > 0 && token.Text[0] == ';') {
    // The table is indexed by font number: a number no word processor
    // writes would only make it huge.
    constexpr int32_t kMaxFontNumber = 32767;
    if (f >= 0 && f <= kMaxFontNumber)
      fonts_.AddFontInfo(f, text_, panose, fprq, static_cast<uint8_t>(family_), fcharset, falt);
    ResetDefaults();
    return;
  }
  // Only other tokens reach the base reader, so the ';' never joins the font name text.
  TRTFReader::HandleToken(source);
}

void TRtfFontTableReader::WriteRtf(kor::Stream& stream) { fonts_.WriteFontTable(stream); }

void TColorTableReader::SetComponent(int shift, uint16_t value) {
  // Needs colors_ to hold at least one entry. Only the byte at shift changes (0 red, 8 green, 16
  // blue, as WriteRtf reads them), and clNone first becomes 0 so unset components are 0. Example:
  // \green300 on clNone gives 0 | (44 << 8), since 300 & 0xFF = 44.
  uint32_t& last = colors_.back();
  if (last == clNone) last = 0;
  last = (last & ~(0xFFu << shift)) | (static_cast<uint32_t>(value & 0xFF) << shift);
  componentSet_ = true;
}

void TColorTableReader::HandleToken(IRTFSource& source) {
  // The base reader handles the token first. A ';' then opens a new clNone entry, so after the
  // table the last entry is the empty one following the final ';'.
  TRTFReader::HandleToken(source);
  TRTFSymbolDescriptor& token = source.CurrentToken();
  if (token.Length > 0 && token.Text[0] == ';') {
    colors_.push_back(clNone);
    componentSet_ = false;
  }
}

void TColorTableReader::WriteRtf(kor::Stream& stream) {
  // Entry 0 is always written as the empty default, whatever it holds, and the loop starts at 1.
  std::string out = ";";
  size_t end = colors_.size();
  // The open entry after the last ';' is dropped unless a component was set. Example: {clNone,
  // red, clNone} with componentSet_ false writes ";\red255\green0\blue0;".
  if (!componentSet_ && end > 1) --end;
  for (size_t i = 1; i < end; ++i) {
    const uint32_t c = colors_[i];
    // No colour stays an empty definition; as bytes it would read back white.
    if (c == clNone) {
      out += ";";
      continue;
    }
    out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
           std::to_string((c >> 16) & 0xFF) + ";";
  }
  stream.Write(out);
}

uint32_t TColorTableReader::ColorOf(int32_t index) const {
  // An index outside the table gives clNone instead of failing.
  if (index < 0 || index >= ColorCount()) return clNone;
  return colors_[static_cast<size_t>(index)];
}

int32_t TColorTableReader::AddColor(uint32_t color) {
  // Appends without looking for duplicates; IndexOfColor finds the first match or returns -1.
  colors_.push_back(color);
  return ColorCount() - 1;
}

int32_t TColorTableReader::IndexOfColor(uint32_t color) const {
  for (size_t i = 0; i < colors_.size(); ++i)
    if (colors_[i] == color) return static_cast<int32_t>(i);
  return -1;
}

// ---------------------------------------------------------------------------
// User properties, info group, time stamps

bool TUserPropsReader::UnknownWord(IRTFSource& source) {
  // Only \staticval is taken; any other word returns false so it is handled elsewhere.
  if (source.CurrentToken().ControlWordName() != "staticval") return false;
  const std::string value = ReadGroupText(source);
  auto found = std::find_if(values_.begin(), values_.end(), [&](const auto& v) { return v.first == propname_; });
  // Under propname_ an empty value deletes the property, a known name gets its value replaced, and
  // a new name is appended. values_ therefore holds at most one entry per name.
  if (value.empty()) {
    if (found != values_.end()) values_.erase(found);
  } else if (found != values_.end()) {
    found->second = value;
  } else {
    values_.emplace_back(propname_, value);
  }
  return true;
}

void TUserPropsReader::ReadGroup(IRTFSource& source) {
  TRTFReader::ReadGroup(source);
  // The owner must be a document header, or an EKorError is thrown. OnUserProps runs once the
  // whole group has been read.
  auto* header = dynamic_cast<TBasicRTFFileDocHeader*>(Owner());
  if (!header) throw kor::EKorError("Invalid class typecast");
  if (header->OnUserProps) header->OnUserProps(*this);
}

std::string TUserPropsReader::ValueOf(const std::string& name) const {
  // An unknown name gives an empty string, the same as a property whose value was emptied.
  for (const auto& [n, v] : values_)
    if (n == name) return v;
  return {};
}

double TRtfTime::AsDateTime() const {
  // A missing year, month or day gives 0 rather than encoding an invalid date.
  if (yr == 0 || mo == 0 || dy == 0) return 0;
  return kor::EncodeDateTime(yr, mo, dy, hr, min, sec);
}

void TInfoGroupReader::ClearText() {
  // Besides the base text, every info string is emptied; the time stamps keep their values.
  TRTFReader::ClearText();
  for (std::string* text : {&title, &author, &subject, &manager, &company, &operator_, &category, &keywords,
                            &comment, &doccomm, &hlinkbase})
    text->clear();
}

// ---------------------------------------------------------------------------
// Sections

kor::TRef<TRTFSectReader> TRTFSectReader::ForHeader(TBasicRTFFileDocHeader* header) {
  // header_ must be set before Sectd, because Sectd copies the document's page settings from it.
  kor::TRef<TRTFSectReader> reader = kor::MakeRef<TRTFSectReader>(header);
  reader->header_ = header;
  reader->Sectd();
  return reader;
}

void TRTFSectReader::Sectd() {
  // Resets the current section to one column, 720 spacing, no line between columns, paper source 0
  // and a page break. It also lets width and height decide the orientation again.
  TSectionSettings& s = Current();
  ownOrientation_ = false;
  SectionBreak = sbkpage;
  s.columnCount = 1;
  s.columns[0].spacing = 720;
  s.lineBetweenColumns = false;
  s.paperSource = s.firstPaperSource = 0;
  if (header_) {
    s.marginLeft = header_->margl;
    s.marginRight = header_->margr;
    s.marginTop = header_->margt;
    s.marginBottom = header_->margb;
    s.paperWidth = header_->paperw;
    s.paperHeight = header_->paperh;
    s.gutter = header_->gutter;
    s.landscape = header_->landscape;
  }
}

void TRTFSectReader::Set_pgwsxn(int32_t value) {
  Current().paperWidth = value;
  // Until \lndscpsxn is read, orientation follows the size: 16838 × 11906 gives landscape, 11906 ×
  // 16838 portrait.
  if (!ownOrientation_) Current().landscape = Current().paperWidth > Current().paperHeight;
}

void TRTFSectReader::Set_pghsxn(int32_t value) {
  Current().paperHeight = value;
  if (!ownOrientation_) Current().landscape = Current().paperWidth > Current().paperHeight;
}

void TRTFSectReader::Set_lndscpsxn(bool value) {
  Current().landscape = value;
  ownOrientation_ = true;
}

// Pushes a copy of the last settings, so history_ must not be empty.
void TRTFSectReader::PushSection() { history_.push_back(history_.back()); }

TSectionSettings::Column* TRTFSectReader::CurrentColumn() {
  // \colno 1 to 4 selects columns[0] to columns[3]; any other number gives null, and \colsr and
  // \colw are then ignored.
  if (colno_ < 1 || colno_ > 4) return nullptr;
  return &Current().columns[static_cast<size_t>(colno_ - 1)];
}

void TRTFSectReader::SetColsr(uint16_t spacing) {
  if (auto* column = CurrentColumn()) column->spacing = spacing;
}

void TRTFSectReader::SetColw(uint16_t width) {
  if (auto* column = CurrentColumn()) column->width = width;
}

// ---------------------------------------------------------------------------
// The document header

TBasicRTFFileDocHeader::TBasicRTFFileDocHeader(kor::TObject* owner) : TRTFReader(owner) {}

TRTFFileDocHeader::~TRTFFileDocHeader() = default;

// Each page setter stores the document's value and, once a section reader exists, writes the same
// value into the current section.
#define PAGRIN_PAGE_SETTER(Setter, T, field)        \
  void TRTFFileDocHeader::Setter(T v) {              \
    TBasicRTFFileDocHeader::Setter(v);               \
    if (section_) section_->Current().field = v;     \
  }
PAGRIN_PAGE_SETTER(SetPaperw, int32_t, paperWidth)
PAGRIN_PAGE_SETTER(SetPaperh, int32_t, paperHeight)
PAGRIN_PAGE_SETTER(SetMargl, int32_t, marginLeft)
PAGRIN_PAGE_SETTER(SetMargr, int32_t, marginRight)
PAGRIN_PAGE_SETTER(SetMargt, int32_t, marginTop)
PAGRIN_PAGE_SETTER(SetMargb, int32_t, marginBottom)
PAGRIN_PAGE_SETTER(SetGutter, int16_t, gutter)
PAGRIN_PAGE_SETTER(SetLandscape, bool, landscape)
#undef PAGRIN_PAGE_SETTER

bool TRTFFileDocHeader::UnknownWord(IRTFSource& source) {
  // Unknown words go on to the section reader, but the result stays false even when the section
  // reader takes the word.
  if (section_) section_->HandleControlWord(source);
  return false;
}

TRTFSectReader& TRTFFileDocHeader::CreateSectionReader() {
  // Replaces any earlier section reader with one that starts from the header's current page
  // values.
  section_ = TRTFSectReader::ForHeader(this);
  return *section_;
}

TRTFFileHeaderFilter::TRTFFileHeaderFilter(IRTFSourcePtr source)
    : TCustomRTFFilter(std::move(source)), header_(kor::MakeRef<TRTFFileDocHeader>()) {}

void TRTFFileHeaderFilter::FilterToken(IRTFSource& source) {
  // A control word the header accepts is answered by inserting empty text; other tokens get
  // nothing here.
  if (header_->HandleControlWord(source)) InsertText("");
}

}  // namespace pagrin
