// A program of its own that loads libpagrin.so by name, as any program that
// uses the library does: the tests start it with a command line of their
// choosing. Arguments: the library, the RTF file, the PDF file; what follows
// is the host's own (its "/path=" and "/LOGG"). Exits with the conversion's
// code, or 100 when the library cannot be loaded.
#include <dlfcn.h>

#include "pagrin.h"

int main(int argc, char** argv) {
  if (argc < 4) return 100;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) return 100;
  auto convert = reinterpret_cast<RTFfileToPDFfileFunc>(dlsym(library, "RTFfileToPDFfile"));
  if (!convert) return 100;
  return convert(argv[2], argv[3], nullptr);
}
