#pragma once
// The course writer: turns the engine's hooks into course text, one line per
// event, month or year, written straight into the caller's buffer.
#include <cstddef>
#include <string>
#include <string_view>

#include "calc/ostrel32/IBeregn.h"

namespace ostrel32 {

// Layouts of the course text, chosen by the result name.
enum TLayoutMode : int {
  kLayoutEvents = 1,        // FORLOP and every single value
  kLayoutEventsShort = 4,   // FORLOP2
  kLayoutYears = 5,         // FORLOP3
  kLayoutMonthsYears = 6,   // FORLOP4, FORLOP6
  kLayoutMonths = 7,        // FORLOP5
};

enum TRowKind : int {
  kRowDeposit = 1,     // I
  kRowInterest = 2,    // R
  kRowOpening = 3,     // S
  kRowClosing = 4,     // A
  kRowWithdrawal = 9,  // U
};

struct TRowRecord {
  TRowKind kind;
  TPackedDate first;
  TPackedDate second;
  double amount;
  double balance;
};

class TPenvikRapport : public TBeregn {
 public:
  TPenvikRapport() = default;
  // A copy writes nowhere until it is given a buffer.
  TPenvikRapport(const TPenvikRapport& other);
  TPenvikRapport& operator=(const TPenvikRapport& other);

  // Attaches the caller's buffer of `length` bytes and empties it.
  void SetOutputBuffer(char* buffer, std::size_t length);
  // Adds the row when it fits; a NUL always follows the text.
  void Append(std::string_view row);
  std::size_t TextLength() const { return textLength_; }

  int layoutMode = kLayoutEvents;
  int monthRowLimit = 99;  // year count below which mode 6 writes month rows

 protected:
  void WriteEventRow(std::string_view lineText, const TRowRecord& row);

  void DoStart() override;
  void ClearTotals() override;
  void DoDeposit(int line, TPackedDate dueDate, TPackedDate valueDate) override;
  void DoInvestmentEvent(const TInvestEvent& event) override;
  void DoInterest(TPackedDate capitalisationDate) override;
  void DoMonthEnd() override;
  void DoYearEnd() override;
  void DoEnd() override;

 private:
  bool WritesEvents() const { return layoutMode == kLayoutEvents || layoutMode == kLayoutEventsShort; }
  std::string Date(TPackedDate date) const;
  // False when not even the shortest row of the layout (its fixed characters
  // and `amounts` amounts of the shortest kind) could still fit.
  bool RoomFor(std::size_t fixedChars, int amounts) const;
  // Whether the month or year being closed holds no day of the calculation.
  bool ClosesNoDay() const;
  std::size_t ShortestAmount() const;
  std::string Amount(double value) const;
  // date;deposits;withdrawals;interest;net deposits;interest to date;balance
  std::string PeriodFields(const TTotals& snapshot, bool withRunningTotals) const;

  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  std::size_t textLength_ = 0;
  int yearCounter_ = 0;
};

}  // namespace ostrel32
