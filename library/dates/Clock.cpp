/*
 * Keeps two replaceable process-wide sources behind one mutex: calendar time and monotonic
 * milliseconds. Now and Ticks copy the current source under the lock, call it outside the lock,
 * and fall back to the machine's clocks when it is empty. ScopedFixedClock saves the current
 * source, installs a fixed one, and restores the saved one on destruction, so nested scopes unwind
 * in reverse order.
 */
#include "library/dates/Clock.h"

#include <ctime>
#include <mutex>
#include <sys/time.h>

namespace kor {
namespace {

std::mutex& SourceMutex() {
  static std::mutex mutex;
  return mutex;
}

Clock::Source& CurrentSource() {
  static Clock::Source source;
  return source;
}

Clock::TickSource& CurrentTickSource() {
  static Clock::TickSource source;
  return source;
}

}  // namespace

uint64_t Clock::Ticks() {
  // The source is copied under the lock and called outside it, so a source that itself calls
  // Clock, or is replaced meanwhile, cannot deadlock.
  TickSource source;
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = CurrentTickSource();
  }
  if (source) return source();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

void Clock::SetTickSource(TickSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  CurrentTickSource() = std::move(source);
}

CivilTime Clock::SystemNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &tm);
  // tm counts years from 1900 and months from 0, while CivilTime uses the real year and months
  // from 1. Milliseconds come from the microseconds.
  return CivilTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     static_cast<int>(tv.tv_usec / 1000)};
}

CivilTime Clock::Now() {
  Source source;
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    source = CurrentSource();
  }
  return source ? source() : SystemNow();
}

CivilTime Clock::Today() {
  CivilTime now = Now();
  return CivilTime{now.year, now.month, now.day, 0, 0, 0, 0};
}

void Clock::SetSource(Source source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  CurrentSource() = std::move(source);
}

void Clock::SetFixed(const CivilTime& time) {
  SetSource([time] { return time; });
}

ScopedFixedClock::ScopedFixedClock(const CivilTime& time) {
  {
    std::lock_guard<std::mutex> lock(SourceMutex());
    previous_ = CurrentSource();
  }
  Clock::SetFixed(time);
}

ScopedFixedClock::~ScopedFixedClock() { Clock::SetSource(std::move(previous_)); }

}  // namespace kor
