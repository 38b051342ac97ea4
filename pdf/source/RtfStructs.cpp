#include "RtfStructs.h"

#include <cctype>

namespace pagrin {

namespace {

const kor::TEnumType kPictType{"TRTFPictType",
                               {"emfblip", "pngblip", "jpegblip", "macpict", "_pmmetafile_", "_wmetafile_",
                                "_dibitmap_", "_wbitmap_"},
                               0};

void PutWord(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

int32_t HimetricToTwips(int32_t value) {
  const int64_t product = static_cast<int64_t>(value) * 1440;
  const int64_t half = product >= 0 ? 1270 : -1270;
  return static_cast<int32_t>((product + half) / 2540);
}

}  // namespace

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
  p.Enumeration("PictType", &R::GetPictTypeWritten, &R::SetPictType, kPictType);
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

kor::TRef<TRTFFieldReader> TRTFFieldReader::Create(int32_t& counter) {
  kor::TRef<TRTFFieldReader> reader = kor::MakeRef<TRTFFieldReader>();
  reader->Number = counter++;
  return reader;
}

void TRTFFieldReader::ClearText() {
  TRTFReader::ClearText();
  if (fldinst) fldinst->ClearText();
  if (fldrslt) fldrslt->ClearText();
}

void TRtfPictReader::HandleToken(IRTFSource& source) {
  TRTFSymbolDescriptor& token = source.CurrentToken();
  if (token.Kind == rtChar && token.Length > 0 && std::isxdigit(static_cast<unsigned char>(token.Text[0]))) {
    WritePlaceableHeader();
    source.ReadHexData(data_);
    return;
  }
  if (token.Kind == rtWord && IsWord(token, "bin")) {
    WritePlaceableHeader();
    source.ReadBinData(data_);
    return;
  }
  TRTFReader::HandleToken(source);
}

void TRtfPictReader::WritePlaceableHeader() {
  // Once, in front of the first data; more data of the same group follows it.
  if (PictType != _wmetafile_ || data_.Size() > 0) return;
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
  for (size_t i = 0; i < header.size(); i += 2)
    sum ^= static_cast<unsigned char>(header[i]) | (static_cast<unsigned char>(header[i + 1]) << 8);
  PutWord(header, sum);
  data_.Write(header.data(), header.size());
}

}  // namespace pagrin
