#pragma once
// The moving of a value between its text and a bound program variable of one
// of thirteen kinds, as the edit and choice controls keep a variable in step
// with what the user typed.
#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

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
