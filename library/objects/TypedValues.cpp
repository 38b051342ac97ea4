/*
 * Moves a value between text and a program variable reached through an untyped pointer, and packs
 * doubles into the six-byte 48-bit real and back. The TDataKind chooses the C++ type the pointer
 * is cast to. Zeros, '\0' characters and zero dates read back as empty text. Booleans read back as
 * 0 or 1, which TextToTypedValue turns back into the same value.
 */
#include "library/objects/TypedValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "library/dates/KorDates.h"
#include "library/text/KorText.h"

namespace kor {

void DoubleToReal48(double value, unsigned char out[6]) {
  std::memset(out, 0, 6);
  // Zero, infinities and NaN all leave the six zero bytes, which Real48ToDouble reads as 0.
  if (value == 0 || !std::isfinite(value)) return;
  bool negative = value < 0;
  int e = 0;
  double m = std::frexp(std::fabs(value), &e);  // value = m * 2^e, m in [0.5, 1)
  // 1.f form: 2m * 2^(e-1); 39 bits of fraction.
  double fraction = (2 * m - 1) * 549755813888.0;  // 2^39
  uint64_t bits = static_cast<uint64_t>(std::llround(fraction));
  // The leading 1 stays implicit; for 3.0, frexp gives m 0.75 and e 2, so the fraction is 2^38 and
  // the exponent 130.
  int exponent = e - 1 + 129;
  if (bits >= (1ULL << 39)) {  // rounding carried into the next power of two
    bits = 0;
    ++exponent;
  }
  // Magnitudes below 2^-128 would need exponent 0, which means 0, so they stay zero.
  if (exponent <= 0) return;  // too small: 0
  if (exponent > 255) {        // too large: the largest value
    exponent = 255;
    bits = (1ULL << 39) - 1;
  }
  out[0] = static_cast<unsigned char>(exponent);
  // Bit 39 is always clear here, which frees the top bit of byte 5 for the sign.
  for (int i = 1; i <= 5; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * (i - 1)));
  out[5] = static_cast<unsigned char>((out[5] & 0x7F) | (negative ? 0x80 : 0));
}

double Real48ToDouble(const unsigned char in[6]) {
  if (in[0] == 0) return 0;
  uint64_t bits = 0;
  // Byte 5 ends up most significant; the value is (1 + bits / 2^39) * 2^(exponent - 129), so
  // exponent 129 with bits 0 gives 1.0.
  for (int i = 5; i >= 1; --i) bits = (bits << 8) | in[i];
  bits &= (1ULL << 39) - 1;
  double value = std::ldexp(1.0 + static_cast<double>(bits) / 549755813888.0, in[0] - 129);
  return (in[5] & 0x80) ? -value : value;
}

void TextToTypedValue(std::string_view text, void* variable, TDataKind kind) {
  switch (kind) {
    case dkInteger:
    case dkLongInt: *static_cast<int32_t*>(variable) = TextToInt(text); break;
    // The casts keep only the low bits, so 70000 stored as dkWord becomes 4464.
    case dkSmallInt: *static_cast<int16_t*>(variable) = static_cast<int16_t>(TextToInt(text)); break;
    case dkWord: *static_cast<uint16_t*>(variable) = static_cast<uint16_t>(TextToInt(text)); break;
    case dkByte: *static_cast<uint8_t*>(variable) = static_cast<uint8_t>(TextToInt(text)); break;
    case dkChar: *static_cast<char*>(variable) = text.empty() ? '\0' : text[0]; break;
    case dkShortString: {
      auto* s = static_cast<unsigned char*>(variable);
      size_t n = std::min<size_t>(text.size(), 255);
      s[0] = static_cast<unsigned char>(n);
      std::memcpy(s + 1, text.data(), n);
      break;
    }
    case dkString: *static_cast<std::string*>(variable) = std::string(text); break;
    case dkPChar: {
      // The variable holds a pointer to the buffer; a null pointer leaves it unchanged.
      char* buffer = *static_cast<char**>(variable);
      if (!buffer) break;
      std::memcpy(buffer, text.data(), text.size());
      buffer[text.size()] = '\0';
      break;
    }
    case dkBoolean: {
      // Empty text counts as '0'. A first letter of 0, F or N in any case gives false and anything
      // else gives true, so "yes" and "1" both give true.
      char first = text.empty() ? '0' : UpperChar(text[0]);
      *static_cast<bool*>(variable) = !(first == '0' || first == 'F' || first == 'N');
      break;
    }
    case dkReal48: {
      double value = 0;
      // Text that does not parse stores 0.
      if (!TryTextToFloat(text, value)) value = 0;
      DoubleToReal48(value, static_cast<unsigned char*>(variable));
      break;
    }
    case dkDouble: *static_cast<double*>(variable) = TextToFloat(text); break;
    case dkDateInt: DecodeDdMmYy(text, *static_cast<TDateInt*>(variable)); break;
    default: break;
  }
}

namespace {
std::string DoubleText(double value) {
  // Zero gives empty text for both dkDouble and dkReal48.
  return value == 0 ? std::string() : FormatDecimal(CountDecimals(value), value);
}
}  // namespace

std::string TypedValueToText(const void* variable, TDataKind kind) {
  switch (kind) {
    case dkInteger:
    case dkLongInt: return IntToTextOrBlank(*static_cast<const int32_t*>(variable));
    case dkSmallInt: return IntToTextOrBlank(*static_cast<const int16_t*>(variable));
    case dkWord: return IntToTextOrBlank(*static_cast<const uint16_t*>(variable));
    case dkByte: return IntToTextOrBlank(*static_cast<const uint8_t*>(variable));
    case dkChar: {
      char c = *static_cast<const char*>(variable);
      return c == '\0' ? std::string() : std::string(1, c);
    }
    case dkShortString: {
      auto* s = static_cast<const unsigned char*>(variable);
      return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
    }
    case dkString: return *static_cast<const std::string*>(variable);
    case dkPChar: {
      const char* buffer = *static_cast<char* const*>(variable);
      return buffer ? std::string(buffer) : std::string();
    }
    case dkBoolean: return IntToText(*static_cast<const uint8_t*>(variable));
    case dkReal48: return DoubleText(Real48ToDouble(static_cast<const unsigned char*>(variable)));
    case dkDouble: return DoubleText(*static_cast<const double*>(variable));
    case dkDateInt: {
      TDateInt date = *static_cast<const TDateInt*>(variable);
      return date == 0 ? std::string() : FormatDateInt(date, "DDMMYY");
    }
    default: return "";
  }
}

}  // namespace kor
