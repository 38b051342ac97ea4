#pragma once
// Files that templates pull in: RTF documents merged into the current one
// (fonts and colours renumbered), text files, scripts and pictures; and the
// opening of templates, enciphered ones included.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/text/MarkedText.h"
#include "library/core/Stream.h"
#include "rtf/parse/RtfFileParser.h"

namespace report {

// A file name in which values stand (a value's bytes marked): the values may
// give a name, never a path. False when a value brings a folder separator or
// a "..".
bool NameStaysInFolder(const kor::MarkedText& name);

// A file of that name is there to be opened: a regular file, or one the
// opening refuses by name (a pipe, a device), rather than one looked for
// elsewhere. Not a folder.
bool TemplateFileExists(const std::string& name);

// The settings file section and key of the key of enciphered templates.
inline constexpr const char* kIncludeKeySection = "Maler";
inline constexpr const char* kIncludeKeyName = "IncludeFileKey";

// Opens a template or include, a regular file only (opened without waiting,
// so a pipe is refused at once): ".KHNK" files are deciphered (RC4 with the
// IncludeFileKey setting of the data folder's settings file) into memory,
// others are opened for reading. Names are read as settings and case files
// write them (Windows-1252, "\" separators, any case).
std::unique_ptr<kor::Stream> OpenIncludeFile(const std::string& fileName);

// A document that goes on after the "}" that closes it: a brace too many
// before, and the rest would be lost.
KOR_ERROR_CLASS(ETextAfterDocument, kor::EKorError);
// ETextAfterDocument when the document the parser loaded from `stream` goes
// on after its closing brace; the message begins with `document` ("Malen",
// "Filen vedlegg.rtf") and names the lines of the brace and of the text.
void CheckNothingAfterDocument(const rtf::TRtfFileParser& parser, kor::Stream& stream, const std::string& document);

class TRtfIncludeParser;

// The RTF made from one included document.
class TRtfIncludeStream : public rtf::TRtfStringStream {
 public:
  TRtfIncludeStream() = default;

  // Opens the file and merges it as LoadFromSource does.
  static std::unique_ptr<TRtfIncludeStream> Create(const std::string& fileName, bool keepHeaders,
                                                   rtf::TRtfFileParser& targetParser);
  static std::unique_ptr<TRtfIncludeStream> CreateFromStream(kor::Stream& source, bool keepHeaders,
                                                             rtf::TRtfFileParser& targetParser);

  // Merges a document (it must begin with "{\rtf") into this stream; the
  // stream is rewound afterwards.
  void LoadFromSource(kor::Stream& source, bool keepHeaders, rtf::TRtfFileParser& targetParser);
  void LoadFile(const std::string& fileName, bool keepHeaders, rtf::TRtfFileParser& targetParser);

  virtual std::unique_ptr<TRtfIncludeParser> CreateIncludeParser(rtf::TRtfFileParser& targetParser, bool keepHeaders);

  // How messages name the document ("Filen vedlegg.rtf"); LoadFile sets it
  // when it is empty.
  std::string DocumentName;
};

// Copies the body of an included document into an include stream, with
// its font and colour references renumbered into the target's tables.
class TRtfIncludeParser : public rtf::TRtfFileParser {
 public:
  TRtfIncludeParser(TRtfIncludeStream& output, rtf::TRtfFileParser& targetParser, bool keepHeaders);

  bool HandleDestination(rtf::TRtfTokenizer& tokenizer, bool starred) override;
  void GroupClose(rtf::TRtfTokenizer& tokenizer) override;
  void HandleText(rtf::TRtfTokenizer& tokenizer) override;
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override;
  void HandleUserProps(rtf::TUserPropsParser& parser) override;
  void ReleaseDocument() override {}

  // Writes what is gathered since the last paragraph mark.
  void FlushPending();
  // At the end: the pending text, or only its braces when nothing touched it.
  void Finish();
  // The fragment keeps the line ends of `source` (a document read from
  // memory) between its tokens, so that a line of the fragment is the line
  // of the document it came from. RTF readers pass over line ends.
  void KeepLinesOf(kor::Stream& source);

  bool BodyStarted = false;
  std::vector<int32_t> ColorMap;
  std::map<int32_t, int32_t> FontMap;
  TRtfIncludeStream* IncludeOutput;      // not owned
  rtf::TRtfFileParser* TargetParser;     // not owned
  std::string PendingText;
  // The marks of PendingText: a value's bytes in the included document.
  std::string PendingMarks;
  bool PendingTouched = false;
  bool KeepHeaders = false;
  bool KeepSectionWords = false;

 protected:
  int32_t TargetFont(int32_t number) const;
  int32_t TargetColor(int32_t index) const;
  void Add(const std::string& text, bool marked = false);
  // The line ends of the document before the current token.
  void KeepLines(rtf::TRtfTokenizer& tokenizer);

 private:
  kor::MemoryStream* lineSource_ = nullptr;  // not owned
  int64_t linesUpTo_ = 0;
};

}  // namespace report
