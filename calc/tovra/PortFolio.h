#pragma once
// The portfolio engine: combines the monthly courses of several Ostrel32
// calculations into totals, a merged monthly table and a comparison of two.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/dates/KorDates.h"
#include "ostrel32.h"

namespace tovra {

enum TPortfolioError : int {
  kErrStartDates = 10000,
  kErrUnknownResult = 10001,
  kErrEndDates = 10002,
  kErrNeedsTwo = 10003,
  kErrCourseCut = 10004,  // an item's course did not fit the course buffer
};

// True when a monthly course may have lost rows. Ostrel32 drops a row that
// does not fit its buffer and goes on with the next, so such a course ends
// close to the buffer's end or its month rows skip a month.
bool CourseMayBeCut(std::string_view course, std::size_t bufferSize);

// Result types, by name: "TotInn" 1 .. "TotDiff" 9; 0 for any other name.
enum TResultType : int {
  kNoResult = 0,
  kTotInn = 1,
  kTotUt = 2,
  kTotAvk = 3,
  kTotVerdi = 4,
  kForlop1 = 5,
  kForlop2 = 6,
  kForlop3 = 7,
  kDiff = 8,
  kTotDiff = 9,
};
TResultType ResultTypeOf(std::string_view name);

// One product: an Ostrel32 handle (the caller's) and its monthly course.
class TPortFolioItem {
 public:
  static constexpr std::size_t kCourseSize = 65535;

  TPortFolioItem(QIHandle handle, std::string name);

  // Asks the handle for its FORLOP5 course when it is missing or stale.
  void FetchCourse();
  // Reads the next course row into the row values; false at the end.
  bool ReadRow();
  bool HasRow() const;
  void Rewind() { cursor_ = 0; }
  std::string ErrorText() const;

  QIHandle Handle() const { return handle_; }
  const std::string& Name() const { return name_; }
  bool HasCourse() const { return course_[0] != '\0'; }
  // The fetched course may have lost rows; no totals are built from it.
  bool CourseCut() const { return cut_; }

  kor::TDateInt startDate = 0;
  double openingBalance = 0;
  // The current row.
  kor::TDateInt date = 0;
  double deposits = 0;
  double withdrawals = 0;
  double interest = 0;
  double balance = 0;
  double NetDeposits() const { return deposits - withdrawals; }

 private:
  void ClearRow();

  std::string name_;
  QIHandle handle_;
  std::unique_ptr<char[]> course_;
  std::size_t cursor_ = 0;
  bool cut_ = false;
};

class TPortFolio {
 public:
  void Add(QIHandle handle, std::string_view name);
  void Clear();
  void ClearBuilt() { courseBuilt_ = comparisonBuilt_ = false; }

  int GetResult(std::string_view name, std::int32_t parameter, char* buffer, std::size_t length);
  void BuildCourse();
  void BuildComparison();

  int ErrorCode() const { return error_; }
  std::string ErrorText() const;

  double totInn = 0;
  double totUt = 0;
  double totAvk = 0;
  double totVerdi = 0;
  double totDiff = 0;

 private:
  void EmptyBuffer();
  void AppendLine(const std::string& line);
  void WriteValue(double value);
  void StartWalk();
  bool AllHaveRows() const;
  bool AnyHasRows() const;
  // Reads one row of every item; true when the first item's year changed.
  bool StepRows();

  std::vector<std::unique_ptr<TPortFolioItem>> items_;
  int error_ = 0;
  TResultType type_ = kNoResult;
  std::int32_t parameter_ = 0;
  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  std::size_t textLength_ = 0;
  bool courseBuilt_ = false;
  bool comparisonBuilt_ = false;

  // Walk state of one build.
  bool firstLine_ = true;
  kor::TDateInt currentDate_ = 0;
  kor::TDateInt lastDateOfYear_ = 0;
  int yearCounter_ = 1;
};

}  // namespace tovra
