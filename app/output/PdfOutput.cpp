#include "app/output/PdfOutput.h"


#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/DialogService.h"
#include "screen/forms/KorForm.h"
#include "library/core/SystemError.h"
#include "library/files/KorPaths.h"
#include "library/files/KorReplace.h"
#include "library/streams/KorZlib.h"
#include "library/text/KorText.h"
#include "app/output/UserFolders.h"
#include "library/text/Win1252.h"
#include "platform/sys/SharedLibrary.h"
#include "rtf/parse/RtfFileParser.h"

namespace penvik {

void ShowPreview(const std::string& caption, kor::Stream& stream, int jobKind) {
  auto& preview = OutputServices().ShowPreview;
  if (!preview) throw EOutputError("Forh\xE5ndsvisning er ikke tilgjengelig");
  stream.SetPosition(0);
  preview("Forh\xE5ndsvisning / " + caption, stream, jobKind);
}

std::string PdfFileName(const std::string& entryText) {
  std::string name = kor::ReplaceText(" :", " -", entryText) + ".pdf";
  std::string collapsed;
  for (char c : name)
    if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' ')) collapsed += c;
  return collapsed;
}

namespace {

// "e-post-" and the process number of the program that made the folder,
// "-" and a part of its own.
constexpr const char* kMailFolderPrefix = "e-post-";
// In a folder whose mail was handed over.
constexpr const char* kHandedOverNote = ".overlevert";

}  // namespace

std::string NewMailFolder() {
  std::string pattern = kor::GetTempDir() + kMailFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    const int why = errno;
    throw EOutputError("Kan ikke lage en mappe for e-postens vedlegg i " + kor::Utf8ToWin1252(kor::GetTempDir()) +
                       ": " + kor::SystemErrorText(why));
  }
  return pattern + "/";
}

std::string MailPdfName(const std::string& folder, const std::string& entryText) {
  return folder + kor::Win1252ToUtf8(PdfFileName(entryText));
}

void MailFolderHandedOver(const std::string& folder, bool handedOver) {
  const std::string note = folder + kHandedOverNote;
  if (!handedOver) {
    std::remove(note.c_str());
    return;
  }
  const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

void RemoveOldMailFolders() {
  const std::string temp = kor::GetTempDir();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(temp, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kMailFolderPrefix, 0) != 0 || !entry.is_directory(error) || entry.is_symlink(error)) continue;
    const std::string number = name.substr(std::strlen(kMailFolderPrefix), name.find('-', std::strlen(kMailFolderPrefix)) -
                                                                                 std::strlen(kMailFolderPrefix));
    char* end = nullptr;
    const long pid = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || pid <= 0) continue;
    // A program still running may hand its mails over yet.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    if (!std::filesystem::exists(entry.path() / kHandedOverNote, error)) continue;
    std::filesystem::remove_all(entry.path(), error);
  }
}

std::string AskPdfTarget(const std::string& entryText) {
  platform::ui::TFileDialogRequest request;
  request.caption = "Lagre \"" + entryText + "\" til PDF-fil";
  request.filter = "PDF (*.pdf)|*.PDF";
  request.fileName = kor::Win1252ToUtf8(PdfFileName(entryText));
  request.folder = PdfFolder();
  request.save = true;
  std::string target = platform::ui::Dialogs().FileDialog(nullptr, request);
  if (target.empty()) throw EOutputError("Lagring til fil avbrudt");
  RememberPdfFolder(target);
  return target;
}

std::string PdfLibraryFileName() { return kor::GetExeDir() + "libpagrin.so"; }

TRtfFileToPdfFile LoadPdfLibrary() {
  // Loaded once per folder and kept for the rest of the run.
  static std::map<std::string, TRtfFileToPdfFile> loaded;
  std::string file = PdfLibraryFileName();
  auto known = loaded.find(file);
  if (known != loaded.end()) return known->second;
  void* symbol = platform::sys::LoadedSymbol(file, "RTFfileToPDFfile");
  if (!symbol) {
    screen::ShowErrorMessage("Kritisk feil", "Finner ikke libpagrin.so");
    throw kor::EAbort("Finner ikke libpagrin.so");
  }
  auto convert = reinterpret_cast<TRtfFileToPdfFile>(symbol);
  loaded[file] = convert;
  return convert;
}

namespace {

void WriteWhole(kor::Stream& stream, const std::string& fileName) {
  auto file = kor::OpenFileStreamRetry(fileName, kor::FileMode::Create);
  stream.SetPosition(0);
  file->CopyFrom(stream);
  file->Finish();
}

// Pagrin takes Windows-1252 names, and a user's name may hold any letter:
// Pagrin writes under a name of the temporary folder, and the PDF is put in
// the target's place from here.
std::string NameForPagrin(const std::string& fileName) {
  const std::string name = kor::Utf8ToWin1252(fileName);
  if (kor::Win1252ToUtf8(name) != fileName)
    throw EOutputError("Den midlertidige mappen har et navn PDF-biblioteket ikke kan bruke: " + name);
  return name;
}

// The document in the target's place, whole or not at all (links followed,
// modes and owner kept, an old file untouched until the new one is whole).
// Only a regular file is replaced: a FIFO would hold the window until
// someone read it, or end the program when its reader went.
void PutInPlace(kor::Stream& document, const std::string& target, const char* what) {
  try {
    kor::ReplaceFileWith(target, document, kor::TOtherFile::Refuse);
  } catch (const kor::EStreamError& e) {
    throw EOutputError(std::string(what) + " kunne ikke lagres: " + e.what());
  }
}

// Why the library could not write a PDF in the temporary folder, asked of
// the folder: a file of the size a letter's PDF may take is written there
// and removed. "" when it can be.
std::string WhyNotWritableIn(const std::string& folder) {
  std::string probe = folder + "STMPXXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return kor::SystemErrorText(errno);
  static const char block[64 * 1024] = {};
  int refused = 0;
  for (int i = 0; i < 16 && refused == 0; ++i) {
    const ssize_t written = ::write(fd, block, sizeof block);
    // A write cut short sets no code: the disk took what it had room for.
    // errno then holds whatever an earlier call left.
    if (written < 0)
      refused = errno;
    else if (written != static_cast<ssize_t>(sizeof block))
      refused = ENOSPC;
  }
  if (refused == 0 && ::fsync(fd) != 0) refused = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  return refused ? kor::SystemErrorText(refused) : "";
}

// What the library's code means for the files the conversion was given.
std::string WhyNoPdf(int32_t code, const std::string& rtf, const std::string& pdf) {
  const std::string tail = " (feil " + std::to_string(code) + ")";
  switch (code) {
    case PAGRIN_ERR_PDF_NOT_WRITABLE: {
      const std::string why = WhyNotWritableIn(kor::ExtractFilePath(pdf));
      return "Kan ikke skrive til filen " + kor::Utf8ToWin1252(pdf) + (why.empty() ? "" : ": " + why) + tail;
    }
    case PAGRIN_ERR_RTF_UNREADABLE:
      return "PDF-biblioteket kan ikke lese filen " + kor::Utf8ToWin1252(rtf) + tail;
    case PAGRIN_ERR_NOT_CONVERTIBLE:
      return "dokumentet kan ikke gj\xF8res om til PDF" + tail;
    default:
      return "uventet feil i PDF-biblioteket" + tail;
  }
}

// Whether a document has text a reader prints: a letter or a digit of its
// body, headers or footers, outside pictures, field instructions and the
// destinations a reader skips, and not hidden.
class TPrintedTextFinder : public rtf::TRtfFileParser {
 public:
  void GroupOpen(rtf::TRtfTokenizer& tokenizer) override {
    hidden_.push_back(hidden_.empty() ? false : hidden_.back());
    TRtfFileParser::GroupOpen(tokenizer);
  }
  void GroupClose(rtf::TRtfTokenizer&) override {
    if (!hidden_.empty()) hidden_.pop_back();
  }
  bool HandleDestination(rtf::TRtfTokenizer& tokenizer, bool starred) override {
    if (tokenizer.IsControlWord("pict") || tokenizer.IsControlWord("nonshppict") ||
        tokenizer.IsControlWord("fldinst")) {
      rtf::SkipRtfGroup(tokenizer);
      return true;
    }
    return TRtfFileParser::HandleDestination(tokenizer, starred);
  }
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override {
    if (TRtfFileParser::HandleControl(tokenizer)) return true;
    if (!hidden_.empty() && (tokenizer.IsControlWord("v") || tokenizer.IsControlWord("deleted")))
      hidden_.back() = tokenizer.BoolParam();
    else if (!hidden_.empty() && tokenizer.IsControlWord("plain"))
      hidden_.back() = false;
    return true;
  }
  void HandleText(rtf::TRtfTokenizer& tokenizer) override {
    const unsigned char c = tokenizer.TextByte();
    if (c > ' ' && c != 0xA0 && (hidden_.empty() || !hidden_.back())) found = true;
  }
  void ReleaseDocument() override {}
  bool found = false;

 private:
  std::vector<bool> hidden_;
};

bool HasPrintedText(kor::Stream& rtf) {
  const int64_t kept = rtf.Position();
  rtf.SetPosition(0);
  TPrintedTextFinder finder;
  try {
    finder.LoadFromStream(rtf, false);
  } catch (const std::exception&) {
    // What cannot be read here is the library's to judge.
  }
  rtf.SetPosition(kept);
  return finder.found;
}

// What a page shows is in its content streams: a font entry says nothing,
// as the library writes one for every document, with text or without. The
// few filters the library writes are read here; where a page cannot be read
// (an unknown filter, damaged data) the library's answer stands.
namespace pdfscan {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }

void SkipWhite(std::string_view s, size_t& i) {
  while (i < s.size() && IsWhite(s[i])) ++i;
}

// A whole number at i, or -1.
int64_t Number(std::string_view s, size_t& i) {
  SkipWhite(s, i);
  if (i >= s.size() || s[i] < '0' || s[i] > '9') return -1;
  int64_t n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < (int64_t{1} << 40)) n = n * 10 + (s[i++] - '0');
  return n;
}

// "N G R" at i.
bool Reference(std::string_view s, size_t& i, std::pair<int64_t, int64_t>& ref) {
  ref.first = Number(s, i);
  ref.second = Number(s, i);
  SkipWhite(s, i);
  if (ref.first < 0 || ref.second < 0 || i >= s.size() || s[i] != 'R') return false;
  ++i;
  return true;
}

std::optional<std::string> Ascii85(std::string_view in) {
  std::string out;
  uint32_t group = 0;
  int count = 0;
  size_t i = in.substr(0, 2) == "<~" ? 2 : 0;
  for (; i < in.size(); ++i) {
    const char c = in[i];
    if (IsWhite(c)) continue;
    if (c == '~') break;
    if (c == 'z' && count == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') return std::nullopt;
    group = group * 85 + static_cast<uint32_t>(c - '!');
    if (++count == 5) {
      for (int k = 3; k >= 0; --k) out += static_cast<char>((group >> (8 * k)) & 0xFF);
      group = 0;
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;
  if (count > 0) {
    for (int k = count; k < 5; ++k) group = group * 85 + 84;
    for (int k = 3; k > 3 - (count - 1); --k) out += static_cast<char>((group >> (8 * k)) & 0xFF);
  }
  return out;
}

std::optional<std::string> Inflate(const std::string& in) {
  try {
    kor::MemoryStream source(in);
    return kor::InflateStream(source, true)->ReadRest();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The decoded data of object `ref`'s stream; nullopt where it cannot be read.
std::optional<std::string> StreamData(std::string_view file, std::pair<int64_t, int64_t> ref) {
  const std::string head = std::to_string(ref.first) + " " + std::to_string(ref.second) + " obj";
  size_t at = 0;
  for (;; ++at) {
    at = file.find(head, at);
    if (at == std::string_view::npos) return std::nullopt;
    if ((at == 0 || IsWhite(file[at - 1])) && (at + head.size() >= file.size() || IsWhite(file[at + head.size()]) ||
                                               IsDelimiter(file[at + head.size()])))
      break;
  }
  const size_t end = file.find("endobj", at);
  const size_t keyword = file.find("stream", at);
  if (keyword == std::string_view::npos || keyword > end) return std::nullopt;
  const std::string_view dict = file.substr(at, keyword - at);
  size_t data = keyword + 6;
  if (data < file.size() && file[data] == '\r') ++data;
  if (data < file.size() && file[data] == '\n') ++data;
  size_t stop = file.find("endstream", data);
  if (stop == std::string_view::npos) return std::nullopt;
  if (const size_t length = dict.find("/Length"); length != std::string_view::npos) {
    size_t i = length + 7;
    const int64_t n = Number(dict, i);
    size_t j = i;
    SkipWhite(dict, j);
    const bool indirect = j < dict.size() && dict[j] >= '0' && dict[j] <= '9';
    if (n >= 0 && !indirect && data + static_cast<size_t>(n) <= stop) stop = data + static_cast<size_t>(n);
  }
  std::string bytes(file.substr(data, stop - data));
  std::vector<std::string> filters;
  if (const size_t filter = dict.find("/Filter"); filter != std::string_view::npos) {
    size_t i = filter + 7;
    SkipWhite(dict, i);
    const bool list = i < dict.size() && dict[i] == '[';
    if (list) ++i;
    for (;;) {
      SkipWhite(dict, i);
      if (i >= dict.size() || dict[i] != '/') break;
      size_t e = ++i;
      while (e < dict.size() && !IsWhite(dict[e]) && !IsDelimiter(dict[e])) ++e;
      filters.emplace_back(dict.substr(i, e - i));
      i = e;
      if (!list) break;
    }
  }
  for (const std::string& f : filters) {
    std::optional<std::string> decoded;
    if (f == "ASCII85Decode" || f == "A85") decoded = Ascii85(bytes);
    else if (f == "FlateDecode" || f == "Fl") decoded = Inflate(bytes);
    if (!decoded) return std::nullopt;
    bytes = std::move(*decoded);
  }
  return bytes;
}

// Whether a content stream shows a character that is not blank: a string
// given to Tj, TJ, ' or ".
bool ContentShowsText(std::string_view s) {
  bool visible = false;  // among the operands since the last operator
  auto take = [&](const std::string& text) {
    for (unsigned char c : text)
      if (!IsWhite(static_cast<char>(c)) && c != 0xA0) visible = true;
  };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (IsWhite(c)) {
      ++i;
    } else if (c == '%') {
      while (i < s.size() && s[i] != '\r' && s[i] != '\n') ++i;
    } else if (c == '(') {
      std::string text;
      int depth = 1;
      for (++i; i < s.size(); ++i) {
        char b = s[i];
        if (b == '\\' && i + 1 < s.size()) {
          const char e = s[++i];
          if (e >= '0' && e <= '7') {
            int v = 0;
            for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k) v = v * 8 + (s[i++] - '0');
            --i;
            b = static_cast<char>(v);
          } else if (e == '\r' || e == '\n') {
            if (e == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            continue;
          } else {
            b = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
          }
        } else if (b == '(') {
          ++depth;
        } else if (b == ')' && --depth == 0) {
          ++i;
          break;
        }
        text += b;
      }
      take(text);
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
      i += 2;
    } else if (c == '>' && i + 1 < s.size() && s[i + 1] == '>') {
      i += 2;
    } else if (c == '<') {
      std::string text, digits;
      for (++i; i < s.size() && s[i] != '>'; ++i)
        if (std::isxdigit(static_cast<unsigned char>(s[i]))) digits += s[i];
      ++i;
      if (digits.size() % 2) digits += '0';
      for (size_t k = 0; k < digits.size(); k += 2) text += static_cast<char>(std::stoi(digits.substr(k, 2), nullptr, 16));
      take(text);
    } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == '>' || c == ')') {
      ++i;
    } else if (c == '/') {
      for (++i; i < s.size() && !IsWhite(s[i]) && !IsDelimiter(s[i]);) ++i;
    } else {
      const size_t from = i;
      while (i < s.size() && !IsWhite(s[i]) && !IsDelimiter(s[i])) ++i;
      const std::string_view word = s.substr(from, i - from);
      const bool number = word.find_first_not_of("0123456789.+-") == std::string_view::npos;
      if (number) continue;
      if ((word == "Tj" || word == "TJ" || word == "'" || word == "\"") && visible) return true;
      if (word == "BI") {
        // An inline picture's data may hold any bytes up to its EI.
        for (size_t e = s.find("EI", i); e != std::string_view::npos; e = s.find("EI", e + 2))
          if (IsWhite(s[e - 1]) && (e + 2 >= s.size() || IsWhite(s[e + 2]))) {
            i = e + 2;
            break;
          }
      }
      visible = false;
    }
  }
  return false;
}

}  // namespace pdfscan

// Whether any page of a PDF shows text: a string its content streams draw
// with a character that is not blank. A page whose content cannot be read
// counts as showing text.
bool ShowsText(kor::Stream& pdf) {
  pdf.SetPosition(0);
  const std::string file = pdf.ReadRest();
  const std::string_view s = file;
  for (size_t at = s.find("/Contents"); at != std::string_view::npos; at = s.find("/Contents", at + 9)) {
    size_t i = at + 9;
    pdfscan::SkipWhite(s, i);
    std::vector<std::pair<int64_t, int64_t>> refs;
    std::pair<int64_t, int64_t> ref;
    if (i < s.size() && s[i] == '[') {
      ++i;
      while (pdfscan::Reference(s, i, ref)) refs.push_back(ref);
    } else if (pdfscan::Reference(s, i, ref)) {
      refs.push_back(ref);
    }
    for (const auto& r : refs) {
      const std::optional<std::string> content = pdfscan::StreamData(s, r);
      if (!content || pdfscan::ContentShowsText(*content)) return true;
    }
  }
  return false;
}

}  // namespace

void SaveRtfOrPdf(kor::Stream& stream, const std::string& target) {
  if (kor::LowerCase1252(target).find(".pdf") == std::string::npos) {
    PutInPlace(stream, target, "RTF-filen");
    return;
  }
  TRtfFileToPdfFile convert = LoadPdfLibrary();
  const std::string rtf = kor::NewTempFileName();
  std::string pdf;
  int result = -1;
  try {
    pdf = kor::NewTempFileName();
    WriteWhole(stream, rtf);
    result = convert(NameForPagrin(rtf).c_str(), NameForPagrin(pdf).c_str(), kPdfOptions);
    if (result == 0) {
      auto made = kor::OpenFileStreamRetry(pdf, kor::FileMode::Read);
      // A page without the letter's text is no PDF of the letter, whatever
      // the library answered: it is not saved, mailed or told as done.
      if (!ShowsText(*made) && HasPrintedText(stream))
        throw EOutputError("PDF-filen kunne ikke lages: PDF-biblioteket skrev sider uten tekst, men dokumentet har tekst");
      made->SetPosition(0);
      PutInPlace(*made, target, "PDF-filen");
    }
  } catch (...) {
    std::remove(rtf.c_str());
    if (!pdf.empty()) std::remove(pdf.c_str());
    throw;
  }
  std::remove(rtf.c_str());
  std::remove(pdf.c_str());
  // The conversion failed in the temporary folder, before the user's file was touched.
  if (result != 0) throw EOutputError("PDF-filen kunne ikke lages: " + WhyNoPdf(result, rtf, pdf));
}

}  // namespace penvik
