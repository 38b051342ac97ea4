#include "platform/sys/PrintQueues.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "library/core/Stream.h"
#include "library/files/KorLog.h"
#include "library/text/Win1252.h"

// The PPD functions are what PostScript filters still use to read a queue's
// driver description; they stay available in libcups 2.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace platform::sys {
namespace {

constexpr double kTwipsPerPoint = 20.0;

int32_t PointsToTwips(double points) { return static_cast<int32_t>(std::lround(points * kTwipsPerPoint)); }
int32_t HundredthsMmToTwips(int value) { return static_cast<int32_t>(std::lround(value * 1440.0 / 2540.0)); }

struct PpdCloser {
  void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using PpdPtr = std::unique_ptr<ppd_file_t, PpdCloser>;

// The user reads these (Windows-1252), followed by why: CUPS's answer in
// Norwegian by its status, or the file target's reason as its queue gives it.
std::string Quoted(const std::string& queue) { return "\xAB" + queue + "\xBB"; }
std::string RefusedText(const std::string& queue) { return "Skriveren " + Quoted(queue) + " avviste utskriften"; }
// What ended the wait for the scheduler's confirmation, then that the job
// is taken back, said of one job or of several (`many`).
std::string UnconfirmedText(const std::string& what, const std::string& queue, bool many) {
  const char* it = many ? "de" : "den";
  return what + " f\xF8r skriveren " + Quoted(queue) + " bekreftet " + (many ? "utskriftene" : "utskriften") +
         ". Det er ukjent om " + it + " ble skrevet ut; " + it + " er avbrutt. Se etter p\xE5 skriveren f\xF8r du "
         "skriver ut igjen.";
}
[[noreturn]] void ThrowUnconfirmed(const std::string& what, const std::string& queue) {
  throw EPrintUnconfirmed(UnconfirmedText(what, queue, false), UnconfirmedText(what, queue, true));
}
// Of one job or of several (`many`).
std::string HeldText(const std::string& queue, bool many) {
  return "Skriveren " + Quoted(queue) + " er stoppet. " + (many ? "Utskriftene" : "Utskriften") +
         " venter i k\xF8" "en og skrives ut n\xE5r skriveren startes igjen.";
}
[[noreturn]] void ThrowHeld(const std::string& queue) {
  throw EPrintHeld(HeldText(queue, false), HeldText(queue, true));
}

PpdPtr OpenPpd(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  PpdPtr ppd(ppdOpenFile(fileName.c_str()));
  if (ppd) ppdMarkDefaults(ppd.get());
  return ppd;
}

// Sources, papers and the default paper of a PPD.
void ReadPpd(ppd_file_t* ppd, QueueCapabilities& caps) {
  caps.Described = true;
  for (int i = 0; i < ppd->num_sizes; ++i) {
    const ppd_size_t& s = ppd->sizes[i];
    caps.Papers.push_back({s.name, PointsToTwips(s.width), PointsToTwips(s.length)});
  }
  if (ppd_option_t* slots = ppdFindOption(ppd, "InputSlot")) {
    for (int i = 0; i < slots->num_choices; ++i) {
      const ppd_choice_t& c = slots->choices[i];
      PaperSource source;
      source.Number = static_cast<int>(caps.Sources.size()) + 1;
      source.Choice = c.choice;
      source.Name = kor::Utf8ToWin1252(c.text[0] ? c.text : c.choice);
      caps.Sources.push_back(source);
    }
  }
  if (ppd_size_t* size = ppdPageSize(ppd, nullptr)) {
    caps.SheetWidth = PointsToTwips(size->width);
    caps.SheetHeight = PointsToTwips(size->length);
    caps.MarginLeft = PointsToTwips(size->left);
    caps.MarginBottom = PointsToTwips(size->bottom);
    caps.MarginRight = PointsToTwips(size->width - size->right);
    caps.MarginTop = PointsToTwips(size->length - size->top);
  }
}

// "%%IncludeFeature: *Option Choice" split into its two words.
bool ParseIncludeFeature(const std::string& line, std::string& option, std::string& choice) {
  static const std::string kPrefix = "%%IncludeFeature:";
  if (line.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  size_t star = line.find('*', kPrefix.size());
  if (star == std::string::npos) return false;
  size_t blank = line.find(' ', star);
  if (blank == std::string::npos) return false;
  option = line.substr(star + 1, blank - star - 1);
  size_t start = line.find_first_not_of(' ', blank);
  if (start == std::string::npos) return false;
  choice = line.substr(start);
  while (!choice.empty() && (choice.back() == '\r' || choice.back() == ' ')) choice.pop_back();
  return !option.empty() && !choice.empty();
}

// A feature's code wrapped as a filter writes it: a printer that fails on it
// goes on with the job.
std::string FeatureBlock(const std::string& option, const std::string& choice, const std::string& code) {
  return "[{\n%%BeginFeature: *" + option + " " + choice + "\n" + code + "\n%%EndFeature\n} stopped cleartomark";
}

std::string PageDeviceCode(const std::string& option, const std::string& choice) {
  if (option == "MediaPosition") {
    char* end = nullptr;
    long n = std::strtol(choice.c_str(), &end, 10);
    if (*end != '\0' || n < 0 || n > 32767) return "";
    return "<< /MediaPosition " + std::to_string(n) + " >> setpagedevice";
  }
  if (option == "Duplex") {
    if (choice == "None") return "<< /Duplex false >> setpagedevice";
    if (choice == "DuplexNoTumble") return "<< /Duplex true /Tumble false >> setpagedevice";
    if (choice == "DuplexTumble") return "<< /Duplex true /Tumble true >> setpagedevice";
  }
  return "";
}

// ------------------------------------------------------------------ CUPS

// Unless told otherwise, libcups asks for a password on the terminal the
// program was started from, inside the request, and the window waits for an
// answer nobody sees asked for. The program gives none: the scheduler
// refuses the request, and the user reads why in Norwegian. Each ask is
// noted for the log, which the calling thread writes.
const char* NoPassword(const char* /*prompt*/, http_t* /*http*/, const char* method, const char* resource,
                       void* asks) {
  static_cast<std::vector<std::string>*>(asks)->push_back(std::string(method ? method : "") + " " +
                                                         kor::Utf8ToWin1252(resource ? resource : ""));
  return nullptr;
}

// libcups's words on its last failure on this thread; none before any.
std::string CupsWords() {
  const char* words = cupsLastErrorString();
  return words ? words : "";
}

// What libcups keeps for each thread: the caller's, for the thread its
// requests run on.
struct TCupsSettings {
  std::string server, user;
  int port = 0;
  http_encryption_t encryption = HTTP_ENCRYPTION_IF_REQUESTED;

  static TCupsSettings OfThisThread() { return {cupsServer(), cupsUser(), ippPort(), cupsEncryption()}; }
  void TakeOnThisThread() const {
    cupsSetServer(server.c_str());
    ippSetPort(port);
    cupsSetEncryption(encryption);
    cupsSetUser(user.c_str());
  }
};

// The caller waits for its requests in steps of this.
constexpr std::chrono::milliseconds kStep{40};

// The connection the worker on this thread asks the print system on; none
// on any other thread.
thread_local std::atomic<http_t*> tConnection{nullptr};

// The worker's thread receives this when the caller gives its request up.
int GiveUpSignal() { return SIGRTMAX - 3; }

// Shuts down the socket the worker waits on now, so libcups's wait ends at
// once; the socket is the latest libcups made, also when it connected
// again inside a request.
void OnGiveUp(int) {
  const int saved = errno;
  if (http_t* http = tConnection.load(std::memory_order_relaxed)) {
    const int fd = httpGetFd(http);
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
  }
  errno = saved;
}

void InstallGiveUpHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = &OnGiveUp;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    return sigaction(GiveUpSignal(), &action, nullptr) == 0;
  }();
  (void)installed;
}

// A thread of the program's own on which the requests of one call to the
// print system run, one at a time, on a connection of its own; the object
// joins it when it goes. The caller waits for each request in steps from
// its own loop, so its window paints between them and libcups never calls
// into a window. An answer is waited for as long as the caller waits,
// however late its pieces come: libcups's own time-out, which fails an
// answer whose next piece is later than it, is longer than the caller's
// deadline. When the caller gives a request up, a connection being made is
// cancelled and the socket libcups waits on is shut down, again at each
// step until the request has returned, so it returns at once.
class TCupsWorker {
 public:
  TCupsWorker(const TCupsSettings& settings, std::chrono::milliseconds deadline)
      : patience_(std::chrono::duration<double>(deadline + std::chrono::seconds(1)).count()),
        thread_([this, settings](std::stop_token stop) { Serve(settings, stop); }) {
    InstallGiveUpHandler();
  }
  TCupsWorker(const TCupsWorker&) = delete;
  TCupsWorker& operator=(const TCupsWorker&) = delete;

  // Each returns once its work on the thread has returned: false when
  // `goOn`, asked on the calling thread between steps, gave it up first.
  bool Connect(const std::function<bool()>& goOn) { return Run([this] { MakeConnection(); }, goOn); }
  bool Request(const std::function<void(http_t*)>& request, const std::function<bool()>& goOn) {
    return Run([&] { request(http_); }, goOn);
  }

  bool Connected() const { return http_ != nullptr; }
  // libcups's status and words on the thread after the last work.
  ipp_status_t Status() const { return status_; }
  const std::string& Words() const { return words_; }
  // The password asks of libcups since the last call ("method resource").
  std::vector<std::string> TakePasswordAsks() { return std::exchange(passwordAsks_, {}); }

 private:
  bool Run(std::function<void()> work, const std::function<bool()>& goOn) {
    std::unique_lock<std::mutex> lock(mutex_);
    givenUp_ = false;
    std::atomic_ref<int>(cancel_).store(0);
    work_ = std::move(work);
    done_ = false;
    changed_.notify_all();
    bool goingOn = true;
    while (!changed_.wait_for(lock, kStep, [this] { return done_; })) {
      if (goingOn) {
        lock.unlock();
        goingOn = goOn();
        lock.lock();
        if (goingOn || done_) continue;
        givenUp_ = true;
        std::atomic_ref<int>(cancel_).store(1);
      }
      pthread_kill(thread_.native_handle(), GiveUpSignal());
    }
    return goingOn;
  }

  void Serve(const TCupsSettings& settings, const std::stop_token& stop) {
    pthread_setname_np(pthread_self(), "penvik-cups");
    // A write to a connection that was shut down or broken is an error libcups
    // sees, never a signal that ends the program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    settings.TakeOnThisThread();
    // libcups keeps the callback for each thread.
    cupsSetPasswordCB2(&NoPassword, &passwordAsks_);
    std::unique_lock<std::mutex> lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return work_ != nullptr; })) {
      const std::function<void()> work = std::exchange(work_, nullptr);
      lock.unlock();
      work();
      status_ = cupsLastError();
      words_ = CupsWords();
      lock.lock();
      done_ = true;
      changed_.notify_all();
    }
    tConnection = nullptr;
    if (http_) httpClose(http_);
  }

  // Only the caller's deadline bounds the connection's making.
  void MakeConnection() {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 0, nullptr);
    if (!http) return;
    httpSetTimeout(http, patience_, &OnTimeout, this);
    tConnection = http;
    if (httpReconnect2(http, std::numeric_limits<int>::max(), &cancel_) != 0) {
      tConnection = nullptr;
      httpClose(http);
      return;
    }
    http_ = http;
  }

  // libcups asks when a wait of it timed out whether to wait on.
  static int OnTimeout(http_t*, void* data) { return static_cast<TCupsWorker*>(data)->givenUp_ ? 0 : 1; }

  const double patience_;  // seconds
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::function<void()> work_;  // the work handed to the thread, until it takes it
  bool done_ = false;
  std::atomic<bool> givenUp_{false};
  int cancel_ = 0;  // libcups's own flag for a connection being made
  http_t* http_ = nullptr;
  ipp_status_t status_ = IPP_STATUS_OK;
  std::string words_;
  std::vector<std::string> passwordAsks_;
  std::jthread thread_;  // last: it starts once everything it uses is there, and is joined first
};

// ------------------------------------------------------------------ waiting

TPrintWaiting& Waiting() {
  static TPrintWaiting waiting;
  return waiting;
}

// The errand the calling thread runs, and how its wait ended, once one has.
struct TErrandState {
  int depth = 0;
  std::string ended;  // the text of the first wait that ended without an answer
  bool stopped = false;
};
TErrandState& Errand() {
  thread_local TErrandState errand;
  return errand;
}

const char* const kUnanswered = "Utskriftssystemet svarer ikke";
const char* const kStopped = "Utskriften er stoppet";

[[noreturn]] void ThrowWaitEnded(bool stopped, const std::string& text) {
  if (stopped) throw EPrintStopped(text);
  throw EPrintUnanswered(text);
}

// libcups's settings of the calling thread, for the requests of an errand
// none of whose waits has ended.
TCupsSettings SettingsForANewCall() {
  const TErrandState& errand = Errand();
  if (!errand.ended.empty()) ThrowWaitEnded(errand.stopped, errand.ended);
  return TCupsSettings::OfThisThread();
}

// The requests of one call to the print system, each under the deadline,
// the connection's own making too. They run on a worker while the caller
// waits in steps, and between them the caller's window paints and its user
// may stop the wait; a request past its deadline, or stopped, is given up:
// libcups returns, and the connection is closed, so the scheduler, when it
// wakes, gets nothing more of it.
class TCupsRequests {
 public:
  TCupsRequests() : worker_(SettingsForANewCall(), Waiting().deadline) {
    Begin();
    bool stopped = false;
    const bool made = worker_.Connect([&] { return GoOn(stopped); });
    Settle(made, stopped);
    if (ended_) {
      // No destructor follows a constructor that raises.
      if (shown_ && Waiting().onAnswer) Waiting().onAnswer();
      Check();
    }
    if (!worker_.Connected())
      kor::Log(std::string("CUPS: ingen forbindelse med ") + kor::Utf8ToWin1252(cupsServer()) + ":" +
               std::to_string(ippPort()) + " (" + kor::Utf8ToWin1252(worker_.Words()) + ")");
  }
  ~TCupsRequests() {
    if (shown_ && Waiting().onAnswer) Waiting().onAnswer();
  }
  TCupsRequests(const TCupsRequests&) = delete;
  TCupsRequests& operator=(const TCupsRequests&) = delete;

  // False when the scheduler could not be reached at all.
  bool Connected() const { return worker_.Connected(); }
  // libcups's status and words after the last request.
  ipp_status_t Status() const { return worker_.Status(); }
  const std::string& Words() const { return worker_.Words(); }
  // Before each request: its time starts now.
  void Begin() { start_ = std::chrono::steady_clock::now(); }
  // After each request: one that went unanswered past its deadline, or whose
  // wait the user stopped, raises; in an errand its later requests then fail at once.
  void Check() {
    if (!ended_) return;
    const std::string text = stopped_ ? kStopped : kUnanswered;
    kor::Log(std::string("CUPS: ") + (stopped_ ? "ventingen p\xE5 svar er stoppet av brukeren"
                                                : "ikke svar innen fristen") +
             " (" + kor::Utf8ToWin1252(Words()) + ")");
    TErrandState& errand = Errand();
    if (errand.depth > 0 && errand.ended.empty()) {
      errand.ended = text;
      errand.stopped = stopped_;
    }
    ThrowWaitEnded(stopped_, text);
  }
  // Runs one request on the connection and checks it.
  template <class Request>
  auto Run(Request request) {
    using Result = decltype(request(nullptr));
    Begin();
    bool stopped = false;
    if constexpr (std::is_void_v<Result>) {
      const bool answered = worker_.Request(request, [&] { return GoOn(stopped); });
      Settle(answered, stopped);
      Check();
    } else {
      Result result{};
      const bool answered =
          worker_.Request([&](http_t* http) { result = request(http); }, [&] { return GoOn(stopped); });
      Settle(answered, stopped);
      Check();
      return result;
    }
  }

 private:
  // Whether to wait on, asked between steps: not past the deadline, nor
  // when the user stops the wait in the window that paints meanwhile.
  bool GoOn(bool& stopped) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_);
    const TPrintWaiting& waiting = Waiting();
    if (waited >= waiting.deadline) return false;
    if (!waiting.onWait) return true;
    shown_ = true;
    stopped = !waiting.onWait(waited);
    return !stopped;
  }

  void Settle(bool answered, bool stopped) {
    for (const std::string& ask : worker_.TakePasswordAsks())
      kor::Log("CUPS ber om passord for " + ask + "; programmet gir ikke passord");
    if (answered) return;
    ended_ = true;
    stopped_ = stopped;
  }

  TCupsWorker worker_;
  std::chrono::steady_clock::time_point start_;
  bool ended_ = false, stopped_ = false, shown_ = false;
};

class CupsPrintSystem : public PrintSystem {
 public:
  std::vector<QueueEntry> Queues() override {
    TCupsRequests requests;
    std::vector<QueueEntry> result;
    if (!requests.Connected()) return result;
    cups_dest_t* dests = nullptr;
    int count = requests.Run([&](http_t* http) { return cupsGetDests2(http, &dests); });
    for (int i = 0; i < count; ++i) {
      const cups_dest_t& d = dests[i];
      if (d.instance) continue;
      const char* model = cupsGetOption("printer-make-and-model", d.num_options, d.options);
      result.push_back({kor::Utf8ToWin1252(d.name), kor::Utf8ToWin1252(model ? model : ""), d.is_default != 0});
    }
    cupsFreeDests(count, dests);
    return result;
  }

  bool Reachable() override { return ListingTrouble().empty(); }

  std::string ListingTrouble() override {
    TCupsRequests requests;
    if (!requests.Connected()) return kNoContact;
    cups_dest_t* dests = nullptr;
    const int count = requests.Run([&](http_t* http) { return cupsGetDests2(http, &dests); });
    cupsFreeDests(count, dests);
    const ipp_status_t status = requests.Status();
    if (count > 0 || status <= IPP_STATUS_OK_EVENTS_COMPLETE || status == IPP_STATUS_ERROR_NOT_FOUND) return "";
    std::string why;
    switch (status) {
      case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        why = kNoContact;
        break;
      case IPP_STATUS_ERROR_FORBIDDEN:
      case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
      case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        why = "Utskriftssystemet viser ikke skriverne sine uten passord, og programmet gir ikke passord";
        break;
      default:
        why = "Utskriftssystemet viser ikke skriverne sine: " + StatusText(status);
    }
    kor::Log(why + " (CUPS: " + kor::Utf8ToWin1252(requests.Words()) + ")");
    return why;
  }

  QueueCapabilities Capabilities(const std::string& queue) override {
    TCupsRequests requests;
    if (!requests.Connected()) throw EPrintError(kNoContact);
    QueueCapabilities caps;
    std::string ppdFile = FetchPpd(requests, queue);
    if (!ppdFile.empty()) {
      if (PpdPtr ppd = OpenPpd(ppdFile)) ReadPpd(ppd.get(), caps);
      unlink(ppdFile.c_str());
      return caps;
    }
    ReadIpp(requests, queue, caps);
    return caps;
  }

  void Submit(const std::string& queue, const std::string& title, const std::string& postscript) override {
    TCupsRequests requests;
    if (!requests.Connected()) throw EPrintError(kNoContact);
    std::string name = kor::Win1252ToUtf8(queue);
    QueueCapabilities caps;
    caps.PpdFile = FetchPpd(requests, queue);
    std::string job;
    try {
      job = ExpandFeatures(postscript, caps);
    } catch (...) {
      if (!caps.PpdFile.empty()) unlink(caps.PpdFile.c_str());
      throw;
    }
    if (!caps.PpdFile.empty()) unlink(caps.PpdFile.c_str());

    const int id = requests.Run([&](http_t* http) {
      return cupsCreateJob(http, name.c_str(), kor::Win1252ToUtf8(title).c_str(), 0, nullptr);
    });
    if (id == 0)
      throw EPrintError(Reason(requests, "Utskriften kunne ikke opprettes p\xE5 skriveren " + Quoted(queue)));
    auto fail = [&](const std::string& what) {
      std::string reason = Reason(requests, what);
      Cancel(name, id);
      throw EPrintError(reason);
    };
    // The connection broke before the scheduler answered: whether the job
    // printed only the scheduler knows. It is taken back; a job the
    // scheduler has already printed whole cannot be, and counts as printed.
    auto lost = [&] {
      kor::Log("CUPS: forbindelsen brutt under utskrift " + std::to_string(id) + " p\xE5 " + queue + " (" +
               kor::Utf8ToWin1252(requests.Words()) + ")");
      if (Cancel(name, id) == IPP_JSTATE_COMPLETED) return;
      ThrowUnconfirmed("Forbindelsen med utskriftssystemet ble brutt", queue);
    };
    try {
      const http_status_t started = requests.Run([&](http_t* http) {
        return cupsStartDocument(http, name.c_str(), id, kor::Win1252ToUtf8(title).c_str(),
                                 "application/vnd.cups-postscript", 1);
      });
      if (started == HTTP_STATUS_ERROR) return lost();
      if (started != HTTP_STATUS_CONTINUE) fail("Utskriften kunne ikke startes p\xE5 skriveren " + Quoted(queue));
      // In blocks, each under the deadline: a large job on a slow line is no silent scheduler.
      constexpr std::size_t kBlock = 1 << 16;
      for (std::size_t at = 0; at < job.size(); at += kBlock) {
        const std::size_t size = std::min(kBlock, job.size() - at);
        const http_status_t sent =
            requests.Run([&](http_t* http) { return cupsWriteRequestData(http, job.data() + at, size); });
        if (sent == HTTP_STATUS_ERROR) return lost();
        if (sent != HTTP_STATUS_CONTINUE) fail("Utskriften kunne ikke sendes til skriveren " + Quoted(queue));
      }
      // The scheduler's own answer to the document, not libcups's last
      // status, which a broken connection leaves as it was.
      struct Answer {
        bool given = false;
        ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
        http_status_t http = HTTP_STATUS_ERROR;
      };
      const Answer answer = requests.Run([&](http_t* http) {
        ipp_t* response = cupsGetResponse(http, ("/printers/" + name).c_str());
        Answer given{response != nullptr, response ? ippGetStatusCode(response) : IPP_STATUS_ERROR_INTERNAL,
                     httpGetStatus(http)};
        ippDelete(response);
        return given;
      });
      if (!answer.given && (answer.http < HTTP_STATUS_BAD_REQUEST || answer.http == HTTP_STATUS_ERROR)) return lost();
      if (answer.status > IPP_STATUS_OK_EVENTS_COMPLETE) fail(RefusedText(queue));
    } catch (const EPrintWait& ended) {
      // A job the scheduler answers no more, or whose wait the user stopped,
      // is taken back, so it does not print unasked when the scheduler
      // wakes; one the scheduler has printed whole counts as printed, so it
      // is not printed again. The errand's later requests still fail at once.
      if (Cancel(name, id) == IPP_JSTATE_COMPLETED) return;
      ThrowUnconfirmed(dynamic_cast<const EPrintStopped*>(&ended) ? "Ventingen ble stoppet"
                                                                  : "Fristen for svar fra utskriftssystemet gikk ut",
                       queue);
    }
    // The scheduler has the job: it counts as printed whatever comes after.
    // The printer's state is asked only to tell the user that the job
    // waits; a state that does not come, or whose wait the user stops,
    // leaves the job printed, and the errand's later requests still fail
    // at once, told for what ended them.
    bool held = false;
    try {
      held = Stopped(requests, queue);
    } catch (const EPrintWait&) {
      kor::Log("CUPS: utskrift " + std::to_string(id) + " p\xE5 " + queue +
               " er tatt imot; skriverens tilstand kom ikke, og den regnes som skrevet ut");
    }
    if (held) ThrowHeld(queue);
  }

 private:
  static constexpr const char* kNoContact = "F\xE5r ikke kontakt med utskriftssystemet";

  // Cancels a job over a connection of its own, waiting a moment at most: the
  // request is on its way when the scheduler wakes. Gives the job's state
  // afterwards as the scheduler tells it, 0 when it tells none.
  static int Cancel(const std::string& name, int id) {
    TPrintWaiting& waiting = Waiting();
    const TPrintWaiting saved = waiting;
    waiting.deadline = std::min(waiting.deadline, waiting.takeBack);
    waiting.onWait = nullptr;
    waiting.onAnswer = nullptr;
    TErrandState& errand = Errand();
    const TErrandState savedErrand = errand;
    errand.ended.clear();
    int state = 0;
    try {
      TCupsRequests requests;
      if (requests.Connected()) {
        requests.Run([&](http_t* http) { return cupsCancelJob2(http, name.c_str(), id, 0); });
        state = requests.Run([&](http_t* http) { return JobState(http, id); });
      }
    } catch (const std::exception&) {
    }
    errand = savedErrand;
    waiting = saved;
    return state;
  }

  static int JobState(http_t* http, int id) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    ipp_t* response = cupsDoRequest(http, request, "/");
    ipp_attribute_t* state = response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
    const int value = state ? ippGetInteger(state, 0) : 0;
    ippDelete(response);
    return value;
  }

  // CUPS words its reasons in English: the user reads the print system's
  // answer in Norwegian, by its status, and the log keeps CUPS's own words
  // beside it for support.
  static std::string Reason(const TCupsRequests& requests, const std::string& what) {
    const std::string reason = what + ": " + StatusText(requests.Status());
    kor::Log(reason + " (CUPS: " + kor::Utf8ToWin1252(requests.Words()) + ")");
    return reason;
  }
  static std::string StatusText(ipp_status_t status) {
    switch (status) {
      case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return "skriveren tar ikke imot utskrifter n\xE5";
      case IPP_STATUS_ERROR_NOT_FOUND:
        return "skriveren finnes ikke i utskriftssystemet";
      case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return "utskriftssystemet svarer ikke";
      case IPP_STATUS_ERROR_FORBIDDEN:
      case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
      case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return "du har ikke lov til \xE5 skrive ut p\xE5 skriveren";
      case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return "skriveren tar ikke imot PostScript";
      case IPP_STATUS_ERROR_REQUEST_ENTITY:
        return "utskriften er for stor for skriveren";
      case IPP_STATUS_ERROR_TOO_MANY_JOBS:
        return "skriverens k\xF8 er full";
      case IPP_STATUS_ERROR_PRINTER_IS_DEACTIVATED:
        return "skriveren er sl\xE5tt av i utskriftssystemet";
      case IPP_STATUS_ERROR_BUSY:
        return "utskriftssystemet er opptatt; pr\xF8v igjen om litt";
      default: {
        char code[64];
        std::snprintf(code, sizeof code, "utskriftssystemet svarte med feil %04X", static_cast<unsigned>(status));
        return code;
      }
    }
  }

  // The queue's printer is stopped (paused): it takes jobs and holds them.
  static bool Stopped(TCupsRequests& requests, const std::string& queue) {
    int count = 0;
    cups_dest_t* dests = nullptr;
    cups_dest_t* dest = FindDest(requests, queue, count, dests);
    const char* state = dest ? cupsGetOption("printer-state", dest->num_options, dest->options) : nullptr;
    const bool stopped = state && std::atoi(state) == IPP_PSTATE_STOPPED;
    cupsFreeDests(count, dests);
    return stopped;
  }

  static cups_dest_t* FindDest(TCupsRequests& requests, const std::string& queue, int& count, cups_dest_t*& dests) {
    // A listing given up may still have made some destinations (the user's
    // own lpoptions): they go with it.
    int made = 0;
    try {
      count = requests.Run([&](http_t* http) { return made = cupsGetDests2(http, &dests); });
    } catch (...) {
      cupsFreeDests(made, dests);
      dests = nullptr;
      count = 0;
      throw;
    }
    return cupsGetDest(kor::Win1252ToUtf8(queue).c_str(), nullptr, count, dests);
  }

  // The queue's PPD in a temporary file, "" when the queue has none. A queue
  // that does not exist raises EPrintError.
  std::string FetchPpd(TCupsRequests& requests, const std::string& queue) {
    int count = 0;
    cups_dest_t* dests = nullptr;
    cups_dest_t* dest = FindDest(requests, queue, count, dests);
    bool found = dest != nullptr;
    cupsFreeDests(count, dests);
    if (!found) throw EPrintError(QueueMissingText(*this, queue));
    char buffer[1024] = "";
    time_t modified = 0;
    http_status_t status = requests.Run([&](http_t* http) {
      return cupsGetPPD3(http, kor::Win1252ToUtf8(queue).c_str(), &modified, buffer, sizeof buffer);
    });
    if (status != HTTP_STATUS_OK) return "";
    return buffer;
  }

  // A queue without PPD (IPP Everywhere, driverless): its media sources and
  // default paper from the printer's attributes.
  static void ReadIpp(TCupsRequests& requests, const std::string& queue, QueueCapabilities& caps) {
    int count = 0;
    cups_dest_t* dests = nullptr;
    cups_dest_t* dest = FindDest(requests, queue, count, dests);
    if (!dest) {
      cupsFreeDests(count, dests);
      return;
    }
    struct Freed {
      int count;
      cups_dest_t* dests;
      ~Freed() { cupsFreeDests(count, dests); }
    } freed{count, dests};
    // The destination's information may ask the scheduler again: all of it on the connection's thread.
    requests.Run([&](http_t* http) {
      cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
      if (!info) return;
      if (ipp_attribute_t* sources = cupsFindDestSupported(http, dest, info, "media-source")) {
        for (int i = 0; i < ippGetCount(sources); ++i) {
          const char* keyword = ippGetString(sources, i, nullptr);
          if (!keyword) continue;
          PaperSource source;
          source.Number = static_cast<int>(caps.Sources.size()) + 1;
          source.Name = kor::Utf8ToWin1252(keyword);
          caps.Sources.push_back(source);
        }
      }
      cups_size_t size;
      if (cupsGetDestMediaDefault(http, dest, info, 0, &size)) {
        caps.SheetWidth = HundredthsMmToTwips(size.width);
        caps.SheetHeight = HundredthsMmToTwips(size.length);
        caps.MarginLeft = HundredthsMmToTwips(size.left);
        caps.MarginRight = HundredthsMmToTwips(size.right);
        caps.MarginTop = HundredthsMmToTwips(size.top);
        caps.MarginBottom = HundredthsMmToTwips(size.bottom);
      }
      cupsFreeDestInfo(info);
    });
  }
};

std::mutex systemMutex;
std::shared_ptr<PrintSystem>& Installed() {
  static std::shared_ptr<PrintSystem> installed;
  return installed;
}

}  // namespace

std::string PrintSystem::ListingTrouble() { return Reachable() ? "" : "F\xE5r ikke kontakt med utskriftssystemet"; }

std::string QueueMissingText(PrintSystem& system, const std::string& queue) {
  const std::string trouble = system.ListingTrouble();
  if (!trouble.empty()) return trouble;
  if (!queue.empty()) return "Finner ikke skriveren " + Quoted(queue);
  if (system.Queues().empty()) return "Det finnes ingen skriver \xE5 skrive ut p\xE5";
  return "Utskriftssystemet har ingen standardskriver, og utskriften har ingen skriver valgt. Velg skriver under "
         "Fil \x96 Skriveroppsett.";
}

void SetPrintWaiting(TPrintWaiting waiting) { Waiting() = std::move(waiting); }
const TPrintWaiting& PrintWaiting() { return Waiting(); }

TPrintErrand::TPrintErrand() { ++Errand().depth; }
TPrintErrand::~TPrintErrand() {
  TErrandState& errand = Errand();
  if (--errand.depth == 0) {
    errand.ended.clear();
    errand.stopped = false;
  }
}

std::string QueueCapabilities::PaperName(int32_t width, int32_t height) const {
  for (const QueuePaper& paper : Papers)
    if (std::abs(paper.Width - width) <= kTwipsPerPoint && std::abs(paper.Height - height) <= kTwipsPerPoint)
      return paper.Name;
  return "";
}

std::string ExpandFeatures(const std::string& postscript, const QueueCapabilities& queue) {
  PpdPtr ppd = OpenPpd(queue.PpdFile);
  std::string out;
  out.reserve(postscript.size() + 1024);
  size_t pos = 0;
  while (pos < postscript.size()) {
    size_t end = postscript.find('\n', pos);
    size_t next = end == std::string::npos ? postscript.size() : end + 1;
    std::string line = postscript.substr(pos, (end == std::string::npos ? postscript.size() : end) - pos);
    std::string option, choice, code;
    if (line.size() > 2 && line[0] == '%' && line[1] == '%' && ParseIncludeFeature(line, option, choice)) {
      if (ppd) {
        if (ppd_choice_t* c = ppdFindChoice(ppdFindOption(ppd.get(), option.c_str()), choice.c_str()))
          code = c->code ? c->code : "";
      } else {
        code = PageDeviceCode(option, choice);
      }
    }
    if (!code.empty()) {
      while (!code.empty() && (code.back() == '\n' || code.back() == '\r')) code.pop_back();
      out += FeatureBlock(option, choice, code);
      out += '\n';
    } else {
      out.append(postscript, pos, next - pos);
    }
    pos = next;
  }
  return out;
}

PrintSystem& GetPrintSystem() {
  std::lock_guard<std::mutex> lock(systemMutex);
  auto& installed = Installed();
  if (!installed) installed = std::make_shared<CupsPrintSystem>();
  return *installed;
}

void SetPrintSystem(std::shared_ptr<PrintSystem> system) {
  std::lock_guard<std::mutex> lock(systemMutex);
  Installed() = std::move(system);
}

ScopedPrintSystem::ScopedPrintSystem(std::shared_ptr<PrintSystem> system) {
  std::lock_guard<std::mutex> lock(systemMutex);
  previous_ = Installed();
  Installed() = std::move(system);
}

ScopedPrintSystem::~ScopedPrintSystem() {
  std::lock_guard<std::mutex> lock(systemMutex);
  Installed() = std::move(previous_);
}

// ------------------------------------------------------------------ file target

FilePrintSystem::FilePrintSystem(std::string folder, std::vector<Queue> queues)
    : folder_(std::move(folder)), queues_(std::move(queues)) {}

const FilePrintSystem::Queue* FilePrintSystem::Find(const std::string& name) const {
  for (const Queue& q : queues_)
    if (q.Name == name) return &q;
  return nullptr;
}

std::vector<QueueEntry> FilePrintSystem::Queues() {
  std::vector<QueueEntry> result;
  if (Stopped) return result;
  for (const Queue& q : queues_) result.push_back({q.Name, "File target", q.IsDefault});
  return result;
}

QueueCapabilities FilePrintSystem::Capabilities(const std::string& queue) {
  const Queue* q = Stopped ? nullptr : Find(queue);
  if (!q) throw EPrintError(QueueMissingText(*this, queue));
  if (q->OnOpen) q->OnOpen();
  QueueCapabilities caps;
  caps.PpdFile = q->PpdFile;
  if (PpdPtr ppd = OpenPpd(q->PpdFile)) ReadPpd(ppd.get(), caps);
  for (const PaperSource& s : q->Sources) caps.Sources.push_back(s);
  return caps;
}

void FilePrintSystem::Submit(const std::string& queue, const std::string& title, const std::string& postscript) {
  const Queue* q = Stopped ? nullptr : Find(queue);
  if (!q) throw EPrintError(QueueMissingText(*this, queue));
  if (!q->RefuseReason.empty()) throw EPrintError(RefusedText(queue) + ": " + q->RefuseReason);
  QueueCapabilities caps;
  caps.PpdFile = q->PpdFile;
  std::string fileName = folder_ + "/job" + std::to_string(Jobs.size() + 1) + ".ps";
  kor::WriteFileBytes(fileName, ExpandFeatures(postscript, caps));
  Jobs.push_back({queue, title, fileName});
  if (q->Paused) ThrowHeld(queue);
}

}  // namespace platform::sys
