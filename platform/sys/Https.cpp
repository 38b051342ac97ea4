#include "platform/sys/Https.h"

#include <curl/curl.h>

namespace platform::sys {

void HttpsGet(const std::string& url, const std::string& caFile, const std::function<bool(const char*, std::size_t)>& sink,
              const std::function<void(std::int64_t)>& onWork) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) throw EHttpsError("Nedlasting er ikke tilgjengelig");

  struct Context {
    const std::function<bool(const char*, std::size_t)>* sink;
    const std::function<void(std::int64_t)>* onWork;
    std::int64_t reported = -1;
  } context{&sink, &onWork};

  CURL* curl = curl_easy_init();
  if (!curl) throw EHttpsError("Nedlasting er ikke tilgjengelig");
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
  // A server that stops sending ends the transfer instead of hanging the window.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* c = static_cast<Context*>(user);
    return (*c->sink)(data, size * count) ? size * count : 0;
  });
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION,
                   +[](void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) -> int {
                     auto* c = static_cast<Context*>(user);
                     if (*c->onWork && now != c->reported) {
                       c->reported = now;
                       (*c->onWork)(now);
                     }
                     return 0;
                   });
  CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK)
    throw EHttpsError("Kan ikke hente " + url + ": " + (error[0] ? error : curl_easy_strerror(result)));
}

}  // namespace platform::sys
