#pragma once
// Qt's own file dialog answered as a user answers it: the name field gets the
// focus, the typed keys replace its text and Enter is pressed. A question the
// dialog asks by itself (a file that exists) is answered with the mouse, and seen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "platform/ui/DialogService.h"
#include "testsupport/qt/ModalDialogs.h"

namespace screen::testing {

// What the user saw while answering the dialog (UTF-8, as shown).
struct TypedDialogSeen {
  std::string proposed;                // the name field as the dialog opened
  std::string folder;                  // the folder it opened in, without a trailing slash
  std::vector<std::string> questions;  // the dialog's own questions
};

// Opens Qt's file dialog for the request and types `keys` (Windows-1252, one
// key per character) into it. The dialog's own question is answered with the
// button showing `answer`; a dialog still open after Enter is cancelled.
inline std::string TypeIntoFileDialog(QWidget* parent, const platform::ui::TFileDialogRequest& request,
                                      const std::string& keys, TypedDialogSeen& seen, const QString& answer) {
  using platform::ui::testing::OnNextModal;
  OnNextModal<QFileDialog>([&](QFileDialog& shown) {
    QPointer<QFileDialog> dialog = &shown;
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) {
      ADD_FAILURE() << "the file dialog has no name field";
      dialog->reject();
      return;
    }
    seen.proposed = edit->text().toStdString();
    seen.folder = dialog->directory().absolutePath().toStdString();
    // The completer's list would come and go with the folder's contents and
    // could take the Enter meant for the dialog.
    edit->setCompleter(nullptr);
    QApplication::setActiveWindow(dialog);
    edit->setFocus();
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(focused, edit) << "the name field has no focus";
    if (focused != edit) focused = edit;
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    for (char c : keys) QTest::keyClick(focused, c);
    QPointer<QTimer> question = OnNextModal<QMessageBox>([&seen, answer](QMessageBox& box) {
      seen.questions.push_back(box.text().toStdString());
      platform::ui::testing::Answer(box, answer);
    });
    QTest::keyClick(focused, Qt::Key_Return);
    // No question came: its watch must not answer a later box.
    delete question.data();
    if (dialog && dialog->isVisible()) dialog->reject();
  });
  return platform::ui::MakeQtDialogService()->FileDialog(parent, request);
}

}  // namespace screen::testing
