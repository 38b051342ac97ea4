/*
 * Reads and writes the colour and font tables of an RTF header. TColorTableParser collects \red,
 * \green and \blue and adds an entry at each semicolon, keeping each colour as red + green·256 +
 * blue·65536. TRtfFontTableReader gathers the words and the name of one font entry and stores it
 * in a TFontList under its \f number when the semicolon arrives. TFontList keeps fonts ordered by
 * number, and WriteFontTable writes them with the names escaped so that reading them back gives
 * the same bytes.
 */
#include "rtf/parse/RtfTables.h"

#include <cstdio>
#include <limits>

#include "library/text/RtfText.h"
#include "library/text/Win1252.h"

namespace rtf {

namespace {

// A name read as text is written so that reading it back gives the same bytes:
// the line ends that a reader drops (and the other control bytes) as \'hh.
constexpr kor::RtfEscapeRules kTableText{kor::RtfLineEnds::AsControlBytes, kor::RtfControlBytes::Hex};

}  // namespace

// ---------------------------------------------------------------------------
// TColorTableParser

bool TColorTableParser::HandleControl(TRtfTokenizer& tokenizer) {
  if (tokenizer.IsControlWord("red"))
    FRed = static_cast<uint8_t>(tokenizer.ParamOr(0));
  else if (tokenizer.IsControlWord("green"))
    FGreen = static_cast<uint8_t>(tokenizer.ParamOr(0));
  else if (tokenizer.IsControlWord("blue"))
    FBlue = static_cast<uint8_t>(tokenizer.ParamOr(0));
  else
    return false;
  return true;
}

void TColorTableParser::HandleText(TRtfTokenizer& tokenizer) {
  // The components are kept after an entry: one left out repeats the last value.
  if (tokenizer.TextByte() == ';') AddColorEx(FRed + FGreen * 256u + FBlue * 65536u, true);
}

uint32_t TColorTableParser::GetColor(int32_t index) const {
  // An index out of range, a negative one included, gives white.
  if (index < 0 || index >= Count()) return 0xFFFFFF;
  return FColors[static_cast<size_t>(index)];
}

int32_t TColorTableParser::IndexOfColor(uint32_t color) const {
  for (size_t i = 0; i < FColors.size(); ++i)
    if (FColors[i] == color) return static_cast<int32_t>(i);
  return -1;
}

int32_t TColorTableParser::AddColor(uint32_t color) {
  int32_t index = IndexOfColor(color);
  if (index >= 0) return index;
  FColors.push_back(color);
  return Count() - 1;
}

int32_t TColorTableParser::AddColorEx(uint32_t color, bool force) {
  if (!force) return AddColor(color);
  FColors.push_back(color);
  return Count() - 1;
}

void TColorTableParser::WriteColorTable(kor::Stream& stream) const {
  std::string out = "{\\colortbl;\r\n";
  // Index 0 is written as the empty entry right after \colortbl, so the loop starts at 1.
  for (size_t i = 1; i < FColors.size(); ++i) {
    uint32_t c = FColors[i];
    char line[64];
    // The components are unpacked in the order they were packed, with red in the low byte.
    std::snprintf(line, sizeof line, "\\red%u\\green%u\\blue%u;\r\n", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    out += line;
  }
  out += "}";
  stream.Write(out);
}

// ---------------------------------------------------------------------------
// TFontList

void TFontList::SetFont(int32_t number, std::unique_ptr<TRtfFontInfo> info) {
  // Negative numbers are ignored, and a null font removes the entry.
  if (number < 0) return;
  if (info)
    FFonts[number] = std::move(info);
  else
    FFonts.erase(number);
}

const TRtfFontInfo* TFontList::GetFont(int32_t number) const {
  auto it = FFonts.find(number);
  // An unknown number falls back to font 0; the result is null only when font 0 is missing too.
  if (it == FFonts.end()) it = FFonts.find(0);
  return it == FFonts.end() ? nullptr : it->second.get();
}

int32_t TFontList::Count() const {
  if (FFonts.empty()) return 0;
  int32_t highest = FFonts.rbegin()->first;
  // The count is one past the highest number: fonts 0 and 3 give 4. At the int32 maximum it stays
  // there instead of overflowing.
  return highest == std::numeric_limits<int32_t>::max() ? highest : highest + 1;
}

int32_t TFontList::AddFont(std::unique_ptr<TRtfFontInfo> info) {
  if (!info) return -1;
  // Fonts are added one by one by the writers, so a scan is quick enough and
  // never finds a name that a later entry replaced.
  std::string name = kor::UpperCase1252(info->Name);
  // Names match case-insensitively under Windows-1252 upper-casing, so an existing font's number
  // is returned instead of adding a duplicate.
  for (const auto& [number, font] : FFonts)
    if (kor::UpperCase1252(font->Name) == name) return number;
  int32_t number = Count();
  // Count() can equal a taken number only when the int32 maximum is in use.
  if (FFonts.count(number)) {
    // The highest number possible is taken: use the first free one.
    number = 0;
    while (FFonts.count(number)) ++number;
  }
  SetFont(number, std::move(info));
  return number;
}

void TFontList::WriteFontTable(kor::Stream& stream) const {
  std::string out = "{\\fonttbl\r\n";
  for (const auto& [number, font] : FFonts) {
    // Without a family word the entry would read "\f0\\fcharset..." and its
    // name would be lost when read back.
    const std::string& family = font->Family.empty() ? std::string("fnil") : font->Family;
    out += "{\\f" + std::to_string(number) + "\\" + family + "\\fcharset" + std::to_string(font->Charset) +
           "\\fprq" + std::to_string(font->Pitch);
    // Without a panose group, a blank ends the \fprq number before the name begins.
    if (font->Panose.empty())
      out += " ";
    else
      out += "{\\*\\panose " + kor::EscapeRtfText(font->Panose, kTableText) + "}";
    out += kor::EscapeRtfText(font->Name, kTableText) + ";}\r\n";
  }
  out += "}";
  stream.Write(out);
}

// ---------------------------------------------------------------------------
// TRtfFontTableReader

TRtfFontTableReader::TRtfFontTableReader()
    : FCurrent(std::make_unique<TRtfFontInfo>()), FList(std::make_unique<TFontList>()) {}

bool TRtfFontTableReader::HandleDestination(TRtfTokenizer& tokenizer, bool) {
  if (!tokenizer.IsControlWord("panose")) return false;
  // The panose group's text is kept as read and written back escaped inside a \*\panose group.
  FCurrent->Panose = ReadRtfGroupText(tokenizer);
  return true;
}

bool TRtfFontTableReader::HandleControl(TRtfTokenizer& tokenizer) {
  static const char* const families[] = {"fnil",    "froman", "fswiss", "fmodern",
                                         "fscript", "fdecor", "ftech",  "fbidi"};
  if (tokenizer.IsControlWord("f")) {
    FNumber = tokenizer.Param();
    return true;
  }
  for (const char* family : families) {
    if (tokenizer.IsControlWord(family)) {
      FCurrent->Family = family;
      return true;
    }
  }
  if (tokenizer.IsControlWord("fprq"))
    FCurrent->Pitch = static_cast<int16_t>(tokenizer.Param());
  else if (tokenizer.IsControlWord("falt"))
    FCurrent->AltName = ReadRtfGroupText(tokenizer);
  else if (tokenizer.IsControlWord("fcharset"))
    FCurrent->Charset = static_cast<int16_t>(tokenizer.Param());
  else
    return false;
  return true;
}

void TRtfFontTableReader::HandleText(TRtfTokenizer& tokenizer) {
  unsigned char byte = tokenizer.TextByte();
  if (byte != ';') {
    FCurrent->Name.push_back(static_cast<char>(byte));
    return;
  }
  // The semicolon ends an entry, which is stored under its \f number. The next entry starts fresh
  // and goes to number 0 unless it gives its own \f.
  FList->SetFont(FNumber, std::move(FCurrent));
  FNumber = 0;
  FCurrent = std::make_unique<TRtfFontInfo>();
}

}  // namespace rtf
