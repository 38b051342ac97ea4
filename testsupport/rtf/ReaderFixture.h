#pragma once
// Reading RTF text into the document model, and the model's text back out.
#include <memory>
#include <string>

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
// blank a blank, which the plain text leaves out.
enum class TextReading { Plain, OnPaper };
inline std::string TextOf(const TAttributedText& p, TextReading reading) {
  std::string out;
  const std::string& d = p.Data();
  for (size_t i = 0; i < d.size();) {
    auto c = static_cast<uint8_t>(d[i]);
    if (c >= 32) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c == icObject || c == icTab) {
      out.push_back(c == icObject ? '#' : '\t');
      i += 3;
    } else if (c == icAttribute || c == icColor) {
      i += 4;
    } else {
      if (reading == TextReading::OnPaper) {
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
inline std::string ReadingText(const TAttributedText& p) { return TextOf(p, TextReading::OnPaper) + "\n"; }

// The text of every paragraph of an item, tables and frames included, in
// the order of the document.
inline void AppendReadingText(TImage* item, std::string& out) {
  if (!item) return;
  if (auto* paragraph = dynamic_cast<TAttributedText*>(item)) {
    out += ReadingText(*paragraph);
  } else if (auto* row = dynamic_cast<TTableRow*>(item)) {
    for (int cell = 0; cell < row->CellCount; ++cell) AppendReadingText(row->Content(cell), out);
  } else if (auto* frame = dynamic_cast<TTextFrame*>(item)) {
    AppendReadingText(&frame->Content, out);
  } else if (TFormatable* container = item->AsFormatable()) {
    for (int i = 0; i < container->ItemCount(); ++i) AppendReadingText(container->GetItem(i), out);
  }
}

// The body text of a document, section by section.
inline std::string DocumentText(TDocument& document) {
  std::string out;
  for (TTextSection* section : document.GetSections()) AppendReadingText(section->GetContent(), out);
  return out;
}

template <class T>
T* ItemAs(TTextSequence& sequence, int index) {
  return index < sequence.ItemCount() ? dynamic_cast<T*>(sequence.GetItem(index)) : nullptr;
}

}  // namespace rtf::test
