/*
 * Checks the check-digit helpers and the conversion of values to and from text by a TDataKind tag.
 * Mod 11 and mod 10 check digits are worked out from the digits of a text alone, and account and
 * personal numbers are validated with them. TextToTypedValue writes into memory of the type the
 * tag names and TypedValueToText reads it back; for several kinds a zero value reads back as empty
 * text.
 */
#include "library/text/KorCheckDigits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "library/KorUtils.h"

using namespace kor;

namespace {

TEST(CheckDigits, Mod11AndMod10) {
  // Only the digits count: 8601.11.1794 becomes 8601111794 and gets check digit 7.
  EXPECT_EQ(Mod11CheckText("8601.11.1794"), "86011117947");
  EXPECT_EQ(Mod11CheckText(" . "), "0");
  EXPECT_EQ(Mod11CheckText("6"), "6-");  // remainder 1 has no digit
  EXPECT_EQ(Mod10CheckText("1234567"), "12345674");
  EXPECT_EQ(Mod10CheckText("0"), "00");
  EXPECT_EQ(AppendCheckDigit("1234567", 10), "12345674");
  EXPECT_EQ(AppendCheckDigit("8601111794", 11), "86011117947");
  // Base 12 gives empty text.
  EXPECT_EQ(AppendCheckDigit("8601111794", 12), "");
  // Past thirty digits the weights keep cycling.
  std::string longText(36, '1');
  int sum = 0;
  for (int i = 0; i < 36; ++i) sum += 2 + i % 6;
  int r = sum % 11;
  // Each of the six cycles has weights 2 to 7, which sum to 27, so the sum is 6 * 27 = 162; 162
  // mod 11 is 8, which gives check digit 11 - 8 = 3.
  EXPECT_EQ(Mod11CheckText(longText).back(), r == 0 ? '0' : r == 1 ? '-' : static_cast<char>('0' + 11 - r));
}

TEST(CheckDigits, AccountAndPersonalNumbers) {
  EXPECT_TRUE(IsValidAccountNumber("86011117947"));
  EXPECT_FALSE(IsValidAccountNumber("86011117948"));
  EXPECT_FALSE(IsValidAccountNumber("8601.11.17947"));  // the masked edits pass the digits alone
  EXPECT_FALSE(IsValidAccountNumber("860111179"));
  EXPECT_TRUE(IsValidPersonalNumber("15076500565"));
  // Personal numbers accept points between the digits, unlike account numbers.
  EXPECT_TRUE(IsValidPersonalNumber("150765.005.65"));
  EXPECT_FALSE(IsValidPersonalNumber("1507650056"));
  EXPECT_FALSE(IsValidPersonalNumber("150765005650"));
  EXPECT_FALSE(IsValidPersonalNumber("15076500566"));
  // IdCheckDigit1 works from the first nine digits, and IdCheckDigit2 from the first ten,
  // including the first check digit.
  EXPECT_EQ(IdCheckDigit1("150765005"), '6');
  EXPECT_EQ(IdCheckDigit2("1507650056"), '5');
  EXPECT_EQ(Mod11Char(12), '*');
  EXPECT_EQ(Mod11Char(22), '0');
}

TEST(TypedValues, TextToValueAndBack) {
  int32_t i = 7;
  TextToTypedValue("-12", &i, dkInteger);
  EXPECT_EQ(i, -12);
  EXPECT_EQ(TypedValueToText(&i, dkInteger), "-12");
  i = 0;
  EXPECT_EQ(TypedValueToText(&i, dkLongInt), "");
  int16_t s = 0;
  // Integer kinds keep the low bits: 65537 into 16 bits is 1, -1 as a word reads back as 65535,
  // and 258 as a byte is 2.
  TextToTypedValue("65537", &s, dkSmallInt);  // the low 16 bits
  EXPECT_EQ(s, 1);
  uint16_t w = 0;
  TextToTypedValue("-1", &w, dkWord);
  EXPECT_EQ(TypedValueToText(&w, dkWord), "65535");
  uint8_t b = 0;
  TextToTypedValue("258", &b, dkByte);
  EXPECT_EQ(b, 2);
  char c = 'x';
  TextToTypedValue("", &c, dkChar);
  EXPECT_EQ(c, '\0');
  EXPECT_EQ(TypedValueToText(&c, dkChar), "");
  // A char takes the first byte of the text, and empty text gives 0.
  TextToTypedValue("\xE6" "ble", &c, dkChar);
  EXPECT_EQ(TypedValueToText(&c, dkChar), "\xE6");

  unsigned char shortString[256];
  // A short string keeps its length in byte 0, so only 255 of the 300 characters are kept.
  TextToTypedValue(std::string(300, 'a'), shortString, dkShortString);
  EXPECT_EQ(shortString[0], 255);
  EXPECT_EQ(TypedValueToText(shortString, dkShortString), std::string(255, 'a'));
  std::string str;
  TextToTypedValue("tekst", &str, dkString);
  EXPECT_EQ(TypedValueToText(&str, dkString), "tekst");
  char buffer[16] = "old text";
  char* p = buffer;
  // The text is copied into the buffer p points at.
  TextToTypedValue("ny", &p, dkPChar);
  EXPECT_STREQ(buffer, "ny");
  EXPECT_EQ(TypedValueToText(&p, dkPChar), "ny");

  int unused = 5;
  // An unknown kind leaves the target as it was, and kind 0 reads back as empty text.
  TextToTypedValue("9", &unused, static_cast<TDataKind>(14));
  EXPECT_EQ(unused, 5);
  EXPECT_EQ(TypedValueToText(&unused, static_cast<TDataKind>(0)), "");
}

TEST(TypedValues, Booleans) {
  const std::pair<const char*, bool> cases[] = {{"", false}, {"0", false}, {"f", false}, {"Nei", false},
                                                {"n", false}, {"x", true},  {"1", true},  {"Ja", true}};
  for (const auto& [text, expected] : cases) {
    // value starts as the opposite of the expected result, so each case shows a real write.
    bool value = !expected;
    TextToTypedValue(text, &value, dkBoolean);
    EXPECT_EQ(value, expected) << text;
  }
  bool no = false, yes = true;
  EXPECT_EQ(TypedValueToText(&no, dkBoolean), "0");
  EXPECT_EQ(TypedValueToText(&yes, dkBoolean), "1");
}

TEST(TypedValues, NumbersAndDates) {
  double d = 0;
  TextToTypedValue("2,50", &d, dkDouble);
  EXPECT_DOUBLE_EQ(d, 2.5);
  EXPECT_EQ(TypedValueToText(&d, dkDouble), "2,5");
  d = 0;
  EXPECT_EQ(TypedValueToText(&d, dkDouble), "");
  d = -1234.125;
  EXPECT_EQ(TypedValueToText(&d, dkDouble), "-1234,125");

  unsigned char real[6];
  for (double v : {1.0, -2.5, 0.1, 123456.789, 1e-30}) {
    DoubleToReal48(v, real);
    // The round trip is checked to a relative error of 1e-11.
    EXPECT_NEAR(Real48ToDouble(real), v, std::fabs(v) * 1e-11) << v;
  }
  DoubleToReal48(1.0, real);
  const unsigned char one[6] = {129, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(real, one, 6), 0);
  TextToTypedValue("12,75", real, dkReal48);
  EXPECT_EQ(TypedValueToText(real, dkReal48), "12,75");
  // Text that is not a number leaves byte 0 at zero.
  TextToTypedValue("abc", real, dkReal48);
  EXPECT_EQ(real[0], 0);

  TDateInt date = 0;
  // Six digits read as day, month and two-digit year; the text written back is eight digits, day,
  // month and four-digit year.
  TextToTypedValue("150624", &date, dkDateInt);
  EXPECT_EQ(date, MakeDateInt(2024, 6, 15));
  EXPECT_EQ(TypedValueToText(&date, dkDateInt), "15062024");
  date = 0;
  EXPECT_EQ(TypedValueToText(&date, dkDateInt), "");
}

}  // namespace
