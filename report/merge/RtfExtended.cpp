#include "report/merge/RtfExtended.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "library/files/KorLog.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/text/RtfText.h"
#include "library/text/Win1252.h"
#include "library/streams/Zip.h"
#include "report/document/DocumentBuilder.h"

namespace report {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string FolderOf(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// A folder as a path from the root, with its trailing "/"; "" is the
// current folder. In Windows-1252 where it can be, as the names templates
// give their includes are: a folder and a name in two code pages together
// name no file.
std::string FullFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(folder.empty() ? "." : folder, ec), ec);
  if (ec || full.empty()) return folder;
  std::string text = full.string();
  if (text.back() != '/') text += '/';
  const std::string names = kor::PlatformTextToWin1252(text);
  return kor::Win1252ToUtf8(names) == text ? names : text;
}

std::string FileNamePart(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The merge language's message with the template's line where the merge
// stopped, in the class it was raised as.
[[noreturn]] void RethrowAtLine(const std::exception& e, int64_t line) {
  const std::string message = std::string(e.what()) + " (linje " + std::to_string(line) + " i malen)";
  if (dynamic_cast<const ERtfField*>(&e)) throw ERtfField(message);
  if (dynamic_cast<const ERtfLink*>(&e)) throw ERtfLink(message);
  if (dynamic_cast<const ERtfForCmd*>(&e)) throw ERtfForCmd(message);
  if (dynamic_cast<const ERtfIfCmd*>(&e)) throw ERtfIfCmd(message);
  if (dynamic_cast<const ERtfExtendedCmd*>(&e)) throw ERtfExtendedCmd(message);
  if (dynamic_cast<const ERtfCmdParam*>(&e)) throw ERtfCmdParam(message);
  if (dynamic_cast<const ERtfZipFile*>(&e)) throw ERtfZipFile(message);
  if (dynamic_cast<const ERtfLevel*>(&e)) throw ERtfLevel(message);
  throw EExtRtfException(message);
}

// A field or command as typed, for a message: on one line, its start only.
std::string TypedText(const std::string& typed) {
  std::string text;
  for (char c : typed) text += static_cast<unsigned char>(c) < ' ' ? ' ' : c;
  if (text.size() > 40) text = text.substr(0, 40) + "...";
  return "\"" + text + "\"";
}

// Nothing but blanks and line ends (or nothing at all).
// The characters of text written as RTF: its escapes read, its control
// words left out.
std::string RtfTextOf(const std::string& rtf) {
  std::string text;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{' || c == '}' || c == '\r' || c == '\n') continue;
    if (c != '\\' || i + 1 >= rtf.size()) {
      text += c;
      continue;
    }
    const char next = rtf[i + 1];
    if (next == '\'' && i + 3 < rtf.size()) {
      text += static_cast<char>(std::strtol(rtf.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else if (!IsLetter(next)) {
      if (next == '~') text += '\xA0';
      else if (next == '\\' || next == '{' || next == '}') text += next;
      ++i;
    } else {
      size_t end = i + 1;
      while (end < rtf.size() && (IsLetter(rtf[end]) || rtf[end] == '-' || (rtf[end] >= '0' && rtf[end] <= '9'))) ++end;
      if (end < rtf.size() && rtf[end] == ' ') ++end;
      i = end - 1;
    }
  }
  return text;
}

bool OnlyBlanks(kor::Stream& source) {
  source.SetPosition(0);
  const std::string bytes = source.ReadRest();
  source.SetPosition(0);
  return bytes.find_first_not_of(std::string_view(" \t\r\n\0", 5)) == std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers of the engine

std::string TRtfExtWordFieldComputer::GetFieldValue(const std::string& name) {
  try {
    kor::Variant value;
    engine_.GetFieldValue(name, value);
    std::string text = VariantText(value);
    if (text.empty()) text = TKHFieldComputer::GetFieldValue(name);
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

std::string TRtfExtWordFieldComputer::GetDataFieldValue(const std::string& name) {
  try {
    kor::Variant value;
    engine_.GetFieldValue(name, value, true);
    std::string text = VariantText(value);
    if (text.empty()) text = TKHFieldComputer::GetDataFieldValue(name);
    return text;
  } catch (const std::exception&) {
    return {};
  }
}

std::string TRtfExtWordFieldComputer::SqlParameterText(const std::string& name) {
  // Bound as a parameter, so a value is data here too; never run as script.
  const std::string text = GetDataFieldValue(name);
  return text.empty() ? TKHFieldComputer::SqlParameterText(name) : text;
}

void TRtfExtWordFieldComputer::PublishColumnSum(const std::string& name, const std::string& value) {
  engine_.SetVariable(name, value);
  if (!AppData.IsEmptyOrNull()) TKHFieldComputer::PublishColumnSum(name, value);
}

TRtfExtendedGroup::TRtfExtendedGroup(TRtfExtended& engine) : engine_(engine) {
  // Starred groups nothing knows flow through the engine like any other.
  FKeepStarred = true;
}

void TRtfExtendedGroup::HandleToken(rtf::TRtfTokenizer& tokenizer) { engine_.HandleToken(*this, tokenizer); }

bool TRtfExtendedGroup::HandleDestination(rtf::TRtfTokenizer& tokenizer, bool starred) {
  if (starred && tokenizer.Kind() == rtf::tkGroupClose) {
    // An empty {\*} carries nothing; left out whole, braces and all.
    dropClose_ = true;
    return true;
  }
  if (tokenizer.Kind() == rtf::tkControl && IsHeaderDestination(tokenizer)) {
    // The header's tables go to the header (or nowhere) and leave no group
    // in the body: an empty {\*} there ends some readers' text.
    TRtfFileParser::HandleDestination(tokenizer, starred);
    dropClose_ = true;
    return true;
  }
  if (engine_.HandleGroupStart(*this, tokenizer, starred)) return true;
  return TRtfFileParser::HandleDestination(tokenizer, starred);
}

void TRtfExtendedGroup::GroupClose(rtf::TRtfTokenizer& tokenizer) {
  if (dropClose_) {
    dropClose_ = false;
    return;
  }
  TRtfFileParser::GroupClose(tokenizer);
}

bool TRtfExtendedGroup::HandleControl(rtf::TRtfTokenizer& tokenizer) {
  if (engine_.HandleControl(*this, tokenizer)) return true;
  return TRtfFileParser::HandleControl(tokenizer);
}

void TRtfExtendedGroup::HandleText(rtf::TRtfTokenizer& tokenizer) { engine_.HandleText(*this, tokenizer); }

TExtRtfIncludeParser::TExtRtfIncludeParser(TRtfIncludeStream& output, rtf::TRtfFileParser& target,
                                           TRtfExtended& engine)
    : TRtfIncludeParser(output, target, true), engine_(engine) {
  KeepSectionWords = true;
}

bool TExtRtfIncludeParser::HandleControl(rtf::TRtfTokenizer& tokenizer) {
  if (engine_.DebugLog) {
    engine_.DebugWrite('B', tokenizer.Text(), false);
    engine_.DebugWrite('C', tokenizer.Text());
  }
  if (tokenizer.Kind() == rtf::tkControl) {
    engine_.Flow.TrackMargin(tokenizer.Text());
    // The orientation of the linked document, even where its header words are
    // left out of the fragment, reaches the page break before it.
    if (tokenizer.WordName() == "landscape" || tokenizer.WordName() == "lndscpsxn")
      engine_.Flow.CurrentProps().Landscape = true;
  }
  return TRtfIncludeParser::HandleControl(tokenizer);
}

std::unique_ptr<TRtfIncludeParser> TExtRtfIncludeStream::CreateIncludeParser(rtf::TRtfFileParser& targetParser, bool) {
  return std::make_unique<TExtRtfIncludeParser>(*this, targetParser, engine_);
}

// ---------------------------------------------------------------------------
// TRtfExtended

TRtfExtended::TRtfExtended()
    : RootHandler(std::make_unique<TTextCharHandler>(*this)), TemplateFolder(kor::GetDataDir()) {}

TRtfExtended::~TRtfExtended() {
  if (!extractFolder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(extractFolder_, ec);
  }
}

void TRtfExtended::DebugWrite(char log, const std::string& text, bool lineEnd) {
  if (!DebugLog) return;
  std::unique_ptr<kor::TLogFile>& file = log == 'A' ? LogA : log == 'B' ? LogB : log == 'C' ? LogC : LogD;
  if (!file) file = std::make_unique<kor::TLogFile>(std::string("rtflog") + log + ".txt", true, true);
  if (lineEnd)
    file->WriteLine(text);
  else
    file->Write(text);
}

void TRtfExtended::PresetBookmarks(kor::Stream& source) {
  source.SetPosition(0);
  const std::string rtf = source.ReadRest();
  source.SetPosition(0);
  for (const auto& [name, between] : kor::RtfBookmarksAhead(rtf)) {
    // A REF before its bookmark prints what the bookmark will hold. Text
    // the merge computes (a field, a command, a value) is not known yet:
    // such a bookmark holds nothing until it is met, never the text the
    // letter was saved with, which may be another customer's.
    const bool computed = between.find("\\field") != std::string::npos || between.find('@') != std::string::npos ||
                          between.find("\\{") != std::string::npos;
    WordComputer->HoldBookmark(name, computed ? std::string() : RtfTextOf(between));
  }
}

void TRtfExtended::Convert(kor::Stream& source, kor::Stream& target) {
  if (DebugLog) {
    for (char log : {'A', 'B', 'C', 'D'}) {
      DebugWrite(log, "", false);
      (log == 'A' ? LogA : log == 'B' ? LogB : log == 'C' ? LogC : LogD)->Clear();
    }
    DebugWrite('D', "Convert - Start");
  }
  openBookmarks_.clear();
  // Every conversion starts afresh: a field or command left open by an
  // earlier template must not swallow this one.
  Flow.Reset();
  RootHandler = std::make_unique<TTextCharHandler>(*this);
  HandlerStack.clear();
  Column = 0;
  LinkDepth = 0;
  ForPasses = 0;
  LinkPasses = 0;
  fieldDepth_ = 0;
  pictWrapDepth_ = -1;
  groupStarts_.clear();
  characterStates_.clear();
  pendingStandIns_ = 0;
  Body = std::make_unique<kor::MemoryStream>();
  source.SetPosition(0);
  target.SetSize(0);
  target.SetPosition(0);
  auto cleanUp = [&] {
    if (!Flow.HasOutput) target.SetSize(0);
    Body.reset();
    IniData.reset();
    Flow.IniData = nullptr;
    Group.reset();
    WordComputer.reset();
    source_ = nullptr;
    target.SetPosition(0);
    source.SetPosition(0);
  };
  try {
    WordComputer = std::make_unique<TRtfExtWordFieldComputer>(*this);
    WordComputer->TemplateFileName = TemplateFolder;
    {
      // The template's scripts see what a reading with data gives them:
      // "text" to write with, and as global names the Values that
      // PrintStream hands the builder. They are no application data of
      // the fields: an "@" word of an instruction stays as it stands.
      kor::TRef<kor::TListDispatch> globals = kor::MakeRef<kor::TListDispatch>();
      kor::Variant ignored;
      kor::DispSetProperties(globals.get(), Values, ignored);
      WordComputer->AddScriptObjects(kor::Variant(static_cast<kor::IDispatch*>(globals.get())));
    }
    DebugWrite('D', "FieldComputer er initialisert");
    SetVariables.clear();
    ForList.Clear();
    if (!MergeIniFile.empty()) {
      IniData = std::make_unique<TIniFileData>(MergeIniFile);
      Flow.IniData = IniData.get();
      DebugWrite('D', "MergeIniFile er lastet inn");
    }
    Group = std::make_unique<TRtfExtendedGroup>(*this);
    DebugWrite('D', "Rtf parser er initialisert");
    // A file of nothing, or of no RTF, is no letter; printing nothing
    // would say it went well.
    if (OnlyBlanks(source)) throw EExtRtfException("Malen har ikke noe brev i seg: den er tom");
    PresetBookmarks(source);
    source_ = &source;
    const TReading reading(*this, &source, "");
    try {
      Group->LoadFromStream(source, false);
    } catch (const rtf::ERtfSourceEnded&) {
      throw EExtRtfException(UnclosedGroupsMessage(source));
    } catch (const ERtfAbort&) {
      // The template's own words.
      throw;
    } catch (const ERtfElseWithoutIf&) {
      // Its message names its place.
      throw;
    } catch (const EExtRtfException& e) {
      RethrowAtLine(e, LineAt(source, source.Position()));
    } catch (const ERtfLevel& e) {
      RethrowAtLine(e, LineAt(source, source.Position()));
    } catch (const rtf::ENoRtf&) {
      throw EExtRtfException("Malen har ikke noe brev i seg: den er ikke et RTF-dokument");
    }
    // A field, command or block never closed would take the rest of the
    // letter with it without a word; so would a "}" too many.
    if (RootHandler->Child) throw EExtRtfException(UnclosedFieldMessage(""));
    if (Flow.Level > 0) throw ERtfLevel(UnclosedBlockMessage("Malen", 0));
    try {
      CheckNothingAfterDocument(*Group, source, "Malen");
    } catch (const ETextAfterDocument& e) {
      throw EExtRtfException(e.what());
    }
    DebugWrite('D', "Rtf dokument er lastet");
    WriteSectionProperties();
    DebugWrite('D', "Rtf initielle dokumentegenskaper er initialisert");
    if (Flow.HasOutput) Group->WriteDocument(*Body, target);
    DebugWrite('D', "Rtf convert er ferdig behandlet");
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

int64_t TRtfExtended::LineAt(kor::Stream& source, int64_t position) {
  const int64_t end = std::clamp<int64_t>(position, 0, source.Size());
  const int64_t kept = source.Position();
  source.SetPosition(0);
  std::string before(static_cast<size_t>(end), '\0');
  before.resize(source.Read(before.data(), before.size()));
  source.SetPosition(kept);
  return 1 + std::count(before.begin(), before.end(), '\n');
}

std::string TRtfExtended::UnclosedGroupsMessage(kor::Stream& source) const {
  const int32_t open = std::max(0, Flow.Depth);
  if (open == 0 || groupStarts_.empty()) return "Malen slutter uten sin siste \"}\"";
  const int64_t line = LineAt(source, groupStarts_[0]);
  // The document's own group is open too; the first of the others is the
  // one to look for.
  return "Malen slutter f\xF8r alle grupper er lukket: " + std::to_string(open + 1) +
         " \"{\" mangler \"}\", den f\xF8rste av dem i teksten st\xE5r p\xE5 linje " + std::to_string(line);
}

std::string TRtfExtended::PlaceText(int64_t line, const std::string& document) {
  if (line <= 0) return document.empty() ? std::string() : "i " + document;
  return "p\xE5 linje " + std::to_string(line) + (document.empty() ? std::string() : " i " + document);
}

TRtfExtended::TPlace TRtfExtended::CurrentPlace() {
  // The innermost document with lines of its own; a field's result stands
  // where the field stands.
  for (auto it = reading_.rbegin(); it != reading_.rend(); ++it) {
    if (!it->Stream) continue;
    kor::Stream& stream = *it->Stream;
    // The reader has taken one byte beyond the character at hand.
    const int64_t position = std::max<int64_t>(0, stream.Position() - 1);
    if (position < it->CountedTo) {
      it->CountedTo = 0;
      it->Lines = 1;
    }
    if (position > it->CountedTo) {
      std::string bytes;
      if (auto* memory = dynamic_cast<kor::MemoryStream*>(&stream)) {
        bytes = memory->Data().substr(static_cast<size_t>(it->CountedTo), static_cast<size_t>(position - it->CountedTo));
      } else {
        const int64_t kept = stream.Position();
        stream.SetPosition(it->CountedTo);
        bytes.resize(static_cast<size_t>(position - it->CountedTo));
        bytes.resize(stream.Read(bytes.data(), bytes.size()));
        stream.SetPosition(kept);
      }
      it->Lines += std::count(bytes.begin(), bytes.end(), '\n');
      it->CountedTo = position;
    }
    return {it->Name, it->Lines};
  }
  return {};
}

std::string TRtfExtended::UnclosedFieldMessage(const std::string& document) const {
  const std::string what = RootHandler->OpenKind();
  const std::string place = PlaceText(RootHandler->OpenLine, document.empty() ? RootHandler->OpenDocument : "");
  const std::string opened = (document.empty() ? "Malen" : document) + " slutter f\xF8r " + what +
                             (place.empty() ? std::string() : " " + place);
  return opened + " er lukket: " + TypedText(RootHandler->OpenText) + " mangler " + RootHandler->OpenLacks();
}

std::string TRtfExtended::UnclosedBlockMessage(const std::string& what, int32_t level) const {
  const TFlowHandler::TLevel& first = Flow.Levels[static_cast<size_t>(level) + 1];
  // A document names its own lines; the template names those of the file a
  // block was opened in, when that is an included one.
  std::string place = PlaceText(first.OpenLine, level == 0 ? first.OpenDocument : std::string());
  if (!place.empty()) place = " " + place;
  const int32_t open = Flow.Level - level;
  const std::string opened = open == 1 ? what + " slutter f\xF8r blokken" + place + " er lukket: "
                                       : what + " slutter f\xF8r " + std::to_string(open) +
                                             " blokker er lukket, den f\xF8rste av dem" + place + ": ";
  return opened + TypedText(first.OpenText) + " mangler @END";
}

void TRtfExtended::ConvertFile(const std::string& fileName, kor::Stream& target) {
  std::unique_ptr<kor::Stream> source = OpenMainTemplate(fileName);
  Convert(*source, target);
}

std::unique_ptr<kor::Stream> TRtfExtended::OpenMainTemplate(const std::string& fileName) {
  const std::string path = TemplatePath(fileName, false);
  std::unique_ptr<kor::Stream> source = OpenTemplatePath(path);
  // Its links and includes are looked for beside it, wherever it was found
  // (a bare name in the data or the program folder, a name with a folder of
  // its own, relative or not); an archive's template keeps the folder its
  // name gives. The folder is whole, from the root: an include's path is
  // the folder and the include's name, never the folder twice.
  TemplateFolder = TemplateArchive.empty() ? FullFolder(FolderOf(kor::ResolveFileName(path))) : FolderOf(fileName);
  return source;
}

void TRtfExtended::BeginPrinting(const std::string& title, rtf::TPrintOptions* options) {
  // A builder of an earlier job that was never ended goes first.
  EndPrinting();
  PrintOptions = options;
  auto builder = std::make_unique<TRTFDocumentBuilder>();
  builder->SetPrintOptions(options);
  builder->JobName = title;
  builder->OnPageStart = OnPageStart;
  builder->OnPageEnd = OnPageEnd;
  try {
    builder->BeginPrinting();
  } catch (...) {
    PrintOptions = nullptr;
    throw;
  }
  Builder = std::move(builder);
}

void TRtfExtended::EndPrinting() {
  // The options belong to the job: a later conversion takes no trays from them.
  PrintOptions = nullptr;
  if (!Builder) return;
  std::unique_ptr<TRTFDocumentBuilder> builder = std::move(Builder);
  builder->EndPrinting();
}

void TRtfExtended::PrintStream(const std::string& title, kor::Stream& source, rtf::TPrintOptions* options) {
  const bool ownJob = !Builder;
  if (ownJob) BeginPrinting(title, options);
  try {
    kor::MemoryStream merged;
    Convert(source, merged);
    if (Flow.HasOutput) {
      Builder->SectionPaperSources = Flow.FirstPageUsed;
      Builder->OnPageNumber = OnPageNumber;
      kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
      kor::Variant ignored;
      kor::DispSetProperties(data.get(), Values, ignored);
      Builder->PrintRTFStream(merged, kor::Variant(static_cast<kor::IDispatch*>(data.get())));
    }
  } catch (...) {
    if (ownJob) {
      // The error that stopped the merge or the print is the one to tell.
      try {
        EndPrinting();
      } catch (const std::exception& e) {
        kor::Log(std::string("EndPrinting: ") + e.what());
      }
    }
    throw;
  }
  if (ownJob) EndPrinting();
}

void TRtfExtended::PrintFile(const std::string& title, const std::string& fileName, rtf::TPrintOptions* options) {
  std::unique_ptr<kor::Stream> source = OpenMainTemplate(fileName);
  PrintStream(title, *source, options);
}

std::unique_ptr<kor::Stream> TRtfExtended::OpenTemplate(const std::string& name, bool nameFromValues) {
  return OpenTemplatePath(TemplatePath(name, nameFromValues));
}

std::string TRtfExtended::TemplatePath(const std::string& name, bool nameFromValues) {
  std::string path;
  if (!TemplateArchive.empty()) {
    ExtractTemplate(name);
    path = extractFolder_ + FileNamePart(name);
  } else if (nameFromValues)
    path = TemplateFolder + name;
  else if (TemplateFileExists(name))
    path = name;
  else if (TemplateFileExists(TemplateFolder + name))
    path = TemplateFolder + name;
  else if (TemplateFileExists(kor::GetDataDir() + name))
    path = kor::GetDataDir() + name;
  else if (TemplateFileExists(kor::GetExeDir() + name))
    path = kor::GetExeDir() + name;
  else
    path = name;
  return path;
}

std::unique_ptr<kor::Stream> TRtfExtended::OpenTemplatePath(const std::string& path) {
  // A regular file only, opened without waiting: a pipe among the
  // templates would hold the merge for good.
  return std::make_unique<kor::MemoryStream>(kor::ReadRegularFile(kor::ResolveFileName(path)));
}

void TRtfExtended::ExtractTemplate(const std::string& name) {
  if (extractFolder_.empty()) {
    // A folder of this engine's own (mode 0700), so no other user or engine
    // can place or read its templates; removed with the engine.
    std::string pattern = kor::GetTempDir() + "merge-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw ERtfZipFile("Unzip error (file: " + name);
    extractFolder_ = pattern + "/";
  }
  const std::string target = extractFolder_ + FileNamePart(name);
  if (std::find(Extracted.begin(), Extracted.end(), name) != Extracted.end() && TemplateFileExists(target)) return;
  auto extract = [&](const std::string& password) {
    try {
      kor::TZipFile zip(kor::ResolveFileName(TemplateArchive), kor::FileMode::Read);
      // Archives keep "\\" between folder names.
      int index = zip.IndexOf(name);
      if (index < 0) index = zip.IndexOf(kor::ReplaceChar('/', '\\', name));
      if (index < 0) return false;
      // Written under its file name only: an entry never lands outside the
      // folder. A template and its pictures are far smaller than the bound;
      // the template folder lies on a small memory-backed file system.
      kor::ZipExtractEntry(zip.Entry(index), extractFolder_, password, FileNamePart(name), kor::kMaxExtractedBytes);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  };
  if (!extract(ArchivePassword) && !extract("")) throw ERtfZipFile("Unzip error (file: " + name);
  Extracted.push_back(name);
}

void TRtfExtended::WriteOutput(const std::string& text) { WriteOutput(text, std::string_view()); }

void TRtfExtended::WriteOutput(const std::string& text, std::string_view marks) {
  if (text.empty() || !Body) return;
  if (text[0] == '{') {
    if (Flow.PictPending) {
      // A picture is written at the top level of the body.
      Flow.PictDepth = Flow.Depth;
      Body->Write(std::string(static_cast<size_t>(std::max(0, Flow.Depth - 1)), '}'));
      Flow.PictPending = false;
    }
    ++Flow.Depth;
    BeginCharacterGroup();
    Body->Write(text);
  } else if (text[0] == '}') {
    // A brace ends the stand-ins of a Unicode letter.
    pendingStandIns_ = 0;
    Body->Write(text);
    const int32_t before = Flow.Depth--;
    if (before == pictWrapDepth_) pictWrapDepth_ = -1;
    if (Flow.PictDepth >= 0 && before == Flow.PictDepth + 1) {
      Body->Write(std::string(static_cast<size_t>(std::max(0, Flow.PictDepth - 1)), '{'));
      Flow.PictDepth = -1;
    }
  } else if (marks.empty()) {
    Body->Write(text);
  } else {
    Body->WriteMarked(text, marks);
  }
  Column += static_cast<int32_t>(text.size());
  DebugWrite('B', text, false);
  if (Column >= 81) {
    Body->Write("\r\n");
    Column = 0;
  }
}

bool TRtfExtended::HandleGroupStart(rtf::TRtfFileParser& parser, rtf::TRtfTokenizer& tokenizer, bool starred) {
  const bool word = tokenizer.Kind() == rtf::tkControl;
  // Word's pair of one picture (\shppict for readers that know shapes,
  // \nonshppict for the others) keeps its picture inside: moved out, each
  // reader would show both.
  if (word && tokenizer.IsControlWord("pict") && pictWrapDepth_ < 0) Flow.PictPending = true;
  if (source_ && LinkDepth == 0 && fieldDepth_ == 0 && Flow.Depth >= 0) {
    // Where the template's own group began, should it never end.
    groupStarts_.resize(static_cast<size_t>(Flow.Depth) + 1);
    groupStarts_[static_cast<size_t>(Flow.Depth)] = source_->Position();
  }
  WriteOutput(starred ? "{\\*" : "{");
  if (word && pictWrapDepth_ < 0 && (tokenizer.IsControlWord("shppict") || tokenizer.IsControlWord("nonshppict")))
    pictWrapDepth_ = Flow.Depth;
  if (word && tokenizer.WordName() == "literal") {
    // A group left for a later reader (a picture's INCLUDEPICTURE field
    // with the picture's path) passes as it stands: its text is no merge
    // language, and its field is not the merge's to compute.
    const std::unique_ptr<rtf::TRtfStringStream> group = rtf::CopyRtfGroup(tokenizer);
    WriteOutput("\\literal " + group->Data(), std::string(9, '\0') + group->MarksOf(0, group->Data().size()));
    return false;
  }
  if (word && starred && (tokenizer.IsControlWord("bkmkstart") || tokenizer.IsControlWord("bkmkend"))) {
    // A bookmark's name is no merge language; the text between its start
    // and end, as this letter prints it, is what a REF to it prints.
    const bool start = tokenizer.IsControlWord("bkmkstart");
    const std::unique_ptr<rtf::TRtfStringStream> group = rtf::CopyRtfGroup(tokenizer);
    WriteOutput(std::string(start ? "\\bkmkstart " : "\\bkmkend ") + group->Data());
    std::string name = group->Data();
    if (!name.empty() && name.back() == '}') name.pop_back();
    name = kor::UpperCase1252(kor::TrimSpaces(name));
    if (start) {
      openBookmarks_[name].clear();
    } else if (const auto open = openBookmarks_.find(name); open != openBookmarks_.end()) {
      WordComputer->HoldBookmark(name, RtfTextOf(open->second));
      openBookmarks_.erase(open);
    }
    return true;
  }
  if (word && tokenizer.IsControlWord("field")) {
    if (fieldDepth_ >= kMaxFieldDepth) throw EExtRtfException("Felt i felt er nestet for dypt");
    auto field = rtf::CreateParse<rtf::TRtfFieldParser>(tokenizer);
    parser.FFieldComputer = WordComputer.get();
    WordComputer->Parser = &parser;
    WordComputer->ComputeField(parser, *field);
    parser.FFieldComputer = nullptr;
    if (field->Result) {
      // The result is template text too. An included document's text stands
      // on its own lines (the result keeps them); any other result's text
      // stands where the field does.
      const std::string& included = WordComputer->IncludedDocument();
      const TReading reading(*this, included.empty() ? nullptr : field->Result.get(), included);
      ++fieldDepth_;
      try {
        parser.ParseStream(*field->Result);
      } catch (...) {
        --fieldDepth_;
        throw;
      }
      --fieldDepth_;
    }
  }
  return false;
}

void TRtfExtended::HandleToken(rtf::TRtfFileParser&, rtf::TRtfTokenizer& tokenizer) { WriteOutput(tokenizer.Text()); }

void TRtfExtended::HandleText(rtf::TRtfFileParser&, rtf::TRtfTokenizer& tokenizer) {
  if (pendingStandIns_ > 0 && tokenizer.Marked() == standInsMarked_) {
    --pendingStandIns_;
    // Kept with its letter as written: a reader may draw a symbol font's
    // letter by it.
    if (standInsKept_)
      WriteOutput(HexEscaped(tokenizer.TextByte()), standInsMarked_ ? std::string(4, '\1') : std::string());
    return;
  }
  // The letter reads as it stands after its recorded changes: a deleted
  // run's text is no part of a field or a command (an @END deleted beside
  // the one inserted), and no part of what is printed.
  if (CharacterState().Deleted) return;
  FeedText(tokenizer.TextByte(), tokenizer.Marked());
}

std::string TRtfExtended::HexEscaped(unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("\\'") + kHex[byte >> 4] + kHex[byte & 15];
}

TRtfExtended::TCharacterState& TRtfExtended::CharacterState() {
  const size_t depth = static_cast<size_t>(std::max(0, Flow.Depth));
  if (characterStates_.size() <= depth) characterStates_.resize(depth + 1);
  return characterStates_[depth];
}

void TRtfExtended::BeginCharacterGroup() {
  pendingStandIns_ = 0;
  if (Flow.Depth <= 0) return;
  const TCharacterState outer = characterStates_.size() >= static_cast<size_t>(Flow.Depth)
                                    ? characterStates_[static_cast<size_t>(Flow.Depth) - 1]
                                    : TCharacterState();
  CharacterState() = outer;
}

void TRtfExtended::UnicodeLetter(int32_t param, bool marked) {
  // The letter and the stand-ins written after it for readers without
  // Unicode are one character: kept or left out together. Split, a letter
  // left out with its block, or taken into a condition, left its \uN
  // behind, which then took the first letter after the block as its
  // stand-in (the "D" of "Du tar ut" read as the letter).
  const int32_t standIns = CharacterState().UnicodeSkip;
  pendingStandIns_ = standIns;
  standInsMarked_ = marked;
  standInsKept_ = false;
  if (CharacterState().Deleted) return;
  // RTF writes the code points above 32767 as negative numbers.
  const char32_t code = static_cast<char32_t>(param < 0 ? int64_t{param} + 65536 : param);
  const unsigned char byte = kor::UnicodeToWin1252(code, 0);
  if (RootHandler->Child) {
    // In a merge field's name, a command's parameters or a comment it is
    // one character of their text, as a field's instruction reads it; a
    // letter Windows-1252 lacks reads "?".
    FeedText(byte != 0 ? byte : static_cast<unsigned char>('?'), marked);
    return;
  }
  if (!Flow.IsActive()) return;
  // Visible text of the line, printed as the template wrote it: the
  // letter, and its stand-ins as they come.
  Flow.TextSeen = true;
  Flow.SkipSpaces = false;
  Flow.SkipLineBreak = false;
  Flow.HasOutput = true;
  Flow.CurrentProps().HasText = true;
  standInsKept_ = true;
  const std::string text = "\\u" + std::to_string(param) + (standIns == 0 ? " " : "");
  WriteOutput(text, marked ? std::string(text.size(), '\1') : std::string());
}

void TRtfExtended::FeedText(unsigned char ch, bool marked) {
  if (DebugLog) {
    const std::string byte(1, static_cast<char>(ch));
    DebugWrite('A', byte, false);
    DebugWrite('C', byte);
  }
  // A value's byte (a Word field's result, an inserted report) is text only.
  const bool wasOpen = RootHandler->Child != nullptr;
  const size_t levels = Flow.Levels.size();
  RootHandler->Dispatch(ch, marked);
  const bool open = RootHandler->Child != nullptr;
  // Where a field or command begins, should it never end.
  if (open && !wasOpen) {
    RootHandler->OpenText.clear();
    RootHandler->OpenTextEnded = false;
    const TPlace place = CurrentPlace();
    RootHandler->OpenLine = place.Line;
    RootHandler->OpenDocument = place.Document;
    RootHandler->OpenLevels = levels;
  }
  if ((open || wasOpen) && !RootHandler->OpenTextEnded && RootHandler->OpenText.size() <= 40)
    RootHandler->OpenText += static_cast<char>(ch);
  // A block a command opens: where, and the commands as typed up to its
  // @BEGIN, should its @END never come.
  for (size_t i = levels; i < Flow.Levels.size(); ++i) {
    Flow.Levels[i].OpenLine = RootHandler->OpenLine;
    Flow.Levels[i].OpenDocument = RootHandler->OpenDocument;
  }
  if (wasOpen && !open)
    for (size_t i = RootHandler->OpenLevels; i < Flow.Levels.size(); ++i)
      if (Flow.Levels[i].OpenText.empty()) Flow.Levels[i].OpenText = RootHandler->OpenText;
  if (!RootHandler->IsIdle()) return;
  if (Flow.IsActive()) {
    const kor::MarkedText rtf = RootHandler->ToMarkedRtf();
    if (!rtf.empty()) {
      Flow.HasOutput = true;
      Flow.CurrentProps().HasText = true;
      WriteOutput(rtf.Text, rtf.Marks);
      for (auto& [name, held] : openBookmarks_) held += rtf.Text;
    }
  }
  RootHandler->Reset();
}

bool TRtfExtended::HandleControl(rtf::TRtfFileParser&, rtf::TRtfTokenizer& tokenizer) {
  if (tokenizer.Marked() && tokenizer.Kind() == rtf::tkControl &&
      (tokenizer.WordName() == "par" || tokenizer.WordName() == "tab")) {
    // A value's line end or TAB in a Word field's result is the value's
    // text: it stays where the value stands (in an @SET, a merge field's
    // name), not written ahead of it as a paragraph mark or a tab. A CR
    // alone: each byte the root handler takes is written by itself, and a
    // LF after it would give a second line end.
    FeedText(tokenizer.WordName() == "tab" ? '\t' : '\r', true);
    return true;
  }
  if (tokenizer.Kind() == rtf::tkControl) {
    const std::string_view word = tokenizer.WordName();
    if (word == "u") {
      UnicodeLetter(tokenizer.Param(), tokenizer.Marked());
      return true;
    }
    if (word == "uc") CharacterState().UnicodeSkip = std::max(0, tokenizer.Param());
    if (word == "deleted") CharacterState().Deleted = tokenizer.BoolParam();
    if (word == "plain") CharacterState().Deleted = false;
  }
  std::string name;
  if (tokenizer.Kind() == rtf::tkControl)
    for (char c : tokenizer.WordName())
      if (c >= 'a' && c <= 'z') name += c;
  DebugWrite('C', name);
  if (name == "par" || name == "page" || name == "line" || name == "row" || name == "cell") {
    // An open field's text, as a message shows it, ends with its line.
    RootHandler->OpenTextEnded = true;
    DebugWrite('A', "");
    bool swallowed = false;
    if (!Flow.IsActive()) {
      swallowed = true;
    } else if (Flow.SkipLineBreak) {
      swallowed = name == "par" || name == "line";
      Flow.SkipLineBreak = false;
    }
    Flow.TextSeen = false;
    if (swallowed) return true;
  } else if (name == "tab" && !Flow.IsActive()) {
    return true;
  } else if (tokenizer.Kind() == rtf::tkControl && !Flow.IsActive() &&
             (tokenizer.WordName() == "~" || tokenizer.WordName() == "-" || tokenizer.WordName() == "_")) {
    // A non-breaking blank or hyphen, or an optional hyphen (LibreOffice
    // writes "5\~%" where Word writes the byte), is a character of the
    // text: left out with its block, as the byte is.
    return true;
  }
  std::string text = tokenizer.Text();
  if (tokenizer.Kind() == rtf::tkControl && text.size() > 1 && IsLetter(text[1]) && text.back() != ' ') text += ' ';
  if (tokenizer.Kind() == rtf::tkBinary && tokenizer.BinData()) text += tokenizer.BinData()->Data();
  if (!WritePageWord(name, text)) WriteOutput(text);
  return false;
}

int32_t TRtfExtended::PaperSourceOfPage(int32_t page) const {
  return PrintOptions ? PrintOptions->GetPaperSource(page) : 0;
}

bool TRtfExtended::PrintsTwoSided() const { return PrintOptions && PrintOptions->Duplex() > 1; }

void TRtfExtended::GetFieldValue(const std::string& name, kor::Variant& value, bool nameFromValues) {
  value.Clear();
  if (ForList.IndexOfName(name) >= 0) {
    value = kor::Variant(std::to_string(ForList.Counter(name)));
    return;
  }
  for (const auto& [setName, setValue] : SetVariables) {
    if (kor::CompareText1252(setName, name) == 0) {
      value = kor::Variant(setValue);
      return;
    }
  }
  if (OnGetValue) {
    OnGetValue(name, value);
    if (!value.IsEmpty()) return;
  }
  if (IniData) {
    IniData->GetValue(name, value);
    if (!value.IsEmpty()) return;
  }
  for (size_t i = 0; i + 1 < Values.size(); i += 2) {
    if (kor::CompareText1252(VariantText(Values[i]), name) == 0) {
      value = Values[i + 1];
      return;
    }
  }
  if (ExtraValues) {
    for (const std::string& line : *ExtraValues) {
      const size_t equals = line.find('=');
      if (equals != std::string::npos && kor::CompareText1252(line.substr(0, equals), name) == 0) {
        value = kor::Variant(line.substr(equals + 1));
        return;
      }
    }
  }
  if (WordComputer) {
    // A name made of merged values is looked up as data, never run as script.
    const std::string text = WordComputer->ComputerValue(name, !nameFromValues);
    if (!text.empty()) {
      value = kor::Variant(text);
      return;
    }
  }
  if (StrictFields && Flow.IsActive()) throw ERtfField("Field not found : \"" + name + "\"");
  value = kor::Variant("");
}

void TRtfExtended::SetVariable(const std::string& name, const std::string& value) {
  auto it = std::find_if(SetVariables.begin(), SetVariables.end(),
                         [&](const auto& line) { return kor::CompareText1252(line.first, name) == 0; });
  if (value.empty()) {
    if (it != SetVariables.end()) SetVariables.erase(it);
  } else if (it != SetVariables.end()) {
    it->second = value;
  } else {
    SetVariables.emplace_back(name, value);
  }
}

void TRtfExtended::PushTextHandler() {
  HandlerStack.push_back(std::move(RootHandler));
  RootHandler = std::make_unique<TTextCharHandler>(*this);
}

void TRtfExtended::PopTextHandler() {
  if (HandlerStack.empty()) throw ERtfExtendedCmd("Command Syntax Error");
  RootHandler = std::move(HandlerStack.back());
  HandlerStack.pop_back();
}

}  // namespace report
