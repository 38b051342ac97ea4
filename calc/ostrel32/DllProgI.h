#pragma once
// The calculation object behind one Ostrel32 handle: reads the KEY=value
// command text, answers result requests by name and names the error codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "calc/ostrel32/ImRpl.h"

namespace ostrel32 {

// The Norwegian text of an error code.
std::string ErrorText(int code);
// Writes the text of `code` into the buffer, cut to length - 1, with a NUL.
void GetErrorText(int code, char* buffer, std::size_t length);
// The library's ProductVersion text and its digits as a number ("5.00" -> 500).
std::string ProductVersionText();
int VersionNumber();

class TCalc : public TPenvikRapport {
 public:
  TCalc() { TCalc::Reset(); }
  // A copy keeps every input, setting and the error code, but starts with
  // no flow list, no output buffer and results that need calculating.
  TCalc(const TCalc& other);
  TCalc& operator=(const TCalc&) = delete;

  void Reset() override;

  int ParseInput(std::string_view text);
  int GetResult(std::string_view name, std::int32_t parameter, char* buffer, std::size_t length);
  void EnsureCalculated(char* buffer, std::size_t length);

  bool CalcValid() const { return calcValid_; }

  // Expected return: a monthly-compounded rate on 30-day months.
  void ApplyExpectedReturn();
  // Bisection for the amount of line 1 that reaches the target.
  void SolveDepositForTarget();

 private:
  void FinishOnSmallestAmountReaching();
  void ParseItem(std::string_view key, bool hasRow, std::string_view value);
  // One KEY=value item as the key's handler reads it.
  struct Item {
    std::string_view key;
    bool hasRow;
    std::string_view value;
  };
  struct ItemKey {
    std::string_view key;
    bool investment;  // allowed, and the only keys allowed, once an event is given
    void (*handle)(TCalc& calc, const Item& item);
  };
  static const ItemKey* FindItemKey(std::string_view key);
  static void SkipMonth(TCalc& calc, const Item& item);
  static void TierRate(TCalc& calc, const Item& item);
  static void TierThreshold(TCalc& calc, const Item& item);
  TDepositLine* CurrentLine();
  TInvestEvent* CurrentEvent();
  // Reads a date value; a text that is no date sets `errorCode` and gives 0.
  TPackedDate ReadDate(std::string_view value, int errorCode);
  void SetRow(long row);

  int currentLine_ = 1;
  long latestRow_ = 0;
  long eventPosition_ = -1;
  bool calcValid_ = false;
  bool amountGiven_ = false;
  bool targetGiven_ = false;
};

}  // namespace ostrel32
