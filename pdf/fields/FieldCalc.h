#pragma once
// Pagrin's field computation: the reader of a field instruction's words and
// switches (which computes fields nested in the instruction as it reaches
// them), the readers of form fields and plain text, and the calculator that
// turns an instruction into the field's new result.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/objects/Dispatch.h"
#include "pdf/source/FieldComputer.h"
#include "pdf/fields/PrivateCommands.h"
#include "pdf/source/RTFFileStruct.h"
#include "pdf/source/RtfStructs.h"
#include "library/objects/Variant.h"

namespace pagrin {

class TFieldCalculator;

// The stand-in written after a Unicode character (\uN) for readers without
// Unicode: up to \ucN tokens, ended by a brace, as the body reader reads
// it. A reader that reads the character itself reads past its stand-in.
class TUnicodeStandIn {
 public:
  // Whether the token belongs to the stand-in of the \uN before it; keeps
  // \uc of each open group.
  bool Skip(const TRTFSymbolDescriptor& token);
  // The code point of a \uN word.
  static char32_t CodePoint(const TRTFSymbolDescriptor& token);

 private:
  int32_t uc_ = 1;
  std::vector<int32_t> outer_;
  int32_t pending_ = 0;
};

class TFormFieldReader : public TRTFReader {
  KOR_CLASS(TFormFieldReader, TRTFReader)
 public:
  explicit TFormFieldReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  int32_t fftype = 0, ffmaxlen = 0, ffhps = 0, fftypetxt = 0;
  std::string ffname, ffformat;
};

// The instruction of a form field: its \formfield group.
class TFldInstReader : public TRTFReader {
  KOR_CLASS(TFldInstReader, TRTFReader)
 public:
  explicit TFldInstReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  TFormFieldReader* formfield = nullptr;
};

// The characters of its group as plain text; \par and \line become CR LF.
class TTextRTFReader : public TRTFStringReader {
  KOR_CLASS(TTextRTFReader, TRTFStringReader)
 public:
  explicit TTextRTFReader(kor::TObject* owner = nullptr) : TRTFStringReader(owner) {}
  void HandleToken(IRTFSource& source) override;

 private:
  // In a run a recorded change deleted, and the same for each open group.
  bool deleted_ = false;
  std::vector<bool> deletedStack_;
  TUnicodeStandIn standIn_;
};

// A field instruction offered one word at a time.
class IFieldInstruction {
 public:
  virtual ~IFieldInstruction() = default;
  // The next word; switches met before it are collected. False when no
  // word is left.
  virtual bool NextArgument(std::string& word, std::string& rawText, bool convertNumber) = 0;
  // The RTF text of every non-character token before the current word.
  virtual void GetFormatting(std::string& text) = 0;
  // "letter=value" lines in the order the switches came.
  virtual const std::vector<std::string>& GetSwitches() = 0;
  virtual bool HasSwitch(char letter) = 0;
  // The value of the first switch of that letter (case ignored); "" when none.
  virtual std::string SwitchValue(char letter) = 0;
  // A whole "letter=value" line, case ignored.
  virtual bool HasSwitchLine(const std::string& line) = 0;
};

// Codes of instruction tokens above the byte range.
constexpr uint16_t kInternQuote = 512;
// The first character of a switch word; the letter follows.
constexpr char kSwitchMark = '\x05';

// The character code of an instruction token; 0 for a token that is not a
// character (its RTF text is formatting).
uint16_t CharCodeOf(const TRTFSymbolDescriptor& token);

// A filter over the tokens of one instruction. With a calculator, fields
// nested in the instruction are computed when the words reach them; without
// one they read as their old result.
class TRekursivFeltFlettar : public TCustomRTFFilter, public IFieldInstruction {
 public:
  TRekursivFeltFlettar(TFieldCalculator* calculator, IRTFSourcePtr source);

  bool NextArgument(std::string& word, std::string& rawText, bool convertNumber) override;
  void GetFormatting(std::string& text) override { text = formatting_; }
  const std::vector<std::string>& GetSwitches() override { return switches_; }
  bool HasSwitch(char letter) override;
  std::string SwitchValue(char letter) override;
  bool HasSwitchLine(const std::string& line) override;

  // One word (a switch word is kSwitchMark and its letter); false at the end.
  bool ReadWord(std::string& word, std::string& rawText, bool convertNumber);
  // From here on a backslash is the formula's own (integer division: 7\2)
  // unless it opens a general switch (\#, \@, \*, \!, and \d after \#).
  void ReadFormula() { formula_ = true; }

 protected:
  void FilterToken(IRTFSource& source) override;

 private:
  struct TCode {
    uint16_t code = 0;
    bool blank = false, quote = false, isSwitch = false, end = false;
    std::string rtf;  // the character's RTF text
  };
  TCode NextCode();
  TCode ReadChar();
  void AddSwitch(char letter, const std::string& value);

  std::vector<std::string> switches_;
  int32_t fieldCounter_ = 0;
  TFieldCalculator* calculator_;
  std::string formatting_;
  std::string pending_;
  std::string* raw_ = nullptr;  // the raw text of the word being read
  bool hasPushedBack_ = false;
  TCode pushedBack_;
  // In a run a recorded change deleted, and the same for each open group.
  bool deleted_ = false;
  std::vector<bool> deletedStack_;
  TUnicodeStandIn standIn_;
  // A line end of the instruction (\par, \line) was read as formatting.
  bool lineEnd_ = false;
  bool formula_ = false;
  // A word was read: the next is no longer the keyword.
  bool wordRead_ = false;
};

// A value as a field compares it: a whole number, a real number ("." or
// else "," as decimal point) or a text.
kor::Variant ParseFieldValue(const std::string& word);
// One "{" in front for every "}" too many, one "}" at the end for every "{"
// left open; escaped braces are characters and not counted.
std::string BalanceBraces(const std::string& text);

class TFieldCalculator : public IFieldComputer {
 public:
  TFieldCalculator(TRTFFileDocHeader* docHeader, kor::IDispatch* dataObject, TFieldDepthPtr depth = nullptr);
  ~TFieldCalculator() override;
  TFieldCalculator(const TFieldCalculator&) = delete;
  TFieldCalculator& operator=(const TFieldCalculator&) = delete;

  void CalculateField(TRTFFieldReader& fieldReader) override;

  virtual bool GetBuiltinValue(const std::string& keyword, kor::Variant& value);
  virtual void IncludePicture(const std::string& fileName, TRTFFieldReader& fieldReader);
  virtual void IncludeText(const std::string& fileName, IFieldInstruction& instruction, std::string& text,
                           bool first, TRTFFieldReader& fieldReader);
  virtual bool PrivateCommand(const std::string& command, IFieldInstruction& instruction,
                              TRTFFieldReader& fieldReader);
  virtual bool ComputeWord(const std::string& keyword, IFieldInstruction& instruction,
                           TRTFFieldReader& fieldReader);
  virtual bool DatabaseField(IFieldInstruction& instruction, TRTFFieldReader& fieldReader);
  virtual void UserPropertiesRead();
  // A bookmark of the document's text took this text in this letter.
  void SetBookmark(const std::string& name, const std::string& text);

  // Helpers shared with includes, private commands and database tables.
  static bool NextWord(IFieldInstruction& instruction, std::string& word, bool convertNumber, std::string& rawText);
  static bool NextPlainWord(IFieldInstruction& instruction, std::string& word);
  static std::string CollectRest(IFieldInstruction& instruction, bool convertNumbers, bool rtfForm);
  // A field's value as its switches format it: a date picture (\@), else a
  // number picture (\#), else the value's own form.
  static std::string FormatFieldValue(IFieldInstruction& instruction, const kor::Variant& value);
  // The value by a date or a number picture, in which a backslash makes the
  // next character literal ("dd\.MM\.yyyy"); a text that is no date or
  // number raises EConvertError.
  static std::string FormatDateValue(const std::string& picture, const kor::Variant& value);
  static std::string FormatNumberValue(const std::string& picture, const kor::Variant& value);
  // The data member a FILLIN field reads: the field reader's number in it.
  static std::string FillInName(int32_t number);
  // The result's formatting prefix its switches ask for: the old result's
  // first formatting (MERGEFORMAT), the instruction's (CHARFORMAT), or none.
  static std::string ApplyResultFormat(IFieldInstruction& instruction, TRTFFieldReader& fieldReader);
  void WriteResult(IFieldInstruction& instruction, TRTFFieldReader& fieldReader, const std::string& text);
  kor::Variant LookupValue(const std::string& name);
  int32_t FontIndex(const std::string& faceName);
  static std::string FirstRunFormatting(const std::string& rtf);

  TRTFFileDocHeader* DocHeader() const { return docHeader_; }
  kor::IDispatch* DataObject() const { return dataObject_; }
  const TFieldDepthPtr& Depth() const { return depth_; }

 protected:
  kor::Variant ScriptEngine;

 private:
  bool ComputeDirectWord(const std::string& keyword, IFieldInstruction& instruction, std::string& text);
  bool EvaluateComparison(IFieldInstruction& instruction);
  std::string ChooseIfText(IFieldInstruction& instruction);
  std::string SymbolText(IFieldInstruction& instruction);
  std::string FormFieldValue(IFieldInstruction& instruction, bool checkBox);
  // An "=" field's value; false when its formula cannot be computed.
  bool FormulaValue(IFieldInstruction& instruction, kor::Variant& value);
  double OwnFormulaValue(const std::string& formula);

  TRTFFileDocHeader* docHeader_;
  kor::IDispatch* dataObject_;
  TFieldDepthPtr depth_;
  // The texts Word's SET fields gave their bookmarks, by name in capitals.
  std::map<std::string, std::string> bookmarks_;
};

// The calculator of a conversion: document properties and dates, the data
// object's members, and its object members known to the script engine.
class TCompatibleFieldCalculator : public TFieldCalculator {
 public:
  TCompatibleFieldCalculator(TRTFFileDocHeader* docHeader, bool inlinePictures, kor::IDispatch* dataObject,
                             TFieldDepthPtr depth = nullptr);

  bool GetBuiltinValue(const std::string& keyword, kor::Variant& value) override;
  void UserPropertiesRead() override;
  // Includes (IncludeFilter.cpp).
  void IncludePicture(const std::string& fileName, TRTFFieldReader& fieldReader) override;
  void IncludeText(const std::string& fileName, IFieldInstruction& instruction, std::string& text, bool first,
                   TRTFFieldReader& fieldReader) override;
  void IncludeRtfFile(const std::string& fileName, bool first, TRTFFieldReader& fieldReader);
  void IncludeTextFile(const std::string& fileName, IFieldInstruction& instruction, TRTFFieldReader& fieldReader);
  void IncludeScriptFile(const std::string& fileName, IFieldInstruction& instruction,
                         TRTFFieldReader& fieldReader);
  // Runs JSCRIPT or VBSCRIPT code; Result becomes "{" + the script's RTF + "}"
  // or the script error's message. Nothing runs unless AllowScripts is set.
  virtual void RunScript(const std::string& language, const std::string& code, std::string& result);
  // Private commands and scripts (PrivateCommands.cpp).
  bool PrivateCommand(const std::string& command, IFieldInstruction& instruction,
                      TRTFFieldReader& fieldReader) override;
  void ScriptFromInstruction(const std::string& language, TRTFFieldReader& fieldReader, std::string& result);
  // The whole instruction as plain text, nested fields computed again.
  std::string InstructionText(TRTFFieldReader& fieldReader);
  void SetVarText(IFieldInstruction& instruction);
  void RunSql(const std::string& statement);
  void DefineColumn(IFieldInstruction& instruction);
  // DATABASE tables (DatabaseTable.cpp). Nothing runs unless AllowDatabase is set.
  bool DatabaseField(IFieldInstruction& instruction, TRTFFieldReader& fieldReader) override;
  // The record set of the field's statement ("s"), on the calculator's
  // command or on a connection the field names ("c").
  kor::Variant RunDatabaseQuery(IFieldInstruction& instruction);
  // The sample table of `sample` with one row per record.
  std::string MergeTable(platform::db::TRecordSetReader& records, bool header, IFieldInstruction& instruction,
                         const std::string& sample);
  // Sets a member of the data object; nothing without one.
  void SetMember(const std::string& name, const kor::Variant& value);

  // A calculator for a result merged inside this one's conversion: the same
  // permissions and table columns.
  void ShareConversionState(const TCompatibleFieldCalculator& parent);

  // The scripts' object named "text", made for the first script that runs.
  kor::TRef<tscripttext> TextObject;
  bool InlinePictures;
  kor::Variant SqlCommand;
  // A document runs scripts and opens databases only when its caller allows it.
  bool AllowScripts = false;
  bool AllowDatabase = false;
  // The RTF a running script writes through its "text" object.
  std::string ScriptOutput;
  // Table columns of this conversion, defined by DBCOL and DBFMT.
  TDbColumnsPtr DbColumns = std::make_shared<TDbColumns>();
};

}  // namespace pagrin
