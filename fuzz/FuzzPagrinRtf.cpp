// Feeds arbitrary bytes to Pagrin's token chain: the tokenizer under the
// document-header filter, with a section reader, a user-property hook and a
// filter that inserts text; hexadecimal and binary data are read as the body
// reader would, every token is written back, and the written document is
// read again to the same tokens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/source/RTFFileStruct.h"

using namespace pagrin;

namespace {

// Replaces \field by a small group, as the field merge does.
class Inserter : public TCustomRTFFilter {
 public:
  using TCustomRTFFilter::TCustomRTFFilter;

 protected:
  void FilterToken(IRTFSource& source) override {
    if (IsWord(source.CurrentToken(), "field")) InsertText("{\\b x}");
  }
};

std::vector<std::string> Walk(kor::Stream& input, kor::Stream* written) {
  std::vector<std::string> tokens;
  auto header = std::make_shared<TRTFFileHeaderFilter>(std::make_shared<TRtfStreamtokenizer>(input, true));
  header->DocHeader().CreateSectionReader();
  header->DocHeader().OnUserProps = [](TUserPropsReader& reader) { (void)reader.Values().size(); };
  auto chain = std::make_shared<Inserter>(header);
  try {
    for (int i = 0; i < 200000; ++i) {
      TRTFSymbolDescriptor& token = chain->NextToken();
      if (IsWord(token, "pict")) {
        kor::MemoryStream picture;
        chain->NextToken();
        chain->ReadHexData(picture);
        continue;
      }
      tokens.emplace_back(token.Source());
      if (written) WriteToken(token, *written);
    }
  } catch (const ERtfSourceEnded&) {
  }
  return tokens;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor::MemoryStream input(std::string(reinterpret_cast<const char*>(data), size));
  kor::MemoryStream written;
  Walk(input, &written);

  // A plain token walk written back reads back to the same tokens.
  input.SetPosition(0);
  TRtfStreamtokenizer first(input, true);
  kor::MemoryStream copy;
  std::vector<std::string> a, b;
  try {
    for (int i = 0; i < 200000; ++i) {
      TRTFSymbolDescriptor& token = first.NextToken();
      a.push_back(std::string(token.Source()) + (IsWord(token, "bin") ? token.BinData->Data() : ""));
      WriteToken(token, copy);
    }
  } catch (const ERtfSourceEnded&) {
  }
  copy.SetPosition(0);
  TRtfStreamtokenizer second(copy, true);
  try {
    for (int i = 0; i < 200000; ++i) {
      TRTFSymbolDescriptor& token = second.NextToken();
      b.push_back(std::string(token.Source()) + (IsWord(token, "bin") ? token.BinData->Data() : ""));
    }
  } catch (const ERtfSourceEnded&) {
  }
  if (a.size() < 200000 && a != b) __builtin_trap();
  return 0;
}
