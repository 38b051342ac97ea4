#pragma once
// A document printed on a queue and painted by the preview, both read back
// by poppler page by page: the printed job made a PDF by ghostscript, the
// preview's page column drawn into a PostScript file the same way, cut into
// pages as the page formatter makes them. The words
// of each page are compared by place, and the printed text is checked
// against unrtf's text of the document, so a line lost by both is seen too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/rtf/PageOutputs.h"
#include "testsupport/rtf/PreviewColumn.h"
#include "testsupport/rtf/PrintFixture.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "library/text/Win1252.h"
#include "rtf/preview/Preview.h"
#include "rtf/print/DocPrinter.h"
#include "testsupport/sys/PlainNumber.h"

namespace rtf::test {

struct PdfWord {
  std::string text;
  double x, y;  // points from the top left of its page
};

struct PdfPage {
  double width = 0, height = 0;  // points
  std::vector<PdfWord> words;    // top to bottom, left to right
};

class PrintPreviewFixture : public PrintFixture {
 protected:
  // The pages of a PDF file with their words, as poppler reads them.
  static std::vector<PdfPage> ReadPages(const std::string& pdf) {
    const std::string xml = platform::testing::Capture("pdftotext -bbox " + pdf + " - 2>/dev/null");
    static const std::regex page("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
    static const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
    std::vector<PdfPage> pages;
    std::istringstream in(xml);
    using penvik::testing::PlainNumber;
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (std::regex_search(line, m, page)) pages.push_back({PlainNumber(m[1]), PlainNumber(m[2]), {}});
      else if (!pages.empty() && std::regex_search(line, m, word))
        pages.back().words.push_back({m[3], PlainNumber(m[1]), PlainNumber(m[2])});
    }
    for (PdfPage& p : pages) SortWords(p.words);
    return pages;
  }

  // The pictures of a PDF file as pdfimages lists them: pixels across and
  // down, and pixels per inch as placed; in the order drawn.
  struct PdfImage {
    int width, height, xPpi, yPpi;
  };
  static std::vector<PdfImage> ReadImages(const std::string& pdf) {
    std::istringstream in(platform::testing::Capture("pdfimages -list " + pdf + " 2>/dev/null"));
    std::vector<PdfImage> images;
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
      if (f.size() < 14 || f[2] != "image" || f[0].find_first_not_of("0123456789") != std::string::npos) continue;
      const size_t ppi = f[10] == "[inline]" ? 11 : 12;
      images.push_back({std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[ppi]), std::stoi(f[ppi + 1])});
    }
    return images;
  }

  // The preview's page column cut into pages of the sizes given (a sheet's
  // size is rounded to whole points in the job, so the sizes come from the
  // page formatter's own PDF).
  static std::vector<PdfPage> CutLike(const PdfPage& column, const std::vector<PdfPage>& sizes) {
    std::vector<PdfPage> pages;
    double top = 0;
    for (const PdfPage& like : sizes) {
      PdfPage page{like.width, like.height, {}};
      for (const PdfWord& w : column.words)
        if (w.y >= top && w.y < top + like.height) page.words.push_back({w.text, w.x, w.y - top});
      SortWords(page.words);
      pages.push_back(page);
      top += like.height;
    }
    return pages;
  }

  // Reads a document as the preview gets it.
  virtual std::unique_ptr<TBuildDocument> BuildSource(const std::string& source) { return ReadRtf(source); }
  // Prints `source` on `queue` (the default queue when empty) as one job.
  virtual void PrintSource(const std::string& source, const std::string& queue) {
    TPrintOptions options;
    if (!queue.empty()) options.SetPrinterName(queue);
    TWinPrinterFormatter printer;
    printer.Options = queue.empty() ? nullptr : &options;
    printer.PreparePrinter();
    printer.UseHeadersFooters = true;
    auto printed = BuildSource(source);
    printer.PrintDocument(*printed);
    printer.EndPrintJob();
  }

  // Prints `source` on `queue` (the default queue when empty) and paints it
  // in the preview; both as PDF files named after `name`.
  void PrintAndPreview(const std::string& source, const std::string& name, const std::string& queue = "") {
    const size_t jobs = system_->Jobs.size();
    PrintSource(source, queue);
    ASSERT_EQ(system_->Jobs.size(), jobs + 1) << name << ": no job";
    printedPdf_ = ToPdf(LastJob());

    kor::MemoryStream layout;
    PaginateToPdf(*BuildSource(source), layout);
    layoutPdf_ = dir_ + "/" + name + "-layout.pdf";
    kor::WriteFileBytes(layoutPdf_, layout.Data());

    TPreviewPages preview(96);
    preview.SetDocument(BuildSource(source));
    // Both go the same way to PDF, so the fonts' boxes are measured alike.
    const std::string previewPs = dir_ + "/" + name + "-preview.ps";
    kor::WriteFileBytes(previewPs, PreviewColumnPostScript(preview));
    previewPdf_ = ToPdf(previewPs);
  }

  // Page by page, the same words at the same places (half a point apart at most).
  void ExpectPagesAlike(const std::string& name) {
    const std::vector<PdfPage> printed = ReadPages(printedPdf_);
    const std::vector<PdfPage> column = ReadPages(previewPdf_);
    const std::vector<PdfPage> sizes = ReadPages(layoutPdf_);
    ASSERT_FALSE(printed.empty()) << name;
    ASSERT_EQ(column.size(), 1u) << name;
    ASSERT_EQ(sizes.size(), printed.size()) << name;
    double total = 0;
    std::vector<double> scales;
    for (size_t page = 0; page < printed.size(); ++page) {
      // A sheet as large as its page, turned with it; or, on a queue without
      // that paper, the queue's sheet with the page shrunk onto it whole.
      const double scale = std::min(printed[page].width / sizes[page].width, printed[page].height / sizes[page].height);
      scales.push_back(1);
      if (std::fabs(printed[page].width - sizes[page].width) > 1 ||
          std::fabs(printed[page].height - sizes[page].height) > 1) {
        EXPECT_TRUE(shrinkAllowed_) << name << " page " << page + 1 << " is not on its own paper";
        EXPECT_LT(scale, 1) << name << " page " << page + 1;
        EXPECT_TRUE(std::fabs(printed[page].width - scale * sizes[page].width) <= 1 ||
                    std::fabs(printed[page].height - scale * sizes[page].height) <= 1)
            << name << " page " << page + 1 << " does not fill its sheet";
        scales.back() = scale;
      }
      total += sizes[page].height;
    }
    // The same pictures at the same sizes (a page shrunk onto its sheet shows them denser).
    const std::vector<PdfImage> printedImages = ReadImages(printedPdf_), shownImages = ReadImages(previewPdf_);
    EXPECT_EQ(printedImages.size(), shownImages.size()) << name << ": pictures on paper and in the preview";
    if (printedImages.size() == shownImages.size() && std::all_of(scales.begin(), scales.end(), [](double s) { return s == 1; })) {
      for (size_t i = 0; i < printedImages.size(); ++i) {
        const PdfImage &a = printedImages[i], &b = shownImages[i];
        EXPECT_EQ(a.width, b.width) << name << " picture " << i + 1;
        EXPECT_EQ(a.height, b.height) << name << " picture " << i + 1;
        EXPECT_NEAR(a.xPpi, b.xPpi, 1) << name << " picture " << i + 1;
        EXPECT_NEAR(a.yPpi, b.yPpi, 1) << name << " picture " << i + 1;
      }
    }
    // Nothing of the preview lies below the printed pages.
    for (const PdfWord& w : column[0].words) EXPECT_LT(w.y, total) << name << ": " << w.text << " below the last page";
    const std::vector<PdfPage> shown = CutLike(column[0], sizes);
    for (size_t page = 0; page < printed.size(); ++page) {
      const std::vector<PdfWord>&a = printed[page].words, &b = shown[page].words;
      EXPECT_FALSE(a.empty()) << name << " page " << page + 1;
      ASSERT_EQ(a.size(), b.size()) << name << " page " << page + 1 << ": " << Text(a) << "\n  preview: " << Text(b);
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].text, b[i].text) << name << " page " << page + 1 << " word " << i;
        EXPECT_NEAR(a[i].x, b[i].x * scales[page], 0.5) << name << " page " << page + 1 << " " << a[i].text;
        EXPECT_NEAR(a[i].y, b[i].y * scales[page], 0.5) << name << " page " << page + 1 << " " << a[i].text;
      }
    }
  }

  // Every word of the document as unrtf reads it is on paper, as often as
  // unrtf has it at least.
  void ExpectEveryLinePrinted(const std::string& source, const std::string& name) {
    const std::string rtfFile = dir_ + "/" + name + ".rtf";
    kor::WriteFileBytes(rtfFile, source);
    std::map<std::string, int> wanted, printed;
    // unrtf writes a document's pictures into files of the folder it runs in and names them in the text.
    std::istringstream lines(
        kor::Win1252ToUtf8(platform::testing::Capture("cd " + dir_ + " && unrtf --text " + rtfFile + " 2>/dev/null")));
    bool pictureName = false;
    for (std::string line; std::getline(lines, line);) {
      const bool named = pictureName;
      pictureName = line.rfind("### picture", 0) == 0;
      if (named || line.rfind("###", 0) == 0 || line.rfind("---", 0) == 0) continue;
      std::istringstream words(line);
      for (std::string w; words >> w;) ++wanted[w];
    }
    ASSERT_FALSE(wanted.empty()) << name;
    std::istringstream text(PdfText(printedPdf_));
    for (std::string w; text >> w;) ++printed[w];
    for (const auto& [word, count] : wanted) EXPECT_GE(printed[word], count) << name << ": \"" << word << "\"";
  }

  // A page may be shrunk onto the queue's own paper (its paper is not the queue's).
  bool shrinkAllowed_ = false;

  std::string printedPdf_, previewPdf_, layoutPdf_;

 private:
  static void SortWords(std::vector<PdfWord>& words) {
    std::sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
      if (std::fabs(a.y - b.y) > 1) return a.y < b.y;
      return a.x < b.x;
    });
  }
  static std::string Text(const std::vector<PdfWord>& words) {
    std::string out;
    for (const PdfWord& w : words) out += w.text + " ";
    return out;
  }
};

}  // namespace rtf::test
