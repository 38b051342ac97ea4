// A program of its own that loads libpagrin.so by name, as any program that
// uses the library does: the tests start it with a command line of their
// choosing. Arguments: the library, the RTF file, the PDF file; what follows
// is the host's own (its "/path=" and "/LOGG"). Exits with the conversion's
// code, or 100 when the library cannot be loaded. PAGRIN_HOST_OPTIONS gives
// the options text; PAGRIN_HOST_STACK_KB has the conversion run on a thread
// of that stack size, as a program that converts beside its window does.
// PAGRIN_HOST_ENDLESS=<character> converts through RTFstreamToPDFfile from
// a stream that gives the RTF file's bytes and then that character without
// end (breaking after 320 MB read), as a pipe or a socket whose writer goes on.
// With it, PAGRIN_HOST_STREAM_FAILS=read makes the stream's reads fail at
// once, =seek its positioning.
// PAGRIN_HOST_BLOCK_SIGNALS blocks every signal on every thread of the host,
// as a program that takes its signals with sigwait or signalfd does.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdf/tests/host/EndlessStream.h"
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

int ConvertEndless(void* library, const char* rtf, const char* pdf, const char* options, char more) {
  auto convert = reinterpret_cast<RTFstreamToPDFfileFunc>(dlsym(library, "RTFstreamToPDFfile"));
  std::FILE* file = std::fopen(rtf, "rb");
  if (!convert || !file) return 100;
  TEndlessStream endless({}, more, int64_t{320} << 20);
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) endless.bytes.append(chunk, n);
  std::fclose(file);
  PagrinStream stream = endless.Stream();
  const char* fails = std::getenv("PAGRIN_HOST_STREAM_FAILS");
  if (fails && std::strcmp(fails, "read") == 0) endless.limit = -1;
  if (fails && std::strcmp(fails, "seek") == 0) stream.seek = [](void*, int64_t, int) -> int64_t { return -1; };
  return convert(&stream, pdf, options);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 100;
  if (std::getenv("PAGRIN_HOST_BLOCK_SIGNALS")) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) return 100;
  auto convert = reinterpret_cast<RTFfileToPDFfileFunc>(dlsym(library, "RTFfileToPDFfile"));
  if (!convert) return 100;
  if (const char* more = std::getenv("PAGRIN_HOST_ENDLESS"))
    return ConvertEndless(library, argv[2], argv[3], std::getenv("PAGRIN_HOST_OPTIONS"), more[0]);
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
