#pragma once
// Downloading a new version of the program from the maker's server. The
// server speaks HTTPS only and its certificate is verified. Nothing that is
// downloaded is ever run: the installer is checked against the SHA-256
// published beside it (remote path + ".sha256"), kept in the user's documents
// folder and announced; the user installs it outside the program.
#include <QDialog>
#include <QLabel>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "library/core/KorError.h"

namespace app {

KOR_ERROR_CLASS(EDownloadError, kor::EKorError);

// a × 10,000,000 + b × 100,000 + c × 1,000 + d for the version "a.b.c.d";
// a missing part counts 0.
std::int64_t VersionNumber(std::string_view version);

// The certificates the download client trusts, as a PEM file; empty (the
// default) means the system's store. Tests trust their own server this way.
void SetTrustedCertificates(std::string pemFile);
const std::string& TrustedCertificates();

// GET of https://host + path into `fileName`, through a temporary file beside
// it that is renamed only when the transfer is complete: a broken transfer
// leaves no file. `onWork` gets the byte count so far. Throws EDownloadError.
void HttpsGet(const std::string& host, const std::string& path, const std::string& fileName,
              const std::function<void(std::int64_t)>& onWork);

// The SHA-256 of a file's contents, as 64 lower-case hex digits.
std::string FileSha256(const std::string& fileName);
// The first 64 hex digits of a published checksum text (lower case), or ""
// when it holds none at its start.
std::string PublishedSha256(std::string_view text);

// The transfer window: its host label and byte count.
class TProgressForm : public QDialog {
 public:
  explicit TProgressForm(QWidget* owner = nullptr);
  QLabel* laHost;
  QLabel* laCount;
};

class TKorWebInstaller {
 public:
  std::string LocalPathname;   // the installer on this machine
  std::string RemotePathname;  // its path on the server, beginning with "/"
  std::string Hostname;

  // Compares the server's version with the program's and downloads a newer
  // one; every failure is shown in an error box.
  void Update();
  // The server's version (first line of the ".ver" file beside the
  // installer), read once; "0000" when it cannot be read.
  std::string GetRemoteVersion();
  // The server's version when it is newer than the program's, else "".
  std::string GetNewerVersion();
  static bool IsNewer(std::string_view local, std::string_view remote);
  // Quiet transfers show no window. A transfer that is not quiet is an
  // installer: it must match its published checksum and is announced.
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
