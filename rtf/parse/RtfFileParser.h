#pragma once
// The document level: the header words and tables of an RTF document, read by
// LoadFromStream and written back by WriteDocument. The document reader and
// the merge engine's readers descend from it.
#include <cstdint>
#include <memory>
#include <string>

#include "rtf/parse/RtfDocInfo.h"
#include "rtf/parse/RtfField.h"
#include "rtf/parse/RtfParser.h"
#include "rtf/parse/RtfTables.h"

namespace rtf {

// A document that does not begin with {\rtf: "No RTF.".
KOR_ERROR_CLASS(ENoRtf, kor::EKorError);

class TRtfFileParser : public TRtfGroupParser {
 public:
  TRtfFileParser() = default;

  bool HandleDestination(TRtfTokenizer& tokenizer, bool starred) override;
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  // The header tables and properties HandleDestination reads whole (into
  // the header, or past them), named by the tokenizer's current word.
  static bool IsHeaderDestination(const TRtfTokenizer& tokenizer);
  // Called with the user properties after the \userprops destination.
  virtual void HandleUserProps(TUserPropsParser& parser);
  // Reads a document from the stream's position. Fails with "No RTF." when the
  // second token is not \rtf, and with ERtfSourceEnded ("slutt") for an empty
  // stream or a document whose closing brace is missing.
  virtual void LoadFromStream(kor::Stream& stream, bool metaOnly);
  // Frees what a load built, so that the object can load again.
  virtual void ReleaseDocument() = 0;
  // After a load that reached the document's closing brace: where in the
  // stream the first thing after that brace begins that is more than blanks,
  // line ends, NULs, an end-of-file mark or further closing braces (what
  // writers leave at a file's end); -1 when there is none. Such content is
  // not read as part of the document.
  int64_t ContentAfterEnd(kor::Stream& stream) const;

  // The header line, the font and colour tables as read, the whole body and "}".
  void WriteDocument(kor::Stream& body, kor::Stream& output);

  bool FMetaOnly = false;
  int32_t FDefTab = 0;
  TFieldComputer* FFieldComputer = nullptr;  // not owned
  std::string FCharset = "ansi";
  int16_t FAnsiCodePage = 1252;
  int16_t FDefFont = 0;
  int16_t FDefLang = 1044;
  int16_t FDefLangFE = 1033;
  std::unique_ptr<TInfoGroupParser> FInfo;
  std::unique_ptr<TColorTableParser> FColorTable;
  std::unique_ptr<TFontList> FFontList;
  bool FLogicalPageSize = false;
  // Where in the stream the last load's closing brace ended; -1 when the
  // load did not reach it.
  int64_t FEndPosition = -1;

 protected:
  // Frees the tables and the information read.
  void ReleaseHeader();
};

}  // namespace rtf
