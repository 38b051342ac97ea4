#pragma once
// What the calculation and the products need of a report setup (the result
// grid, the result panel, a report of a report group or of the print list),
// and the hooks through which the report setups make themselves known. The
// report setups implement this; the products never see more of them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/core/Stream.h"

namespace penvik {

class TCalcReport {
 public:
  virtual ~TCalcReport() = default;
  // The setup's item name ("grMainCalc", "MndRapp" ...).
  virtual std::string ReportName() const = 0;
  // The command with its formula part evaluated ("Forlop6 24").
  virtual std::string GetCommand() = 0;
  virtual void SetCommand(const std::string& command) = 0;
  // A caption from case data (a row's account type or fund name): it prints as it stands.
  virtual void SetCaption(const std::string& caption) = 0;
  virtual int FieldCount() const = 0;
  virtual std::string FieldName(int index) const = 0;
  virtual std::string GetValue(const std::string& name) = 0;
  virtual void SetValue(const std::string& name, const std::string& value) = 0;
  // The words a field's value is printed under in this filling; empty: the
  // setup's own.
  virtual void SetFieldText(const std::string& name, const std::string& text) = 0;
  // A result text, one result per line; an empty text clears the report.
  virtual void LoadText(const std::string& text) = 0;
  virtual bool HasData() = 0;
  virtual void WriteRtf(kor::Stream& stream) = 0;
  // The widest its table may be written, in cm, for a page of narrower text.
  virtual void SetMaxWidth(double) {}
};

// The style of one result row a report grid loads: 0 leaves it out, 1 plain,
// 2 blue text, 3 silver background. The row text may be rewritten in place.
using TCalcRowStyleEvent =
    std::function<void(const std::string& reportName, std::string& row, int& style, int rowLength)>;

struct TReportHooks {
  // The registered report of a setup name; nullptr when none.
  std::function<TCalcReport*(const std::string& name)> find;
  // A result grid without screen control loaded from a setup of a setup
  // file, with a row-style callback; nullptr when it cannot be loaded.
  std::function<std::unique_ptr<TCalcReport>(const std::string& fileName, const std::string& setupName,
                                             TCalcRowStyleEvent rowStyle)>
      makeGrid;
  // Joins RTF documents into one portrait document, "\par " between them;
  // the streams keep the marks of their data (kor::MemoryStream) and are
  // the hook's to take.
  std::function<void(std::vector<std::unique_ptr<kor::MemoryStream>>& documents, kor::Stream& target)> join;
};

// The one set of hooks of the process.
TReportHooks& ReportHooks();

}  // namespace penvik
