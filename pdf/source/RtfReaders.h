#pragma once
// Readers of RTF groups whose vocabulary is their published properties: a
// control word sets the property of its name from its parameter, names a
// value of one of the reader's enumerations, or, for a property that holds a
// reader, hands the group it starts to that reader. Readers nest as their
// object properties do.
#include <string>

#include "pdf/objects/AutoInitObjects.h"
#include "pdf/source/RtfSources.h"

namespace pagrin {

class TRTFReader : public TAutoInitObject {
  KOR_CLASS(TRTFReader, TAutoInitObject)
 public:
  explicit TRTFReader(kor::TObject* owner = nullptr) : TAutoInitObject(owner) {}

  bool OwnsChildren() const override { return true; }
  void ResetDefaults() override;

  virtual void GroupOpened() {}
  virtual void GroupClosed() {}
  virtual void ClearText() { text_.clear(); }
  // A word that names neither a property nor an enumeration value.
  virtual bool UnknownWord(IRTFSource& source);
  virtual void HandleToken(IRTFSource& source);
  virtual bool HasContent();
  // Reads the rest of the current group; the closing "}" is pushed back for
  // the parent. The end of the data ends the group quietly.
  virtual void ReadGroup(IRTFSource& source);
  virtual void WriteRtf(kor::Stream& stream);
  std::string AsRtf();

  // Applies the current token, when it is a word, to this reader; true when
  // it named a property or an enumeration value.
  bool HandleControlWord(IRTFSource& source);
  // The decoded characters of the rest of the current group.
  static std::string ReadGroupText(IRTFSource& source);
  // The rest of the current group written back as RTF; starred destinations
  // only when `keepStarred`.
  static void CopySourceAsRtf(kor::Stream& stream, IRTFSource& source, bool keepStarred);

  // The source text of the character tokens read into this reader.
  const std::string& Text() const { return text_; }

  bool PlainDestination = false;  // written back without "\*" before its word
  bool KeepDestination = false;   // keep the current starred destination
  bool KeepStarred = false;       // never skip starred destinations

 protected:
  // Reads past the rest of the current group, up to its "}".
  static void SkipGroup(IRTFSource& source);

  std::string text_;
};

// Collects the decoded characters of its group.
class TRTFStringReader : public TRTFReader {
  KOR_CLASS(TRTFStringReader, TRTFReader)
 public:
  explicit TRTFStringReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  void HandleToken(IRTFSource& source) override;
};

// Keeps its group as RTF text.
class TvalidRTF : public TRTFReader {
  KOR_CLASS(TvalidRTF, TRTFReader)
 public:
  explicit TvalidRTF(kor::TObject* owner = nullptr) : TRTFReader(owner) { KeepStarred = true; }
  void ClearText() override;
  void HandleToken(IRTFSource& source) override;
  const std::string& Rtf() const { return rtf_.Data(); }
  // Replaces the kept RTF (a field's new result).
  void SetRtf(const std::string& rtf);

 private:
  kor::MemoryStream rtf_;
  size_t lineLength_ = 0;
};

// Reads its group and drops it.
class TRTFSkipper : public TRTFReader {
  KOR_CLASS(TRTFSkipper, TRTFReader)
 public:
  explicit TRTFSkipper(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  void HandleToken(IRTFSource&) override {}
};

// Writes every token of its group back as RTF to a stream it does not own.
class TRTFlagrar : public TRTFReader {
  KOR_CLASS(TRTFlagrar, TRTFReader)
 public:
  explicit TRTFlagrar(kor::Stream* stream) : stream_(stream) {}
  void HandleToken(IRTFSource& source) override;

 private:
  kor::Stream* stream_;
};

// The RTF form of a plain text; a text that starts with "\rtf" is RTF
// already and loses only that word.
std::string RtfEscapeText(const std::string& text);

}  // namespace pagrin
