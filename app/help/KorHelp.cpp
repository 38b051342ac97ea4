/*
 * Keeps every help registration in one process-wide HelpState: the help files, their topic maps in
 * registration order, the F1 event filter and the one help window. A context number becomes a
 * topic. ShowHelpTopic takes the topic and the help file from the first topic map with a non-empty
 * "HJELP" entry; without maps it takes the first help file and the topic itself. OpenHelpTopic
 * resolves the help file's name and, for an ".html" file, turns the topic into a page through the
 * program's "_help.map" and shows it with ShowHelpPage. Nothing is shown until RegisterHelpFile
 * has added a help file. ResetHelp undoes everything.
 */
#include "app/help/KorHelp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "library/files/KorIni.h"
#include "screen/panel/KorPanel.h"
#include "app/internet/KorInternet.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace app {

namespace {

// helpFiles and topicMaps grow independently, so topicMaps[i] pairs with helpFiles[i] only when
// both were found at each registration. form is a QPointer: it turns null when the self-deleting
// window is destroyed.
struct HelpState {
  std::string applicationHelpFile;
  std::vector<std::string> helpFiles;
  bool mapListCreated = false;
  std::vector<std::string> topicMaps;
  std::unique_ptr<THelpBugFixer> hook;
  QPointer<THelpForm> form;
};

HelpState& State() {
  static HelpState state;
  return state;
}

const char* const HelpContextProperty = "penvikHelpContext";

// An empty name is rejected before any resolving.
bool ExistsAsNamed(const std::string& name) { return !name.empty() && kor::FileExists(kor::ResolveFileName(name)); }

// The extension as the name is written, compared exactly.
bool IsHtmlHelp(const std::string& fileName) { return kor::ExtractFileExt(fileName) == ".html"; }

// A help file name as the help requests resolve it.
std::string ResolveHelpFile(std::string name) {
  auto& s = State();
  // An empty name falls back to the first registered help file.
  if (name.empty() && !s.helpFiles.empty()) name = s.helpFiles.front();
  // A name with a folder part ("\\" in setup files, "/" on this system).
  if (name.empty() || name.find_first_of("\\/") != std::string::npos) {
    // A name with a folder part is tried under the program folder, e.g. "..\help\x.html" gives
    // "<program folder>..\help\x.html"; when that does not exist, the name stays as given.
    std::string inProgram = kor::Utf8ToWin1252(kor::GetExeDir()) + name;
    if (ExistsAsNamed(inProgram)) name = inProgram;
  } else {
    // A plain name is looked up by LocateDataFile; the result goes back to Windows-1252.
    name = kor::Utf8ToWin1252(kor::LocateDataFile(name));
  }
  return name;
}

// The page of a topic in the program's HTML topic map: "renter#satser" gives
// "renter.htm#satser"; a topic not in the map is a page of its own name.
std::string HtmlPageOf(const std::string& topic) {
  // The program's own map, e.g. "penvik_help.map" for a program named "penvik".
  std::string mapFile = kor::LocateDataFile(kor::GetExeBaseName() + "_help.map");
  std::string value;
  if (kor::FileExists(mapFile)) {
    std::unique_ptr<kor::TKorIni> ini;
    if (kor::OpenIniFile(ini, mapFile)) {
      // The keys stand before the first section header.
      bool found = ini->TryReadString(topic, value);
      ini->Close();
      if (found && !value.empty()) {
        // For "renter#satser", field 1 is "renter" and field 2 is "satser", giving
        // "renter.htm#satser"; "avtale" has no field 2 and gives "avtale.htm".
        std::string anchor = kor::GetFieldByChar(value, 2, '#');
        return kor::GetFieldByChar(value, 1, '#') + ".htm" + (anchor.empty() ? "" : "#" + anchor);
      }
    }
  }
  // This is also the answer when the map is missing, cannot be opened, lacks the key or has an
  // empty value: topic "34" gives "34.htm".
  return topic + ".htm";
}

QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

}  // namespace

void SetApplicationHelpFile(const std::string& fileName) { State().applicationHelpFile = fileName; }
const std::string& ApplicationHelpFile() { return State().applicationHelpFile; }

void RegisterHelpFile(const std::string& helpFile, const std::string& topicMapFile) {
  auto& s = State();
  // The filter is installed once, at the first registration, even when that help file is not
  // found; without an application object it is created but not installed.
  if (!s.hook) {
    s.hook = std::make_unique<THelpBugFixer>();
    if (qApp) qApp->installEventFilter(s.hook.get());
  }
  // Only the first accepted help file becomes the application help file, and only when none was
  // set before.
  if (ExistsAsNamed(helpFile) || kor::FileExists(kor::LocateDataFile(helpFile))) {
    bool first = s.helpFiles.empty();
    s.helpFiles.push_back(helpFile);
    if (first && s.applicationHelpFile.empty()) s.applicationHelpFile = helpFile;
  }
  // A map is added even when its help file was not found, which shifts the pairing by index.
  if (!topicMapFile.empty() && kor::FileExists(kor::LocateDataFile(topicMapFile))) {
    s.mapListCreated = true;
    s.topicMaps.push_back(topicMapFile);
  }
}

bool ShowHelpContext(int context) {
  // Context 0 means "no help".
  if (context == 0) return false;
  return ShowHelpTopic(std::to_string(context));
}

bool ShowHelpTopic(const std::string& topic) {
  auto& s = State();
  if (s.helpFiles.empty()) return false;
  std::string helpFile, shown;
  if (!s.mapListCreated) {
    helpFile = s.helpFiles.front();
    // Without maps the topic is the context number as text, e.g. "34".
    shown = topic;
  } else {
    bool found = false;
    // Maps are searched in registration order and the first non-empty entry wins.
    for (size_t i = 0; i < s.topicMaps.size() && !found; ++i) {
      std::string value;
      if (kor::ReadIniString(kor::LocateDataFile(s.topicMaps[i]), "HJELP", topic, "", value) && !value.empty()) {
        found = true;
        shown = value;
        // A map without a help file at the same index gives an empty name; ResolveHelpFile then
        // uses the first help file.
        helpFile = i < s.helpFiles.size() ? s.helpFiles[i] : std::string();
      }
    }
    if (!found) {
      screen::ShowErrorMessage("Finner ikke hjelpeemne", topic);
      return false;
    }
  }
  // A help file not found under its given name is located in the data folder.
  if (!ExistsAsNamed(helpFile)) helpFile = kor::Utf8ToWin1252(kor::LocateDataFile(helpFile));
  return OpenHelpTopic(helpFile, shown);
}

bool ShowFieldHelp(const std::string& helpFile, int helpId) {
  // Help id 0 gives an empty topic, which OpenHelpTopic refuses.
  return OpenHelpTopic(helpFile, helpId == 0 ? std::string() : std::to_string(helpId));
}

bool OpenHelpTopic(const std::string& helpFile, const std::string& topic) {
  std::string file = ResolveHelpFile(helpFile);
  // Each of these cases returns false without creating the help window.
  if (topic.empty() || file.empty() || !ExistsAsNamed(file)) return false;
  if (IsHtmlHelp(file)) ShowHelpPage(file, HtmlPageOf(topic));
  // The help engine for other help files does not exist here; an HTML page
  // answers false, as it always did.
  return false;
}

bool ShowHelpContents() {
  auto& s = State();
  if (s.helpFiles.empty()) return false;
  std::string file = ResolveHelpFile(s.helpFiles.front());
  // An empty page makes Navigate show the help file itself.
  if (ExistsAsNamed(file) && IsHtmlHelp(file)) ShowHelpPage(file, "");
  return false;
}

// Stored as a dynamic property; 0 counts as none, because HelpContextOf skips zeros.
void SetHelpContext(QWidget* control, int context) { control->setProperty(HelpContextProperty, context); }

int HelpContextOf(const QWidget* control) {
  // The walk goes up the parent chain, and the first non-zero context wins.
  for (; control; control = control->parentWidget()) {
    int context = control->property(HelpContextProperty).toInt();
    if (context != 0) return context;
  }
  return 0;
}

bool THelpBugFixer::InsidePanel(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget())
    if (dynamic_cast<const screen::TKorPanel*>(widget)) return true;
  return false;
}

void THelpBugFixer::AppHelp(int command, int data, bool& callHelp) {
  // Other commands leave callHelp as it was.
  if (command != 1) return;
  ShowHelpContext(data);
  callHelp = false;
}

// Installed on the application, this filter sees key presses for every object, including each
// parent a key propagates to; only F1 presses are handled.
bool THelpBugFixer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
    return false;
  // A field of an input page has help of its own: its panel hands F1 to the
  // page, which shows the field's help id. The help context of the window
  // around the panel must not take the key first, nor on its way up.
  if (InsidePanel(QApplication::focusWidget())) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  int context = widget ? HelpContextOf(widget) : 0;
  if (context == 0) return false;
  bool callHelp = true;
  platform::ui::GuardEvent([&] { AppHelp(1, context, callHelp); });
  // Returning true consumes the key. If AppHelp throws before clearing callHelp, the key passes
  // on.
  return !callHelp;
}

THelpForm::THelpForm(QWidget* owner) : TKorForm(owner) {
  setWindowTitle("Korhaug Hjelp");
  // Closing destroys the window; the QPointer in the state turns null, and the next ShowHelpPage
  // creates a new window.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  resize(1073, 698);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Browser = new QTextBrowser(this);
  // The browser follows no links itself; every click goes through LinkClicked.
  Browser->setOpenLinks(false);
  layout->addWidget(Browser);
  connect(Browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { LinkClicked(url); });
}

void THelpForm::Navigate(const std::string& url) {
  std::string address = url;
  if (address.rfind("file:///", 0) == 0) address = address.substr(8);
  std::string helpFile = address, page;
  // The address splits at the first '?'; without one, the whole address is the help file.
  if (auto query = address.find('?'); query != std::string::npos) {
    helpFile = address.substr(0, query);
    page = address.substr(query + 1);
  }
  std::string file = kor::ResolveFileName(helpFile);
  std::string anchor;
  if (!page.empty()) {
    if (auto hash = page.find('#'); hash != std::string::npos) {
      // The anchor becomes UTF-8 for the URL fragment; the page part stays Windows-1252.
      anchor = kor::Win1252ToUtf8(page.substr(hash + 1));
      page = page.substr(0, hash);
    }
    // Pages are read from the help folder only.
    file = kor::ResolveFileName(kor::Utf8ToWin1252(kor::ExtractFilePath(file)) +
                                kor::ExtractFileName(kor::ResolveFileName(page)));
  }
  // Set even when the file is missing, so CurrentPage names the page that was asked for.
  currentPage_ = file + (anchor.empty() ? "" : "#" + anchor);
  if (!kor::FileExists(file)) {
    Browser->setHtml(Q("<p>Finner ikke hjelpesiden " + kor::Utf8ToWin1252(kor::ExtractFileName(file)) + "</p>"));
    return;
  }
  QUrl source = QUrl::fromLocalFile(QString::fromStdString(file));
  if (!anchor.empty()) source.setFragment(QString::fromStdString(anchor));
  Browser->setSource(source);
}

void THelpForm::LinkClicked(const QUrl& url) {
  // A relative link resolves against the shown page, so "avtale.htm#vilkar" on renter.htm stays in
  // the same folder.
  QUrl target = Browser->source().resolved(url);
  QString scheme = target.scheme().toLower();
  // Web and mail links go to the desktop opener and the browser stays on its page; links of other
  // schemes are ignored.
  if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    screen::ShellOpen(target.toString().toStdString());
  } else if (scheme == "file" || scheme.isEmpty()) {
    std::string file = target.toLocalFile().toStdString();
    currentPage_ = file + (target.hasFragment() ? "#" + target.fragment().toStdString() : "");
    Browser->setSource(target);
  }
}

void ShowHelpPage(const std::string& helpFile, const std::string& page) {
  auto& s = State();
  // The one window is reused; it is created over the main form on first use or after it was
  // closed.
  if (!s.form) {
    THelpForm* form = nullptr;
    screen::CreatePlacedForm(form, screen::MainForm());
    s.form = form;
  }
  s.form->Navigate("file:///" + kor::RemoveBackslash(helpFile) + "?" + page);
  s.form->show();
  s.form->raise();
}

THelpForm* HelpForm() { return State().form.data(); }

void ResetHelp() {
  auto& s = State();
  // Deleted directly, so no deferred deletion is pending after a reset.
  if (s.form) delete s.form.data();
  if (s.hook && qApp) qApp->removeEventFilter(s.hook.get());
  // Replacing the whole state frees the hook after its filter has been removed.
  s = HelpState{};
}

}  // namespace app
