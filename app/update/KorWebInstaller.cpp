#include "app/update/KorWebInstaller.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QVBoxLayout>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "screen/forms/KorForm.h"
#include "platform/crypto/Crypto.h"
#include "library/core/SystemError.h"
#include "library/files/KorLog.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "platform/sys/Https.h"
#include "platform/sys/VersionInfo.h"
#include "library/text/Win1252.h"

namespace app {

namespace {

std::string& TrustedPem() {
  static std::string pem;
  return pem;
}

QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// A native file name as it stands in a message text.
std::string Shown(const std::string& fileName) { return kor::Utf8ToWin1252(fileName); }

TDownloadBounds& Bounds() {
  static TDownloadBounds bounds;
  return bounds;
}

using TWait = std::function<bool(std::int64_t)>;

platform::sys::THttpsBounds TextBounds() { return {Bounds().textBytes, Bounds().textDeadline}; }
platform::sys::THttpsBounds InstallerBounds() { return {Bounds().installerBytes, Bounds().installerDeadline}; }

// One GET over HTTPS, the body handed to `sink` block by block. The sink
// answers false to stop the transfer; so does `onWait`, the user's "Avbryt".
void Transfer(const std::string& host, const std::string& path, const platform::sys::THttpsBounds& bounds,
              const std::function<bool(const char*, size_t)>& sink, const TWait& onWait) {
  if (host.empty()) throw EDownloadError("Nedlastingsserver ikke angitt");
  if (path.empty() || path[0] != '/') throw EDownloadError("Ugyldig filnavn p\xE5 serveren: " + path);
  try {
    platform::sys::HttpsGet("https://" + host + path, TrustedPem(), bounds, sink, onWait);
  } catch (const platform::sys::EHttpsCancelled& e) {
    throw EDownloadCancelled(e.what());
  } catch (const platform::sys::EHttpsMissing& e) {
    throw EDownloadMissing(e.what());
  } catch (const platform::sys::EHttpsError& e) {
    throw EDownloadError(e.what());
  }
}

// What the user reads when the file downloaded cannot be kept: the file and why.
[[noreturn]] void NotSaved(const std::string& fileName, int error) {
  throw EDownloadError("Kan ikke lagre filen " + Shown(fileName) + ": " + kor::SystemErrorText(error));
}

// A new empty file beside `fileName` that only this process writes to.
std::string TempBeside(const std::string& fileName, int& fd) {
  std::string pattern = fileName + ".XXXXXX";
  fd = mkstemp(pattern.data());
  if (fd < 0) NotSaved(fileName, errno);
  return pattern;
}

// The transfer into `temp`, the file being made for `fileName`.
void TransferToTemp(const std::string& host, const std::string& path, const platform::sys::THttpsBounds& bounds,
                    const std::string& fileName, int fd, const TWait& onWait) {
  int writeError = 0;
  try {
    Transfer(
        host, path, bounds,
        [&](const char* data, size_t size) {
          while (size > 0) {
            ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
              writeError = n < 0 ? errno : EIO;
              return false;
            }
            data += n;
            size -= static_cast<size_t>(n);
          }
          return true;
        },
        onWait);
  } catch (...) {
    ::close(fd);
    if (writeError == 0) throw;
    NotSaved(fileName, writeError);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    NotSaved(fileName, error);
  }
  if (::close(fd) != 0) NotSaved(fileName, errno);
}

void MoveIntoPlace(const std::string& temp, const std::string& fileName) {
  if (std::rename(temp.c_str(), fileName.c_str()) != 0) NotSaved(fileName, errno);
}

// A UTF-8 mark and blank lines before the version are read past; a line
// that then begins with a digit holds the version: its leading numbers
// separated by "." ("99", "99.0.0.0 beta" is 99.0.0.0), the first four of
// them, as many as a version number counts. Any other line holds none.
std::string VersionLine(const std::string& text) {
  static const std::string kUtf8Mark = "\xEF\xBB\xBF";
  std::size_t at = text.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0 ? kUtf8Mark.size() : 0;
  std::string line;
  while (at < text.size() && line.empty()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    line = kor::TrimText(text.substr(at, end - at));
    at = end + 1;
  }
  auto digit = [&](std::size_t i) { return i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); };
  std::size_t end = 0;  // past the last number taken
  for (int parts = 0; parts < 4; ++parts) {
    std::size_t i = parts == 0 ? 0 : end + 1;
    if ((parts > 0 && line[end] != '.') || !digit(i)) break;
    while (digit(i)) ++i;
    end = i;
  }
  return line.substr(0, end);
}

// A small text from the server, within the texts' bounds.
std::string GetText(const std::string& host, const std::string& path, const TWait& onWait) {
  std::string text;
  Transfer(
      host, path, TextBounds(),
      [&](const char* data, size_t size) {
        text.append(data, size);
        return true;
      },
      onWait);
  return text;
}

// A transfer without a window: the program's windows keep painting, but
// take no input that could start another transfer or close them meanwhile.
bool PaintWhileWaiting(std::int64_t) {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return true;
}

}  // namespace

void SetDownloadBounds(const TDownloadBounds& bounds) { Bounds() = bounds; }
const TDownloadBounds& DownloadBounds() { return Bounds(); }

std::int64_t VersionNumber(std::string_view version) {
  static constexpr std::int64_t weights[] = {10000000, 100000, 1000, 1};
  std::int64_t number = 0;
  for (int i = 0; i < 4; ++i) number += weights[i] * kor::TextToInt(kor::GetFieldByChar(version, i + 1, '.'));
  return number;
}

void SetTrustedCertificates(std::string pemFile) { TrustedPem() = std::move(pemFile); }
const std::string& TrustedCertificates() { return TrustedPem(); }

void HttpsGet(const std::string& host, const std::string& path, const std::string& fileName,
              const std::function<void(std::int64_t)>& onWork) {
  int fd = -1;
  std::string temp = TempBeside(fileName, fd);
  std::int64_t reported = -1;
  auto onWait = [&](std::int64_t bytes) {
    if (onWork && bytes != reported) onWork(reported = bytes);
    return true;
  };
  try {
    TransferToTemp(host, path, InstallerBounds(), fileName, fd, onWait);
    MoveIntoPlace(temp, fileName);
  } catch (...) {
    std::remove(temp.c_str());
    throw;
  }
}

std::string FileSha256(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EDownloadError("Kan ikke lese filen " + Shown(fileName));
  platform::crypto::Sha256 sha;
  char block[65536];
  while (in) {
    in.read(block, sizeof block);
    sha.Update(block, static_cast<size_t>(in.gcount()));
  }
  return sha.HexDigest();
}

std::string PublishedSha256(std::string_view text) {
  if (text.size() < 64) return {};
  std::string digest;
  for (size_t i = 0; i < 64; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return {};
    digest += static_cast<char>(std::tolower(c));
  }
  // 64 digits followed by more of them is no SHA-256.
  if (text.size() > 64 && std::isxdigit(static_cast<unsigned char>(text[64]))) return {};
  return digest;
}

TProgressForm::TProgressForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle(Q("Filoverf\xF8ring"));
  // Only "Avbryt" takes input while the transfer runs: nothing else may
  // start another transfer or close the program under it.
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  laHost = new QLabel(this);
  laCount = new QLabel(this);
  btCancel = new QPushButton("Avbryt", this);
  layout->addWidget(laHost);
  layout->addWidget(laCount);
  layout->addWidget(btCancel, 0, Qt::AlignHCenter);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(this, &QDialog::rejected, this, [this] { cancelled_ = true; });
}

bool TKorWebInstaller::IsNewer(std::string_view local, std::string_view remote) {
  return VersionNumber(remote) > VersionNumber(local);
}

std::string TKorWebInstaller::GetRemoteVersion(TFailureReport report) {
  if (!remoteVersion_.empty()) return remoteVersion_;
  if (RemotePathname.empty()) throw EDownloadError("RemotePath ikke angitt!");
  std::string remoteFile = kor::SetFileExt(RemotePathname, ".ver");
  std::string version;
  try {
    // Without a local name the version text goes to a temporary file of its
    // own, which is removed once read, whatever came of it.
    struct TTempFile {
      std::string name;
      ~TTempFile() {
        if (!name.empty()) std::remove(name.c_str());
      }
    } temp;
    if (LocalPathname.empty()) temp.name = kor::NewTempFileName();
    std::string localFile = LocalPathname.empty() ? temp.name : kor::SetFileExt(LocalPathname, ".ver");
    Download(remoteFile, localFile, true);
    std::ifstream in(localFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    version = VersionLine(text);
    // A page in its place (a proxy's, a login, a soft "not found"), or
    // nothing at all: the server's version is unknown, which is no answer
    // that the program is the newest.
    if (version.empty())
      throw EDownloadError("Versjonsfilen https://" + Hostname + remoteFile + " inneholder ikke noe versjonsnummer");
  } catch (...) {
    // Not kept: a version that could not be read is no version, and the
    // next check tries again.
    if (report == kShowFailure)
      screen::ShowErrorMessage("Feil", kor::CurrentExceptionText());
    else
      kor::Log("Versjonssjekk: " + kor::CurrentExceptionText());
    return "0000";
  }
  remoteVersion_ = version;
  return remoteVersion_;
}

std::string TKorWebInstaller::GetNewerVersion(TFailureReport report) {
  platform::sys::TVersionInfo info;
  platform::sys::ReadOwnVersionInfo(info);
  std::string remote = GetRemoteVersion(report);
  return IsNewer(info.FileVersion, remote) ? remote : std::string();
}

void TKorWebInstaller::Download(const std::string& remotePath, const std::string& localFile, bool quiet) {
  TWait onWait = &PaintWhileWaiting;
  if (!quiet) {
    progress_ = new TProgressForm(screen::MainForm());
    if (!Hostname.empty()) progress_->laHost->setText(Q("Henter ny versjon fra " + Hostname + " ..."));
    progress_->show();
  }
  // The installer's byte count shows in the window; the checksum's transfer
  // after it is cancelled with the same button.
  auto progressWait = [this](bool count) {
    return [this, count](std::int64_t bytes) {
      if (count && progress_) progress_->laCount->setText(QString::number(bytes));
      QCoreApplication::processEvents();
      return progress_ && !progress_->Cancelled();
    };
  };
  if (!quiet) onWait = progressWait(true);
  auto closeProgress = [this] {
    if (!progress_) return;
    progress_->close();
    QCoreApplication::processEvents();
    delete progress_;
    progress_ = nullptr;
  };
  int fd = -1;
  std::string temp;
  try {
    temp = TempBeside(localFile, fd);
    TransferToTemp(Hostname, remotePath, quiet ? TextBounds() : InstallerBounds(), localFile, fd, onWait);
    if (!quiet) {
      // The installer counts only when it matches the checksum published beside it.
      std::string name = Shown(kor::ExtractFileName(localFile));
      std::string published;
      try {
        published = PublishedSha256(GetText(Hostname, remotePath + ".sha256", progressWait(false)));
      } catch (const EDownloadMissing&) {
      }
      if (published.empty())
        throw EDownloadError("Kontrollsummen for " + name + " mangler p\xE5 serveren. Filen er slettet.");
      if (FileSha256(temp) != published)
        throw EDownloadError("Kontrollsummen for " + name + " stemmer ikke. Filen er slettet.");
    }
    MoveIntoPlace(temp, localFile);
  } catch (...) {
    if (!temp.empty()) std::remove(temp.c_str());
    closeProgress();
    throw;
  }
  closeProgress();
  if (!quiet) StartInstaller();
}

void TKorWebInstaller::StartInstaller() {
  std::string text = "Versjon " + GetRemoteVersion() + " er lastet ned til\n" + Shown(LocalPathname) +
                     "\n\nDen installeres utenfor programmet.";
  screen::ShowInfoMessage("Ny versjon", text);
}

void TKorWebInstaller::Update() {
  try {
    platform::sys::TVersionInfo info;
    platform::sys::ReadOwnVersionInfo(info);
    std::string folder = kor::ExtractFilePath(LocalPathname);
    if (!folder.empty()) {
      kor::ForceDirs(folder);
    } else {
      // Kept in the documents folder: the private temporary folder is emptied at logout.
      std::string documents = kor::GetPersonalDir();
      kor::ForceDirs(documents);
      std::string name = RemotePathname.substr(RemotePathname.rfind('/') + 1);
      LocalPathname = kor::JoinPath(documents, name);
    }
    std::string remote = GetRemoteVersion();
    // A version that could not be read has been told as a failure: it is
    // neither newer nor the same.
    if (!RemoteVersionRead()) return;
    if (IsNewer(info.FileVersion, remote))
      Download(RemotePathname, LocalPathname, false);
    else
      screen::ShowInfoMessage("Oppdatering un\xF8" "dvendig", "Du har den nyeste versjonen av programmet");
  } catch (const EDownloadCancelled&) {
    // The user stopped it: nothing was kept, and there is nothing to tell.
  } catch (...) {
    screen::ShowErrorMessage("Feil", kor::CurrentExceptionText());
  }
}

}  // namespace app
