#pragma once
// Picture groups (\pict): the kind, the size and scaling words, and the data
// from hexadecimal text or \bin. A Windows metafile gets the 22-byte placeable
// header in front, so that Data is a file that metafile readers accept.
#include <cstdint>
#include <memory>
#include <string>

#include "rtf/parse/RtfParser.h"

namespace rtf {

class TRtfPictReader : public TRtfGroupParser {
 public:
  static constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

  TRtfPictReader();
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  void HandleText(TRtfTokenizer& tokenizer) override;

  // "EMF", "PNG", "JPG", "MAC", "OMF", "WMF", "DIB", "BMP", or empty.
  std::string Kind;
  int32_t MapMode = 0, BitsPerPixel = 0, Planes = 0, WidthBytes = 0;
  int32_t PicW = 0, PicH = 0, PicWGoal = 0, PicHGoal = 0;
  int32_t ScaleX = 100, ScaleY = 100;
  int32_t CropL = 0, CropT = 0, CropR = 0, CropB = 0;
  bool IsBmp = false;
  int32_t Bpp = 0;
  std::unique_ptr<kor::MemoryStream> Data;

 private:
  void WritePlaceableHeader();
  bool headerWritten_ = false;
};

}  // namespace rtf
