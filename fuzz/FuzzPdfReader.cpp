// Feeds arbitrary bytes to Pagrin's PDF reader: the file is opened (startxref,
// cross-reference sections, trailers, the security handler) and every object
// of the table is read. Errors are expected; crashes, hangs and sanitizer
// reports are not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "pdf/objects/PDFReader.h"

using namespace pagrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor::MemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  try {
    TPDFFile file(stream, false);
    const int32_t count = std::min(file.Xref().Count(), 2000);
    for (int32_t n = 1; n < count; ++n) {
      try {
        file.ReadObject(static_cast<uint32_t>(n));
      } catch (const kor::EKorError&) {
      }
    }
    if (IsPDFReference(file.Root())) ResolveReference(file.Root());
  } catch (const kor::EKorError&) {
  }
  return 0;
}
