// The whole conversion of arbitrary bytes into a PDF in memory-backed temp
// files: reading the body, pictures, tables, sections, pagination and the
// printer. A damaged document fails with an error, never a crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pdf/lib/PagrinConvert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string pdf = [] {
    char pattern[] = "/tmp/fuzz_pagrin_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return std::string(dir ? dir : "/tmp") + "/out.pdf";
  }();
  kor::MemoryStream rtf(std::string(reinterpret_cast<const char*>(data), size));
  try {
    pagrin::ConvertStreamToPdf(rtf, pdf, "[EmbedFonts]\rFonts=Interleaved");
  } catch (const std::exception&) {
  }
  return 0;
}
