#pragma once
// The window-free rules of the formatted edits: the mask a number edit builds
// from its properties, the date format a fixed-mask edit takes from its mask,
// and the completion of a typed time. Pagrin's build uses the number-edit
// mask without any window.
#include <string>

namespace screen {

struct TNumEditOptions {
  bool fmt1000 = true;  // "T" with thousands points, else "N"
  int decimals = 0;
  bool allowNegative = false;
  bool allowPositive = true;
  bool showNull = true;
  double factor = 1;  // 0 counts as 1
  std::string postfix;
};

// "T"/"N", the decimals as a digit, "--" (negative only) or "-" (both signs),
// "H0" when zero is hidden, ";factor" when it is not 1, ";postfix".
std::string BuildNumEditMask(const TNumEditOptions& options);

// The date format of a date edit's mask: a mask holding "YY" or "DD" is its
// own format; "##.##.##", "##.##.####" and "####.##.##" name the usual three.
// False for any other mask.
bool DateFormatOfMask(const std::string& mask, std::string& format);

// Completes a typed time by the edit's mask ("9" -> "09:00:00" for
// "##:##:##") and checks it is a time of day. False when it is not; `text`
// then holds the completed entry.
bool CompleteTimeEntry(std::string& text, const std::string& mask);

// A time of day "h", "h:m" or "h:m:s", each part one or two digits.
bool IsTimeOfDay(const std::string& text);

}  // namespace screen
