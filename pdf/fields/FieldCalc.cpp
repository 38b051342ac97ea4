/*
 * Computes the instructions of word-processor fields. CalculateField reads an instruction through
 * TRekursivFeltFlettar in layers: NextCode turns RTF tokens into characters and set-aside
 * formatting, ReadChar marks switches and escapes, and ReadWord and NextArgument build words while
 * recording switches as "letter=value" lines. ComputeWord dispatches on the uppercased keyword.
 * Some keywords give RTF directly, while others give a value that is formatted under its \@ or \#
 * picture and escaped. WriteResult puts the new text into the field's result with its braces
 * balanced. Bookmarks from SET or from the filter live in bookmarks_, keyed in upper case.
 * TCompatibleFieldCalculator adds document values and registers the data object with the script
 * engine.
 */
#include "pdf/fields/FieldCalc.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "library/script/Expression.h"
#include "library/script/FieldFormula.h"
#include "library/dates/FormatPictures.h"
#include "library/files/KorLog.h"
#include "library/script/ScriptHost.h"
#include "library/text/Win1252.h"

namespace pagrin {

namespace {

// A switch word is the mark plus one letter, as ReadWord builds it from a switch code.
bool IsSwitchWord(const std::string& word) { return word.size() == 2 && word[0] == kSwitchMark; }

// The straight double quote, or the code page 1252 curly quotes 145 to 148.
bool IsQuoteCode(uint16_t code) { return code == '"' || (code >= 145 && code <= 148); }

// Line feed, carriage return and space separate words.
bool IsBlankCode(uint16_t code) { return code == 10 || code == 13 || code == 32; }

// A field's picture makes the character after a backslash literal
// ("dd\.MM\.yyyy", as LibreOffice writes its date fields); the pictures
// we format with quote literal text.
std::string QuotedEscapes(const std::string& picture) {
  // "dd\.MM\.yyyy" becomes "dd'.'MM'.'yyyy"; an escaped apostrophe is wrapped in double quotes
  // instead, and a trailing backslash is kept as it is.
  std::string result;
  for (size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] != '\\' || i + 1 == picture.size()) {
      result += picture[i];
      continue;
    }
    const char literal = picture[++i];
    const char quote = literal == '\'' ? '"' : '\'';
    result += quote;
    result += literal;
    result += quote;
  }
  return result;
}

// from_chars takes no leading '+' or spaces, and the check on end rejects a trailing rest, so
// "12a" and " 12" both fail.
bool ParseWhole(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

// Only a decimal point is read here, so "1,5" fails; ParseFieldValue retries it with the comma
// replaced.
bool ParseReal(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  return ec == std::errc() && end == last;
}

// Gives the RTF hex escape of the low byte: 233 becomes "\'e9".
std::string HexByte(unsigned value) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\'%02x", value & 0xFF);
  return hex;
}

// "{\f<font>\'<code>}": one character in a font of its own.
std::string CharInFont(int32_t font, unsigned code) { return "{\\f" + std::to_string(font) + HexByte(code) + "}"; }

// An empty or null value, or one whose conversion throws, reads as empty text.
std::string ValueText(const kor::Variant& value) {
  if (value.IsEmptyOrNull()) return {};
  try {
    return value.ToString();
  } catch (const std::exception&) {
    return {};
  }
}

// Field computation must never reach the outside through a failing object.
kor::Variant SafeMember(kor::IDispatch* object, const std::string& name) {
  // Only kor::EKorError from the property read is caught, and it yields an empty value.
  kor::Variant value;
  try {
    kor::DispGetProperty(object, name, value);
  } catch (const kor::EKorError&) {
    value.Clear();
  }
  return value;
}

}  // namespace

KOR_PUBLISH(TFormFieldReader) {
  using R = TFormFieldReader;
  p.Property("fftype", &R::fftype);
  p.Property("ffmaxlen", &R::ffmaxlen);
  p.Property("ffhps", &R::ffhps);
  p.Property("fftypetxt", &R::fftypetxt);
  p.Property("ffname", &R::ffname);
  p.Property("ffformat", &R::ffformat);
}

KOR_PUBLISH(TFldInstReader) { p.Property("formfield", &TFldInstReader::formfield); }
KOR_PUBLISH(TTextRTFReader) {}

bool TUnicodeStandIn::Skip(const TRTFSymbolDescriptor& token) {
  if (token.Kind == rtGroupOpen) {
    pending_ = 0;
    outer_.push_back(uc_);
  } else if (token.Kind == rtGroupClose) {
    pending_ = 0;
    if (!outer_.empty()) {
      uc_ = outer_.back();
      outer_.pop_back();
    }
  } else if (pending_ > 0) {
    --pending_;
    return true;
  } else if (token.Kind == rtWord && IsWord(token, "uc")) {
    uc_ = std::max<int32_t>(0, token.HasParam ? token.Param : 0);
  } else if (token.Kind == rtWord && IsWord(token, "u")) {
    pending_ = uc_;
  }
  return false;
}

char32_t TUnicodeStandIn::CodePoint(const TRTFSymbolDescriptor& token) {
  // RTF writes the code points above 32767 as negative numbers.
  const int32_t param = token.HasParam ? token.Param : 0;
  return static_cast<char32_t>(param < 0 ? param + 65536 : param);
}

void TTextRTFReader::HandleToken(IRTFSource& source) {
  const TRTFSymbolDescriptor& token = source.CurrentToken();
  if (standIn_.Skip(token)) return;
  // The text as it reads after its recorded changes: a deleted run is no part of it.
  if (token.Kind == rtGroupOpen) {
    // Each group restores on its close the deleted state that held before it opened.
    deletedStack_.push_back(deleted_);
  } else if (token.Kind == rtGroupClose) {
    deleted_ = !deletedStack_.empty() && deletedStack_.back();
    if (!deletedStack_.empty()) deletedStack_.pop_back();
  } else if (token.Kind == rtWord && IsWord(token, "deleted")) {
    // \deleted and \deleted1 start a deleted run, and \deleted0 ends it.
    deleted_ = !token.HasParam || token.Param != 0;
  } else if (token.Kind == rtWord && IsWord(token, "u")) {
    // The character itself: its stand-in made a script's euro two with
    // \uc2, and a "?" stand-in the script's "?".
    if (!deleted_) text_ += static_cast<char>(kor::UnicodeToWin1252(TUnicodeStandIn::CodePoint(token)));
    return;
  }
  // Inside a deleted run the characters drop out, but words and groups still pass so the state
  // stays in step.
  if (deleted_ && token.Kind != rtWord && token.Kind != rtGroupOpen && token.Kind != rtGroupClose) return;
  // Paragraph and line breaks become CRLF in the text.
  if (token.Kind == rtWord && (IsWord(token, "par") || IsWord(token, "line"))) {
    text_ += "\r\n";
    return;
  }
  TRTFStringReader::HandleToken(source);
}

// Characters give their own code, and the typographic words give their code page 1252 codes. The
// internquote word gives kInternQuote, and all other formatting gives 0.
uint16_t CharCodeOf(const TRTFSymbolDescriptor& token) {
  if (token.Kind == rtChar) return token.CharCode;
  if (token.Kind != rtWord) return 0;
  static const struct {
    const char* name;
    uint16_t code;
  } kWords[] = {{"bullet", 149},    {"endash", 150},    {"emdash", 151},    {"lquote", 145},
                {"rquote", 146},    {"ldblquote", 147}, {"rdblquote", 148}, {"internquote", kInternQuote}};
  for (const auto& word : kWords)
    if (IsWord(token, word.name)) return word.code;
  return 0;
}

// ---------------------------------------------------------------------------
// TRekursivFeltFlettar

TRekursivFeltFlettar::TRekursivFeltFlettar(TFieldCalculator* calculator, IRTFSourcePtr source)
    : TCustomRTFFilter(std::move(source)), calculator_(calculator) {}

// Nested fields in an instruction are computed first and replaced by their results, so the
// instruction reads those results as its words. Without a calculator, as in FirstRunFormatting,
// the old result goes in unchanged.
void TRekursivFeltFlettar::FilterToken(IRTFSource& source) {
  if (!IsWord(CurrentToken(), "field")) return;
  kor::TRef<TRTFFieldReader> field = TRTFFieldReader::Create(fieldCounter_);
  field->ReadGroup(source);
  if (calculator_) calculator_->CalculateField(*field);
  InsertText(field->fldrslt ? field->fldrslt->Rtf() : std::string());
}

TRekursivFeltFlettar::TCode TRekursivFeltFlettar::NextCode() {
  // One code pushed back by ReadChar or ReadWord is returned before any new token is read.
  if (hasPushedBack_) {
    hasPushedBack_ = false;
    return pushedBack_;
  }
  TCode result;
  for (;;) {
    TRTFSymbolDescriptor* token;
    try {
      token = &NextToken();
    } catch (const ERtfSourceEnded&) {
      // The end of the instruction comes back as a code with end set, not as an exception.
      result.end = true;
      return result;
    }
    if (token->Kind == rtNone) continue;
    if (standIn_.Skip(*token)) continue;
    // The instruction as it reads after its recorded changes: a deleted
    // run is no part of it, nor does its mark become the result's.
    if (token->Kind == rtGroupOpen) {
      deletedStack_.push_back(deleted_);
    } else if (token->Kind == rtGroupClose) {
      deleted_ = !deletedStack_.empty() && deletedStack_.back();
      if (!deletedStack_.empty()) deletedStack_.pop_back();
    } else if (token->Kind == rtWord && IsWord(*token, "deleted")) {
      deleted_ = !token->HasParam || token->Param != 0;
      continue;
    } else if (token->Kind == rtWord && IsWord(*token, "u")) {
      // A Unicode character is one character of the word, its stand-in
      // none. Read as formatting, it printed before the result while its
      // stand-in was the word's text: with \uc2 a number picture's euro
      // came twice, an IF compared both substitutes and printed the euro
      // before a result it was no part of.
      if (deleted_) continue;
      // With 0 as the default, a 0 byte means code page 1252 has no such character.
      const unsigned char byte = kor::UnicodeToWin1252(TUnicodeStandIn::CodePoint(*token), 0);
      if (byte != 0) {
        result.code = byte;
        result.rtf = HexByte(byte);
      } else {
        // Code page 1252 lacks it: the word reads "?", its RTF prints the letter.
        result.code = '?';
        result.rtf = "{\\uc1\\u" + std::to_string(token->HasParam ? token->Param : 0) + "?}";
      }
      result.blank = IsBlankCode(result.code);
      result.quote = IsQuoteCode(result.code);
      return result;
    }
    const uint16_t code = CharCodeOf(*token);
    // Deleted characters are skipped, but formatting inside a deleted run still goes to pending_.
    if (code != 0 && deleted_) continue;
    if (code == 0) {
      // Formatting; an unknown destination's contents are not words.
      std::string text(token->Source());
      // Formatting is set aside in pending_, and also in the word's raw RTF while raw_ points at
      // it.
      if (token->Starred) text = "\\*" + text;
      pending_ += text;
      if (raw_) *raw_ += text;
      // lineEnd_ lets ReadWord end a word at a line break, as it would at a blank.
      if (token->Kind == rtWord && (IsWord(*token, "par") || IsWord(*token, "line"))) lineEnd_ = true;
      if (token->Starred && token->Kind == rtWord) {
        kor::MemoryStream skipped;
        // A starred destination is copied whole, so none of its contents become words.
        TRTFReader::CopySourceAsRtf(skipped, *this, true);
        pending_ += skipped.Data();
        if (raw_) *raw_ += skipped.Data();
      }
      continue;
    }
    result.code = code;
    result.rtf = code == kInternQuote ? std::string("\\internquote ") : std::string(token->Source());
    // A raw byte of 128 or more is rewritten as a hex escape.
    if (token->Kind == rtChar && token->Length == 1 && static_cast<unsigned char>(token->Text[0]) >= 128)
      result.rtf = HexByte(code);
    result.blank = IsBlankCode(code);
    result.quote = IsQuoteCode(code);
    return result;
  }
}

TRekursivFeltFlettar::TCode TRekursivFeltFlettar::ReadChar() {
  TCode c = NextCode();
  if (c.end || c.code != '\\') return c;
  // A backslash marks a switch, unless it escapes a quote mark or itself.
  TCode next = NextCode();
  if (next.end) {
    hasPushedBack_ = true;
    pushedBack_ = next;
    return c;
  }
  if (next.quote || next.code == '\\') {
    next.rtf = c.rtf + next.rtf;
    next.quote = false;
    return next;
  }
  // In formula mode only \#, \@, \*, \! are switches, and \d only after a \#. Any other backslash
  // stays a character (7\2), and the letter after it is pushed back.
  if (formula_) {
    const uint16_t letter = next.code;
    const bool general = letter == '#' || letter == '@' || letter == '*' || letter == '!';
    if (!general && !((letter == 'd' || letter == 'D') && HasSwitch('#'))) {
      hasPushedBack_ = true;
      pushedBack_ = next;
      return c;
    }
  }
  next.isSwitch = true;
  next.blank = false;
  next.quote = false;
  next.rtf = c.rtf + next.rtf;
  return next;
}

bool TRekursivFeltFlettar::ReadWord(std::string& word, std::string& rawText, bool convertNumber) {
  word.clear();
  rawText.clear();
  TCode c = ReadChar();
  while (c.blank && !c.end) c = ReadChar();
  // Formatting read before the word moves to formatting_.
  formatting_ += pending_;
  pending_.clear();
  if (c.end) return false;
  const bool first = !wordRead_;
  wordRead_ = true;
  // raw_ points at rawText only while this word is read; RawReset clears it on every return.
  raw_ = &rawText;
  struct RawReset {
    std::string*& raw;
    ~RawReset() { raw = nullptr; }
  } reset{raw_};
  auto append = [&](const TCode& code) {
    // Codes above one byte are left out of both the word and its raw RTF.
    if (code.code > 255) return;
    word += static_cast<char>(code.code);
    rawText += code.rtf;
  };
  if (c.isSwitch) {
    word = std::string(1, kSwitchMark) + static_cast<char>(c.code);
    rawText += c.rtf;
    return true;
  }
  // A quoted word runs to the next quote mark of any kind. A word in internquote marks runs only
  // to the next internquote, and the marks themselves are not kept. A switch inside it keeps its
  // backslash.
  if (c.quote || c.code == kInternQuote) {
    const bool internal = c.code == kInternQuote;
    for (TCode next = ReadChar(); !next.end; next = ReadChar()) {
      if (internal ? next.code == kInternQuote : next.quote) break;
      if (next.isSwitch) {
        word += '\\';
        rawText += "\\\\";
      }
      append(next);
    }
    return true;
  }
  const bool number = c.code >= '0' && c.code <= '9';
  append(c);
  // An "=" opening the instruction is the formula field's keyword also with
  // the formula right after it, as Word's formula dialog writes it
  // ("=ROUND(...)").
  if (first && c.code == '=') return true;
  // A line end of the template parts words as a blank does: a script's
  // first line may follow its language word directly (VBSCRIPT\par).
  lineEnd_ = false;
  // The blank that ends a word is pushed back, so the next ReadWord skips it. After a line break,
  // the code read next is pushed back the same way.
  for (TCode next = ReadChar(); !next.end; next = ReadChar()) {
    if (next.blank || lineEnd_) {
      hasPushedBack_ = true;
      pushedBack_ = next;
      break;
    }
    if (next.isSwitch) {
      word += '\\';
      rawText += "\\\\";
    }
    append(next);
  }
  int64_t value = 0;
  // With convertNumber, "65" becomes the single character with code 65 and raw "\'41". "300" is
  // outside 0 to 255 and stays as written.
  if (number && convertNumber && ParseWhole(word, value) && value >= 0 && value <= 255) {
    word = std::string(1, static_cast<char>(value));
    rawText = HexByte(static_cast<unsigned>(value));
  }
  return true;
}

void TRekursivFeltFlettar::AddSwitch(char letter, const std::string& value) {
  // \@ "dd.MM" is kept as the line "@=dd.MM".
  switches_.push_back(std::string(1, letter) + "=" + value);
}

// Switches met before a word are recorded, and each switch takes the next word, unconverted, as
// its value. In "Navn \* MERGEFORMAT", the second call records "*=MERGEFORMAT" and then finds the
// end, so it returns false. A switch followed by another switch or by the end gets an empty value.
bool TRekursivFeltFlettar::NextArgument(std::string& word, std::string& rawText, bool convertNumber) {
  bool read = ReadWord(word, rawText, convertNumber);
  while (read && IsSwitchWord(word)) {
    const char letter = word[1];
    std::string value, valueRaw;
    const bool hasValue = ReadWord(value, valueRaw, false);
    if (!hasValue || IsSwitchWord(value)) {
      AddSwitch(letter, "");
      word = value;
      rawText = valueRaw;
      read = hasValue;
      continue;
    }
    AddSwitch(letter, value);
    read = ReadWord(word, rawText, convertNumber);
  }
  if (!read) {
    word.clear();
    rawText.clear();
  }
  return read;
}

bool TRekursivFeltFlettar::HasSwitch(char letter) {
  // Letters match whatever their case. SwitchValue returns the first line for the letter, so a
  // repeated switch keeps its first value.
  const unsigned char upper = kor::UpperCase1252(static_cast<unsigned char>(letter));
  for (const std::string& line : switches_)
    if (kor::UpperCase1252(static_cast<unsigned char>(line[0])) == upper) return true;
  return false;
}

std::string TRekursivFeltFlettar::SwitchValue(char letter) {
  const unsigned char upper = kor::UpperCase1252(static_cast<unsigned char>(letter));
  for (const std::string& line : switches_)
    if (kor::UpperCase1252(static_cast<unsigned char>(line[0])) == upper) return line.substr(2);
  return {};
}

bool TRekursivFeltFlettar::HasSwitchLine(const std::string& line) {
  // The whole "letter=value" line is compared whatever its case: "*=mergeformat" matches
  // "*=MERGEFORMAT".
  const std::string wanted = kor::UpperCase1252(line);
  for (const std::string& entry : switches_)
    if (kor::UpperCase1252(entry) == wanted) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Values

kor::Variant ParseFieldValue(const std::string& word) {
  // "12" gives a whole number, and "-3.5" a real. "1,5" gives 1.5 after the comma is replaced, and
  // "abc" or "-" stays text.
  if (word.empty()) return kor::Variant(std::string());
  const bool numeric = (word[0] >= '0' && word[0] <= '9') || (word[0] == '-' && word.size() > 1);
  if (!numeric) return kor::Variant(word);
  int64_t whole = 0;
  if (ParseWhole(word, whole)) return kor::Variant(whole);
  double real = 0;
  if (ParseReal(word, real)) return kor::Variant(real);
  std::string text = word;
  const size_t comma = text.find(',');
  if (comma != std::string::npos) {
    text[comma] = '.';
    if (ParseReal(text, real)) return kor::Variant(real);
  }
  return kor::Variant(text);
}

std::string BalanceBraces(const std::string& text) {
  // Adds the braces a fragment lacks at either end. For "a}b{", lowest reaches -1 and depth ends
  // at 0, so one "{" goes in front and one "}" at the end: "{a}b{}". A backslash skips the
  // character after it.
  int depth = 0, lowest = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;  // an escaped character, braces included
      continue;
    }
    if (text[i] == '{') ++depth;
    if (text[i] == '}') lowest = std::min(lowest, --depth);
  }
  std::string result(static_cast<size_t>(-lowest), '{');
  result += text;
  result.append(static_cast<size_t>(depth - lowest), '}');
  return result;
}

void TFieldDepth::CountInclude() {
  // The count lives in the depth object shared by nested merges, so it covers the whole
  // conversion.
  if (++includes > kMaxIncludes)
    throw EIncludeBound("Dokumentet setter inn flere enn " + std::to_string(kMaxIncludes) +
                        " filer; resten settes ikke inn");
}

void TFieldDepth::CountIncludedBytes(int64_t bytes) {
  // The comparison is written as a subtraction so that the sum cannot overflow.
  if (bytes > kMaxIncludedBytes - includedBytes)
    throw EIncludeBound("Dokumentet setter inn mer enn " + std::to_string(kMaxIncludedBytes >> 20) +
                        " MB fra filer; resten settes ikke inn");
  includedBytes += bytes;
}

// ---------------------------------------------------------------------------
// TFieldCalculator

TFieldCalculator::TFieldCalculator(TRTFFileDocHeader* docHeader, kor::IDispatch* dataObject, TFieldDepthPtr depth)
    : docHeader_(docHeader), dataObject_(dataObject),
      depth_(depth ? std::move(depth) : std::make_shared<TFieldDepth>()) {}

TFieldCalculator::~TFieldCalculator() = default;

// The base calculator computes none of these; each hook gives nothing or does nothing.
bool TFieldCalculator::GetBuiltinValue(const std::string&, kor::Variant&) { return false; }
void TFieldCalculator::IncludePicture(const std::string&, TRTFFieldReader&) {}
void TFieldCalculator::IncludeText(const std::string&, IFieldInstruction&, std::string&, bool, TRTFFieldReader&) {}
bool TFieldCalculator::PrivateCommand(const std::string&, IFieldInstruction&, TRTFFieldReader&) { return false; }
bool TFieldCalculator::DatabaseField(IFieldInstruction&, TRTFFieldReader&) { return false; }
void TFieldCalculator::UserPropertiesRead() {}

void TFieldCalculator::CalculateField(TRTFFieldReader& fieldReader) {
  // A locked field keeps the result it was written with (a fixed date).
  if (!fieldReader.fldinst || fieldReader.fldlock) return;
  // Past the depth limit the field keeps its result. Once per shared depth, a note goes in front
  // of the result.
  if (depth_->AtLimit()) {
    kor::Log("Felt: feltene er nestet for dypt; feltet beholder sitt gamle resultat");
    // A document that includes itself ends here: the reader learns why, as
    // at the other bounds, once, before what the field held.
    if (!depth_->boundShown && fieldReader.fldrslt) {
      depth_->boundShown = true;
      fieldReader.fldrslt->SetRtf(RtfEscapeText("Feltene er nestet dypere enn " +
                                                std::to_string(TFieldDepth::kMaxDepth) +
                                                " niv\xE5" "er; resten settes ikke inn ") +
                                  fieldReader.fldrslt->Rtf());
    }
    return;
  }
  TFieldDepthGuard guard(*depth_);
  kor::MemoryStream text(fieldReader.fldinst->Rtf());
  auto tokenizer = std::make_shared<TRtfStreamtokenizer>(text, true);
  // The reader gets this calculator, so fields nested in the instruction are computed by it first.
  TRekursivFeltFlettar instruction(this, tokenizer);
  std::string keyword;
  try {
    // An empty instruction changes nothing; an error while reading the keyword is logged and the
    // field keeps its result.
    if (!NextPlainWord(instruction, keyword)) return;
  } catch (const std::exception& e) {
    kor::Log(std::string("Felt: ") + e.what());
    return;
  }
  ComputeWord(kor::UpperCase1252(keyword), instruction, fieldReader);
}

bool TFieldCalculator::NextWord(IFieldInstruction& instruction, std::string& word, bool convertNumber,
                                std::string& rawText) {
  return instruction.NextArgument(word, rawText, convertNumber);
}

bool TFieldCalculator::NextPlainWord(IFieldInstruction& instruction, std::string& word) {
  std::string raw;
  return instruction.NextArgument(word, raw, false);
}

// Reads every remaining word and records its switches; the formatting is taken once, from before
// the first word. Plain form joins the words with no separator. RTF form gives the escaped words
// under a \* switch, and otherwise the formatting and raw RTF with braces balanced.
std::string TFieldCalculator::CollectRest(IFieldInstruction& instruction, bool convertNumbers, bool rtfForm) {
  std::string words, raws, formatting, word, raw;
  bool first = true;
  while (NextWord(instruction, word, convertNumbers, raw)) {
    if (first) instruction.GetFormatting(formatting);
    first = false;
    words += word;
    raws += raw;
  }
  if (first) instruction.GetFormatting(formatting);
  if (!rtfForm) return words;
  if (!instruction.SwitchValue('*').empty()) return RtfEscapeText(words);
  std::string text = BalanceBraces(formatting + raws);
  // One word again when the result is read inside an outer instruction.
  if (!text.empty()) text = "\\internquote " + text + "\\internquote ";
  return text;
}

bool TFieldCalculator::ComputeWord(const std::string& keyword, IFieldInstruction& instruction,
                                   TRTFFieldReader& fieldReader) {
  try {
    std::string word;
    if (keyword == "INCLUDETEXT") {
      NextPlainWord(instruction, word);
      std::string text;
      IncludeText(word, instruction, text, true, fieldReader);
      return true;
    }
    if (keyword == "INCLUDEPICTURE") {
      NextPlainWord(instruction, word);
      IncludePicture(word, fieldReader);
      return true;
    }
    if (keyword == "DATABASE") {
      // The rest is read only so its switches are recorded for DatabaseField.
      CollectRest(instruction, false, false);
      DatabaseField(instruction, fieldReader);
      return true;
    }
    if (keyword == "PRIVATE") {
      NextPlainWord(instruction, word);
      std::string command = kor::UpperCase1252(word);
      // Only one signature word is skipped.
      if (command == "$$KC" || command == "KORHAUG") {
        NextPlainWord(instruction, word);
        command = kor::UpperCase1252(word);
      }
      PrivateCommand(command, instruction, fieldReader);
      return true;
    }
    // Without a data object a text form field has no value of its own: the
    // text typed into the form stays.
    if (keyword == "FORMTEXT" && !DataObject()) return true;
    std::string text;
    if (!ComputeDirectWord(keyword, instruction, text)) {
      kor::Variant value;
      if (keyword == "FILLIN") {
        // FILLIN looks up a name made from the field's number.
        value = LookupValue(FillInName(fieldReader.Number));
      } else if (keyword == "=") {
        if (!FormulaValue(instruction, value)) {
          // Never the figure the letter was saved with: it may be another customer's.
          WriteResult(instruction, fieldReader, RtfEscapeText(kor::kFormulaFailedText));
          return true;
        }
      } else if (keyword == "SET") {
        // Word's SET: the bookmark takes the text, and the field prints nothing.
        std::string name, held;
        NextPlainWord(instruction, name);
        // The words after the name are joined with single spaces: SET Navn "Ola" Hansen holds "Ola
        // Hansen".
        for (bool first = true; NextPlainWord(instruction, word); first = false) held += (first ? "" : " ") + word;
        if (!name.empty()) bookmarks_[kor::UpperCase1252(name)] = held;
        WriteResult(instruction, fieldReader, "");
        return true;
      } else if (keyword == "REF" || bookmarks_.count(keyword)) {
        // What this letter set, never the text the document was saved with.
        std::string name = keyword;
        if (keyword == "REF") NextPlainWord(instruction, name);
        const auto held = bookmarks_.find(kor::UpperCase1252(name));
        // An unknown bookmark leaves the field's result as it is.
        if (held == bookmarks_.end()) return true;
        value = kor::Variant(held->second);
      } else if (keyword == "MERGEFIELD") {
        NextPlainWord(instruction, word);
        value = LookupValue(word);
        const std::string first = ValueText(value);
        // A value "@Kunde" is replaced by the value of Kunde, unless that is empty or its lookup
        // throws.
        if (first.size() > 1 && first[0] == '@') {
          // A reference to another member; when that lookup fails the first value stays.
          try {
            kor::Variant second = LookupValue(first.substr(1));
            if (!second.IsEmptyOrNull()) value = second;
          } catch (const std::exception&) {
          }
        }
      } else if (!GetBuiltinValue(keyword, value) || (keyword == "DOCPROPERTY" && ValueText(value).empty())) {
        // A field this calculator cannot compute (a hyperlink, a cross-reference,
        // a table of contents, a property the document does not hold) shows
        // the result the writing program gave it.
        return true;
      }
      // The rest is read so its switches are recorded before formatting.
      CollectRest(instruction, false, false);
      // Without a date picture TIME shows the time of day.
      if (keyword == "TIME" && instruction.SwitchValue('@').empty() && value.Type() == kor::varDate) {
        const double moment = value.ToDouble();
        // Only the fraction is kept: 45000.75 becomes 0.75, a quarter to seven in the evening...
        value = kor::Variant::FromDate(moment - static_cast<double>(static_cast<int64_t>(moment)));
      }
      text = RtfEscapeText(FormatFieldValue(instruction, value));
      // A merge field's text before (\b) and after (\f) goes with a value
      // it prints, as the word processor prints it.
      if (keyword == "MERGEFIELD" && !text.empty())
        text = RtfEscapeText(instruction.SwitchValue('b')) + text + RtfEscapeText(instruction.SwitchValue('f'));
    }
    // A direct keyword's RTF, or the escaped value, replaces the result.
    WriteResult(instruction, fieldReader, text);
  } catch (const EIncludeBound& e) {
    // The reader learns once why text is missing; later fields keep their results.
    kor::Log("Felt " + keyword + ": " + e.what());
    // The reason goes into the result only for the first field that crosses a bound.
    if (!depth_->boundShown) {
      depth_->boundShown = true;
      WriteResult(instruction, fieldReader, RtfEscapeText(e.what()));
    }
  } catch (const std::exception& e) {
    // The field keeps its old result; the next field is computed.
    kor::Log("Felt " + keyword + ": " + e.what());
  }
  return true;
}

// Returns false for keywords whose text is not RTF made here.
bool TFieldCalculator::ComputeDirectWord(const std::string& keyword, IFieldInstruction& instruction,
                                         std::string& text) {
  if (keyword == "PAGE") {
    CollectRest(instruction, false, true);
    // \* roman counts in small numerals, \* ROMAN in capitals.
    if (!instruction.HasSwitchLine("*=ROMAN")) text = "\\chpgn";
    else if (instruction.SwitchValue('*') == "roman") text = "{\\pgnlcrm \\chpgn}";
    else text = "{\\pgnucrm \\chpgn}";
  } else if (keyword == "SECTION") {
    CollectRest(instruction, false, true);
    text = instruction.HasSwitchLine("*=ROMAN") ? "{\\sectnucrm \\sectnum}" : "\\sectnum";
  } else if (keyword == "NUMPAGES") {
    CollectRest(instruction, false, true);
    text = "\\numpages";
  } else if (keyword == "COMPARE") {
    text = EvaluateComparison(instruction) ? "1" : "0";
  } else if (keyword == "IF") {
    text = ChooseIfText(instruction);
  } else if (keyword == "QUOTE") {
    text = CollectRest(instruction, true, true);
  } else if (keyword == "SYMBOL") {
    text = SymbolText(instruction);
  } else if (keyword == "FORMTEXT" || keyword == "FORMCHECKBOX") {
    text = FormFieldValue(instruction, keyword == "FORMCHECKBOX");
  } else {
    return false;
  }
  return true;
}

// Reads the left word, the operator and the right word. If either side is text or empty they
// compare as text, byte by byte, and otherwise as numbers. "10 > 9" is numeric and true. "10 > a"
// compares the texts "10" and "a", where '1' sorts before 'a', so it is false. An unknown operator
// is false.
bool TFieldCalculator::EvaluateComparison(IFieldInstruction& instruction) {
  std::string word, op;
  kor::Variant left, right;
  if (NextPlainWord(instruction, word)) left = ParseFieldValue(word);
  NextPlainWord(instruction, op);
  if (NextPlainWord(instruction, word)) right = ParseFieldValue(word);
  const bool leftText = left.IsText() || left.IsEmpty();
  const bool rightText = right.IsText() || right.IsEmpty();
  int order = 0;
  if (leftText || rightText) {
    const std::string a = ValueText(left), b = ValueText(right);
    order = a < b ? -1 : a > b ? 1 : 0;
  } else {
    const double a = left.ToDouble(), b = right.ToDouble();
    order = a < b ? -1 : a > b ? 1 : 0;
  }
  if (op == "=") return order == 0;
  if (op == "<") return order < 0;
  if (op == ">") return order > 0;
  if (op == "<=") return order <= 0;
  if (op == ">=") return order >= 0;
  if (op == "<>") return order != 0;
  return false;
}

std::string TFieldCalculator::ChooseIfText(IFieldInstruction& instruction) {
  std::string word, raw;
  // When the comparison fails, the true word is read and passed over, so the next word is the
  // false one.
  if (!EvaluateComparison(instruction)) NextWord(instruction, word, false, raw);
  NextWord(instruction, word, false, raw);
  // Under a \* switch the plain word is escaped; otherwise its formatting and raw RTF are kept.
  if (!instruction.SwitchValue('*').empty()) return RtfEscapeText(word);
  std::string formatting;
  instruction.GetFormatting(formatting);
  return BalanceBraces(formatting + raw);
}

std::string TFieldCalculator::SymbolText(IFieldInstruction& instruction) {
  std::string word;
  NextPlainWord(instruction, word);
  CollectRest(instruction, false, true);
  int64_t code = 0;
  if (!ParseWhole(word, code)) throw kor::EKorError("SYMBOL: \"" + word + "\" er ikke et heltall");
  // Codes past one byte would not fit the two hexadecimal digits.
  if (code < 0 || code > 255) throw kor::EKorError("SYMBOL: tegnkoden " + word + " er utenfor 0 til 255");
  // SYMBOL 183 \f Symbol gives "{\f<index>\'b7}", where the index is the font's place in the
  // table.
  return CharInFont(FontIndex(instruction.SwitchValue('f')), static_cast<unsigned>(code));
}

std::string TFieldCalculator::FormFieldValue(IFieldInstruction& instruction, bool checkBox) {
  kor::TRef<TFldInstReader> reader = kor::MakeRef<TFldInstReader>();
  auto* source = dynamic_cast<IRTFSource*>(&instruction);
  if (source) {
    // The instruction may close groups of its own before the form field.
    for (;;) {
      reader->ReadGroup(*source);
      try {
        if (source->NextToken().Kind != rtGroupClose) break;
      } catch (const ERtfSourceEnded&) {
        break;
      }
    }
  }
  const std::string name = reader->formfield ? reader->formfield->ffname : std::string();
  const kor::Variant value = LookupValue(name);
  const bool isCheckBox = checkBox || (reader->formfield && reader->formfield->fftype == 1);
  // A check box shows character 120 of WingDings for a non-empty value and 111 for an empty one.
  if (isCheckBox) return CharInFont(FontIndex("WingDings"), ValueText(value).empty() ? 111 : 120);
  return RtfEscapeText(ValueText(value));
}

void TFieldCalculator::SetBookmark(const std::string& name, const std::string& text) {
  if (!name.empty()) bookmarks_[kor::UpperCase1252(name)] = text;
}

bool TFieldCalculator::FormulaValue(IFieldInstruction& instruction, kor::Variant& value) {
  // Formula mode is set only on this file's reader type.
  if (auto* reader = dynamic_cast<TRekursivFeltFlettar*>(&instruction)) reader->ReadFormula();
  const std::string formula = CollectRest(instruction, false, false);
  // The field language of word processors first (ROUND(x;0), SUM, MOD ...),
  // read as the merge reads it; what it does not read whole is one of the
  // program's own formulas (7\2, names).
  try {
    double number = 0;
    // EvalFieldFormula is tried first; when it does not read the formula, OwnFormulaValue
    // evaluates it.
    if (kor::EvalFieldFormula(formula, number)) {
      value = kor::Variant(number);
      return true;
    }
    value = kor::Variant(OwnFormulaValue(formula));
    return true;
  } catch (const std::exception& e) {
    kor::Log("Formel " + formula + ": " + e.what());
    // Failing returns false, and ComputeWord then writes kFormulaFailedText.
    return false;
  }
}

double TFieldCalculator::OwnFormulaValue(const std::string& formula) {
  kor::TExpression expression;
  expression.OnGetValue = [this](const std::string& name) {
    const std::string value = ValueText(LookupValue(name));
    // Bookmarks and table references have no value here.
    if (value.empty()) throw kor::EExpressionError("Ukjent navn i formel: " + name, name, 1);
    return value;
  };
  expression.SetText(formula);
  return expression.Evaluate();
}

std::string TFieldCalculator::FormatDateValue(const std::string& picture, const kor::Variant& value) {
  const kor::TFormatSettings& settings = kor::NorwegianFormatSettings();
  double moment = 0;
  if (value.IsText()) {
    const std::string own = ValueText(value);
    // Text is read under the Norwegian settings. Text that is not a date throws, and ComputeWord
    // then leaves the result as it was.
    if (!kor::TryTextToDateTime(own, moment, settings)) throw kor::EConvertError("\"" + own + "\" er ikke en dato");
  } else {
    moment = value.ToDouble();
  }
  return kor::FormatDateTimePicture(QuotedEscapes(picture), moment, settings);
}

std::string TFieldCalculator::FormatNumberValue(const std::string& picture, const kor::Variant& value) {
  const kor::TFormatSettings& settings = kor::NorwegianFormatSettings();
  double number = 0;
  if (value.IsText()) {
    const std::string own = ValueText(value);
    // Text is read with the Norwegian decimal separator; text that is not a number throws, as with
    // dates.
    if (!kor::TryTextToNumber(own, settings.DecimalSeparator, number))
      throw kor::EConvertError("\"" + own + "\" er ikke et tall");
  } else {
    number = value.ToDouble();
  }
  return kor::FormatNumberPicture(QuotedEscapes(picture), number, settings);
}

std::string TFieldCalculator::FormatFieldValue(IFieldInstruction& instruction, const kor::Variant& value) {
  const std::string datePicture = instruction.SwitchValue('@');
  const std::string numberPicture = instruction.SwitchValue('#');
  const std::string own = ValueText(value);
  // Empty values and empty text print nothing.
  if (value.IsEmptyOrNull() || (value.IsText() && own.empty())) return {};
  const kor::TFormatSettings& settings = kor::NorwegianFormatSettings();
  std::string result;
  if (!datePicture.empty()) {
    result = FormatDateValue(datePicture, value);
  } else if (!numberPicture.empty()) {
    result = FormatNumberValue(numberPicture, value);
  } else if (value.Type() == kor::varDate) {
    const double moment = value.ToDouble();
    // Without a picture, a moment of 1 or more prints as a short date; below 1 it has no day and
    // prints as a short time.
    result = kor::FormatDateTimePicture(moment >= 1 ? settings.ShortDateFormat : settings.ShortTimeFormat, moment,
                                        settings);
  } else if (value.IsNumeric()) {
    result = kor::FormatNumberPicture("", value.ToDouble(), settings);
  } else {
    result = own;
  }
  // When formatting gives nothing, the value's own text is printed.
  if (result.empty()) result = own;
  return result;
}

// Field number 3 gives the fixed prefix followed by "3".
std::string TFieldCalculator::FillInName(int32_t number) { return "FILLIN_jhgfjhgfjhgf_" + std::to_string(number); }

std::string TFieldCalculator::ApplyResultFormat(IFieldInstruction& instruction, TRTFFieldReader& fieldReader) {
  // MERGEFORMAT keeps the formatting in front of the old result's first word, and CHARFORMAT the
  // formatting in front of the instruction's first word.
  if (instruction.HasSwitchLine("*=MERGEFORMAT"))
    return FirstRunFormatting(fieldReader.fldrslt ? fieldReader.fldrslt->Rtf() : std::string());
  if (instruction.HasSwitchLine("*=CHARFORMAT"))
    return FirstRunFormatting(fieldReader.fldinst ? fieldReader.fldinst->Rtf() : std::string());
  return {};
}

void TFieldCalculator::WriteResult(IFieldInstruction& instruction, TRTFFieldReader& fieldReader,
                                   const std::string& text) {
  // A field without a result group receives nothing.
  if (fieldReader.fldrslt) fieldReader.fldrslt->SetRtf(BalanceBraces(ApplyResultFormat(instruction, fieldReader) + text));
}

std::string TFieldCalculator::FirstRunFormatting(const std::string& rtf) {
  kor::MemoryStream stream(rtf);
  auto tokenizer = std::make_shared<TRtfStreamtokenizer>(stream, true);
  // Without a calculator, nested fields keep their old results while one word is read.
  TRekursivFeltFlettar reader(nullptr, tokenizer);
  std::string word, raw, formatting;
  reader.ReadWord(word, raw, false);
  reader.GetFormatting(formatting);
  return formatting;
}

kor::Variant TFieldCalculator::LookupValue(const std::string& name) {
  // Every value returned is text, so numbers and dates reach the formatting code as text.
  if (!dataObject_) return kor::Variant(std::string());
  kor::Variant value = SafeMember(dataObject_, name);
  if (value.IsEmptyOrNull()) {
    try {
      // A member that gives nothing is tried as a path in the script engine.
      kor::VarGetPath(ScriptEngine, name, value);
    } catch (const std::exception&) {
      value.Clear();
    }
  }
  return kor::Variant(ValueText(value));
}

int32_t TFieldCalculator::FontIndex(const std::string& faceName) {
  if (!docHeader_ || !docHeader_->fonttbl) throw kor::EKorError("Dokumentet har ingen fonttabell");
  TFontList& fonts = docHeader_->fonttbl->Fonts();
  for (int32_t i = 0; i <= fonts.GetLastIndex(); ++i) {
    IRtfFontInfo font = fonts.GetFont(i);
    if (font && font->Name() == faceName) return i;
  }
  // A missing face is added after the last font, or at 0 when the table is empty.
  const int32_t index = fonts.GetFont(0) || fonts.GetLastIndex() > 0 ? fonts.GetLastIndex() + 1 : 0;
  fonts.AddFontInfo(index, faceName, "", 0, fnil, 0, "");
  return index;
}

// ---------------------------------------------------------------------------
// TCompatibleFieldCalculator

TCompatibleFieldCalculator::TCompatibleFieldCalculator(TRTFFileDocHeader* docHeader, bool inlinePictures,
                                                       kor::IDispatch* dataObject, TFieldDepthPtr depth)
    : TFieldCalculator(docHeader, dataObject, std::move(depth)), InlinePictures(inlinePictures) {
  // The scripts of one conversion share one time budget.
  kor::ScriptCreate(ScriptEngine).Allowance = std::make_shared<kor::TScriptAllowance>();
  // Without a data object, no globals, SQL command or named objects are set.
  if (!dataObject) return;
  kor::ScriptAddObject(ScriptEngine, "$$$$$GLOBALS", dataObject, true);
  SqlCommand = SafeMember(dataObject, "DefaultSQLCommand");
  // Object members become named objects of the script engine.
  auto* members = dynamic_cast<kor::IDispatchEx*>(dataObject);
  if (!members) return;
  try {
    kor::DISPID id = -1;
    // The enumeration stops after 100000 steps at most.
    for (int guard = 0; guard < 100000; ++guard) {
      kor::DISPID next = 0;
      if (members->GetNextDispID(0, id, next) != kor::S_OK) break;
      id = next;
      std::string name;
      if (members->GetMemberName(id, name) != kor::S_OK) continue;
      kor::Variant value;
      kor::DispGetByID(dataObject, id, value);
      // Only members that hold an object become named objects.
      if (value.Type() == kor::varDispatch && value.RawDispatch())
        kor::ScriptAddObject(ScriptEngine, name, value.RawDispatch(), false);
    }
  } catch (const std::exception&) {
    // An enumeration that fails ends quietly.
  }
}

std::unique_ptr<IFieldComputer> CreateFieldComputer(TRTFFileDocHeader* docHeader, bool inlinePictures,
                                                    kor::IDispatch* dataObject, TFieldDepthPtr depth) {
  return std::make_unique<TCompatibleFieldCalculator>(docHeader, inlinePictures, dataObject, std::move(depth));
}

std::string ComputeFieldResult(IFieldComputer& computer, const std::string& instruction,
                               const std::string& oldResult) {
  kor::MemoryStream stream("{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + oldResult + "}}");
  TRtfStreamtokenizer tokenizer(stream, true);
  // The two tokens read are the opening brace and the \field word, so ReadGroup starts inside the
  // group, as FilterToken's does.
  tokenizer.NextToken();
  tokenizer.NextToken();
  int32_t counter = 0;
  kor::TRef<TRTFFieldReader> field = TRTFFieldReader::Create(counter);
  field->ReadGroup(tokenizer);
  computer.CalculateField(*field);
  return field->fldrslt ? field->fldrslt->Rtf() : std::string();
}

bool TCompatibleFieldCalculator::GetBuiltinValue(const std::string& keyword, kor::Variant& value) {
  TInfoGroupReader* info = DocHeader() ? DocHeader()->info : nullptr;
  // A missing header, info group or time gives date 0, and a missing text gives empty text.
  auto time = [&](TRtfTime* t) { value = kor::Variant::FromDate(t ? t->AsDateTime() : 0); };
  auto text = [&](const std::string TInfoGroupReader::*member) {
    value = kor::Variant(info ? info->*member : std::string());
  };
  if (keyword == "DATE") {
    value = kor::Variant::FromDate(kor::NowDateTime());
  } else if (keyword == "TIME") {
    // The moment, as DATE's: a date picture shows its date (see ComputeWord
    // for the time of day without one).
    value = kor::Variant::FromDate(kor::NowDateTime());
  } else if (keyword == "CREATEDATE") {
    time(info ? info->creatim : nullptr);
  } else if (keyword == "SAVEDATE") {
    time(info ? info->revtim : nullptr);
  } else if (keyword == "PRINTDATE") {
    time(info ? info->printim : nullptr);
  } else if (keyword == "AUTHOR") {
    text(&TInfoGroupReader::author);
  } else if (keyword == "COMMENTS") {
    text(&TInfoGroupReader::comment);
  } else if (keyword == "KEYWORDS") {
    text(&TInfoGroupReader::keywords);
  } else if (keyword == "SUBJECT") {
    text(&TInfoGroupReader::subject);
  } else if (keyword == "TITLE") {
    text(&TInfoGroupReader::title);
  } else if (keyword == "DOCPROPERTY") {
    text(&TInfoGroupReader::doccomm);
  } else {
    return false;
  }
  return true;
}

void TCompatibleFieldCalculator::UserPropertiesRead() {
  // The property is looked up; nothing is done with it.
  if (DocHeader() && DocHeader()->userprops) (void)DocHeader()->userprops->ValueOf("ExecSQL");
}

}  // namespace pagrin
