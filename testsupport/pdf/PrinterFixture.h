#pragma once
// A printer on a file in a private folder, with a small document font table.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "pdf/print/PDFPrinters.h"
#include "testsupport/pdf/PdfTestTools.h"

namespace pagrin::testing {

// Font numbers of the table every test printer gets.
enum : int32_t { kHelvetica = 0, kArial = 1, kTimesNewRoman = 2, kCourierNew = 3, kGaramond = 4, kNoEntry = 9 };

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTempDir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path Path(const std::string& name) const { return dir_ / name; }

  // Open, with the document's fonts, and the document begun.
  std::unique_ptr<TPDFPrinter> NewPrinter(const std::string& name = "out.pdf", uint8_t strategy = 0) {
    auto printer = std::make_unique<TPDFPrinter>();
    printer->fontStrategy = strategy;
    printer->Open(Path(name).string());
    TFontList& fonts = printer->GraphicsState().Fonts();
    fonts.AddFontInfo(kHelvetica, "Helvetica", "", 0, ffSwiss, 0, "");
    fonts.AddFontInfo(kArial, "Arial", "", 0, ffSwiss, 0, "");
    fonts.AddFontInfo(kTimesNewRoman, "Times New Roman", "", 0, ffRoman, 0, "");
    fonts.AddFontInfo(kCourierNew, "Courier New", "", 0, ffModern, 0, "");
    fonts.AddFontInfo(kGaramond, "Garamond", "", 0, ffRoman, 0, "");
    printer->BeginDoc();
    TPDFGraphicsState& state = printer->GraphicsState();
    state.SetFontIndex(kHelvetica);
    state.SetFontSize(240);
    return printer;
  }

  // Ends and writes the document; qpdf must find it sound.
  std::string Finish(TPDFPrinter& printer, const std::string& name = "out.pdf") {
    printer.EndDoc();
    printer.Free();
    int status = 0;
    const std::string check = RunTool("qpdf --check " + Quote(Path(name)), &status);
    EXPECT_EQ(status, 0) << check;
    return ReadFile(Path(name));
  }

  std::filesystem::path dir_;
};

}  // namespace pagrin::testing
