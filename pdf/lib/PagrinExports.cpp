// The two C exports of libpagrin.so. Nothing is thrown across them: every
// failure becomes a result code, and the message goes to the process log.
// The library's caches (property tables, fonts) and its log are
// process-wide and unlocked, so a call runs under one lock, all but the
// reading of its RTF file: callers on several threads wait for each other.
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

// The caller's read and seek callbacks as a stream.
class TCallbackStream : public kor::Stream {
 public:
  explicit TCallbackStream(const PagrinStream& s) : s_(s) {}
  size_t Read(void* buffer, size_t count) override {
    const int64_t n = s_.read(s_.context, buffer, static_cast<int64_t>(count));
    if (n < 0) throw kor::EStreamError("RTF-strømmen kan ikke leses");
    return static_cast<size_t>(n);
  }
  void Write(const void*, size_t) override { throw kor::EStreamError("RTF-strømmen er bare for lesing"); }
  int64_t Seek(int64_t offset, kor::SeekOrigin origin) override {
    const int o = origin == kor::SeekOrigin::Begin ? 0 : origin == kor::SeekOrigin::Current ? 1 : 2;
    const int64_t at = s_.seek(s_.context, offset, o);
    if (at < 0) throw kor::EStreamError("RTF-strømmen kan ikke posisjoneres");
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

// The calculator unit's hook is in place as soon as the library is loaded.
__attribute__((constructor)) void LibraryLoaded() { pagrin::InstallCalculatorHook(); }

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

int32_t Convert(kor::Stream& rtf, const char* pdfFileName, const char* options) {
  try {
    if (!pdfFileName || !*pdfFileName) return Fail(PAGRIN_ERR_PDF_NOT_WRITABLE, "ingen PDF-fil er oppgitt");
    pagrin::ConvertStreamToPdf(rtf, kor::Win1252ToUtf8(pdfFileName), options);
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

}  // namespace

PAGRIN_EXPORT int32_t RTFstreamToPDFfile(const PagrinStream* rtfStream, const char* pdfFileName,
                                         const char* options) {
  try {
    const std::lock_guard<std::mutex> one(ConversionLock());
    StartUp();
    if (!rtfStream || !rtfStream->read || !rtfStream->seek)
      return Fail(PAGRIN_ERR_RTF_UNREADABLE, "ingen RTF-strøm");
    TCallbackStream stream(*rtfStream);
    return Convert(stream, pdfFileName, options);
  } catch (...) {
    return Fail(PAGRIN_ERR_UNEXPECTED, "ukjent feil");
  }
}

PAGRIN_EXPORT int32_t RTFfileToPDFfile(const char* rtfFileName, const char* pdfFileName, const char* options) {
  try {
    // Read before the lock, and only a regular file: a name that leads to
    // a pipe held the lock while its open waited for a writer, and with it
    // every conversion of the process.
    std::string rtf, unreadable;
    if (!rtfFileName || !*rtfFileName) {
      unreadable = "ingen RTF-fil er oppgitt";
    } else {
      try {
        rtf = kor::ReadRegularFile(kor::Win1252ToUtf8(rtfFileName));
      } catch (const std::exception& e) {
        unreadable = kor::PlatformTextToWin1252(e.what());
      }
    }
    const std::lock_guard<std::mutex> one(ConversionLock());
    StartUp();
    if (!unreadable.empty()) return Fail(PAGRIN_ERR_RTF_UNREADABLE, unreadable.c_str());
    kor::MemoryStream stream(std::move(rtf));
    return Convert(stream, pdfFileName, options);
  } catch (...) {
    return Fail(PAGRIN_ERR_UNEXPECTED, "ukjent feil");
  }
}
