#pragma once
// The window that shows while the print system keeps the program waiting
// for an answer (a scheduler that hangs, a server that never answers): the
// program's windows paint meanwhile, and "Avbryt" stops the wait. It comes
// only when an answer is slow; the deadline ends the wait without it.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace rtfui {

class TPrintSystemWait : public QDialog {
 public:
  explicit TPrintSystemWait(QWidget* owner = nullptr);
  QLabel* laText;
  QPushButton* btCancel;
  bool Cancelled() const { return cancelled_; }

 private:
  bool cancelled_ = false;
};

// Makes the print system's requests wait with the window above; the
// deadline stays what it is.
void InstallPrintSystemWait();

}  // namespace rtfui
