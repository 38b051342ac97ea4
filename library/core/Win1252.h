#pragma once
// Windows-1252 is the text of every file, INI value and library call in
// Penvik; this module owns its tables so no code depends on the C locale.
#include <string>
#include <string_view>

namespace kor {

// Unicode code point of a Windows-1252 byte (undefined bytes map to themselves).
char32_t Win1252ToUnicode(unsigned char c);
// The Windows-1252 byte of a code point, or `fallback` when it has none.
unsigned char UnicodeToWin1252(char32_t cp, unsigned char fallback = '?');

std::string Win1252ToUtf8(std::string_view text);
std::string Utf8ToWin1252(std::string_view text, unsigned char fallback = '?');
// A text that may come from the platform (a file's name, the message of a
// layer that writes UTF-8) as Windows-1252: converted when the whole text is
// UTF-8 with a character beyond ASCII, which a Windows-1252 text all but
// never is; any other text unchanged.
std::string PlatformTextToWin1252(std::string_view text);

unsigned char UpperCase1252(unsigned char c);
unsigned char LowerCase1252(unsigned char c);
std::string UpperCase1252(std::string_view text);
std::string LowerCase1252(std::string_view text);

// Norwegian collation: letters fold case, and Æ Ø Å sort after Z in that order.
// Returns <0, 0, >0 like strcmp.
int CompareText1252(std::string_view a, std::string_view b);
int CompareTextCase1252(std::string_view a, std::string_view b);

}  // namespace kor
