/*
 * Converts between Windows-1252 bytes and Unicode or UTF-8, folds case, and compares text in a
 * Norwegian order, all from tables built into the code. Only 0x80..0x9F go through the kHigh
 * table, because every other byte already equals its code point. The UTF-8 converters copy ASCII
 * runs whole and handle each other byte or sequence singly. Collation reads the compile-time
 * weights in kOrder, and CompareTextCase1252 looks at exact bytes only when CompareText1252 ties.
 */
#include "library/core/Win1252.h"

#include <array>

namespace kor {
namespace {

// 0x80..0x9F differ from Latin-1; the five undefined bytes keep their value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Chooses 1 to 4 bytes by the code point's range. For example, 0xE9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6) = 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Sort weight: letters by their base letter (case folded), Æ Ø Å after Z.
// Other characters keep their byte order below the letters' weights.
struct Order {
  // Unsigned short lets letter weights start at 0x200, above every byte value, so each non-letter
  // sorts before each letter.
  std::array<unsigned short, 256> weight{};
  constexpr Order() {
    // Every byte first weighs its own value, so a byte that is not reassigned below sorts by its
    // code.
    for (int c = 0; c < 256; ++c) weight[c] = static_cast<unsigned short>(c);
    auto letter = [this](int upper, int lower, unsigned short w) {
      weight[upper] = w;
      if (lower >= 0) weight[lower] = w;
    };
    // Base letters sit 16 apart from 0x200: A/a is 0x200, B/b is 0x210, and Z/z is 0x390. The gaps
    // leave room for accented forms (+1) and the three letters after Z.
    for (int i = 0; i < 26; ++i) letter('A' + i, 'a' + i, static_cast<unsigned short>(0x200 + i * 16));
    // Accented letters sort with their base letter, one step after it.
    const unsigned short A = 0x200, C = 0x200 + 2 * 16, E = 0x200 + 4 * 16, I = 0x200 + 8 * 16,
                         N = 0x200 + 13 * 16, O = 0x200 + 14 * 16, S = 0x200 + 18 * 16,
                         U = 0x200 + 20 * 16, Y = 0x200 + 24 * 16, Z = 0x200 + 25 * 16;
    // In this block the lower-case form is 0x20 above the upper-case form, so one call covers
    // both. All bytes in a range get the same weight, which is one step after the base letter.
    for (int c = 0xC0; c <= 0xC4; ++c) letter(c, c + 0x20, A + 1);
    letter(0xC7, 0xE7, C + 1);
    for (int c = 0xC8; c <= 0xCB; ++c) letter(c, c + 0x20, E + 1);
    for (int c = 0xCC; c <= 0xCF; ++c) letter(c, c + 0x20, I + 1);
    letter(0xD1, 0xF1, N + 1);
    for (int c = 0xD2; c <= 0xD6; ++c) letter(c, c + 0x20, O + 1);
    for (int c = 0xD9; c <= 0xDC; ++c) letter(c, c + 0x20, U + 1);
    letter(0xDD, 0xFD, Y + 1);
    // These pairs fall outside the 0xC0 block, so their upper and lower bytes are given one by
    // one.
    letter(0x9F, 0xFF, Y + 1);
    letter(0x8A, 0x9A, S + 1);
    letter(0x8E, 0x9E, Z + 1);
    // Z+16, Z+32 and Z+48 place these three after Z and after any accented Z (Z+1), in this order.
    letter(0xC6, 0xE6, Z + 16);  // Æ
    letter(0xD8, 0xF8, Z + 32);  // Ø
    letter(0xC5, 0xE5, Z + 48);  // Å
  }
};
// Because it is constexpr, the whole table is filled at compile time and needs no setup at run
// time.
constexpr Order kOrder;

}  // namespace

// Bytes outside 0x80..0x9F are ASCII or Latin-1 and equal their code point. Inside that range the
// table decides.
char32_t Win1252ToUnicode(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kHigh[c - 0x80];
  return c;
}

namespace {

// The length of the run of ASCII bytes from `from`: those pass both ways as they are, in one append.
size_t AsciiRun(std::string_view text, size_t from) {
  size_t end = from;
  while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
  return end - from;
}

}  // namespace

// Code points below 0x80 and from 0xA0 to 0xFF pass straight through. Others are searched linearly
// among the 32 table entries, and any code point not found yields the fallback.
unsigned char UnicodeToWin1252(char32_t cp, unsigned char fallback) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return fallback;
}

std::string Win1252ToUtf8(std::string_view text) {
  std::string out;
  // The extra eighth is only a capacity guess for bytes that grow to two or three in UTF-8.
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size();) {
    const size_t ascii = AsciiRun(text, i);
    out.append(text.substr(i, ascii));
    i += ascii;
    // The guard is needed because the ASCII run may have reached the end of the text.
    if (i < text.size()) AppendUtf8(out, Win1252ToUnicode(static_cast<unsigned char>(text[i++])));
  }
  return out;
}

// Each malformed point costs exactly one fallback byte. A byte that cannot begin a sequence
// consumes one byte. A sequence cut short by the end of text ends the output. A sequence with a
// bad continuation consumes only its lead byte, so the following bytes are read again.
std::string Utf8ToWin1252(std::string_view text, unsigned char fallback) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t ascii = AsciiRun(text, i);
    out.append(text.substr(i, ascii));
    i += ascii;
    if (i == text.size()) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    size_t len;
    if (c < 0x80) {
      cp = c; len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F; len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F; len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07; len = 4;
    } else {
      out += static_cast<char>(fallback);  // a stray continuation byte
      ++i;
      continue;
    }
    if (i + len > text.size()) {
      out += static_cast<char>(fallback);
      break;
    }
    bool valid = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) { valid = false; break; }
      // Each continuation byte adds 6 bits. For C3 A9: (0xC3&0x1F)=3, and (3<<6)|(0xA9&0x3F)=0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!valid) {
      out += static_cast<char>(fallback);
      ++i;
      continue;
    }
    out += static_cast<char>(UnicodeToWin1252(cp, fallback));
    i += len;
  }
  return out;
}

// Checks every sequence's lead and continuation bits, rejecting 0xC0 and 0xC1 leads, before it
// converts anything. At the first failure the text is taken as Windows-1252 already and returned
// unchanged. Pure ASCII is also returned as is, because both encodings agree on it.
std::string PlatformTextToWin1252(std::string_view text) {
  bool beyond = false;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A length of 0 marks a byte that cannot begin a UTF-8 sequence.
    const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size()) return std::string(text);
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::string(text);
    beyond = beyond || length > 1;
    i += length;
  }
  return beyond ? Utf8ToWin1252(text) : std::string(text);
}

// Lower-case letters from 0xE0 to 0xFE lie 0x20 above their upper form, except 0xF7. The pairs in
// 0x80..0x9F are 16 apart or given one by one.
unsigned char UpperCase1252(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 16;  // š œ ž
  if (c == 0xFF) return 0x9F;                               // ÿ
  return c;
}

// Mirrors UpperCase1252: 0xD7 is excluded, and 0xDF lies outside the range, so it stays as it is.
unsigned char LowerCase1252(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x8A || c == 0x8C || c == 0x8E) return c + 16;
  if (c == 0x9F) return 0xFF;
  return c;
}

// Folding works one byte at a time, so the length never changes.
std::string UpperCase1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(UpperCase1252(static_cast<unsigned char>(c)));
  return out;
}

std::string LowerCase1252(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(LowerCase1252(static_cast<unsigned char>(c)));
  return out;
}

// The first differing weight decides, and a proper prefix sorts first. For "abc" against "ABD",
// the third bytes weigh 0x220 and 0x230, giving -1. An accented letter sorts just after its base
// letter at that position.
int CompareText1252(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int wa = kOrder.weight[static_cast<unsigned char>(a[i])];
    int wb = kOrder.weight[static_cast<unsigned char>(b[i])];
    if (wa != wb) return wa < wb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

// Equal folded weights imply equal lengths, so indexing b over a's length stays in range. At the
// first differing byte, the side whose byte is its own lower-case form sorts first, so "abc" comes
// before "Abc".
int CompareTextCase1252(std::string_view a, std::string_view b) {
  int folded = CompareText1252(a, b);
  if (folded != 0) return folded;
  // Same letters: lower case first, as the locale comparison orders them.
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return LowerCase1252(ca) == ca ? -1 : 1;
  }
  return 0;
}

}  // namespace kor
