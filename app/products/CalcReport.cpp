/*
 * Holds the process's one set of report hooks, made on first use.
 */
#include "app/products/CalcReport.h"

namespace penvik {

TReportHooks& ReportHooks() {
  static TReportHooks hooks;
  return hooks;
}

}  // namespace penvik
