// The two C exports of libpagrin.so. Nothing is thrown across them: every
// failure becomes a result code, and the message goes to the process log.
// The library's caches (property tables, fonts) and its log are
// process-wide and unlocked, so the conversion itself runs under one lock:
// callers on several threads wait for each other only there. Reading the
// caller's RTF and putting the PDF in its place (which a FIFO may hold up
// until its reader comes) are the caller's own errands, outside it.
#include <signal.h>

#include <ctime>
#include <memory>
#include <new>
#include <mutex>

#include "pdf/lib/KorCalc.h"
#include "library/files/KorLog.h"
#include "library/files/KorPaths.h"
#include "pdf/lib/PagrinConvert.h"
#include "pdf/print/PdfPicture.h"
#include "pdf/source/RtfSources.h"
#include "library/text/Win1252.h"
#include "pagrin.h"

#define PAGRIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The caller's read and seek callbacks as a stream. Its messages go to the
// log, which is Windows-1252 as every text of the library.
class TCallbackStream : public kor::Stream {
 public:
  explicit TCallbackStream(const PagrinStream& s) : s_(s) {}
  size_t Read(void* buffer, size_t count) override {
    const int64_t n = s_.read(s_.context, buffer, static_cast<int64_t>(count));
    if (n < 0) throw kor::EStreamError("RTF-str\xF8mmen kan ikke leses");
    return static_cast<size_t>(n);
  }
  void Write(const void*, size_t) override { throw kor::EStreamError("RTF-str\xF8mmen er bare for lesing"); }
  int64_t Seek(int64_t offset, kor::SeekOrigin origin) override {
    const int o = origin == kor::SeekOrigin::Begin ? 0 : origin == kor::SeekOrigin::Current ? 1 : 2;
    const int64_t at = s_.seek(s_.context, offset, o);
    if (at < 0) throw kor::EStreamError("RTF-str\xF8mmen kan ikke posisjoneres");
    return at;
  }
  int64_t Size() override {
    const int64_t here = Seek(0, kor::SeekOrigin::Current);
    const int64_t end = Seek(0, kor::SeekOrigin::End);
    Seek(here, kor::SeekOrigin::Begin);
    return end;
  }

 private:
  PagrinStream s_;
};

// As soon as the library is loaded: the calculator unit's hook, and the
// host program's command line, which the library's "/path=" and "/LOGG"
// read as the program's own do; its log adds to the program's.
__attribute__((constructor)) void LibraryLoaded() {
  try {
    kor::SetCommandLine(pagrin::HostCommandLine());
    kor::AddToProcessLog();
  } catch (...) {
  }
  pagrin::InstallCalculatorHook();
}

// SIGPIPE of the library's own writes (a PDF name that leads to a pipe whose
// reader has gone) stays with the library: the write fails with EPIPE, the
// call returns its code, and the caller is neither ended nor signalled. The
// signal is held back on the calling thread alone while the call runs, and
// one that the call raised is taken before the thread's mask is restored.
class TOwnPipeSignals {
 public:
  TOwnPipeSignals() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &callers_);
    pendingBefore_ = Pending();
  }
  ~TOwnPipeSignals() {
    if (!pendingBefore_ && Pending()) {
      const timespec none{0, 0};
      sigtimedwait(&pipe_, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &callers_, nullptr);
  }
  TOwnPipeSignals(const TOwnPipeSignals&) = delete;
  TOwnPipeSignals& operator=(const TOwnPipeSignals&) = delete;

 private:
  static bool Pending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  sigset_t pipe_, callers_;
  bool pendingBefore_ = false;
};

void StartUp() {
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      pagrin::InitLibraryDataDir();
    } catch (const std::exception& e) {
      kor::Log(std::string("Pagrin: datamappen kunne ikke velges: ") + e.what());
    }
  });
}

// Logs why a conversion failed; the caller holds the conversion lock, which
// the log needs.
int32_t Fail(int32_t code, const char* what) {
  try {
    kor::Log(std::string("Pagrin: konverteringen til PDF feilet: ") + what);
  } catch (...) {
  }
  return code;
}

std::mutex& ConversionLock() {
  static std::mutex lock;
  return lock;
}

int32_t FailLocked(int32_t code, const char* what) {
  const std::lock_guard<std::mutex> one(ConversionLock());
  return Fail(code, what);
}

using TMadePdf = std::unique_ptr<pagrin::TReplacingFileStream>;

// The conversion's own work, under the lock: the PDF is written into a file
// of its own, `made`, which is put in place after the lock.
int32_t Convert(kor::Stream& rtf, const char* pdfFileName, const char* options, TMadePdf& made) {
  try {
    if (!pdfFileName || !*pdfFileName) return Fail(PAGRIN_ERR_PDF_NOT_WRITABLE, "ingen PDF-fil er oppgitt");
    made = pagrin::WritePdf(rtf, kor::Win1252ToUtf8(pdfFileName), options);
    return PAGRIN_OK;
  } catch (const pagrin::EPdfNotWritable& e) {
    return Fail(PAGRIN_ERR_PDF_NOT_WRITABLE, e.what());
  } catch (const kor::EStreamError& e) {
    return Fail(PAGRIN_ERR_RTF_UNREADABLE, e.what());
  } catch (const kor::EKorError& e) {
    return Fail(PAGRIN_ERR_NOT_CONVERTIBLE, e.what());
  } catch (const std::exception& e) {
    return Fail(PAGRIN_ERR_UNEXPECTED, e.what());
  } catch (...) {
    return Fail(PAGRIN_ERR_UNEXPECTED, "ukjent feil");
  }
}

// The RTF read before the lock (`unreadable` says why it could not be), the
// conversion under it, and the PDF put in place after it.
int32_t ConvertRead(std::string rtf, const std::string& unreadable, const char* pdfFileName, const char* options) {
  TMadePdf made;
  {
    const std::lock_guard<std::mutex> one(ConversionLock());
    StartUp();
    if (!unreadable.empty()) return Fail(PAGRIN_ERR_RTF_UNREADABLE, unreadable.c_str());
    // The end of the data ends every group still open: a document cut
    // before its closing brace is converted as far as it goes, and the log
    // says so.
    const bool cut = !pagrin::RtfDocumentCloses(rtf);
    kor::MemoryStream stream(std::move(rtf));
    const int32_t code = Convert(stream, pdfFileName, options, made);
    if (code != PAGRIN_OK) return code;
    if (cut)
      kor::Log("Pagrin: RTF-dokumentet slutter f\xF8r klammeparentesen som avslutter det; det er gjort om s\xE5 "
               "langt det gikk");
  }
  try {
    made->Commit();
    return PAGRIN_OK;
  } catch (const std::exception& e) {
    return FailLocked(PAGRIN_ERR_PDF_NOT_WRITABLE, e.what());
  }
}

}  // namespace

PAGRIN_EXPORT int32_t RTFstreamToPDFfile(const PagrinStream* rtfStream, const char* pdfFileName,
                                         const char* options) {
  TOwnPipeSignals signals;
  try {
    std::string rtf, unreadable;
    if (!rtfStream || !rtfStream->read || !rtfStream->seek) {
      unreadable = "ingen RTF-str\xF8m";
    } else {
      // Up to the document's end: a stream may go on after it (or never end).
      try {
        TCallbackStream stream(*rtfStream);
        stream.SetPosition(0);
        rtf = pagrin::ReadRtfDocument(stream);
      } catch (const std::bad_alloc&) {
        unreadable = "for lite minne til RTF-str\xF8mmen";
      } catch (const std::exception& e) {
        unreadable = e.what();
      }
    }
    return ConvertRead(std::move(rtf), unreadable, pdfFileName, options);
  } catch (...) {
    return FailLocked(PAGRIN_ERR_UNEXPECTED, "ukjent feil");
  }
}

PAGRIN_EXPORT int32_t RTFfileToPDFfile(const char* rtfFileName, const char* pdfFileName, const char* options) {
  TOwnPipeSignals signals;
  try {
    // Only a regular file: a name that leads to a pipe would wait for a writer.
    std::string rtf, unreadable;
    if (!rtfFileName || !*rtfFileName) {
      unreadable = "ingen RTF-fil er oppgitt";
    } else {
      try {
        rtf = kor::ReadRegularFile(kor::Win1252ToUtf8(rtfFileName));
      } catch (const std::exception& e) {
        unreadable = e.what();
      }
    }
    return ConvertRead(std::move(rtf), unreadable, pdfFileName, options);
  } catch (...) {
    return FailLocked(PAGRIN_ERR_UNEXPECTED, "ukjent feil");
  }
}
