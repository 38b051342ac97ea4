#pragma once
// Date-time and number pictures ("dd.mm.yyyy hh:nn", "# ##0,00") as templates
// and reports write them, and the reading of date and number texts. The
// settings are one fixed Norwegian record, never the C locale, so a result
// never depends on the machine; a caller that needs another decimal separator
// passes a copy with its own.
#include <array>
#include <string>
#include <string_view>

#include "library/dates/KorDates.h"

namespace kor {

struct TFormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '.';
  char TimeSeparator = ':';
  // Pictures themselves; "/" and ":" in them are the two separators above.
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "d. mmmm yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  // Sunday first.
  std::array<std::string, 7> ShortDayNames;
  std::array<std::string, 7> LongDayNames;
};

// dd.mm.yyyy, hh:nn:ss, decimal comma, "." between thousands, Norwegian names.
const TFormatSettings& NorwegianFormatSettings();

// The picture elements d ... dddddd, m ... mmmm (minutes right after an hour),
// yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t, tt, c, am/pm, a/p, ampm, "/", ":",
// quoted text; letters in either case; anything else is copied.
std::string FormatDateTimePicture(std::string_view picture, TDateTime value,
                                  const TFormatSettings& settings = NorwegianFormatSettings());

// The picture elements 0, #, ".", ",", E+ E- e+ e-, quoted text and up to three
// ";"-separated sections (positive; negative; zero). The value is rounded
// half away from zero to the decimals the picture asks for. An empty picture
// gives the general form with the settings' decimal separator.
std::string FormatNumberPicture(std::string_view picture, double value,
                                const TFormatSettings& settings = NorwegianFormatSettings());

// A whole text (blanks around it allowed) as a decimal number with the given
// decimal separator, no thousands separators, optional sign and exponent.
bool TryTextToNumber(std::string_view text, char decimalSeparator, double& value);

// A date ("d.m.yyyy", two-digit years by the base library's pivot) and/or a
// time ("h:n[:s[.zzz]]", optional AM/PM) by the settings' separators.
bool TryTextToDateTime(std::string_view text, TDateTime& value,
                       const TFormatSettings& settings = NorwegianFormatSettings());

// Short date, blank, long time.
std::string DateTimeToDefaultText(TDateTime value, const TFormatSettings& settings = NorwegianFormatSettings());

}  // namespace kor
