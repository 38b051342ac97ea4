#pragma once
// Report setups: field setups whose fields are the lines or columns of a
// result report. They show themselves on the screen (a result panel or a
// result grid) and write themselves as RTF tables for printing, preview,
// PDF and mail. Five classes share one interface: the abstract base, the
// result panel (one value per field), the input report (the values of an
// input page), the grid report (a result text in a record grid) and the
// report by command (the product writes its RTF on request).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/setup/FieldSetup.h"
#include "library/core/KorError.h"
#include "library/core/Stream.h"

namespace report {
class TRtfReport;
}
namespace screen {
class TKorPanel;
class TKorWin;
class TKorGrid;
struct TKorMsg;
}  // namespace screen

namespace penvik {

// A table as wide as the page's text leaves room for (A4 and Letter alike).
inline constexpr double kFullTableWidthCm = 16.7;

class TPageSetup;
class TReportSetup;

// A request for a document written into a stream: result 0 the caller
// writes it, 1 the callback wrote it, 3 stop.
struct TStreamRequest {
  std::uint8_t Result = 0;
  kor::Stream* Stream = nullptr;
};
using TStreamRequestEvent = std::function<void(const std::string& name, TStreamRequest& request)>;

// Row styles of grid reports as the product's row-style callback gives
// them: 0 leave the row out, 1 plain, 2 emphasis font, 3 emphasis font and
// background. The callback may also rewrite the row's text.
using TRowStyleEvent =
    std::function<void(TReportSetup& report, std::string& rowText, int& style, int rowLength)>;

// The command with its formula part evaluated: a command without "{" as it
// stands, one that begins with "{" as a text formula, otherwise the first
// word, a blank and the value of the formula after it.
std::string EvaluateCommand(const std::string& command, TExprCompiler& compiler);

// Whether fontconfig gives the face, or its metric-compatible stand-in.
bool FontInstalled(const std::string& family);

class TReportSetup : public TFieldSetup {
 public:
  TReportSetup();
  ~TReportSetup() override;
  std::string ClassName() const override { return "TReportSetup"; }

  virtual std::string GetValue(const std::string& name);
  virtual void SetValue(const std::string& name, const std::string& value);
  virtual TPageSetup* GetSourcePage() const { return nullptr; }
  virtual void SetSourcePage(TPageSetup*) {}
  virtual void FillRtf(report::TRtfReport& report) = 0;
  virtual double GetNaturalWidth() = 0;
  virtual bool HasData() = 0;
  // Writes the report and prints it with the printer options of the job kind.
  virtual void Print(int jobKind);
  virtual void WriteRtf(kor::Stream& stream);
  virtual void ExportText(std::vector<std::string>& lines) = 0;
  // Without a text (nullptr) a report is emptied.
  virtual void LoadText(const std::string* text) = 0;

  // 8 to 12 cm, or 16.7 cm for anything wider; never past the widest set.
  double GetTableWidth();
  // The widest a table of this report may be, in cm, for a page whose text
  // is narrower than its own; 0: no limit.
  void SetMaxTableWidth(double cm) { maxTableWidth_ = cm; }
  double MaxTableWidth() const { return maxTableWidth_; }
  // The report's fonts on the process-wide report styles.
  void ApplyReportFonts();
  // A caption taken from case data (a fund's name): printed as it stands.
  void SetDataCaption(const std::string& caption);
  // The title row's RTF of the caption.
  std::string TitleText() const;
  // The command with its formula part evaluated.
  std::string GetCommand();
  // The words a field's value is printed under in this filling (a figure
  // below nought worded without its minus); empty: its report text.
  void SetFieldText(const std::string& name, const std::string& text);
  // The field's report text, or the words its filling gave it.
  std::string PrintedLabel(int field);

  int GetTextWidth() const override;
  void Clear() override;

  const std::string& Command() const { return command_; }
  void SetCommand(const std::string& command) { command_ = command; }
  int FontSize() const { return fontSize_; }
  const std::string& FontName() const { return fontName_; }
  bool EmphasisBold() const { return emphasisBold_ != 0; }
  bool Condensed() const { return condensed_ != 0; }
  bool Auto() const { return auto_; }
  bool SmallGrid() const { return smallGrid_ != 0; }

 protected:
  bool LoadSetupKeys() override;
  bool LoadField(int index, const std::string& field, TSetupItem& item) override;
  void AfterLoad() override;
  // The characters of `count` letters "x" at the report's font size, in cm.
  double CharsCm(int count) const;
  // A field's value for a report: from its internal to its stored form,
  // then shown with its own mask.
  std::string ReportValue(int field, const std::string& internalValue) const;
  void Unregister();
  // The shown fields in display order.
  std::vector<int> ShownFields() const;

  std::string command_;
  int fontSize_ = 8;
  std::string fontName_ = "Tahoma";
  std::uint8_t emphasisBold_ = 1;
  std::uint8_t condensed_ = 0;
  bool auto_ = false;
  std::uint8_t smallGrid_ = 0;

 private:
  bool registered_ = false;
  bool dataCaption_ = false;
  double maxTableWidth_ = 0;
  std::map<std::string, std::string> fieldTexts_;  // by field name, upper case
};

// The result panel: one value per field, shown as labelled values and
// written as a two-column table.
class TReportOutput : public TReportSetup {
 public:
  explicit TReportOutput(screen::TKorPanel* panel = nullptr);
  ~TReportOutput() override;
  std::string ClassName() const override { return "TReportOutput"; }

  std::string GetValue(const std::string& name) override;
  void SetValue(const std::string& name, const std::string& value) override;
  void FillRtf(report::TRtfReport& report) override;
  double GetNaturalWidth() override;
  bool HasData() override;
  void ExportText(std::vector<std::string>& lines) override;
  void LoadText(const std::string* text) override;
  int GetFieldWidth() const override;
  void Clear() override;

  // The result panel's window: one label and one display-only value per field.
  void HandlePanelMessage(screen::TKorMsg& msg);
  screen::TKorPanel* Panel() const { return panel_; }
  screen::TKorWin* Window() const { return win_; }

  bool ReportNull = true;
  int FieldsXPos = 0;

 protected:
  bool LoadSetupKeys() override;
  void AfterLoad() override;
  std::unique_ptr<TFieldSetup> NewParentCopy() const override;
  // The value of a field, internal form.
  virtual std::string FieldValue(int field);
  // The two-column table of the shown fields.
  void FillTwoColumns(report::TRtfReport& report);

  screen::TKorPanel* panel_ = nullptr;
  screen::TKorWin* win_ = nullptr;
  // The window of the panel's last build; a panel-wide build frees the
  // page of the one before.
  std::unique_ptr<screen::TKorWin> window_;
  std::vector<std::string> values_;
};

// The values of an input page, written as a two-column table or, for a page
// with several records, as a table with one row per record.
class TReportInput : public TReportOutput {
 public:
  TReportInput();
  std::string ClassName() const override { return "TReportInput"; }

  std::string GetValue(const std::string& name) override;
  void SetValue(const std::string& name, const std::string& value) override;
  TPageSetup* GetSourcePage() const override { return page_; }
  void SetSourcePage(TPageSetup* page) override { page_ = page; }
  void FillRtf(report::TRtfReport& report) override;
  double GetNaturalWidth() override;
  bool HasData() override;

 protected:
  std::unique_ptr<TFieldSetup> NewParentCopy() const override;
  std::string FieldValue(int field) override;

 private:
  bool MultiRecordSource() const;
  std::vector<std::vector<std::string>> PrintedRecords();
  std::vector<std::size_t> PrintedColumns(const std::vector<std::vector<std::string>>& rows);
  TPageSetup* page_ = nullptr;
};

// A result table (course text) shown in a record grid and written as a table
// with one row per result line.
class TReportGrid : public TReportSetup {
 public:
  static constexpr int kRowBuffer = 2048;

  explicit TReportGrid(screen::TKorGrid* grid = nullptr);
  std::string ClassName() const override { return "TReportGrid"; }

  void FillRtf(report::TRtfReport& report) override;
  double GetNaturalWidth() override;
  bool HasData() override { return hasData_; }
  void ExportText(std::vector<std::string>& lines) override;
  void LoadText(const std::string* text) override;
  void Clear() override;

  void SetGrid(screen::TKorGrid* grid);
  screen::TKorGrid* Grid() const { return grid_; }
  void SetupColumns();
  void SetOnRowStyle(TRowStyleEvent handler) { onRowStyle_ = std::move(handler); }
  // Line end: CR when the text holds one, else LF; fields: ";" when the
  // text holds one, else TAB.
  static void DetectSeparators(const std::string& text, char& lineEnd, char& fieldSep);
  // The characters of a column: the longer of its report text and MaxLen.
  int ColumnChars(int field);
  // The stored copy of the last result text.
  const std::string& ResultText() const { return text_; }

  int FixedFields = 0;

 protected:
  bool LoadSetupKeys() override;
  void AfterLoad() override;
  std::unique_ptr<TFieldSetup> NewParentCopy() const override;

 private:
  // Consumes the header line of an Auto report from `text`.
  void BuildAutoColumns(std::string& text);
  // One row of a result line's fields, in the style the product gave it (not 0).
  void WriteRow(report::TRtfReport& report, const std::vector<std::string>& fields, int style,
                const std::vector<int>& shown, const std::vector<double>& widths);
  int RowStyle(std::string& row);
  void SwitchToCondensed();

  screen::TKorGrid* grid_ = nullptr;
  std::string text_;
  TRowStyleEvent onRowStyle_;
  bool hasData_ = false;
};

// A report whose RTF the product writes on request (a chart, for example).
class TReportByCommand : public TReportSetup {
 public:
  std::string ClassName() const override { return "TReportByCommand"; }

  void FillRtf(report::TRtfReport&) override {}
  double GetNaturalWidth() override { return kFullTableWidthCm; }
  bool HasData() override { return true; }
  void WriteRtf(kor::Stream& stream) override;
  void ExportText(std::vector<std::string>&) override {}
  void LoadText(const std::string*) override {}
  int GetTextWidth() const override { return 100; }
  int GetFieldWidth() const override { return 100; }

  void SetOnStreamRequest(TStreamRequestEvent handler) { onStreamRequest_ = std::move(handler); }

 protected:
  std::unique_ptr<TFieldSetup> NewParentCopy() const override;

 private:
  TStreamRequestEvent onStreamRequest_;
};

}  // namespace penvik
