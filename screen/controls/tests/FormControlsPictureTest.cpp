// The form controls and the calculator as a user sees them, compared with
// reviewed pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "screen/controls/DropDownMenuEdit.h"
#include "screen/controls/FastEdit.h"
#include "screen/forms/KorForm.h"
#include "screen/controls/KorhaugKalkulator.h"
#include "testsupport/qt/ReferencePicture.h"

using namespace screen;

namespace {

// Draws the widget and its children into an opaque RGB32 image of the widget's size, which is what
// the reference comparison receives.
QImage Rendered(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  widget.render(&image);
  return image;
}

}  // namespace

TEST(FormControlsPicture, EachControlUnfocused) {
  TKorForm form;
  form.resize(320, 200);
  // A fixed font family and size keep text metrics, and so the picture, the same from run to run.
  QFont font("Tahoma");
  font.setPointSize(9);
  form.setFont(font);
  auto label = [&](const char* text, int row) {
    auto* l = new QLabel(QString::fromLatin1(text), &form);
    l->setGeometry(10, 10 + row * 32, 100, 24);
  };
  label("Innskudd", 0);
  auto* amount = new TNumEdit(&form);
  amount->setGeometry(110, 10, 190, 24);
  amount->SetAlignment(taRightJustify);
  // Values are set before the form is shown, so the picture shows each one already formatted by
  // its control.
  amount->SetStr("1234567");
  label("Startdato", 1);
  auto* date = new TMalEdit(&form);
  date->setGeometry(110, 42, 190, 24);
  date->SetMaskKind(mkDate);
  date->SetStr("01022025");
  label("Renter", 2);
  auto* choice = new TChoiceBox(&form);
  choice->setGeometry(110, 74, 190, 24);
  choice->SetChoiceItems({"Ja[1]", "Nei[0]"});
  choice->SetChoice("0");
  auto* check = new TBoxCheck(&form);
  check->setText("Med skatt");
  check->setGeometry(110, 106, 190, 24);
  check->SetChecked(true);
  label("Produkt", 4);
  auto* product = new TDropDownMenuEdit(&form);
  product->setGeometry(110, 138, 190, 24);
  product->SetItems({"INSK=Bank", "AKSJE=Fond"});
  product->SelectValue("Fond");
  auto* focus = new QLabel(&form);  // holds the focus, so no control has it
  focus->setFocusPolicy(Qt::StrongFocus);
  focus->setGeometry(0, 0, 1, 1);
  form.show();
  // Focus is taken after show, because a hidden widget cannot hold it. processEvents then lets the
  // final state paint before rendering.
  focus->setFocus();
  QApplication::processEvents();
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(Rendered(form), "form_controls.png");
}

TEST(FormControlsPicture, Calculator) {
  TFormKalkulator calc;
  calc.setWindowTitle("Penvik  -  Kalkulator");
  // Opening with a value and an operator and then typing 10 puts content in both the expression
  // line and the sum line of the picture.
  calc.Open(1250, "+");
  calc.show();
  QApplication::processEvents();
  calc.edUttrykk->setFocus();
  QTest::keyClicks(calc.edUttrykk, "10");
  // A blinking caret would make the picture depend on the moment.
  calc.edUttrykk->clearFocus();
  QApplication::processEvents();
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(Rendered(calc), "calculator.png");
}
