// Penvik as a user meets it: the real setup engine, products and libraries on
// a copy of the shipped data, driven through the main window's controls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "testsupport/gfx/CommandOutput.h"

#include "app/main/AppMng.h"
#include "library/dates/Clock.h"
#include "testsupport/qt/FocusedKeys.h"
#include "screen/panel/KorCtrls.h"
#include "screen/forms/KorForm.h"
#include "screen/grids/KorGrid.h"
#include "app/help/KorHelp.h"
#include "library/files/KorIni.h"
#include "screen/panel/KorPanel.h"
#include "screen/panel/KorWin.h"
#include "library/files/KorPaths.h"
#include "screen/core/KorValid.h"
#include "app/main/Language.h"
#include "app/main/Main.h"
#include "app/output/OutputServices.h"
#include "app/setup/PageGroups.h"
#include "app/setup/PageSetup.h"
#include "screen/panel/PopUpForm.h"
#include "app/products/Products.h"
#include "app/output/ReportSetup.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "testsupport/qt/MainFixture.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "testsupport/qt/ReferencePicture.h"
#include "app/setup/SetupList.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/qt/ModalDialogs.h"
#include "library/text/Win1252.h"
#include "app/main/WorkSurface.h"

using namespace app;
using ::testing::IsEmpty;
using ::testing::ElementsAre;

namespace {

namespace fs = std::filesystem;

using app::testing::EndToEnd;

// The case text with `line` in `section` in place of the line of its key,
// or first in the section when the case has none.
std::string WithLine(std::string text, const std::string& section, const std::string& line) {
  const std::string header = "[" + section + "]\r\n";
  std::size_t start = text.find(header);
  if (start == std::string::npos) return text + header + line + "\r\n";
  start += header.size();
  const std::string key = line.substr(0, line.find('=') + 1);
  for (std::size_t at = start; at < text.size() && text.compare(at, 2, "\r\n") != 0;) {
    const std::size_t next = text.find("\r\n", at) + 2;
    if (text.compare(at, key.size(), key) == 0) {
      text.erase(at, next - at);
      break;
    }
    at = next;
  }
  text.insert(start, line + "\r\n");
  return text;
}

}  // namespace

TEST_F(EndToEnd, EveryProductLoadsWithoutAMessage) {
  Start();
  TMainMng& mng = *form->MainMng();
  ASSERT_GE(mng.Products().size(), 4u);
  EXPECT_EQ(mng.ChosenProduct(), mng.Products()[0].Name);
  for (size_t i = 0; i < mng.Products().size(); ++i) {
    form->edProduct->SetItemIndex(static_cast<int>(i));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(mng.ChosenProduct(), mng.Products()[i].Name);
    EXPECT_FALSE(mng.Surface().InputPages().empty()) << mng.Products()[i].Name;
    EXPECT_TRUE(mng.Surface().HasProduct()) << mng.Products()[i].Name;
  }
  EXPECT_THAT(Messages(), IsEmpty());
  form->edProduct->SetItemIndex(0);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // The README's picture: the bank product calculated on the shipped data.
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(form->grab().toImage(), "main_window.png");
}

TEST_F(EndToEnd, AFigureTypedIntoAFieldIsStoredAndRecalculated) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup* page = penvik::SetupList().FindPage("InskKntStart");
  ASSERT_NE(page, nullptr);
  screen::TKorObject* field = page->Window()->Page()->FindObject(page->FieldIndexOfName("INNGSALD"));
  ASSERT_NE(field, nullptr);
  penvik::TReportSetup* results = penvik::SetupList().FindReport("pnMainCalc");
  ASSERT_NE(results, nullptr);
  const std::string before = results->GetValue("SluttSaldo");
  EXPECT_FALSE(before.empty());
  ASSERT_TRUE(field->Focus());
  QCoreApplication::processEvents();
  screen::testing::KeyToFocused(Qt::Key_End);
  for (int i = 0; i < 12; ++i) screen::testing::KeyToFocused(Qt::Key_Backspace);
  screen::testing::TypeToFocused("25000");
  screen::testing::KeyToFocused(Qt::Key_Tab);
  EXPECT_EQ(page->GetValue("INNGSALD"), "25000,00");
  // The result panel shows the new end balance.
  EXPECT_NE(results->GetValue("SluttSaldo"), before);
  EXPECT_FALSE(results->GetValue("SluttSaldo").empty());
  const std::string calculated = results->GetValue("SluttSaldo");

  // Saved, a new case, opened again: the figure and its result come back.
  TMainMng& mng = *form->MainMng();
  dialogs.chosen = data + "sak.pvk";
  ASSERT_TRUE(mng.SaveCaseAs());
  mng.NewCase();
  page = penvik::SetupList().FindPage("InskKntStart");
  EXPECT_EQ(page->GetValue("INNGSALD"), "10000");
  EXPECT_EQ(results->GetValue("SluttSaldo"), before);
  mng.OpenCase();
  page = penvik::SetupList().FindPage("InskKntStart");
  EXPECT_EQ(page->GetValue("INNGSALD"), "25000,00");
  EXPECT_EQ(results->GetValue("SluttSaldo"), calculated);
  EXPECT_EQ(form->Caption(), WindowTitle() + " - " + data + "sak.pvk");
  EXPECT_THAT(Messages(), IsEmpty());
}

// Every product recalculates its result panel and grid when a figure is
// typed into one of its fields.
TEST_F(EndToEnd, AFigureTypedIntoEachProductRecalculatesPanelAndGrid) {
  struct Case {
    const char* product;
    const char* page;
    const char* field;
    const char* stored_as;  // the field's name in GetValue
    const char* figure;
    const char* stored;
    const char* result;  // a field of the result panel
  } cases[] = {
      {"Bankinnskudd", "InskKntStart", "INNGSALD", "INNGSALD", "25000", "25000,00", "SluttSaldo"},
      {"Aksjefondsparing", "AksjeInput", "INNGSALD", "INNGSALD", "40000", "40000,00", "SluttSaldo"},
      {"SparePorteF\xF8lje", "Portef\xF8ljeKonti", "INNGSALD", "INNGSALD#0", "30000", "30000", "TotVerdi"},
      {"Budsjett", "Start", "INNGSALD", "INNGSALD", "12000", "12000,00", "SluttSaldo"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product);
    Choose(c.product);
    penvik::TReportSetup* panel = penvik::SetupList().FindReport("pnMainCalc");
    ASSERT_NE(panel, nullptr);
    const std::string result = panel->GetValue(c.result), grid = ResultGridRtf();
    TypeInto(c.page, c.field, c.figure);
    EXPECT_EQ(penvik::SetupList().FindPage(c.page)->GetValue(c.stored_as), c.stored);
    EXPECT_NE(panel->GetValue(c.result), result);
    EXPECT_FALSE(panel->GetValue(c.result).empty());
    EXPECT_NE(ResultGridRtf(), grid);
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Lagre til PDF" on the print page: the letter and a report, each to the
// file the user names, with the typed figure and its new result.
TEST_F(EndToEnd, TheLetterAndAReportAreSavedAsPdfWithTheTypedFigure) {
  Start();
  TypeInto("InskKntStart", "INNGSALD", "25000");
  const std::string closing = penvik::SetupList().FindReport("pnMainCalc")->GetValue("SluttSaldo");
  ASSERT_GT(closing.size(), 3u);
  ASSERT_EQ(closing.find_first_not_of("0123456789"), std::string::npos) << closing;
  std::vector<std::string> titles;
  dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest& request) {
    titles.push_back(request.caption);
    return data + (request.caption.find("Brev") != std::string::npos ? "brev.pdf" : "sammendrag.pdf");
  };

  form->ShowPage(pgPrint);
  form->outputModes[2]->setChecked(true);
  QListWidget& list = *form->listPrint;
  ASSERT_GE(list.count(), 2);
  // The letter is ticked by its setup; the summary by the user.
  EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);
  list.item(1)->setCheckState(Qt::Checked);
  Pump();
  form->btGoPrint->click();
  Pump();
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(titles, (std::vector<std::string>{"Lagre \"Brev til kunde\" til PDF-fil",
                                              "Lagre \"Sammendrag av beregningen\" til PDF-fil"}));
  // A run unticks what it has done.
  EXPECT_EQ(list.item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list.item(1)->checkState(), Qt::Unchecked);

  for (const char* name : {"brev.pdf", "sammendrag.pdf"}) {
    SCOPED_TRACE(name);
    const std::string pdf = data + name;
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(PdfChecks(pdf));
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("25.000,00"), std::string::npos) << text;
    EXPECT_NE(text.find(WithThousands(closing)), std::string::npos) << closing << "\n" << text;
  }
  EXPECT_NE(PdfText(data + "brev.pdf").find("Sparing p\xC3\xA5 innskuddskonto"), std::string::npos);
}

// "Kjør" with no entry ticked says so, and runs nothing; it used to say
// nothing at all.
TEST_F(EndToEnd, KjorWithNothingTickedSaysSo) {
  Start();
  form->ShowPage(pgPrint);
  Pump();
  QListWidget& list = *form->listPrint;
  for (int i = 0; i < list.count(); ++i) list.item(i)->setCheckState(Qt::Unchecked);
  Pump();
  dialogs.boxes.clear();
  QTest::mouseClick(form->btGoPrint, Qt::LeftButton);
  Pump();
  EXPECT_THAT(Messages(), ElementsAre("Kj\xF8r: Ingen utskrift er krysset av. Kryss av for det du vil ha, og trykk "
                                      "Kj\xF8r igjen."));
  EXPECT_THAT(dialogs.requests, IsEmpty());
}

// The chart the product writes for the letter's "@INSERT(Brevgraf)" is the
// insert: the letter saved as RTF (a name without ".pdf") holds the picture,
// drawn at a printer's resolution, between its paragraphs.
TEST_F(EndToEnd, TheLettersChartInsertIsTheProductsPicture) {
  Start();
  dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) { return data + "brev.rtf"; };
  form->ShowPage(pgPrint);
  form->outputModes[2]->setChecked(true);
  ASSERT_EQ(form->listPrint->item(0)->checkState(), Qt::Checked);
  form->btGoPrint->click();
  Pump();
  EXPECT_THAT(Messages(), IsEmpty());
  std::ifstream in(data + "brev.rtf", std::ios::binary);
  std::stringstream rtf;
  rtf << in.rdbuf();
  // Line ends in RTF are no text: the writer may break a phrase anywhere.
  std::string letter = rtf.str();
  std::erase_if(letter, [](char c) { return c == '\r' || c == '\n'; });
  const size_t before = letter.find("vokser sparingen:"), picture = letter.find("\\pngblip"),
               after = letter.find("Med vennlig hilsen");
  ASSERT_NE(before, std::string::npos);
  ASSERT_NE(after, std::string::npos);
  EXPECT_NE(picture, std::string::npos);
  EXPECT_LT(before, picture);
  EXPECT_LT(picture, after);
}

// A product whose group no product class serves: after the two messages the
// window stays usable and empty, and the next product fills it again.
TEST_F(EndToEnd, AnUnknownGroupLeavesAnEmptyUsableWindow) {
  {
    const std::string file = data + "Screen.spc";
    std::ifstream in(file, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string spc = read.str();
    const std::string count = "SetupCount=5\r\n", last = "Setup5=Budsjett\r\n";
    ASSERT_NE(spc.find(count), std::string::npos);
    ASSERT_NE(spc.find(last), std::string::npos);
    spc.replace(spc.find(count), count.size(), "SetupCount=6\r\n");
    spc.insert(spc.find(last) + last.size(), "Visible6=Ja\r\nSetup6=Rar\r\n");
    spc += "\r\n[Rar]\r\nGroupID=XYZ\r\nCaption=Rar\r\nParentSetup=Bankinnskudd\r\n";
    std::ofstream(file, std::ios::binary) << spc;
  }
  Start();
  ASSERT_NE(penvik::SetupList().FindPage("InskKntStart"), nullptr);
  ASSERT_GT(form->listPrint->count(), 0);
  Choose("Rar");
  ASSERT_THAT(Messages(), ::testing::ElementsAre("TMainMng.LoadProduct: Unknown groupID \"XYZ\" for config \"Rar\"",
                                                 "TMainMng.LoadProduct: Unknown groupID"));
  TMainMng& mng = *form->MainMng();
  EXPECT_FALSE(mng.Surface().HasProduct());
  EXPECT_TRUE(mng.Surface().InputPages().empty());
  EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart"), nullptr);
  EXPECT_EQ(form->listPrint->count(), 0);
  EXPECT_TRUE(mng.Surface().PrintPages().empty());
  for (const char* report : {"grMainCalc", "pnMainCalc"}) {
    penvik::TReportSetup* shown = penvik::SetupList().FindReport(report);
    EXPECT_TRUE(!shown || !shown->HasData()) << report;
  }
  // Commands on the empty window do nothing and say nothing.
  form->mnNew->trigger();
  form->ShowPage(pgReports);
  form->ShowPage(pgPrint);
  form->btGoPrint->click();
  Pump();
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_TRUE(mng.Surface().InputPages().empty());

  Choose("Bankinnskudd");
  EXPECT_TRUE(mng.Surface().HasProduct());
  ASSERT_NE(penvik::SetupList().FindPage("InskKntStart"), nullptr);
  EXPECT_FALSE(penvik::SetupList().FindReport("pnMainCalc")->GetValue("SluttSaldo").empty());
  EXPECT_GT(form->listPrint->count(), 0);
  EXPECT_EQ(Messages().size(), 2u);
}

// "Forhåndsvis": each ticked document in the modal viewer, placed at the top
// of the screen at its height less 50, with its print button.
TEST_F(EndToEnd, ThePreviewShowsEachDocumentInTheModalViewer) {
  InstallOutputWindows();
  Start();
  struct Shown {
    std::string title;
    QRect geometry;
    bool document, printable;
  };
  std::vector<Shown> shown;
  QTimer closer;
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* viewer = dynamic_cast<rtfui::TRTFViewerForm*>(QApplication::activeModalWidget());
    if (!viewer) return;
    shown.push_back({viewer->windowTitle().toStdString(), viewer->geometry(),
                     viewer->Scroller->Container->Document() != nullptr, viewer->btnPrint->isEnabled()});
    viewer->btnClose->click();
  });
  closer.start();
  form->ShowPage(pgPrint);
  form->outputModes[1]->setChecked(true);
  form->listPrint->item(1)->setCheckState(Qt::Checked);
  Pump();
  form->btGoPrint->click();
  Pump();
  closer.stop();
  EXPECT_THAT(Messages(), IsEmpty());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Forh\xC3\xA5ndsvisning / Brev til kunde");
  EXPECT_EQ(shown[1].title, "Forh\xC3\xA5ndsvisning / Sammendrag av beregningen");
  for (const Shown& viewer : shown) {
    SCOPED_TRACE(viewer.title);
    EXPECT_TRUE(viewer.document);
    EXPECT_TRUE(viewer.printable);
    EXPECT_EQ(viewer.geometry.top(), 10);
    EXPECT_EQ(viewer.geometry.height(), screen::ScreenHeightForForms() - 50);
  }
}

// Every entry of every product's print list saved as PDF by the main window,
// with the real products on the shipped data: each file passes qpdf --check,
// and pdftotext finds in it the office's name, the start date and the
// closing result; nothing on the way raises a message.
TEST_F(EndToEnd, EveryPrintEntryOfEveryProductIsSavedAsPdf) {
  Start();
  std::vector<std::string> names;
  for (const auto& product : form->MainMng()->Products()) names.push_back(product.Name);
  ASSERT_GE(names.size(), 4u);
  int saved = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Choose(name);
    const bool portfolio = name == "SparePorteF\xF8lje";
    // The shipped portfolio has no rows: one account, as a user adds it.
    if (portfolio) TypeInto("Portef\xF8ljeKonti", "INNGSALD", "30000");
    const std::string closing =
        penvik::SetupList().FindReport("pnMainCalc")->GetValue(portfolio ? "TotVerdi" : "SluttSaldo");
    ASSERT_FALSE(closing.empty());
    ASSERT_EQ(closing.find_first_not_of("0123456789"), std::string::npos) << closing;
    std::vector<std::string> files;
    dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) {
      files.push_back(data + "utskrift" + std::to_string(++saved) + ".pdf");
      return files.back();
    };
    form->ShowPage(pgPrint);
    form->outputModes[2]->setChecked(true);
    QListWidget& list = *form->listPrint;
    ASSERT_GE(list.count(), 3);
    for (int e = 0; e < list.count(); ++e) list.item(e)->setCheckState(Qt::Checked);
    Pump();
    form->btGoPrint->click();
    Pump();
    ASSERT_EQ(files.size(), static_cast<size_t>(list.count()));
    for (const std::string& pdf : files) {
      SCOPED_TRACE(pdf);
      ASSERT_TRUE(fs::exists(pdf));
      EXPECT_TRUE(PdfChecks(pdf));
      const std::string text = PdfText(pdf);
      EXPECT_NE(text.find("Penvik Sparebank"), std::string::npos) << text;
      EXPECT_NE(text.find("14.12.2026"), std::string::npos) << text;
      EXPECT_NE(text.find(WithThousands(closing)), std::string::npos) << closing << "\n" << text;
    }
    form->ShowPage(pgInput);
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// The letter's data typed on the print page stays across a product of the
// same group, is saved with the case and makes "&Ny" ask to save it.
TEST_F(EndToEnd, MergeDataOnThePrintPageIsKeptSavedAndAskedFor) {
  Start();
  form->ShowPage(pgPrint);
  Pump();
  TypeInto("Mottaker", "KUNDENAVN", "Ola Hansen");
  EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("KUNDENAVN"), "Ola Hansen");
  Choose("M\xE5lsparing");
  ASSERT_NE(penvik::SetupList().FindPage("Mottaker"), nullptr);
  EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("KUNDENAVN"), "Ola Hansen");

  TMainMng& mng = *form->MainMng();
  dialogs.chosen = data + "brevsak.pvk";
  ASSERT_TRUE(mng.SaveCaseAs());
  form->ShowPage(pgPrint);
  Pump();
  TypeInto("Mottaker", "KUNDENAVN", "Kari Hansen");
  dialogs.answer = platform::ui::mbNo;
  const std::string asked = SaveChangesAsked();
  form->mnNew->trigger();
  Pump();
  ASSERT_THAT(Messages(), ::testing::ElementsAre(asked));
  EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("KUNDENAVN"), "");
  mng.OpenCase();
  EXPECT_EQ(mng.ChosenProduct(), "M\xE5lsparing");
  EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("KUNDENAVN"), "Ola Hansen");
  EXPECT_EQ(Messages().size(), 1u);
}

// "&Grafer" shows the product's chart in the viewer; the budget has none.
TEST_F(EndToEnd, TheChartPageShowsTheProductsChart) {
  Start();
  form->tnMain->setCurrentIndex(pgGraphs);  // as the user's click
  Pump();
  EXPECT_TRUE(form->chartViewer->isVisible());
  rtfui::TRTFContainer& chart = *form->chartViewer->Container;
  ASSERT_NE(chart.Document(), nullptr);
  EXPECT_GT(chart.height(), 0);
  // Without page frame or the document's margins, the chart fills the page's width.
  EXPECT_FALSE(chart.UseDocMargins());
  EXPECT_EQ(chart.FixedMargin(), 250);
  const rtf::TBuildDocument* bankChart = chart.Document();

  Choose("Budsjett");
  EXPECT_FALSE(form->tnMain->isTabVisible(pgGraphs));
  Choose("Aksjefondsparing");
  EXPECT_TRUE(form->tnMain->isTabVisible(pgGraphs));
  form->tnMain->setCurrentIndex(pgGraphs);  // as the user's click
  Pump();
  // The stock fund's own chart, built while the bank's was still shown.
  EXPECT_NE(chart.Document(), nullptr);
  EXPECT_NE(chart.Document(), bankChart);
  EXPECT_THAT(Messages(), IsEmpty());
}

// After a typed change the result panel on screen shows what was computed:
// what the window painted equals a fresh drawing of the panel, and every
// value stands inside the panel with the computed figure.
TEST_F(EndToEnd, TheResultPanelShowsTheFiguresOfEachRecalculation) {
  Start();
  auto* results = dynamic_cast<penvik::TReportOutput*>(penvik::SetupList().FindReport("pnMainCalc"));
  ASSERT_NE(results, nullptr);
  screen::TKorPanel* panel = form->pnMainCalc;
  for (const char* figure : {"25000", "31000"}) {
    SCOPED_TRACE(figure);
    const std::string before = results->GetValue("SluttSaldo");
    TypeInto("InskKntStart", "INNGSALD", figure);
    Pump();
    ASSERT_NE(results->GetValue("SluttSaldo"), before);
    QImage painted = form->screen()->grabWindow(form->winId()).toImage().copy(
        QRect(panel->mapTo(form.get(), QPoint(0, 0)), panel->size()));
    QImage drawn = panel->grab().toImage();
    EXPECT_TRUE(painted.convertToFormat(QImage::Format_RGB32) == drawn.convertToFormat(QImage::Format_RGB32))
        << "the panel on screen is not the panel's drawing";
    screen::TKorObject* end = results->Window()->Page()->FindObject(results->IndexOfField("SluttSaldo"));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->GetFmtStr(), WithThousands(results->GetValue("SluttSaldo")));
    for (screen::TKorObject* value : results->Window()->Page()->Objects(screen::olDisplays))
      EXPECT_TRUE(panel->viewport()->rect().contains(value->ClientRect())) << "value at y " << value->ClientTop();
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// A result of a billion and more shows whole on the result panel, its box
// widened to the left for it, within the panel, and its box back to its
// own width once the figure is small again. The box used to cut it on the
// left: 1.000.000.044 showed as 000.000.044.
TEST_F(EndToEnd, AResultOfABillionShowsWhole) {
  const struct Typed {
    const char* product;
    const char* page;
    const char* field;
    const char* result;
  } typed[] = {
      {"Bankinnskudd", "InskKntStart", "INNGSALD", "SluttSaldo"},
      {"Aksjefondsparing", "AksjeInput", "INNGSALD", "SluttSaldo"},
  };
  Start();
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.product);
    form->mnNew->trigger();
    Pump();
    Choose(t.product);
    dialogs.boxes.clear();
    auto* results = dynamic_cast<penvik::TReportOutput*>(penvik::SetupList().FindReport("pnMainCalc"));
    ASSERT_NE(results, nullptr);
    screen::TKorPanel* panel = form->pnMainCalc;
    int ownWidth = -1;
    for (const char* figure : {"1000", "999999999,99", "1000"}) {
      SCOPED_TRACE(figure);
      TypeInto(t.page, t.field, figure);
      Pump();
      screen::TKorObject* shown = results->Window()->Page()->FindObject(results->IndexOfField(t.result));
      ASSERT_NE(shown, nullptr);
      const std::string value = results->GetValue(t.result);
      if (std::string(figure) == "1000") {
        EXPECT_LT(value.size(), 10u) << value;
        if (ownWidth < 0) ownWidth = shown->Width;
        EXPECT_EQ(shown->Width, ownWidth);
      } else {
        EXPECT_GE(value.size(), 10u) << value;
      }
      EXPECT_EQ(shown->GetFmtStr(), WithThousands(value));
      for (screen::TKorObject* each : results->Window()->Page()->Objects(screen::olDisplays)) {
        SCOPED_TRACE(each->GetFmtStr());
        EXPECT_GE(each->Width, panel->TextPixels(each->GetFmtStr()) + 3);
        EXPECT_TRUE(panel->viewport()->rect().contains(each->ClientRect())) << "value at y " << each->ClientTop();
      }
    }
    EXPECT_THAT(Messages(), IsEmpty());
  }
}

// On the bank account's first page the two dates share one edit: going back
// and forth over them and the start balance, each field keeps and shows its
// own value, and the saved case holds the balance typed and the dates as
// they were.
TEST_F(EndToEnd, TheDatesAndTheBalanceKeepTheirValuesWhileTheUserMovesOverThem) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup* page = penvik::SetupList().FindPage("InskKntStart");
  ASSERT_NE(page, nullptr);
  auto field = [&](const char* name) { return page->Window()->Page()->FindObject(page->FieldIndexOfName(name)); };
  using screen::testing::KeyToFocused;
  ASSERT_TRUE(field("STARTDTO")->Focus());
  Pump();
  KeyToFocused(Qt::Key_Tab);
  EXPECT_EQ(ShownInFocusedEdit(), "14.12.2036");
  KeyToFocused(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(ShownInFocusedEdit(), "14.12.2026");
  KeyToFocused(Qt::Key_Tab);
  KeyToFocused(Qt::Key_Tab);
  KeyToFocused(Qt::Key_End);
  for (int i = 0; i < 12; ++i) KeyToFocused(Qt::Key_Backspace);
  screen::testing::TypeToFocused("25000");
  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Tab, Qt::Key_Up})
    KeyToFocused(key);
  EXPECT_EQ(ShownInFocusedEdit(), "14.12.2036");
  EXPECT_EQ(field("STARTDTO")->GetFmtStr(), "14.12.2026");
  EXPECT_EQ(field("INNGSALD")->GetFmtStr(), "25.000,00");

  EXPECT_THAT(SavedCase(), ::testing::HasSubstr("STARTDTO=14.12.2026\r\nSTOPDTO=14.12.2036\r\nINNGSALD=25000,00\r\n"));
  EXPECT_THAT(Messages(), IsEmpty());
}

// A value typed into a field whose change rebuilds its page ("Saldo pr. ..."
// follows "Startdato"), then Tab and the next value typed on without looking:
// on every product's first page each value lands in the field it was typed
// for, and the saved case holds them.
TEST_F(EndToEnd, TypingOnAfterAFieldThatRebuildsItsPageFillsTheNextField) {
  using screen::testing::KeyToFocused;
  Start();
  std::set<std::string> rebuilders;
  for (const char* product : {"Bankinnskudd", "M\xE5lsparing", "Aksjefondsparing", "SparePorteF\xF8lje", "Budsjett"}) {
    SCOPED_TRACE(product);
    Choose(product);
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    penvik::TPageSetup* page = form->MainMng()->Surface().InputPages().at(0);
    screen::TKorPanel* panel = page->Panel();
    auto field = [&](int index) { return page->Window()->Page()->FindObject(index); };
    auto focusedName = [&] {
      screen::TKorObject* object = panel->FocusedObject();
      return object ? page->FieldName(object->GetId()) : std::string("(none)");
    };
    // A date for a date, a figure for anything else; what the page then holds.
    int serial = 0;
    auto typeOver = [&](const std::string& name, std::string& stored) {
      ++serial;
      const bool date = page->GetMask(name) == "DD.MM.YYYY";
      const std::string day = std::to_string(10 + serial);
      const std::string typed = date ? day + "0320" + std::to_string(27 + serial) : std::to_string(1000 * serial);
      stored = date ? day + ".03.20" + std::to_string(27 + serial) : typed;
      KeyToFocused(Qt::Key_End);
      for (int i = 0; i < 12; ++i) KeyToFocused(Qt::Key_Backspace);
      screen::testing::TypeToFocused(typed);
    };
    for (int f = 0; f < page->FieldCount(); ++f) {
      const std::string name = page->FieldName(f);
      const std::string mask = page->GetMask(name);
      if (page->GetStatus(name) != penvik::fsEditable || !field(f) || (mask != "DD.MM.YYYY" && mask[0] != 'T'))
        continue;
      SCOPED_TRACE(name);
      // Where Tab goes from this field when nothing changed.
      ASSERT_TRUE(field(f)->Focus());
      Pump();
      KeyToFocused(Qt::Key_Tab);
      const std::string next = focusedName();
      ASSERT_TRUE(field(f)->Focus());
      Pump();
      std::string stored, nextStored;
      typeOver(name, stored);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      const bool rebuilds = panel->RebuildPending;
      Pump();
      if (!rebuilds) continue;
      rebuilders.insert(std::string(product) + " " + name);
      EXPECT_EQ(focusedName(), next);
      const std::string nextMask = page->GetMask(next);
      if (nextMask != "DD.MM.YYYY" && nextMask[0] != 'T') continue;
      typeOver(next, nextStored);
      KeyToFocused(Qt::Key_Tab);
      Pump();
      EXPECT_THAT(page->GetValue(name), ::testing::StartsWith(stored));
      EXPECT_THAT(page->GetValue(next), ::testing::StartsWith(nextStored));
      const std::string saved = SavedCase();
      EXPECT_THAT(saved, ::testing::HasSubstr(name + "=" + stored));
      EXPECT_THAT(saved, ::testing::HasSubstr(next + "=" + nextStored));
    }
  }
  // The roads the user took: both pages where "Startdato" rebuilds its page.
  EXPECT_TRUE(rebuilders.count("Bankinnskudd STARTDTO"));
  EXPECT_TRUE(rebuilders.count("M\xE5lsparing STARTDTO"));
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Saldo pr. ..." on the first page shows the start date the page holds,
// whichever road set it: "Hent" of a case, a product switch there and back,
// and "Ny".
TEST_F(EndToEnd, TheBalanceLabelFollowsTheStartDateOnEveryRoad) {
  const std::string file = data + "dato.pvk";
  testfiles::Write(file, "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.03.2027\r\n"
                         "STOPDTO=01.03.2035\r\nINNGSALD=4321\r\n");
  Start();
  TMainMng& mng = *form->MainMng();
  auto balanceLabel = [&] {
    penvik::TPageSetup* page = mng.Surface().InputPages().at(0);
    for (screen::TKorObject* object : page->Window()->Page()->Objects(screen::olLabels))
      if (auto* label = dynamic_cast<screen::TKorLText*>(object); label && label->Text.rfind("Saldo pr. ", 0) == 0)
        return label->Text + " / " + page->GetValue("STARTDTO");
    return std::string("(no label)");
  };
  auto shows = [](const std::string& date) { return "Saldo pr. " + date + " / " + date; };
  dialogs.chosen = file;
  mng.OpenCase();
  Pump();
  EXPECT_EQ(balanceLabel(), shows("01.03.2027")) << "Hent";
  Choose("M\xE5lsparing");
  const std::string target = mng.Surface().InputPages().at(0)->GetValue("STARTDTO");
  EXPECT_EQ(balanceLabel(), shows(target)) << "to the target saving";
  Choose("Bankinnskudd");
  EXPECT_EQ(balanceLabel(), shows("01.03.2027")) << "back to the bank";
  mng.NewCase();
  Pump();
  EXPECT_EQ(balanceLabel(), shows("14.12.2026")) << "Ny";
  EXPECT_THAT(Messages(), IsEmpty());
}

// The error line names a field by the caption its page shows: on the
// target saving the end date is "M\xE5let n\xE5s", not "Beregn til". The
// end date the calculation refuses comes from a case saved with it, which
// opens as it was saved; typed, such a date is refused where it is typed.
TEST_F(EndToEnd, TheErrorLineNamesTheFieldAsItsPageCallsIt) {
  const std::string file = data + "sak.pvk";
  const std::pair<std::string, std::string> named[] = {
      {"M\xE5lsparing", "Feil i \"M\xE5let n\xE5s\""},
      {"Bankinnskudd", "Feil i \"Beregn til\""},
  };
  Start();
  for (const auto& [product, told] : named) {
    SCOPED_TRACE(product);
    testfiles::Write(file, "[SaveID]\r\nProduct=" + product +
                               "\r\n[InskKntStart]\r\nSTARTDTO=01.03.2027\r\nSTOPDTO=01.01.1970\r\n");
    OpenCase(file, CaseRoad::Hent);
    ASSERT_EQ(form->MainMng()->ChosenProduct(), product);
    EXPECT_EQ(form->ErrorText(), told);
  }
}

// File names with æ, ø and å, typed into Qt's own dialogs as a user types
// them, go to the disk as the system's names and come back: "Hent" of a case
// in a folder "Bjørn", "Lagre" into the same file, "Lagre som" a new name,
// and a report saved as PDF under the name the dialog proposes and another.
TEST_F(EndToEnd, NamesWithNorwegianLettersGoFromTheDialogsToTheDiskAndBack) {
  const std::string folder = data + "Bj\xC3\xB8rn/";
  fs::create_directories(folder);
  const std::string ase = folder + "\xC3\x85se.pvk";
  testfiles::Write(ase, "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nINNGSALD=4321\r\n");
  // The folder a user worked in last time, as the settings file keeps it.
  kor::WriteIniString(kor::GetUserIniName(), "User", "Currentdir", kor::Utf8ToWin1252(folder));
  auto files = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  };
  Start();
  TMainMng& mng = *form->MainMng();

  dialogs.typed = "\xC5se.pvk";
  form->mnOpen->trigger();
  Pump();
  EXPECT_EQ(mng.InOutMng().CaseFileName(), ase);
  EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"), "4321");
  EXPECT_EQ(form->Caption(), WindowTitle() + " - " + kor::Utf8ToWin1252(ase));

  TypeInto("InskKntStart", "INNGSALD", "5000");
  form->mnSave->trigger();
  Pump();
  EXPECT_EQ(files(), std::set<std::string>{"\xC3\x85se.pvk"});
  EXPECT_NE(testfiles::ReadAll(ase).find("INNGSALD=5000"), std::string::npos);

  dialogs.typed = "Kunde \xD8rjan";
  form->mnSaveAs->trigger();
  Pump();
  const std::string orjan = folder + "Kunde \xC3\x98rjan.pvk";
  EXPECT_EQ(mng.InOutMng().CaseFileName(), orjan);
  EXPECT_EQ(form->Caption(), WindowTitle() + " - " + kor::Utf8ToWin1252(orjan));
  EXPECT_EQ(files(), (std::set<std::string>{"\xC3\x85se.pvk", "Kunde \xC3\x98rjan.pvk"}));

  // "Forløp måned for måned" as PDF: first under the proposed name, in the
  // folder typed before it, then under a name of the user's.
  form->ShowPage(pgPrint);
  form->outputModes[2]->setChecked(true);
  QListWidget& list = *form->listPrint;
  ASSERT_GE(list.count(), 3);
  ASSERT_EQ(list.item(2)->text().toStdString(), "Forl\xC3\xB8p m\xC3\xA5ned for m\xC3\xA5ned");
  const std::string proposed = "Forl\xC3\xB8p m\xC3\xA5ned for m\xC3\xA5ned.pdf";
  for (const std::string& typed :
       {kor::Utf8ToWin1252(folder + proposed), kor::Utf8ToWin1252(folder) + "Forl\xF8p \xD8rjan.pdf"}) {
    for (int e = 0; e < list.count(); ++e) list.item(e)->setCheckState(e == 2 ? Qt::Checked : Qt::Unchecked);
    dialogs.typed = typed;
    form->btGoPrint->click();
    Pump();
    EXPECT_EQ(dialogs.seen.proposed, proposed);
  }
  for (const std::string& pdf : {proposed, std::string("Forl\xC3\xB8p \xC3\x98rjan.pdf")}) {
    SCOPED_TRACE(pdf);
    ASSERT_TRUE(fs::exists(folder + pdf));
    EXPECT_TRUE(PdfChecks(folder + pdf));
  }
  EXPECT_EQ(files().size(), 4u);
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Lagre som" with the name of a case typed without its extension: the
// dialog adds "pvk" itself and asks before it replaces the case; No keeps
// the old file, Yes replaces it. "Hent" finds a case typed without it too.
TEST_F(EndToEnd, SavingOverACaseTypedWithoutItsExtensionAsksFirst) {
  const std::string sak = data + "sak.pvk";
  const std::string old = "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nINNGSALD=777\r\n";
  testfiles::Write(sak, old);
  Start();
  TMainMng& mng = *form->MainMng();
  dialogs.typed = "sak";
  dialogs.replaceAnswer = "Nei";
  EXPECT_FALSE(mng.SaveCaseAs());
  ASSERT_EQ(dialogs.seen.questions.size(), 1u);
  EXPECT_NE(dialogs.seen.questions[0].find("sak.pvk"), std::string::npos) << dialogs.seen.questions[0];
  EXPECT_EQ(testfiles::ReadAll(sak), old);
  EXPECT_EQ(mng.InOutMng().CaseFileName(), "");

  dialogs.replaceAnswer = "Ja";
  EXPECT_TRUE(mng.SaveCaseAs());
  EXPECT_EQ(dialogs.seen.questions.size(), 2u);
  EXPECT_EQ(mng.InOutMng().CaseFileName(), sak);
  EXPECT_NE(testfiles::ReadAll(sak).find("INNGSALD=10000"), std::string::npos);

  testfiles::Write(sak, old);
  mng.OpenCase();
  EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"), "777");
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Lagre som" over a file that is there replaces it without reading it: a
// file of hundreds of megabytes named by mistake is not read (the kernel
// sees no read of it) and holds the case afterwards.
TEST_F(EndToEnd, SavingAsOverALargeFileNeverReadsIt) {
  Start();
  TypeInto("InskKntStart", "INNGSALD", "25000");
  const std::string file = data + "stor.pvk";
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{256} << 20), 0);
  ::close(fd);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, file.c_str(), IN_ACCESS), 0);
  dialogs.chosen = file;
  form->mnSaveAs->trigger();
  Pump();
  // Reads of the old file; the watch also says when the file went.
  int reads = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
    for (const char* at = events; at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      reads += (event->mask & IN_ACCESS) != 0;
      at += sizeof(inotify_event) + event->len;
    }
  ::close(watch);
  EXPECT_EQ(reads, 0) << "the file saved over was read";
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(form->Caption(), WindowTitle() + " - " + file);
  const std::string saved = testfiles::ReadAll(file);
  EXPECT_LT(saved.size(), 10000u);
  EXPECT_THAT(saved, ::testing::HasSubstr("Product=Bankinnskudd\r\n"));
  EXPECT_THAT(saved, ::testing::HasSubstr("INNGSALD=25000,00\r\n"));
}

// "Innskudd og uttak": a deposit typed into the pop-up reaches the account's
// pages and the results at once; Avbryt takes it back from them too, and
// the results are those from before.
TEST_F(EndToEnd, CancelInThePopupTakesBackWhatItWroteThrough) {
  Start();
  penvik::TReportSetup* panel = penvik::SetupList().FindReport("pnMainCalc");
  ASSERT_NE(panel, nullptr);
  const std::string before = panel->GetValue("SluttSaldo");
  penvik::TPageSetup* saving = penvik::SetupList().FindPage("InskKntSpar");
  ASSERT_NE(saving, nullptr);
  ASSERT_EQ(saving->GetValue("FRADTO#0"), "");
  ASSERT_EQ(saving->GetValue("SPBELOP#0"), "");
  std::string during, written;
  platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
    auto& popup = dynamic_cast<screen::TfoPopUp&>(shown);
    // A new row as a user starts it: its date first, then the amount.
    TypeInto("HugeGrid", "FRADTO", "01.01.2027", &popup);
    TypeInto("HugeGrid", "SPBELOP", "1000", &popup);
    FocusField("HugeGrid", "FRADTO", &popup);
    during = panel->GetValue("SluttSaldo");
    written = saving->GetValue("FRADTO#0") + " " + saving->GetValue("SPBELOP#0");
    QTest::mouseClick(popup.btCancel, Qt::LeftButton);
  });
  form->btEditInOuts->click();
  Pump();
  EXPECT_EQ(written, "01.01.2027 1000,00");
  EXPECT_NE(during, before);
  EXPECT_EQ(saving->GetValue("FRADTO#0"), "");
  EXPECT_EQ(saving->GetValue("SPBELOP#0"), "");
  EXPECT_EQ(panel->GetValue("SluttSaldo"), before);
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Inn/ut": a monthly deposit typed into "Innskudd og uttak" and OK: the
// grid of "Innskudd/uttak" shows the row as the dialog showed it and as it
// is stored, "Månedlig" under "Hyppighet" too, from its first record on,
// the current cell in view (it used to show six empty rows, the deposit
// scrolled away); the saved case holds it.
TEST_F(EndToEnd, TheDepositsDialogsRowShowsOnTheDepositsPageAsStored) {
  Start();
  // What a page's grid shows in a record's cells of these fields.
  auto shown = [](const char* pageName, int record) {
    penvik::TPageSetup& page = *penvik::SetupList().FindPage(pageName);
    std::vector<std::string> cells;
    for (const char* field : {"FRADTO", "SPBELOP", "INTRVAL"}) {
      int col = 0, row = 0;
      EXPECT_TRUE(page.CellOfName(field + std::string("#") + std::to_string(record), col, row)) << field;
      cells.push_back(page.Grid()->GetCell(col, row));
    }
    return cells;
  };
  const std::vector<std::string> typed = {"01.01.2027", "1.000,00", "M\xE5nedlig"};
  std::vector<std::string> inDialog;
  platform::ui::testing::OnNextModal<QDialog>([&](QDialog& dialog) {
    auto& popup = dynamic_cast<screen::TfoPopUp&>(dialog);
    TypeInto("HugeGrid", "FRADTO", "01.01.2027", &popup);
    TypeInto("HugeGrid", "SPBELOP", "1000", &popup);
    inDialog = shown("HugeGrid", 0);
    QTest::mouseClick(popup.btOK, Qt::LeftButton);
  });
  form->btEditInOuts->click();
  Pump();
  EXPECT_EQ(inDialog, typed);
  penvik::TPageSetup& saving = *penvik::SetupList().FindPage("InskKntSpar");
  EXPECT_EQ(saving.GetValue("INTRVAL#0"), "1");
  EXPECT_EQ(shown("InskKntSpar", 0), typed);
  ClickTab("InskKntSpar");
  screen::TKorGrid& grid = *saving.Grid();
  int col = 0, row = 0;
  ASSERT_TRUE(saving.CellOfName("FRADTO#0", col, row));
  EXPECT_EQ(grid.TopRow(), grid.FixedRows());
  EXPECT_FALSE(grid.LogicalCellRect(col, row).isEmpty()) << "the deposit in view";
  EXPECT_FALSE(grid.LogicalCellRect(grid.CurrentCol(), grid.CurrentRow()).isEmpty()) << "the current cell in view";
  const std::string saved = SavedCase();
  EXPECT_THAT(saved, ::testing::HasSubstr("FRADTO#0=01.01.2027\r\n"));
  EXPECT_THAT(saved, ::testing::HasSubstr("INTRVAL#0=1\r\n"));
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Rentebrøk": 360/360 chosen in its pop-up and OK: the field shows it and
// the results are calculated with it at once, as another change would; the
// case counts as changed.
TEST_F(EndToEnd, APopupsOkRecalculatesWithItsResult) {
  Start();
  penvik::TReportSetup* panel = penvik::SetupList().FindReport("pnMainCalc");
  ASSERT_NE(panel, nullptr);
  const std::string before = panel->GetValue("SluttRnt");
  penvik::TPageSetup* terms = penvik::SetupList().FindPage("InskKntStd");
  ASSERT_NE(terms, nullptr);
  ASSERT_EQ(terms->GetValue("RNTBROEK"), "365/360");
  terms->Group->SelectTab(3);
  Pump();
  platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
    auto& popup = dynamic_cast<screen::TfoPopUp&>(shown);
    // A click drops the choice down, a click on "360 dager" takes it.
    FocusField("RenteBroek", "RNTDAGER", &popup);
    auto* choice = qobject_cast<QListWidget*>(QApplication::focusWidget());
    ASSERT_NE(choice, nullptr);
    QTest::mouseClick(choice->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
    const QList<QListWidgetItem*> days = choice->findItems("360 dager", Qt::MatchExactly);
    ASSERT_EQ(days.size(), 1);
    QTest::mouseClick(choice->viewport(), Qt::LeftButton, {}, choice->visualItemRect(days[0]).center());
    Pump();
    QTest::mouseClick(popup.btOK, Qt::LeftButton);
  });
  FocusField("InskKntStd", "RNTBROEK");
  screen::testing::KeyToFocused(Qt::Key_Space);
  Pump();
  EXPECT_EQ(terms->GetValue("RNTBROEK"), "360/360");
  const std::string shown = panel->GetValue("SluttRnt");
  EXPECT_NE(shown, before);
  penvik::UpdateMng().Recalculate();
  EXPECT_EQ(panel->GetValue("SluttRnt"), shown);
  EXPECT_TRUE(form->MainMng()->Surface().InputModified());
  EXPECT_THAT(Messages(), IsEmpty());
}

// F1 on a field of the letter's data on "Utskriftsmeny" shows the field's
// help (its page's help id, 510), not the print page's (12); F1 on the print
// list still shows the page's.
TEST_F(EndToEnd, F1OnARecipientFieldShowsTheFieldsHelp) {
  std::vector<int> fieldHelp;
  penvik::FieldHelpHandler = [&](const std::string&, int id) {
    fieldHelp.push_back(id);
    return true;
  };
  Start();
  form->ShowPage(pgPrint);
  Pump();
  FocusField("Mottaker", "KUNDENAVN");
  screen::testing::KeyToFocused(Qt::Key_F1);
  EXPECT_EQ(fieldHelp, std::vector<int>{510});
  EXPECT_EQ(HelpForm(), nullptr);

  form->listPrint->setFocus();
  Pump();
  screen::testing::KeyToFocused(Qt::Key_F1);
  EXPECT_EQ(fieldHelp.size(), 1u);
  ASSERT_NE(HelpForm(), nullptr);
  EXPECT_NE(HelpForm()->CurrentPage().find("12"), std::string::npos) << HelpForm()->CurrentPage();
}

// "25000" typed into "Startdato" is no date: leaving the field says so and
// keeps the user there, and the page and the saved case keep the date they
// had. A date typed without points is read as a date.
TEST_F(EndToEnd, ADateTypedWithoutPointsIsReadAsADateOrRefused) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup* page = penvik::SetupList().FindPage("InskKntStart");
  ASSERT_NE(page, nullptr);
  // A committed date rebuilds the page ("Saldo pr. ..." follows it): look the field up each time.
  auto start = [&] { return page->Window()->Page()->FindObject(page->FieldIndexOfName("STARTDTO")); };
  using screen::testing::KeyToFocused;
  auto typeOver = [&](const std::string& typed) {
    KeyToFocused(Qt::Key_End);
    for (int i = 0; i < 10; ++i) KeyToFocused(Qt::Key_Backspace);
    screen::testing::TypeToFocused(typed);
    KeyToFocused(Qt::Key_Tab);
    Pump();
  };
  ASSERT_TRUE(start()->Focus());
  Pump();
  typeOver("25000");
  EXPECT_THAT(Messages(), ::testing::ElementsAre("Feil: Dato er ikke korrekt"));
  EXPECT_TRUE(start()->IsFocused());
  EXPECT_EQ(ShownInFocusedEdit(), "25.00.0");
  EXPECT_EQ(page->GetValue("STARTDTO"), "14.12.2026");
  EXPECT_THAT(SavedCase(), ::testing::HasSubstr("STARTDTO=14.12.2026\r\n"));

  dialogs.boxes.clear();
  ASSERT_TRUE(start()->Focus());
  Pump();
  typeOver("150126");
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(start()->GetFmtStr(), "15.01.2026");
  EXPECT_EQ(page->GetValue("STARTDTO"), "15.01.2026");
  EXPECT_THAT(SavedCase(), ::testing::HasSubstr("STARTDTO=15.01.2026\r\n"));
}

// A date typed into "Startdato" is read as the field setup reads its dates:
// two-digit years in the hundred years from 25 years ago (2001-2100 in
// 2026), since a saving's dates lie ahead. What is stored is what was shown.
TEST_F(EndToEnd, TwoDigitYearsTypedOnAnInputPageFallInTheFieldSetupsWindow) {
  struct Case {
    const char* typed;
    const char* stored;  // empty: refused, the date stays as it was
  } cases[] = {
      {"010327", "01.03.2027"}, {"311299", "31.12.2099"}, {"150126", "15.01.2026"},
      {"010100", "01.01.2100"}, {"010101", "01.01.2001"},
      {"15", "15.12.2026"},     {"25000", ""},
  };
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup* page = penvik::SetupList().FindPage("InskKntStart");
  ASSERT_NE(page, nullptr);
  auto start = [&] { return page->Window()->Page()->FindObject(page->FieldIndexOfName("STARTDTO")); };
  using screen::testing::KeyToFocused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dialogs.boxes.clear();
    const std::string before = page->GetValue("STARTDTO");
    ASSERT_TRUE(start()->Focus());
    Pump();
    KeyToFocused(Qt::Key_End);
    for (int i = 0; i < 10; ++i) KeyToFocused(Qt::Key_Backspace);
    screen::testing::TypeToFocused(c.typed);
    KeyToFocused(Qt::Key_Tab);
    Pump();
    if (*c.stored) {
      EXPECT_EQ(page->GetValue("STARTDTO"), c.stored);
      EXPECT_EQ(start()->GetFmtStr(), c.stored);
      EXPECT_THAT(Messages(), IsEmpty());
    } else {
      EXPECT_EQ(page->GetValue("STARTDTO"), before);
      EXPECT_THAT(Messages(), ::testing::ElementsAre("Feil: Dato er ikke korrekt"));
      KeyToFocused(Qt::Key_Escape);
    }
  }
  EXPECT_THAT(SavedCase(), ::testing::HasSubstr("STARTDTO=15.12.2026\r\n"));
}

// ---- What the user reads on every product's screens -------------------------------------
// In the fonts installed here: no field covers its label, a focused field
// shows its whole text, no grid cuts a heading or a figure, the result panel
// shows every row inside the window; and the reviewed pictures of each
// product's first page and of "Beregninger".

namespace {

const char* const kProducts[] = {"Bankinnskudd", "M\xE5lsparing", "Aksjefondsparing", "SparePorteF\xF8lje",
                                 "Budsjett"};

std::vector<screen::TKorPage*> PagesOf(const screen::TKorPanel& panel) {
  std::vector<screen::TKorPage*> pages = panel.VisiblePages();
  pages.insert(pages.end(), panel.HiddenPages().begin(), panel.HiddenPages().end());
  return pages;
}

// The labels of a page whose text runs on under a field of their row.
std::vector<std::string> CoveredLabels(const screen::TKorPage& page) {
  const screen::TKorPanel& panel = *page.Panel();
  std::vector<std::string> covered;
  for (screen::TKorObject* object : page.Objects(screen::olLabels)) {
    auto* label = dynamic_cast<screen::TKorLText*>(object);
    if (!label) continue;
    const int textEnd = label->X + 1 + panel.TextPixels(label->Text);
    for (auto list : {screen::olLeftEdits, screen::olRightEdits, screen::olControls, screen::olDisplays})
      for (screen::TKorObject* field : page.Objects(list))
        if (field->Y == label->Y && field->X > label->X && field->X < textEnd)
          covered.push_back(kor::Win1252ToUtf8(label->Text));
  }
  return covered;
}

// The texts of a grid that its column does not show whole: every cell, and
// for an input grid the widest text each field's mask allows.
std::vector<std::string> CutTexts(const screen::TKorGrid& grid, penvik::TPageSetup* page = nullptr) {
  std::vector<std::string> cut;
  for (int c = 0; c < grid.ColCount(); ++c) {
    if (!grid.IsColumnVisible(c)) continue;
    for (int r = 0; r < grid.RowCount(); ++r) {
      const screen::TFmtInfo& mask = grid.FieldMask(grid.FieldIndex(c, r));
      std::vector<std::string> texts = {grid.GetCell(c, r)};
      if (page && grid.RecordIndex(c, r) == grid.FirstRecord() && grid.FieldIndex(c, r) < page->ShownCount()) {
        const int field = page->DisplayField(grid.FieldIndex(c, r));
        for (const std::string& widest :
             screen::WidestMaskTexts(page->OwnMask(field), page->GetMaxLen(page->FieldName(field))))
          texts.push_back(widest);
      }
      // A cell draws its text 4 pixels from its left edge, a right-aligned
      // one 4 from its right edge too, and a choice keeps its button clear.
      const int margins = 4 + (mask.CellKind == screen::ckRightEdit ? 4 : 0) +
                          (mask.CellKind == screen::ckChoice ? screen::kCellDropButtonWidth : 0);
      for (const std::string& text : texts) {
        const int width = QFontMetrics(grid.font()).horizontalAdvance(QString::fromStdString(kor::Win1252ToUtf8(text)));
        if (!text.empty() && width + margins > grid.GetColumnWidth(c)) cut.push_back(kor::Win1252ToUtf8(text));
      }
    }
  }
  return cut;
}

// The reference pictures of the products' first pages.
std::string PictureOf(const char* product) {
  static const std::map<std::string, std::string> pictures = {
      {"Bankinnskudd", "main_window.png"},           {"M\xE5lsparing", "input_maalsparing.png"},
      {"Aksjefondsparing", "input_aksjefond.png"}, {"SparePorteF\xF8lje", "input_portefolje.png"},
      {"Budsjett", "input_budsjett.png"}};
  return pictures.at(product);
}

}  // namespace

// On the input pages, the print page's merge pages and the result panel.
TEST_F(EndToEnd, NoFieldCoversItsLabel) {
  Start();
  for (const char* product : kProducts) {
    SCOPED_TRACE(product);
    Choose(product);
    // Every entry ticked on the print page, so every merge page of the print
    // list is shown and built.
    form->tnMain->setCurrentIndex(pgPrint);  // as the user's click
    Pump();
    for (int i = 0; i < form->listPrint->count(); ++i) form->listPrint->item(i)->setCheckState(Qt::Checked);
    Pump();
    for (screen::TKorPanel* panel : {form->pnMainInput, form->pnPrintEdit, form->pnMainCalc})
      for (screen::TKorPage* page : PagesOf(*panel)) EXPECT_THAT(CoveredLabels(*page), IsEmpty());
    form->tnMain->setCurrentIndex(pgInput);
    Pump();
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// Clicked into, each field of a product's first page shows its whole text
// in the real edit: nothing scrolls out at the left when the caret goes to
// the end.
TEST_F(EndToEnd, AFocusedFieldShowsItsWholeText) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  for (const char* product : kProducts) {
    SCOPED_TRACE(product);
    Choose(product);
    screen::TKorPage* page = form->pnMainInput->VisiblePages().front();
    int seen = 0;
    for (auto list : {screen::olLeftEdits, screen::olRightEdits})
      for (screen::TKorObject* field : page->Objects(list)) {
        if (field->State != screen::osEditable || field->GetFmtStr().empty()) continue;
        QTest::mouseClick(form->pnMainInput->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(field->ClientLeft() + 4, field->ClientTop() + field->Height / 2));
        Pump();
        auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(edit, nullptr) << kor::Win1252ToUtf8(field->GetFmtStr());
        // The line edit keeps 2 pixels of air on each side of its text.
        EXPECT_LE(QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 4, edit->contentsRect().width())
            << edit->text().toStdString();
        screen::testing::KeyToFocused(Qt::Key_End);
        EXPECT_EQ(edit->cursorPositionAt(QPoint(2, edit->height() / 2)), 0) << edit->text().toStdString();
        ++seen;
      }
    EXPECT_GT(seen, 0);
  }
}

// The headings and figures of the input grids, of the result grid and of
// every report on "Beregninger".
TEST_F(EndToEnd, NoGridCutsAHeadingOrAFigure) {
  Start();
  for (const char* product : kProducts) {
    SCOPED_TRACE(product);
    Choose(product);
    for (penvik::TPageSetup* page : form->MainMng()->Surface().InputPages()) {
      if (!page->Grid()) continue;
      EXPECT_THAT(CutTexts(*page->Grid(), page), IsEmpty()) << page->SetupName();
    }
    EXPECT_THAT(CutTexts(*form->grMainCalc), IsEmpty());
    form->tnMain->setCurrentIndex(pgReports);  // as the user's click
    Pump();
    for (int report = 0; report < form->tsReports->count(); ++report) {
      form->tsReports->setCurrentIndex(report);
      Pump();
      EXPECT_THAT(CutTexts(*form->grReports), IsEmpty()) << form->tsReports->tabText(report).toStdString();
    }
    form->tnMain->setCurrentIndex(pgInput);
    Pump();
  }
}

// A product whose result panel holds more rows than the window's fixed size
// leaves room for: the window opens high enough for all of them, above which
// the result grid keeps a few rows.
TEST_F(EndToEnd, TheWindowOpensHighEnoughForTheResultPanel) {
  // Forty results on the bank's result panel.
  std::string screen = app::testfiles::ReadAll(data + "Screen.spc");
  std::string fields, texts;
  for (int n = 14; n <= 40; ++n) {
    const std::string number = std::to_string(n);
    fields += "Field" + number + "=Ekstra" + number + "\r\nMask" + number + "=T0\r\nMaxLen" + number + "=12\r\n";
    texts += "Ekstra" + number + " Text=Ekstra " + number + "\r\n";
  }
  auto insertAfter = [&](const std::string& anchor, const std::string& text) {
    std::size_t at = screen.find(anchor);
    ASSERT_NE(at, std::string::npos) << anchor;
    screen.insert(at + anchor.size(), text);
  };
  insertAfter("MaxLen12=12\r\n", fields);
  insertAfter("[Bankinnskudd;pnMainCalc]\r\n", texts);
  std::size_t count = screen.find("FieldCount=13", screen.find("[ResultatFelter]"));
  ASSERT_NE(count, std::string::npos);
  screen.replace(count, 13, "FieldCount=40");
  app::testfiles::Write(data + "Screen.spc", screen);

  Start();
  ASSERT_EQ(form->MainMng()->ChosenProduct(), "Bankinnskudd");
  EXPECT_GT(form->height(), kMainClientHeight + form->menuBar->sizeHint().height());
  EXPECT_EQ(form->width(), kMainClientWidth);
  int lowest = 0;
  for (screen::TKorPage* page : PagesOf(*form->pnMainCalc))
    for (screen::TKorObject* label : page->Objects(screen::olLabels))
      lowest = std::max(lowest, label->ClientTop() + label->Height);
  EXPECT_GE(lowest, 33 * form->pnMainCalc->RowHeight());
  EXPECT_LE(lowest, form->pnMainCalc->height());
  EXPECT_LE(form->pnMainCalc->mapTo(form.get(), QPoint(0, lowest)).y(), form->height());
  EXPECT_GE(form->grMainCalc->height(), 5 * form->grMainCalc->TGridLL::DefaultRowHeight());

  // The shipped products fit the window's own size.
  Choose("Budsjett");
  EXPECT_EQ(form->height(), kMainClientHeight + form->menuBar->sizeHint().height());
}

// Reviewed pictures: the first page of every product, and the bank's course
// month by month on "Beregninger".
TEST_F(EndToEnd, EachProductsFirstPageAndTheCalculationsLookAsReviewed) {
  Start();
  for (const char* product : kProducts) {
    SCOPED_TRACE(product);
    Choose(product);
    PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(form->grab().toImage(), PictureOf(product).c_str());
  }
  Choose("Bankinnskudd");
  form->tnMain->setCurrentIndex(pgReports);  // as the user's click
  Pump();
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(form->grab().toImage(), "beregninger.png");
}

// What a case file or a field holds reaches the engine only as the field's
// value: a line no typing could give is left at its default with a message
// naming it, and a value with what ends an engine item is refused, naming
// the field, before anything is calculated.
TEST_F(EndToEnd, NoValueFromACaseOrAFieldTellsTheEngineMoreThanTheFieldShows) {
  Start();
  TMainMng& mng = *form->MainMng();
  const std::string plainCase = SavedCase();
  penvik::TReportSetup* results = penvik::SetupList().FindReport("pnMainCalc");
  ASSERT_NE(results, nullptr);
  const std::string plain = results->GetValue("SluttSaldo");
  ASSERT_FALSE(plain.empty());
  struct Row {
    const char* line;
    const char* message;     // a box that names the line, or nullptr
    const char* calcError;   // the calculation's error naming the field, or nullptr
    bool plainResult;
  } rows[] = {
      {"INNGSALD=20000", nullptr, nullptr, false},
      {"AVSENDER=Test;INNGRNT=50000", nullptr, "Feltet \"AVSENDER\"", false},
      // No item of the field's choice: refused as it is read.
      {"Kontotype=Test;INNGRNT=50000", "Kontotype=Test;INNGRNT=50000", nullptr, true},
      {"INNGSALD=1e308", "INNGSALD=1e308", nullptr, true},
      {"INNGSALD=-5000", "INNGSALD=-5000", nullptr, true},
      {"INNGSALD=10000;INNGRNT=50000", "INNGSALD=10000;INNGRNT=50000", nullptr, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::string text = plainCase;
    const std::string section = "[InskKntStart]\r\n";
    std::size_t start = text.find(section);
    ASSERT_NE(start, std::string::npos) << text;
    start += section.size();
    const std::string key = std::string(row.line).substr(0, std::string(row.line).find('=') + 1);
    std::size_t old = text.find("\r\n" + key, start - 2);
    if (old != std::string::npos && old < text.find("\r\n[", start))
      text.erase(old + 2, text.find("\r\n", old + 2) - old);
    text.insert(start, std::string(row.line) + "\r\n");
    testfiles::Write(data + "rad.pvk", text);
    dialogs.boxes.clear();
    dialogs.chosen = data + "rad.pvk";
    mng.OpenCase();
    Pump();
    EXPECT_EQ(form->Caption(), WindowTitle() + " - " + data + "rad.pvk");
    if (row.message) {
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_THAT(Messages()[0], ::testing::StartsWith("Feil i saken: "));
      EXPECT_THAT(Messages()[0], ::testing::HasSubstr(row.message));
    } else {
      EXPECT_THAT(Messages(), IsEmpty());
    }
    if (row.calcError)
      EXPECT_THAT(mng.Surface().CalcErrorText(), ::testing::HasSubstr(row.calcError));
    else
      EXPECT_EQ(mng.Surface().CalcErrorText(), "");
    if (row.plainResult) {
      EXPECT_EQ(results->GetValue("SluttSaldo"), plain);
    }
    if (!row.plainResult && !row.calcError) {
      EXPECT_NE(results->GetValue("SluttSaldo"), plain);
    }
  }
}

// A value read from a case goes through what typing into its field allows:
// a whole, valid date; one of a choice list's items; what its pop-up can
// give; no more characters than the field takes; no more decimals than its
// mask shows. A refused line keeps the field's default (and the engine
// calculates with it), and the one "Feil i saken" box names it; through
// "Hent" and on the command line alike. "STARTDTO=abc" showed "ab.c" and
// the engine calculated from 01.01.2000. A line broken by a NUL, which no
// typing gives, is refused too ("INNGSALD=12<NUL>45" read as 12 without a
// word), and the box shows a refused line as it stands: its "~" and "\"
// are no line breaks.
TEST_F(EndToEnd, ACaseIsReadAsTypingWouldTakeIt) {
  Start();
  const std::string plainCase = SavedCase();
  const std::string plain = penvik::SetupList().FindReport("pnMainCalc")->GetValue("SluttSaldo");
  ASSERT_FALSE(plain.empty());
  struct Row {
    const char* page;
    std::string line;
    bool refused;
  } rows[] = {
      {"InskKntStart", "STARTDTO=abc", true},
      {"InskKntStart", "STARTDTO=31.02.2027", true},
      {"InskKntStart", "STARTDTO=01.03", true},
      {"InskKntStart", "STARTDTO=01.03.2027", false},
      {"InskKntSpar", "INTRVAL#0=7", true},
      {"InskKntSpar", "INTRVAL#0=12", false},
      {"InskKntStd", "RNTBROEK=0/0", true},
      {"InskKntStd", "RNTBROEK=365(6)/365", false},
      {"InskKntStart", "INNGSALD=" + std::string(309, '1'), true},
      {"InskKntStart", "INNGSALD=" + std::string(15, '1'), true},
      {"InskKntStart", "INNGSALD=1000,125", true},
      {"InskKntStart", "INNGSALD=12345678901,25", false},
      // Past the field's limit by its decimals alone; on a Norwegian desktop
      // the limit read "100,5" as 100 and took it.
      {"InskKntRnt", "RENTE#0=100,5", true},
      {"InskKntRnt", "RENTE#0=99,5", false},
      {"InskKntStart", "Kontotype=Finnes ikke", true},
      {"InskKntStart", "Kontotype=H\xF8yrentekonto", false},
      {"InskKntStart", "INNGSALD=12" + std::string(1, '\0') + "45", true},
      {"InskKntStart", "Kontotype=Finnes~ikke\\heller", true},
  };
  // What each field holds before anything is loaded: its default.
  std::map<std::string, std::string> defaults;
  for (const Row& row : rows) {
    std::string name, index, value;
    penvik::SplitNameIndexValue(row.line, name, index, value);
    defaults[row.line] = penvik::SetupList().FindPage(row.page)->GetValue(name + index);
  }
  const std::string file = data + "rad.pvk";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line.substr(0, 40));
    testfiles::Write(file, WithLine(plainCase, row.page, row.line));
    std::string name, index, value;
    penvik::SplitNameIndexValue(row.line, name, index, value);
    for (const CaseRoad road : kCaseRoads) {
      SCOPED_TRACE(RoadName(road));
      dialogs.boxes.clear();
      OpenCase(file, road);
      ASSERT_EQ(form->Caption(), WindowTitle() + " - " + file);
      penvik::TPageSetup* page = penvik::SetupList().FindPage(row.page);
      ASSERT_NE(page, nullptr);
      if (row.refused) {
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_THAT(Messages()[0], ::testing::StartsWith("Feil i saken: "));
        // The box cuts a long line, and shows a control character as a blank.
        std::string shown = row.line.size() <= 60 ? row.line : row.line.substr(0, 60) + "...";
        std::replace(shown.begin(), shown.end(), '\0', ' ');
        EXPECT_THAT(Messages()[0], ::testing::HasSubstr("[" + std::string(row.page) + "] " + shown));
        EXPECT_EQ(page->GetValue(name + index), defaults[row.line]);
        EXPECT_EQ(penvik::SetupList().FindReport("pnMainCalc")->GetValue("SluttSaldo"), plain);
      } else {
        EXPECT_THAT(Messages(), IsEmpty());
        EXPECT_EQ(page->GetValue(name + index), value);
      }
    }
  }
}

// A section header broken by a NUL ("[InskKnt<NUL>Start]") heads no
// section the program wrote: the "Feil i saken" box lists it and the lines
// under it as lines not read, and they are not taken, so "Saldo" keeps its
// default. It was read as "[InskKntStart]" without a word.
TEST_F(EndToEnd, ASectionHeaderBrokenByANulIsTold) {
  Start();
  const std::string before = penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD");
  std::string text = WithLine(SavedCase(), "InskKntStart", "INNGSALD=4321");
  const std::size_t at = text.find("[InskKntStart]");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, std::string("[InskKnt") + '\0' + "Start]");
  const std::string file = data + "nul.pvk";
  testfiles::Write(file, text);
  for (const CaseRoad road : kCaseRoads) {
    SCOPED_TRACE(RoadName(road));
    dialogs.boxes.clear();
    OpenCase(file, road);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_THAT(Messages()[0], ::testing::StartsWith("Feil i saken: "));
    EXPECT_THAT(Messages()[0], ::testing::HasSubstr("og er ikke lest. \"Lagre\" sp\xF8r f\xF8r saken lagres uten "
                                                    "dem:\r[InskKnt Start]\r"));
    EXPECT_THAT(Messages()[0], ::testing::HasSubstr("\rINNGSALD=4321\r"));
    EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"), before);
  }
}

// A large case broken in many lines brings one short "Feil i saken" box:
// its first lines, each naming the field by its label beside the key and
// cut when long, then how many more there are. The fields keep their
// defaults, as with one broken line.
TEST_F(EndToEnd, ACaseBrokenInManyLinesIsToldInAShortBox) {
  Start();
  std::string broken = WithLine(SavedCase(), "InskKntStart", "STARTDTO=abc");
  broken = WithLine(broken, "InskKntStart", "INNGSALD=" + std::string(5000, '1'));
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "Kontotype=Finnes ikke " + std::to_string(i) + "\r\n";
  broken.insert(broken.find("\r\n[", broken.find("[InskKntStart]\r\n")) + 2, many);
  ASSERT_GT(broken.size(), 500000u);
  const std::string file = data + "stor.pvk";
  testfiles::Write(file, broken);
  dialogs.boxes.clear();
  OpenCase(file, CaseRoad::Hent);
  ASSERT_EQ(form->Caption(), WindowTitle() + " - " + file);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].caption, "Feil i saken");
  std::vector<std::string> lines;
  std::istringstream text(dialogs.boxes[0].text);
  for (std::string line; std::getline(text, line, '\r');) lines.push_back(line);
  ASSERT_EQ(lines.size(), 12u) << dialogs.boxes[0].text.substr(0, 2000);
  EXPECT_EQ(lines[0], "Disse linjene i " + file + " passer ikke til feltet sitt, og feltene har f\xE5tt standardverdien:");
  EXPECT_THAT(lines, ::testing::Contains("Startdato: [InskKntStart] STARTDTO=abc"));
  EXPECT_THAT(lines, ::testing::Contains("Saldo pr. 14.12.2026: [InskKntStart] INNGSALD=" + std::string(51, '1') +
                                         "..."));
  EXPECT_THAT(lines, ::testing::Contains("Kontotype: [InskKntStart] Kontotype=Finnes ikke 0"));
  EXPECT_EQ(lines.back(), "og 19992 linjer til.");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 160u) << line.substr(0, 200);
  penvik::TPageSetup& start = *penvik::SetupList().FindPage("InskKntStart");
  EXPECT_EQ(start.GetValue("STARTDTO"), "14.12.2026");
  EXPECT_EQ(start.GetValue("INNGSALD"), "10000");
}

// What the program saves it reads back without a word: every product's
// case, with a choice made in the rate pop-up where the product has one.
TEST_F(EndToEnd, EveryProductsSavedCaseOpensWithoutAMessage) {
  Start();
  for (const TProductEntry& product : form->MainMng()->Products()) {
    SCOPED_TRACE(product.Name);
    Choose(product.Name);
    if (penvik::TPageSetup* rates = penvik::SetupList().FindPage("RenteBroek")) rates->SetValue("RNTDAGER", "365(6)");
    ASSERT_NE(SavedCase(), "(not saved)");
    dialogs.boxes.clear();
    dialogs.chosen = data + "sak.pvk";
    form->MainMng()->OpenCase();
    Pump();
    EXPECT_EQ(form->MainMng()->ChosenProduct(), product.Name);
    EXPECT_THAT(Messages(), IsEmpty());
  }
}

// A case whose last line has no line end was cut while it was written (the
// program ends every line): that line is not taken, its field keeps its
// default, and the one "Feil i saken" box says the file ends in the middle
// of a line; what comes before it loads. "INNGSALD=11" of 11111 and
// "DBTRNT=12" of 12,500 reached the engine.
TEST_F(EndToEnd, ACaseCutInTheMiddleOfALineLeavesThatLineOut) {
  Start();
  std::string whole = SavedCase();
  whole = WithLine(whole, "InskKntStart", "INNGSALD=11111");
  whole = WithLine(whole, "InskKntStart", "STARTDTO=01.03.2027");
  ASSERT_NE(whole.find("DBTRNT=12,5"), std::string::npos) << whole;
  struct Row {
    const char* name;
    std::string cutAfter;  // the file ends right after this
    const char* page;
    const char* field;
    const char* cutLine;  // nullptr: the file ends with a whole line
    const char* value;    // the field's value after loading: its default when cut
  } rows[] = {
      {"inside INNGSALD", "INNGSALD=11", "InskKntStart", "INNGSALD", "[InskKntStart] INNGSALD=11", "10000"},
      {"inside DBTRNT", "DBTRNT=12", "InskKntStd", "DBTRNT", "[InskKntStd] DBTRNT=12", "12,500"},
      {"after a whole line", "INNGSALD=11111\r\n", "InskKntStart", "INNGSALD", nullptr, "11111"},
  };
  const std::string file = data + "kuttet.pvk";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t at = whole.find(row.cutAfter);
    ASSERT_NE(at, std::string::npos);
    testfiles::Write(file, whole.substr(0, at + row.cutAfter.size()));
    for (const CaseRoad road : kCaseRoads) {
      SCOPED_TRACE(RoadName(road));
      dialogs.boxes.clear();
      OpenCase(file, road);
      ASSERT_EQ(form->Caption(), WindowTitle() + " - " + file);
      penvik::TPageSetup* start = penvik::SetupList().FindPage("InskKntStart");
      ASSERT_NE(start, nullptr);
      EXPECT_EQ(start->GetValue("STARTDTO"), "01.03.2027") << "what comes before the cut loads";
      if (row.cutLine) {
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_THAT(Messages()[0], ::testing::StartsWith("Feil i saken: Filen " + file + " slutter midt i en linje"));
        EXPECT_THAT(Messages()[0], ::testing::HasSubstr(row.cutLine));
      } else {
        EXPECT_THAT(Messages(), IsEmpty());
      }
      EXPECT_EQ(penvik::SetupList().FindPage(row.page)->GetValue(row.field), row.value);
    }
  }
}

// Every grid of the window opens at its first column on every road that
// fills it: the start, a product switch after the user scrolled the grids to
// their last column, "Hent", "Ny", the tabs of the input pages and of the
// reports, and the deposits pop-up. "Dato" of the result grid stays in view.
TEST_F(EndToEnd, EveryGridOpensAtItsFirstColumnOnEveryRoad) {
  const std::string file = data + "maal.pvk";
  testfiles::Write(file, "[SaveID]\r\nProduct=M\xE5lsparing\r\n[InskKntStart]\r\nSTARTDTO=01.03.2027\r\n"
                         "STOPDTO=01.03.2035\r\nINNGSALD=4321\r\n");
  auto gridsOf = [](QWidget& window) {
    std::vector<screen::TKorGrid*> grids;
    for (QWidget* widget : window.findChildren<QWidget*>())
      if (auto* grid = dynamic_cast<screen::TKorGrid*>(widget); grid && grid->isVisible()) grids.push_back(grid);
    return grids;
  };
  auto scrollAllRight = [&] {
    for (screen::TKorGrid* grid : gridsOf(*form)) grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    Pump();
  };
  auto expectAtFirstColumn = [&](QWidget& window, const std::string& road) {
    for (screen::TKorGrid* grid : gridsOf(window)) {
      SCOPED_TRACE(road + " " + grid->objectName().toStdString());
      EXPECT_EQ(grid->LeftCol(), grid->platform::ui::DrawGrid::FixedCols());
      EXPECT_EQ(grid->horizontalScrollBar()->value(), grid->horizontalScrollBar()->minimum());
      EXPECT_FALSE(grid->CellRect(0, 0).isEmpty());
    }
  };
  auto datoShown = [&] {
    screen::TKorGrid* grid = form->grMainCalc;
    for (int c = 0; c < grid->ColCount(); ++c)
      if (grid->GetCell(c, 0) == "Dato") return !grid->LogicalCellRect(c, 1).isEmpty();
    return false;
  };
  Start();
  TMainMng& mng = *form->MainMng();
  expectAtFirstColumn(*form, "start");
  for (const char* product : {"M\xE5lsparing", "Bankinnskudd", "Aksjefondsparing", "SparePorteF\xF8lje", "Budsjett",
                              "M\xE5lsparing"}) {
    scrollAllRight();
    Choose(product);
    expectAtFirstColumn(*form, product);
  }
  EXPECT_TRUE(datoShown());
  scrollAllRight();
  dialogs.chosen = file;
  mng.OpenCase();
  Pump();
  expectAtFirstColumn(*form, "Hent");
  EXPECT_TRUE(datoShown());
  scrollAllRight();
  mng.NewCase();
  Pump();
  expectAtFirstColumn(*form, "Ny");

  Choose("Bankinnskudd");
  EXPECT_TRUE(datoShown());
  penvik::TMultiplePagesSetup& pages = *mng.Surface().InputPages().at(0)->Group;
  for (int tab = 0; tab < pages.TabSet()->count(); ++tab) {
    pages.SelectTab(tab);
    Pump();
    expectAtFirstColumn(*form, "input tab " + std::to_string(tab));
  }
  pages.SelectTab(1);
  Pump();
  scrollAllRight();
  pages.SelectTab(0);
  Choose("M\xE5lsparing");
  Choose("Bankinnskudd");
  pages.SelectTab(1);
  Pump();
  expectAtFirstColumn(*form, "deposits after a switch");

  form->ShowPage(pgReports);
  form->tnMainClick();
  Pump();
  for (int tab = 0; tab < form->tsReports->count(); ++tab) {
    scrollAllRight();
    QTest::mouseClick(form->tsReports, Qt::LeftButton, {}, form->tsReports->tabRect(tab).center());
    Pump();
    expectAtFirstColumn(*form, "report tab " + std::to_string(tab));
  }
  form->ShowPage(pgInput);
  form->tnMainClick();
  Pump();

  bool popupSeen = false;
  platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
    Pump();
    popupSeen = !gridsOf(shown).empty();
    expectAtFirstColumn(shown, "deposits pop-up");
    QTest::mouseClick(dynamic_cast<screen::TfoPopUp&>(shown).btCancel, Qt::LeftButton);
  });
  form->btEditInOuts->click();
  Pump();
  EXPECT_TRUE(popupSeen);
  EXPECT_THAT(Messages(), IsEmpty());
}

// Where the keyboard reaches the window without it being the active one (no
// window manager, some remote sessions), Qt gives no field its focus: a
// figure typed into "Saldo" and left by any key or click is stored all the
// same, not only shown.
TEST_F(EndToEnd, AFieldLeftWhileTheWindowIsNotActiveIsStored) {
  Start();
  Choose("Bankinnskudd");
  penvik::TPageSetup* page = penvik::SetupList().FindPage("InskKntStart");
  ASSERT_NE(page, nullptr);
  screen::TKorPanel* panel = page->Panel();
  auto field = [&](const char* name) { return page->Window()->Page()->FindObject(page->FieldIndexOfName(name)); };
  auto key = [](QWidget* to, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(to, k, modifiers);
    QCoreApplication::processEvents();
  };
  auto clickOn = [&](const char* name) {
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, field(name)->ClientRect().center());
    Pump();
  };
  struct Leave {
    const char* how;
    std::function<void(QWidget* edit)> leave;
  };
  const std::vector<Leave> leaves = {
      {"Tab", [&](QWidget* edit) { key(edit, Qt::Key_Tab); }},
      {"Shift+Tab", [&](QWidget* edit) { key(edit, Qt::Key_Backtab, Qt::ShiftModifier); }},
      {"Up", [&](QWidget* edit) { key(edit, Qt::Key_Up); }},
      {"Down", [&](QWidget* edit) { key(edit, Qt::Key_Down); }},
      {"click on Beregn til", [&](QWidget*) { clickOn("STOPDTO"); }},
      {"click on Kontotype", [&](QWidget*) { clickOn("Kontotype"); }},
  };
  int figure = 30000;
  for (const Leave& leave : leaves) {
    SCOPED_TRACE(leave.how);
    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(field("INNGSALD")->Focus());
    Pump();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    // The keys go where the window would send them: its own focus widget.
    QWidget* edit = form->focusWidget();
    ASSERT_NE(edit, nullptr);
    key(edit, Qt::Key_End);
    for (int i = 0; i < 12; ++i) key(edit, Qt::Key_Backspace);
    const std::string typed = std::to_string(++figure);
    for (char c : typed) key(edit, static_cast<Qt::Key>(c));
    leave.leave(edit);
    Pump();
    EXPECT_NE(panel->FocusedObject(), field("INNGSALD"));
    EXPECT_EQ(field("INNGSALD")->GetFmtStr(), WithThousands(typed) + ",00");
    EXPECT_THAT(page->GetValue("INNGSALD"), ::testing::StartsWith(typed));
  }
  EXPECT_THAT(SavedCase(), ::testing::HasSubstr("INNGSALD=" + std::to_string(figure) + ",00"));
  EXPECT_THAT(Messages(), IsEmpty());
}

// A page tab clicked with the mouse hands the keyboard to that page's first
// field: the field's own window has the focus, Tab goes on to the page's next
// field, and typed figures land where the user looks.
TEST_F(EndToEnd, ClickingAPageTabGivesThePagesFirstFieldTheKeyboard) {
  using screen::testing::KeyToFocused;
  Start();
  Choose("Bankinnskudd");
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  const std::vector<penvik::TPageSetup*> pages = form->MainMng()->Surface().InputPages();
  penvik::TPageSetup* first = pages.at(0);
  QTabBar* tabs = first->Group->TabSet();
  ASSERT_EQ(tabs->count(), static_cast<int>(pages.size()));
  ASSERT_TRUE(first->Window()->Page()->FindObject(first->FieldIndexOfName("INNGSALD"))->Focus());
  Pump();
  auto clickTab = [&](int tab) {
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
    Pump();
  };
  for (int tab : {1, 2, 3, 0}) {
    SCOPED_TRACE(tabs->tabText(tab).toStdString());
    clickTab(tab);
    ASSERT_EQ(tabs->currentIndex(), tab);
    screen::TKorObject* firstField = pages.at(static_cast<size_t>(tab))->Window()->Page()->NearestObject(0, 0);
    ASSERT_NE(firstField, nullptr);
    EXPECT_EQ(first->Panel()->FocusedObject(), firstField);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QWidget* control = firstField->GetControl();
    EXPECT_TRUE(focused == control || (control && control->isAncestorOf(focused)))
        << focused->metaObject()->className() << " " << focused->objectName().toStdString();
  }
  // On "Konto" Tab goes from "Startdato" to "Beregn til", and the date typed is its own.
  KeyToFocused(Qt::Key_Tab);
  KeyToFocused(Qt::Key_End);
  for (int i = 0; i < 12; ++i) KeyToFocused(Qt::Key_Backspace);
  screen::testing::TypeToFocused("01032036");
  KeyToFocused(Qt::Key_Tab);
  Pump();
  EXPECT_EQ(first->GetValue("STOPDTO"), "01.03.2036");
  // On "Innskudd/uttak" the first record's date takes what is typed.
  clickTab(1);
  screen::testing::TypeToFocused("01012027");
  KeyToFocused(Qt::Key_Tab);
  Pump();
  EXPECT_EQ(pages.at(1)->GetValue("FRADTO#0"), "01.01.2027");
  // Back from "Beregninger" by its tab, the input page's field has the keyboard again.
  QTabBar* mainTabs = form->tnMain->tabBar();
  for (int tab : {static_cast<int>(pgReports), static_cast<int>(pgInput)}) {
    QTest::mouseClick(mainTabs, Qt::LeftButton, {}, mainTabs->tabRect(tab).center());
    Pump();
  }
  ASSERT_EQ(form->CurrentPage(), pgInput);
  screen::TKorObject* field = first->Panel()->FocusedObject();
  ASSERT_NE(field, nullptr);
  QWidget* control = field->GetControl();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control == QApplication::focusWidget() || control->isAncestorOf(QApplication::focusWidget()));
  EXPECT_THAT(Messages(), IsEmpty());
}
