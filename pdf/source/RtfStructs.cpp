/*
 * Describes the RTF field, picture and shape groups to the object reader and turns what they read
 * into usable data. The KOR_PUBLISH blocks tie each control word to the field it sets.
 * TRtfPictReader collects a picture's hex or \bin bytes into its data stream. A Windows metafile
 * gets a placeable header before its first byte. TRTFShapeReader keeps each {\sp} pair as a
 * "name=value" line, with the value's RTF flattened to one line by OneLine. BuildDrawingObject
 * reads those lines and the shape's own words to fill a TDrawingObject's kind, text, z-order, box,
 * anchoring and wrapping.
 */
#include "pdf/source/RtfStructs.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "pdf/layout/DocDefs.h"
#include "library/core/KorError.h"
#include "library/text/KorText.h"
#include "pdf/layout/docposobj.h"

namespace pagrin {

namespace {

// The names are in the order of TRTFPictType's values, so a name's index is the value its word
// stores.
const kor::TEnumType kPictType{"TRTFPictType",
                               {"emfblip", "pngblip", "jpegblip", "macpict", "_pmmetafile_", "_wmetafile_",
                                "_dibitmap_", "_wbitmap_"},
                               0};

// Writes the low 16 bits, low byte first. Higher bits are dropped, so a negative value keeps its
// two's-complement low half.
void PutWord(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// Rounds half away from zero: 2540 gives 1440, 1 gives (1440 + 1270) / 2540 = 1, and -1 gives
// (-1440 - 1270) / 2540 = -1. The 64-bit product cannot overflow for any int32 input.
int32_t HimetricToTwips(int32_t value) {
  const int64_t product = static_cast<int64_t>(value) * 1440;
  const int64_t half = product >= 0 ? 1270 : -1270;
  return static_cast<int32_t>((product + half) / 2540);
}

const kor::TEnumType kPosRelH{"TSHPposrelH", {"shpbxpage", "shpbxmargin", "shpbxcolumn"}, 0};
const kor::TEnumType kPosRelV{"TSHPposrelV", {"shpbypage", "shpbymargin", "shpbypara"}, 0};

// Word's reference codes of "posrelh" and "posrelv" in the layout's terms
// (0 column or paragraph, 1 margin, 2 page, 3 character or line).
int ReferenceOf(int32_t code) {
  // Codes 0 and 1 swap into 1 and 2, code 2 becomes 0 and code 3 stays. Any other code gives -1,
  // which makes callers keep the reference they already have.
  switch (code) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 0;
    case 3: return 3;
    default: return -1;
  }
}

// A shape property's kept RTF as the one line its value is. Line ends are
// nothing in RTF but where one ends a control word, as LibreOffice's ends
// \pich before a picture's data: a blank ends the word there instead.
std::string OneLine(const std::string& rtf) {
  // A small state machine follows where a control word's name and parameter are, so a line break
  // is replaced by a blank only where it ends a word. Elsewhere the break is dropped.
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  enum { kText, kBackslash, kName, kParameter } at = kText;
  std::string line;
  line.reserve(rtf.size());
  for (char c : rtf) {
    if (c == '\r' || c == '\n') {
      if (at == kName || at == kParameter) {
        line += ' ';
        at = kText;
      }
      continue;
    }
    line += c;
    switch (at) {
      // A backslash followed by anything but a letter is a control symbol, so no word follows that
      // needs a delimiter.
      case kBackslash: at = letter(c) ? kName : kText; break;  // \\, \{ and \'e5 are symbols
      // After the name a digit or '-' starts the parameter, and a backslash starts the next
      // control. Any other byte ends the word: "\pich300\r\nab" becomes "\pich300 ab".
      case kName: at = letter(c) ? kName : digit(c) || c == '-' ? kParameter : c == '\\' ? kBackslash : kText; break;
      case kParameter: at = digit(c) ? kParameter : c == '\\' ? kBackslash : kText; break;
      case kText: at = c == '\\' ? kBackslash : kText; break;
    }
  }
  return line;
}

}  // namespace

KOR_PUBLISH(TShapeKeyValuePair) {
  p.Property("sn", &TShapeKeyValuePair::sn);
  p.Property("sv", &TShapeKeyValuePair::sv);
}

KOR_PUBLISH(TRTFShapeReader) {
  using R = TRTFShapeReader;
  p.Enumeration("posrelH", &R::posrelH, kPosRelH);
  p.Enumeration("posrelV", &R::posrelV, kPosRelV);
  p.Property("shpleft", &R::shpleft);
  p.Property("shptop", &R::shptop);
  p.Property("shpright", &R::shpright);
  p.Property("shpbottom", &R::shpbottom);
  p.Property("shplid", &R::shplid);
  p.Property("shpz", &R::shpz);
  p.Property("shpfblwtxt", &R::shpfblwtxt);
  p.Property("shpfhdr", &R::shpfhdr);
  p.Property("shpbxignore", &R::shpbxignore);
  p.Property("shpbyignore", &R::shpbyignore);
  p.Property("shpwr", &R::shpwr);
  p.Property("shpwrk", &R::shpwrk);
  p.Property("shpblwtxt", &R::shpblwtxt);
  p.Property("shplockanchor", &R::shplockanchor);
  p.Property("shptxt", &R::shptxt);
  p.Property("shprslt", &R::shprslt);
  p.Property("shpinst", &R::shpinst);
}

KOR_PUBLISH(TRTFFieldReader) {
  p.Property("flddirty", &TRTFFieldReader::flddirty);
  p.Property("fldedit", &TRTFFieldReader::fldedit);
  p.Property("fldlock", &TRTFFieldReader::fldlock);
  p.Property("fldpriv", &TRTFFieldReader::fldpriv);
  p.Property("fldinst", &TRTFFieldReader::fldinst);
  p.Property("fldrslt", &TRTFFieldReader::fldrslt);
}

KOR_PUBLISH(TRtfPictReader) {
  using R = TRtfPictReader;
  // The picture kind is read through SetPictType but written through GetPictTypeWritten. The kinds
  // after macpict are therefore written by their own parameter words below, not by name.
  p.Enumeration("PictType", &R::GetPictTypeWritten, &R::SetPictType, kPictType);
  // Each of these getters gives the shared value only while PictType is its kind and 0 otherwise.
  // Setting one word changes the kind, so the last kind word read wins.
  p.Property("pmmetafile", &R::GetPmmetafile, &R::SetPmmetafile);
  p.Property("wmetafile", &R::GetWmetafile, &R::SetWmetafile);
  p.Property("dibitmap", &R::GetDibitmap, &R::SetDibitmap);
  p.Property("wbitmap", &R::GetWbitmap, &R::SetWbitmap);
  p.Property("wbmbitsperpixel", &R::wbmbitsperpixel).Default(1);
  p.Property("wbmplanes", &R::wbmplanes);
  p.Property("wbmwidthbytes", &R::wbmwidthbytes);
  p.Property("picw", &R::picw);
  p.Property("pich", &R::pich);
  p.Property("picwgoal", &R::picwgoal);
  p.Property("pichgoal", &R::pichgoal);
  p.Property("picscalex", &R::picscalex).Default(100);
  p.Property("picscaley", &R::picscaley).Default(100);
  p.Property("picscaled", &R::picscaled);
  p.Property("defshp", &R::defshp);
  p.Property("piccropl", &R::piccropl);
  p.Property("piccropt", &R::piccropt);
  p.Property("piccropr", &R::piccropr);
  p.Property("piccropb", &R::piccropb);
  p.Property("picbmp", &R::picbmp);
  p.Property("picbpp", &R::picbpp);
  p.Property("blipupi", &R::blipupi);
  p.Property("blipuid", &R::blipuid);
  p.Property("bliptag", &R::bliptag);
}

// Post-increment: a counter of 5 numbers this field 5 and is left at 6.
kor::TRef<TRTFFieldReader> TRTFFieldReader::Create(int32_t& counter) {
  kor::TRef<TRTFFieldReader> reader = kor::MakeRef<TRTFFieldReader>();
  reader->Number = counter++;
  return reader;
}

void TRTFFieldReader::ClearText() {
  // The instruction and result readers are cleared with the field, each only when it was read.
  TRTFReader::ClearText();
  if (fldinst) fldinst->ClearText();
  if (fldrslt) fldrslt->ClearText();
}

void TRtfPictReader::HandleToken(IRTFSource& source) {
  TRTFSymbolDescriptor& token = source.CurrentToken();
  // A character token starting with a hex digit begins the picture's data, and ReadHexData reads
  // on from that token.
  if (token.Kind == rtChar && token.Length > 0 && std::isxdigit(static_cast<unsigned char>(token.Text[0]))) {
    WritePlaceableHeader();
    source.ReadHexData(data_);
    return;
  }
  // For \bin the tokenizer has already kept the bytes, and ReadBinData appends them. Either way
  // the header goes in before the first data byte.
  if (token.Kind == rtWord && IsWord(token, "bin")) {
    WritePlaceableHeader();
    source.ReadBinData(data_);
    return;
  }
  // Every other token, including the picture's own words, goes to the common reader.
  TRTFReader::HandleToken(source);
}

void TRtfPictReader::WritePlaceableHeader() {
  // Once, in front of the first data; more data of the same group follows it.
  if (PictType != _wmetafile_ || data_.Size() > 0) return;
  // Ten words plus an XOR checksum word give the 22 bytes. picw and pich are stored as twips, so
  // values beyond 16 bits keep only their low half.
  std::string header;
  PutWord(header, 0xCDD7);
  PutWord(header, 0x9AC6);
  PutWord(header, 0);  // handle
  PutWord(header, 0);  // left
  PutWord(header, 0);  // top
  PutWord(header, static_cast<uint32_t>(HimetricToTwips(picw)));
  PutWord(header, static_cast<uint32_t>(HimetricToTwips(pich)));
  PutWord(header, 1440);
  PutWord(header, 0);
  PutWord(header, 0);
  uint32_t sum = 0;
  // The checksum is the XOR of the ten words written so far, read back low byte first.
  for (size_t i = 0; i < header.size(); i += 2)
    sum ^= static_cast<unsigned char>(header[i]) | (static_cast<unsigned char>(header[i + 1]) << 8);
  PutWord(header, sum);
  data_.Write(header.data(), header.size());
}

// ---------------------------------------------------------------------------
// Shapes

bool TRTFShapeReader::UnknownWord(IRTFSource& source) {
  const TRTFSymbolDescriptor& token = source.CurrentToken();
  // Each property pair is read as a whole group and kept as "sn=value". A pair without \sv gives
  // "name=".
  if (IsWord(token, "sp")) {
    kor::TRef<TShapeKeyValuePair> pair = kor::MakeRef<TShapeKeyValuePair>();
    pair->ReadGroup(source);
    Properties.push_back(pair->sn + "=" + OneLine(pair->sv ? pair->sv->Rtf() : std::string()));
    return true;
  }
  // \shpgrp is reported as handled without being read. Any other unknown word returns false.
  return IsWord(token, "shpgrp");
}

const std::string* TRTFShapeReader::PropertyText(const std::string& name) const {
  // Word writes "shapeType": names are compared without regard to case.
  for (const std::string& line : Properties)
    if (line.size() > name.size() && line[name.size()] == '=' && kor::TextEqualsFirstN(line, name, name.size()))
      return &line;
  return nullptr;
}

int32_t TRTFShapeReader::ShapeIntProperty(const std::string& name, int32_t defaultValue) const {
  const std::string* line = PropertyText(name);
  if (!line) return defaultValue;
  // At most 80 bytes of the value are taken. Trailing blanks, such as one OneLine puts after a
  // control word, are dropped.
  std::string value = line->substr(name.size() + 1, 80);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if (value.empty()) return defaultValue;
  int32_t result = 0;
  // from_chars takes no leading '+', so it is skipped here. "posh=3" gives 3. "3x" and values
  // beyond int32 throw.
  const char* first = value.data() + (value[0] == '+' ? 1 : 0);
  const char* last = value.data() + value.size();
  const auto [end, ec] = std::from_chars(first, last, result);
  if (ec != std::errc() || end != last)
    throw kor::EKorError("Figuregenskapen " + name + "=" + value + " er ikke et heltall");
  return result;
}

std::unique_ptr<TDrawingObject> TRTFShapeReader::BuildDrawingObject(const TTextReader& readText) const {
  auto object = std::make_unique<TDrawingObject>();
  const int32_t shapeType = ShapeIntProperty("ShapeType", 0);
  std::string text;
  // Only shape types 75 and 202 carry text: 75 takes the "pib" line without its "pib=" prefix, and
  // 202 takes the \shptxt group. Every other type is kind 4 with no text.
  if (shapeType == 75) {
    object->shapeKind = 8;  // a picture frame shows its picture as text
    if (const std::string* pib = PropertyText("pib")) text = pib->substr(4);
  } else if (shapeType == 202) {
    object->shapeKind = 6;
    if (shptxt) text = shptxt->Rtf();
  } else {
    object->shapeKind = 4;
  }
  // Every kind keeps its properties: line, fill and wrap distances are read
  // from them when the shape is drawn.
  object->properties = Properties;
  // Text is read only when there is some and a reader was given.
  if (!text.empty() && readText) {
    object->text = std::make_unique<TParagraphText>();
    readText(text, *object->text);
  }
  // Shapes not behind the text sit 10000 above the rest, and the sum is clamped to int16. A shpz
  // of 3 gives 10003, and 30000 gives 32767.
  const int64_t z = shpfblwtxt ? int64_t{shpz} : int64_t{shpz} + 10000;
  object->zOrder = static_cast<int16_t>(std::clamp<int64_t>(z, INT16_MIN, INT16_MAX));
  TPositioning& pos = object->positioning;
  // A shape's box is bounded as every length of the document is.
  const int32_t left = DocumentLength(shpleft), top = DocumentLength(shptop);
  pos.x = left;
  pos.y = top;
  // The right and bottom are bounded before the 64-bit subtraction, so the difference cannot
  // overflow. For example, shpleft 100 and shpright 1100 give a width of 1000.
  pos.width = DocumentLength(int64_t{DocumentLength(shpright)} - left);
  pos.height = DocumentLength(int64_t{DocumentLength(shpbottom)} - top);
  if (shpbxignore) {
    // When the word-level anchor is ignored, the "posrelh" property decides, and its absence means
    // code 2, which is reference 0. An unknown code leaves horzRef untouched.
    const int ref = ReferenceOf(ShapeIntProperty("posrelh", 2));
    if (ref >= 0) pos.horzRef = static_cast<uint8_t>(ref);
  } else {
    pos.horzRef = static_cast<uint8_t>(posrelH == shpbxpage ? 2 : posrelH == shpbxmargin ? 1 : 0);
  }
  if (shpbyignore) {
    const int ref = ReferenceOf(ShapeIntProperty("posrelv", 2));
    if (ref >= 0) pos.vertRef = static_cast<uint8_t>(ref);
  } else {
    pos.vertRef = static_cast<uint8_t>(posrelV == shpbypage ? 2 : posrelV == shpbymargin ? 1 : 0);
  }
  const int32_t posh = ShapeIntProperty("posh", 0);
  // Horizontal alignment codes 0 to 5 are kept as they are. Vertical codes are mapped through
  // kVertical. Out-of-range codes leave the defaults.
  if (posh >= 0 && posh <= 5) pos.xKind = static_cast<uint8_t>(posh);
  static const uint8_t kVertical[] = {0, 2, 2, 3, 1, 3};
  const int32_t posv = ShapeIntProperty("posv", 0);
  if (posv >= 0 && posv <= 5) pos.yKind = kVertical[posv];
  // shpwr 1 wraps above and below, 2 and 4 wrap around, and every other value means no wrap. A
  // shpwrk outside 0 to 2 becomes side 0.
  object->wrapMode = shpwr == 1 ? TWrapMode::TopBottom : shpwr == 2 || shpwr == 4 ? TWrapMode::Around : TWrapMode::None;
  object->wrapSide = static_cast<TWrapSide>(shpwrk >= 0 && shpwrk <= 2 ? shpwrk : 0);
  return object;
}

}  // namespace pagrin
