#pragma once
// The four products behind the one window: the bank deposit account, the
// stock-fund saving, the savings portfolio and the simplified budget. A
// product supplies the callbacks of its pages and reports, owns its
// calculation and recalculates through the one update lock.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/products/Beregn.h"
#include "app/products/CalcReport.h"
#include "app/setup/GlobalDialogs.h"
#include "report/output/KorGraph.h"
#include "app/products/ProductHost.h"
#include "library/core/Stream.h"

namespace screen {
struct TKorMsg;
}

namespace penvik {

class TProduct;

// The process-wide update lock: a batch of changes between BeginUpdate and
// EndUpdate is followed by exactly one calculation.
class TUpdateMng {
 public:
  bool IsUnlocked() const { return count_ == 0; }
  void Lock() { ++count_; }
  void BeginUpdate() { ++count_; }
  void Unlock();
  void EndUpdate();
  void Recalculate();
  int Count() const { return count_; }
  TProduct* MainProduct() const { return product_; }
  void SetMainProduct(TProduct* product) { product_ = product; }

 private:
  int count_ = 0;
  TProduct* product_ = nullptr;
};

TUpdateMng& UpdateMng();

// A chart's size in pixels of 15 twips, and how it is written: a metafile
// (pixelsPerInch 0), or a picture of so many pixels an inch.
struct TChartSize {
  int width, height;
  int pixelsPerInch = 0;
};
// The chart of the "Grafer" page.
inline constexpr TChartSize kChartSize{620, 400};
// The chart of the chart printouts ("Graf over sparingen"): as large on the
// page as on the screen, at a printer's resolution, for the same reason as
// the letter's chart below.
inline constexpr TChartSize kPrintChartSize{kChartSize.width, kChartSize.height, 300};
// The chart of a letter ("Brevgraf"): within the letter's text, 16 cm
// between its margins, and lower, so an account letter with its chart goes
// on one page. A picture at a printer's resolution: the PDF library would
// make a metafile a picture of 96 pixels an inch, its lettering blurred.
inline constexpr TChartSize kLetterChartSize{600, 240, 300};

// A bar chart of stacked bars with axes.
std::unique_ptr<report::TKorImageGraph> CreateChart(TChartSize size);

// The colour of a loss or of debit interest in a chart: neither the paid-in
// red nor the gain's yellow.
inline constexpr platform::gfx::Color kLossColor = platform::gfx::MakeColor(96, 96, 160);

// The parts of a product chart's bars, from the paid-in and gain series of
// the course: a gain below nought is drawn as a loss, and every bar's far
// end from nought is its value (paid in plus gain).
struct ChartParts {
  kor::TValues paidIn, gain, loss;
  bool gained = false;  // some gain above nought
  bool lost = false;    // some gain below nought
};
ChartParts PartsOf(const kor::TValues& paidIn, const kor::TValues& gain);

class TProduct {
 public:
  virtual ~TProduct();
  TProduct(const TProduct&) = delete;
  TProduct& operator=(const TProduct&) = delete;

  virtual void ShowResults() {}
  virtual std::unique_ptr<TCalc> CreateCalc() { return nullptr; }
  virtual void WriteGraph(kor::Stream& stream, TChartSize size) = 0;
  // New case: the calculation is made again under the update lock.
  virtual void Reset();
  virtual int EditAmounts() = 0;
  virtual void FilterEntry(const std::string& context, const std::string& entry, bool& show);
  virtual void OnPageFieldSetup(const std::string& context, const std::string& field, TSetupItem& item);
  virtual void OnReportFieldSetup(const std::string& context, const std::string& field, TSetupItem& item);
  virtual void OnPageLoaded(TPageSetup& page);
  virtual void OnPageSaved(TPageSetup& page);
  virtual void OnPageKey(TPageSetup& page, screen::TKorMsg& msg);
  virtual void OnFieldChanged(TPageSetup& page, const std::string& field);
  // A variable no rule serves leaves `value` as it was.
  virtual void GetVariable(const std::string& name, std::string& value);
  // Fills a report from the results; a printed result below nought is
  // worded as the letters word it, without its minus (NegativeWords).
  virtual bool FillReport(TCalcReport& report);
  // The results a report prints under other words when they are below
  // nought ("SluttRnt": "Netto renter i minus"), by field name.
  virtual std::vector<std::pair<std::string, std::string>> NegativeWords() const { return {}; }
  virtual void GetRowStyle(const std::string& reportName, std::string& row, int& style, int rowLength);
  // RTF for a named insert of a document into the stream.
  virtual void WriteInsert(const std::string& name, kor::Stream& stream);

  void Recalculate();
  void Calculate();
  std::string GetErrorText();
  // Why the case has no results to print: the text of the error its
  // calculation latched; empty when the calculation stands.
  std::string CalculationFailure();
  void ShowGraph();
  TCalc* Calc() const { return calc_.get(); }
  TProductHost& Host() const { return host_; }

  // "SPBELOP#3" gives 3 (0 without a number) and "SPBELOP".
  static int RowIndexOf(const std::string& name);
  static std::string BaseNameOf(const std::string& name);

 protected:
  explicit TProduct(TProductHost& host) : host_(host) {}
  // The last step of making a product: its calculation, and it becomes the
  // update lock's product.
  void Created();
  friend std::unique_ptr<TProduct> CreateProduct(const std::string& groupId, TProductHost& host);

  std::unique_ptr<TCalc> calc_;

 private:
  TProductHost& host_;
};

class TSpar : public TProduct {
 public:
  ~TSpar() override;
  void ShowResults() override;
  void WriteGraph(kor::Stream& stream, TChartSize size) override;
  int EditAmounts() override;
  void OnPageFieldSetup(const std::string& context, const std::string& field, TSetupItem& item) override;
  void GetVariable(const std::string& name, std::string& value) override;
  void GetRowStyle(const std::string& reportName, std::string& row, int& style, int rowLength) override;
  void WriteInsert(const std::string& name, kor::Stream& stream) override;
  std::vector<std::pair<std::string, std::string>> NegativeWords() const override {
    // Interest below nought is what is left of credit interest after debit
    // interest: net, not the debit interest alone.
    return {{"SluttRnt", "Netto renter i minus"}, {"SluttSaldo", "Saldo i minus ved slutt"}};
  }

  // The account type whose letter "ProdDoc" names.
  virtual std::string AccountTypeName() const { return accountTypeName_; }
  TGlobalDialogs& Dialogs() { return dialogs_; }

 protected:
  explicit TSpar(TProductHost& host);
  // The date of line `row`'s last posting that the figures count, on the
  // page of deposit lines `linesPage` whose start date is on `startPage`;
  // empty when the line has no amount or posts only after the figures end.
  std::string LastPostingOf(int row, const std::string& startPage, const std::string& linesPage);
  std::string accountTypeName_;

 private:
  TGlobalDialogs dialogs_;
};

class TBankSpar : public TSpar {
 public:
  explicit TBankSpar(TProductHost& host);
  std::unique_ptr<TCalc> CreateCalc() override { return std::make_unique<TInnskCalc>(); }
  void OnPageFieldSetup(const std::string& context, const std::string& field, TSetupItem& item) override;
  void OnPageLoaded(TPageSetup& page) override;
  void OnFieldChanged(TPageSetup& page, const std::string& field) override;
  // "SISTEINNSK#i": the date of deposit line i's last posting that the
  // figures count, empty when the line posts only after their end.
  void GetVariable(const std::string& name, std::string& value) override;
  void LoadAccountType();
  // The case's own: the value of "Kontotype", however it got there (typed,
  // read from a case file, kept across a product switch, reset by "Ny").
  std::string AccountTypeName() const override;
};

class TAksjeSpar : public TSpar {
 public:
  explicit TAksjeSpar(TProductHost& host) : TSpar(host) {}
  std::unique_ptr<TCalc> CreateCalc() override { return std::make_unique<TAksjeCalc>(); }
  void OnPageFieldSetup(const std::string&, const std::string&, TSetupItem&) override {}
  void GetRowStyle(const std::string& reportName, std::string& row, int& style, int rowLength) override;
  std::vector<std::pair<std::string, std::string>> NegativeWords() const override {
    return {{"SluttRnt", "Tap"}, {"SluttSaldo", "Verdi i minus ved slutt"}};
  }
};

class TPorteFolje : public TSpar {
 public:
  explicit TPorteFolje(TProductHost& host) : TSpar(host) {}
  std::unique_ptr<TCalc> CreateCalc() override { return std::make_unique<TPorteFoljeCalc>(); }
  void OnFieldChanged(TPageSetup& page, const std::string& field) override;
  void GetVariable(const std::string& name, std::string& value) override;
  void GetRowStyle(const std::string& reportName, std::string& row, int& style, int rowLength) override;
  void WriteInsert(const std::string& name, kor::Stream& stream) override;
  std::vector<std::pair<std::string, std::string>> NegativeWords() const override {
    return {{"TotAvk", "Tap"}, {"TotVerdi", "Verdi i minus ved slutt"}};
  }
  void LoadRowAccountType(int row);
  // A row variable FIELD#i of the account page or the fund page.
  std::string GetRowValue(const std::string& pageName, const std::string& variable);
  // The row reports of one page's records as RTF documents.
  void MergeRowReports(const std::string& pageName, const std::string& setupName, const std::string& nameField,
                       std::vector<std::unique_ptr<kor::MemoryStream>>& documents);
};

class TBudsjett : public TSpar {
 public:
  explicit TBudsjett(TProductHost& host);
  ~TBudsjett() override;
  std::unique_ptr<TCalc> CreateCalc() override { return std::make_unique<TBudsjettCalc>(); }
  // The budget has no chart: nothing is written.
  void WriteGraph(kor::Stream& stream, TChartSize size) override;
  void OnFieldChanged(TPageSetup& page, const std::string& field) override;
  // "SISTEINNSK#i" as for the bank: post i's last posting within the figures;
  // "TOMPERIODE" "1" when the figures count no day.
  void GetVariable(const std::string& name, std::string& value) override;
  // A printed result of a period that counts no day says so, from its start.
  bool FillReport(TCalcReport& report) override;
  void GetRowStyle(const std::string& reportName, std::string& row, int& style, int rowLength) override;

 private:
  // Whether the figures count no day: the budget ends where it starts.
  bool EmptyPeriod();
  int savedWidth_ = 0;
};

// "Jan", "Feb", "Mars", "Apr", "Mai", "Juni", "Juli", "Aug", "Sept", "Okt",
// "Nov", "Des"; empty outside 1 to 12.
std::string MonthCaption(int month);

// The product of a group identifier ("INSK", "AKSJE", "PORTF", "BUD");
// nullptr for any other.
std::unique_ptr<TProduct> CreateProduct(const std::string& groupId, TProductHost& host);

}  // namespace penvik
