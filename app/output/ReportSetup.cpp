#include "app/output/ReportSetup.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <QCoreApplication>

#include "platform/gfx/Font.h"
#include "report/output/GridToRtf.h"
#include "screen/forms/KorForm.h"
#include "screen/grids/KorGrid.h"
#include "app/help/KorHelp.h"
#include "screen/panel/KorPanel.h"
#include "library/text/KorText.h"
#include "screen/core/KorValid.h"
#include "screen/panel/KorWin.h"
#include "app/output/OutputServices.h"
#include "app/setup/PageGroups.h"
#include "app/setup/PageSetup.h"
#include "report/output/RtfReport.h"
#include "app/setup/SetupList.h"
#include "library/text/Win1252.h"

namespace penvik {

namespace {

// The lines of a text, split at CR and LF alike.
std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Column widths that share `total` in proportion to `chars`; the first
// column takes what rounding leaves, so they add up to `total` exactly.
std::vector<double> ShareWidth(double total, const std::vector<int>& chars) {
  std::vector<double> widths(chars.size(), 0.0);
  if (chars.empty()) return widths;
  double sum = 0;
  for (int c : chars) sum += c;
  double used = 0;
  for (std::size_t i = 1; i < chars.size(); ++i) {
    widths[i] = sum > 0 ? std::round(total * chars[i] / sum * 1000.0) / 1000.0 : total / chars.size();
    used += widths[i];
  }
  widths[0] = total - used;
  return widths;
}

// Left and right cell margins of the written rows (\\trgaph70 on each side), and a little air.
constexpr double kCellPaddingCm = 0.3;

// The width of a text in a report font, in cm: the advances of the face the
// cell prints in, at its size, as the layout adds them up on paper, in the
// preview and in the PDF. (The report writer's character widths, taken as
// pixels of a 72-dpi screen, make a text a third wider than it prints.)
double TextCm(const std::string& text, const report::TFont& font) {
  static std::map<std::tuple<std::string, int, uint8_t>, platform::gfx::FontPtr> fonts;
  const uint8_t style = font.Style & (report::fsBold | report::fsItalic);
  platform::gfx::FontPtr& face = fonts[{font.Name, font.Size, style}];
  if (!face) {
    platform::gfx::FontRequest request;
    request.face = font.Name;
    request.height = -20 * font.Size;
    request.weight = (style & report::fsBold) ? 700 : 400;
    request.italic = (style & report::fsItalic) != 0;
    face = platform::gfx::FontEngine::Instance().CreateFont(request);
  }
  int64_t twips = 0;
  for (char c : text) twips += face->Advance(kor::Win1252ToUnicode(static_cast<unsigned char>(c)));
  return twips * 2.54 / 1440.0;
}

double LongestWordCm(const std::string& text, const report::TFont& font) {
  double longest = 0;
  for (const std::string& word : SplitAt(text, ' ')) longest = std::max(longest, TextCm(word, font));
  return longest;
}

// Widths to a thousandth of a cm; the first column takes what rounding
// leaves, so they add up to `total` exactly.
std::vector<double> RoundedWidths(double total, std::vector<double> widths) {
  double used = 0;
  for (std::size_t c = 1; c < widths.size(); ++c) {
    widths[c] = std::round(widths[c] * 1000.0) / 1000.0;
    used += widths[c];
  }
  if (!widths.empty()) widths[0] = total - used;
  return widths;
}

// Column widths that give every column at least what it needs and share the
// rest of `total` in proportion to `chars`; when the needs pass `total`,
// the columns share it in proportion to their needs.
std::vector<double> FitWidths(double total, const std::vector<int>& chars, const std::vector<double>& needed) {
  double sumNeeded = 0;
  for (double n : needed) sumNeeded += n;
  if (sumNeeded <= 0) return ShareWidth(total, chars);
  std::vector<double> widths(needed.size());
  if (sumNeeded >= total) {
    for (std::size_t c = 0; c < needed.size(); ++c) widths[c] = total * needed[c] / sumNeeded;
  } else {
    const std::vector<double> extra = ShareWidth(total - sumNeeded, chars);
    for (std::size_t c = 0; c < needed.size(); ++c) widths[c] = needed[c] + extra[c];
  }
  return RoundedWidths(total, widths);
}

// Column widths shared in proportion to `chars`, where a column that would
// have less than it needs takes the difference from the others in
// proportion to their shares: tables of the same columns keep them in the
// same places whatever their figures. Where that leaves another column
// short, FitWidths.
std::vector<double> ShareFittingWidths(double total, const std::vector<int>& chars, const std::vector<double>& needed) {
  std::vector<double> widths = ShareWidth(total, chars);
  double missing = 0, others = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (widths[c] < needed[c] - 0.001)
      missing += needed[c] - widths[c];
    else
      others += widths[c];
  }
  if (missing == 0) return widths;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (widths[c] < needed[c] - 0.001)
      widths[c] = needed[c];
    else
      widths[c] -= missing * widths[c] / others;
    if (widths[c] < needed[c] - 0.001) return FitWidths(total, chars, needed);
  }
  return RoundedWidths(total, widths);
}

// The columns of a table too wide for its width, in parts that each fit:
// every part starts with the first column (the row's date), the others follow
// in their order, shared as evenly among the fewest parts as fits. A table
// that fits is one part. Positions into `needed`.
std::vector<std::vector<std::size_t>> SplitColumns(double width, const std::vector<double>& needed) {
  std::vector<std::size_t> all(needed.size());
  for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
  double sum = 0;
  for (double n : needed) sum += n;
  if (needed.size() < 3 || sum <= width) return {all};
  const double room = width - needed[0];
  // The fewest parts, each filled as far as it goes.
  std::vector<std::vector<std::size_t>> parts(1);
  double used = 0;
  for (std::size_t c = 1; c < needed.size(); ++c) {
    if (!parts.back().empty() && used + needed[c] > room) {
      parts.emplace_back();
      used = 0;
    }
    parts.back().push_back(c);
    used += needed[c];
  }
  // As many columns in each part as in the next, or one more, where that fits.
  const std::size_t count = parts.size(), others = needed.size() - 1;
  std::vector<std::vector<std::size_t>> even(count);
  bool fits = true;
  for (std::size_t p = 0, c = 1; p < count; ++p) {
    double part = 0;
    for (std::size_t n = 0; n < others / count + (p < others % count ? 1 : 0); ++n, ++c) {
      even[p].push_back(c);
      part += needed[c];
    }
    fits = fits && part <= room;
  }
  if (fits) parts = even;
  for (auto& part : parts) part.insert(part.begin(), 0);
  return parts;
}

// The title is RTF already: a setup's caption without its accelerator, or a
// caption taken from case data, escaped (TReportSetup::TitleText).
report::TReportRow& AddTitleRow(report::TRtfReport& report, double width, const std::string& title) {
  report::TReportRow& row = report.GetRow(report.AddRow());
  row.SetStyle(report::kStyleTitle);
  row.SetCellCount(1);
  row.GetCell(0).Width = width;
  row.GetCell(0).Text = title;
  row.SetBorders(report::bdAll);
  return row;
}

uint8_t CellAlign(int align) { return align != 0 ? report::alRight : report::alLeft; }

// One cell per shown column with its report text, in the header style.
// Headings taken from the data (a course's columns named after the products
// the user named) print as they stand.
void AddHeaderRow(report::TRtfReport& report, TFieldSetup& setup, const std::vector<int>& shown,
                  const std::vector<double>& widths, bool dataHeadings = false) {
  report::TReportRow& header = report.GetRow(report.AddRow());
  header.SetStyle(report::kStyleColumnHeader);
  header.SetCellCount(static_cast<int>(shown.size()));
  for (std::size_t c = 0; c < shown.size(); ++c) {
    report::TReportCell& cell = header.GetCell(static_cast<int>(c));
    cell.Text = dataHeadings ? report::RtfEscapeCellText(setup.ItemAt(shown[c]).ReportText)
                             : setup.GetReportLabel(setup.FieldName(shown[c]));
    cell.Width = widths[c];
    cell.Alignment = CellAlign(setup.ItemAt(shown[c]).Align);
  }
  header.SetBorders(report::bdAll);
}

}  // namespace

bool FontInstalled(const std::string& family) {
  auto& engine = platform::gfx::FontEngine::Instance();
  const auto& families = engine.FamilyNames();
  auto has = [&](const std::string& name) {
    return std::any_of(families.begin(), families.end(),
                       [&](const std::string& f) { return kor::CompareText1252(f, name) == 0; });
  };
  if (has(family)) return true;
  for (const auto& [face, standIn] : platform::gfx::FontEngine::StandardSubstitutes())
    if (kor::CompareText1252(face, family) == 0 && has(standIn)) return true;
  return false;
}

// ---- TReportSetup ------------------------------------------------------------------------------

TReportSetup::TReportSetup() = default;

TReportSetup::~TReportSetup() { Unregister(); }

std::string TReportSetup::GetValue(const std::string&) { return {}; }
void TReportSetup::SetValue(const std::string&, const std::string&) {}

void TReportSetup::Unregister() {
  if (!registered_) return;
  SetupList().RemoveReport(this);
  registered_ = false;
}

bool TReportSetup::LoadSetupKeys() {
  TFieldSetup::LoadSetupKeys();
  command_ = ReadString("Command", ItemPart());
  fontSize_ = 8;
  fontName_ = "Tahoma";
  emphasisBold_ = 1;
  condensed_ = 0;
  auto_ = ReadBool("Auto", false);
  return ErrorCode() == 0;
}

bool TReportSetup::LoadField(int index, const std::string& field, TSetupItem& item) {
  bool used = TFieldSetup::LoadField(index, field, item);
  if (!used) return false;
  std::string text = item.ReportText;
  TFieldSetup* parent = ParentCopy();
  if (item.Inherit && !(item.KeysGiven & kgReportText) && parent && parent->IndexOfField(field) >= 0)
    text = parent->RawReportText(field);
  if (text == ".") {
    item.Status = fsDropped;
    return false;
  }
  if (!text.empty()) {
    item.Status = fsShown;
    item.KeysGiven |= kgStatus;
  }
  return true;
}

void TReportSetup::AfterLoad() {
  TFieldSetup::AfterLoad();
  if (!IsParentCopy() && !SetupList().FindReport(SetupName())) {
    SetupList().AddReport(SetupName(), this);
    registered_ = true;
  }
}

void TReportSetup::Clear() {
  TFieldSetup::Clear();
  fieldTexts_.clear();
  if (!IsParentCopy()) Unregister();
}

std::vector<int> TReportSetup::ShownFields() const {
  std::vector<int> shown;
  for (int i = 0; i < ShownCount(); ++i) shown.push_back(DisplayField(i));
  return shown;
}

int TReportSetup::GetTextWidth() const {
  auto* self = const_cast<TReportSetup*>(this);
  std::size_t width = 0;
  for (int i : ShownFields()) width = std::max(width, self->PrintedLabel(i).size());
  return static_cast<int>(width);
}

void TReportSetup::SetFieldText(const std::string& name, const std::string& text) {
  if (text.empty())
    fieldTexts_.erase(kor::UpperCase1252(name));
  else
    fieldTexts_[kor::UpperCase1252(name)] = text;
}

std::string TReportSetup::PrintedLabel(int field) {
  const auto given = fieldTexts_.find(kor::UpperCase1252(FieldName(field)));
  return given != fieldTexts_.end() ? given->second : GetReportLabel(FieldName(field));
}

double TReportSetup::CharsCm(int count) const { return report::FontHelper().TextWidthCm('x', count, fontSize_); }

std::string TReportSetup::ReportValue(int field, const std::string& internalValue) const {
  const TSetupItem& item = ItemAt(field);
  return screen::FormatWithMask(InternalToStored(internalValue, item.InternalMask), item.Mask);
}

double TReportSetup::GetTableWidth() {
  double width = GetNaturalWidth();
  if (width <= 8) width = 8;
  if (width > 12) width = kFullTableWidthCm;
  if (maxTableWidth_ > 0 && width > maxTableWidth_) width = maxTableWidth_;
  return width;
}

void TReportSetup::ApplyReportFonts() {
  auto& styles = report::ReportStyles();
  styles[report::kStyleTitle].Font.Size = fontSize_ + 2;
  for (int style : {report::kStyleBody, report::kStyleColumnHeader, report::kStyleEmphasis}) {
    styles[style].Font.Name = fontName_;
    styles[style].Font.Size = fontSize_;
  }
  auto& emphasis = styles[report::kStyleEmphasis].Font;
  if (emphasisBold_ != 0)
    emphasis.Style |= report::fsBold;
  else
    emphasis.Style &= static_cast<uint8_t>(~report::fsBold);
}

std::string EvaluateCommand(const std::string& command, TExprCompiler& compiler) {
  if (command.find('{') == std::string::npos) return command;
  if (command[0] == '{') return compiler.Evaluate(command, "A");
  std::size_t blank = command.find(' ');
  if (blank == std::string::npos) return command;
  std::string formula = kor::TrimText(command.substr(blank + 1));
  return command.substr(0, blank) + " " + compiler.Evaluate(formula, "A");
}

void TReportSetup::SetDataCaption(const std::string& caption) {
  SetCaption(caption);
  dataCaption_ = true;
}

// A name the user typed is neither an accelerator text nor RTF: every
// character stays and prints as typed.
std::string TReportSetup::TitleText() const {
  return dataCaption_ ? report::RtfEscapeCellText(Caption()) : StripAccelerator(Caption());
}

std::string TReportSetup::GetCommand() { return EvaluateCommand(command_, Compiler()); }

void TReportSetup::WriteRtf(kor::Stream& stream) {
  report::TRtfReport rtf;
  FillRtf(rtf);
  rtf.SaveToStream(stream);
}

void TReportSetup::Print(int jobKind) {
  kor::MemoryStream stream;
  WriteRtf(stream);
  stream.SetPosition(0);
  PrintRtfJob(stream, StripAccelerator(Caption()), jobKind);
}

// ---- TReportOutput -----------------------------------------------------------------------------

TReportOutput::TReportOutput(screen::TKorPanel* panel) : panel_(panel) {}

TReportOutput::~TReportOutput() {
  if (panel_ && win_) {
    panel_->SetOnKorMsg(nullptr);
    panel_->ClearPages(false);
  }
}

std::unique_ptr<TFieldSetup> TReportOutput::NewParentCopy() const {
  auto copy = std::make_unique<TReportOutput>();
  copy->OnFieldSetup = OnFieldSetup;
  return copy;
}

bool TReportOutput::LoadSetupKeys() {
  TReportSetup::LoadSetupKeys();
  ReportNull = ReadBool("ReportNull", true);
  FieldsXPos = ReadInteger("FieldsXPos", 0);
  return ErrorCode() == 0;
}

void TReportOutput::AfterLoad() {
  TReportSetup::AfterLoad();
  values_.assign(static_cast<std::size_t>(FieldCount()), std::string());
  if (!panel_) return;
  int rows = ShownCount() + 1;
  panel_->setFixedHeight(rows * panel_->RowHeight());
  if (!panel_->OnKorMsg())
    panel_->SetOnKorMsg([this](screen::TKorMsg& msg) { HandlePanelMessage(msg); });
  else
    panel_->PostRebuild();
  QCoreApplication::processEvents();
}

void TReportOutput::Clear() {
  TReportSetup::Clear();
  values_.clear();
  if (panel_ && panel_->OnKorMsg()) panel_->PostRebuild();
}

std::string TReportOutput::GetValue(const std::string& name) {
  int i = IndexOfField(name);
  return i < 0 || i >= static_cast<int>(values_.size()) ? std::string() : values_[static_cast<std::size_t>(i)];
}

void TReportOutput::SetValue(const std::string& name, const std::string& value) {
  int i = IndexOfField(name);
  if (i < 0 || i >= static_cast<int>(values_.size())) return;
  values_[static_cast<std::size_t>(i)] = value;
  if (win_ && GetDisplayIndex(name) >= 0) win_->SetValue(i, InternalToStored(value, ItemAt(i).InternalMask));
}

std::string TReportOutput::FieldValue(int field) {
  return field < static_cast<int>(values_.size()) ? values_[static_cast<std::size_t>(field)] : std::string();
}

bool TReportOutput::HasData() {
  return std::any_of(values_.begin(), values_.end(), [](const std::string& v) { return !v.empty(); });
}

void TReportOutput::ExportText(std::vector<std::string>& lines) {
  lines.clear();
  for (int i : ShownFields()) {
    std::string value = FieldValue(i);
    if (value.empty()) continue;
    lines.push_back(FieldName(i) + "=" + InternalToStored(value, ItemAt(i).InternalMask));
  }
}

void TReportOutput::LoadText(const std::string* text) {
  std::vector<std::string> lines;
  if (text) lines = TextLines(*text);
  for (int i = 0; i < FieldCount(); ++i) {
    std::string value;
    for (const std::string& line : lines) {
      std::size_t eq = line.find('=');
      if (eq != std::string::npos && kor::CompareText1252(line.substr(0, eq), FieldName(i)) == 0) {
        value = line.substr(eq + 1);
        break;
      }
    }
    SetValue(FieldName(i), value);
  }
}

int TReportOutput::GetFieldWidth() const {
  auto* self = const_cast<TReportOutput*>(this);
  std::size_t width = 0;
  for (int i : ShownFields()) width = std::max(width, ReportValue(i, self->FieldValue(i)).size());
  return static_cast<int>(width);
}

double TReportOutput::GetNaturalWidth() { return CharsCm(GetTextWidth() + GetFieldWidth()); }

void TReportOutput::FillRtf(report::TRtfReport& report) { FillTwoColumns(report); }

void TReportOutput::FillTwoColumns(report::TRtfReport& report) {
  ApplyReportFonts();
  double width = GetTableWidth();
  int textChars = GetTextWidth(), fieldChars = GetFieldWidth();
  double labelWidth = textChars + fieldChars > 0 ? width * textChars / (textChars + fieldChars) : width / 2;
  double valueWidth = width - labelWidth;
  AddTitleRow(report, width, TitleText());
  for (int i : ShownFields()) {
    std::string value = ReportValue(i, FieldValue(i));
    if (!ReportNull && (value.empty() || value == "0")) continue;
    // An input page prints what was typed or chosen: a field left empty has nothing to say.
    if (value.empty() && dynamic_cast<TReportInput*>(this)) continue;
    report::TReportRow& row = report.GetRow(report.AddRow());
    row.SetStyle(report::kStyleBody);
    row.SetCellCount(2);
    row.GetCell(0).Text = PrintedLabel(i);
    row.GetCell(0).Width = labelWidth;
    row.GetCell(1).Text = report::RtfEscapeCellText(value);
    row.GetCell(1).Width = valueWidth;
    row.GetCell(1).Alignment = CellAlign(ItemAt(i).Align);
    row.SetBorders(report::bdAll);
  }
}

void TReportOutput::HandlePanelMessage(screen::TKorMsg& msg) {
  if (msg.Kind != screen::kmInit || msg.Window != nullptr || !panel_) return;
  // A panel-wide build has freed the pages: the window is made again.
  window_.reset();
  std::vector<int> shown = ShownFields();
  // The page is as tall as its rows of values: a page of no height would be
  // centred below its own values, and the panel repaints a changed value
  // only where its page lies.
  window_ = std::make_unique<screen::TKorWin>(&win_, panel_, static_cast<int>(shown.size()));
  screen::TKorWin& win = *win_;
  int x = FieldsXPos;
  if (x == 0) {
    // The values start a cell right of the widest label as the panel's font draws it.
    x = GetTextWidth() * 13 / 14;
    for (int m : shown) x = std::max(x, panel_->TextColumns(GetReportLabel(ItemAt(m).Name)));
  }
  for (std::size_t n = 0; n < shown.size(); ++n) {
    int m = shown[n];
    const TSetupItem& item = ItemAt(m);
    int row = static_cast<int>(n) + 1;
    win.AddLabel(2, row, GetReportLabel(item.Name));
    // A zero shows empty, as every later value the panel is given does.
    std::string value = InternalToStored(FieldValue(m), item.InternalMask);
    if (value == "0") value.clear();
    win.AddText(m, x + 3, row, item.MaxLen, win.Style(item.Align != 0 ? 2 : 1), value, item.Mask);
  }
  panel_->CenterPages();
}

// ---- TReportInput ------------------------------------------------------------------------------

TReportInput::TReportInput() = default;

std::unique_ptr<TFieldSetup> TReportInput::NewParentCopy() const {
  auto copy = std::make_unique<TReportInput>();
  copy->OnFieldSetup = OnFieldSetup;
  return copy;
}

std::string TReportInput::GetValue(const std::string& name) {
  if (!page_) return {};
  std::string field = name.substr(0, name.find('#'));
  if (page_->IndexOfField(field) < 0) return {};
  try {
    return page_->GetFormattedValue(name);
  } catch (const kor::EKorError&) {
    return {};
  }
}

void TReportInput::SetValue(const std::string&, const std::string&) {
  screen::ShowErrorMessage("", "Cannot assign values to a report connected to an input page (TReportInput)");
}

std::string TReportInput::FieldValue(int field) {
  if (!page_ || page_->IndexOfField(FieldName(field)) < 0) return {};
  try {
    return page_->GetValue(FieldName(field));
  } catch (const kor::EKorError&) {
    return {};
  }
}

bool TReportInput::HasData() { return page_ && page_->HasData(); }

bool TReportInput::MultiRecordSource() const { return page_ && page_->MultiRecord(); }

// The records a table of records prints: those someone typed into. A record
// nobody typed into still holds its fields' defaults (a frequency of
// "Månedlig", say) and is left out like an empty one. Each row holds the
// formatted values of the shown fields.
std::vector<std::vector<std::string>> TReportInput::PrintedRecords() {
  std::vector<std::vector<std::string>> rows;
  const std::vector<int> shown = ShownFields();
  for (int r = 0; r < page_->RecordCount(); ++r) {
    std::vector<std::string> values;
    bool entered = false;
    for (int i : shown) {
      std::string value;
      const int field = page_->IndexOfField(FieldName(i));
      if (field >= 0) value = page_->GetValue(FieldName(i) + "#" + std::to_string(r));
      value = ReportValue(i, value);
      if (field >= 0 && !value.empty() && page_->StoredValue(r, field) != page_->NewRecordValue(field)) entered = true;
      values.push_back(value);
    }
    if (entered) rows.push_back(std::move(values));
  }
  return rows;
}

// The positions (in ShownFields) of the columns a table of records prints:
// a column no printed record has a value in is left out, so the others get
// room for their headings.
std::vector<std::size_t> TReportInput::PrintedColumns(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> columns;
  const std::size_t count = ShownFields().size();
  for (std::size_t c = 0; c < count; ++c)
    if (rows.empty() || std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return !row[c].empty(); }))
      columns.push_back(c);
  return columns;
}

double TReportInput::GetNaturalWidth() {
  if (!MultiRecordSource()) return TReportOutput::GetNaturalWidth();
  const std::vector<int> shown = ShownFields();
  int chars = 0;
  for (std::size_t c : PrintedColumns(PrintedRecords()))
    chars += std::max<int>(static_cast<int>(GetReportLabel(FieldName(shown[c])).size()), ItemAt(shown[c]).MaxLen);
  return CharsCm(chars);
}

void TReportInput::FillRtf(report::TRtfReport& report) {
  if (!MultiRecordSource()) {
    FillTwoColumns(report);
    return;
  }
  ApplyReportFonts();
  const std::vector<std::vector<std::string>> rows = PrintedRecords();
  const std::vector<std::size_t> columns = PrintedColumns(rows);
  const std::vector<int> allShown = ShownFields();
  std::vector<int> shown, chars;
  std::vector<double> needed;
  const auto& styles = report::ReportStyles();
  for (std::size_t c : columns) {
    const int i = allShown[c];
    const std::string label = GetReportLabel(FieldName(i));
    shown.push_back(i);
    chars.push_back(std::max<int>(static_cast<int>(label.size()), ItemAt(i).MaxLen));
    // A heading wraps between its words, never inside one; a value stays on one line.
    double width = LongestWordCm(label, styles[report::kStyleColumnHeader].Font);
    for (const auto& row : rows) width = std::max(width, TextCm(row[c], styles[report::kStyleBody].Font));
    needed.push_back(width + kCellPaddingCm);
  }
  double width = GetTableWidth();
  std::vector<double> widths = FitWidths(width, chars, needed);
  AddTitleRow(report, width, TitleText());
  AddHeaderRow(report, *this, shown, widths);
  for (const auto& values : rows) {
    report::TReportRow& row = report.GetRow(report.AddRow());
    row.SetStyle(report::kStyleBody);
    row.SetCellCount(static_cast<int>(shown.size()));
    for (std::size_t c = 0; c < shown.size(); ++c) {
      report::TReportCell& cell = row.GetCell(static_cast<int>(c));
      cell.Text = report::RtfEscapeCellText(values[columns[c]]);
      cell.Width = widths[c];
      cell.Alignment = CellAlign(ItemAt(shown[c]).Align);
    }
    row.SetBorders(report::bdLeft | report::bdRight | report::bdBottom);
  }
}

// ---- TReportGrid -------------------------------------------------------------------------------

TReportGrid::TReportGrid(screen::TKorGrid* grid) : grid_(grid) {}

std::unique_ptr<TFieldSetup> TReportGrid::NewParentCopy() const {
  auto copy = std::make_unique<TReportGrid>();
  copy->OnFieldSetup = OnFieldSetup;
  return copy;
}

bool TReportGrid::LoadSetupKeys() {
  TReportSetup::LoadSetupKeys();
  FixedFields = ReadInteger("FixedFields", 0);
  return ErrorCode() == 0;
}

void TReportGrid::AfterLoad() {
  if (auto_) {
    auto item = std::make_unique<TSetupItem>();
    item->Name = item->Text = item->ReportText = "dummy";
    item->Status = fsShown;
    item->MaxLen = 10;
    Items().Add(std::move(item));
  }
  TReportSetup::AfterLoad();
  if (grid_) SetupColumns();
}

void TReportGrid::Clear() {
  TReportSetup::Clear();
  if (grid_) grid_->ClearAll(false);
}

void TReportGrid::SetGrid(screen::TKorGrid* grid) {
  grid_ = grid;
  if (grid_) SetupColumns();
}

void TReportGrid::SetupColumns() {
  if (!grid_) return;
  app::SetHelpContext(grid_, HelpID());
  grid_->ClearAll(false);
  grid_->SetColCount(FieldCount());
  grid_->SetFixedCols(std::min(FixedFields, std::max(FieldCount() - 1, 0)));
  if (grid_->RowCount() > 0) grid_->SetRowFontColor(0, 0x800000);
  int fontSize = grid_->font().pointSize();
  std::vector<std::string> specs;
  for (int i = 0; i < FieldCount(); ++i) {
    const TSetupItem& item = ItemAt(i);
    grid_->SetCell(i, 0, const_cast<TReportGrid*>(this)->GetReportLabel(item.Name));
    grid_->SetColumnWidth(i, item.MaxLen * std::abs(fontSize * 9 / 10));
    specs.push_back(ColumnSpec(i));
  }
  grid_->SetMaskList(specs);
  for (int i = 0; i < FieldCount(); ++i) grid_->SetColumnVisible(i, ItemAt(i).Status != fsHidden);
  QFont font = grid_->font();
  if (grid_->GetVisibleColumnCount() >= 10 || grid_->width() < 600 || grid_->TGridLL::DefaultRowHeight() < 16) {
    font.setPointSize(8);
    smallGrid_ = 1;
  } else {
    font.setPointSize(10);
    smallGrid_ = 0;
  }
  grid_->setFont(font);
}

void TReportGrid::DetectSeparators(const std::string& text, char& lineEnd, char& fieldSep) {
  lineEnd = text.find('\r') != std::string::npos ? '\r' : '\n';
  fieldSep = text.find(';') != std::string::npos ? ';' : '\t';
}

int TReportGrid::ColumnChars(int field) {
  return std::max<int>(static_cast<int>(GetReportLabel(FieldName(field)).size()), ItemAt(field).MaxLen);
}

double TReportGrid::GetNaturalWidth() {
  int chars = 0;
  for (int i = 0; i < FieldCount(); ++i)
    if (ItemAt(i).Status != fsHidden) chars += ColumnChars(i);
  return CharsCm(chars);
}

int TReportGrid::RowStyle(std::string& row) {
  int style = 1;
  if (onRowStyle_) onRowStyle_(*this, row, style, static_cast<int>(row.size()));
  return style;
}

void TReportGrid::BuildAutoColumns(std::string& text) {
  char lineEnd, fieldSep;
  DetectSeparators(text, lineEnd, fieldSep);
  std::size_t end = text.find(lineEnd);
  std::string header = text.substr(0, end);
  std::size_t next = end == std::string::npos ? text.size() : end + 1;
  if (lineEnd == '\r' && next < text.size() && text[next] == '\n') ++next;
  text.erase(0, next);
  Items().Clear();
  for (const std::string& column : SplitAt(header, fieldSep)) {
    auto item = std::make_unique<TSetupItem>();
    std::vector<std::string> parts = SplitAt(column, '|');
    auto part = [&](std::size_t i) { return i < parts.size() ? kor::TrimText(parts[i]) : std::string(); };
    item->Name = item->Text = item->ReportText = part(0);
    item->Mask = part(1).empty() ? "A" : part(1);
    int width = kor::TextToInt(part(2));
    item->MaxLen = static_cast<std::int16_t>(part(2).empty() || width <= 0 ? 15 : width);
    item->Align = kor::CompareText1252(part(3), "R") == 0 ? 1 : 0;
    item->Status = fsShown;
    item->KeysGiven = kgText | kgReportText | kgMask | kgMaxLen | kgAlign | kgStatus;
    Items().Add(std::move(item));
  }
  SetupColumns();
  BuildDisplayOrder();
}

void TReportGrid::LoadText(const std::string* text) {
  std::string rest = text ? *text : std::string();
  hasData_ = !rest.empty();
  if (auto_ && !rest.empty()) BuildAutoColumns(rest);
  text_ = rest;
  if (!grid_) return;
  grid_->BeginUpdate();
  grid_->ClearGrid(screen::TKorGridCore::cgResetColors);
  grid_->ResetGrid(screen::TKorGridCore::rgClearCells | screen::TKorGridCore::rgMakeEditable |
                   screen::TKorGridCore::rgMakeVisible | screen::TKorGridCore::rgResetFontColors |
                   screen::TKorGridCore::rgResetBackgrounds);
  // The reset shows every column again: the setup's hidden ones stay hidden.
  for (int c = 0; c < FieldCount() && c < grid_->ColCount(); ++c)
    if (ItemAt(c).Status == fsHidden) grid_->SetColumnVisible(c, false);
  grid_->SetRowCount(100);
  int row = grid_->FixedRows();
  if (!text_.empty()) {
    char lineEnd, fieldSep;
    DetectSeparators(text_, lineEnd, fieldSep);
    for (std::string line : SplitAt(text_, lineEnd)) {
      if (lineEnd == '\r' && !line.empty() && line[0] == '\n') line.erase(0, 1);
      if (line.size() <= 2) continue;
      int style = RowStyle(line);
      if (style == 0) continue;
      if (row >= grid_->RowCount()) grid_->SetRowCount(grid_->RowCount() + 100);
      if (style == 2) grid_->SetRowFontColor(row, 0xFF0000);
      if (style == 3) grid_->SetRowColor(row, 0xC0C0C0);
      grid_->SetRowText(0, row, line, fieldSep);
      ++row;
    }
  }
  grid_->SetRowCount(std::max(row, 20));
  for (int c = 0; c < grid_->ColCount(); ++c) {
    if (smallGrid_ != 0)
      grid_->FitColumnToText(c, 5);
    else
      grid_->AutoSizeColumn(c);
    grid_->SetColumnEditable(c, false);
  }
  grid_->EndUpdate();
}

void TReportGrid::ExportText(std::vector<std::string>& lines) {
  lines.clear();
  if (text_.empty()) return;
  char lineEnd, fieldSep;
  DetectSeparators(text_, lineEnd, fieldSep);
  for (std::string line : SplitAt(text_, lineEnd)) {
    if (lineEnd == '\r' && !line.empty() && line[0] == '\n') line.erase(0, 1);
    lines.push_back(line);
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
}

void TReportGrid::SwitchToCondensed() {
  static const struct {
    const char* name;
    int size;
    bool bold;
  } kFaces[] = {{"Arial Narrow", 9, true},
                {"Gill Sans MT Condensed", 8, true},
                {"Tw Cen MT Condensed", 8, false},
                {"Times New Roman", 10, true}};
  const auto* chosen = &kFaces[3];
  for (const auto& face : kFaces)
    if (FontInstalled(face.name)) {
      chosen = &face;
      break;
    }
  fontName_ = chosen->name;
  fontSize_ = chosen->size;
  emphasisBold_ = chosen->bold ? 1 : 0;
  condensed_ = 1;
}

void TReportGrid::FillRtf(report::TRtfReport& report) {
  std::vector<int> shown = ShownFields();
  if (shown.size() > 9) SwitchToCondensed();
  ApplyReportFonts();
  char fieldSep = '\t';
  std::vector<std::string> lines;
  if (grid_) {
    for (int r = grid_->FixedRows(); r < grid_->RowCount(); ++r)
      if (!grid_->IsRowEmpty(r)) lines.push_back(grid_->GetRowText(r, '\t', kRowBuffer));
  } else if (!text_.empty()) {
    char lineEnd;
    DetectSeparators(text_, lineEnd, fieldSep);
    for (std::string line : SplitAt(text_, lineEnd)) {
      if (lineEnd == '\r' && !line.empty() && line[0] == '\n') line.erase(0, 1);
      if (line.size() > 2) lines.push_back(line.substr(0, kRowBuffer));
    }
  }
  // The rows as the product styles them: those it leaves out are not written.
  struct TStyledRow {
    std::vector<std::string> fields;
    int style;
  };
  std::vector<TStyledRow> rows;
  for (std::string line : lines) {
    const int style = RowStyle(line);
    if (style != 0) rows.push_back({SplitAt(line, fieldSep), style});
  }
  // Each column needs room for its heading's longest word (a heading breaks
  // between its words only) and for its widest figure on one line, in the
  // bold of a sum row: any row of a course may be one, and the course tables
  // of a report keep their columns in the same places.
  const auto& styles = report::ReportStyles();
  std::vector<double> needed;
  for (int i : shown) {
    const std::string label = Auto() ? ItemAt(i).ReportText : GetReportLabel(FieldName(i));
    needed.push_back(LongestWordCm(label, styles[report::kStyleColumnHeader].Font) + kCellPaddingCm);
  }
  for (const TStyledRow& row : rows)
    for (std::size_t c = 0; c < shown.size(); ++c) {
      const auto field = static_cast<std::size_t>(shown[c]);
      if (field >= row.fields.size()) continue;
      const std::string value = kor::TrimText(screen::FormatWithMask(row.fields[field], ItemAt(shown[c]).Mask));
      needed[c] = std::max(needed[c], TextCm(value, styles[report::kStyleEmphasis].Font) + kCellPaddingCm);
    }
  const double width = GetTableWidth();
  // A table whose columns do not fit its width is written in parts, one
  // below the other, each with the rows' dates: a portfolio's course with a
  // column for each of its products stays readable.
  const std::vector<std::vector<std::size_t>> parts = SplitColumns(width, needed);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    std::vector<int> partShown, chars;
    std::vector<double> partNeeded;
    for (std::size_t c : parts[p]) {
      partShown.push_back(shown[c]);
      chars.push_back(ItemAt(shown[c]).MaxLen);
      partNeeded.push_back(needed[c]);
    }
    // Columns share the width by their lengths; one that would have less
    // room than a heading's word or a figure takes, takes it from the others.
    const std::vector<double> widths = ShareFittingWidths(width, chars, partNeeded);
    std::string title = TitleText();
    if (parts.size() > 1) title += " (" + std::to_string(p + 1) + " av " + std::to_string(parts.size()) + ")";
    // Each part is a table of its own, a little below the one before: its
    // own column headings head its rows on every page they reach.
    report::TReportRow& titleRow = AddTitleRow(report, width, title);
    if (p > 0) titleRow.SpaceBefore = 0.4;
    AddHeaderRow(report, *this, partShown, widths, Auto());
    for (const TStyledRow& row : rows) WriteRow(report, row.fields, row.style, partShown, widths);
  }
}

void TReportGrid::WriteRow(report::TRtfReport& report, const std::vector<std::string>& fields, int style,
                           const std::vector<int>& shown, const std::vector<double>& widths) {
  report::TReportRow& row = report.GetRow(report.AddRow());
  row.SetStyle(report::kStyleBody);
  row.SetCellCount(static_cast<int>(shown.size()));
  const auto& styles = report::ReportStyles();
  for (std::size_t c = 0; c < shown.size(); ++c) {
    int field = shown[c];
    report::TReportCell& cell = row.GetCell(static_cast<int>(c));
    std::string value = static_cast<std::size_t>(field) < fields.size() ? fields[static_cast<std::size_t>(field)] : "";
    cell.Text = report::RtfEscapeCellText(screen::FormatWithMask(value, ItemAt(field).Mask));
    cell.Width = widths[c];
    cell.Alignment = CellAlign(ItemAt(field).Align);
    if (style == 2 || style == 3) cell.SetFont(styles[report::kStyleEmphasis].Font);
    if (style == 3) cell.SetBrush(styles[report::kStyleEmphasis].Brush);
    if (condensed_ != 0) cell.VertAlignment = report::vaCenter;
  }
  if (condensed_ != 0) row.Height = 0.4;
  row.SetBorders(report::bdLeft | report::bdRight | report::bdBottom);
}

// ---- TReportByCommand --------------------------------------------------------------------------

std::unique_ptr<TFieldSetup> TReportByCommand::NewParentCopy() const {
  auto copy = std::make_unique<TReportByCommand>();
  copy->OnFieldSetup = OnFieldSetup;
  return copy;
}

void TReportByCommand::WriteRtf(kor::Stream& stream) {
  if (!onStreamRequest_) return;
  TStreamRequest request{1, &stream};
  onStreamRequest_(GetCommand(), request);
}

}  // namespace penvik
