// The preview window: the container's size, loading failures, the print
// button's way to the printer.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "testsupport/rtf/PrintFixture.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "app/rtfui/RtfPreview.h"
#include "rtf/parse/RtfTokenizer.h"

using namespace rtfui;

namespace {

std::string TwoPages() {
  return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\f0 Side en\\page Side to\\par}";
}

// An upright page and a landscape section after it.
std::string UprightAndLandscape() {
  return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\f0 St\\'e5ende\\par\\sect\\sectd"
         "\\sbkpage\\lndscpsxn\\pgwsxn16838\\pghsxn11906\\qr Liggende\\par}";
}

struct PrintDialogs : screen::testing::RecordingDialogs {
  int asked = 0;
  bool confirm = false;
  std::string choose;  // the printer picked when confirming
  bool PrintDialog(QWidget*, platform::ui::TPrintDialogRequest& request) override {
    ++asked;
    if (!choose.empty()) request.printer = choose;
    request.copies = 2;
    return confirm && !request.printers.empty();
  }
};

class PreviewPrinting : public rtf::test::PrintFixture {};

}  // namespace

TEST(RtfPreview, AnA4DocumentMakesAContainer793PixelsWideAndTallEnoughForItsPages) {
  TRTFScroller scroller;
  rtf::TRtfStringStream stream(TwoPages());
  stream.SetPosition(0);
  scroller.Container->LoadFromStream(stream);
  ASSERT_NE(scroller.Container->Document(), nullptr);
  EXPECT_EQ(scroller.Container->width(), 793);
  scroller.resize(800, 600);
  scroller.show();
  scroller.Container->grab(QRect(0, 0, 100, 100));
  EXPECT_EQ(scroller.Container->height(), static_cast<int>((2 * 16838 + 200) / 15.0 + 0.5));
  scroller.Container->Clear();
  EXPECT_EQ(scroller.Container->Document(), nullptr);
}

TEST(RtfPreview, ABrokenDocumentReachesTheCallerAndLeavesTheContainerEmpty) {
  TRTFViewerForm form;
  rtf::TRtfStringStream good(TwoPages());
  good.SetPosition(0);
  form.ShowDocument(good, "Forhåndsvisning / brev", 0);
  ASSERT_NE(form.Scroller->Container->Document(), nullptr);
  form.hide();
  rtf::TRtfStringStream bad("Dette er ikke RTF");
  bad.SetPosition(0);
  EXPECT_ANY_THROW(form.ShowDocument(bad, "Forhåndsvisning / brev", 1));
  EXPECT_EQ(form.Scroller->Container->Document(), nullptr);
  EXPECT_FALSE(form.btnPrint->isEnabled());
}

TEST(RtfPreview, WithoutPrintOptionsThePrintButtonAsksForAPrinter) {
  PrintDialogs dialogs;
  TRTFViewerForm form;
  rtf::TRtfStringStream stream(TwoPages());
  stream.SetPosition(0);
  form.ShowDocument(stream, "RTF", 0);
  form.Printed = true;
  form.btnPrint->click();
  EXPECT_EQ(dialogs.asked, 1);
  EXPECT_FALSE(form.Printed);  // cancelled: nothing printed
  form.hide();

  bool called = false;
  form.Scroller->Container->OnPrint = [&](TRTFContainer&) { called = true; };
  EXPECT_FALSE(form.PrintWithDialog());
  EXPECT_TRUE(called);
  EXPECT_EQ(dialogs.asked, 1);
}

TEST_F(PreviewPrinting, APreviewWithPrintOptionsPrintsWithThemAndTheDialogsPrinterWinsOtherwise) {
  PrintDialogs dialogs;
  rtf::TPrintOptions options;
  options.SetPrinterName("Plain Queue");
  TRTFViewerForm form;
  form.SetPrintOptions(&options);
  rtf::TRtfStringStream stream(TwoPages());
  stream.SetPosition(0);
  form.ShowDocument(stream, "Brev til kunde", 0);
  form.btnPrint->click();
  EXPECT_TRUE(form.Printed);
  EXPECT_EQ(dialogs.asked, 0);
  ASSERT_EQ(system_->Jobs.size(), 1u);
  EXPECT_EQ(system_->Jobs[0].Queue, "Plain Queue");
  // Named in the queue as the preview's printout, where the user looks for
  // it; every preview's job was "RTF".
  EXPECT_EQ(system_->Jobs[0].Title, "Brev til kunde");

  dialogs.confirm = true;
  dialogs.choose = "Fake Laser";
  EXPECT_TRUE(form.PrintWithDialog());
  ASSERT_EQ(system_->Jobs.size(), 2u);
  EXPECT_EQ(system_->Jobs[1].Queue, "Fake Laser");
  EXPECT_EQ(system_->Jobs[1].Title, "Brev til kunde");
  EXPECT_EQ(rtf::CurrentPrinterName(), "Fake Laser");
  EXPECT_EQ(rtf::CurrentPrinter().Copies, 2);
  std::string pdf = ToPdf(LastJob());
  EXPECT_EQ(PdfPages(pdf), 4);  // two copies of two pages
  form.hide();
}

// A landscape section is wider than the upright pages: the container is as
// wide as it, and the scroll bar reaches its right edge.
TEST(RtfPreview, TheContainerIsAsWideAsItsWidestPageAndScrollsToItsEdge) {
  TRTFScroller scroller;
  rtf::TRtfStringStream stream(UprightAndLandscape());
  stream.SetPosition(0);
  scroller.Container->LoadFromStream(stream);
  EXPECT_EQ(scroller.Container->width(), 1122);
  scroller.resize(800, 600);
  scroller.show();
  QScrollBar* bar = scroller.horizontalScrollBar();
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_End);
  QApplication::processEvents();
  const QPoint right = scroller.Container->mapTo(scroller.viewport(), QPoint(scroller.Container->width(), 0));
  EXPECT_EQ(right.x(), scroller.viewport()->width());
  EXPECT_GT(bar->value(), 0);
}

// Printing from the preview with a page height of the job type leaves the
// shown document as it was: painted again, its pages keep their height.
TEST_F(PreviewPrinting, PrintingWithAPageHeightLeavesTheShownPagesAsTheyWere) {
  rtf::TPrintOptions options;
  options.SetPrinterName("Fake Laser");
  options.SetPaperH1(2970);
  options.SetPaperW1(2100);
  options.SetPageH1(990);
  TRTFViewerForm form;
  form.SetPrintOptions(&options);
  rtf::TRtfStringStream stream(TwoPages());
  stream.SetPosition(0);
  form.ShowDocument(stream, "RTF", 0);
  form.Scroller->Container->grab(QRect(0, 0, 100, 100));
  const int height = form.Scroller->Container->height();
  EXPECT_EQ(height, static_cast<int>((2 * 16838 + 200) / 15.0 + 0.5));
  QTest::mouseClick(form.btnPrint, Qt::LeftButton);
  EXPECT_TRUE(form.Printed);
  ASSERT_EQ(system_->Jobs.size(), 1u);
  form.Scroller->Container->update();
  form.Scroller->Container->grab(QRect(0, 0, 100, 100));
  EXPECT_EQ(form.Scroller->Container->height(), height);
  EXPECT_EQ(form.Scroller->Container->Document()->PaperHeight, 16838);
  form.hide();
}

// The preview's print button on a stopped printer: the queue takes the job
// and holds it, and the user reads in Norwegian that it waits there.
TEST_F(PreviewPrinting, APrinterThatIsStoppedHoldsTheJobAndTheUserIsTold) {
  PrintDialogs dialogs;
  platform::sys::FilePrintSystem::Queue paused;
  paused.Name = "Kontor";
  paused.IsDefault = true;
  paused.Paused = true;
  auto system = std::make_shared<platform::sys::FilePrintSystem>(
      dir_ + "/jobs", std::vector<platform::sys::FilePrintSystem::Queue>{paused});
  platform::sys::ScopedPrintSystem scoped(system);
  rtf::GetInstalledPrinters().Refresh();
  rtf::TPrintOptions options;
  options.SetPrinterName("Kontor");
  TRTFViewerForm form;
  form.SetPrintOptions(&options);
  rtf::TRtfStringStream stream(TwoPages());
  stream.SetPosition(0);
  form.ShowDocument(stream, "RTF", 0);
  form.btnPrint->click();
  EXPECT_TRUE(form.Printed);
  EXPECT_EQ(system->Jobs.size(), 1u);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].caption, "Utskrift venter");
  EXPECT_EQ(dialogs.boxes[0].text, "Skriveren \xAB" "Kontor\xBB er stoppet. Utskriften venter i k\xF8" "en og skrives ut n\xE5r "
                                   "skriveren startes igjen.");
  form.hide();
}
