#include "platform/sys/PrintQueues.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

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
std::string HeldText(const std::string& queue) {
  return "Skriveren " + Quoted(queue) +
         " er stoppet. Utskriften venter i k\xF8" "en og skrives ut n\xE5r skriveren startes igjen.";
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

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};

// Unless told otherwise, libcups asks for a password on the terminal the
// program was started from, inside the request, and the window waits for an
// answer nobody sees asked for. The program gives none: the scheduler
// refuses the request, and the user reads why in Norwegian.
const char* NoPassword(const char* /*prompt*/, http_t* /*http*/, const char* method, const char* resource,
                       void* /*data*/) {
  kor::Log(std::string("CUPS ber om passord for ") + (method ? method : "") + " " +
           kor::Utf8ToWin1252(resource ? resource : "") + "; programmet gir ikke passord");
  return nullptr;
}

// The callback is libcups's per thread: each thread that asks the print
// system installs it before its first request.
void NeverAskOnTheTerminal() {
  thread_local bool installed = false;
  if (installed) return;
  cupsSetPasswordCB2(&NoPassword, nullptr);
  installed = true;
}

class CupsPrintSystem : public PrintSystem {
 public:
  std::vector<QueueEntry> Queues() override {
    NeverAskOnTheTerminal();
    std::vector<QueueEntry> result;
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
      const cups_dest_t& d = dests[i];
      if (d.instance) continue;
      const char* model = cupsGetOption("printer-make-and-model", d.num_options, d.options);
      result.push_back({kor::Utf8ToWin1252(d.name), kor::Utf8ToWin1252(model ? model : ""), d.is_default != 0});
    }
    cupsFreeDests(count, dests);
    return result;
  }

  bool Reachable() override {
    NeverAskOnTheTerminal();
    cups_dest_t* dests = nullptr;
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cupsFreeDests(count, dests);
    return count > 0 || cupsLastError() != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  }

  QueueCapabilities Capabilities(const std::string& queue) override {
    NeverAskOnTheTerminal();
    QueueCapabilities caps;
    std::string ppdFile = FetchPpd(queue);
    if (!ppdFile.empty()) {
      if (PpdPtr ppd = OpenPpd(ppdFile)) ReadPpd(ppd.get(), caps);
      unlink(ppdFile.c_str());
      return caps;
    }
    ReadIpp(queue, caps);
    return caps;
  }

  void Submit(const std::string& queue, const std::string& title, const std::string& postscript) override {
    NeverAskOnTheTerminal();
    std::string name = kor::Win1252ToUtf8(queue);
    QueueCapabilities caps;
    caps.PpdFile = FetchPpd(queue);
    std::string job;
    try {
      job = ExpandFeatures(postscript, caps);
    } catch (...) {
      if (!caps.PpdFile.empty()) unlink(caps.PpdFile.c_str());
      throw;
    }
    if (!caps.PpdFile.empty()) unlink(caps.PpdFile.c_str());

    int id = cupsCreateJob(CUPS_HTTP_DEFAULT, name.c_str(), kor::Win1252ToUtf8(title).c_str(), 0, nullptr);
    if (id == 0) throw EPrintError(Reason("Utskriften kunne ikke opprettes p\xE5 skriveren " + Quoted(queue)));
    auto fail = [&](const std::string& what) {
      std::string reason = Reason(what);
      cupsCancelJob2(CUPS_HTTP_DEFAULT, name.c_str(), id, 0);
      throw EPrintError(reason);
    };
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, name.c_str(), id, "RTF", "application/vnd.cups-postscript", 1) !=
        HTTP_STATUS_CONTINUE)
      fail("Utskriften kunne ikke startes p\xE5 skriveren " + Quoted(queue));
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, job.data(), job.size()) != HTTP_STATUS_CONTINUE)
      fail("Utskriften kunne ikke sendes til skriveren " + Quoted(queue));
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, name.c_str()) != IPP_STATUS_OK)
      fail(RefusedText(queue));
    if (Stopped(queue)) throw EPrintHeld(HeldText(queue));
  }

 private:
  // CUPS words its reasons in English: the user reads the print system's
  // answer in Norwegian, by its status, and the log keeps CUPS's own words
  // beside it for support.
  static std::string Reason(const std::string& what) {
    const std::string reason = what + ": " + StatusText(cupsLastError());
    kor::Log(reason + " (CUPS: " + kor::Utf8ToWin1252(cupsLastErrorString()) + ")");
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
  static bool Stopped(const std::string& queue) {
    int count = 0;
    cups_dest_t* dests = nullptr;
    cups_dest_t* dest = FindDest(queue, count, dests);
    const char* state = dest ? cupsGetOption("printer-state", dest->num_options, dest->options) : nullptr;
    const bool stopped = state && std::atoi(state) == IPP_PSTATE_STOPPED;
    cupsFreeDests(count, dests);
    return stopped;
  }

  static cups_dest_t* FindDest(const std::string& queue, int& count, cups_dest_t*& dests) {
    count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    return cupsGetDest(kor::Win1252ToUtf8(queue).c_str(), nullptr, count, dests);
  }

  // The queue's PPD in a temporary file, "" when the queue has none. A queue
  // that does not exist raises EPrintError.
  std::string FetchPpd(const std::string& queue) {
    int count = 0;
    cups_dest_t* dests = nullptr;
    cups_dest_t* dest = FindDest(queue, count, dests);
    bool found = dest != nullptr;
    cupsFreeDests(count, dests);
    if (!found) throw EPrintError(QueueMissingText(*this, queue));
    char buffer[1024] = "";
    time_t modified = 0;
    http_status_t status =
        cupsGetPPD3(CUPS_HTTP_DEFAULT, kor::Win1252ToUtf8(queue).c_str(), &modified, buffer, sizeof buffer);
    if (status != HTTP_STATUS_OK) return "";
    return buffer;
  }

  // A queue without PPD (IPP Everywhere, driverless): its media sources and
  // default paper from the printer's attributes.
  static void ReadIpp(const std::string& queue, QueueCapabilities& caps) {
    int count = 0;
    cups_dest_t* dests = nullptr;
    cups_dest_t* dest = FindDest(queue, count, dests);
    if (!dest) {
      cupsFreeDests(count, dests);
      return;
    }
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
      if (ipp_attribute_t* sources = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, "media-source")) {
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
      if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size)) {
        caps.SheetWidth = HundredthsMmToTwips(size.width);
        caps.SheetHeight = HundredthsMmToTwips(size.length);
        caps.MarginLeft = HundredthsMmToTwips(size.left);
        caps.MarginRight = HundredthsMmToTwips(size.right);
        caps.MarginTop = HundredthsMmToTwips(size.top);
        caps.MarginBottom = HundredthsMmToTwips(size.bottom);
      }
      cupsFreeDestInfo(info);
    }
    cupsFreeDests(count, dests);
  }
};

std::mutex systemMutex;
std::shared_ptr<PrintSystem>& Installed() {
  static std::shared_ptr<PrintSystem> installed;
  return installed;
}

}  // namespace

std::string QueueMissingText(PrintSystem& system, const std::string& queue) {
  if (!system.Reachable()) return "F\xE5r ikke kontakt med utskriftssystemet";
  if (queue.empty()) return "Det finnes ingen skriver \xE5 skrive ut p\xE5";
  return "Finner ikke skriveren " + Quoted(queue);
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
  if (q->Paused) throw EPrintHeld(HeldText(queue));
}

}  // namespace platform::sys
