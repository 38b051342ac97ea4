#pragma once
// The fill-in dialog: every FILLIN prompt of a template in one window, an
// answer box per prompt (or a check box), the answers written back into the
// prompts' records for the template to take.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "rtf/parse/RtfField.h"

namespace rtfui {

class TFillInEditForm : public QDialog {
 public:
  explicit TFillInEditForm(QWidget* owner = nullptr);

  void BuildRows(const std::vector<rtf::TFillinRec>& items);

  QWidget* Panel2 = nullptr;
  QPushButton* OKButton = nullptr;
  QWidget* VlPanel = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* VerdiPanel = nullptr;
  std::vector<QPlainTextEdit*> Answers;
  std::vector<QWidget*> Prompts;  // QLabel or QCheckBox
  std::vector<QWidget*> Rows;
};

// The height in pixels of a font's characters, as the row heights count it.
int FontHeightPixels(const QWidget& widget);

// Shows the prompts; on OK the answers go into the items as typed (an
// unticked check box answers nothing).
// Closing without OK raises the silent abort (kor::EAbort).
void ShowFillInDialog(const std::string& caption, std::vector<rtf::TFillinRec>& items);

}  // namespace rtfui
