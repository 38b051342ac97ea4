// The fill-in dialog: rows sized by their lines, answers as typed, check
// boxes, the silent abort of a dialog closed without OK, and a template's
// answers read into the document as text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>

#include "app/rtfui/FillInEdit.h"
#include "library/core/KorError.h"
#include "testsupport/report/FieldFixture.h"

using namespace rtfui;

namespace {

// Runs `act` on the fill-in window once it is open.
void WhenShown(std::function<void(TFillInEditForm&)> act) {
  QTimer::singleShot(0, [act] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TFillInEditForm*>(w); form && form->isVisible()) {
        act(*form);
        return;
      }
  });
}

rtf::TFillinRec Item(const std::string& prompt, const std::string& answer, const std::string& key = "",
                     int16_t lines = 1) {
  rtf::TFillinRec r;
  r.Prompt = prompt;
  r.Answer = answer;
  r.Key = key;
  r.Lines = lines;
  return r;
}

}  // namespace

TEST(FillInEdit, RowsAreAsHighAsTheirLinesAndShowTheDefaults) {
  TFillInEditForm form;
  std::vector<rtf::TFillinRec> items = {Item("Navn", "Kari"), Item("Adresse", "Gate 1\nPostboks 2", "", 3)};
  form.BuildRows(items);
  ASSERT_EQ(form.Answers.size(), 2u);
  int font = FontHeightPixels(*form.Answers[1]);
  EXPECT_EQ(form.Rows[0]->maximumHeight(), (1 * 170 + 20) * font / 100);
  EXPECT_EQ(form.Rows[1]->maximumHeight(), (3 * 170 + 20) * font / 100);
  EXPECT_EQ(form.Answers[0]->toPlainText(), "Kari");
  // LF line ends show as separate lines.
  EXPECT_EQ(form.Answers[1]->blockCount(), 2);
  EXPECT_EQ(form.VlPanel->maximumHeight(), 2 * 15 + form.Rows[0]->maximumHeight() + form.Rows[1]->maximumHeight());
}

TEST(FillInEdit, AnswersComeBackAsTyped) {
  struct Case {
    const char* typed;
    const char* key;
    bool checkBox, ticked, addPar;
    const char* answer;
  } cases[] = {
      // The typed text itself: the field computer makes it RTF.
      {"to\nlinjer", "", false, false, false, "to\r\nlinjer"},
      {"to\nlinjer", "NAVN", false, false, false, "to\r\nlinjer"},
      {"C:\\mappe {x}", "", false, false, false, "C:\\mappe {x}"},
      {"tekst", "", false, false, true, "tekst"},
      {"", "", false, false, true, ""},
      {"krysset", "", true, true, true, "krysset"},
      {"ikke krysset", "", true, false, true, ""},
  };
  for (const Case& c : cases) {
    std::vector<rtf::TFillinRec> items = {Item("Spørsmål", "", c.key)};
    items[0].CheckBox = c.checkBox;
    items[0].AddPar = c.addPar;
    WhenShown([&c](TFillInEditForm& form) {
      form.Answers[0]->setPlainText(QString::fromUtf8(c.typed));
      if (auto* check = dynamic_cast<QCheckBox*>(form.Prompts[0])) check->setChecked(c.ticked);
      form.OKButton->click();
    });
    ShowFillInDialog("Utfylling", items);
    EXPECT_EQ(items[0].Answer, c.answer) << c.typed;
  }
}

TEST(FillInEdit, ClosingWithoutOkIsTheSilentAbort) {
  std::vector<rtf::TFillinRec> items = {Item("Navn", "Kari")};
  WhenShown([](TFillInEditForm& form) { form.reject(); });
  EXPECT_THROW(ShowFillInDialog("Utfylling", items), kor::EAbort);
  EXPECT_EQ(items[0].Answer, "Kari");
}

// A letter read twice, its prompts answered in the dialog: what the user
// types is text in the document, whatever it holds; the template's own
// default left unchanged is still the template's RTF.
class FillInLetter : public report::test::TemplateTest {};

TEST_F(FillInLetter, TypedAnswersAreTextTheDefaultStaysRtf) {
  using report::test::Doc;
  using report::test::Field;
  struct Case {
    std::string instruction;
    const char* typed;  // nullptr: the default left as it stands
    const char* result;
    const char* visible;
  } cases[] = {
      {"FILLIN \"Sti?\"", "C:\\temp\\ny", "C:\\\\temp\\\\ny", "C:\\temp\\ny"},
      {"FILLIN \"Merknad?\"", "{x} og }{", "\\{x\\} og \\}\\{", "{x} og }{"},
      {"FILLIN \"Felt?\"", "{\\field{\\*\\fldinst MERGEFIELD Navn}}", "\\{\\\\field\\{\\\\*\\\\fldinst MERGEFIELD Navn\\}\\}",
       "{\\field{\\*\\fldinst MERGEFIELD Navn}}"},
      {"FILLIN \"Linjer?\" \\\\n", "en\nto", "en\\\r\nto\\par ", "en"},
      // The template's default is RTF (a \\b word); unchanged it stays so.
      {"FILLIN \"Hilsen?\" \\\\d \"\\\\\\\\b Hei\"", nullptr, "\\b Hei", "Hei"},
      {"FILLIN \"Hilsen?\" \\\\d \"\\\\\\\\b Hei\"", "\\b Hei!", "\\\\b Hei!", "\\b Hei!"},
  };
  for (const Case& c : cases) {
    const std::string path = Write("brev.rtf", Doc("\\pard Svar: " + Field(c.instruction) + "\\par "));
    rtf::SetFillInDialog(ShowFillInDialog);
    WhenShown([&c](TFillInEditForm& form) {
      if (c.typed) form.Answers[0]->setPlainText(QString::fromUtf8(c.typed));
      form.OKButton->click();
    });
    Read(path);
    ASSERT_EQ(reader_.Results.size(), 1u) << c.instruction;
    EXPECT_EQ(reader_.Results[0], c.result) << c.instruction;
    if (HaveUnrtf()) {
      const std::string text = UnrtfText(reader_.Document());
      EXPECT_TRUE(HasText(text, c.visible)) << c.instruction << "\n" << text;
    }
  }
}
