#pragma once
// Small helpers the report tests share.
#include <cstdio>
#include <string>
#include <utility>

#include "testsupport/gfx/CommandOutput.h"
#include "library/core/Stream.h"
#include "report/output/RtfReport.h"

namespace report::test {

using platform::testing::Capture;

// How often `word` occurs in `text`, overlaps included.
inline size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// RTF without the line breaks a writer puts between fragments.
inline std::string WithoutLineBreaks(const std::string& text) {
  std::string flat;
  for (char c : text)
    if (c != '\r' && c != '\n') flat += c;
  return flat;
}

// A report of two columns, upright or landscape: one row with `title`, or
// `rows` rows "<title> <n>", each with an amount; its RTF text.
inline std::string AmountsReport(const std::string& title, bool landscape, int rows = 1) {
  TRtfReport report;
  if (landscape) std::swap(report.PaperWidth, report.PaperHeight);
  for (int i = 1; i <= rows; ++i) {
    TReportRow& row = report.GetRow(report.AddRow());
    row.SetCellCount(2);
    row.GetCell(0).Width = 6;
    row.GetCell(0).Text = rows == 1 ? title : title + " " + std::to_string(i);
    row.GetCell(1).Width = 4;
    row.GetCell(1).Text = "1.234,50";
  }
  kor::MemoryStream written;
  report.SaveToStream(written);
  return written.Data();
}

}  // namespace report::test
