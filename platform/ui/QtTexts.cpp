#include "platform/ui/QtTexts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <cstring>

namespace platform::ui {

namespace {

// Qt looks its texts up by the class that shows them and the English text.
struct TQtText {
  const char* context;
  const char* english;
  const char* norwegian;  // UTF-8
};

// The captions of standard buttons, wherever Qt makes them (message boxes,
// button boxes, the file dialog's own questions).
constexpr TQtText kButtons[] = {
    {"QPlatformTheme", "OK", "OK"},
    {"QPlatformTheme", "Save", "Lagre"},
    {"QPlatformTheme", "Save All", "Lagre alle"},
    {"QPlatformTheme", "Open", "\u00c5pne"},
    {"QPlatformTheme", "&Yes", "&Ja"},
    {"QPlatformTheme", "Yes to &All", "Ja til &alle"},
    {"QPlatformTheme", "&No", "&Nei"},
    {"QPlatformTheme", "N&o to All", "N&ei til alle"},
    {"QPlatformTheme", "Abort", "Avbryt"},
    {"QPlatformTheme", "Retry", "Pr\u00f8v igjen"},
    {"QPlatformTheme", "Ignore", "Ignorer"},
    {"QPlatformTheme", "Close", "Lukk"},
    {"QPlatformTheme", "Cancel", "Avbryt"},
    {"QPlatformTheme", "Discard", "Forkast"},
    {"QPlatformTheme", "Don't Save", "Ikke lagre"},
    {"QPlatformTheme", "Close without Saving", "Lukk uten \u00e5 lagre"},
    {"QPlatformTheme", "Help", "Hjelp"},
    {"QPlatformTheme", "Apply", "Bruk"},
    {"QPlatformTheme", "Reset", "Tilbakestill"},
    {"QPlatformTheme", "Restore Defaults", "Gjenopprett standard"},
};

// The file dialog, besides the labels the dialog service sets: its titles,
// the tool tips and names of its parts, its menu, its questions and messages,
// and the headings of its detailed view.
constexpr TQtText kFileDialog[] = {
    {"QFileDialog", "&Choose", "&Velg"},
    {"QFileDialog", "Open", "\u00c5pne"},
    // The save dialog's accept button when the name typed is a folder.
    {"QFileDialog", "&Open", "&\u00c5pne"},
    {"QFileDialog", "Save As", "Lagre som"},
    {"QFileDialog", "Find Directory", "Finn mappe"},
    {"QFileDialog", "Directory:", "Mappe:"},
    {"QFileDialog", "Directories", "Mapper"},
    {"QFileDialog", "All Files (*)", "Alle filer (*)"},
    {"QFileDialog", "All files (*)", "Alle filer (*)"},
    {"QFileDialog", "Back", "Tilbake"},
    {"QFileDialog", "Go back", "G\u00e5 tilbake"},
    {"QFileDialog", "Forward", "Fram"},
    {"QFileDialog", "Go forward", "G\u00e5 fram"},
    {"QFileDialog", "Parent Directory", "Opp en mappe"},
    {"QFileDialog", "Go to the parent directory", "G\u00e5 til mappen over"},
    {"QFileDialog", "Create New Folder", "Ny mappe"},
    {"QFileDialog", "Create a New Folder", "Lag en ny mappe"},
    {"QFileDialog", "List View", "Liste"},
    {"QFileDialog", "Change to list view mode", "Vis filene som liste"},
    {"QFileDialog", "Detail View", "Detaljer"},
    {"QFileDialog", "Change to detail view mode", "Vis filene med detaljer"},
    {"QFileDialog", "Sidebar", "Steder"},
    {"QFileDialog", "List of places and bookmarks", "Steder og bokmerker"},
    {"QFileDialog", "Files", "Filer"},
    {"QFileDialog", "Recent Places", "Nylig brukte steder"},
    {"QFileDialog", "&Rename", "&Gi nytt navn"},
    {"QFileDialog", "&Delete", "&Slett"},
    {"QFileDialog", "Show &hidden files", "Vis &skjulte filer"},
    {"QFileDialog", "&New Folder", "&Ny mappe"},
    {"QFileDialog", "New Folder", "Ny mappe"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "%1 finnes allerede.\nVil du erstatte den?"},
    {"QFileDialog", "%1\nFile not found.\nPlease verify the correct file name was given.",
     "%1\nFinner ikke filen.\nSe etter at filnavnet er riktig."},
    {"QFileDialog", "%1\nDirectory not found.\nPlease verify the correct directory name was given.",
     "%1\nFinner ikke mappen.\nSe etter at mappenavnet er riktig."},
    {"QFileDialog", "'%1' is write protected.\nDo you want to delete it anyway?",
     "'%1' er skrivebeskyttet.\nVil du slette den likevel?"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "Vil du slette '%1'?"},
    {"QFileDialog", "Could not delete directory.", "Kunne ikke slette mappen."},
    {"QFileSystemModel", "Name", "Navn"},
    {"QFileSystemModel", "Size", "St\u00f8rrelse"},
    {"QFileSystemModel", "Type", "Type"},
    {"QFileSystemModel", "Kind", "Type"},
    {"QFileSystemModel", "Date Modified", "Endret"},
    {"QFileSystemModel", "Computer", "Datamaskin"},
    {"QFileSystemModel", "My Computer", "Datamaskin"},
    {"QFileSystemModel", "Invalid filename", "Ugyldig filnavn"},
    {"QAbstractFileIconProvider", "Drive", "Stasjon"},
    {"QAbstractFileIconProvider", "Folder", "Mappe"},
    {"QAbstractFileIconProvider", "File", "Fil"},
    {"QAbstractFileIconProvider", "Unknown", "Ukjent"},
};

// The menus that the right mouse button opens in edits and text fields.
constexpr TQtText kEditMenus[] = {
    {"QLineEdit", "&Undo", "&Angre"},
    {"QLineEdit", "&Redo", "&Gj\u00f8r om"},
    {"QLineEdit", "Cu&t", "Klipp &ut"},
    {"QLineEdit", "&Copy", "&Kopier"},
    {"QLineEdit", "&Paste", "&Lim inn"},
    {"QLineEdit", "Delete", "Slett"},
    {"QLineEdit", "Select All", "Merk alt"},
    {"QWidgetTextControl", "&Undo", "&Angre"},
    {"QWidgetTextControl", "&Redo", "&Gj\u00f8r om"},
    {"QWidgetTextControl", "Cu&t", "Klipp &ut"},
    {"QWidgetTextControl", "&Copy", "&Kopier"},
    {"QWidgetTextControl", "Copy &Link Location", "Kopier &lenke"},
    {"QWidgetTextControl", "&Paste", "&Lim inn"},
    {"QWidgetTextControl", "Delete", "Slett"},
    {"QWidgetTextControl", "Select All", "Merk alt"},
    {"QAbstractSpinBox", "&Select All", "&Merk alt"},
    {"QAbstractSpinBox", "&Step up", "&Opp"},
    {"QAbstractSpinBox", "Step &down", "&Ned"},
};

class TNorwegianTexts : public QTranslator {
 public:
  explicit TNorwegianTexts(QObject* owner) : QTranslator(owner) {}
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    (void)disambiguation;
    (void)n;
    if (!context || !sourceText) return {};
    if (const TQtText* found = Find(context, sourceText)) return QString::fromUtf8(found->norwegian);
    return {};
  }
  bool isEmpty() const override { return false; }

 private:
  template <std::size_t N>
  static const TQtText* FindIn(const TQtText (&table)[N], const char* context, const char* english) {
    for (const TQtText& text : table)
      if (std::strcmp(text.context, context) == 0 && std::strcmp(text.english, english) == 0) return &text;
    return nullptr;
  }
  static const TQtText* Find(const char* context, const char* english) {
    if (const TQtText* found = FindIn(kButtons, context, english)) return found;
    if (const TQtText* found = FindIn(kFileDialog, context, english)) return found;
    return FindIn(kEditMenus, context, english);
  }
};

}  // namespace

void InstallNorwegianQtTexts() {
  // What Qt words from the locale (the file dialog's kinds of file, names
  // of months and days) is Norwegian too, whatever the machine's locale.
  QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
  // The texts belong to the application object and go with it.
  static QPointer<TNorwegianTexts> installed;
  if (installed || !QCoreApplication::instance()) return;
  installed = new TNorwegianTexts(QCoreApplication::instance());
  QCoreApplication::installTranslator(installed);
}

}  // namespace platform::ui
