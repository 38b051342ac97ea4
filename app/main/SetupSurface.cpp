#include "SetupSurface.h"

#include "Main.h"
#include "PageSetup.h"

namespace app {

namespace {

// The setup objects join this surface as they come: until the page group
// exists there is no product list, and without products no calculation.
class TSetupSurface : public TWorkSurface {
 public:
  explicit TSetupSurface(TfoMain& form) : form_(form) {}

  void CreateStandardValues() override {}
  std::vector<std::string> AccountTypeNames() override { return {}; }
  bool EditAccountType(int) override { return false; }
  bool EditOffice() override { return false; }

  std::vector<TProductEntry> LoadPageGroup(const std::string&, TEntryFilter) override { return {}; }
  void CreateReportSetups() override {}
  void FreeAll() override {}

  void BeginUpdate() override { ++lock_; }
  void EndUpdate() override {
    if (lock_ > 0) --lock_;
  }
  bool UpdateLocked() override { return lock_ > 0; }

  bool HasProduct() override { return false; }
  bool CreateProduct(const std::string&) override { return false; }
  void FreeProduct() override {}
  void WireProduct() override {}
  void UnwireProduct() override {}
  void ResetProduct() override {}
  void FilterEntry(const std::string&, const std::string&, bool&) override {}
  std::string CalcErrorText() override { return ""; }

  void SelectPages(const std::string&) override {}
  void LoadResultSetups(const std::string&, const std::string&) override {}
  void LoadPrintList(const std::string&, const std::string&) override {}
  void ReloadPrintList() override {}
  void ReloadPages() override {}

  std::vector<penvik::TPageSetup*> InputPages() override { return {}; }
  std::vector<penvik::TPageSetup*> PrintPages() override { return {}; }
  bool InputModified() override { return false; }
  bool PrintModified() override { return false; }
  void SetInputModified(bool) override {}

  void RefreshReports() override {}
  void ShowGraph() override {}
  void RunPrintList(int) override {}
  void EditAmounts() override {}
  void ExportReport() override {}

 private:
  TfoMain& form_;
  int lock_ = 0;
};

TWorkSurfaceFactory& Factory() {
  static TWorkSurfaceFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<TWorkSurface> MakeSetupSurface(TfoMain& form) { return std::make_unique<TSetupSurface>(form); }

void SetWorkSurfaceFactory(TWorkSurfaceFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TWorkSurface> MakeWorkSurface(TfoMain& form) {
  return Factory() ? Factory()(form) : MakeSetupSurface(form);
}

}  // namespace app
