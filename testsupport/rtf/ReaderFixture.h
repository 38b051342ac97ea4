#pragma once
// Reading RTF text into the document model, and the model's text back out.
#include <memory>
#include <string>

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

// The text bytes of a paragraph; a tab reads as "\t", an object as "#".
inline std::string PlainText(const TAttributedText& p) {
  std::string out;
  const std::string& d = p.Data();
  for (size_t i = 0; i < d.size();) {
    auto c = static_cast<uint8_t>(d[i]);
    if (c >= 32) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c == icObject) {
      out.push_back('#');
      i += 3;
    } else if (c == icTab) {
      out.push_back('\t');
      i += 3;
    } else if (c == icAttribute || c == icColor) {
      i += 4;
    } else {
      ++i;
    }
  }
  return out;
}

template <class T>
T* ItemAs(TTextSequence& sequence, int index) {
  return index < sequence.ItemCount() ? dynamic_cast<T*>(sequence.GetItem(index)) : nullptr;
}

}  // namespace rtf::test
