#pragma once
// A small trace log. Each line starts with the time since the log was
// opened, "[hh:mm:ss:cc] ". One process-wide log is switched on by the
// command-line switch LOGG ("/logg", "-LOGG"); the report merge also keeps
// logs of its own. No failure leaves the log: an I/O error silences it.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace kor {

class TLogFile {
 public:
  // A bare file name is opened in the current folder. Nothing is opened yet.
  TLogFile(std::string fileName, bool enabled, bool overwrite);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  void Clear();

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Timestamps() const { return timestamps_; }
  void SetTimestamps(bool on) { timestamps_ = on; }
  const std::string& FileName() const { return fileName_; }
  int Error() const { return error_; }

  // "[hh:mm:ss:cc] " for an elapsed time in milliseconds; hours do not wrap.
  static std::string Prefix(uint32_t elapsedMs);

  // The time the prefixes count, in milliseconds since the log was opened;
  // -1 before it is. Safe to ask from any thread.
  int64_t Elapsed() const;
  // A log that adds its lines to another's (a library's to its program's)
  // counts that log's time: `elapsed` gives it, or -1 where there is none,
  // and the log then counts its own.
  void SetElapsedSource(std::function<int64_t()> elapsed) { elapsedSource_ = std::move(elapsed); }
  // Opens the log now, as its first line would.
  void Begin();

 private:
  void Open();
  void Put(std::string_view text, bool endLine);
  uint32_t Ticks() const;

  std::FILE* file_ = nullptr;
  std::string fileName_;
  bool opened_ = false;
  bool enabled_;
  bool overwrite_;
  bool timestamps_ = true;
  int error_ = 0;
  bool atLineStart_ = true;
  uint32_t startTick_ = 0;
  std::atomic<bool> started_{false};
  std::function<int64_t()> elapsedSource_;
};

// The process-wide log: on with "/LOGG" or "-LOGG" (any case) on the command
// line, written to the data folder, else the documents, else the temporary
// folder, as the program's base name + ".log", emptied at each start.
TLogFile& GetLogFile();
// Builds a log as GetLogFile does, from the command line and folders as they are now.
std::unique_ptr<TLogFile> CreateProcessLog();
// A library loaded into a program shares the program's log: the same file by
// the same rules, its lines added to the program's, never emptying it, and
// their time the program's (the time since the program's log was opened).
// Call before the first line is logged.
void AddToProcessLog();
bool LogEnabled();
void Log(std::string_view text);

// printf-like directives (%s, %d, %x, %f, %.2f, %%) filled from the arguments
// in order; a directive whose argument is missing or of another kind gives "?".
using LogArg = std::variant<long long, double, std::string>;
std::string FormatLogText(std::string_view format, const std::vector<LogArg>& args);

template <class T>
LogArg ToLogArg(const T& value) {
  if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_enum_v<T>)
    return static_cast<long long>(value);
  else if constexpr (std::is_floating_point_v<T>)
    return static_cast<double>(value);
  else
    return std::string(value);
}

template <class... Args>
void LogFmt(std::string_view format, const Args&... args) {
  if (LogEnabled()) Log(FormatLogText(format, {ToLogArg(args)...}));
}

}  // namespace kor
