#pragma once
// Downloading a new version of the program from the maker's server. The
// server speaks HTTPS only and its certificate is verified. Nothing that is
// downloaded is ever run: the installer is checked against the SHA-256
// published beside it (remote path + ".sha256"), kept in the user's documents
// folder and announced; the user installs it outside the program.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "library/core/KorError.h"

namespace app {

KOR_ERROR_CLASS(EDownloadError, kor::EKorError);
// The server has no such file.
KOR_ERROR_CLASS(EDownloadMissing, EDownloadError);
// The user pressed "Avbryt".
KOR_ERROR_CLASS(EDownloadCancelled, EDownloadError);

// What each transfer of the update may take: the small texts (the version
// file and the published checksum) a few kilobytes, the installer the size
// the README names; each within its time from start to end, while the
// window keeps painting. Tests set smaller ones.
struct TDownloadBounds {
  std::int64_t textBytes = std::int64_t{8} << 10;
  std::chrono::milliseconds textDeadline = std::chrono::seconds(20);
  std::int64_t installerBytes = std::int64_t{256} << 20;
  std::chrono::milliseconds installerDeadline = std::chrono::minutes(30);
};
void SetDownloadBounds(const TDownloadBounds& bounds);
const TDownloadBounds& DownloadBounds();

// a × 10,000,000 + b × 100,000 + c × 1,000 + d for the version "a.b.c.d";
// a missing part counts 0.
std::int64_t VersionNumber(std::string_view version);

// The certificates the download client trusts, as a PEM file; empty (the
// default) means the system's store. Tests trust their own server this way.
void SetTrustedCertificates(std::string pemFile);
const std::string& TrustedCertificates();

// GET of https://host + path into `fileName`, within the installer's bounds,
// through a temporary file beside it that is renamed only when the transfer
// is complete: a broken transfer leaves no file. `onWork` gets the byte
// count so far. Throws EDownloadError.
void HttpsGet(const std::string& host, const std::string& path, const std::string& fileName,
              const std::function<void(std::int64_t)>& onWork);

// The SHA-256 of a file's contents, as 64 lower-case hex digits.
std::string FileSha256(const std::string& fileName);
// The first 64 hex digits of a published checksum text (lower case), or ""
// when it holds none at its start.
std::string PublishedSha256(std::string_view text);

// The transfer window: its host label, byte count and "Avbryt", which (as
// closing the window does) stops the transfer.
class TProgressForm : public QDialog {
 public:
  explicit TProgressForm(QWidget* owner = nullptr);
  QLabel* laHost;
  QLabel* laCount;
  QPushButton* btCancel;
  bool Cancelled() const { return cancelled_; }

 private:
  bool cancelled_ = false;
};

class TKorWebInstaller {
 public:
  std::string LocalPathname;   // the installer on this machine
  std::string RemotePathname;  // its path on the server, beginning with "/"
  std::string Hostname;

  // How a version file that cannot be fetched is told: in an error box, or
  // only in the log (the automatic check at start).
  enum TFailureReport { kShowFailure, kQuietFailure };

  // Compares the server's version with the program's and downloads a newer
  // one; every failure is shown in an error box, and nothing else follows it.
  void Update();
  // The server's version (the first line of the ".ver" file beside the
  // installer, past a UTF-8 mark and blank lines), read once. A file that
  // cannot be fetched, or whose line is no version (a page in its place, an
  // empty file), gives "0000" after its failure is told, and is fetched
  // again on the next call: RemoteVersionRead() tells a version from that.
  std::string GetRemoteVersion(TFailureReport report = kShowFailure);
  // Whether the server's version file has been read.
  bool RemoteVersionRead() const { return !remoteVersion_.empty(); }
  // The server's version when it is newer than the program's, else "".
  std::string GetNewerVersion(TFailureReport report = kShowFailure);
  static bool IsNewer(std::string_view local, std::string_view remote);
  // Quiet transfers show no window (the program's windows keep painting and
  // take no input meanwhile) and are a small text. A transfer that is not
  // quiet is an installer, in the transfer window: it must match its
  // published checksum and is announced. "Avbryt" ends it without a message.
  void Download(const std::string& remotePath, const std::string& localFile, bool quiet);
  // Tells the user where the downloaded installer is.
  void StartInstaller();

  // The transfer window while a download that is not quiet runs.
  TProgressForm* ProgressForm() const { return progress_; }

 private:
  std::string remoteVersion_;
  TProgressForm* progress_ = nullptr;
};

}  // namespace app
