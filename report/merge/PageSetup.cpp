// Page and section setup of merged documents: each merged part (the template
// and every pass of a linked or inserted document) notes its margins,
// orientation and headers; page breaks are written as fixed-size
// placeholders and filled in with section properties once the whole template
// has been read, because a section's setup is only known after its text.
#include <algorithm>
#include <charconv>

#include "library/files/KorLog.h"
#include "report/merge/RtfExtended.h"

namespace report {

namespace {

constexpr int32_t kPlaceholderPairs = 102;
constexpr std::string_view kPlaceholderHead = "\\page ";
// A word no reader knows; its blank keeps the text after it out of its name.
constexpr std::string_view kPlaceholderTail = "\\dummy ";
// Margin numbers of the template are written with at least this many digits,
// so the margins of a linked document fit over them.
constexpr int32_t kMarginDigits = 5;

// The number after a control word's name; 0 when there is none.
int32_t WordNumber(const std::string& word, size_t nameEnd) {
  int64_t value = 0;
  const char* begin = word.data() + nameEnd;
  const char* end = word.data() + word.size();
  if (std::from_chars(begin, end, value).ec != std::errc()) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The number in exactly `width` characters, "0"-padded after its sign; empty
// when it needs more.
std::string PaddedNumber(int64_t value, int32_t width) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  const int32_t room = width - (value < 0 ? 1 : 0);
  if (static_cast<int32_t>(digits.size()) > room) return {};
  return (value < 0 ? "-" : "") + std::string(static_cast<size_t>(room) - digits.size(), '0') + digits;
}

struct TSectionInput {
  bool FirstPage = false, OddPage = false, TwoSided = false, Margins = false, Landscape = false;
  int32_t Source1 = 0, Source2 = 0;
  int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// The section words of a page break, before the braces of its depth; empty
// when a plain page break will do (decided by the caller).
std::string SectionWords(const TSectionInput& in) {
  std::string text;
  if (in.FirstPage) {
    text = "\\pgnstarts1";
    if (in.Source1 != 0 || in.Source2 != 0)
      text += "\\binfsxn" + std::to_string(in.Source1) + "\\binsxn" + std::to_string(in.Source2);
  }
  if (in.OddPage && in.TwoSided) text += "\\sbkodd";
  if (in.Margins)
    text += "\\marglsxn" + std::to_string(in.Left) + "\\margrsxn" + std::to_string(in.Right) + "\\margtsxn" +
            std::to_string(in.Top) + "\\margbsxn" + std::to_string(in.Bottom);
  return text;
}

std::string SectionText(const TSectionInput& in, std::string words) {
  // The landscape page size is fixed: A4 turned.
  if (in.Landscape) words = "\\lndscpsxn\\pgwsxn16840\\pghsxn11907" + words;
  words = (in.FirstPage ? "\\sect\\sectd\\sbkpage\\pgnrestart" : "\\sect\\sectd\\sbkpage") + words;
  if (words.size() % 2 == 1) words += ' ';
  return words;
}

// The longest section text any page break can need.
size_t LongestSectionText() {
  static const size_t longest = [] {
    // Every word on, every number at its longest.
    const TSectionInput in{.FirstPage = true, .OddPage = true, .TwoSided = true, .Margins = true, .Landscape = true,
                           .Source1 = INT32_MIN, .Source2 = INT32_MIN, .Left = INT32_MIN, .Right = INT32_MIN,
                           .Top = INT32_MIN, .Bottom = INT32_MIN};
    return SectionText(in, SectionWords(in)).size();
  }();
  return longest;
}

}  // namespace

// ---------------------------------------------------------------------------
// The flow handler's page bookkeeping

TFlowHandler::TFlowHandler() {
  Levels[0].Document = true;
  PropsStack.push_back(std::make_unique<TDocumentProperties>());
}

void TFlowHandler::PushProps() {
  const TDocumentProperties& current = CurrentProps();
  auto props = std::make_unique<TDocumentProperties>();
  props->MarginLeft = current.MarginLeft;
  props->MarginTop = current.MarginTop;
  props->MarginRight = current.MarginRight;
  props->MarginBottom = current.MarginBottom;
  props->Depth = Depth;
  props->PageBreak = LastPageBreak;
  PropsStack.push_back(std::move(props));
}

void TFlowHandler::PopProps() {
  // The root stays.
  if (PropsStack.size() < 2) return;
  std::unique_ptr<TDocumentProperties> popped = std::move(PropsStack.back());
  PropsStack.pop_back();
  if (popped->HasText && popped->PageBreak) {
    TPageBreakProperties& pageBreak = *popped->PageBreak;
    pageBreak.Landscape = popped->Landscape;
    pageBreak.HasHeader = pageBreak.HasHeader || popped->HasHeader;
    pageBreak.MarginLeft = popped->MarginLeft;
    pageBreak.MarginTop = popped->MarginTop;
    pageBreak.MarginRight = popped->MarginRight;
    pageBreak.MarginBottom = popped->MarginBottom;
  }
  if (popped->HasText) CurrentProps().HasText = true;
}

void TFlowHandler::RecordPageBreak(int64_t position, int32_t room) {
  const TDocumentProperties& current = CurrentProps();
  auto pageBreak = std::make_unique<TPageBreakProperties>();
  pageBreak->Position = position;
  pageBreak->Room = room;
  pageBreak->Landscape = current.Landscape;
  pageBreak->Depth = Depth;
  pageBreak->MarginLeft = current.MarginLeft;
  pageBreak->MarginTop = current.MarginTop;
  pageBreak->MarginRight = current.MarginRight;
  pageBreak->MarginBottom = current.MarginBottom;
  LastPageBreak = pageBreak.get();
  PageBreaks.push_back(std::move(pageBreak));
}

bool TFlowHandler::TrackMargin(const std::string& word) {
  if (word.rfind("\\marg", 0) != 0 || word.size() < 6) return false;
  TDocumentProperties& current = CurrentProps();
  int32_t* margin = nullptr;
  switch (word[5]) {
    case 'l': margin = &current.MarginLeft; break;
    case 'r': margin = &current.MarginRight; break;
    case 't': margin = &current.MarginTop; break;
    case 'b': margin = &current.MarginBottom; break;
    default: return false;
  }
  // Only the four words themselves: \marglsxn, \margmirror ... are others.
  if (word.size() > 6 && std::isalpha(static_cast<unsigned char>(word[6]))) return false;
  *margin = WordNumber(word, 6);
  if (!HasOutput && !IsRootProps()) {
    TDocumentProperties& root = RootProps();
    root.MarginLeft = current.MarginLeft;
    root.MarginTop = current.MarginTop;
    root.MarginRight = current.MarginRight;
    root.MarginBottom = current.MarginBottom;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The engine's side

void TRtfExtended::PushProps() {
  Flow.PushProps();
  WriteOutput("{");
}

void TRtfExtended::PopProps() {
  WriteOutput("}");
  Flow.PopProps();
}

void TRtfExtended::WriteRaw(const std::string& text) {
  Body->Write(text);
  Column += static_cast<int32_t>(text.size());
}

bool TRtfExtended::WritePageWord(const std::string& name, const std::string& text) {
  if (!Body) return false;
  const size_t depth = static_cast<size_t>(std::max(0, Flow.Depth));
  if (name == "pgnstarts" || name == "pgnrestart") {
    // Outside every open group of the body, where a section word counts.
    WriteRaw(std::string(depth, '}') + text + std::string(depth, '{'));
    return true;
  }
  if (name == "landscape" || name == "lndscpsxn") {
    Flow.CurrentProps().Landscape = true;
    // A linked document's orientation reaches the page through its page break.
    if (Flow.IsRootProps()) WriteOutput(text);
    return true;
  }
  if (name == "page") {
    // Room for the deepest section text at this depth; the rest stays empty groups.
    const size_t needed = 2 * depth + LongestSectionText();
    const size_t pairs =
        std::max<size_t>(kPlaceholderPairs, (needed - kPlaceholderHead.size() + 1) / 2);
    const int32_t room = static_cast<int32_t>(kPlaceholderHead.size() + 2 * pairs);
    Flow.RecordPageBreak(Body->Position(), room);
    std::string placeholder(kPlaceholderHead);
    for (size_t i = 0; i < pairs; ++i) placeholder += "{}";
    placeholder += kPlaceholderTail;
    WriteRaw(placeholder);
    return true;
  }
  if (name == "sectd") {
    if (Flow.SectdSeen) return false;
    Flow.SectdSeen = true;
    const int32_t first = PaperSourceOfPage(1), other = PaperSourceOfPage(2);
    if (first != 0 || other != 0) {
      WriteOutput("\\sectd\\binfsxn" + std::to_string(first) + "\\binsxn" + std::to_string(other) + " ");
      return true;
    }
    return false;
  }
  // Paper trays come only from the print options.
  if (name == "binfsxn" || name == "binsxn") return true;
  static const char* const headers[] = {"header",  "footer",  "headerr", "footerr",
                                        "headerl", "footerl", "headerf", "footerf"};
  for (const char* header : headers) {
    if (name == header) {
      Flow.CurrentProps().HasHeader = true;
      return false;
    }
  }
  if (name.rfind("marg", 0) != 0) return false;
  const bool own = name == "margl" || name == "margr" || name == "margt" || name == "margb";
  if (!own || !Flow.IsRootProps()) {
    Flow.TrackMargin(text);
    return false;
  }
  // The template's own margin: its number gets room for a linked document's.
  std::string number = text.substr(1 + name.size());
  while (!number.empty() && number.back() == ' ') number.pop_back();
  const int32_t width = std::max<int32_t>(kMarginDigits, static_cast<int32_t>(number.size()));
  const bool negative = !number.empty() && number[0] == '-';
  if (negative) number.erase(0, 1);
  number = (negative ? "-" : "") + std::string(static_cast<size_t>(width - negative) - number.size(), '0') + number;
  TDocumentProperties& root = Flow.RootProps();
  const int64_t position = Body->Position() + 1 + static_cast<int64_t>(name.size());
  int32_t* recorded = nullptr;
  switch (name[4]) {
    case 'l': root.PosLeft = position, recorded = &root.WidthLeft; break;
    case 'r': root.PosRight = position, recorded = &root.WidthRight; break;
    case 't': root.PosTop = position, recorded = &root.WidthTop; break;
    default: root.PosBottom = position, recorded = &root.WidthBottom; break;
  }
  *recorded = width;
  WriteOutput("\\" + name + number + " ");
  Flow.TrackMargin(text);
  return true;
}

void TRtfExtended::WriteSectionProperties() {
  if (!Body) return;
  const int64_t saved = Body->Position();
  auto overwrite = [&](int64_t position, const std::string& text) {
    Body->SetPosition(position);
    Body->Write(text);
  };
  const TDocumentProperties& root = Flow.RootProps();
  const struct {
    int64_t position;
    int32_t width, value;
    const char* name;
  } margins[] = {{root.PosLeft, root.WidthLeft, root.MarginLeft, "margl"},
                 {root.PosTop, root.WidthTop, root.MarginTop, "margt"},
                 {root.PosRight, root.WidthRight, root.MarginRight, "margr"},
                 {root.PosBottom, root.WidthBottom, root.MarginBottom, "margb"}};
  for (const auto& margin : margins) {
    if (margin.position == 0) continue;
    const std::string digits = PaddedNumber(margin.value, margin.width);
    if (digits.empty()) {
      kor::Log(std::string("Margin \\") + margin.name + " " + std::to_string(margin.value) + " does not fit in " +
               std::to_string(margin.width) + " characters: left unchanged");
      continue;
    }
    overwrite(margin.position, digits);
  }
  bool landscape = root.Landscape;
  int32_t left = root.MarginLeft, top = root.MarginTop, right = root.MarginRight, bottom = root.MarginBottom;
  for (const auto& pageBreak : Flow.PageBreaks) {
    TSectionInput in;
    in.FirstPage = pageBreak->FirstPage;
    in.OddPage = pageBreak->OddPage;
    in.TwoSided = PrintsTwoSided();
    if (in.FirstPage) {
      in.Source1 = PaperSourceOfPage(1);
      in.Source2 = PaperSourceOfPage(2);
    }
    in.Margins = !UniformMargins && (pageBreak->MarginLeft != left || pageBreak->MarginTop != top ||
                                     pageBreak->MarginRight != right || pageBreak->MarginBottom != bottom);
    in.Left = pageBreak->MarginLeft;
    in.Right = pageBreak->MarginRight;
    in.Top = pageBreak->MarginTop;
    in.Bottom = pageBreak->MarginBottom;
    in.Landscape = pageBreak->Landscape;
    const std::string words = SectionWords(in);
    if (!words.empty() || pageBreak->HasHeader || pageBreak->Landscape != landscape) {
      const size_t depth = static_cast<size_t>(std::max(0, pageBreak->Depth));
      const std::string text = std::string(depth, '}') + SectionText(in, words) + std::string(depth, '{');
      // The placeholder was made long enough for its depth.
      if (text.size() <= static_cast<size_t>(pageBreak->Room))
        overwrite(pageBreak->Position, text);
      else
        kor::Log("Section text does not fit its page break: left a plain page break");
    }
    landscape = pageBreak->Landscape;
    left = pageBreak->MarginLeft;
    top = pageBreak->MarginTop;
    right = pageBreak->MarginRight;
    bottom = pageBreak->MarginBottom;
  }
  Body->SetPosition(saved);
}

}  // namespace report
