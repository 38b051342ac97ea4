// A program of its own that loads libpagrin.so by name, as any program that
// uses the library does: the tests start it with a command line of their
// choosing. Arguments: the library, the RTF file, the PDF file; what follows
// is the host's own (its "/path=" and "/LOGG"). Exits with the conversion's
// code, or 100 when the library cannot be loaded. PAGRIN_HOST_OPTIONS gives
// the options text; PAGRIN_HOST_STACK_KB has the conversion run on a thread
// of that stack size, as a program that converts beside its window does.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>

#include "pagrin.h"

namespace {

struct Conversion {
  RTFfileToPDFfileFunc convert;
  const char* rtf;
  const char* pdf;
  const char* options;
  int result;
};

void* Convert(void* argument) {
  auto* c = static_cast<Conversion*>(argument);
  c->result = c->convert(c->rtf, c->pdf, c->options);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 100;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) return 100;
  auto convert = reinterpret_cast<RTFfileToPDFfileFunc>(dlsym(library, "RTFfileToPDFfile"));
  if (!convert) return 100;
  Conversion c{convert, argv[2], argv[3], std::getenv("PAGRIN_HOST_OPTIONS"), 100};
  const char* stackKb = std::getenv("PAGRIN_HOST_STACK_KB");
  if (!stackKb) return convert(c.rtf, c.pdf, c.options);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, static_cast<size_t>(std::atol(stackKb)) * 1024);
  pthread_t thread;
  if (pthread_create(&thread, &attr, Convert, &c) != 0) return 101;
  pthread_join(thread, nullptr);
  return c.result;
}
