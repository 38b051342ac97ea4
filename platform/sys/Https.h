#pragma once
// Downloads over HTTPS, the stand-in for the Windows HTTP component; only this
// unit knows that libcurl does the work.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "library/core/KorError.h"

namespace platform::sys {

KOR_ERROR_CLASS(EHttpsError, kor::EKorError);
// The server answered with an HTTP error.
KOR_ERROR_CLASS(EHttpsRefused, EHttpsError);
// It has no such file (404, 410).
KOR_ERROR_CLASS(EHttpsMissing, EHttpsRefused);
// The caller stopped the transfer.
KOR_ERROR_CLASS(EHttpsCancelled, EHttpsError);

// What one transfer may take: the bytes of the body, counted as they arrive
// (and refused at once when the server announces more), and the time from
// its start to its end, however the server sends.
struct THttpsBounds {
  std::int64_t maxBytes = 0;
  std::chrono::milliseconds deadline{0};
};

// One GET of `url`, HTTPS only (redirects too, at most five), the peer's
// certificate and name verified against the system's authorities or, when
// `caFile` is not empty, that file's. The body goes to `sink` block by block;
// the sink answers false to stop the transfer. `onWait` (may be empty) is
// called many times a second while the transfer runs, also while the server
// sends nothing, with the bytes received so far (and once more at the end
// with all of them): a window keeps painting through it, and it answers
// false to stop the transfer (EHttpsCancelled).
// A transfer that fails, does not complete (a body without a length whose
// connection was cut without TLS's close is not whole), passes its bounds or
// hears nothing for a minute throws EHttpsError with the reason in Norwegian;
// curl's own words for it (English) go to the process log.
void HttpsGet(const std::string& url, const std::string& caFile, const THttpsBounds& bounds,
              const std::function<bool(const char*, std::size_t)>& sink,
              const std::function<bool(std::int64_t)>& onWait);

// "8 KB", "256 MB": a bound as the messages name it.
std::string ByteCountText(std::int64_t bytes);
// "20 sekunder", "30 minutter".
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace platform::sys
