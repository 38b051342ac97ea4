#pragma once
// Help requests of the program: help contexts from menus, buttons, fields
// and the F1 key are looked up in topic maps and shown as pages of the HTML
// help folder in our help window. Texts and file names are Windows-1252, as
// setup files give them; "\" separates folders as well as "/".
#include <QPointer>
#include <QTextBrowser>
#include <string>

#include "screen/forms/KorForm.h"

namespace app {

// The application's help file: the first help file registered when none was set.
void SetApplicationHelpFile(const std::string& fileName);
const std::string& ApplicationHelpFile();

// Adds a help file and its topic map (an INI file whose section "HJELP" maps
// help contexts to topics); either is left out when it cannot be found.
void RegisterHelpFile(const std::string& helpFile, const std::string& topicMapFile);
// Context 0 does nothing; false then.
bool ShowHelpContext(int context);
bool ShowHelpTopic(const std::string& topic);
// The F1 help of an input field: its help file and help id (0: none).
bool ShowFieldHelp(const std::string& helpFile, int helpId);
// An HTML help file shows the page of the topic from the program's
// "<program>_help.map" (topic=page#anchor), else "<topic>.htm", and answers
// false as the help engine did; other help files cannot be shown here (false).
bool OpenHelpTopic(const std::string& helpFile, const std::string& topic);
// The start page of the first registered help file.
bool ShowHelpContents();

// The help context of a control, as F1 finds it: the control's own, else the
// nearest parent's.
void SetHelpContext(QWidget* control, int context);
int HelpContextOf(const QWidget* control);

// F1 on a control with a help context shows that context's help instead of
// the toolkit's own handling; F1 on a field of a character-cell panel is left
// to the panel, whose page shows the field's help. Installed at the first
// registration.
class THelpBugFixer : public QObject {
 public:
  // Command 1 is a help context in `data`: shown here, and `callHelp` cleared.
  void AppHelp(int command, int data, bool& callHelp);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static bool InsidePanel(const QWidget* widget);
};

// The help window: one browser over the help folder. Addresses have the form
// "file:///" + help file + "?" + page: the page (with its anchor) from the help
// file's folder, or the help file itself when the page part is empty. Links to
// the web and to mail addresses leave through the desktop's opener.
class THelpForm : public screen::TKorForm {
 public:
  explicit THelpForm(QWidget* owner = nullptr);
  QTextBrowser* Browser;
  void Navigate(const std::string& url);
  // The local file shown last (UTF-8), with "#anchor" when it had one.
  const std::string& CurrentPage() const { return currentPage_; }

 private:
  void LinkClicked(const QUrl& url);
  std::string currentPage_;
};

void ShowHelpPage(const std::string& helpFile, const std::string& page);
// The help window while it exists.
THelpForm* HelpForm();

// Forgets every registration and closes the help window (tests).
void ResetHelp();

}  // namespace app
