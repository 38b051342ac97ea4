#pragma once
// The one place that asks the machine for the time. Everything that needs
// "today" or "now" reads it here, so tests can fix the date and the time.
#include <cstdint>
#include <functional>

namespace kor {

// A local calendar time; month and day count from 1.
struct CivilTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

class Clock {
 public:
  using Source = std::function<CivilTime()>;

  // The current local time from the process-wide source.
  static CivilTime Now();
  // Now() with the time of day set to midnight.
  static CivilTime Today();

  // Replaces the process-wide source; an empty source restores the machine's clock.
  static void SetSource(Source source);
  // A source that always answers `time`.
  static void SetFixed(const CivilTime& time);
  static void Reset() { SetSource(nullptr); }

  // The machine's local time, whatever source is set.
  static CivilTime SystemNow();

  // Milliseconds on a clock that only moves forward, for elapsed times: a
  // time of day set back or forward does not reach it. From the process-wide
  // tick source.
  using TickSource = std::function<uint64_t()>;
  static uint64_t Ticks();
  // Replaces the tick source; an empty source restores the machine's monotonic clock.
  static void SetTickSource(TickSource source);
};

// Fixes the clock for the life of the object and restores the previous source.
class ScopedFixedClock {
 public:
  explicit ScopedFixedClock(const CivilTime& time);
  ScopedFixedClock(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
      : ScopedFixedClock(CivilTime{year, month, day, hour, minute, second, 0}) {}
  ~ScopedFixedClock();
  ScopedFixedClock(const ScopedFixedClock&) = delete;
  ScopedFixedClock& operator=(const ScopedFixedClock&) = delete;

 private:
  Clock::Source previous_;
};

}  // namespace kor
