#pragma once
// The window-free rules of the formatted edits: the mask a number edit builds
// from its properties, the date format a fixed-mask edit takes from its mask,
// and the completion of a typed time. Pagrin's build uses the number-edit
// mask without any window.
#include <string>

#include "library/dates/KorDates.h"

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

// Whether a mask is a date format written with the date letters alone, such
// as "DD.MM.YYYY" or "MM.YYYY": an edit with such a mask holds a date.
bool IsDateMask(const std::string& mask);

// Reads a typed date as the date edits do (two-digit years in the hundred
// years up to this one, or in the window `pivot` gives as ParseDateEntry
// reads it; a day alone or a day and a month completed to the next such
// date) and, for a format with "YYYY", writes it out in full.
// False when the entry is no date; `text` is then left as it was.
bool CompleteDateEntry(std::string& text, const std::string& format, int pivot = -1);

// Reads a date typed on an input page, its field's or its grid cell's
// (CompleteDateEntry with InputDatePivot): a date the calculation cannot
// take, as SetInputDateCheck's function tells, is none either, so that it is
// refused where it is typed, not saved to fail each calculation. False then;
// `text` is left as it was.
bool CompleteInputDate(std::string& text, const std::string& format);
// The program's word on which dates its calculation takes (the interest
// engine's run from 1980 to 2150); until it is given, every date is taken.
void SetInputDateCheck(bool (*taken)(kor::TDateInt));

// Reads a pasted date as the same date typed on an input page
// (CompleteInputDate), the blanks and the line break
// around it left out. A text of more parts than one date has is none:
// "01.03.01.09.2027" is no 01.03.2001. False when the text is no date;
// `text` is then left as it was.
bool ReadPastedDate(std::string& text, const std::string& format);

// The pivot of dates typed on input pages, their fields and their grids'
// cells alike: two-digit years fall from 25 years ago, as the field setups
// read them, since a saving's dates lie ahead.
int InputDatePivot();

// Completes a typed time by the edit's mask ("9" -> "09:00:00" for
// "##:##:##") and checks it is a time of day. False when it is not; `text`
// then holds the completed entry.
bool CompleteTimeEntry(std::string& text, const std::string& mask);

// A time of day "h", "h:m" or "h:m:s", each part one or two digits.
bool IsTimeOfDay(const std::string& text);

}  // namespace screen
