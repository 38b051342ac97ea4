/*
 * Each call of the products' report interface goes unchanged to the report setup the adapter
 * wraps, under the setup's own member names. InstallReportHooks fills three hooks. find hands out
 * one cached adapter per registered report. makeGrid loads a result grid from a file and wraps it
 * in an adapter that also owns it. join merges RTF documents into one stream, with a paragraph
 * break between them.
 */
#include "app/main/CalcReportAdapter.h"

#include <map>

#include "app/output/ReportSetup.h"
#include "report/merge/RtfMerger.h"
#include "app/setup/SetupList.h"

namespace app {

std::string TCalcReportAdapter::ReportName() const { return report_.ItemPart(); }
std::string TCalcReportAdapter::GetCommand() { return report_.GetCommand(); }
void TCalcReportAdapter::SetCommand(const std::string& command) { report_.SetCommand(command); }
void TCalcReportAdapter::SetCaption(const std::string& caption) { report_.SetDataCaption(caption); }
void TCalcReportAdapter::SetMaxWidth(double cm) { report_.SetMaxTableWidth(cm); }
int TCalcReportAdapter::FieldCount() const { return report_.FieldCount(); }
std::string TCalcReportAdapter::FieldName(int index) const { return report_.FieldName(index); }
std::string TCalcReportAdapter::GetValue(const std::string& name) { return report_.GetValue(name); }
void TCalcReportAdapter::SetValue(const std::string& name, const std::string& value) { report_.SetValue(name, value); }
void TCalcReportAdapter::SetFieldText(const std::string& name, const std::string& text) {
  report_.SetFieldText(name, text);
}
bool TCalcReportAdapter::HasData() { return report_.HasData(); }
void TCalcReportAdapter::WriteRtf(kor::Stream& stream) { report_.WriteRtf(stream); }

// An empty text reaches the setup as a null pointer, not as a pointer to an empty string.
void TCalcReportAdapter::LoadText(const std::string& text) { report_.LoadText(text.empty() ? nullptr : &text); }

namespace {

// A result grid the products made for themselves, with its view.
class TOwnedGrid : public TCalcReportAdapter {
 public:
  // The base is bound to *grid before grid_ takes the pointer. The grid object itself stays where
  // it is, so the reference held by the base stays valid for the adapter's life.
  explicit TOwnedGrid(std::unique_ptr<penvik::TReportGrid> grid) : TCalcReportAdapter(*grid), grid_(std::move(grid)) {}

 private:
  std::unique_ptr<penvik::TReportGrid> grid_;
};

}  // namespace

void InstallReportHooks() {
  penvik::TReportHooks& hooks = penvik::ReportHooks();
  hooks.find = [](const std::string& name) -> penvik::TCalcReport* {
    // One view per registered report; a view only holds its report's address.
    static std::map<penvik::TReportSetup*, std::unique_ptr<TCalcReportAdapter>> views;
    penvik::TReportSetup* report = penvik::SetupList().FindReport(name);
    // A name the setup list does not know gives no view, and nothing is added to the map.
    if (!report) return nullptr;
    auto& view = views[report];
    if (!view) view = std::make_unique<TCalcReportAdapter>(*report);
    return view.get();
  };
  hooks.makeGrid = [](const std::string& fileName, const std::string& setupName,
                      penvik::TCalcRowStyleEvent rowStyle) -> std::unique_ptr<penvik::TCalcReport> {
    auto grid = std::make_unique<penvik::TReportGrid>(nullptr);
    // The products' row-style callback gets the report's item part as its name. A null callback
    // makes row styling do nothing.
    grid->SetOnRowStyle([rowStyle](penvik::TReportSetup& report, std::string& rowText, int& style, int rowLength) {
      if (rowStyle) rowStyle(report.ItemPart(), rowText, style, rowLength);
    });
    // When loading fails the grid is freed here and the caller gets null.
    if (!grid->LoadFromFile(fileName, setupName)) return nullptr;
    return std::make_unique<TOwnedGrid>(std::move(grid));
  };
  hooks.join = [](std::vector<std::unique_ptr<kor::MemoryStream>>& documents, kor::Stream& target) {
    report::TRtfMerger merger;
    merger.Separator = "\\par ";
    // Each document is moved into the merger, which leaves the caller's vector holding empty
    // pointers.
    for (auto& document : documents) merger.AddStream(std::move(document));
    merger.MergeToStream(target, false);
  };
}

}  // namespace app
