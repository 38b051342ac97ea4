// A program with a log of its own, as Penvik has, that loads libpagrin.so by
// name: the library adds its lines to the program's log. Arguments: the
// library, the RTF file, the PDF file; what follows is the program's own
// command line ("/path=<folder>", "/LOGG"). Its clock is fixed: it logs a
// line, lets 3 h 25 min 45.67 s pass, converts and logs a last line. Exits
// with the conversion's code, or 100 when the library cannot be loaded.
// PAGRIN_LOGGING_HOST_SILENT leaves out the first line: the program's log
// is not open yet when the library logs.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "library/files/KorLog.h"
#include "library/files/KorPaths.h"
#include "pagrin.h"

int main(int argc, char** argv) {
  if (argc < 4) return 100;
  kor::SetCommandLine(std::vector<std::string>(argv + 4, argv + argc));
  kor::SetDataDir(kor::GetCmdLineOption("/path="));
  uint64_t ticks = 5000;
  kor::Clock::SetTickSource([&ticks] { return ticks; });
  if (!std::getenv("PAGRIN_LOGGING_HOST_SILENT")) kor::Log("Vertens f\xF8rste linje");
  ticks += 12345670;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) return 100;
  auto convert = reinterpret_cast<RTFfileToPDFfileFunc>(dlsym(library, "RTFfileToPDFfile"));
  if (!convert) return 100;
  const int result = convert(argv[2], argv[3], nullptr);
  kor::Log("Vertens siste linje");
  return result;
}
