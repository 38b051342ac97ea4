#pragma once
// The working surface behind the main window: the page group of the
// products, the result grid and panel, the report group, the print list, the
// standard values, the update lock and the current product. The application
// manager runs its algorithms against this interface, so that its order of
// loading, keeping and restoring is the same whichever setup objects stand
// behind it and can be checked without them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace penvik {
class TPageSetup;
}

namespace app {

class TfoMain;

// An entry of the product list: the name the chooser shows and the group
// identifier that picks the product ("INSK", "AKSJE", "PORTF", "BUD").
struct TProductEntry {
  std::string Name;
  std::string GroupId;
};

// Decides whether a report-group or print-list entry is offered.
using TEntryFilter = std::function<void(const std::string& context, const std::string& entry, bool& show)>;

class TWorkSurface {
 public:
  virtual ~TWorkSurface() = default;

  // The standard values (account types, office, printer job kinds).
  virtual void CreateStandardValues() = 0;
  // Account type names 1 to 9, for the menu captions.
  virtual std::vector<std::string> AccountTypeNames() = 0;
  // Runs the account type dialog (n = -1 the default account); true when confirmed.
  virtual bool EditAccountType(int n) = 0;
  virtual bool EditOffice() = 0;

  // The page group on the input panel, loaded from the screen setup file
  // with `filter` as its entry filter; gives the product list.
  virtual std::vector<TProductEntry> LoadPageGroup(const std::string& screenFile, TEntryFilter filter) = 0;
  // The result grid and panel, the report group and the print list.
  virtual void CreateReportSetups() = 0;
  // Frees the page group, the print list, the result panel and grid, the
  // report group, the product and the standard values, in this order.
  virtual void FreeAll() = 0;

  // The update lock.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual bool UpdateLocked() = 0;

  // The current product.
  virtual bool HasProduct() = 0;
  // Creates the product of a group identifier; false for an unknown one.
  virtual bool CreateProduct(const std::string& groupId) = 0;
  virtual void FreeProduct() = 0;
  // Wires the product's callbacks into the page group, the result setups,
  // the report group and the print list.
  virtual void WireProduct() = 0;
  // Clears every callback the setup objects hold into a product that is gone.
  virtual void UnwireProduct() = 0;
  virtual void ResetProduct() = 0;
  virtual void FilterEntry(const std::string& context, const std::string& entry, bool& show) = 0;
  virtual std::string CalcErrorText() = 0;

  // The page group selects a product's pages and builds them.
  virtual void SelectPages(const std::string& productName) = 0;
  // Result grid, result panel and report group of a product; empties them
  // with an empty name.
  virtual void LoadResultSetups(const std::string& screenFile, const std::string& productName) = 0;
  virtual void LoadPrintList(const std::string& screenFile, const std::string& productName) = 0;
  // A new case: the print list and the current product's pages back to
  // their setups' defaults.
  virtual void ReloadPrintList() = 0;
  virtual void ReloadPages() = 0;

  virtual std::vector<penvik::TPageSetup*> InputPages() = 0;
  virtual std::vector<penvik::TPageSetup*> PrintPages() = 0;
  virtual bool InputModified() = 0;
  virtual bool PrintModified() = 0;
  virtual void SetInputModified(bool modified) = 0;

  // Commands.
  virtual void RefreshReports() = 0;
  virtual void ShowGraph() = 0;
  // `mode`: 0 print, 1 preview, 2 save as PDF, 3 e-mail.
  virtual void RunPrintList(int mode) = 0;
  virtual void EditAmounts() = 0;
  virtual void ExportReport() = 0;
};

// Makes the surface of a main window. The program installs the one built on
// the setup engine; tests may install their own.
using TWorkSurfaceFactory = std::function<std::unique_ptr<TWorkSurface>(TfoMain& form)>;
void SetWorkSurfaceFactory(TWorkSurfaceFactory factory);
std::unique_ptr<TWorkSurface> MakeWorkSurface(TfoMain& form);

}  // namespace app
