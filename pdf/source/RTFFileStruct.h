#pragma once
// The document header of an RTF file (version, character set, default font,
// font and colour tables, info group, style sheet, user properties, paper
// and margins) and the section settings, read by readers on published
// properties. In a conversion the header sits in the token chain as a
// filter: what it takes is removed, everything else flows on.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/print/GraphicsState.h"
#include "pdf/source/RtfReaders.h"

namespace pagrin {


enum TCharSetType { ansi, mac, pc, pca };
enum TRTFFontFamily { fnil, froman, fswiss, fmodern, fscript, fdecor, ftech, fbidi };
enum TRTFColBreak { sbkpage, sbknone, sbkcol, sbkeven, sbkodd };

class TRtfFontTableReader : public TRTFReader {
  KOR_CLASS(TRtfFontTableReader, TRTFReader)
 public:
  explicit TRtfFontTableReader(kor::TObject* owner = nullptr) : TRTFReader(owner) { PlainDestination = true; }
  void HandleToken(IRTFSource& source) override;
  void WriteRtf(kor::Stream& stream) override;
  TFontList& Fonts() { return fonts_; }

  int32_t f = 0;
  uint16_t fcharset = 0;
  uint16_t fprq = 0;
  std::string panose;
  std::string falt;
  void SetFamily(int family) { family_ = family; }

 private:
  TFontList fonts_;
  int family_ = fnil;
};

// Colours as 32-bit values with red in the lowest byte.
class TColorTableReader : public TRTFReader {
  KOR_CLASS(TColorTableReader, TRTFReader)
 public:
  explicit TColorTableReader(kor::TObject* owner = nullptr) : TRTFReader(owner) { PlainDestination = true; }
  void HandleToken(IRTFSource& source) override;
  void WriteRtf(kor::Stream& stream) override;
  // No colour (clNone) for an index outside the table.
  uint32_t ColorOf(int32_t index) const;
  int32_t AddColor(uint32_t color);
  int32_t IndexOfColor(uint32_t color) const;
  int32_t ColorCount() const { return static_cast<int32_t>(colors_.size()); }

  void SetRed(uint16_t value) { SetComponent(0, value); }
  void SetGreen(uint16_t value) { SetComponent(8, value); }
  void SetBlue(uint16_t value) { SetComponent(16, value); }

 private:
  void SetComponent(int shift, uint16_t value);
  std::vector<uint32_t> colors_{0};
  bool componentSet_ = false;
};

class TUserPropsReader : public TRTFReader {
  KOR_CLASS(TUserPropsReader, TRTFReader)
 public:
  explicit TUserPropsReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  bool UnknownWord(IRTFSource& source) override;
  // Calls the document header's hook once the whole group is read.
  void ReadGroup(IRTFSource& source) override;
  // The properties read, as name=value pairs in the order first read.
  const std::vector<std::pair<std::string, std::string>>& Values() const { return values_; }
  std::string ValueOf(const std::string& name) const;

  void SetPropname(const std::string& name) { propname_ = name; }
  void SetProptype(int32_t type) { proptype_ = type; }

 private:
  std::string propname_;
  int32_t proptype_ = 0;
  std::vector<std::pair<std::string, std::string>> values_;
};

class TRtfTime : public TRTFReader {
  KOR_CLASS(TRtfTime, TRTFReader)
 public:
  explicit TRtfTime(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  // 0 when the year, month or day is 0.
  double AsDateTime() const;
  int32_t yr = 0, mo = 0, dy = 0, hr = 0, min = 0, sec = 0;
  void SetPlain(bool plain) { PlainDestination = plain; }
};

struct TDocInfoRec {
  std::string title, author, subject, manager, company, operator_, category, keywords, comment, doccomm, hlinkbase;
};

class TInfoGroupReader : public TRTFReader {
  KOR_CLASS(TInfoGroupReader, TRTFReader)
 public:
  explicit TInfoGroupReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  // Run when the group starts: all eleven texts are emptied.
  void ClearText() override;
  TDocInfoRec DocInfo() const {
    return {title, author, subject, manager, company, operator_, category, keywords, comment, doccomm, hlinkbase};
  }
  std::string title, author, subject, manager, company, operator_, category, keywords, comment, doccomm, hlinkbase;
  TRtfTime* creatim = nullptr;
  TRtfTime* revtim = nullptr;
  TRtfTime* printim = nullptr;
  TRtfTime* buptim = nullptr;
  void SetPlain(bool plain) { PlainDestination = plain; }
};

// The settings of one section, shared in layout with the document's sections.
struct TSectionSettings {
  int32_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
  int32_t paperWidth = 0, paperHeight = 0, gutter = 0;
  int32_t headerY = 0, footerY = 0;
  bool landscape = false;
  uint16_t paperSource = 0, firstPaperSource = 0;
  int32_t firstPageNumber = 0;
  bool restartPageNumbers = false, titlePage = false;
  uint16_t columnCount = 0;
  struct Column {
    int32_t width = 0, spacing = 0;
  };
  std::array<Column, 4> columns{};
  bool lineBetweenColumns = false;
};

class TBasicRTFFileDocHeader;

// Reads the section words into the current section settings.
class TRTFSectReader : public TRTFReader {
  KOR_CLASS(TRTFSectReader, TRTFReader)
 public:
  explicit TRTFSectReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  // A reader whose first settings come from the header (\sectd).
  static kor::TRef<TRTFSectReader> ForHeader(TBasicRTFFileDocHeader* header);

  // Freezes a copy of the current settings into the history.
  void PushSection();
  TSectionSettings& Current() { return history_.back(); }
  const std::vector<TSectionSettings>& History() const { return history_; }
  void Sectd();

#define PAGRIN_SECTION_WORD(word, T, field)                  \
  T Get_##word() const { return static_cast<T>(history_.back().field); } \
  void Set_##word(T value) { history_.back().field = value; }
  PAGRIN_SECTION_WORD(headery, int32_t, headerY)
  PAGRIN_SECTION_WORD(footery, int32_t, footerY)
  PAGRIN_SECTION_WORD(linebetcol, bool, lineBetweenColumns)
  PAGRIN_SECTION_WORD(binsxn, uint16_t, paperSource)
  PAGRIN_SECTION_WORD(binfsxn, uint16_t, firstPaperSource)
  PAGRIN_SECTION_WORD(marglsxn, int32_t, marginLeft)
  PAGRIN_SECTION_WORD(margtsxn, int32_t, marginTop)
  PAGRIN_SECTION_WORD(margrsxn, int32_t, marginRight)
  PAGRIN_SECTION_WORD(margbsxn, int32_t, marginBottom)
  PAGRIN_SECTION_WORD(guttersxn, int32_t, gutter)
  PAGRIN_SECTION_WORD(titlepg, bool, titlePage)
  PAGRIN_SECTION_WORD(cols, uint16_t, columnCount)
  PAGRIN_SECTION_WORD(colsx, int32_t, columns[0].spacing)
  PAGRIN_SECTION_WORD(pgnrestart, bool, restartPageNumbers)
  PAGRIN_SECTION_WORD(pgnstarts, int32_t, firstPageNumber)
#undef PAGRIN_SECTION_WORD
  // A section's own paper size holds as written (LibreOffice gives a
  // portrait section of a landscape document its size words only): without
  // a \lndscpsxn of its own the section is landscape when it is wider than high.
  int32_t Get_pgwsxn() const { return history_.back().paperWidth; }
  void Set_pgwsxn(int32_t value);
  int32_t Get_pghsxn() const { return history_.back().paperHeight; }
  void Set_pghsxn(int32_t value);
  bool Get_lndscpsxn() const { return history_.back().landscape; }
  void Set_lndscpsxn(bool value);
  void SetSectd(bool) { Sectd(); }
  uint16_t GetColno() const { return static_cast<uint16_t>(colno_); }
  void SetColno(uint16_t no) { colno_ = no; }
  // For a column outside 1 to 4 they are ignored.
  void SetColsr(uint16_t spacing);
  void SetColw(uint16_t width);
  int SectionBreak = sbkpage;

 private:
  TSectionSettings::Column* CurrentColumn();
  TBasicRTFFileDocHeader* header_ = nullptr;
  int32_t colno_ = 0;
  bool ownOrientation_ = false;  // \lndscpsxn since the last \sectd
  std::vector<TSectionSettings> history_ = std::vector<TSectionSettings>(1);
};

class TBasicRTFFileDocHeader : public TRTFReader {
  KOR_CLASS(TBasicRTFFileDocHeader, TRTFReader)
 public:
  explicit TBasicRTFFileDocHeader(kor::TObject* owner = nullptr);

  virtual void SetPaperw(int32_t v) { paperw = v; }
  virtual void SetPaperh(int32_t v) { paperh = v; }
  virtual void SetMargl(int32_t v) { margl = v; }
  virtual void SetMargr(int32_t v) { margr = v; }
  virtual void SetMargt(int32_t v) { margt = v; }
  virtual void SetMargb(int32_t v) { margb = v; }
  virtual void SetGutter(int16_t v) { gutter = v; }
  virtual void SetLandscape(bool v) { landscape = v; }
  int32_t GetPaperw() const { return paperw; }
  int32_t GetPaperh() const { return paperh; }
  int32_t GetMargl() const { return margl; }
  int32_t GetMargr() const { return margr; }
  int32_t GetMargt() const { return margt; }
  int32_t GetMargb() const { return margb; }
  int16_t GetGutter() const { return gutter; }
  bool GetLandscape() const { return landscape; }

  // Called with the user-property reader once its group has been read.
  std::function<void(TUserPropsReader&)> OnUserProps;

  int32_t rtf = 1;
  int CharSetType = ansi;
  int32_t deff = 0, deflang = 0, deflangfe = 0, ansicpg = 0;
  TRtfFontTableReader* fonttbl = nullptr;
  TColorTableReader* colortbl = nullptr;
  TInfoGroupReader* info = nullptr;
  TRTFSkipper* stylesheet = nullptr;
  TUserPropsReader* userprops = nullptr;
  bool margmirror = false;
  int16_t pgnstart = 0;
  bool widowctrl = false, twoonone = false;
  int32_t paperw = 0, paperh = 0, margl = 0, margr = 0, margt = 0, margb = 0;
  int16_t gutter = 0;
  bool landscape = false, facingp = false, rtlgutter = false, gutterprl = false;
  int32_t deftab = 0, hyphhotz = 0, hyphconsec = 0;
  bool ftnbj = false, aenddoc = false, noxlattoyen = false, expshrtn = false, noultrlspc = false,
       dntblnsbdb = false, nospaceforul = false, hyphcaps = false, formshade = false, horzdoc = false;
  int32_t dghorigin = 0, dgvorigin = 0, dghspace = 0, dgvspace = 0, dghshow = 0, dgvshow = 0;
  bool jexpand = false, jcompress = false;
  int32_t viewkind = 0, viewscale = 0, viewzk = 0, fet = 0;
  bool nolnhtadjtbl = false;
};

class TRTFFileDocHeader : public TBasicRTFFileDocHeader {
  KOR_CLASS(TRTFFileDocHeader, TBasicRTFFileDocHeader)
 public:
  explicit TRTFFileDocHeader(kor::TObject* owner = nullptr) : TBasicRTFFileDocHeader(owner) {}
  ~TRTFFileDocHeader() override;

  void SetPaperw(int32_t v) override;
  void SetPaperh(int32_t v) override;
  void SetMargl(int32_t v) override;
  void SetMargr(int32_t v) override;
  void SetMargt(int32_t v) override;
  void SetMargb(int32_t v) override;
  void SetGutter(int16_t v) override;
  void SetLandscape(bool v) override;
  // Section words update the section settings as they flow past; they are
  // reported as not applied, so they reach the readers downstream too.
  bool UnknownWord(IRTFSource& source) override;

  // Made when the body reader starts reading; the header keeps it.
  TRTFSectReader& CreateSectionReader();
  TRTFSectReader* SectionReader() const { return section_.get(); }

 private:
  kor::TRef<TRTFSectReader> section_;
};

struct TFieldDepth;

class IHeaderSource {
 public:
  virtual ~IHeaderSource() = default;
  virtual TInfoGroupReader& InfoGroup() = 0;
  virtual TRTFFileDocHeader& DocHeader() = 0;
  // How deep the chain is computing fields; none when it computes none.
  virtual std::shared_ptr<TFieldDepth> FieldDepth() { return nullptr; }
};

// Offers every token of the tokenizer to the document header; what the
// header applies is emptied.
class TRTFFileHeaderFilter : public TCustomRTFFilter, public IHeaderSource {
 public:
  explicit TRTFFileHeaderFilter(IRTFSourcePtr source);
  TInfoGroupReader& InfoGroup() override { return *header_->info; }
  TRTFFileDocHeader& DocHeader() override { return *header_; }

 protected:
  void FilterToken(IRTFSource& source) override;

 private:
  kor::TRef<TRTFFileDocHeader> header_;
};

}  // namespace pagrin
