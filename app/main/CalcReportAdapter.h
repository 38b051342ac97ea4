#pragma once
// The report setups as the calculation sees them: a result grid, a result
// panel or a report of a group behind the products' report interface, and
// the hooks through which the products find a registered report or make a
// result grid of their own.
#include <memory>
#include <string>

#include "app/products/CalcReport.h"

namespace penvik {
class TReportSetup;
}

namespace app {

class TCalcReportAdapter : public penvik::TCalcReport {
 public:
  explicit TCalcReportAdapter(penvik::TReportSetup& report) : report_(report) {}
  std::string ReportName() const override;
  std::string GetCommand() override;
  void SetCommand(const std::string& command) override;
  void SetCaption(const std::string& caption) override;
  int FieldCount() const override;
  std::string FieldName(int index) const override;
  std::string GetValue(const std::string& name) override;
  void SetValue(const std::string& name, const std::string& value) override;
  void SetFieldText(const std::string& name, const std::string& text) override;
  void LoadText(const std::string& text) override;
  bool HasData() override;
  void WriteRtf(kor::Stream& stream) override;
  void SetMaxWidth(double cm) override;

 private:
  penvik::TReportSetup& report_;
};

// Registers the products' report hooks on the setup list's reports.
void InstallReportHooks();

}  // namespace app
