#pragma once
// The document-level tables: the colour table and the font table, read from
// their destinations and written back in the same form.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rtf/parse/RtfParser.h"

namespace rtf {

// The \colortbl destination: colours $00BBGGRR by index; entry 0 is the
// automatic colour of the leading ";".
class TColorTableParser : public TRtfGroupParser {
 public:
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  void HandleText(TRtfTokenizer& tokenizer) override;

  // White ($FFFFFF) for an index outside the table.
  uint32_t GetColor(int32_t index) const;
  int32_t IndexOfColor(uint32_t color) const;
  // The index of the colour, appended when absent.
  int32_t AddColor(uint32_t color);
  // Appends without looking when forced.
  int32_t AddColorEx(uint32_t color, bool force);
  int32_t Count() const { return static_cast<int32_t>(FColors.size()); }
  void WriteColorTable(kor::Stream& stream) const;

  uint8_t FRed = 0, FGreen = 0, FBlue = 0;
  std::vector<uint32_t> FColors;
};

struct TRtfFontInfo {
  std::string Name;
  std::string AltName;
  std::string Family;  // "fnil", "froman", "fswiss" ... without the backslash
  int16_t Charset = 0;
  int16_t Pitch = 0;
  std::string Panose;
};

// Fonts by number. Numbers come from the document and may be sparse or huge,
// so the entries live in a map; negative numbers name no font.
class TFontList {
 public:
  // Stores (or, with no info, removes) the font of a number.
  void SetFont(int32_t number, std::unique_ptr<TRtfFontInfo> info);
  // The font of a number, else font 0, else null.
  const TRtfFontInfo* GetFont(int32_t number) const;
  // The number of the font with that name (without regard to case); a new
  // font is stored under the next free number.
  int32_t AddFont(std::unique_ptr<TRtfFontInfo> info);
  // One more than the highest number stored; 0 when empty.
  int32_t Count() const;
  void WriteFontTable(kor::Stream& stream) const;

  const std::map<int32_t, std::unique_ptr<TRtfFontInfo>>& Fonts() const { return FFonts; }

 private:
  std::map<int32_t, std::unique_ptr<TRtfFontInfo>> FFonts;
};

// The \fonttbl destination.
class TRtfFontTableReader : public TRtfGroupParser {
 public:
  TRtfFontTableReader();
  bool HandleDestination(TRtfTokenizer& tokenizer, bool starred) override;
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  void HandleText(TRtfTokenizer& tokenizer) override;

  // Hands the list read to the caller.
  std::unique_ptr<TFontList> TakeList() { return std::move(FList); }

  int32_t FNumber = 0;
  std::unique_ptr<TRtfFontInfo> FCurrent;
  std::unique_ptr<TFontList> FList;
};

}  // namespace rtf
