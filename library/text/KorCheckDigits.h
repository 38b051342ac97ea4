#pragma once
// Check characters of Norwegian account numbers (MOD11), reference numbers
// (MOD10 or MOD11) and national identity numbers.
#include <string>
#include <string_view>

namespace kor {

// MOD11: weights 2, 3, 4, 5, 6, 7, 2, ... from the last digit leftwards;
// remainder 0 gives "0", remainder 1 has no digit and gives "-".
std::string Mod11CheckText(std::string_view text);
// MOD10: digits times 2 and 1 alternately from the last (times 2), digit sums added.
std::string Mod10CheckText(std::string_view text);
std::string AppendCheckDigit(std::string_view text, int totalLength);
// Eleven digits without separators whose last is the MOD11 check of the first ten.
bool IsValidAccountNumber(std::string_view text);
// The check character of a weighted sum: "0", "*" for remainder 1, else 11 - remainder.
char Mod11Char(int weightedSum);
char IdCheckDigit1(std::string_view digits);
char IdCheckDigit2(std::string_view digits);
// Separators are ignored; exactly eleven digits with both check digits right.
bool IsValidPersonalNumber(std::string_view text);

}  // namespace kor
