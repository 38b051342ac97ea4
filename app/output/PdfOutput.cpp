#include "app/output/PdfOutput.h"


#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/ui/DialogService.h"
#include "screen/forms/KorForm.h"
#include "library/core/SystemError.h"
#include "library/files/KorPaths.h"
#include "library/files/KorReplace.h"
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

// Every text a PDF shows is drawn in a font, and every font it names has a
// /BaseFont: a PDF without one has no text on any page.
bool ShowsText(kor::Stream& pdf) {
  pdf.SetPosition(0);
  return pdf.ReadRest().find("/BaseFont") != std::string::npos;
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
