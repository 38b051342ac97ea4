#pragma once
// Reading RTF text into the document model, and the model's text back out.
#include <memory>
#include <string>

#include "library/core/Win1252.h"
#include "rtf/draw/XGraphics.h"
#include "rtf/layout/Tables.h"
#include "rtf/reader/DocReader.h"

namespace rtf::test {

inline std::unique_ptr<TBuildDocument> ReadRtf(const std::string& text, TFieldComputer* computer = nullptr,
                                               bool metaOnly = false) {
  TRtfStringStream stream(text);
  stream.SetPosition(0);
  TRtfDocumentParser reader;
  reader.FFieldComputer = computer;
  reader.LoadFromStream(stream, metaOnly);
  return std::move(reader.Document);
}

// The text of a paragraph: a tab reads as "\t", an object as "#"; on paper
// a line break also reads as "\n", a page break "\f" and a non-breaking
// blank a blank, which the plain text leaves out. Read as letters, it is
// read as on paper, but a Unicode letter (\uN) reads as its Windows-1252
// character, as it is drawn.
enum class TextReading { Plain, OnPaper, Letters };
inline std::string TextOf(const TAttributedText& p, TextReading reading) {
  std::string out;
  const std::string& d = p.Data();
  for (size_t i = 0; i < d.size();) {
    auto c = static_cast<uint8_t>(d[i]);
    if (c >= 32) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c == icObject || c == icTab) {
      char shown = c == icObject ? '#' : '\t';
      if (c == icObject && reading == TextReading::Letters && i + 2 < d.size()) {
        const size_t index = static_cast<uint8_t>(d[i + 1]) | static_cast<size_t>(static_cast<uint8_t>(d[i + 2])) << 8;
        if (const auto* letter = dynamic_cast<const TUniCodeSymbolGraphic*>(p.Object(index))) {
          const unsigned char byte = kor::UnicodeToWin1252(letter->Symbol, 0);
          if (byte != 0) shown = static_cast<char>(byte);
        }
      }
      out.push_back(shown);
      i += 3;
    } else if (c == icAttribute || c == icColor) {
      i += 4;
    } else {
      if (reading != TextReading::Plain) {
        if (c == icLineBreak) out.push_back('\n');
        if (c == icPageBreak) out.push_back('\f');
        if (c == icNonBreakingSpace) out.push_back(' ');
      }
      ++i;
    }
  }
  return out;
}

// The text bytes of a paragraph.
inline std::string PlainText(const TAttributedText& p) { return TextOf(p, TextReading::Plain); }

// The text of a paragraph as it reads on paper, its end a "\n".
inline std::string ReadingText(const TAttributedText& p, TextReading reading = TextReading::OnPaper) {
  return TextOf(p, reading) + "\n";
}

// The text of every paragraph of an item, tables and frames included, in
// the order of the document.
inline void AppendReadingText(TImage* item, std::string& out, TextReading reading = TextReading::OnPaper) {
  if (!item) return;
  if (auto* paragraph = dynamic_cast<TAttributedText*>(item)) {
    out += ReadingText(*paragraph, reading);
  } else if (auto* row = dynamic_cast<TTableRow*>(item)) {
    for (int cell = 0; cell < row->CellCount; ++cell) AppendReadingText(row->Content(cell), out, reading);
  } else if (auto* frame = dynamic_cast<TTextFrame*>(item)) {
    AppendReadingText(&frame->Content, out, reading);
  } else if (TFormatable* container = item->AsFormatable()) {
    for (int i = 0; i < container->ItemCount(); ++i) AppendReadingText(container->GetItem(i), out, reading);
  }
}

// The body text of a document, section by section.
inline std::string DocumentText(TDocument& document, TextReading reading = TextReading::OnPaper) {
  std::string out;
  for (TTextSection* section : document.GetSections()) AppendReadingText(section->GetContent(), out, reading);
  return out;
}

template <class T>
T* ItemAs(TTextSequence& sequence, int index) {
  return index < sequence.ItemCount() ? dynamic_cast<T*>(sequence.GetItem(index)) : nullptr;
}

}  // namespace rtf::test
