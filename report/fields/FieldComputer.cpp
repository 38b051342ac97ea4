#include "report/fields/FieldComputer.h"

#include <algorithm>
#include <optional>

#include "library/files/KorLog.h"
#include "library/text/Win1252.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/script/ScriptHost.h"
#include "library/core/Stream.h"
#include "report/fields/Includes.h"
#include "report/fields/PrivateFields.h"

namespace report {

namespace {

// What is wrong and where: the start of the outermost field's instruction.
std::string FieldsTooDeepMessage(rtf::TRtfStringStream& instruction) {
  std::string start = instruction.GetHead().substr(0, 40);
  for (char& c : start)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  return "Felt i felt er nestet for dypt i feltet \"" + kor::TrimSpaces(start) + " ...\"";
}

// How deep the fields inside an instruction nest where they are computed:
// in the last instruction of each field, not in its result. Read once, from
// start to end, so that a field nested far past what the readers allow is
// refused before each level reads the rest of it again.
int64_t ComputedFieldDepth(rtf::TRtfStringStream& instruction) {
  // What a level reads, the group depth whose "}" ends it, and the readers
  // it takes: those of its deepest field, or for a field one more.
  enum class Kind { Instruction, Field, Skipped };
  struct Level {
    Kind kind;
    int64_t group;
    int64_t deepest;
  };
  std::vector<Level> levels{{Kind::Instruction, 0, 0}};
  int64_t depth = 0;
  bool starred = false;
  instruction.SetPosition(0);
  rtf::TRtfTokenizer tokenizer(&instruction);
  try {
    for (;;) {
      tokenizer.NextToken();
      const bool afterStar = starred;
      starred = false;
      const Level& top = levels.back();
      switch (tokenizer.Kind()) {
        case rtf::tkGroupOpen:
          ++depth;
          break;
        case rtf::tkGroupClose:
          // A "}" that closes nothing ends what the instruction's reader reads.
          if (depth == 0) return levels.front().deepest;
          while (levels.back().group == depth) {
            const Level done = levels.back();
            levels.pop_back();
            if (done.kind == Kind::Instruction) {
              levels.back().deepest = 1 + done.deepest;
            } else if (done.kind == Kind::Field) {
              levels.back().deepest = std::max(levels.back().deepest, done.deepest);
            }
          }
          --depth;
          break;
        case rtf::tkStar:
          starred = true;
          break;
        case rtf::tkControl:
          if (tokenizer.WordName() == "bin") {
            tokenizer.ReadBinToken();
          } else if (top.kind == Kind::Instruction && tokenizer.IsControlWord("field")) {
            // A field without an instruction still reads an empty one.
            levels.push_back({Kind::Field, depth, 1});
          } else if (top.kind == Kind::Field && tokenizer.IsControlWord("fldinst")) {
            // The last instruction of a field is the one computed.
            levels.push_back({Kind::Instruction, depth, 0});
          } else if (top.kind == Kind::Field && (afterStar || tokenizer.IsControlWord("fldrslt"))) {
            levels.push_back({Kind::Skipped, depth, 0});
          }
          break;
        default:
          break;
      }
    }
  } catch (const rtf::ERtfSourceEnded&) {
    // The end of the data ends every group still open.
  }
  while (levels.size() > 1) {
    const Level done = levels.back();
    levels.pop_back();
    if (done.kind == Kind::Instruction)
      levels.back().deepest = 1 + done.deepest;
    else if (done.kind == Kind::Field)
      levels.back().deepest = std::max(levels.back().deepest, done.deepest);
  }
  return levels.front().deepest;
}

}  // namespace

TKHFieldComputer::TKHFieldComputer() : scriptText_(kor::MakeRef<tscripttext>(this)) {
  ScriptText = scriptText_.get();
  // The scripts of one letter share one time budget.
  kor::ScriptCreate(ScriptHost).Allowance = std::make_shared<kor::TScriptAllowance>();
}

TKHFieldComputer::~TKHFieldComputer() = default;

void TKHFieldComputer::ComputeField(rtf::TRtfFileParser& parser, rtf::TRtfFieldParser& fieldParser) {
  EvaluateField(parser, fieldParser, true);
}

void TKHFieldComputer::EvaluateField(rtf::TRtfFileParser& parser, rtf::TRtfFieldParser& fieldParser, bool topLevel) {
  std::unique_ptr<rtf::TRtfStringStream> previous = std::move(fieldParser.Result);
  if (!previous) previous = std::make_unique<rtf::TRtfStringStream>();
  fieldParser.Result = std::make_unique<rtf::TRtfStringStream>();
  rtf::TRtfFileParser* outerReader = fieldReader_;
  rtf::TRtfFieldParser* outerField = field_;
  fieldReader_ = &parser;
  field_ = &fieldParser;
  includedDocument_.clear();
  try {
    // Each field computed inside this one reads its instruction with a reader of its own.
    if (topLevel && rtf::ActiveReaderCount() + 1 + ComputedFieldDepth(*fieldParser.Instruction) >
                        rtf::TRtfParser::kMaxNesting)
      throw rtf::ERtfNestingTooDeep("RTF-gruppene er nestet for dypt");
    rtfresolver resolver(*this, parser);
    resolver.ParseStream(*fieldParser.Instruction);
    kor::IDispatch* data = AppData.IsEmptyOrNull() ? nullptr : AppData.ToDispatch();
    FieldAnalyzer analyzer(*resolver.FOutput, data);
    kor::Log("ENTER COMPUTEFIELD " + analyzer.Keyword());
    const kor::MarkedText result = BalanceBraces(ComputeResult(parser, analyzer, *previous, topLevel));
    // A document included by a field in this one's instruction is only part of its result.
    if (analyzer.Keyword() != "INCLUDETEXT") includedDocument_.clear();
    fieldParser.Result = std::make_unique<rtf::TRtfStringStream>();
    fieldParser.Result->WriteMarked(result.Text, result.Marks);
  } catch (const rtf::ERTFBreak&) {
    fieldReader_ = outerReader;
    field_ = outerField;
    kor::Log("EXIT COMPUTEFIELD");
    throw;
  } catch (const EKeepPrevious&) {
    includedDocument_.clear();
    fieldParser.Result = std::move(previous);
  } catch (const EFieldsTooDeep&) {
    fieldReader_ = outerReader;
    field_ = outerField;
    throw;
  } catch (const rtf::ERtfNestingTooDeep&) {
    fieldReader_ = outerReader;
    field_ = outerField;
    // Kept quiet, the field would vanish from the document without a word.
    if (!topLevel) throw;
    throw EFieldsTooDeep(FieldsTooDeepMessage(*fieldParser.Instruction));
  } catch (const std::exception& e) {
    kor::Log(std::string("RTF FELT FEIL ") + e.what());
    includedDocument_.clear();
    fieldParser.Result = std::move(previous);
  }
  fieldReader_ = outerReader;
  field_ = outerField;
  kor::Log("EXIT COMPUTEFIELD");
}

kor::MarkedText TKHFieldComputer::ComputeResult(rtf::TRtfFileParser& parser, const FieldAnalyzer& analyzer,
                                                rtf::TRtfStringStream& previous, bool topLevel) {
  const std::string keyword = analyzer.Keyword();
  kor::MarkedText result;
  if (keyword == "DATABASE") {
    if (!DatabaseField(analyzer, previous, result)) throw EKeepPrevious("");
    return result;
  }
  if (parser.FMetaOnly) throw rtf::ERTFBreak("Meta Only");
  int mode = analyzer.HasSwitch('*', "CHARFORMAT") ? 1 : analyzer.HasSwitch('*', "MERGEFORMAT") ? 2 : 0;
  // Date and number pictures made of values write values' text.
  const bool datePictureFromValues = analyzer.MarkedSwitchValue('@').AnyMarked();
  std::string text;
  if (DateTimeField(analyzer, text)) {
    result = kor::MarkedText(text, datePictureFromValues);
  } else {
    if (EvalIfCompare(analyzer, result)) {
    } else if (keyword == "QUOTE") {
      const kor::MarkedText quoted = QuoteText(analyzer, 1, true);
      if (topLevel) {
        result = ValueBytesAsRtf(quoted);
      } else {
        // Nested, it stays one argument of the outer instruction, which is
        // RTF again: a value's bytes go in escaped, between the marks of
        // one word that are no characters of it (in script code the text
        // itself stands, as in Pagrin).
        result.Append("\\internquote ", false);
        result.Append(ValueBytesAsRtf(quoted));
        result.Append("\\internquote ", false);
      }
    } else if (keyword == "INCLUDETEXT") {
      if (!IncludeTextField(analyzer, result)) throw EKeepPrevious("");
    } else if (keyword == "INCLUDEPICTURE") {
      if (!IncludePictureField(analyzer, result)) throw EKeepPrevious("");
    } else if (keyword == "PRIVATE") {
      if (parser.FMetaOnly) throw rtf::ERTFBreak("Meta Only");
      if (!PrivateField(analyzer, result)) throw EKeepPrevious("");
    } else if (keyword == "PAGE" || keyword == "SECTION" || keyword == "NUMPAGES") {
      result = kor::MarkedText(keyword == "PAGE" ? "\\chpgn" : keyword == "SECTION" ? "\\sectnum" : "\\numpages", false);
      mode = 1;
    } else if (DocInfoField(keyword, text)) {
      result = kor::MarkedText(text, false);
    } else if (keyword == "FILLIN") {
      result = FillInField(analyzer);
    } else if (keyword == "FORMTEXT" || keyword == "FORMCHECKBOX") {
      result = FormFieldValue(analyzer);
    } else if (keyword == "MERGEFIELD") {
      result = MergeField(analyzer);
    } else if (keyword == "=") {
      result = ScriptExpressionField(analyzer);
    } else if (keyword == "SET") {
      // Word prints nothing for it.
      SetBookmark(analyzer);
    } else if (const kor::MarkedText* held = Bookmark(keyword == "REF" ? analyzer.Argument(1) : keyword)) {
      // What this letter set, never the text the template was saved with.
      result = MergeValueAsRtf(held->Text);
    } else {
      throw EKeepPrevious("");
    }
    if (!kor::TrimSpaces(result.Text).empty() && analyzer.HasSwitchLetter('@', false)) {
      try {
        // A date read from a value is still the value's text.
        result = kor::MarkedText(FormatDateSwitch(analyzer, result.Text), result.AnyMarked() || datePictureFromValues);
      } catch (const kor::EKorError&) {
        // Not a date: the result stays as it is.
      }
    }
  }
  ApplyNumberPicture(analyzer, result);
  ApplyCaseSwitch(analyzer, result.Text);
  if (mode == 1) {
    result.Prepend(analyzer.LeadingFormatting);
  } else if (mode == 2) {
    FieldAnalyzer before(previous, nullptr);
    result.Prepend(before.LeadingFormatting);
  }
  return result;
}

bool TKHFieldComputer::PrivateField(const FieldAnalyzer& analyzer, kor::MarkedText& result) {
  result = RunPrivateField(*field_, analyzer);
  return true;
}

// ---------------------------------------------------------------------------
// Application data

std::string TKHFieldComputer::GetFieldValue(const std::string& name) { return LookUpValue(name, true); }

std::string TKHFieldComputer::GetDataFieldValue(const std::string& name) { return LookUpValue(name, false); }

std::string TKHFieldComputer::LookUpValue(const std::string& name, bool evaluateScript) {
  std::string text = VariantText(GetFData(name));
  if (!text.empty() || kor::ScriptIsEmpty(ScriptHost)) return text;
  kor::Variant value;
  try {
    kor::VarGetPath(ScriptHost, name, value);
    return VariantText(value);
  } catch (const kor::EActiveScript& e) {
    // A read that the script's budgets stopped (a getter that never ends,
    // a value past the memory budget) says so.
    if (e.Stopped()) return e.what();
  } catch (const kor::EKorError&) {
  }
  if (!evaluateScript) return {};
  try {
    kor::ScriptEvalText(ScriptHost, name, value);
    return VariantText(value);
  } catch (const kor::EKorError&) {
    return {};
  }
}

void TKHFieldComputer::SetFData(const std::string& name, const kor::Variant& value) {
  if (AppData.IsEmptyOrNull()) throw kor::EKorError("SetFData Error! IAPPInfo not assigned!");
  kor::DispSetProperty(AppData.ToDispatch(), name, value);
}

kor::Variant TKHFieldComputer::GetFData(const std::string& name) {
  kor::Variant value;
  if (AppData.IsEmptyOrNull()) return value;
  try {
    kor::DispGetProperty(AppData.ToDispatch(), name, value);
  } catch (const kor::EKorError&) {
    value.Clear();
  }
  return value;
}

void TKHFieldComputer::SetAppData(const kor::Variant& appData) {
  AppData = appData;
  AddScriptObjects(AppData);
}

void TKHFieldComputer::AddScriptObjects(const kor::Variant& globals) {
  if (!kor::ScriptIsEmpty(ScriptHost)) return;
  kor::ScriptAddObject(ScriptHost, "text", ScriptText, false);
  if (kor::IDispatch* data = globals.IsEmptyOrNull() ? nullptr : globals.ToDispatch())
    kor::ScriptAddObject(ScriptHost, "$$$$$GLOBALS", data, true);
}

void TKHFieldComputer::ClearAppData() {
  AppData.Clear();
  kor::ScriptReset(ScriptHost);
}

// ---------------------------------------------------------------------------
// Reading templates

void TKHFieldComputer::ReadRTFFile(const std::string& fileName, bool metaOnly) {
  kor::Log("RTF ReadRTFFile 0");
  if (!Parser) throw kor::EKorError("ReadRTFFile: ingen dokumentleser");
  FillInCallback = rtf::FillInDialog();
  Parser->FFieldComputer = this;
  std::unique_ptr<kor::Stream> stream = OpenIncludeFile(fileName);
  TemplateFileName = fileName;
  MergeInTemplate.clear();
  FillIns = std::make_unique<std::vector<rtf::TFillinRec>>();
  CollectingFillIns = true;
  FillInIndex = 0;
  fillInDefaults_.clear();
  fillInDefaultMarks_.clear();
  fillInsAnswered_ = false;
  BeginDocument();
  kor::Log("RTF ReadRTFFile 1");
  std::optional<rtf::TDocInfoRec> info;
  auto finish = [&] {
    // The document information stays that of the first pass.
    if (Parser->FInfo && info) Parser->FInfo->Info = *info;
    kor::Log("RTF ReadRTFFile 7");
    stream.reset();
    FillIns.reset();
    CollectingFillIns = false;
    fillInDefaults_.clear();
    fillInDefaultMarks_.clear();
    fillInsAnswered_ = false;
    kor::Log("RTF ReadRTFFile 8");
  };
  try {
    Parser->LoadFromStream(*stream, metaOnly);
    kor::Log("RTF ReadRTFFile 2");
    if (Parser->FInfo) info = Parser->FInfo->Info;
    if (RunFillIns()) {
      kor::Log("RTF ReadRTFFile 3");
      Parser->ReleaseDocument();
      stream->SetPosition(0);
      if (!MergeInTemplate.empty()) {
        kor::Log("RTF ReadRTFFile 4");
        stream.reset();
        if (kor::ExtractFileExt(MergeInTemplate).empty()) MergeInTemplate += ".RTF";
        stream = OpenIncludeFile(ResolveIncludeName(MergeInTemplate));
      }
      kor::Log("RTF ReadRTFFile 5");
      Parser->LoadFromStream(*stream, false);
      kor::Log("RTF ReadRTFFile 6");
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TKHFieldComputer::ReadRTFFileWithData(const std::string& fileName, const kor::Variant& appData, bool metaOnly) {
  SetAppData(appData);
  try {
    ReadRTFFile(fileName, metaOnly);
  } catch (...) {
    ClearAppData();
    throw;
  }
  ClearAppData();
}

void TKHFieldComputer::ParseRtfStream(kor::Stream& stream) {
  if (!Parser) throw kor::EKorError("ParseRtfStream: ingen dokumentleser");
  Parser->FFieldComputer = this;
  ClearAppData();
  BeginDocument();
  Parser->LoadFromStream(stream, false);
}

void TKHFieldComputer::ParseRtfStreamWithData(kor::Stream& stream, const kor::Variant& appData) {
  if (!Parser) throw kor::EKorError("ParseRtfStream: ingen dokumentleser");
  Parser->FFieldComputer = this;
  SetAppData(appData);
  BeginDocument();
  try {
    Parser->LoadFromStream(stream, false);
  } catch (...) {
    ClearAppData();
    throw;
  }
  ClearAppData();
}

void TKHFieldComputer::BeginDocument() {
  RichTextMembers.clear();
  bookmarks_.clear();
  includeCount_ = 0;
}

void TKHFieldComputer::SetBookmark(const FieldAnalyzer& analyzer) {
  const std::string name = kor::UpperCase1252(analyzer.Argument(1));
  if (name.empty()) return;
  kor::MarkedText text;
  for (int i = 2; i < analyzer.WordCount(); ++i) {
    if (i > 2) text.Append(" ", false);
    text.Append(analyzer.MarkedArgument(i));
  }
  bookmarks_[name] = std::move(text);
}

void TKHFieldComputer::HoldBookmark(const std::string& name, const std::string& text) {
  if (!name.empty()) bookmarks_[kor::UpperCase1252(name)] = kor::MarkedText(text, false);
}

const kor::MarkedText* TKHFieldComputer::Bookmark(const std::string& name) const {
  const auto found = bookmarks_.find(kor::UpperCase1252(name));
  return found == bookmarks_.end() ? nullptr : &found->second;
}

bool TKHFieldComputer::RunFillIns() {
  const bool havePrompts = FillIns && !FillIns->empty();
  if (!havePrompts && MergeInTemplate.empty()) return false;
  const std::string caption = Parser && Parser->FInfo ? Parser->FInfo->Info.title : std::string();
  fillInDefaults_.clear();
  if (FillIns)
    for (const rtf::TFillinRec& rec : *FillIns) fillInDefaults_.push_back(rec.Answer);
  if (havePrompts && FillInCallback) {
    FillInCallback(caption, *FillIns);
    fillInsAnswered_ = true;
  }
  if (FillIns) {
    for (rtf::TFillinRec& rec : *FillIns) {
      if (rec.Key.empty()) continue;
      // The answer now lives in the application data.
      SetFData(rec.Key, kor::Variant(rec.Answer));
      rec.Answer.clear();
    }
  }
  if (!MergeInTemplate.empty() && kor::ExtractFileExt(MergeInTemplate).empty()) MergeInTemplate += ".RTF";
  FillInIndex = 0;
  CollectingFillIns = false;
  return true;
}

// ---------------------------------------------------------------------------
// rtfresolver

bool rtfresolver::HandleControl(rtf::TRtfTokenizer& tokenizer) {
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.IsControlWord("field")) {
    auto field = rtf::CreateParse<rtf::TRtfFieldParser>(tokenizer);
    computer_.EvaluateField(*Parser, *field, false);
    // The nested result's value bytes stay marked in the outer instruction.
    field->Result->SetPosition(0);
    FOutput->CopyFrom(*field->Result);
    return true;
  }
  return TRtfCopier::HandleControl(tokenizer);
}

}  // namespace report
