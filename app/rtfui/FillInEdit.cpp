/*
 * Builds and runs a modal dialog with one row per fill-in record: a prompt (a label, or a check
 * box) beside a multi-line answer box. BuildRows creates the rows in one pass and sizes them in a
 * second, once the widest unwrapped prompt is known, so every prompt gets the same width.
 * ShowFillInDialog runs the form and writes the answers back into the records only when OK is
 * pressed; any other close throws kor::EAbort and leaves the records untouched. Text crosses
 * between the records and Qt through the Win1252 and UTF-8 conversions, and answers go back with
 * CRLF line ends.
 */
#include "app/rtfui/FillInEdit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "library/core/KorError.h"
#include "library/text/Win1252.h"

namespace rtfui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }
std::string W(const QString& text) { return kor::Utf8ToWin1252(text.toStdString()); }

constexpr int kSpacerHeight = 15;

// Puts a CR before each LF that lacks one: "a\nb\r\nc" becomes "a\r\nb\r\nc". The i == 0 test
// keeps the check from reading before the start.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace

// Uses the pixel size when the font has one; otherwise it converts points at the widget's DPI,
// with 96 when that is not positive: 9 points at 96 DPI gives lround(9 * 96 / 72) = 12.
int FontHeightPixels(const QWidget& widget) {
  QFont font = widget.font();
  if (font.pixelSize() > 0) return font.pixelSize();
  int dpi = widget.logicalDpiY() > 0 ? widget.logicalDpiY() : 96;
  return static_cast<int>(std::lround(font.pointSizeF() * dpi / 72.0));
}

// OK is the only control that accepts the dialog; closing the window any other way rejects it. The
// trailing stretch keeps the rows at the top.
TFillInEditForm::TFillInEditForm(QWidget* owner) : QDialog(owner) {
  setWindowTitle("FillInEditForm");
  resize(593, 671);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel2 = new QWidget(this);
  auto* top = new QHBoxLayout(Panel2);
  OKButton = new QPushButton("OK", Panel2);
  OKButton->setDefault(true);
  top->addWidget(OKButton);
  top->addStretch(1);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(Panel2);
  VlPanel = new QWidget(this);
  auto* body = new QHBoxLayout(VlPanel);
  body->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(VlPanel);
  Panel1->setFixedWidth(19);
  VerdiPanel = new QWidget(VlPanel);
  auto* rows = new QVBoxLayout(VerdiPanel);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  body->addWidget(Panel1);
  body->addWidget(VerdiPanel, 1);
  layout->addWidget(VlPanel);
  layout->addStretch(1);
}

// Answers, Prompts and Rows stay parallel, one entry per item in item order, and ShowFillInDialog
// relies on that to pair each box with its record.
void TFillInEditForm::BuildRows(const std::vector<rtf::TFillinRec>& items) {
  Answers.clear();
  Prompts.clear();
  Rows.clear();
  auto* rowsLayout = static_cast<QVBoxLayout*>(VerdiPanel->layout());
  int widest = 0;
  std::vector<bool> wrapped;
  for (const rtf::TFillinRec& item : items) {
    auto* row = new QWidget(VerdiPanel);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    QWidget* prompt;
    // Only labels can wrap; a check box prompt always keeps its text on one line.
    bool wrap = item.WrapPrompt && !item.CheckBox;
    if (item.CheckBox) {
      auto* check = new QCheckBox(row);
      check->setChecked(item.Checked);
      prompt = check;
    } else {
      auto* label = new QLabel(row);
      label->setWordWrap(wrap);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      prompt = label;
    }
    auto* memo = new QPlainTextEdit(row);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Unwrapped prompts get their text now and set the common width; wrapped labels get theirs in
    // the second pass, after the width is fixed, so they never widen the column.
    if (!wrap) {
      QFontMetrics metrics(prompt->font());
      int width = metrics.horizontalAdvance(Q(item.Prompt));
      if (auto* check = dynamic_cast<QCheckBox*>(prompt)) check->setText(Q(item.Prompt));
      else static_cast<QLabel*>(prompt)->setText(Q(item.Prompt));
      widest = std::max(widest, width);
    }
    rowLayout->addWidget(prompt, 0, Qt::AlignTop);
    rowLayout->addWidget(memo, 1);
    // Gives 1.7 font heights per line plus 0.2: with 2 lines and a 12-pixel font, (2 * 170 + 20) *
    // 12 / 100 = 43 pixels.
    int height = (item.Lines * 170 + 20) * std::abs(FontHeightPixels(*memo)) / 100;
    row->setFixedHeight(std::max(height, 1));
    // Converting to CRLF and back turns lone LFs and CRLF pairs alike into LF for the editor.
    memo->setPlainText(Q(WithCrLf(item.Answer)).replace("\r\n", "\n"));
    rowsLayout->addWidget(row);
    auto* spacer = new QWidget(VerdiPanel);
    spacer->setFixedHeight(kSpacerHeight);
    rowsLayout->addWidget(spacer);
    Prompts.push_back(prompt);
    Answers.push_back(memo);
    Rows.push_back(row);
    wrapped.push_back(wrap);
  }
  int sum = 0;
  for (size_t i = 0; i < Prompts.size(); ++i) {
    QWidget* prompt = Prompts[i];
    // Each prompt gets the widest unwrapped prompt's width plus the width of "MMM" in its own
    // font.
    int width = QFontMetrics(prompt->font()).horizontalAdvance("MMM") + widest;
    prompt->setFixedWidth(width);
    if (wrapped[i]) {
      auto* label = static_cast<QLabel*>(prompt);
      label->setText(Q(items[i].Prompt));
      int labelHeight = label->heightForWidth(width);
      // A wrapped label taller than its row grows the row to the label's height plus 4; rows never
      // shrink here.
      if (Rows[i]->height() < labelHeight + 4 || Rows[i]->maximumHeight() < labelHeight + 4)
        Rows[i]->setFixedHeight(std::max(Rows[i]->maximumHeight(), labelHeight + 4));
    }
    sum += Rows[i]->maximumHeight();
  }
  // Fixes the panel to the sum of the rows plus one spacer per row, matching what the loop added.
  VlPanel->setFixedHeight(static_cast<int>(Rows.size()) * kSpacerHeight + sum);
  adjustSize();
}

void ShowFillInDialog(const std::string& caption, std::vector<rtf::TFillinRec>& items) {
  TFillInEditForm form;
  form.setWindowTitle(Q(caption));
  form.BuildRows(items);
  // Throwing before the loop leaves every record's answer as it was.
  if (form.exec() != QDialog::Accepted) throw kor::EAbort("");
  for (size_t i = 0; i < items.size(); ++i) {
    rtf::TFillinRec& item = items[i];
    std::string answer = WithCrLf(W(form.Answers[i]->toPlainText()));
    // An unticked check box clears the answer even when text was typed in its box.
    if (auto* check = dynamic_cast<QCheckBox*>(form.Prompts[i]); check && !check->isChecked()) answer.clear();
    item.Answer = answer;
  }
}

}  // namespace rtfui
