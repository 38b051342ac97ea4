// Converts one RTF file to PDF through libpagrin.so, loaded by name from the
// driver's own folder as the program loads it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "pagrin.h"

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
  using Convert = int32_t (*)(const char*, const char*, const char*);
  auto convert = reinterpret_cast<Convert>(dlsym(library, "RTFfileToPDFfile"));
  if (!convert) return 66;
  return convert(argv[1], argv[2], argc > 3 ? argv[3] : "[EmbedFonts]\rFonts=Interleaved");
}
