// Converts one RTF file to PDF through libpagrin.so, loaded by name from the
// driver's own folder as the program loads it. The names on the command line
// are the file system's own (UTF-8); Pagrin takes Windows-1252 ones, so a
// name that code page cannot hold goes through the temporary folder, as the
// program's PDF save does.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <exception>
#include <string>

#include "library/files/KorPaths.h"
#include "library/files/KorReplace.h"
#include "library/core/Stream.h"
#include "library/text/Win1252.h"
#include "pagrin.h"

namespace {

bool HeldBy1252(const std::string& name) { return kor::Win1252ToUtf8(kor::Utf8ToWin1252(name)) == name; }

// A temporary file removed when the run ends.
struct TTemporary {
  std::string name;
  ~TTemporary() {
    if (!name.empty()) std::remove(name.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "bruk: pagrin_convert <fil.rtf> <fil.pdf> [valg]\n");
    return 64;
  }
  char self[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string folder = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
  folder = folder.substr(0, folder.rfind('/') + 1);
  void* library = dlopen((folder + "libpagrin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 65;
  }
  auto convert = reinterpret_cast<RTFfileToPDFfileFunc>(dlsym(library, "RTFfileToPDFfile"));
  if (!convert) return 66;
  const char* options = argc > 3 ? argv[3] : "[EmbedFonts]\rFonts=Interleaved";
  const std::string rtf = argv[1], pdf = argv[2];
  try {
    TTemporary rtfCopy, pdfMade;
    if (!HeldBy1252(rtf)) {
      try {
        const std::string bytes = kor::ReadFileBytes(rtf);
        rtfCopy.name = kor::NewTempFileName();
        kor::WriteFileBytes(rtfCopy.name, bytes);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return PAGRIN_ERR_RTF_UNREADABLE;
      }
    }
    if (!HeldBy1252(pdf)) pdfMade.name = kor::NewTempFileName();
    const std::string rtfName = rtfCopy.name.empty() ? rtf : rtfCopy.name;
    const std::string pdfName = pdfMade.name.empty() ? pdf : pdfMade.name;
    const int32_t result =
        convert(kor::Utf8ToWin1252(rtfName).c_str(), kor::Utf8ToWin1252(pdfName).c_str(), options);
    if (result != PAGRIN_OK || pdfMade.name.empty()) return result;
    kor::TReplacingFile replacement(pdf);
    kor::WriteFileBytes(replacement.WriteName(), kor::ReadFileBytes(pdfMade.name));
    replacement.Commit();
    return PAGRIN_OK;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return PAGRIN_ERR_PDF_NOT_WRITABLE;
  }
}
