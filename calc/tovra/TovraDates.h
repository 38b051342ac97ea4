#pragma once
// Tovra's own builds of two date helpers.
#include <string>
#include <string_view>

#include "library/dates/KorDates.h"

namespace tovra {

// Each part written to its run length ("DD.MM.YY" gives 31.12.25); besides
// "Y", the Nordic DOS year letters 134 and 143 stand for the year.
std::string FormatDateInt(kor::TDateInt date, std::string_view mask);
// The earlier date, where no date in `a` never wins, but no date in `b`
// does: b when a is 0, 0 when b is 0.
kor::TDateInt MinDateInt(kor::TDateInt a, kor::TDateInt b);

}  // namespace tovra
