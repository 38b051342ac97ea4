#pragma once
// What a product needs of the main window: the chart viewer and its tab, the
// "Innskudd/uttak ..." menu item and tool button, the input panel's width,
// the result controls and the error panel. The main window implements it;
// tests use a fake.
#include <string>

#include "library/core/Stream.h"

namespace penvik {

class TProductHost {
 public:
  virtual ~TProductHost() = default;
  // The chart viewer of the "&Grafer" page, and that page's tab.
  virtual void SetChartViewerVisible(bool visible) = 0;
  virtual void SetChartTabVisible(bool visible) = 0;
  // Shows an RTF document (read from position 0) in the chart viewer.
  virtual void LoadChart(kor::Stream& rtf) = 0;
  virtual void ClearChart() = 0;
  // The result panel "pnMainCalc" and the result grid "grMainCalc".
  virtual void ShowResultControls() = 0;
  // The help context of the report grid "grReports".
  virtual void SetReportsHelpContext(int context) = 0;
  // The menu item "Innskudd/uttak ..." and its tool button.
  virtual void SetAmountsEditEnabled(bool enabled) = 0;
  // The width of the input panel's parent "pnInputParent".
  virtual int InputPanelWidth() = 0;
  virtual void SetInputPanelWidth(int width) = 0;
  // The error panel; an empty text hides it.
  virtual void ShowErrorText(const std::string& text) = 0;
  // The hourglass while a chart is drawn.
  virtual void SetBusyCursor(bool busy) = 0;
  // The located screen setup file ("Screen.spc" or its language variant).
  virtual std::string ScreenSetupFile() = 0;
};

}  // namespace penvik
