#pragma once
// Readers of the RTF groups Pagrin treats as objects: a field with its
// instruction and result, a picture with its bytes, and a drawing shape with
// its property pairs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/source/RtfReaders.h"

namespace pagrin {

enum TRTFPictType : uint8_t {
  emfblip = 0, pngblip, jpegblip, macpict, _pmmetafile_, _wmetafile_, _dibitmap_, _wbitmap_
};

class TRTFFieldReader : public TRTFReader {
  KOR_CLASS(TRTFFieldReader, TRTFReader)
 public:
  explicit TRTFFieldReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  // Numbered from the caller's counter, which moves on by one.
  static kor::TRef<TRTFFieldReader> Create(int32_t& counter);

  void ClearText() override;

  bool flddirty = false, fldedit = false, fldlock = false, fldpriv = false;
  TvalidRTF* fldinst = nullptr;
  TvalidRTF* fldrslt = nullptr;
  int32_t Number = 0;
};

class TRtfPictReader : public TRTFReader {
  KOR_CLASS(TRtfPictReader, TRTFReader)
 public:
  explicit TRtfPictReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}

  void HandleToken(IRTFSource& source) override;
  // A Windows metafile gets the 22-byte placeable header in front of its
  // records, so metafile loaders take it; other kinds keep their bytes.
  void WritePlaceableHeader();
  kor::MemoryStream& Data() { return data_; }

  int PictType = emfblip;
  // The four parameter words share one value and each names its kind.
  void SetPmmetafile(int32_t v) { SetKindWord(_pmmetafile_, v); }
  void SetWmetafile(int32_t v) { SetKindWord(_wmetafile_, v); }
  void SetDibitmap(int32_t v) { SetKindWord(_dibitmap_, v); }
  void SetWbitmap(int32_t v) { SetKindWord(_wbitmap_, v); }
  int32_t GetPmmetafile() const { return KindWord(_pmmetafile_); }
  int32_t GetWmetafile() const { return KindWord(_wmetafile_); }
  int32_t GetDibitmap() const { return KindWord(_dibitmap_); }
  int32_t GetWbitmap() const { return KindWord(_wbitmap_); }
  // Only the kinds that have their own word are written back by name.
  int GetPictTypeWritten() const { return PictType <= macpict ? PictType : emfblip; }
  void SetPictType(int kind) { PictType = kind; }

  int32_t wbmbitsperpixel = 1, wbmplanes = 0, wbmwidthbytes = 0;
  int32_t picw = 0, pich = 0, picwgoal = 0, pichgoal = 0;
  int32_t picscalex = 100, picscaley = 100;
  bool picscaled = false, defshp = false;
  int32_t piccropl = 0, piccropt = 0, piccropr = 0, piccropb = 0;
  bool picbmp = false;
  int32_t picbpp = 0, blipupi = 0;
  std::string blipuid;
  int32_t bliptag = 0;

 private:
  void SetKindWord(int kind, int32_t value) {
    PictType = kind;
    kindValue_ = value;
  }
  int32_t KindWord(int kind) const { return PictType == kind ? kindValue_ : 0; }
  int32_t kindValue_ = 0;
  kor::MemoryStream data_;
};

enum TSHPposrelH : uint8_t { shpbxpage = 0, shpbxmargin, shpbxcolumn };
enum TSHPposrelV : uint8_t { shpbypage = 0, shpbymargin, shpbypara };

// One {\sp{\sn name}{\sv value}} pair of a shape.
class TShapeKeyValuePair : public TRTFReader {
  KOR_CLASS(TShapeKeyValuePair, TRTFReader)
 public:
  explicit TShapeKeyValuePair(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  std::string sn;
  TvalidRTF* sv = nullptr;
};

class TDrawingObject;
class TParagraphText;

class TRTFShapeReader : public TRTFReader {
  KOR_CLASS(TRTFShapeReader, TRTFReader)
 public:
  // Reads its text groups (\shptxt, a picture frame's picture) into a
  // drawing object's paragraph text; the body reader supplies it.
  using TTextReader = std::function<void(const std::string& rtf, TParagraphText& text)>;

  // The shape's properties are inside a starred group (\shpinst): kept.
  explicit TRTFShapeReader(kor::TObject* owner = nullptr) : TRTFReader(owner) { KeepStarred = true; }
  bool UnknownWord(IRTFSource& source) override;
  void ReadShape(IRTFSource& source) { ReadGroup(source); }
  // The property's value as a whole number: `defaultValue` when absent or
  // empty; an error when it is not a whole number.
  int32_t ShapeIntProperty(const std::string& name, int32_t defaultValue) const;
  std::unique_ptr<TDrawingObject> BuildDrawingObject(const TTextReader& readText) const;

  int posrelH = shpbxpage;
  int posrelV = shpbypage;
  int32_t shpleft = 0, shptop = 0, shpright = 0, shpbottom = 0, shplid = 0, shpz = 0;
  bool shpfblwtxt = false;
  int32_t shpfhdr = 0;
  bool shpbxignore = false, shpbyignore = false;
  int32_t shpwr = 0, shpwrk = 0, shpblwtxt = 0;
  bool shplockanchor = false;
  TvalidRTF* shptxt = nullptr;
  TvalidRTF* shprslt = nullptr;
  bool shpinst = false;
  // "name=value" lines, the value as RTF.
  std::vector<std::string> Properties;

 private:
  const std::string* PropertyText(const std::string& name) const;
};

}  // namespace pagrin
