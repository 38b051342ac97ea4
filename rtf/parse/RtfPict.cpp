/*
 * Reads a \pict group into kind, size and scaling fields and a data stream. Control words fill the
 * fields, and hexadecimal text and \bin data are appended to Data. Before the first data bytes of
 * a WMF picture, WritePlaceableHeader puts the 22-byte placeable header in front. That header is
 * built from PicW and PicH, so those words must come before the data.
 */
#include "rtf/parse/RtfPict.h"

namespace rtf {

namespace {

// a * b / c rounded half away from zero, as the Windows MulDiv.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  // The product is taken in 64 bits, where two 32-bit factors cannot overflow. Example:
  // MulDiv(1000, 1440, 2540) = (1440000 + 1270) / 2540 = 567, where plain division gives 566.
  int64_t product = static_cast<int64_t>(a) * b;
  int64_t half = c / 2;
  int64_t result = product >= 0 ? (product + half) / c : (product - half) / c;
  return static_cast<int32_t>(result);
}

void PutWord(std::string& out, uint16_t word) {
  // Little-endian: the low byte comes first.
  out.push_back(static_cast<char>(word & 0xFF));
  out.push_back(static_cast<char>(word >> 8));
}

}  // namespace

TRtfPictReader::TRtfPictReader() : Data(std::make_unique<kor::MemoryStream>()) {}

bool TRtfPictReader::HandleControl(TRtfTokenizer& tokenizer) {
  struct KindWord {
    const char* name;
    const char* kind;
    bool mapMode;
  };
  static const KindWord kinds[] = {
      {"emfblip", "EMF", false},   {"pngblip", "PNG", false},   {"jpegblip", "JPG", false},
      {"macpict", "MAC", false},   {"pmmetafile", "OMF", true}, {"wmetafile", "WMF", true},
      {"wmetafileext", "EMF", false}, {"dibitmap", "DIB", false}, {"wbitmap", "BMP", false},
  };
  struct ValueWord {
    const char* name;
    int32_t TRtfPictReader::*value;
  };
  static const ValueWord values[] = {
      {"wbmbitsperpixel", &TRtfPictReader::BitsPerPixel},
      {"wbmplanes", &TRtfPictReader::Planes},
      {"wbmwidthbytes", &TRtfPictReader::WidthBytes},
      {"picw", &TRtfPictReader::PicW},
      {"pich", &TRtfPictReader::PicH},
      {"picwgoal", &TRtfPictReader::PicWGoal},
      {"pichgoal", &TRtfPictReader::PicHGoal},
      {"piccropl", &TRtfPictReader::CropL},
      {"piccropt", &TRtfPictReader::CropT},
      {"piccropr", &TRtfPictReader::CropR},
      {"piccropb", &TRtfPictReader::CropB},
      {"picscalex", &TRtfPictReader::ScaleX},
      {"picscaley", &TRtfPictReader::ScaleY},
      {"picbpp", &TRtfPictReader::Bpp},
  };

  if (tokenizer.Kind() == tkBinary) {
    WritePlaceableHeader();
    // A \bin without data leaves only the header.
    if (kor::MemoryStream* data = tokenizer.BinData()) Data->Write(data->Data());
    return true;
  }
  for (const KindWord& word : kinds) {
    if (tokenizer.IsControlWord(word.name)) {
      Kind = word.kind;
      // Only the two metafile words carry a mapping mode in their parameter.
      if (word.mapMode) MapMode = tokenizer.ParamOr(0);
      return true;
    }
  }
  for (const ValueWord& word : values) {
    if (tokenizer.IsControlWord(word.name)) {
      this->*word.value = tokenizer.ParamOr(0);
      return true;
    }
  }
  if (tokenizer.IsControlWord("picbmp")) {
    IsBmp = true;
    return true;
  }
  return false;
}

void TRtfPictReader::HandleText(TRtfTokenizer& tokenizer) {
  // Anything between the hexadecimal digits (a blank, say) is passed over.
  if (TRtfTokenizer::HexDigitValue(tokenizer.TextByte()) < 0) return;
  WritePlaceableHeader();
  tokenizer.ReadHexData(*Data);
}

void TRtfPictReader::WritePlaceableHeader() {
  // Written once, and only if Kind is already WMF when the first data arrives; a \wmetafile that
  // comes after the data gets no header.
  if (headerWritten_ || Kind != "WMF") return;
  headerWritten_ = true;
  // Picture sizes are hundredths of a millimetre; the box is in twips.
  const uint16_t words[10] = {
      static_cast<uint16_t>(kPlaceableKey & 0xFFFF),
      static_cast<uint16_t>(kPlaceableKey >> 16),
      0,  // handle
      0,  // left
      0,  // top
      static_cast<uint16_t>(MulDiv(PicW, 1440, 2540)),
      static_cast<uint16_t>(MulDiv(PicH, 1440, 2540)),
      1440,  // units per inch
      0,
      0,  // reserved
  };
  std::string header;
  uint16_t checksum = 0;
  for (uint16_t word : words) {
    PutWord(header, word);
    // The checksum is the XOR of the ten words before it, stored as the eleventh word: 11 words
    // make 22 bytes.
    checksum ^= word;
  }
  PutWord(header, checksum);
  Data->Write(header);
}

}  // namespace rtf
