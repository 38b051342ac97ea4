#pragma once
// Downloads over HTTPS, the stand-in for the Windows HTTP component; only this
// unit knows that libcurl does the work.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "library/core/KorError.h"

namespace platform::sys {

KOR_ERROR_CLASS(EHttpsError, kor::EKorError);

// One GET of `url`, HTTPS only (redirects too, at most five), the peer's
// certificate and name verified against the system's authorities or, when
// `caFile` is not empty, that file's. The body goes to `sink` block by block;
// the sink answers false to stop the transfer. `onWork` (may be empty) gets
// the bytes received so far whenever that changes. A transfer that fails, or
// a server that sends nothing for a minute, throws EHttpsError with the
// library's reason.
void HttpsGet(const std::string& url, const std::string& caFile, const std::function<bool(const char*, std::size_t)>& sink,
              const std::function<void(std::int64_t)>& onWork);

}  // namespace platform::sys
