/*
 * Computes and verifies check characters for digit strings, using weighted sums taken modulo 11
 * and modulo 10. The text functions first keep only the digits and then append the check
 * character. The validators compare their input against a fresh computation. Identity numbers use
 * two fixed weight tables over the first nine and first ten digits, and the second table also
 * covers the first check digit.
 */
#include "library/text/KorCheckDigits.h"

#include <cmath>
#include <cstring>

#include "library/text/KorText.h"

namespace kor {
namespace {

std::string DigitsOf(std::string_view text) { return KeepChars(text, CharSetOf("0123456789")); }

// Weight of the i-th digit counted from the right (0 = the last): the
// cycle 2..7, continued past the thirty places of the original table.
int Mod11Weight(size_t fromRight) { return 2 + static_cast<int>(fromRight % 6); }

// Weights for the first nine and the first ten digits, applied from the left.
const int kIdWeights1[9] = {3, 7, 6, 1, 8, 9, 4, 5, 2};
const int kIdWeights2[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};

}  // namespace

std::string Mod11CheckText(std::string_view text) {
  std::string digits = DigitsOf(text);
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i)
    sum += DigitValue(digits[digits.size() - 1 - i]) * Mod11Weight(i);
  // For "1234", counting from the right: 4*2 + 3*3 + 2*4 + 1*5 = 30, remainder 8, check digit 11 -
  // 8 = 3, giving "12343".
  int r = sum % 11;
  return digits + (r == 0 ? '0' : r == 1 ? '-' : static_cast<char>('0' + 11 - r));
}

std::string Mod10CheckText(std::string_view text) {
  std::string digits = DigitsOf(text);
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    int p = DigitValue(digits[digits.size() - 1 - i]) * (i % 2 == 0 ? 2 : 1);
    sum += p / 10 + p % 10;
  }
  // For "1234": 4*2 + 3 + 2*2 + 1 = 16, remainder 6, check digit 4, giving "12344".
  int r = sum % 10;
  return digits + static_cast<char>('0' + (r == 0 ? 0 : 10 - r));
}

std::string AppendCheckDigit(std::string_view text, int totalLength) {
  if (totalLength == 10) return Mod10CheckText(text);
  if (totalLength == 11) return Mod11CheckText(text);
  // Any length other than 10 or 11 gives an empty text.
  return "";
}

// Separators inside text make it fail, because only the recomputed side has them removed.
bool IsValidAccountNumber(std::string_view text) { return text == Mod11CheckText(text.substr(0, 10)); }

char Mod11Char(int weightedSum) {
  int r = weightedSum % 11;
  return r == 0 ? '0' : r == 1 ? '*' : static_cast<char>('0' + 11 - r);
}

char IdCheckDigit1(std::string_view digits) {
  int sum = 0;
  for (int i = 0; i < 9 && i < static_cast<int>(digits.size()); ++i) sum += DigitValue(digits[i]) * kIdWeights1[i];
  return Mod11Char(sum);
}

char IdCheckDigit2(std::string_view digits) {
  int sum = 0;
  for (int i = 0; i < 10 && i < static_cast<int>(digits.size()); ++i) sum += DigitValue(digits[i]) * kIdWeights2[i];
  return Mod11Char(sum);
}

bool IsValidPersonalNumber(std::string_view text) {
  std::string digits = DigitsOf(text);
  // The second check also sums the first check digit, and a '*' from Mod11Char never equals a
  // digit, so such numbers fail.
  return digits.size() == 11 && digits[9] == IdCheckDigit1(digits) && digits[10] == IdCheckDigit2(digits);
}

}  // namespace kor
