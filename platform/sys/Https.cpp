#include "platform/sys/Https.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <cstring>

#include "library/files/KorLog.h"

namespace platform::sys {

namespace {

// How long the transfer waits for the server at a time before it gives the
// caller its turn again.
constexpr int kWaitMilliseconds = 40;

// A server that sends nothing for this long is given up on, within any deadline.
constexpr long kSilentSeconds = 60;
// The connection, its secure handshake included, within this.
constexpr long kConnectSeconds = 20;

struct Transfer {
  const THttpsBounds* bounds;
  const std::function<bool(const char*, std::size_t)>* sink;
  std::int64_t received = 0;
  bool tooLarge = false;
  // What the last answer's headers and its connection told of the body's
  // end: a length, chunks, or the server's TLS close after the body.
  bool sized = false, chunked = false, closedByServer = false;
};

// The transfer this thread runs: the TLS layer reports the server's close to it.
thread_local Transfer* running = nullptr;

bool StartsWithNoCase(const char* text, std::size_t size, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return size >= n && strncasecmp(text, prefix, n) == 0;
}

size_t Header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (StartsWithNoCase(data, bytes, "HTTP/")) {
    // A new answer (after a redirect): only the last one's body counts.
    t->sized = t->chunked = t->closedByServer = false;
  } else if (StartsWithNoCase(data, bytes, "Content-Length:")) {
    t->sized = true;
  } else if (StartsWithNoCase(data, bytes, "Transfer-Encoding:")) {
    std::string value(data, bytes);
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    t->chunked = value.find("chunked") != std::string::npos;
  }
  return bytes;
}

// The server's close_notify alert: it ended the connection itself, so a body
// that ends with the connection is whole.
void OnTlsEvent(const SSL*, int where, int value) {
  if ((where & SSL_CB_READ_ALERT) == SSL_CB_READ_ALERT && (value & 0xff) == SSL_AD_CLOSE_NOTIFY && running)
    running->closedByServer = true;
}

CURLcode WatchTls(CURL*, void* context, void*) {
  SSL_CTX_set_info_callback(static_cast<SSL_CTX*>(context), &OnTlsEvent);
  return CURLE_OK;
}

// A body whose end only the connection's end marks (no length, no chunks,
// HTTP/1) is whole only when the server closed its TLS connection itself: a
// connection cut without it may have cut the body.
bool BodyWhole(const Transfer& t, CURL* curl) {
  long version = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version);
  return version >= CURL_HTTP_VERSION_2_0 || t.sized || t.chunked || t.closedByServer;
}

// What the user is told of a connection that did not come about in
// `seconds`: the server never took it, or never completed its secure
// handshake (curl counts both as its connect timeout).
std::string ConnectionNotMade(CURL* curl, const std::string& seconds) {
  long localPort = 0;
  curl_easy_getinfo(curl, CURLINFO_LOCAL_PORT, &localPort);
  if (localPort == 0) return "fikk ikke kontakt med serveren p\xE5 " + seconds;
  return "serveren fullf\xF8rte ikke den sikre oppkoblingen p\xE5 " + seconds;
}

bool SecureConnectionMade(CURL* curl) {
  curl_off_t handshake = 0;
  curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &handshake);
  return handshake > 0;
}

size_t Write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (t->bounds->maxBytes > 0 && static_cast<std::int64_t>(bytes) > t->bounds->maxBytes - t->received) {
    t->tooLarge = true;
    return 0;
  }
  t->received += static_cast<std::int64_t>(bytes);
  return (*t->sink)(data, bytes) ? bytes : 0;
}

// The library's failures as the user is told them, in Norwegian only: curl's
// own words (English) go to the log.
std::string Reason(CURLcode result, CURL* curl) {
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return "finner ikke serveren";
    case CURLE_COULDNT_CONNECT:
      return "f\xE5r ikke kontakt med serveren";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "bare HTTPS er tillatt";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
      return "serveren kan ikke bekreftes";
    case CURLE_TOO_MANY_REDIRECTS:
      return "serveren sender videre for mange ganger";
    case CURLE_HTTP_RETURNED_ERROR: {
      long status = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
      return "serveren svarte med feil " + std::to_string(status);
    }
    case CURLE_OPERATION_TIMEDOUT:
      if (!SecureConnectionMade(curl)) return ConnectionNotMade(curl, DurationText(std::chrono::seconds(kConnectSeconds)));
      return "serveren har ikke sendt noe p\xE5 " + std::to_string(kSilentSeconds) + " sekunder";
    default:
      return "overf\xF8ringen mislyktes";
  }
}

}  // namespace

std::string ByteCountText(std::int64_t bytes) {
  if (bytes >= (std::int64_t{1} << 20) && bytes % (std::int64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes) + " byte";
}

std::string DurationText(std::chrono::milliseconds duration) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
  if (seconds >= 120 && seconds % 60 == 0) return std::to_string(seconds / 60) + " minutter";
  return std::to_string(seconds) + (seconds == 1 ? " sekund" : " sekunder");
}

void HttpsGet(const std::string& url, const std::string& caFile, const THttpsBounds& bounds,
              const std::function<bool(const char*, std::size_t)>& sink,
              const std::function<bool(std::int64_t)>& onWait) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) throw EHttpsError("Nedlasting er ikke tilgjengelig");

  Transfer transfer{&bounds, &sink};
  CURL* curl = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!curl || !multi) {
    if (curl) curl_easy_cleanup(curl);
    if (multi) curl_multi_cleanup(multi);
    throw EHttpsError("Nedlasting er ikke tilgjengelig");
  }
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
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kSilentSeconds);
  // A body the server announces as too large is refused before it comes.
  if (bounds.maxBytes > 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bounds.maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Header);
  // Without the TLS layer's word on the server's close (another TLS library
  // under curl), a body that only the connection's end marks is never whole.
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &WatchTls);
  curl_multi_add_handle(multi, curl);

  // The transfer runs in short steps, so the caller is heard between them
  // whatever the server does, and the deadline holds however it sends.
  const auto start = std::chrono::steady_clock::now();
  bool timedOut = false, cancelled = false;
  CURLMcode step = CURLM_OK;
  Transfer* const outer = running;
  for (;;) {
    int stillRunning = 0;
    running = &transfer;
    step = curl_multi_perform(multi, &stillRunning);
    running = outer;
    if (step != CURLM_OK || stillRunning == 0) break;
    if (bounds.deadline.count() > 0 && std::chrono::steady_clock::now() - start >= bounds.deadline) {
      timedOut = true;
      break;
    }
    if (onWait && !onWait(transfer.received)) {
      cancelled = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kWaitMilliseconds, nullptr);
  }
  // Only the completion message tells that the transfer ended: after a step
  // that failed there is none, and what came so far is not the body.
  bool completed = false;
  CURLcode result = CURLE_OK;
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE) {
      completed = true;
      result = message->data.result;
    }
  const std::string reason = Reason(result, curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const bool whole = completed && result == CURLE_OK && BodyWhole(transfer, curl);
  const std::string notConnected =
      timedOut && !SecureConnectionMade(curl) ? ConnectionNotMade(curl, DurationText(bounds.deadline)) : "";
  const std::string detail = step != CURLM_OK                       ? curl_multi_strerror(step)
                             : !completed                           ? "no completion message"
                             : error[0]                             ? error
                             : result == CURLE_OK && !whole          ? "body without length cut without TLS close"
                                                                    : curl_easy_strerror(result);
  curl_multi_remove_handle(multi, curl);
  curl_easy_cleanup(curl);
  curl_multi_cleanup(multi);

  if (cancelled) throw EHttpsCancelled("Nedlastingen av " + url + " er avbrutt");
  if (!notConnected.empty()) throw EHttpsError("Kan ikke hente " + url + ": " + notConnected);
  if (timedOut)
    throw EHttpsError("Kan ikke hente " + url + ": overf\xF8ringen tok mer enn " + DurationText(bounds.deadline) +
                      " og er avbrutt");
  if (!whole) kor::Log("HTTPS " + url + ": " + detail);
  if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
    throw EHttpsError("Kan ikke hente " + url + ": filen er st\xF8rre enn " + ByteCountText(bounds.maxBytes) +
                      " og er ikke hentet");
  if (!completed) throw EHttpsError("Kan ikke hente " + url + ": overf\xF8ringen ble ikke fullf\xF8rt");
  if (result == CURLE_HTTP_RETURNED_ERROR) {
    if (status == 404 || status == 410) throw EHttpsMissing("Kan ikke hente " + url + ": " + reason);
    throw EHttpsRefused("Kan ikke hente " + url + ": " + reason);
  }
  if (result != CURLE_OK) throw EHttpsError("Kan ikke hente " + url + ": " + reason);
  if (!whole) throw EHttpsError("Kan ikke hente " + url + ": overf\xF8ringen ble ikke fullf\xF8rt");
  // The last bytes are heard of too; stopping now stops nothing.
  if (onWait) onWait(transfer.received);
}

}  // namespace platform::sys
