#include "app/internet/KorInternet.h"

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "screen/forms/KorForm.h"
#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/files/KorReplace.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"
#include "platform/ui/WinHelpers.h"
#include "library/streams/Zip.h"
#include "platform/sys/Shell.h"
#include "platform/sys/VersionInfo.h"

namespace screen {

using namespace platform::ui;

namespace {

const char* const AttachmentCaption = "Sende epost med vedlegg fra Korhaug-applikasjon";
const char* const AttachmentText =
    "Filvedlegg er klargjort i utklippstavlen. Kj\xF8r 'Lim inn' kommando i epostprogrammet for \xE5 sette inn "
    "filvedlegg.\r\rKlikk OK for \xE5 g\xE5 videre for \xE5 starte epostprogrammet (evt start manuelt dersom det "
    "ikke startes automatisk)";

std::string SupportSubject(const std::string& productName, const std::string& fileVersion) {
  return "Support " + productName + " " + fileVersion;
}

void OwnProductAndVersion(std::string& productName, std::string& fileVersion) {
  platform::sys::TVersionInfo info;
  platform::sys::ReadOwnVersionInfo(info);
  productName = info.ProductName.empty() ? kor::ProperCaseName(kor::GetExeBaseName(), false) : info.ProductName;
  fileVersion = info.FileVersion;
}

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The lines of a text, as a string list takes a text: CR LF, LF or CR end a line.
std::vector<std::string> BodyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(std::move(line));
    line.clear();
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// A file name as the desktop's programs take it.
std::string DiskName(const std::string& name) { return kor::ResolveFileName(name); }

// xdg-email's code when it found no way to hand a mail over: no mail client
// is set up, and none of the ones it knows of is there.
constexpr int kNoMailClient = 3;

// The attachments copied into the user's documents folder, where the user
// finds them (the private temporary folder is emptied at logout), each whole
// or not at all; a file of the same name there stays, the copy gets a
// number. The copies' names, and why those that could not be kept were not.
struct TKept {
  std::vector<std::string> copies, left;  // left: the attachments not copied
  std::string why;                        // the first failure's reason (Windows-1252)
};

TKept KeepInDocuments(const std::vector<std::string>& files) {
  TKept kept;
  const std::string folder = kor::GetPersonalDir();
  if (!kor::ForceDirs(folder)) {
    kept.left = files;
    kept.why = "Kan ikke lage mappen " + kor::Utf8ToWin1252(folder);
    return kept;
  }
  for (const std::string& file : files) {
    const std::string name = kor::ExtractFileName(file), ext = kor::ExtractFileExt(name);
    const std::string stem = name.substr(0, name.size() - ext.size());
    std::string target = folder + name;
    for (int n = 2; kor::FileExists(target) && n < 1000; ++n) target = folder + stem + " (" + std::to_string(n) + ")" + ext;
    try {
      if (!kor::SamePath(target, file)) {
        auto source = kor::OpenFileStreamRetry(file, kor::FileMode::Read);
        kor::ReplaceFileWith(target, *source, kor::TOtherFile::Refuse);
      }
      kept.copies.push_back(target);
    } catch (const kor::EStreamError& e) {
      kept.left.push_back(file);
      if (kept.why.empty()) kept.why = e.what();
    }
  }
  return kept;
}

// What the user reads when xdg-email ended without handing the mail over,
// and where the attachments are now.
void TellMailNotHandedOver(int exitCode, const std::vector<std::string>& files) {
  std::string text = exitCode == kNoMailClient ? "Fant ingen e-postklient som kan lage en ny e-post."
                                               : "Kunne ikke starte epost klient!";
  const TKept kept = KeepInDocuments(files);
  if (!kept.copies.empty()) text += FilesIn("\n\nVedlegget er lagret i ", "\n\nVedleggene er lagret i ", kept.copies);
  if (!kept.left.empty())
    text += "\n\nKunne ikke lagre " + std::string(kept.left.size() == 1 ? "vedlegget" : "vedleggene") +
            " i dokumentmappen: " + kept.why +
            FilesIn("\nDet ligger til du logger ut i ", "\nDe ligger til du logger ut i ", kept.left);
  ShowErrorMessage(exitCode == kNoMailClient ? "E-post" : "Mailto shell error!", text);
}

// Follows xdg-email to its end while the program goes on: it may try one
// way after another for many seconds, or run on as the mail client itself.
// The mail counted as handed over when the follow began; a failure now
// takes that back.
class TMailHandOff : public QObject {
 public:
  TMailHandOff(std::unique_ptr<platform::sys::TRunningProgram> program, std::vector<std::string> files,
               TMailFailedLater failedLater)
      : QObject(QCoreApplication::instance()),
        program_(std::move(program)),
        files_(std::move(files)),
        failedLater_(std::move(failedLater)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      int code = 0;
      if (!program_->Ended(code)) return;
      timer_.stop();
      deleteLater();
      if (code == 0) return;
      platform::ui::GuardEvent([&] {
        if (failedLater_) failedLater_();
        TellMailNotHandedOver(code, files_);
      });
    });
    timer_.start(100);
  }

 private:
  std::unique_ptr<platform::sys::TRunningProgram> program_;
  std::vector<std::string> files_;
  TMailFailedLater failedLater_;
  QTimer timer_;
};

int watchMs = DefaultMailClientWatchMs;

}  // namespace

std::string FilesIn(const char* one, const char* many, const std::vector<std::string>& files) {
  std::string text = files.size() == 1 ? one : many;
  text += kor::Utf8ToWin1252(kor::ExtractFilePath(files.front())) + ":";
  for (const std::string& file : files) text += "\n" + kor::Utf8ToWin1252(kor::ExtractFileName(file));
  return text;
}

std::string SupportAddress() {
  std::string address;
  kor::ReadIniString(kor::GetUserIniName(), "Epost", "Support", DefaultSupportAddress, address);
  address = kor::TrimText(address);
  return address.empty() ? DefaultSupportAddress : address;
}

std::string UrlEncodeQueryValue(const std::string& utf8) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string MailtoUrl(const std::string& recipients, const std::string& subject, const std::string& body) {
  std::string url = "mailto:" + recipients;
  char separator = '?';
  if (!subject.empty()) {
    url += separator + std::string("subject=") + UrlEncodeQueryValue(kor::Win1252ToUtf8(subject));
    separator = '&';
  }
  // A body without a subject still opens the query with "?".
  if (!body.empty()) url += separator + std::string("body=") + UrlEncodeQueryValue(kor::Win1252ToUtf8(body));
  return url;
}

int MailClientWatchMs() { return watchMs; }

void SetMailClientWatchMs(int ms) { watchMs = ms > 0 ? ms : DefaultMailClientWatchMs; }

std::string MailArchiveName() { return kor::GetTempDir() + "Vedlegg.RenameToZip"; }

void ShellOpen(const std::string& fileOrUrl) { platform::sys::ShellOpenAndWait(fileOrUrl, false, 1); }

void MailTo(const std::string& address) { StartMailClient(address, "", nullptr, ""); }

void StartMailClient(const std::string& recipients, const std::string& subject, const std::vector<std::string>* files,
                     const std::string& body, THandedOver handedOver, TMailFailedLater failedLater) {
  std::vector<std::string> argv = {"xdg-email"};
  if (files) {
    CopyFilesToClipboard(*files);
    std::string text = AttachmentText;
    for (char& c : text)
      if (c == '\r') c = '\n';
    // The answer changes nothing: the mail client starts either way.
    ShowMessageBox(AttachmentCaption, text, ButtonSet(mbOK) | ButtonSet(mbCancel), biInformation);
    // A mail client cannot take files pasted from the clipboard as
    // attachments; xdg-email hands them over itself.
    for (const std::string& file : *files) {
      argv.push_back("--attach");
      argv.push_back(DiskName(file));
    }
  }
  argv.push_back(MailtoUrl(recipients, subject, body));
  auto program = std::make_unique<platform::sys::TRunningProgram>(argv, "");
  const std::vector<std::string> attached = files ? *files : std::vector<std::string>();
  if (!program->Started()) {
    TellMailNotHandedOver(127, attached);
    return;
  }
  // Most often it is done at once; the window paints meanwhile. One still
  // running after that has started the mail client, which may run in its
  // place until the user closes it: the mail counts as handed over, and its
  // end is followed while the program goes on.
  const auto watched = std::chrono::steady_clock::now() + std::chrono::milliseconds(MailClientWatchMs());
  int code = 0;
  while (std::chrono::steady_clock::now() < watched) {
    if (program->Ended(code)) {
      if (code != 0)
        TellMailNotHandedOver(code, attached);
      else if (handedOver)
        handedOver();
      return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  new TMailHandOff(std::move(program), attached, std::move(failedLater));
  if (handedOver) handedOver();
}

void SendMail(const std::string& addresses, const std::string& subject, const std::string& body, bool silent,
              bool zip, const std::vector<std::string>* attachments, THandedOver handedOver,
              TMailFailedLater failedLater) {
  TKorMail mail;
  std::size_t start = 0;
  while (start <= addresses.size()) {
    std::size_t end = addresses.find(';', start);
    if (end == std::string::npos) end = addresses.size();
    mail.ToAddress.push_back(addresses.substr(start, end - start));
    start = end + 1;
  }
  if (addresses.empty()) mail.ToAddress.clear();
  mail.Subject = subject;
  mail.Text = BodyLines(body);
  if (attachments) mail.Attachments = *attachments;
  mail.Zip = zip;
  mail.ShowZipProgress = !silent;
  mail.OnHandedOver = std::move(handedOver);
  mail.OnFailedLater = std::move(failedLater);
  mail.Send();
}

void SendSupportMail(const std::string& text) {
  std::string productName, fileVersion;
  OwnProductAndVersion(productName, fileVersion);
  StartMailClient(SupportAddress(), SupportSubject(productName, fileVersion), nullptr, text);
}

std::string TKorMail::Recipients() const {
  std::string result;
  for (std::size_t i = 0; i < ToAddress.size(); ++i) {
    const std::string& address = ToAddress[i];
    if (i > 0) result += ';';
    if (address.find_first_of(" ;\"") != std::string::npos)
      result += '"' + kor::ReplaceText("\"", "\"\"", address) + '"';
    else
      result += address;
  }
  return result;
}

std::vector<std::string> TKorMail::ExpandAttachments() const {
  std::vector<std::string> files;
  for (const std::string& entry : Attachments) {
    std::string folder = kor::ExtractFilePath(entry);
    for (const std::string& name : kor::FindFileNames(entry)) {
      // Hidden files are not attached by a pattern.
      if (!name.empty() && name[0] == '.') continue;
      files.push_back(folder + name);
    }
  }
  return files;
}

void TKorMail::Send() {
  std::vector<std::string> files = ExpandAttachments();
  bool haveFiles = !Attachments.empty();
  if (Zip && !files.empty()) {
    std::unique_ptr<TProgress> progress;
    if (ShowZipProgress) {
      progress = std::make_unique<TProgress>();
      progress->SetCaption("Pakker filvedlegg...");
      progress->SetMin(0);
      progress->SetMax(static_cast<int>(files.size()));
    }
    std::string archive = MailArchiveName();
    try {
      std::remove(archive.c_str());
      kor::TZip zip(archive);
      zip.Files = files;
      zip.OnProgress = [&](const std::string& name, int64_t) {
        if (progress && progress->GetText() != name) {
          progress->StepWithText(1, name);
          DelayMs(100);
        }
      };
      zip.Execute();
    } catch (const std::exception&) {
      throw EKorMailError("Kunne ikke opprette zip-fil for epostvedlegg!");
    }
    files = {archive};
  }
  std::string body;
  for (const std::string& line : Text) body += line + "\r\n";
  StartMailClient(Recipients(), Subject, haveFiles ? &files : nullptr, body, OnHandedOver, OnFailedLater);
}

TKorSupportMail::TKorSupportMail() { OwnProductAndVersion(ProductName, FileVersion); }

void TKorSupportMail::Send() {
  TKorMail mail;
  mail.ToAddress = {SupportAddress()};
  mail.Subject = SupportSubject(ProductName, FileVersion);
  mail.Text = {MailText};
  mail.Attachments = Attachments;
  mail.Zip = true;
  mail.ShowZipProgress = true;
  mail.Send();
}

}  // namespace screen
