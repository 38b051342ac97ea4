/*
 * Implements the dialog service with Qt widgets and chooses which service is in use. Texts arrive
 * in Windows-1252 and are converted to UTF-8 at the Qt edge, while file names keep the system's
 * own encoding. Message boxes turn box types and icons into standard buttons and map the pressed
 * button back to the ordinals. File and print dialogs return the user's choice, or nothing on
 * cancel. The modeless wait window holds an override cursor that HideWait gives back. Dialogs()
 * returns an installed service if there is one, otherwise a Qt service built on first use.
 */
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QFormLayout>
#include <QSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include "platform/ui/QtTexts.h"
#include "library/text/Win1252.h"

namespace platform::ui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }
std::string W(const QString& text) { return kor::Utf8ToWin1252(text.toStdString()); }
// File names pass unconverted: they are the system's, not Windows-1252 texts.
QString FromFileName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }
std::string ToFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

// "Tekst (*.txt)|*.txt|Alle|*.*" in Qt's form "Tekst (*.txt);;Alle (*.*)".
QString QtFilter(const std::string& filter) {
  // Parts alternate between a name and a pattern list; a trailing part without a partner is
  // dropped.
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // A name that already shows its patterns in brackets is kept as it is; otherwise they are
    // appended, so "Tekst|*.txt;*.rtf" gives "Tekst (*.txt *.rtf)".
    out << (name.contains('(') ? name : name + " (" + patterns + ")");
  }
  return out.join(";;");
}

// The detailed view's sizes and dates, which Qt formats by the machine's
// locale (English under "C"), in Norwegian: "5 byte", "4,88 KiB",
// "15.12.2026 17:23". A folder has no size.
class TNorwegianFileDetails : public QIdentityProxyModel {
 public:
  explicit TNorwegianFileDetails(QObject* owner) : QIdentityProxyModel(owner) {}
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    // Only the displayed size and date over a file-system model are rewritten; every other column,
    // role or model passes through unchanged.
    if (!files || role != Qt::DisplayRole || (index.column() != kSize && index.column() != kModified))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    if (index.column() == kModified) return norwegian.toString(files->lastModified(source), QLocale::ShortFormat);
    // Folders keep the source model's text in the size column.
    if (files->isDir(source)) return QIdentityProxyModel::data(index, role);
    return norwegian.formattedDataSize(files->size(source));
  }

 private:
  // Column numbers of size and modification date in QFileSystemModel's layout.
  static constexpr int kSize = 1;
  static constexpr int kModified = 3;
};

// The desktop's own file dialog would speak the desktop's language and ignore
// these labels, so Qt's dialog is used.
void SetNorwegianLabels(QFileDialog& dialog, bool save) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLabelText(QFileDialog::LookIn, Q("S\xF8k i:"));
  dialog.setLabelText(QFileDialog::FileName, Q("Fil&navn:"));
  dialog.setLabelText(QFileDialog::FileType, Q("Filtype:"));
  dialog.setLabelText(QFileDialog::Accept, Q(save ? "&Lagre" : "&\xC5pne"));
  dialog.setLabelText(QFileDialog::Reject, Q("Avbryt"));
  // The proxy is parented to the dialog, which deletes it.
  dialog.setProxyModel(new TNorwegianFileDetails(&dialog));
}

// A box stays on the screen whatever its text: at most this many lines and
// characters are shown, the rest cut with "...". A long line without blanks
// is broken by the box itself.
constexpr int kMaxBoxLines = 25;
constexpr int kMaxBoxChars = 1500;

QString BoundedBoxText(const std::string& text) {
  std::string shown;
  // Counts the line now being copied, starting at 1.
  int lines = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR followed by LF is not a line end by itself, so a CRLF pair counts once, at its LF.
    const bool lineEnd = c == '\n' || (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    // Limits are checked before copying. With 30 lines of "a\n", the 25th "a" is copied and "..."
    // replaces its LF. With one long line, 1500 bytes are kept and then "..." is added.
    if (shown.size() >= static_cast<std::size_t>(kMaxBoxChars) || (lineEnd && lines == kMaxBoxLines)) {
      shown += "...";
      break;
    }
    shown += c;
    lines += lineEnd;
  }
  return Q(shown);
}

class QtDialogService : public DialogService {
 public:
  // Qt's other texts in its dialogs (standard buttons, tool tips, the file
  // dialog's questions) come from its translation lookup.
  QtDialogService() { InstallNorwegianQtTexts(); }

  int MessageBox(QWidget* parent, const std::string& caption, const std::string& text, TBoxType type,
                 TBoxIcon icon) override {
    return Show(parent, caption, text, type, icon, -1);
  }

  int MessageBoxDefault(QWidget* parent, const std::string& caption, const std::string& text, TBoxType type,
                        TBoxIcon icon, TMsgButton defaultButton) override {
    return Show(parent, caption, text, type, icon, defaultButton);
  }

  int Show(QWidget* parent, const std::string& caption, const std::string& text, TBoxType type, TBoxIcon icon,
           int defaultButton) {
    // Without a parent, the box centres over the active window.
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(Q(caption));
    // Plain text: a text that holds markup (a product name read from a case)
    // shows its characters, and never makes the box load a picture.
    box.setTextFormat(Qt::PlainText);
    box.setText(BoundedBoxText(text));
    switch (icon) {
      case biError: box.setIcon(QMessageBox::Critical); break;
      case biQuestion: box.setIcon(QMessageBox::Question); break;
      case biWarning: box.setIcon(QMessageBox::Warning); break;
      case biInformation: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    QMessageBox::StandardButtons buttons;
    switch (type) {
      case btOkCancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
      case btAbortRetryIgnore: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
      case btYesNoCancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
      case btYesNo: buttons = QMessageBox::Yes | QMessageBox::No; break;
      case btRetryCancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
      default: buttons = QMessageBox::Ok; break;
    }
    box.setStandardButtons(buttons);
    // Indexed by TMsgButton ordinal, from mbYes at 0 to mbIgnore at 6.
    static const QMessageBox::StandardButton kButtons[] = {QMessageBox::Yes,   QMessageBox::No,    QMessageBox::Ok,
                                                           QMessageBox::Cancel, QMessageBox::Abort, QMessageBox::Retry,
                                                           QMessageBox::Ignore};
    // The -1 that MessageBox passes, or a button the box does not offer, leaves Qt's own default
    // button.
    if (defaultButton >= 0 && defaultButton < 7 && (buttons & kButtons[defaultButton]))
      box.setDefaultButton(kButtons[defaultButton]);
    switch (box.exec()) {
      case QMessageBox::Ok: return mbOK;
      case QMessageBox::Yes: return mbYes;
      case QMessageBox::No: return mbNo;
      case QMessageBox::Cancel: return mbCancel;
      case QMessageBox::Abort: return mbAbort;
      case QMessageBox::Retry: return mbRetry;
      case QMessageBox::Ignore: return mbIgnore;
      // Closed without a button: an OK box is acknowledged, any other cancelled.
      default: return type == btOk ? mbOK : mbCancel;
    }
  }

  std::string FileDialog(QWidget* parent, const TFileDialogRequest& r) override {
    QString start = FromFileName(r.folder);
    if (!r.fileName.empty())
      start = start.isEmpty() ? FromFileName(r.fileName) : start + "/" + FromFileName(r.fileName);
    QFileDialog dialog(parent, Q(r.caption), start, QtFilter(r.filter));
    dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    SetNorwegianLabels(dialog, r.save);
    // The dialog adds the extension itself, so its overwrite question and
    // its check that the file exists see the whole name.
    dialog.setDefaultSuffix(Q(r.defaultExtension));
    // Cancelling gives empty text, which callers read as cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return ToFileName(dialog.selectedFiles().constFirst());
  }

  bool PrintDialog(QWidget* parent, TPrintDialogRequest& request) override {
    QDialog dialog(parent);
    dialog.setWindowTitle(Q("Skriv ut"));
    auto* form = new QFormLayout(&dialog);
    auto* printers = new QComboBox(&dialog);
    for (const std::string& name : request.printers) printers->addItem(Q(name));
    printers->setCurrentText(Q(request.printer));
    auto* copies = new QSpinBox(&dialog);
    // The spin box clamps a requested copy count outside 1 to 9999.
    copies->setRange(1, 9999);
    copies->setValue(request.copies);
    form->addRow(Q("Skriver"), printers);
    form->addRow(Q("Antall kopier"), copies);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // An empty printer list leaves no current entry, and the dialog then answers as if cancelled.
    if (dialog.exec() != QDialog::Accepted || printers->currentIndex() < 0) return false;
    request.printer = W(printers->currentText());
    request.copies = copies->value();
    return true;
  }

  void ShowWait(const std::string& caption, const std::string& text, int width, int height) override {
    // Any previous window and its cursor go first, so only one window shows and the cursor stack
    // holds one entry per shown window.
    HideWait();
    wait_ = std::make_unique<QWidget>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    wait_->setWindowTitle(Q(caption));
    auto* label = new QLabel(wait_.get());
    label->setTextFormat(Qt::PlainText);
    label->setText(BoundedBoxText(text));
    label->setAlignment(Qt::AlignCenter);
    // Disabling greys the label's text.
    label->setEnabled(false);
    auto* layout = new QVBoxLayout(wait_.get());
    layout->addWidget(label);
    wait_->resize(width, height);
    if (QWidget* main = QApplication::activeWindow())
      wait_->move(main->geometry().center() - QPoint(width / 2, height / 2));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
    wait_->show();
    // Events are processed once so the window is painted before the caller's work blocks the event
    // loop.
    QCoreApplication::processEvents();
  }

  void HideWait() override {
    wait_.reset();
    // restoreOverrideCursor pops one entry of Qt's cursor stack, so it runs only when ShowWait
    // pushed one.
    if (cursorSet_) {
      QApplication::restoreOverrideCursor();
      cursorSet_ = false;
    }
  }

  bool WaitShown() const override { return wait_ != nullptr; }

 private:
  std::unique_ptr<QWidget> wait_;
  bool cursorSet_ = false;
};

// Not owned here; null means the Qt service is used.
DialogService* g_installed = nullptr;

DialogService& QtService() {
  // Built on first use and kept until the program ends.
  static std::unique_ptr<DialogService> service = MakeQtDialogService();
  return *service;
}

}  // namespace

std::unique_ptr<DialogService> MakeQtDialogService() { return std::make_unique<QtDialogService>(); }

DialogService& Dialogs() { return g_installed ? *g_installed : QtService(); }

void SetDialogService(DialogService* service) { g_installed = service; }

void ReportException(const std::exception& error) {
  // Shown with a fixed caption, an OK button and the error icon.
  Dialogs().MessageBox(nullptr, "Feil!", error.what(), btOk, biError);
}

void ReportUnknownException() { Dialogs().MessageBox(nullptr, "Feil!", "Ukjent feil", btOk, biError); }

}  // namespace platform::ui
