/*
 * Turns an options text and an RTF stream into a PDF file. LoadConversionOptions splits the text
 * into (section, line) pairs, and the Read* functions take the embed names, strategy bits,
 * substitutions and field permissions from them. BuildRtfChain stacks tokenizer, header filter and
 * field merger over the stream, and ConvertToPdf opens the printer, renders the pages and returns
 * the file before it is put in place. WritePdf runs these steps in that order once the stream is
 * shown to open with "{\rtf". TDocumentEnd scans raw bytes for the brace that closes the outermost
 * group, so ReadRtfDocument can stop reading there.
 */
#include "pdf/lib/PagrinConvert.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "pdf/layout/DocPager.h"
#include "pdf/fields/FeltFlettar.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "pdf/print/PDFPrinters.h"
#include "pdf/source/RtfFile.h"
#include "library/text/Win1252.h"

namespace pagrin {

namespace {

// Only blanks and tabs are dropped; other control bytes stay part of the text.
std::string Trim(const std::string& text) { return kor::TrimChars(text, " \t"); }

// Not the INI engine's matching: blanks and tabs count inside a name, only its ends' are dropped, and "_" is no blank.
bool SameName(const std::string& a, const std::string& b) {
  // Both sides are trimmed and upper-cased as Windows-1252, so " fonts " matches "FONTS".
  return kor::UpperCase1252(Trim(a)) == kor::UpperCase1252(Trim(b));
}

}  // namespace

// Lines are scanned in file order and the first match wins; lines without "=" are passed over, and
// the value is everything after the first "=", untrimmed, so "Fonts = Arial" gives " Arial".
std::string TConversionOptions::Value(const std::string& section, const std::string& key) const {
  for (const auto& [name, line] : lines) {
    if (!SameName(name, section)) continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameName(line.substr(0, eq), key)) return line.substr(eq + 1);
  }
  return "";
}

// Every line of the section that holds an "=" is kept whole, key included, in file order.
std::vector<std::string> TConversionOptions::SectionLines(const std::string& section) const {
  std::vector<std::string> result;
  for (const auto& [name, line] : lines)
    if (SameName(name, section) && line.find('=') != std::string::npos) result.push_back(line);
  return result;
}

// Lines before any section header belong to the section with an empty name; a null text gives no
// lines.
TConversionOptions LoadConversionOptions(const char* text) {
  TConversionOptions options;
  if (!text) return options;
  std::string section;
  const std::string all(text);
  size_t at = 0;
  while (at <= all.size()) {
    size_t end = all.find_first_of("\r\n", at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    const std::string trimmed = Trim(line);
    // "[]" opens a section with an empty name; other non-blank lines are stored as written,
    // untrimmed, and blank lines are dropped.
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']')
      section = trimmed.substr(1, trimmed.size() - 2);
    else if (!trimmed.empty())
      options.lines.emplace_back(section, line);
    if (end >= all.size()) break;
    // CR LF counts as one line break, and a lone CR or LF as one each, so "a\r\rb" holds an empty
    // line between a and b.
    at = end + (all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n' ? 2 : 1);
  }
  return options;
}

std::string ReadEmbedFonts(const TConversionOptions& options) { return options.Value("EmbedFonts", "Fonts"); }

uint8_t ReadFontStrategy(const TConversionOptions& options) {
  // Each word is searched as a substring of the upper-cased value, so "NoBuiltins, TrueTypeSubst"
  // gives 1 | 16 = 17; unknown words are ignored.
  const std::string value = kor::UpperCase1252(options.Value("FontStrategy", "Options"));
  static const std::pair<const char*, uint8_t> kWords[] = {
      {"NOBUILTINS", 1}, {"EXTBUILTINS", 2}, {"BUILTINSBYFAMILY", 4}, {"NOTRUETYPE", 8}, {"TRUETYPESUBST", 16}};
  uint8_t flags = 0;
  for (const auto& [word, bit] : kWords)
    if (value.find(word) != std::string::npos) flags |= bit;
  return flags;
}

std::vector<std::string> ReadFontSubst(const TConversionOptions& options) {
  return options.SectionLines("FontSubst");
}

// Any byte up to and including a blank counts as a separator, like a comma. Inside quotes a
// doubled quote gives one quote, and a quote that never closes runs to the end of the text. After
// a closing quote the next bytes start a new item: "a"b gives a and b, and "" gives one empty
// item.
std::vector<std::string> SplitCommaText(const std::string& text) {
  std::vector<std::string> items;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || static_cast<unsigned char>(text[i]) <= ' ')) ++i;
    if (i >= text.size()) break;
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ') item += text[i++];
    }
    items.push_back(item);
  }
  return items;
}

TFieldPermissions ReadFieldPermissions(const TConversionOptions& options) {
  TFieldPermissions permissions;
  // Only a value of exactly "1" after trimming grants the permission; "yes" or "2" leave it off.
  permissions.scripts = Trim(options.Value("Fields", "Scripts")) == "1";
  permissions.database = Trim(options.Value("Fields", "Database")) == "1";
  return permissions;
}

IRTFSourcePtr BuildRtfChain(kor::Stream& rtf, const TFieldPermissions& permissions) {
  // The rest of the stream is read ahead for the bookmarks and the position then restored, so the
  // tokenizer starts where the caller left the stream; the stream must be able to seek back.
  const int64_t at = rtf.Position();
  const std::string ahead = rtf.ReadRest();
  rtf.SetPosition(at);
  auto tokenizer = std::make_shared<TRtfStreamtokenizer>(rtf, true);
  auto header = std::make_shared<TRTFFileHeaderFilter>(tokenizer);
  // A conversion has no data object: names look up as empty text.
  auto fields = std::make_shared<TFeltFlettar>(header, true, header->DocHeader(), nullptr);
  fields->Calculator->AllowScripts = permissions.scripts;
  fields->Calculator->AllowDatabase = permissions.database;
  fields->PresetBookmarks(ahead);
  HookUserProps(fields);
  return fields;
}

void RenderDocument(IRTFSource& chain, TPDFPrinter& printer) {
  TTextDocument document;
  ReadDocument(chain, nullptr, document);
  TPageset pages;
  TPDFGraphicsState& state = printer.GraphicsState();
  document.Paginate(state, pages);
  for (int32_t i = 0; i < pages.Count(); ++i) {
    TPageDesc& page = pages.Page(i);
    // NewPage comes only before the second and later pages; each page gets its own size before it
    // is drawn at the origin.
    if (i > 0) printer.NewPage();
    state.SetPageSize(page.GetWidth(), page.GetHeight());
    state.DrawGraphic(0, 0, &page);
  }
}

std::unique_ptr<TReplacingFileStream> ConvertToPdf(IRTFSource& chain, const std::string& pdfFileName,
                                                   const std::string& embedFonts,
                                                   const std::vector<std::string>& substitutions, uint8_t strategy) {
  TPDFPrinter printer;
  printer.fontStrategy = strategy;
  printer.embedNames = SplitCommaText(embedFonts);
  // Only a failure to open becomes EPdfNotWritable; errors while rendering pass through as they
  // are.
  try {
    printer.Open(pdfFileName);
  } catch (const std::exception& e) {
    throw EPdfNotWritable(e.what());
  }
  printer.fontSubstitutions = substitutions;
  printer.BeginDoc();
  RenderDocument(chain, printer);
  printer.EndDoc();
  return printer.Close();
}

namespace {

// Plain text or other bytes would be read as the body of a document and
// "convert" to a page of their letters: RTF opens with "{" and "\\rtf".
void CheckRtfStart(kor::Stream& rtf) {
  TRtfStreamtokenizer tokens(rtf, true);
  const bool group = tokens.NextToken().Kind == rtGroupOpen;
  const TRTFSymbolDescriptor& second = tokens.NextToken();
  // Both tokens must match: a group opening, then the control word rtf.
  if (!group || second.Kind != rtWord || second.ControlWordName() != "rtf")
    throw kor::EKorError("Ingen RTF: dokumentet begynner ikke med {\\rtf");
}

}  // namespace

void ConvertStreamToPdf(kor::Stream& rtf, const std::string& pdfFileName, const char* options) {
  // Commit runs only when WritePdf returns; a throw leaves nothing put in place.
  WritePdf(rtf, pdfFileName, options)->Commit();
}

std::unique_ptr<TReplacingFileStream> WritePdf(kor::Stream& rtf, const std::string& pdfFileName, const char* options) {
  // The stream is checked before any option is parsed, so text that is not RTF fails without a
  // printer being made.
  CheckRtfStart(rtf);
  const TConversionOptions values = LoadConversionOptions(options);
  const std::string embed = ReadEmbedFonts(values);
  const uint8_t strategy = ReadFontStrategy(values);
  const std::vector<std::string> substitutions = ReadFontSubst(values);
  IRTFSourcePtr chain = BuildRtfChain(rtf, ReadFieldPermissions(values));
  return ConvertToPdf(*chain, pdfFileName, embed, substitutions, strategy);
}

namespace {

// Finds the end of an RTF document in its bytes as they come, chunk by
// chunk, with the tokenizer's reading of control words: a word's letters,
// an optional "-" and digits, and a blank, LF or CR LF that ends it; "\bin"
// without digits takes one byte.
class TDocumentEnd {
 public:
  // How many bytes of `chunk` belong to the document when it ends in it,
  // npos when it goes on.
  size_t Feed(std::string_view chunk) {
    size_t i = 0;
    while (i < chunk.size()) {
      const char c = chunk[i];
      switch (state_) {
        case State::Text: {
          // Only braces and backslashes change the state; a closing brace at depth 0 (one before
          // any "{") is ignored. Example: for "{\rtf1 x}tail" the brace at index 8 brings depth to
          // 0 and Feed returns 9.
          const size_t at = chunk.find_first_of("{}\\", i);
          if (at == std::string_view::npos) return std::string_view::npos;
          i = at + 1;
          if (chunk[at] == '\\') {
            state_ = State::Escape;
          } else if (chunk[at] == '{') {
            ++depth_;
          } else if (depth_ > 0 && --depth_ == 0) {
            return i;
          }
          continue;
        }
        // A letter starts a control word, "\'" skips its two hex digits, and any other escaped
        // byte, such as "\{", goes back to text without counting as a brace.
        case State::Escape:
          ++i;
          if (IsLetter(c)) {
            letters_ = 1;
            bin_ = c == 'b';
            negative_ = hasParam_ = false;
            param_ = 0;
            state_ = State::Word;
          } else {
            skip_ = c == '\'' ? 2 : 0;
            state_ = skip_ > 0 ? State::Skip : State::Text;
          }
          continue;
        case State::Word:
          if (IsLetter(c) && !hasParam_ && !negative_) {
            // bin_ stays true only for b, i, n in that order; EndWord also needs exactly three
            // letters, so "\bind" is no \bin.
            bin_ = bin_ && ((letters_ == 1 && c == 'i') || (letters_ == 2 && c == 'n'));
            ++letters_;
            ++i;
            continue;
          }
          if (c == '-' && !hasParam_ && !negative_) {
            negative_ = true;
            ++i;
            continue;
          }
          if (c >= '0' && c <= '9') {
            hasParam_ = true;
            // The parameter is capped at 2147483647 so a long run of digits cannot overflow.
            param_ = std::min<int64_t>(param_ * 10 + (c - '0'), 2147483647);
            ++i;
            continue;
          }
          EndWord(c, i);
          continue;
        case State::AfterCr:
          if (c == '\n') ++i;
          StartBinary();
          continue;
        case State::Skip: {
          // The skip may reach past this chunk; skip_ carries the rest into the next Feed.
          const size_t n = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(chunk.size() - i)));
          i += n;
          skip_ -= static_cast<int64_t>(n);
          if (skip_ == 0) state_ = State::Text;
          continue;
        }
      }
    }
    return std::string_view::npos;
  }

 private:
  enum class State { Text, Escape, Word, AfterCr, Skip };

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // The word ends at `c`: a blank or a line end is its own, any other byte
  // is read again as text (or, after \bin, is the data's first byte).
  void EndWord(char c, size_t& i) {
    const bool bin = bin_ && letters_ == 3;
    if (c == ' ' || c == '\n' || c == '\r') ++i;
    if (!bin) {
      state_ = State::Text;
      return;
    }
    // "\bin" without digits skips 1 byte, and a zero or negative parameter skips none; "\bin5 "
    // eats the blank and skips the next 5 bytes.
    const int64_t count = hasParam_ ? (negative_ ? -param_ : param_) : 1;
    skip_ = count > 0 ? count : 0;
    // After a CR the LF may come in the next chunk, so AfterCr waits for it before the binary
    // bytes start.
    if (c == '\r')
      state_ = State::AfterCr;
    else
      StartBinary();
  }
  void StartBinary() { state_ = skip_ > 0 ? State::Skip : State::Text; }

  State state_ = State::Text;
  // Brace depth and every partial state last across Feed calls, so a word or skip split between
  // chunks is read as one.
  int64_t depth_ = 0;
  size_t letters_ = 0;
  bool bin_ = false, negative_ = false, hasParam_ = false;
  int64_t param_ = 0, skip_ = 0;
};

}  // namespace

std::string ReadRtfDocument(kor::Stream& stream, size_t limit) {
  TDocumentEnd end;
  std::string document;
  char chunk[16384];
  for (;;) {
    // At most one byte past `limit` is asked for, so a document that reaches the limit without
    // closing is caught; n == 0 means the stream ended and returns what it held.
    const size_t n = stream.Read(chunk, std::min(sizeof chunk, limit - document.size() + 1));
    if (n == 0) return document;
    const size_t kept = end.Feed(std::string_view(chunk, n));
    if (kept != std::string_view::npos) return document.append(chunk, kept);
    // Thrown only when this chunk did not close the document; the message gives the limit in whole
    // megabytes (limit >> 20).
    if (n > limit - document.size())
      throw ERtfStreamTooLong("RTF-dokumentet i str\xF8mmen er ikke avsluttet etter " + std::to_string(limit >> 20) +
                              " MB");
    document.append(chunk, n);
  }
}

// A fresh scanner reads the whole text as one chunk.
bool RtfDocumentCloses(std::string_view rtf) { return TDocumentEnd().Feed(rtf) != std::string_view::npos; }

std::vector<std::string> HostCommandLine() {
  std::vector<std::string> args;
  std::string all;
  try {
    all = kor::ReadRegularFile("/proc/self/cmdline");
  } catch (const std::exception&) {
    return args;
  }
  // Each argument ends with a zero byte; the first is the program.
  std::size_t at = all.find('\0');
  // Empty arguments between two zero bytes are kept as empty strings; a trailing zero byte ends
  // the loop.
  while (at != std::string::npos && at + 1 < all.size()) {
    const std::size_t end = all.find('\0', at + 1);
    args.push_back(all.substr(at + 1, (end == std::string::npos ? all.size() : end) - at - 1));
    at = end;
  }
  return args;
}

std::string ParentFolder(const std::string& path) {
  if (path.empty()) return "";
  // The path is made absolute and normalized first, so a relative name resolves against the
  // current folder.
  std::string full = std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  const size_t slash = full.rfind('/');
  // "/usr/lib" gives "/usr/", "/usr" gives "/", and "/" gives an empty string.
  if (slash == std::string::npos || slash == 0) return slash == 0 && full.size() > 1 ? "/" : "";
  return full.substr(0, slash + 1);
}

void InitLibraryDataDir() {
  std::string dir = kor::GetCmdLineOption("/path=");
  kor::CheckDataDir(dir);
  const std::string exeDir = kor::GetExeDir();
  const std::string base = kor::GetExeBaseName();
  // For a host named VARNIS (in any case) the dir file is varnisw.dir in the folder above the
  // program's; otherwise it is the base name plus ".dir" beside the program.
  const std::string dirFile = kor::UpperCase1252(base) == "VARNIS" ? ParentFolder(exeDir) + "varnisw.dir"
                                                                   : exeDir + base + ".dir";
  // Each fallback is tried only while dir is still empty: the "/path=" option, then LocalPath from
  // the config file the dir file names, then the dir file's own LocalPath, and last the program's
  // folder.
  if (dir.empty()) {
    const std::string config = kor::ReadProfileString(dirFile, "Path", "LocalConfigFile", "");
    if (!config.empty() && kor::FileExists(config)) dir = kor::ReadProfileString(config, "Path", "LocalPath", "");
    kor::CheckDataDir(dir);
  }
  if (dir.empty()) {
    dir = kor::ReadProfileString(dirFile, "Path", "LocalPath", "");
    kor::CheckDataDir(dir);
  }
  if (dir.empty()) dir = exeDir;
  // Unlike the program, the library never cleans up files when it loads.
  kor::SetDataDir(kor::AddBackslash(dir));
}

}  // namespace pagrin
