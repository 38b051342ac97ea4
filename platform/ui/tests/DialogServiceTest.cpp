// The Qt dialog service's real dialogs as a user sees them: every label,
// button, tool tip and question in Norwegian.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/time.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/ui/DialogService.h"
#include "testsupport/qt/ModalDialogs.h"
#include "platform/ui/QtTexts.h"

// Failures show texts, not the bytes of QString.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using namespace platform::ui;
using platform::ui::testing::Answer;
using platform::ui::testing::OnNextModal;
using platform::ui::testing::ShownText;

namespace {

namespace fs = std::filesystem;

// Qt's own English words that a Norwegian dialog must not show.
const char* const kEnglish[] = {"Look in", "File name", "Files of type", "Save", "Open", "Cancel", "Yes", "No",
                                "Back", "Forward", "Parent", "Folder", "View", "Name", "Size", "Date Modified",
                                "Abort", "Retry", "Ignore", "already exists", "replace"};

// Returns each text that holds one of the English words, once for every word it holds. The
// ampersands are removed from a copy first, so a mnemonic such as "&Save" still matches "Save".
// The match is a case-sensitive substring test, so "Name" also catches "File Name". Comparing the
// result with an empty vector makes a failure print the texts that were found.
std::vector<QString> EnglishIn(const std::vector<QString>& texts) {
  std::vector<QString> found;
  for (const QString& text : texts)
    for (const char* word : kEnglish)
      if (QString(text).remove('&').contains(QLatin1String(word))) found.push_back(text);
  return found;
}

// Each test gets a new Qt dialog service and its own empty temporary folder. The file dialogs are
// pointed at that folder, so their listings hold only what the test writes into it.
struct QtDialogs : ::testing::Test {
  std::unique_ptr<DialogService> qt = MakeQtDialogService();
  fs::path folder;

  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern sits in a writable
    // string and is passed through data(). Its result, the folder it made, becomes the fixture's
    // folder.
    std::string pattern = (fs::temp_directory_path() / "penvik_dialogs_XXXXXX").string();
    folder = mkdtemp(pattern.data());
  }
  void TearDown() override {
    // Modal watching is stopped before the folder and everything the test wrote into it are
    // removed.
    platform::ui::testing::StopWatchingModals();
    fs::remove_all(folder);
  }
};

// What the file dialog shows: its labels, buttons with their tool tips, the
// headings of its detailed view and its window title.
struct FileDialogTexts {
  // Read through labelText for the dialog's own label slots, so each slot is checked for what it
  // is set to, whatever the layout.
  std::map<QFileDialog::DialogLabel, QString> labels;
  // The window title comes first. After it come the texts of the visible labels, then the text and
  // the tool tip of each visible button; empty texts are kept.
  std::vector<QString> shown;
  // The column headings of the detailed view, in column order.
  std::vector<QString> headings;
};

FileDialogTexts ReadFileDialog(QFileDialog& dialog) {
  FileDialogTexts texts;
  for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Accept,
                     QFileDialog::Reject})
    texts.labels[label] = dialog.labelText(label);
  // The title goes in first because the test compares shown.front() with the title it expects.
  texts.shown.push_back(dialog.windowTitle());
  for (QLabel* label : dialog.findChildren<QLabel*>())
    if (label->isVisible()) texts.shown.push_back(label->text());
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    if (button->isVisible()) {
      texts.shown.push_back(button->text());
      texts.shown.push_back(button->toolTip());
    }
  // The view switches to Detail only after the visible texts are read, so those texts come from
  // the view the dialog opened in.
  dialog.setViewMode(QFileDialog::Detail);
  // When the dialog has no tree view the headings stay empty, and the test's comparison with the
  // four headings fails rather than the read crashing.
  if (QTreeView* details = dialog.findChild<QTreeView*>()) {
    QAbstractItemModel* model = details->model();
    for (int c = 0; c < model->columnCount(details->rootIndex()); ++c)
      texts.headings.push_back(model->headerData(c, Qt::Horizontal).toString());
  }
  return texts;
}

}  // namespace

// The same checks are run for a save dialog and for an open dialog. Each dialog is cancelled from
// inside its modal handler, so FileDialog returns "", and the texts the handler read are checked
// after that call returns.
TEST_F(QtDialogs, TheFileDialogSpeaksNorwegian) {
  std::ofstream(folder / "sak.pvk") << "[SaveID]\n";
  struct Case {
    bool save;
    const char* accept;
    const char* title;  // the window title when the caller gives none
  } cases[] = {{true, "&Lagre", "Lagre som"}, {false, "&\xC3\x85pne", "\xC3\x85pne"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save ? "save" : "open");
    FileDialogTexts texts;
    // The handler must be registered before FileDialog is called: the dialog runs modally, and the
    // call does not return until something answers it.
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
      texts = ReadFileDialog(dialog);
      Answer(dialog, "Avbryt");
    });
    TFileDialogRequest request;
    request.folder = folder.string();
    // The filter is given as "description|pattern", with one pattern here.
    request.filter = "Penvik-sak|*.pvk";
    request.save = c.save;
    EXPECT_EQ(qt->FileDialog(nullptr, request), "");

    EXPECT_EQ(texts.labels[QFileDialog::LookIn], "S\xC3\xB8k i:");
    EXPECT_EQ(texts.labels[QFileDialog::FileName], "Fil&navn:");
    EXPECT_EQ(texts.labels[QFileDialog::FileType], "Filtype:");
    EXPECT_EQ(texts.labels[QFileDialog::Accept], QString::fromUtf8(c.accept));
    EXPECT_EQ(texts.labels[QFileDialog::Reject], "Avbryt");
    EXPECT_EQ(texts.shown.front(), QString::fromUtf8(c.title));
    // Each of these words needs only to appear somewhere among the shown texts, as a button's text
    // or its tool tip.
    for (const char* shown : {"Avbryt", "Tilbake", "Fram", "Opp en mappe", "Ny mappe", "Liste", "Detaljer"})
      EXPECT_NE(std::find(texts.shown.begin(), texts.shown.end(), QString::fromUtf8(shown)), texts.shown.end())
          << shown;
    EXPECT_EQ(EnglishIn(texts.shown), std::vector<QString>());
    // The four headings are checked in the order the detailed view shows them: name, size, type,
    // date modified.
    EXPECT_EQ(texts.headings,
              std::vector<QString>({"Navn", QString::fromUtf8("St\xC3\xB8rrelse"), "Type", "Endret"}));
  }
}

// A folder's name typed into the save dialog's name field turns its accept
// button into one that opens the folder: in Norwegian too.
TEST_F(QtDialogs, TheAcceptButtonForATypedFolderIsNorwegian) {
  fs::create_directories(folder / "mappe");
  std::vector<QString> buttons;
  OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    QLineEdit* name = nullptr;
    // The name field is found by its Qt object name among the visible line edits. When there is
    // none, the typing is skipped and the button check after the call fails instead.
    for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
      if (edit->isVisible() && edit->objectName() == "fileNameEdit") name = edit;
    if (name) {
      name->setFocus();
      QTest::keyClicks(name, "mappe");
      // Lets the dialog react to the typed folder name before the button texts are read.
      QApplication::processEvents();
    }
    for (QAbstractButton* button : dialog.findChildren<QPushButton*>())
      if (button->isVisible()) buttons.push_back(button->text());
    Answer(dialog, "Avbryt");
  });
  TFileDialogRequest request;
  request.folder = folder.string();
  request.filter = "Penvik-sak|*.pvk";
  request.save = true;
  EXPECT_EQ(qt->FileDialog(nullptr, request), "");
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), QString::fromUtf8("&\xC3\x85pne")), buttons.end());
  EXPECT_EQ(EnglishIn(buttons), std::vector<QString>());
}

// The detailed view's sizes and dates are Norwegian, whatever the machine's
// locale (the tests run under "C"): no English month names and no "bytes".
TEST_F(QtDialogs, TheDetailedViewShowsNorwegianSizesAndDates) {
  // Worked sizes: 5000 bytes is 5000 / 1024 = 4.88 KiB, and 3 * 1024 * 1024 / 2 = 1572864 bytes is
  // 1.50 MiB, both shown with a decimal comma. A folder shows no size.
  struct Case {
    const char* name;
    int bytes;  // -1: a folder
    int year, month, day, hour, minute;
    const char* size;
    const char* modified;
  } cases[] = {
      {"brev.txt", 5, 2026, 3, 1, 9, 5, "5 byte", "01.03.2026 09:05"},
      {"sak.pvk", 5000, 2025, 12, 24, 18, 30, "4,88 KiB", "24.12.2025 18:30"},
      {"stor.pdf", 3 * 1024 * 1024 / 2, 2026, 11, 30, 23, 59, "1,50 MiB", "30.11.2026 23:59"},
      {"mappe", -1, 2026, 5, 17, 12, 0, "", "17.05.2026 12:00"},
  };
  for (const Case& c : cases) {
    fs::path file = folder / c.name;
    if (c.bytes < 0)
      fs::create_directories(file);
    else
      std::ofstream(file, std::ios::binary) << std::string(static_cast<std::size_t>(c.bytes), 'x');
    // The time is built as local time, and tm_isdst = -1 lets mktime work out whether daylight
    // saving applies on that date. That way both a May date and a December date land on the
    // written clock time.
    std::tm local{};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_isdst = -1;
    // utimes takes the access time first and the modification time second; both get the same time
    // here.
    const timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(utimes(file.c_str(), times), 0) << c.name;
  }
  std::map<std::string, std::vector<std::string>> shown;  // size, date and kind by name
  OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    QTreeView* details = dialog.findChild<QTreeView*>();
    if (!details) {
      ADD_FAILURE() << "the file dialog has no detailed view";
      Answer(dialog, "Avbryt");
      return;
    }
    // The dialog reads the folder in the background.
    QAbstractItemModel* model = details->model();
    // The dialog reads the folder in the background. The test waits up to 20 seconds, in 50 ms
    // rounds of event handling, for all four entries. If the deadline passes, the rows that are
    // there are read, and the missing names fail the count check below.
    QDeadlineTimer deadline(20000);
    while (model->rowCount(details->rootIndex()) < static_cast<int>(std::size(cases)) && !deadline.hasExpired())
      QApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int r = 0; r < model->rowCount(details->rootIndex()); ++r) {
      std::vector<std::string> row;
      for (int column = 0; column < model->columnCount(details->rootIndex()); ++column)
        row.push_back(model->index(r, column, details->rootIndex()).data().toString().toStdString());
      // The model's columns are name, size, kind and date. They are stored reordered, so index 0
      // is the size, 1 the date and 2 the kind.
      shown[row[0]] = {row[1], row[3], row[2]};
    }
    Answer(dialog, "Avbryt");
  });
  TFileDialogRequest request;
  request.folder = folder.string();
  // "Alle filer|*" lets all four entries show, the .txt and .pdf files and the folder among them.
  request.filter = "Alle filer|*";
  EXPECT_EQ(qt->FileDialog(nullptr, request), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ASSERT stops this case before shown[c.name] could insert an empty vector and be read past
    // its end.
    ASSERT_EQ(shown.count(c.name), 1u);
    EXPECT_EQ(shown[c.name][0], c.size);
    EXPECT_EQ(shown[c.name][1], c.modified);
  }
  // The kind of a text file is Qt's and the system's, in Norwegian too.
  EXPECT_NE(shown["brev.txt"][2], "plain text document");
}

// Saving over a file that exists asks first, in Norwegian; "Nei" goes back to
// the dialog, "Ja" takes the name.
TEST_F(QtDialogs, TheQuestionBeforeReplacingAFileIsNorwegian) {
  std::ofstream(folder / "sak.pvk") << "[SaveID]\n";
  TFileDialogRequest request;
  request.folder = folder.string();
  // The name is filled in with the existing file, so "Lagre" aims at it and brings up the question
  // about replacing it.
  request.fileName = "sak.pvk";
  request.filter = "Penvik-sak|*.pvk";
  request.save = true;
  for (const char* answer : {"Nei", "Ja"}) {
    SCOPED_TRACE(answer);
    QString question;
    std::vector<QString> buttons;
    bool backInTheDialog = false;
    OnNextModal<QFileDialog>([&](QFileDialog& dialog) {
      // This handler is registered from inside the file dialog's handler, so it is armed only
      // while that dialog is up, and it catches the question that the click on "Lagre" brings.
      OnNextModal<QMessageBox>([&](QMessageBox& box) {
        question = box.text();
        for (QAbstractButton* button : box.buttons()) buttons.push_back(ShownText(*button));
        Answer(box, answer);
        if (QString(answer) == "Nei")
          OnNextModal<QFileDialog>([&](QFileDialog& again) {
            backInTheDialog = true;
            Answer(again, "Avbryt");
          });
      });
      Answer(dialog, "Lagre");
    });
    std::string chosen = qt->FileDialog(nullptr, request);
    EXPECT_EQ(question, "sak.pvk finnes allerede.\nVil du erstatte den?");
    // Sorted, so the check does not depend on the order the box lays out its buttons.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, std::vector<QString>({"Ja", "Nei"}));
    if (QString(answer) == "Nei") {
      EXPECT_TRUE(backInTheDialog);
      EXPECT_EQ(chosen, "");
    } else {
      EXPECT_EQ(chosen, (folder / "sak.pvk").string());
    }
  }
}

// Every kind of message box: its buttons in Norwegian, and the button
// clicked is the answer.
TEST_F(QtDialogs, MessageBoxButtonsAreNorwegian) {
  struct Case {
    TBoxType type;
    // buttons and answers pair up by index: clicking buttons[i] must make MessageBox return
    // answers[i].
    std::vector<QString> buttons;  // in the order of the answers below
    std::vector<int> answers;
  } cases[] = {
      {btOk, {"OK"}, {mbOK}},
      {btOkCancel, {"OK", "Avbryt"}, {mbOK, mbCancel}},
      {btYesNo, {"Ja", "Nei"}, {mbYes, mbNo}},
      {btYesNoCancel, {"Ja", "Nei", "Avbryt"}, {mbYes, mbNo, mbCancel}},
      {btRetryCancel, {QString::fromUtf8("Pr\xC3\xB8v igjen"), "Avbryt"}, {mbRetry, mbCancel}},
      {btAbortRetryIgnore, {"Avbryt", QString::fromUtf8("Pr\xC3\xB8v igjen"), "Ignorer"}, {mbAbort, mbRetry, mbIgnore}},
  };
  for (const Case& c : cases) {
    // One box is shown for each button, so every button gets clicked once; btYesNoCancel, for
    // example, opens three boxes.
    for (std::size_t i = 0; i < c.buttons.size(); ++i) {
      SCOPED_TRACE(c.buttons[i].toStdString() + " of box type " + std::to_string(c.type));
      std::vector<QString> shown;
      OnNextModal<QMessageBox>([&](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) shown.push_back(ShownText(*button));
        Answer(box, c.buttons[i]);
      });
      EXPECT_EQ(qt->MessageBox(nullptr, "Gjennopprette data?", "Vil du gjenopprette data?", c.type, biQuestion),
                c.answers[i]);
      std::vector<QString> expected = c.buttons;
      std::sort(shown.begin(), shown.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(shown, expected);
    }
  }
}

// A message box and the wait window show their texts as plain text, on the
// screen whatever they hold: markup shows its characters (a picture named
// in it was loaded into the box), and a text of many lines or characters is
// cut with "..." (a box of 200 lines was 2.870 pixels high).
TEST_F(QtDialogs, BoxesShowPlainTextWithinTheScreen) {
  // An empty file named in the markup; shown as plain text, the markup is printed as characters
  // and the file is not loaded.
  std::ofstream(folder / "bilde.png") << "";
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "Linje " + std::to_string(i) + "\n";
  const struct Case {
    const char* name;
    std::string text;
    QString shownStart;
  } cases[] = {
      {"markup", "<b>Fet</b> <img src=\"" + (folder / "bilde.png").string() + "\">", "<b>Fet</b> <img src="},
      {"200 lines", lines, "Linje 0\nLinje 1\n"},
      {"900.000 characters", std::string(900000, 'x'), "xxxxxxxxxx"},
  };
  // The available area of the screen is the bound that each box's size must fit within.
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // format starts at AutoText, so a box whose label is not found fails the PlainText check.
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    QSize size;
    OnNextModal<QMessageBox>([&](QMessageBox& box) {
      if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) {
        format = label->textFormat();
        text = label->text();
      }
      size = box.size();
      Answer(box, "OK");
    });
    qt->MessageBox(nullptr, "Feil!", c.text, btOk, biError);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(text.startsWith(c.shownStart)) << text.left(80).toStdString();
    // The same bound of 1503 characters holds for all three texts, the 900000-character one
    // included.
    EXPECT_LE(text.size(), 1503);
    EXPECT_LE(size.height(), screen.height());
    EXPECT_LE(size.width(), screen.width());

    // ShowWait returns with its window still open. The window is found among the visible top-level
    // widgets by its title "Vent", the caption passed here.
    qt->ShowWait("Vent", c.text, 200, 80);
    QLabel* label = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible() && window->windowTitle() == "Vent") label = window->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_LE(label->text().size(), 1503);
    // Hidden before the next case, so the search there cannot find this case's window.
    qt->HideWait();
  }
}

TEST_F(QtDialogs, ThePrintDialogsButtonsAreNorwegian) {
  std::vector<QString> shown;
  // The print dialog is caught as a plain QDialog. It is given one named printer, and a cancel
  // makes PrintDialog return false; its buttons must be exactly Avbryt and OK.
  OnNextModal<QDialog>([&](QDialog& dialog) {
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) shown.push_back(ShownText(*button));
    Answer(dialog, "Avbryt");
  });
  TPrintDialogRequest request;
  request.printers = {"Kontor"};
  EXPECT_FALSE(qt->PrintDialog(nullptr, request));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, std::vector<QString>({"Avbryt", "OK"}));
}

// The menu of the right mouse button in an edit field.
TEST_F(QtDialogs, TheEditMenuIsNorwegian) {
  // The Norwegian texts are installed before the menu is made, since the menu takes its item texts
  // when it is created.
  InstallNorwegianQtTexts();
  QLineEdit edit;
  edit.setText("1.234,50");
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  std::vector<QString> items;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) items.push_back(QString(action->text()).remove('&').section('\t', 0, 0));
  EXPECT_EQ(items, std::vector<QString>({"Angre", QString::fromUtf8("Gj\xC3\xB8r om"), "Klipp ut", "Kopier",
                                         "Lim inn", "Slett", "Merk alt"}));
}
