#pragma once
// Check characters of Norwegian account numbers (MOD11), reference numbers
// (MOD10 or MOD11) and national identity numbers, and the moving of a value
// between its text and a bound program variable of one of thirteen kinds.
#include <cstdint>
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

// The storage of a program variable bound to a control.
enum TDataKind : uint8_t {
  dkInteger = 1,      // int32_t
  dkSmallInt = 2,     // int16_t
  dkWord = 3,         // uint16_t
  dkByte = 4,         // uint8_t
  dkChar = 5,         // char
  dkLongInt = 6,      // int32_t
  dkShortString = 7,  // unsigned char[256]: length byte and up to 255 characters
  dkString = 8,       // std::string
  dkPChar = 9,        // char*: a zero-terminated buffer the caller made large enough
  dkBoolean = 10,     // bool
  dkReal48 = 11,      // unsigned char[6]: the legacy 48-bit real
  dkDouble = 12,      // double
  dkDateInt = 13,     // TDateInt
};

void TextToTypedValue(std::string_view text, void* variable, TDataKind kind);
std::string TypedValueToText(const void* variable, TDataKind kind);

// The 48-bit real: byte 0 the exponent biased by 129 (0 for the value 0),
// bytes 1-5 the mantissa from least to most significant, sign in the top bit.
void DoubleToReal48(double value, unsigned char out[6]);
double Real48ToDouble(const unsigned char in[6]);

}  // namespace kor
