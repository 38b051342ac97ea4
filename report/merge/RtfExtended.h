#pragma once
// The template merge engine: an RTF template whose text holds merge fields
// ({name}, {name[format]}) and @-commands (@IF, @BEGIN, @END, @LINK ...) is
// read once, token by token, and written as a finished RTF document. Word
// field groups in the template are computed by the field computer.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/core/KorError.h"
#include "library/files/KorIni.h"
#include "library/files/KorLog.h"
#include "library/core/Stream.h"
#include "library/objects/Variant.h"
#include "report/fields/FieldComputer.h"
#include "report/fields/Includes.h"
#include "rtf/print/DocPrinter.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "rtf/parse/RtfFileParser.h"

namespace report {

class EExtRtfException : public kor::EKorError {
 public:
  explicit EExtRtfException(const std::string& message) : kor::EKorError(message) {}
};
KOR_ERROR_CLASS(ERtfField, EExtRtfException);
KOR_ERROR_CLASS(ERtfLink, EExtRtfException);
KOR_ERROR_CLASS(ERtfForCmd, EExtRtfException);
KOR_ERROR_CLASS(ERtfIfCmd, EExtRtfException);
KOR_ERROR_CLASS(ERtfExtendedCmd, EExtRtfException);
KOR_ERROR_CLASS(ERtfCmdParam, EExtRtfException);
KOR_ERROR_CLASS(ERtfAbort, EExtRtfException);
KOR_ERROR_CLASS(ERtfZipFile, EExtRtfException);
// An @ELSE that belongs to no block; its message names where it stands.
KOR_ERROR_CLASS(ERtfElseWithoutIf, ERtfExtendedCmd);
// Levels left open by a linked or inserted document.
KOR_ERROR_CLASS(ERtfLevel, kor::EKorError);

class TRtfExtended;
class TRTFDocumentBuilder;

// Merge values from the sections of an INI file, in a chosen search order.
class TIniFileData {
 public:
  // ERtfField with the INI engine's message when the file cannot be read.
  explicit TIniFileData(const std::string& fileName);
  // A list split at ";", else at "\", else at line ends.
  void SelectSections(const std::string& text);
  // "*" all sections in file order (the nameless head first); a new name is
  // appended, a known one moves to the front.
  void AddSections(const std::vector<std::string>& list);
  // "Section.Key" first, then Name in the selected sections in order.
  void GetValue(const std::string& name, kor::Variant& value);

  std::unique_ptr<kor::TKorIni> Ini;
  std::vector<std::string> Sections;
};

struct TPageBreakProperties;

// The page setup of one merged part: the template itself, or one pass of a
// linked or inserted document.
struct TDocumentProperties {
  bool HasHeader = false;
  bool Landscape = false;
  // The page break that was the last one recorded when this part began (not owned).
  TPageBreakProperties* PageBreak = nullptr;
  bool HasText = false;
  int32_t Depth = 0;
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  // Body positions of the template's own margin numbers (0: none written) and
  // how many characters each number has there.
  int64_t PosLeft = 0, PosTop = 0, PosRight = 0, PosBottom = 0;
  int32_t WidthLeft = 0, WidthTop = 0, WidthRight = 0, WidthBottom = 0;
};

// One page break of the template, written as a placeholder that is filled
// in with section properties once the part after it is known.
struct TPageBreakProperties {
  int64_t Position = 0;
  // Characters of the placeholder before its closing "\dummy".
  int32_t Room = 0;
  bool FirstPage = false;
  bool OddPage = false;
  bool HasHeader = false;
  bool Landscape = false;
  int32_t Depth = 0;
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
};

// Levels of @IF/@SKIP/@FOR blocks, the layout flags of the language and
// the page bookkeeping of merged parts.
class TFlowHandler {
 public:
  // Levels open at once above the template's own (blocks inside blocks,
  // and the levels of linked documents) before a merge stops: far more than
  // any template nests.
  static constexpr size_t kMaxLevels = 1000;

  TFlowHandler();
  struct TLevel {
    bool Skip = false;
    // The level of a document itself (the template's level 0, or the level
    // a linked or inserted document runs in), not of a block: no @ELSE and
    // no @END belongs to it.
    bool Document = false;
    // The INI sections in force when the level began.
    std::unique_ptr<std::vector<std::string>> SavedSections;
    // For a block: the line where the command that opened it was typed (0:
    // not known), the document it was typed in (empty: the template), and
    // that command as typed.
    int64_t OpenLine = 0;
    std::string OpenDocument;
    std::string OpenText;
  };

  bool IsActive() const { return skipped_ == 0; }
  // A block's level. ERtfExtendedCmd when kMaxLevels would be passed.
  void BeginLevel();
  // A block's level ends; ERtfExtendedCmd at a document's level (an @END
  // too many).
  void EndLevel();
  // The level a linked or inserted document runs in, and its end.
  void BeginDocumentLevel();
  void EndDocumentLevel();
  // Removes every level above `level` (after a failed document).
  void DropLevelsAbove(int32_t level);
  bool GetSkip() const { return Levels[static_cast<size_t>(Level)].Skip; }
  void SetSkip(bool value);
  // Level 0 only, every flag cleared: the state of a new conversion.
  void Reset();

  TDocumentProperties& RootProps() const { return *PropsStack.front(); }
  TDocumentProperties& CurrentProps() const { return *PropsStack.back(); }
  bool IsRootProps() const { return PropsStack.size() == 1; }
  // A new part begins (its properties take the current margins) or ends
  // (a part with text hands its page setup to the break it began after).
  void PushProps();
  void PopProps();
  void RecordPageBreak(int64_t position, int32_t room);
  // A margin word (\margl, \margr, \margt, \margb and its number) into the
  // current part, and into the root while no text has been written; false
  // for any other word.
  bool TrackMargin(const std::string& word);

  std::vector<TLevel> Levels = std::vector<TLevel>(1);
  int32_t Level = 0;
  bool TextSeen = false;
  bool SkipLineBreak = false;
  bool SkipSpaces = false;
  bool RawMode = false;
  bool HasOutput = false;
  int32_t Depth = 0;
  bool PictPending = false;
  int32_t PictDepth = -1;
  // The engine's merge INI data during a conversion (not owned).
  TIniFileData* IniData = nullptr;
  // The root (the template's own) stays first.
  std::vector<std::unique_ptr<TDocumentProperties>> PropsStack;
  TPageBreakProperties* LastPageBreak = nullptr;
  std::vector<std::unique_ptr<TPageBreakProperties>> PageBreaks;
  bool SectdSeen = false;
  bool FirstPageUsed = false;

 private:
  void PopLevel();
  // Levels with Skip set: output is active while there is none, which a
  // character asks without walking every level.
  int32_t skipped_ = 0;
};

struct TForDataItem {
  std::string Name;
  int32_t Current = 0;
  int32_t Last = 0;
};

// Active @FOR loops; index 0 is the innermost.
class TForDataList {
 public:
  void AddLoop(const std::string& name, int32_t first, int32_t last);
  int32_t IndexOfName(const std::string& name) const;
  int32_t Counter(const std::string& name) const;
  void Clear() { Items.clear(); }

  std::vector<TForDataItem> Items;
};

// One state of the merge language; handlers chain from the engine's root
// handler down to the innermost open field or command. Text keeps, per
// byte, whether it came from a value (Marks '\1'): a merged value, or bytes
// the template's reader marks (a Word field's result, an inserted report).
// Such bytes are always text, never syntax.
class TCharHandler {
 public:
  explicit TCharHandler(TRtfExtended& engine);
  virtual ~TCharHandler() = default;
  TCharHandler(const TCharHandler&) = delete;
  TCharHandler& operator=(const TCharHandler&) = delete;

  // `marked`: the byte came from a value.
  void Dispatch(unsigned char ch, bool marked = false);
  void FeedString(const std::string& text);
  bool IsIdle() const { return !Child && Finished; }
  void Reset();
  std::string ToRtf() const { return ToMarkedRtf().Text; }
  // ToRtf with the marks of the bytes each piece came from.
  kor::MarkedText ToMarkedRtf() const;

  virtual void PushHandler(std::unique_ptr<TCharHandler> child);
  virtual bool HandleChar(unsigned char ch);
  // A value's byte: text of the handler, whatever character it is.
  virtual void HandleValueChar(unsigned char ch) { AppendValueChar(ch); }
  virtual void AppendChar(unsigned char ch);
  virtual void Start() {}
  virtual void ChildDone();
  virtual void Finish() { Finished = true; }

  TRtfExtended& Engine;
  TFlowHandler& Flow;
  bool Finished = false;
  std::string Text;
  std::string Marks;
  bool Appended = false;
  std::unique_ptr<TCharHandler> Child;
  TCharHandler* Parent = nullptr;
  bool NonBreaking = false;

 protected:
  int32_t ChainDepth() const;
  void AppendValueChar(unsigned char ch);
};

class TTextCharHandler : public TCharHandler {
 public:
  using TCharHandler::TCharHandler;
  bool HandleChar(unsigned char ch) override;
  void HandleValueChar(unsigned char ch) override;
  void ChildDone() override;

  // As the root of a document: the field or command open in it now, as
  // typed up to the end of its line (its start only), and where it began:
  // its line, in the template or the document named.
  std::string OpenText;
  bool OpenTextEnded = false;
  int64_t OpenLine = 0;
  std::string OpenDocument;
  // The levels there were when it began: those above them are its blocks.
  size_t OpenLevels = 0;
  // What is still open, for a message: "flettefeltet" ...; and what it
  // lacks: "\"}\"" ...
  std::string OpenKind() const;
  std::string OpenLacks() const;

 private:
  // Visible text arrived on the current line.
  void Visible();
};

class TMergeCharHandler : public TCharHandler {
 public:
  using TCharHandler::TCharHandler;
  bool HandleChar(unsigned char ch) override;

 private:
  void Evaluate();
};

class TParamCharHandler : public TCharHandler {
 public:
  using TCharHandler::TCharHandler;
  bool HandleChar(unsigned char ch) override;

  int32_t Depth = 0;
};

class TCmdCharHandler : public TCharHandler {
 public:
  using TCharHandler::TCharHandler;
  bool HandleChar(unsigned char ch) override;
  void HandleValueChar(unsigned char ch) override;
  void ChildDone() override;
  void Finish() override;
  virtual void Execute();
  virtual void ExecuteSimple();

  bool Started = false;
  uint8_t Kind = 0;
  std::string Params;
  std::string ParamMarks;

 private:
  void DoFor();
  void DoIf();
  void DoSet();
  void DoLink();
  void LinkFile();
  void DoInsert();
  void DoIniSections();
  void RunMergeStream(kor::Stream& stream);
};

// A merge value's text by a format ("D8", "T2", "Aa", "_" ...).
std::string FormatMergeValue(const std::string& value, const std::string& format, bool& nonBreaking);
// A date in a merge value: DDMMYY, YYYYMMDD, DD.MM.YYYY (with or without points); 0 when none.
kor::TDateInt MergeValueDate(const std::string& value);
// An @IF condition, "(" ... ")"; marks say which bytes came from values.
bool EvaluateCondition(const std::string& text, const std::string& marks);

// The field computer for Word field groups in a template: the engine's
// values first, then the application data.
class TRtfExtWordFieldComputer : public TKHFieldComputer {
 public:
  // Every value of a merge is data: a MERGEFIELD prints it as it stands.
  explicit TRtfExtWordFieldComputer(TRtfExtended& engine) : engine_(engine) { FollowValueReferences = false; }
  std::string GetFieldValue(const std::string& name) override;
  // The engine's values too, as data.
  std::string GetDataFieldValue(const std::string& name) override;
  // The inherited lookup (application data, script host).
  std::string ComputerValue(const std::string& name, bool evaluateScript) { return LookUpValue(name, evaluateScript); }
  // A DATABASE query binds ":Name" to the merge's value of that name.
  std::string SqlParameterText(const std::string& name) override;
  // A DATABASE table's column sums become merge values, as @SET makes them.
  void PublishColumnSum(const std::string& name, const std::string& value) override;

 private:
  TRtfExtended& engine_;
};

// The parser reading a template: its tokens go to the engine.
class TRtfExtendedGroup : public rtf::TRtfFileParser {
 public:
  explicit TRtfExtendedGroup(TRtfExtended& engine);
  void HandleToken(rtf::TRtfTokenizer& tokenizer) override;
  bool HandleDestination(rtf::TRtfTokenizer& tokenizer, bool starred) override;
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override;
  void HandleText(rtf::TRtfTokenizer& tokenizer) override;
  void GroupClose(rtf::TRtfTokenizer& tokenizer) override;
  void ReleaseDocument() override { ReleaseHeader(); }

 private:
  TRtfExtended& engine_;
  // A header table was read whole: its closing brace is no body text either.
  bool dropClose_ = false;
};

// Linked and inserted documents keep their headers, footers and section words.
class TExtRtfIncludeParser : public TRtfIncludeParser {
 public:
  TExtRtfIncludeParser(TRtfIncludeStream& output, rtf::TRtfFileParser& target, TRtfExtended& engine);
  // The control words a linked document carries show in debug logs B and C.
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override;

 private:
  TRtfExtended& engine_;
};

class TExtRtfIncludeStream : public TRtfIncludeStream {
 public:
  explicit TExtRtfIncludeStream(TRtfExtended& engine) : engine_(engine) {}
  std::unique_ptr<TRtfIncludeParser> CreateIncludeParser(rtf::TRtfFileParser& targetParser, bool keepHeaders) override;

 private:
  TRtfExtended& engine_;
};

class TRtfExtended {
 public:
  // Nested merge fields, linked documents and Word field results deeper than
  // this fail instead of exhausting the stack.
  static constexpr int32_t kMaxHandlerChain = 64;
  static constexpr int32_t kMaxLinkDepth = 16;
  static constexpr int32_t kMaxFieldDepth = 16;
  // Passes of @FOR loops (documents merged once per value) in one conversion.
  static constexpr int64_t kMaxForPasses = 10000;
  // Documents merged by @LINK and @INSERT outside loops in one conversion:
  // documents that each link the next twice must not double the work at
  // every level.
  static constexpr int64_t kMaxLinkPasses = 1000;

  TRtfExtended();
  virtual ~TRtfExtended();
  TRtfExtended(const TRtfExtended&) = delete;
  TRtfExtended& operator=(const TRtfExtended&) = delete;

  // Merges the template in source into target (emptied first; empty when the
  // merge wrote no text). Both streams are left at position 0.
  void Convert(kor::Stream& source, kor::Stream& target);
  void ConvertFile(const std::string& fileName, kor::Stream& target);
  // Opens a print job that several templates print into; the options (kept
  // by the caller until EndPrinting) give the printer and the paper trays.
  // The title is not used.
  void BeginPrinting(const std::string& title, rtf::TPrintOptions* options);
  void EndPrinting();
  // Merges the template and prints it, in the open job or in one of its own;
  // a merge without text prints nothing.
  void PrintStream(const std::string& title, kor::Stream& source, rtf::TPrintOptions* options);
  void PrintFile(const std::string& title, const std::string& fileName, rtf::TPrintOptions* options);
  // The name itself, then under TemplateFolder, the data and the program
  // folder; a name built from values under TemplateFolder only.
  std::unique_ptr<kor::Stream> OpenTemplate(const std::string& name, bool nameFromValues = false);
  // Extracts one template of TemplateArchive into the engine's own folder.
  void ExtractTemplate(const std::string& name);
  // Writes to debug log A-D ('A' .. 'D') when DebugLog is on.
  void DebugWrite(char log, const std::string& text, bool lineEnd = true);

  virtual void WriteOutput(const std::string& text);
  // Text whose bytes came from values (marks as kor::MarkedText gives them)
  // stays marked in the merged document.
  void WriteOutput(const std::string& text, std::string_view marks);
  virtual bool HandleGroupStart(rtf::TRtfFileParser& parser, rtf::TRtfTokenizer& tokenizer, bool starred);
  virtual void HandleToken(rtf::TRtfFileParser& parser, rtf::TRtfTokenizer& tokenizer);
  virtual void HandleText(rtf::TRtfFileParser& parser, rtf::TRtfTokenizer& tokenizer);
  // One byte of the template's text (or a value's, `marked`) into the merge language.
  void FeedText(unsigned char ch, bool marked);
  virtual bool HandleControl(rtf::TRtfFileParser& parser, rtf::TRtfTokenizer& tokenizer);
  // The value of a merge name; a name built from merged values is looked up
  // as data only, never run as script.
  virtual void GetFieldValue(const std::string& name, kor::Variant& value, bool nameFromValues = false);

  // An @SET value: replaces the name's value; an empty value removes the name.
  void SetVariable(const std::string& name, const std::string& value);

  void PushTextHandler();
  void PopTextHandler();
  // Each linked pass in a group of its own, with page properties of its own.
  void PushProps();
  void PopProps();
  // Fills the page-break placeholders and the template's margin numbers in
  // the body; the body's position is kept.
  void WriteSectionProperties();

  std::unique_ptr<TRtfExtendedGroup> Group;
  std::unique_ptr<kor::MemoryStream> Body;
  // name=value lines of @SET.
  std::vector<std::pair<std::string, std::string>> SetVariables;
  TForDataList ForList;
  int32_t Column = 0;
  std::unique_ptr<TTextCharHandler> RootHandler;
  std::vector<std::unique_ptr<TTextCharHandler>> HandlerStack;
  std::string TemplateFolder;
  std::function<void(const std::string& name, kor::Variant& value)> OnGetValue;
  std::function<void(const std::string& name, kor::Stream& stream)> OnMergeRtfStream;
  bool StrictFields = false;
  TFlowHandler Flow;
  bool UniformMargins = true;
  // The options of the open print job (not owned); none when not printing.
  rtf::TPrintOptions* PrintOptions = nullptr;
  // The print job between BeginPrinting and EndPrinting.
  std::unique_ptr<TRTFDocumentBuilder> Builder;
  std::function<void(int32_t pageNumber, std::string& text)> OnPageNumber;
  rtf::TWinPrinterFormatter::PageEvent OnPageStart, OnPageEnd;
  // name, value, name, value ...
  std::vector<kor::Variant> Values;
  // name=value lines; not owned.
  const std::vector<std::string>* ExtraValues = nullptr;
  std::unique_ptr<TRtfExtWordFieldComputer> WordComputer;
  std::unique_ptr<TIniFileData> IniData;
  std::string MergeIniFile;
  std::string TemplateArchive;
  std::string ArchivePassword;
  std::vector<std::string> Extracted;
  bool DebugLog = false;
  std::unique_ptr<kor::TLogFile> LogA, LogB, LogC, LogD;

  int32_t LinkDepth = 0;
  // @FOR passes merged in this conversion.
  int64_t ForPasses = 0;
  // Documents merged by @LINK and @INSERT outside loops in this conversion.
  int64_t LinkPasses = 0;

  // A field or command the root handler still holds at the end of a
  // document: what it is, as typed, and what it lacks. For the template
  // (`document` empty) with the line where it begins; else `document`
  // names the linked or inserted document.
  std::string UnclosedFieldMessage(const std::string& document) const;

  // The page-setup rewriting of a control word on its way out: true when it
  // was written (or dropped) here.
  bool WritePageWord(const std::string& name, const std::string& text);

  // Where the text being merged now stands: the document (empty: the
  // template itself; else a linked or an included document's name) and its
  // line there.
  struct TPlace {
    std::string Document;
    int64_t Line = 0;
  };
  TPlace CurrentPlace();
  // "på linje N", and " i <document>" for another document than the template.
  static std::string PlaceText(int64_t line, const std::string& document);
  // What is wrong when a document ends inside @IF, @SKIP or @FOR blocks:
  // `what` ("Malen", "Dokumentet del.rtf") slutter før the first block above
  // `level` is closed.
  std::string UnclosedBlockMessage(const std::string& what, int32_t level) const;

 private:
  // Written as it stands, outside the group bookkeeping.
  void WriteRaw(const std::string& text);
  // The paper source the print options give a page; 0 when not printing.
  int32_t PaperSourceOfPage(int32_t page) const;
  // The print options ask for two-sided printing.
  bool PrintsTwoSided() const;

  // What is wrong when the template ends inside groups, and on which line
  // of it the first group still open began.
  std::string UnclosedGroupsMessage(kor::Stream& source) const;
  // The line of the template at a position of its text, counted from 1.
  static int64_t LineAt(kor::Stream& source, int64_t position);
  // Documents being read, the template first: the stream the parser reads
  // (none: a field's result, whose text stands where the field stands in
  // the document below), the name messages give it, and how far its lines
  // have been counted.
  struct TReadDocument {
    kor::Stream* Stream = nullptr;
    std::string Name;
    int64_t CountedTo = 0;
    int64_t Lines = 1;
  };
  std::vector<TReadDocument> reading_;
  // While `stream` is read, its text stands in the document `name` (a
  // stream without a name: in the document below it).
  class TReading {
   public:
    TReading(TRtfExtended& engine, kor::Stream* stream, const std::string& name) : engine_(engine) {
      engine_.reading_.push_back({stream, name});
    }
    ~TReading() { engine_.reading_.pop_back(); }
    TReading(const TReading&) = delete;
    TReading& operator=(const TReading&) = delete;

   private:
    TRtfExtended& engine_;
  };
  friend class TCmdCharHandler;
  // Where OpenTemplate finds a template, and its opening.
  std::string TemplatePath(const std::string& name, bool nameFromValues);
  std::unique_ptr<kor::Stream> OpenTemplatePath(const std::string& path);
  // The template ConvertFile and PrintFile merge; TemplateFolder becomes its folder.
  std::unique_ptr<kor::Stream> OpenMainTemplate(const std::string& fileName);

  int32_t fieldDepth_ = 0;
  // What a group of the template holds for the characters in it, by
  // depth: how many stand-ins a Unicode letter (\uN) has after it (\ucN),
  // and whether the text is a run a recorded change deleted.
  struct TCharacterState {
    int32_t UnicodeSkip = 1;
    bool Deleted = false;
  };
  std::vector<TCharacterState> characterStates_;
  TCharacterState& CharacterState();
  // A group begins: its characters start as those around it.
  void BeginCharacterGroup();
  // Stand-ins of the last \uN still to come (a brace ends them), whether
  // it was a value's, and whether they go out with it.
  int32_t pendingStandIns_ = 0;
  // The bookmarks of the letter's text open where the merge is, by name in
  // capitals, with the text written in them so far (as RTF).
  std::map<std::string, std::string> openBookmarks_;
  // Gives the field computer the bookmarks of the letter's text read ahead.
  void PresetBookmarks(kor::Stream& source);
  bool standInsMarked_ = false;
  bool standInsKept_ = false;
  // A byte as RTF writes it in hex ("\'e5").
  static std::string HexEscaped(unsigned char byte);
  // A Unicode letter of the template: one character of the letter.
  void UnicodeLetter(int32_t param, bool marked);
  // The template being converted (not owned), and where in it each group
  // of its own that is open now began, by depth.
  kor::Stream* source_ = nullptr;
  std::vector<int64_t> groupStarts_;
  // The depth of the Word picture pair's group (\shppict, \nonshppict) the
  // output is in; -1 outside one. Its picture stays in it.
  int32_t pictWrapDepth_ = -1;
  // The private folder (mode 0700) that archive templates are extracted into.
  std::string extractFolder_;
};

}  // namespace report
