#include "report/fields/Includes.h"


#include <algorithm>
#include <filesystem>

#include "library/files/KorLog.h"
#include "platform/crypto/Crypto.h"
#include "library/text/KorText.h"
#include "library/files/KorPaths.h"
#include "library/text/Win1252.h"
#include "report/fields/FieldComputer.h"

namespace report {

namespace {

// An include nested deeper than this (a file that includes itself) fails:
// each level is read inside the level before it.
constexpr int kMaxIncludeReaders = 64;

std::string UpperExt(const std::string& name) { return kor::UpperCase1252(kor::ExtractFileExt(name)); }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }


std::string FileNamePart(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FolderPart(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// Only a name from the root: there are no drives here, and "x:y.rtf" is a
// file name like any other (taken for a drive, a value of that form was
// looked for in the current folder).
bool IsAbsoluteName(const std::string& name) { return !name.empty() && (name[0] == '/' || name[0] == '\\'); }

// A relative name below a folder, its "." and ".." taken away; empty when
// it would lead out of the folder.
std::string BelowFolder(const std::string& folder, const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return {};
  std::string path = folder;
  for (size_t i = 0; i < parts.size(); ++i) path += (i ? "/" : "") + parts[i];
  return path;
}

// The file an include opens: a relative name that was not found is still
// one under the template's folder, never one of the current folder.
std::string InsideFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || IsAbsoluteName(name)) return name;
  const std::string below = BelowFolder(folder, name);
  if (below.empty()) throw kor::EKorError("Filen ligger utenfor malens mappe: " + name);
  return below;
}

}  // namespace

bool TemplateFileExists(const std::string& name) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(kor::ResolveFileName(name), ec);
  return !name.empty() && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool NameStaysInFolder(const kor::MarkedText& name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (!name.Marked(i)) continue;
    const char c = name.Text[i];
    const bool dots = c == '.' && ((i > 0 && name.Text[i - 1] == '.') || (i + 1 < name.size() && name.Text[i + 1] == '.'));
    if (c == '/' || c == '\\' || dots) return false;
  }
  return true;
}

std::unique_ptr<kor::Stream> OpenIncludeFile(const std::string& fileName) {
  const std::string path = kor::ResolveFileName(fileName);
  if (UpperExt(fileName) != ".KHNK") return std::make_unique<kor::MemoryStream>(kor::ReadRegularFile(path));
  const std::string key =
      kor::ReadProfileString(kor::GetDataIniName(), kIncludeKeySection, kIncludeKeyName, "");
  if (key.empty() || key.size() > platform::crypto::Rc4::kRc4MaxKeyLength)
    throw kor::EKorError("Kryptert mal uten n\xF8kkel: " + std::string(kIncludeKeyName) + " mangler i [" +
                         kIncludeKeySection + "] i " + kor::GetDataIniName());
  std::string bytes = kor::ReadRegularFile(path);
  platform::crypto::Rc4(key).Crypt(bytes.data(), bytes.size());
  return std::make_unique<kor::MemoryStream>(std::move(bytes));
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// RTF from `from` on as a reader sees its text, on one line: control words
// and group braces left out (a message box would break its lines at every
// "\"), a paragraph or line break a blank. A few hundred bytes are enough
// to quote.
std::string ShownText(const std::string& rtf, size_t from) {
  std::string text;
  auto add = [&](char c) {
    if (static_cast<unsigned char>(c) < ' ' || c == '\\') c = ' ';
    if (c == ' ' && (text.empty() || text.back() == ' ')) return;
    text += c;
  };
  const size_t stop = std::min(rtf.size(), from + 400);
  for (size_t i = from; i < stop; ++i) {
    const char c = rtf[i];
    if (c == '{' || c == '}' || c == '\r' || c == '\n' || c == '\0') continue;
    if (c != '\\') {
      add(c);
      continue;
    }
    if (i + 1 >= stop) break;
    const char next = rtf[++i];
    if (next == '{' || next == '}') {
      add(next);
    } else if (next == '~' || next == '\t') {
      add(' ');
    } else if (next == '\'' && i + 2 < stop && HexValue(rtf[i + 1]) >= 0 && HexValue(rtf[i + 2]) >= 0) {
      add(static_cast<char>(HexValue(rtf[i + 1]) * 16 + HexValue(rtf[i + 2])));
      i += 2;
    } else if (IsLetter(next)) {
      size_t end = i;
      while (end < stop && IsLetter(rtf[end])) ++end;
      const std::string word = rtf.substr(i, end - i);
      if (end < stop && rtf[end] == '-') ++end;
      while (end < stop && IsDigit(rtf[end])) ++end;
      if (end < stop && rtf[end] == ' ') ++end;
      if (word == "par" || word == "line" || word == "tab" || word == "cell" || word == "page" || word == "sect") add(' ');
      i = end - 1;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string TextAfterEndMessage(const std::string& document, kor::Stream& stream, int64_t end, int64_t after) {
  const int64_t kept = stream.Position();
  stream.SetPosition(0);
  const std::string bytes = stream.ReadRest();
  stream.SetPosition(kept);
  auto lineAt = [&](int64_t position) {
    const auto stop = bytes.begin() + std::clamp<int64_t>(position, 0, static_cast<int64_t>(bytes.size()));
    return std::to_string(1 + std::count(bytes.begin(), stop, '\n'));
  };
  std::string quoted = ShownText(bytes, static_cast<size_t>(after));
  if (quoted.size() > 40) quoted = quoted.substr(0, 40) + "...";
  // The brace before `end` is the one that closed the document.
  return document + " har tekst etter at dokumentet er avsluttet: \"}\" p\xE5 linje " + lineAt(end - 1) +
         " avslutter det, men teksten fortsetter p\xE5 linje " + lineAt(after) + ": \"" + quoted + "\"";
}

}  // namespace

void CheckNothingAfterDocument(const rtf::TRtfFileParser& parser, kor::Stream& stream, const std::string& document) {
  const int64_t after = parser.ContentAfterEnd(stream);
  if (after >= 0) throw ETextAfterDocument(TextAfterEndMessage(document, stream, parser.FEndPosition, after));
}

// ---------------------------------------------------------------------------
// TRtfIncludeStream

std::unique_ptr<TRtfIncludeStream> TRtfIncludeStream::Create(const std::string& fileName, bool keepHeaders,
                                                             rtf::TRtfFileParser& targetParser) {
  auto stream = std::make_unique<TRtfIncludeStream>();
  stream->LoadFile(fileName, keepHeaders, targetParser);
  return stream;
}

std::unique_ptr<TRtfIncludeStream> TRtfIncludeStream::CreateFromStream(kor::Stream& source, bool keepHeaders,
                                                                       rtf::TRtfFileParser& targetParser) {
  auto stream = std::make_unique<TRtfIncludeStream>();
  stream->LoadFromSource(source, keepHeaders, targetParser);
  return stream;
}

void TRtfIncludeStream::LoadFile(const std::string& fileName, bool keepHeaders, rtf::TRtfFileParser& targetParser) {
  std::unique_ptr<kor::Stream> source = OpenIncludeFile(fileName);
  if (DocumentName.empty()) DocumentName = "Filen " + kor::PlatformTextToWin1252(FileNamePart(fileName));
  LoadFromSource(*source, keepHeaders, targetParser);
}

void TRtfIncludeStream::LoadFromSource(kor::Stream& source, bool keepHeaders, rtf::TRtfFileParser& targetParser) {
  std::unique_ptr<TRtfIncludeParser> parser = CreateIncludeParser(targetParser, keepHeaders);
  parser->KeepLinesOf(source);
  parser->LoadFromStream(source, false);
  // What follows a "}" too many would be lost without a word.
  CheckNothingAfterDocument(*parser, source, DocumentName.empty() ? "Dokumentet" : DocumentName);
  parser->Finish();
  SetPosition(0);
}

std::unique_ptr<TRtfIncludeParser> TRtfIncludeStream::CreateIncludeParser(rtf::TRtfFileParser& targetParser,
                                                                          bool keepHeaders) {
  return std::make_unique<TRtfIncludeParser>(*this, targetParser, keepHeaders);
}

// ---------------------------------------------------------------------------
// TRtfIncludeParser

TRtfIncludeParser::TRtfIncludeParser(TRtfIncludeStream& output, rtf::TRtfFileParser& targetParser, bool keepHeaders)
    : IncludeOutput(&output), TargetParser(&targetParser), KeepHeaders(keepHeaders) {
  // Escapes such as \'e5 pass through as they stand.
  FRawSymbols = true;
}

void TRtfIncludeParser::KeepLinesOf(kor::Stream& source) {
  lineSource_ = dynamic_cast<kor::MemoryStream*>(&source);
  linesUpTo_ = 0;
}

void TRtfIncludeParser::KeepLines(rtf::TRtfTokenizer& tokenizer) {
  // Only tokens of the document itself (a header is read again from a copy).
  if (!lineSource_ || &tokenizer.Source() != lineSource_) return;
  const int64_t end = lineSource_->Position() - (tokenizer.EndOfSource() ? 0 : 1);
  if (end <= linesUpTo_) return;
  const std::string& data = lineSource_->Data();
  const auto from = data.begin() + linesUpTo_, to = data.begin() + std::min<int64_t>(end, data.size());
  const int64_t lines = std::count(from, to, '\n');
  linesUpTo_ = end;
  for (int64_t i = 0; i < lines; ++i) {
    PendingText += "\r\n";
    PendingMarks += std::string(2, '\0');
  }
}

void TRtfIncludeParser::Add(const std::string& text, bool marked) {
  PendingText += text;
  PendingMarks.append(text.size(), marked ? '\1' : '\0');
}

int32_t TRtfIncludeParser::TargetFont(int32_t number) const {
  auto it = FontMap.find(number);
  return it == FontMap.end() ? number : it->second;
}

int32_t TRtfIncludeParser::TargetColor(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(ColorMap.size())) return 0;
  return ColorMap[static_cast<size_t>(index)];
}

bool TRtfIncludeParser::HandleDestination(rtf::TRtfTokenizer& tokenizer, bool starred) {
  KeepLines(tokenizer);
  if (BodyStarted) Add(starred ? "{\\*" : "{");
  if (tokenizer.Kind() != rtf::tkControl) return false;
  if (tokenizer.IsControlWord("colortbl")) {
    auto table = rtf::CreateParse<rtf::TColorTableParser>(tokenizer);
    if (!TargetParser->FColorTable) TargetParser->FColorTable = std::make_unique<rtf::TColorTableParser>();
    ColorMap.clear();
    for (uint32_t color : table->FColors) ColorMap.push_back(TargetParser->FColorTable->AddColor(color));
    FColorTable = std::move(table);
    return true;
  }
  if (tokenizer.IsControlWord("fonttbl")) {
    FFontList = rtf::CreateParse<rtf::TRtfFontTableReader>(tokenizer)->TakeList();
    if (!TargetParser->FFontList) TargetParser->FFontList = std::make_unique<rtf::TFontList>();
    FontMap.clear();
    for (const auto& [number, info] : FFontList->Fonts())
      FontMap[number] = TargetParser->FFontList->AddFont(std::make_unique<rtf::TRtfFontInfo>(*info));
    return true;
  }
  const std::string_view word = tokenizer.WordName();
  if (word.starts_with("header") || word.starts_with("footer")) {
    if (!BodyStarted) Add("{");
    if (!KeepHeaders) {
      rtf::SkipRtfGroup(tokenizer);
      return true;
    }
    // The header's own content is renumbered like the body. Its word and
    // text are kept even before the body starts, where the document's own
    // words are left out; the group closes here then, as the body's
    // bookkeeping would not write its brace.
    const bool started = BodyStarted;
    Add(std::string("\\") + std::string(word) + " ");
    PendingTouched = true;
    const std::unique_ptr<rtf::TRtfStringStream> copy = rtf::CopyRtfGroup(tokenizer);
    copy->SetPosition(0);
    rtf::TRtfTokenizer headerTokens(copy.get());
    BodyStarted = true;
    try {
      Parse(headerTokens);
    } catch (...) {
      BodyStarted = started;
      throw;
    }
    BodyStarted = started;
    if (!started) Add("}");
    return true;
  }
  if (starred && !BodyStarted) {
    rtf::SkipRtfGroup(tokenizer);
    return true;
  }
  return TRtfFileParser::HandleDestination(tokenizer, starred);
}

void TRtfIncludeParser::GroupClose(rtf::TRtfTokenizer& tokenizer) {
  KeepLines(tokenizer);
  if (BodyStarted) Add("}");
}

void TRtfIncludeParser::HandleText(rtf::TRtfTokenizer& tokenizer) {
  KeepLines(tokenizer);
  if (!BodyStarted) return;
  Add(std::string(1, static_cast<char>(tokenizer.TextByte())), tokenizer.Marked());
  PendingTouched = true;
}

bool TRtfIncludeParser::HandleControl(rtf::TRtfTokenizer& tokenizer) {
  KeepLines(tokenizer);
  PendingTouched = true;
  if (tokenizer.Kind() == rtf::tkControl && tokenizer.WordName() == "bin") tokenizer.ReadBinToken();
  const bool word = tokenizer.Kind() == rtf::tkControl && tokenizer.Text().size() > 1 && IsLetter(tokenizer.Text()[1]);
  const std::string defaultFont = std::to_string(TargetFont(FDefFont));
  if (word && tokenizer.IsControlWord("rtf")) return true;
  if (word && tokenizer.IsControlWord("pard")) {
    Add(defaultFont != "0" ? "\\pard\\f" + defaultFont + " " : "\\pard ");
    BodyStarted = true;
    return true;
  }
  if (word && tokenizer.IsControlWord("trowd")) {
    Add("\\trowd ");
    BodyStarted = true;
    return true;
  }
  if (word && tokenizer.WordName() == "f") {
    Add("\\f" + std::to_string(TargetFont(tokenizer.Param())) + " ");
    return true;
  }
  if (word && tokenizer.IsControlWord("plain")) {
    Add(defaultFont != "0" ? "\\plain\\f" + defaultFont + " " : "\\plain ");
    return true;
  }
  static const char* const colorWords[] = {"cf", "brdrcf", "cfpat", "cbpat", "clcfpat", "clcbpat"};
  for (const char* colorWord : colorWords) {
    if (word && tokenizer.WordName() == colorWord) {
      Add("\\" + std::string(colorWord) + std::to_string(TargetColor(tokenizer.Param())) + " ");
      return true;
    }
  }
  static const char* const sectionWords[] = {"headery", "footery", "pgnstarts", "pgncont", "pgnrestart", "lndscpsxn"};
  for (const char* sectionWord : sectionWords) {
    if (word && tokenizer.WordName() == sectionWord) {
      if (KeepSectionWords) Add(tokenizer.Text());
      return true;
    }
  }
  if (word && (tokenizer.WordName() == "cs" || tokenizer.WordName() == "s" || tokenizer.WordName() == "ds"))
    return true;
  if (word && tokenizer.WordName() == "par") {
    FlushPending();
    if (BodyStarted) Add(tokenizer.Text());
    return true;
  }
  if (tokenizer.Kind() != rtf::tkStar && TRtfFileParser::HandleControl(tokenizer)) return true;
  if (!BodyStarted) return true;
  // Escapes pass as they stand; a value's stay marked.
  Add(tokenizer.Text(), tokenizer.Marked());
  // A word ended by a line end has no delimiter left in its text.
  if (word && tokenizer.Text().back() != ' ') Add(" ");
  if (tokenizer.Kind() == rtf::tkBinary && tokenizer.BinData()) Add(tokenizer.BinData()->Data(), tokenizer.Marked());
  return true;
}

void TRtfIncludeParser::HandleUserProps(rtf::TUserPropsParser&) {}

void TRtfIncludeParser::FlushPending() {
  IncludeOutput->WriteMarked(PendingText, PendingMarks);
  PendingText.clear();
  PendingMarks.clear();
  PendingTouched = false;
}

void TRtfIncludeParser::Finish() {
  if (PendingTouched) {
    IncludeOutput->WriteMarked(PendingText, PendingMarks);
  } else {
    std::string braces;
    for (char c : PendingText)
      if (c == '{' || c == '}') braces += c;
    IncludeOutput->WriteText(braces);
  }
  PendingText.clear();
  PendingMarks.clear();
  PendingTouched = false;
}

// ---------------------------------------------------------------------------
// The include kinds of the field computer

std::string TKHFieldComputer::FindIncludeFile(const std::string& name) {
  const std::string folder = FolderPart(TemplateFileName);
  if (folder.empty() || IsAbsoluteName(name)) {
    if (TemplateFileExists(name)) return name;
  } else {
    // A relative name written in a template is one under the template's
    // folder, sub-folders included, and never one outside it.
    const std::string below = BelowFolder(folder, name);
    if (TemplateFileExists(below)) return below;
  }
  if (OnFindFile) {
    std::string path;
    OnFindFile(name, path);
    if (!path.empty()) return path;
  }
  if (!folder.empty()) {
    const std::string beside = folder + FileNamePart(name);
    if (TemplateFileExists(beside)) return beside;
  }
  return {};
}

std::string TKHFieldComputer::FoundIncludeName(const std::string& name) {
  if (!kor::ExtractFileExt(name).empty()) return FindIncludeFile(name);
  std::string path = FindIncludeFile(name + ".SP2");
  if (path.empty()) path = FindIncludeFile(name + ".RTF");
  return path;
}

std::string TKHFieldComputer::ResolveIncludeName(const std::string& name) {
  const std::string path = FoundIncludeName(name);
  return path.empty() ? name : path;
}

std::string TKHFieldComputer::IncludePath(const std::string& name) {
  // A file found is a path already (under the template's folder, or as
  // OnFindFile gave it): the folder goes in front of a name only once.
  const std::string found = FoundIncludeName(name);
  return found.empty() ? InsideFolder(FolderPart(TemplateFileName), name) : found;
}

kor::MarkedText TKHFieldComputer::IncludeText(const kor::MarkedText& fileName) {
  std::string name = fileName.Text;
  std::string ext = UpperExt(name);
  if (ext.empty()) {
    name += ".RTF";
    ext = ".RTF";
  }
  try {
    if (!NameStaysInFolder(fileName)) throw kor::EKorError("Ugyldig filnavn: " + fileName.Text);
    if (++includeCount_ > kMaxIncludes)
      throw kor::EKorError("For mange innflettede filer i dokumentet (over " + std::to_string(kMaxIncludes) + ")");
    name = IncludePath(name);
    if (ext == ".RTF" || ext == ".KHNK") {
      if (rtf::ActiveReaderCount() > kMaxIncludeReaders)
        throw kor::EKorError("Innflettede filer er nestet for dypt (" + FileNamePart(name) + ")");
      rtf::TRtfFileParser* target = Parser ? Parser : fieldReader_;
      if (!target) throw kor::EKorError("Ingen dokumentleser");
      const std::unique_ptr<TRtfIncludeStream> include = TRtfIncludeStream::Create(name, KeepIncludeHeaders, *target);
      includedDocument_ = kor::PlatformTextToWin1252(FileNamePart(name));
      kor::MarkedText text("{", false);
      text.Append(kor::MarkedText(include->Data(), include->MarksOf(0, include->Data().size())));
      text.Append("}", false);
      return text;
    }
    if (ext == ".TXT") return kor::MarkedText(kor::TextFileAsRtf(kor::ReadRegularFile(kor::ResolveFileName(name))), false);
    if (ext == ".JS") {
      // A script that cannot be read is told as a text file is, not run as an empty one.
      kor::MemoryStream script(kor::ReadRegularFile(kor::ResolveFileName(name)));
      return RunScript("JSCRIPT", kor::LoadStreamText(script));
    }
    throw kor::EKorError("Ukjent filtype");
  } catch (const std::exception& e) {
    kor::Log(std::string("RTF INCLUDETEXT ERR ") + e.what());
    // The message may quote a name made of values: it is text, and in the
    // document's code page also where it came as UTF-8 (a file name, the
    // file layer's own words).
    const std::string message = kor::PlatformTextToWin1252(e.what());
    kor::MarkedText text("ERROR!!! ", false);
    text.Append(MergeValueAsRtf(message));
    return text;
  }
}

kor::MarkedText TKHFieldComputer::IncludePicture(const kor::MarkedText& fileName) {
  if (!NameStaysInFolder(fileName)) throw kor::EKorError("Ugyldig filnavn: " + fileName.Text);
  return kor::MarkedText(PicturesAsData ? PictureAsData(fileName.Text) : PictureAsField(fileName.Text), false);
}

std::string TKHFieldComputer::PictureAsData(const std::string& fileName) {
  const std::string name = IncludePath(fileName);
  const std::string bytes = kor::ReadRegularFile(kor::ResolveFileName(name));
  const std::string ext = UpperExt(name);
  std::string kind;
  if (ext == ".DIB") kind = "\\dibitmap0";
  else if (ext == ".BMP") kind = "\\wbitmap0";
  else if (ext == ".WMF") kind = "\\wmetafileext";
  else if (ext == ".EMF") kind = "\\emfblip";
  // A logo another program wrote; without its word no reader shows it.
  else if (ext == ".PNG") kind = "\\pngblip";
  else if (ext == ".JPG" || ext == ".JPEG") kind = "\\jpegblip";
  std::string result = "{\\pict" + kind + " " + kor::UpperHexDigits(bytes);
  return result + "}";
}

std::string TKHFieldComputer::PictureAsField(const std::string& fileName) {
  // The later reader knows no template folder: it gets the file's path in
  // this one, whole and in quotes, escaped for its instruction (a
  // backslash and a quote) and for RTF. A name from values was checked
  // here; the path is the template's (the merge passes the group as it
  // stands).
  const std::string path = IncludePath(fileName);
  std::error_code ec;
  std::string full = std::filesystem::absolute(kor::ResolveFileName(path), ec).string();
  if (ec) full = kor::ResolveFileName(path);
  std::string word;
  for (char c : full) {
    if (c == '\\' || c == '"') word += '\\';
    word += c;
  }
  return "{\\literal\\field{\\*\\fldinst INCLUDEPICTURE \"" + EscapeMergeValue(word) + "\" \\\\d }{\\fldrslt }}";
}

bool TKHFieldComputer::IncludeTextField(const FieldAnalyzer& analyzer, kor::MarkedText& result) {
  result = IncludeText(analyzer.MarkedArgument(1));
  return true;
}

bool TKHFieldComputer::IncludePictureField(const FieldAnalyzer& analyzer, kor::MarkedText& result) {
  result = IncludePicture(analyzer.MarkedArgument(1));
  return true;
}

}  // namespace report
