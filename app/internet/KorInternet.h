#pragma once
// Mail goes to the user's own mail client; Penvik never sends mail itself.
// A mail becomes a "mailto:" URL handed to xdg-email; attachments travel
// beside it (each as --attach) and are also put on the clipboard as a file
// drop, optionally zipped into one file first. Files and web addresses open
// with the desktop's opener.
#include <functional>
#include <string>
#include <vector>

#include "library/core/KorError.h"

namespace screen {

KOR_ERROR_CLASS(EKorMailError, kor::EKorError);

// The maker's support mailbox: the setting "Support" in section "Epost" of
// the user's settings file, else this default.
constexpr const char* DefaultSupportAddress = "support@korhaug.no";
std::string SupportAddress();

// Opens a file or URL with the desktop's opener; a failure is not reported.
void ShellOpen(const std::string& fileOrUrl);
void MailTo(const std::string& address);
// Called once the mail counts as handed over to the mail client: xdg-email
// ended with 0, or it has run for MailClientWatchMs() without failing (the
// mail client may run in its place for the rest of the day); never when it
// failed before that, which the user is told.
using THandedOver = std::function<void()>;
// Called when a mail counted as handed over was not after all: xdg-email
// ended with an error later. It is called before the user is told.
using TMailFailedLater = std::function<void()>;
// Texts are Windows-1252. With files: they go to the clipboard and the user
// is told so before the mail client starts.
void StartMailClient(const std::string& recipients, const std::string& subject, const std::vector<std::string>* files,
                     const std::string& body, THandedOver handedOver = nullptr,
                     TMailFailedLater failedLater = nullptr);
// `addresses` separated by ";".
void SendMail(const std::string& addresses, const std::string& subject, const std::string& body, bool silent,
              bool zip, const std::vector<std::string>* attachments, THandedOver handedOver = nullptr,
              TMailFailedLater failedLater = nullptr);
void SendSupportMail(const std::string& text);

// Files of one folder as the user reads them: `one` or `many` by their
// number, the folder (Windows-1252), ":" and each file's name on a line.
std::string FilesIn(const char* one, const char* many, const std::vector<std::string>& files);

// The URL of a mail: subject and body as UTF-8 in percent codes, the
// recipients as they stand.
std::string MailtoUrl(const std::string& recipients, const std::string& subject, const std::string& body);
// Percent codes for every byte but letters, digits and "-", ".", "_", "~".
std::string UrlEncodeQueryValue(const std::string& utf8);
// The name of the zipped attachments in the private temporary folder.
std::string MailArchiveName();
// How long StartMailClient waits for xdg-email to end, in ms: its failure
// then is told at once. One that goes on longer has started the mail
// client and the mail counts as handed over; it is followed to its end
// while the program goes on, and a failure told then: "Fant ingen
// e-postklient ..." when it found no mail client, the attachments copied
// into the user's documents folder and named.
constexpr int DefaultMailClientWatchMs = 2000;
int MailClientWatchMs();
// Tests shorten the wait; 0 or less puts the default back.
void SetMailClientWatchMs(int ms);

class TKorMail {
 public:
  std::vector<std::string> ToAddress;
  std::string Subject;
  std::vector<std::string> Text;
  // File names or wildcard patterns.
  std::vector<std::string> Attachments;
  bool Zip = false;
  bool ShowZipProgress = false;
  THandedOver OnHandedOver;
  TMailFailedLater OnFailedLater;

  // Expands (and with Zip packs) the attachments, then starts the mail client.
  // Throws EKorMailError when the archive cannot be made; nothing starts then.
  void Send();
  // The recipients in delimited form: ";" between them, an address holding a
  // blank, ";" or double quote in double quotes.
  std::string Recipients() const;
  // The attachment entries expanded to plain files, in the order found.
  std::vector<std::string> ExpandAttachments() const;
};

class TKorSupportMail {
 public:
  // Product name and file version from the program's version record.
  TKorSupportMail();

  std::string ProductName;
  std::string FileVersion;
  std::string MailText;
  std::vector<std::string> Attachments;

  void Send();
};

}  // namespace screen
