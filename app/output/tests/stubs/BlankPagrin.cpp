// A PDF library that answers every conversion as done and writes one page
// without text: what a reader that loses a letter's body gives. The print
// list's tests put it where the program loads its PDF library from.
#include <cstdio>

#include "pagrin.h"

extern "C" __attribute__((visibility("default"))) int32_t RTFfileToPDFfile(const char*, const char* pdfFileName,
                                                                           const char*) {
  static const char kBlankPage[] =
      "%PDF-1.4\n"
      "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1/Resources<</Font<<>>>>>>endobj\n"
      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\n"
      "trailer<</Root 1 0 R>>\n%%EOF\n";
  FILE* file = std::fopen(pdfFileName, "wb");
  if (!file) return PAGRIN_ERR_PDF_NOT_WRITABLE;
  std::fwrite(kBlankPage, 1, sizeof kBlankPage - 1, file);
  std::fclose(file);
  return PAGRIN_OK;
}
