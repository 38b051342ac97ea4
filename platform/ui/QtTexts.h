#pragma once
// Qt's own texts in Norwegian. Qt ships no Bokmål translation of the texts
// its widgets and dialogs show (button captions, the file dialog's tool tips,
// column headings and questions, the edit menus), so Penvik gives its own.

namespace platform::ui {

// Installs the Norwegian texts into the running application, once; later
// calls do nothing. Needs the application object. Qt's default locale
// becomes Norwegian Bokmål.
void InstallNorwegianQtTexts();

}  // namespace platform::ui
