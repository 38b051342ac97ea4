#pragma once
// The document reader: an RTF document into the formatted-document model,
// with sections, headers, footers, paragraphs, tables, frames and pictures.
// Fields go to the field computer and their results are read in place.
#include <cstdint>
#include <memory>

#include "rtf/parse/RtfFileParser.h"
#include "rtf/reader/DocWriter.h"

namespace rtf {

class TRtfParagraphParser : public TRtfFileParser {
 public:
  void GroupOpen(TRtfTokenizer& tokenizer) override;
  bool HandleDestination(TRtfTokenizer& tokenizer, bool starred) override;
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  void GroupClose(TRtfTokenizer& tokenizer) override;
  void HandleText(TRtfTokenizer& tokenizer) override;
  void HandleUserProps(TUserPropsParser& parser) override;

  int16_t LastCellX = 0;
  TParagraphWriter* Writer = nullptr;  // not owned
  TCurrStatus* Status = nullptr;       // not owned
  bool SawPageCount = false;           // a page count was read (body, header or field result)

 protected:
  // Whose borders the border words change.
  enum class TBorderTarget { Paragraph, Row, Cell };
  TBorderDef* BorderTargetDef();
  TColor TableColor(int32_t index, TColor outside = clNoBackground) const;
  const TRtfFontInfo* Font(int32_t number) const;
  void ReadPicture(TRtfTokenizer& tokenizer);
  void ReadShape(TRtfTokenizer& tokenizer);
  void ReadField(TRtfTokenizer& tokenizer);
  // The words of each kind; each says whether the word was one of its own.
  bool HandleCharacterWord(TRtfTokenizer& tokenizer);
  bool HandleParagraphWord(TRtfTokenizer& tokenizer);
  bool HandleBorderWord(TRtfTokenizer& tokenizer);
  bool HandleTabOrFieldWord(TRtfTokenizer& tokenizer);
  bool HandleTableWord(TRtfTokenizer& tokenizer);
  bool HandleUnmappedWord(TRtfTokenizer& tokenizer);

  TBorderTarget BorderTarget = TBorderTarget::Paragraph;
  int BorderSide = bgAll;
  // A header's reader uses the document reader's tables.
  const TColorTableParser* borrowedColors_ = nullptr;
  const TFontList* borrowedFonts_ = nullptr;
};

class TRtfDocumentParser : public TRtfParagraphParser {
 public:
  ~TRtfDocumentParser() override;
  bool HandleDestination(TRtfTokenizer& tokenizer, bool starred) override;
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  // Reads a document (with metaOnly, up to its first text, picture or shape,
  // keeping the information, fonts, colours and user properties).
  void LoadFromStream(kor::Stream& stream, bool metaOnly) override;
  void ReleaseDocument() override;
  // The group of a header or footer into a sequence of its own.
  std::unique_ptr<TTextSequence> ReadHeaderFooter(TRtfTokenizer& tokenizer);

  std::unique_ptr<TBuildDocument> Document;

 private:
  bool HandleSectionWord(TRtfTokenizer& tokenizer);
  TDocumentWriter* documentWriter_ = nullptr;
};

}  // namespace rtf
