/*
 * Gives the main window its work surface, the objects that fill its pages. TMainHost exposes a few
 * of TfoMain's controls to products. TSetupSurface owns the standard values, the input page group,
 * the result grid and panel, the screen reports, the print list and the current product, and
 * connects the setup objects' callbacks to that product. The expected order is
 * CreateStandardValues, LoadPageGroup and CreateReportSetups, then CreateProduct and WireProduct,
 * with UnwireProduct before the product is replaced. MakeWorkSurface builds the surface from the
 * installed factory if there is one, and otherwise builds a TSetupSurface.
 */
#include "app/main/SetupSurface.h"

#include <QApplication>

#include "app/products/Globals.h"
#include "app/help/KorHelp.h"
#include "library/files/KorPaths.h"
#include "app/main/Language.h"
#include "app/main/CalcReportAdapter.h"
#include "app/main/Main.h"
#include "app/output/MultipleReports.h"
#include "app/setup/PageGroups.h"
#include "app/setup/PageSetup.h"
#include "app/output/PrintSetup.h"
#include "app/products/ProductHost.h"
#include "app/products/Products.h"
#include "app/output/ReportSetup.h"
#include "screen/forms/KorForm.h"

namespace app {

namespace {

// What the products reach of the main window.
class TMainHost : public penvik::TProductHost {
 public:
  // Holds only a reference, so the form must outlive the host; TSetupSurface gives both the same
  // form.
  explicit TMainHost(TfoMain& form) : form_(form) {}
  void SetChartViewerVisible(bool visible) override { form_.chartViewer->setVisible(visible); }
  void SetChartTabVisible(bool visible) override { form_.tnMain->setTabVisible(pgGraphs, visible); }
  void LoadChart(kor::Stream& rtf) override {
    // Rewinds first, so the chart loads from the stream's start wherever the product left its
    // position.
    rtf.SetPosition(0);
    form_.chartViewer->Container->LoadFromStream(rtf);
  }
  void ClearChart() override { form_.chartViewer->Container->Clear(); }
  // The logo gives way to the result grid and panel once a product has results to show.
  void ShowResultControls() override {
    form_.imLogo->hide();
    form_.grMainCalc->show();
    form_.pnMainCalc->show();
  }
  void SetReportsHelpContext(int context) override { SetHelpContext(form_.grReports, context); }
  // The menu item and the tool button for editing amounts are always switched together.
  void SetAmountsEditEnabled(bool enabled) override {
    form_.mnEditInOuts->setEnabled(enabled);
    form_.btEditInOuts->setEnabled(enabled);
  }
  int InputPanelWidth() override { return form_.pnInputParent->width(); }
  void SetInputPanelWidth(int width) override { form_.pnInputParent->setFixedWidth(width); }
  void ShowErrorText(const std::string& text) override { form_.ShowErrorText(text); }
  // Qt keeps a stack of override cursors, so each call with true must be matched by one with
  // false, or the wait cursor stays.
  void SetBusyCursor(bool busy) override {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
  // Looks up the screen setup file's name in the data folder.
  std::string ScreenSetupFile() override { return kor::LocateDataFile(ScreenSetupName()); }

 private:
  TfoMain& form_;
};

// The setup objects and the product behind the main window. Every callback
// handed to a setup object asks for the product when it runs, so none
// reaches a product that is gone.
class TSetupSurface : public TWorkSurface {
 public:
  explicit TSetupSurface(TfoMain& form) : form_(form), host_(form) {}
  // Freeing everything here also clears the global recalculation handler and the registered
  // standard values, so neither points into a surface that is gone.
  ~TSetupSurface() override { FreeAll(); }

  // The captions are set once now and again on each name change; the lambda captures this, so
  // FreeAll resets stdVerd_ and with it the hook.
  void CreateStandardValues() override {
    stdVerd_ = std::make_unique<penvik::TStdVerd>(kor::LocateDataFile(StdSetupName()),
                                                  kor::LocateDataFile(ScreenSetupName()));
    penvik::SetStdVerd(stdVerd_.get());
    stdVerd_->OnNamesChanged = [this] { form_.SetAccountTypeCaptions(stdVerd_->MenuCaptions()); };
    form_.SetAccountTypeCaptions(stdVerd_->MenuCaptions());
  }
  // Before CreateStandardValues has run, the names are empty and both edits return false.
  std::vector<std::string> AccountTypeNames() override {
    return stdVerd_ ? stdVerd_->Names() : std::vector<std::string>();
  }
  bool EditAccountType(int n) override { return stdVerd_ && stdVerd_->EditAccountType(n); }
  bool EditOffice() override { return stdVerd_ && stdVerd_->EditOffice(); }

  // A new group replaces the previous one. The filter is copied into the lambda, and when it is
  // empty, accept keeps whatever value the group passed in. The result pairs SetupNames[i] with
  // GroupIDs[i], one entry per setup.
  std::vector<TProductEntry> LoadPageGroup(const std::string& screenFile, TEntryFilter filter) override {
    group_ = std::make_unique<penvik::TMultipleSetups>(form_.pnMainInput);
    group_->SetOnFilter([filter](const std::string& groupId, const std::string& name, bool& accept) {
      if (filter) filter(groupId, name, accept);
    });
    group_->LoadFromFile(screenFile);
    std::vector<TProductEntry> products;
    for (int i = 0; i < group_->SetupCount(); ++i)
      products.push_back({group_->SetupNames[static_cast<size_t>(i)], group_->GroupIDs[static_cast<size_t>(i)]});
    return products;
  }
  // Binds each report object to its control on the form: the result grid and panel on the input
  // page, the grid and tab bar on the reports page, and the list and edit panel on the print page.
  void CreateReportSetups() override {
    resultGrid_ = std::make_unique<penvik::TReportGrid>(form_.grMainCalc);
    resultPanel_ = std::make_unique<penvik::TReportOutput>(form_.pnMainCalc);
    reports_ = std::make_unique<penvik::TMultipleReports>();
    reports_->SetGrid(form_.grReports);
    reports_->SetTabSet(form_.tsReports);
    print_ = std::make_unique<penvik::TPrintSetup>(form_.listPrint, form_.pnPrintEdit);
    InstallReportHooks();
  }
  void FreeAll() override {
    // The recalculation handler is cleared first, so nothing recalculates while the objects below
    // are freed.
    penvik::RecalculateHandler = nullptr;
    group_.reset();
    print_.reset();
    resultPanel_.reset();
    resultGrid_.reset();
    reports_.reset();
    product_.reset();
    // The global pointer is cleared before the standard values are destroyed, so it never refers
    // to a freed object.
    penvik::SetStdVerd(nullptr);
    stdVerd_.reset();
  }

  void BeginUpdate() override { penvik::UpdateMng().BeginUpdate(); }
  void EndUpdate() override { penvik::UpdateMng().EndUpdate(); }
  // True while a BeginUpdate is still waiting for its EndUpdate.
  bool UpdateLocked() override { return !penvik::UpdateMng().IsUnlocked(); }

  bool HasProduct() override { return product_ != nullptr; }
  // Replaces any current product; false when no product is made for the group ID.
  bool CreateProduct(const std::string& groupId) override {
    product_ = penvik::CreateProduct(groupId, host_);
    return product_ != nullptr;
  }
  void FreeProduct() override { product_.reset(); }
  // Only group_ is checked, so the report setups must already exist once a group has been loaded.
  // Every lambda captures this and checks product_ when it runs, which means one wiring serves any
  // later product.
  void WireProduct() override {
    if (!group_) return;
    auto reportFieldSetup = [this](const std::string& context, const std::string& field, penvik::TSetupItem& item) {
      if (product_) product_->OnReportFieldSetup(context, field, item);
    };
    auto rowStyle = [this](penvik::TReportSetup& report, std::string& rowText, int& style, int rowLength) {
      // The product sees only the report's item part, not the whole report.
      if (product_) product_->GetRowStyle(report.ItemPart(), rowText, style, rowLength);
    };
    auto fillReport = [this](penvik::TReportSetup& report) {
      // The report is wrapped in an adapter so the product fills it through the calculation-report
      // interface.
      TCalcReportAdapter view(report);
      if (product_) product_->FillReport(view);
    };
    auto filterEntry = [this](const std::string& groupId, const std::string& name, bool& accept) {
      if (product_) product_->FilterEntry(groupId, name, accept);
    };
    auto getVariable = [this](const std::string& name, std::string& value) {
      if (product_) product_->GetVariable(name, value);
    };
    auto pageLoaded = [this](penvik::TPageSetup& page) {
      if (product_) product_->OnPageLoaded(page);
    };
    auto pageSaved = [this](penvik::TPageSetup& page) {
      if (product_) product_->OnPageSaved(page);
    };
    group_->SetOnFieldChanged([this](penvik::TPageSetup& page, const std::string& field) {
      if (product_) product_->OnFieldChanged(page, field);
    });
    group_->SetOnGetVariable(getVariable);
    group_->SetOnPageKey([this](penvik::TPageSetup& page, screen::TKorMsg& msg) {
      if (product_) product_->OnPageKey(page, msg);
    });
    group_->SetOnPageLoaded(pageLoaded);
    group_->SetOnPageSaved(pageSaved);
    group_->SetOnFieldSetup([this](const std::string& context, const std::string& field, penvik::TSetupItem& item) {
      if (product_) product_->OnPageFieldSetup(context, field, item);
    });
    resultPanel_->OnFieldSetup = reportFieldSetup;
    resultGrid_->SetOnRowStyle(rowStyle);
    resultGrid_->OnFieldSetup = reportFieldSetup;
    reports_->SetOnFillReport(fillReport);
    reports_->SetOnFilterEntry(filterEntry);
    reports_->SetOnRowStyle(rowStyle);
    reports_->SetOnFieldSetup(reportFieldSetup);
    print_->SetOnFillReport(fillReport);
    print_->SetOnFilter(filterEntry);
    print_->SetOnEntry([this](const std::string& name, penvik::TStreamRequest& request) {
      if (!product_ || !request.Stream) return;
      // A case whose calculation failed has no results to print: a letter
      // would state sums of nothing. The run stops at its first entry, and
      // says why.
      if (const std::string failure = product_->CalculationFailure(); !failure.empty()) {
        screen::ShowErrorMessage("Feil i beregningen", "Beregningen har feil, og ingenting er skrevet ut, vist eller "
                                                        "lagret:\n\n" + failure);
        request.Result = 3;
        return;
      }
      // Growth of the stream shows whether the product wrote an insert. For example, a size of 120
      // before and 480 after, with Result 0, sets Result to 1. An unchanged size, or a result set
      // earlier, is left as it is.
      const std::int64_t before = request.Stream->Size();
      product_->WriteInsert(name, *request.Stream);
      // What the product wrote is the insert: nothing else may be added to it.
      if (request.Stream->Size() != before && request.Result == 0) request.Result = 1;
    });
    print_->SetOnRowStyle(rowStyle);
    print_->SetOnGetVariable(getVariable);
    // Merge data typed on the print page never recalculates.
    print_->SetOnFieldChanged(nullptr);
    print_->SetOnFieldSetup(reportFieldSetup);
    print_->SetOnPageLoaded(pageLoaded);
    print_->SetOnPageSaved(pageSaved);
    // With no product, a recalculation request does nothing.
    penvik::RecalculateHandler = [this] {
      if (product_) penvik::UpdateMng().Recalculate();
    };
  }
  // The callbacks ask for the product when they run, so none reaches a
  // freed one; without a product they are cleared all the same.
  void UnwireProduct() override {
    if (!group_) return;
    group_->SetOnFieldChanged(nullptr);
    group_->SetOnGetVariable(nullptr);
    group_->SetOnPageKey(nullptr);
    group_->SetOnPageLoaded(nullptr);
    group_->SetOnPageSaved(nullptr);
    group_->SetOnFieldSetup(nullptr);
    resultPanel_->OnFieldSetup = nullptr;
    resultGrid_->SetOnRowStyle(nullptr);
    resultGrid_->OnFieldSetup = nullptr;
    reports_->SetOnFillReport(nullptr);
    reports_->SetOnFilterEntry(nullptr);
    reports_->SetOnRowStyle(nullptr);
    reports_->SetOnFieldSetup(nullptr);
    print_->SetOnFillReport(nullptr);
    print_->SetOnFilter(nullptr);
    print_->SetOnEntry(nullptr);
    print_->SetOnRowStyle(nullptr);
    print_->SetOnGetVariable(nullptr);
    print_->SetOnFieldSetup(nullptr);
    print_->SetOnPageLoaded(nullptr);
    print_->SetOnPageSaved(nullptr);
    // Clearing the chart as well keeps the old product's chart off the graphs page.
    penvik::RecalculateHandler = nullptr;
    host_.ClearChart();
  }
  // Reset is passed on only when a product exists.
  void ResetProduct() override {
    if (product_) product_->Reset();
  }
  void FilterEntry(const std::string& context, const std::string& entry, bool& show) override {
    if (product_) product_->FilterEntry(context, entry, show);
  }
  // Empty text when there is no product.
  std::string CalcErrorText() override { return product_ ? product_->GetErrorText() : std::string(); }

  // No name: no product's pages stay on the input panel.
  void SelectPages(const std::string& productName) override {
    if (!group_) return;
    if (productName.empty())
      group_->Clear();
    else
      group_->SelectByName(productName);
  }
  // An empty name clears all three result views. Otherwise, for a product P, the grid and panel
  // load the sections "P;grMainCalc" and "P;pnMainCalc", and the reports load P's "ScreenReports".
  void LoadResultSetups(const std::string& screenFile, const std::string& productName) override {
    if (productName.empty()) {
      resultGrid_->Clear();
      resultPanel_->Clear();
      reports_->Clear();
      return;
    }
    resultGrid_->LoadFromFile(screenFile, productName + ";grMainCalc");
    resultPanel_->LoadFromFile(screenFile, productName + ";pnMainCalc");
    reports_->LoadFromFile(screenFile, productName, "ScreenReports");
  }
  void LoadPrintList(const std::string& screenFile, const std::string& productName) override {
    // Does nothing before CreateReportSetups; an empty name empties the list.
    if (!print_) return;
    if (productName.empty())
      print_->Clear();
    else
      print_->LoadFromFile(screenFile, productName);
  }
  void ReloadPrintList() override {
    // Reloads only once a setup file has been loaded, since an empty file name means there is
    // nothing to reload.
    if (print_ && !print_->SetupFileName().empty()) print_->Reload();
  }
  void ReloadPages() override {
    if (group_) group_->Reload();
  }

  // Empty lists when the group or print setup does not exist yet.
  std::vector<penvik::TPageSetup*> InputPages() override {
    return group_ ? group_->GetPages().Pages() : std::vector<penvik::TPageSetup*>();
  }
  std::vector<penvik::TPageSetup*> PrintPages() override {
    return print_ ? print_->Pages() : std::vector<penvik::TPageSetup*>();
  }
  // Without a group or print setup, nothing counts as modified.
  bool InputModified() override { return group_ && group_->GetPages().IsModified(); }
  bool PrintModified() override { return print_ && print_->IsModified(); }
  void SetInputModified(bool modified) override {
    if (group_) group_->GetPages().SetModified(modified);
  }

  void RefreshReports() override {
    if (reports_) reports_->Refresh();
  }
  void ShowGraph() override {
    if (product_) product_->ShowGraph();
  }
  void RunPrintList(int mode) override {
    if (!print_) return;
    // The mode index becomes a single bit: mode 0 gives 1, mode 2 gives 4, mode 3 gives 8.
    print_->OutputMode = static_cast<penvik::TOutputMode>(1 << mode);
    print_->Run();
  }
  void EditAmounts() override {
    if (product_) product_->EditAmounts();
  }
  void ExportReport() override {
    if (reports_) reports_->ExportText();
  }

 private:
  TfoMain& form_;
  TMainHost host_;
  // Registered globally by CreateStandardValues until FreeAll clears it.
  std::unique_ptr<penvik::TStdVerd> stdVerd_;
  std::unique_ptr<penvik::TMultipleSetups> group_;
  std::unique_ptr<penvik::TReportGrid> resultGrid_;
  std::unique_ptr<penvik::TReportOutput> resultPanel_;
  std::unique_ptr<penvik::TMultipleReports> reports_;
  std::unique_ptr<penvik::TPrintSetup> print_;
  // The only owner of the current product; every callback reads it when it runs.
  std::unique_ptr<penvik::TProduct> product_;
};

// Built on first use and empty until SetWorkSurfaceFactory installs a factory.
TWorkSurfaceFactory& Factory() {
  static TWorkSurfaceFactory factory;
  return factory;
}

}  // namespace

std::unique_ptr<TWorkSurface> MakeSetupSurface(TfoMain& form) { return std::make_unique<TSetupSurface>(form); }

// Installing an empty factory brings back the default surface.
void SetWorkSurfaceFactory(TWorkSurfaceFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TWorkSurface> MakeWorkSurface(TfoMain& form) {
  // An installed factory takes precedence; without one, the window gets the setup surface.
  return Factory() ? Factory()(form) : MakeSetupSurface(form);
}

}  // namespace app
