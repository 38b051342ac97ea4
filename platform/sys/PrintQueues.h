#pragma once
// Print queues and the spooler. A queue tells what it offers (paper sources,
// its sheet and printable area, and through its PPD the PostScript that
// selects a tray, duplex or a paper size); a finished PostScript job is
// handed to the spooler in one piece. The process-wide print system is CUPS;
// tests install a file target with queues of their own, so no test needs a
// print server.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/core/KorError.h"

namespace platform::sys {

// A queue that cannot be opened, or a spooler that refuses a job; the
// message carries the spooler's reason.
KOR_ERROR_CLASS(EPrintError, kor::EKorError);
// The queue took the job but holds it: its printer is stopped. Nothing is
// lost; the job prints when the printer is started again. `Many()` says the
// same of several such jobs at once.
class EPrintHeld : public EPrintError {
 public:
  EPrintHeld(const std::string& message, std::string many) : EPrintError(message), many_(std::move(many)) {}
  const std::string& Many() const { return many_; }

 private:
  std::string many_;
};
// The scheduler did not confirm the job (its connection broke, its answer
// did not come within the deadline, the user stopped the wait), and it had
// not printed it: whether it printed is unknown. It has been cancelled where
// it still could be. `Many()` says the same of several such jobs at once.
class EPrintUnconfirmed : public EPrintError {
 public:
  EPrintUnconfirmed(const std::string& message, std::string many)
      : EPrintError(message), many_(std::move(many)) {}
  const std::string& Many() const { return many_; }

 private:
  std::string many_;
};
// A request to the print system ended without its answer:
KOR_ERROR_CLASS(EPrintWait, EPrintError);
// past its deadline ("Utskriftssystemet svarer ikke": a scheduler that hangs,
// a server that takes the connection and never answers),
KOR_ERROR_CLASS(EPrintUnanswered, EPrintWait);
// or stopped by the user while it waited.
KOR_ERROR_CLASS(EPrintStopped, EPrintWait);

// How the process-wide print system waits for its answers. Each request may
// wait `deadline`, then it raises EPrintUnanswered; an answer that comes
// late, or in late pieces, within it is an answer. Meanwhile `onWait` (may
// be empty) is called many times a second with the time waited so far, on
// the calling thread and never from inside the print system's library (its
// requests run on a thread of their own, joined before the call returns),
// so a window keeps painting; it answers false to stop the wait (EPrintStopped).
// `onAnswer` (may be empty) follows a request that called `onWait`, once it
// is over, however it ended. Nothing else of the program waits on the print
// system: its start asks it nothing.
struct TPrintWaiting {
  std::chrono::milliseconds deadline{20000};
  // Once a job's wait ended without its answer, the job is cancelled and its
  // state asked over a connection of its own, each request waiting at most
  // this long (and never longer than `deadline`): the scheduler may be the
  // one that hangs.
  std::chrono::milliseconds takeBack{500};
  std::function<bool(std::chrono::milliseconds waited)> onWait;
  std::function<void()> onAnswer;
};
void SetPrintWaiting(TPrintWaiting waiting);
const TPrintWaiting& PrintWaiting();

// One errand to the print system that takes several requests (a print run,
// a job, a dialog): once one of its requests ended without an answer, its
// later requests fail at once the same way instead of waiting again. Errands
// nest on the thread; the outermost one's end forgets the failure.
class TPrintErrand {
 public:
  TPrintErrand();
  ~TPrintErrand();
  TPrintErrand(const TPrintErrand&) = delete;
  TPrintErrand& operator=(const TPrintErrand&) = delete;
};

struct QueueEntry {
  std::string Name;  // Windows-1252
  std::string MakeAndModel;
  bool IsDefault = false;
};

// A paper source of a queue. Numbers start at 1 in the order the queue lists
// its sources, so they stay the same as long as the queue's driver does; 0 is
// the queue's own choice.
struct PaperSource {
  int Number = 0;
  std::string Name;    // shown to the user
  std::string Choice;  // the PPD's InputSlot keyword; empty for a queue without PPD
};

// A paper a queue's description offers: its PPD name and its size upright, twips.
struct QueuePaper {
  std::string Name;
  int32_t Width = 0, Height = 0;
};

// What a queue offers. Lengths are twips.
struct QueueCapabilities {
  std::vector<PaperSource> Sources;
  int32_t SheetWidth = 11906, SheetHeight = 16838;  // the default paper
  // The printable area inside the sheet: distances from the sheet's edges.
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  // The queue has a printer description (PPD); its papers are listed here,
  // read when the queue was opened, so no file of it needs to be kept.
  bool Described = false;
  std::vector<QueuePaper> Papers;
  std::string PpdFile;  // the description's file where the print system keeps one; may be empty

  // The description's name of a paper of this size (within 1 point), "" when none.
  std::string PaperName(int32_t width, int32_t height) const;
};

// Replaces every "%%IncludeFeature: *Option Choice" comment of a PostScript
// job by the code that selects it on the queue, as a PostScript filter does:
// with a PPD the choice's own code in a %%BeginFeature block, without one a
// setpagedevice of MediaPosition (the source's number less one), Duplex and
// Tumble, or PageSize. Comments the queue cannot honour are left as they are.
std::string ExpandFeatures(const std::string& postscript, const QueueCapabilities& queue);

class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  virtual std::vector<QueueEntry> Queues() = 0;
  // Opens a queue to read what it offers; may take as long as the printer
  // takes to answer. Raises EPrintError when there is no such queue.
  virtual QueueCapabilities Capabilities(const std::string& queue) = 0;
  // Hands a finished job to the queue; it counts as printed only when the
  // scheduler confirms it. Raises EPrintError with the spooler's reason when
  // it refuses; a refused job is cancelled, never left half-sent. A job whose
  // connection broke before the scheduler confirmed it, whose answer did not
  // come within the deadline, or whose wait the user stopped, is cancelled
  // and raises EPrintUnconfirmed, unless the scheduler has printed it
  // whole: that counts as printed. A job the queue took but holds, its
  // printer stopped, raises EPrintHeld.
  virtual void Submit(const std::string& queue, const std::string& title, const std::string& postscript) = 0;
  // False when the print system itself does not answer (its service is
  // stopped): then no queue is listed, and none is missing.
  virtual bool Reachable() { return true; }
  // Why the print system lists no queues although it may have some (it
  // cannot be reached, it wants a password to show them), in Norwegian; ""
  // when it lists them. The print system's own words go to the log.
  virtual std::string ListingTrouble();
};

// What the user reads when a queue cannot be had (Windows-1252): why the
// print system lists none, that there is no printer at all, that none is
// the default and the job names none (an empty name while queues exist), or
// that the named printer is not there.
std::string QueueMissingText(PrintSystem& system, const std::string& queue);

// The process-wide print system: CUPS unless another is installed. A queue
// whose scheduler asks for a password refuses the job: the program gives
// none and never asks on a terminal. CUPS's own words for every refusal go
// to the process log.
PrintSystem& GetPrintSystem();
// Installs `system` (tests); none restores CUPS.
void SetPrintSystem(std::shared_ptr<PrintSystem> system);

// The spooler's file target: queues described by the caller, each job
// written to a file of its own in `folder` ("job1.ps", "job2.ps" ...).
class FilePrintSystem : public PrintSystem {
 public:
  struct Queue {
    std::string Name;
    std::string PpdFile;               // a PPD gives the sources and the paper
    std::vector<PaperSource> Sources;  // a queue without PPD lists its own
    bool IsDefault = false;
    std::function<void()> OnOpen;      // runs while the queue is opened
    std::string RefuseReason;          // non-empty: every job is refused with it
    bool Paused = false;               // takes jobs and holds them
  };
  struct Job {
    std::string Queue, Title, FileName;
  };

  FilePrintSystem(std::string folder, std::vector<Queue> queues);

  std::vector<QueueEntry> Queues() override;
  QueueCapabilities Capabilities(const std::string& queue) override;
  void Submit(const std::string& queue, const std::string& title, const std::string& postscript) override;
  bool Reachable() override { return !Stopped; }

  std::vector<Job> Jobs;
  bool Stopped = false;  // the print service is stopped: no queues, nothing answers

 private:
  const Queue* Find(const std::string& name) const;
  std::string folder_;
  std::vector<Queue> queues_;
};

// Installs a print system for the life of the object and restores the previous one.
class ScopedPrintSystem {
 public:
  explicit ScopedPrintSystem(std::shared_ptr<PrintSystem> system);
  ~ScopedPrintSystem();
  ScopedPrintSystem(const ScopedPrintSystem&) = delete;
  ScopedPrintSystem& operator=(const ScopedPrintSystem&) = delete;

 private:
  std::shared_ptr<PrintSystem> previous_;
};

}  // namespace platform::sys
