#pragma once
// Date text of the calculation libraries. Unlike the program's date text,
// every part is written with exactly as many digits as its run of letters
// ("DD.MM.YY" gives 31.12.25); a value longer than its run keeps its last two
// digits ("D" gives 5 or 15, "Y" gives 25).
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel32 {

// `yearLetters` lists the bytes besides "Y" that stand for the year.
std::string FormatDateIntWith(std::int32_t date, std::string_view mask,
                              std::string_view yearLetters);
// Ostrel32's build: "Y" and byte 134 (the Nordic DOS year letter) are years.
std::string FormatDateInt(std::int32_t date, std::string_view mask);

}  // namespace ostrel32
