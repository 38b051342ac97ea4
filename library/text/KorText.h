#pragma once
// Numbers in text, comparisons, trimming and field splitting: the house
// conventions every part of Penvik relies on. Numbers are written with a
// decimal comma and "." between groups of thousands; names compare without
// regard to case by the Windows-1252 fold (never the C locale); positions in
// texts count from 1.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "library/core/KorError.h"

namespace kor {

// A set of the 256 byte values.
using TCharSet = std::bitset<256>;

// The set of the bytes that occur in `chars`.
TCharSet CharSetOf(std::string_view chars);
// The set of the bytes from `first` to `last` inclusive.
TCharSet CharRange(unsigned char first, unsigned char last);
inline bool InSet(const TCharSet& set, char c) { return set.test(static_cast<unsigned char>(c)); }

// ---- Number to text -------------------------------------------------------

std::string IntToText(std::int32_t value);
std::string IntToTextOrBlank(std::int32_t value);
std::string IntToTextPadded(std::int64_t value, int width);
// Fixed point with exactly `decimals` decimals and a decimal comma; halves are
// rounded away from zero, judged on the value's 18 significant digits.
std::string FormatDecimal(int decimals, double value);
std::string FormatDecimalTrimmed(int minDecimals, int maxDecimals, double value);
std::string FormatDecimalOrBlank(int decimals, double value);
// FormatDecimal with "." between groups of three digits.
std::string FormatAmount(int decimals, double value);
// Puts `separator` between groups of three digits of the run text[from, to),
// counted from its right end; the one grouping rule of every number writer.
void GroupThousands(std::string& text, std::size_t from, std::size_t to, char separator = '.');
std::string FormatAmountInt64(std::int64_t value);
// One printf conversion of a double (`conversion` such as "%.2f", "%-10g" or
// "%e") with a decimal point, whatever locale the process or the thread has:
// Qt sets LC_NUMERIC from the desktop, and a Norwegian one writes "1,5".
std::string PrintfFloat(const std::string& conversion, double value);

// ---- Text to number -------------------------------------------------------

// Leading blanks, a sign, "$"/"x"/"0x" for hexadecimal, then digits. A text
// that does not end in a digit gives the digits read so far, without sign.
std::int32_t TextToInt(std::string_view text);
// The first "," is the decimal point; "." works too. A text that is not a
// number as a whole gives the value of its leading number (0 when none).
double TextToFloat(std::string_view text);
double TextToFloatKeep(std::string_view text, char decimalChar);
bool TryTextToFloat(std::string_view text, double& value);
// A whole number and nothing else but blanks around it, with an optional
// sign, that fits 32 bits; `value` is left alone when the text is none.
bool TryTextToInt32(std::string_view text, std::int32_t& value);
bool TextToBool(std::string_view text, bool defaultValue);
int CountDecimals(double value);
double RoundHalfAway(double value);
double RoundDecimals(int decimals, double value);
inline int DigitValue(char c) { return static_cast<unsigned char>(c) - '0'; }
std::int64_t ClampInt64(std::int64_t value, std::int64_t low, std::int64_t high);
void SplitMantissaExponent(double x, double& mantissa, double& exponent);

// ---- Comparing and searching ----------------------------------------------

bool TextEquals(std::string_view a, std::string_view b);
bool TextEqualsFirstN(std::string_view a, std::string_view b, std::size_t n);
bool TextStartsWith(std::string_view text, std::string_view prefix);
bool TextEndsWith(std::string_view text, std::string_view suffix);
// 1-based position of `part` in `text` without regard to case; 0 when absent.
int PosText(std::string_view part, std::string_view text);
int PosTextFrom(std::string_view part, std::string_view text, int start);
// Case-sensitive; `position` is 1-based.
bool PosOf(std::string_view part, std::string_view text, int& position);

enum TSearchOption : unsigned { stMatchCase = 1, stBackward = 2, stWholeWord = 4 };
using TSearchOptions = unsigned;
int SearchText(std::string_view part, std::string_view text, int start, TSearchOptions options);

int CountChar(char c, std::string_view text);
bool ContainsCharOf(const TCharSet& set, std::string_view text);
// 1-based index of the first element equal to `text` without regard to case; 0 when none.
int IndexOfText(std::string_view text, std::span<const std::string> items);
int IndexOfText(std::string_view text, std::initializer_list<std::string_view> items);
bool SameBytes(const void* a, const void* b, std::size_t length);
bool IsZeroBytes(const void* buffer, std::size_t length);
// The first `c` within `length` bytes; nullptr when absent.
const char* FindChar(char c, const char* buffer, std::size_t length);
// The first `c`, or buffer + length.
const char* FindCharOrEnd(char c, const char* buffer, std::size_t length);
// The first `c` in a zero-terminated text, or its terminating zero.
const char* ScanToChar(const char* text, char c);

// ---- Case and letters -----------------------------------------------------

char UpperChar(char c);
// For names typed in capitals: "OLA NORDMANN AS" -> "Ola Nordmann AS".
std::string ProperCaseName(std::string_view text, bool collapseSpaces);
std::string ConvertDosLetters(std::string_view text);

// ---- Trimming, filtering, replacing ---------------------------------------

// Removes every character of `chars` at both ends.
std::string TrimChars(std::string_view text, std::string_view chars);
// Removes the space character only (not tabs or line breaks), at both ends.
std::string TrimSpaces(std::string_view text);
// Removes every character of code 32 or below at both ends.
std::string TrimText(std::string_view text);

enum TStripOption : unsigned { stripRight = 1, stripLeft = 2, stripMultiple = 4 };
using TStripOptions = unsigned;
constexpr TStripOptions stripAll = stripRight | stripLeft | stripMultiple;
std::string GetStripStr(std::string_view text, char c, TStripOptions options);
// stripMultiple is refused with an EKorError.
std::string GetStripStrSet(std::string_view text, const TCharSet& set, TStripOptions options);
std::string KeepChars(std::string_view text, const TCharSet& set);
std::string FilterChars(std::string_view text, const TCharSet& set, bool remove);
bool IsNumericText(std::string_view text);
void DropLastChars(std::string& text, std::size_t n);
int LastCharCode(std::string_view text);
int PenultimateCharCode(std::string_view text);
std::string DeleteCharAt(std::string_view text, int position);
std::string ReplaceChar(char oldChar, char newChar, std::string_view text);
void ReplaceCharInBuf(char oldChar, char newChar, char* buffer, std::size_t length);
// Every occurrence of `oldText`, found without regard to case, replaced from
// left to right; the inserted text is not searched again.
std::string ReplaceText(std::string_view oldText, std::string_view newText, std::string_view text);
std::string DefaultIfEmpty(std::string_view text, std::string_view defaultText);
std::string FirstNonBlank(std::initializer_list<std::string_view> texts);
std::string FirstNonBlank(std::span<const std::string> texts);
std::string PadLeft(std::string_view text, std::string_view pad, std::size_t width);
// At most `n` characters of a zero-terminated text (nullptr is empty).
std::string CopyPCharMax(const char* text, std::size_t n);

// ---- Fields and parts -----------------------------------------------------

// The n-th field (1-based) split at `separator`; "" when there are fewer.
std::string GetFieldByChar(std::string_view text, int n, char separator);
std::string GetFieldByCharP(const char* text, int n, char separator);
std::string GetFieldByText(std::string_view text, int n, std::string_view separator);
std::string CopyRange(std::string_view text, int first, int last);
std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);
bool SplitAtText(std::string& text, std::string_view delimiter, std::string& head, bool trim);

enum TExtractOption : unsigned { ebTrim = 1, ebWithMarkers = 2, ebRemoveMarkers = 4 };
using TExtractOptions = unsigned;
bool ExtractBetween(std::string& text, std::string_view startMarker, std::string_view endMarker,
                    TExtractOptions options, std::string& part);
bool ExtractBetweenAny(std::string& text, std::span<const std::string> startMarkers, TExtractOptions options,
                       std::string& part, std::span<const std::string> endMarkers);
std::string LastLine(std::string_view text, std::string_view separator);
// Splits a zero-terminated text, up to its first `terminator`, at `separator`.
void SplitToList(std::vector<std::string>& list, const char* text, char separator, char terminator);
std::string JoinNonEmpty(std::string_view separator, std::initializer_list<std::string_view> texts);
std::string JoinNonEmpty(std::string_view separator, std::span<const std::string> texts);

// ---- Objects and errors ---------------------------------------------------

template <class T>
void FreeAndClear(std::unique_ptr<T>& object) {
  object.reset();
}
template <class T>
std::unique_ptr<T> TakeObject(std::unique_ptr<T>& object) {
  return std::move(object);
}

// The class name a user sees: the type's name without namespaces.
std::string ClassNameOf(const std::type_info& type);
template <class T>
std::string ClassNameOf(const T& object) {
  return ClassNameOf(typeid(object));
}

// "Manglende overstyring av <method> i klasse <class>"; `className` may be empty.
[[noreturn]] void RaiseMissingOverride(std::string_view className, std::string_view methodName);
template <class T>
  requires std::is_class_v<T>
[[noreturn]] void RaiseMissingOverride(const T* object, std::string_view methodName) {
  RaiseMissingOverride(object ? ClassNameOf(*object) : std::string(), methodName);
}

// The message of the exception being handled ("" outside a handler).
std::string CurrentExceptionText();

// The bytes of an included text file as RTF: byte 8 a tab, CR, LF and CR LF
// a line break; every other byte as it is, so RTF in the file acts as RTF.
std::string TextFileAsRtf(std::string_view bytes);
// Every byte as two upper-case hexadecimal digits, no line breaks.
std::string UpperHexDigits(std::string_view bytes);

}  // namespace kor
