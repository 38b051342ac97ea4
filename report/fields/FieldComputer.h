#pragma once
// The field computer of templates: every \field a document reader meets gets
// its new result here, from the instruction, the application data (a
// dispatch object of the caller), the script host and the template's own
// information. Field kinds live in FieldKinds.cpp.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/objects/Dispatch.h"
#include "library/text/MarkedText.h"
#include "library/objects/PropertyLists.h"
#include "library/objects/Variant.h"
#include "report/fields/FieldAnalyzer.h"
#include "rtf/parse/RtfField.h"
#include "rtf/parse/RtfFileParser.h"

namespace report {

class tscripttext;

// Pictures that stand in for a missing \# or \@ in every later field of the
// process (set by a template's FMTS command).
std::string& DefaultNumberPicture();
std::string& DefaultDatePicture();

// A text as a date and time: d.m.yyyy [h:n[:s]], else ISO (yyyy-mm-dd [hh:nn[:ss]]);
// kor::EConvertError when neither reads.
kor::TDateTime ParseDateTimeText(const std::string& text);

// Thrown by a field kind that leaves the field with its previous result.
KOR_ERROR_CLASS(EKeepPrevious, kor::EKorError);
// Fields nested in fields deeper than the readers may go: the reading
// stops, with the start of the outermost field's instruction in the message.
KOR_ERROR_CLASS(EFieldsTooDeep, kor::EKorError);

class TKHFieldComputer : public rtf::TFieldComputer {
 public:
  // Files one document may include (each level of includes inside includes
  // counts): a template that includes itself twice ends instead of doubling
  // its work at every level.
  static constexpr int32_t kMaxIncludes = 1000;

  TKHFieldComputer();
  ~TKHFieldComputer() override;
  TKHFieldComputer(const TKHFieldComputer&) = delete;
  TKHFieldComputer& operator=(const TKHFieldComputer&) = delete;

  void ComputeField(rtf::TRtfFileParser& parser, rtf::TRtfFieldParser& fieldParser) override;
  // Runs a document's EXECSQL user property.
  void RunExecSqlProperty(rtf::TUserPropsParser& props, rtf::TRtfFileParser& parser) override;
  // The application data's member; when empty and a script has run, the
  // script's dotted path, then the name as a script expression.
  virtual std::string GetFieldValue(const std::string& name);
  // The value of a name that came from values (a nested field's result, the
  // "@" of a MERGEFIELD value): looked up as data, never run as script.
  virtual std::string GetDataFieldValue(const std::string& name);
  // Reads a template through Parser, twice when it has FILLIN prompts.
  virtual void ReadRTFFile(const std::string& fileName, bool metaOnly);
  virtual void ReadRTFFileWithData(const std::string& fileName, const kor::Variant& appData, bool metaOnly);
  virtual void ParseRtfStream(kor::Stream& stream);
  virtual void ParseRtfStreamWithData(kor::Stream& stream, const kor::Variant& appData);

  // Writes a member of the application data; EKorError without application data.
  void SetFData(const std::string& name, const kor::Variant& value);
  // Unassigned without application data.
  kor::Variant GetFData(const std::string& name);
  void SetAppData(const kor::Variant& appData);
  // The objects scripts see: "text", and the members of `globals` (none
  // when empty) as global names. Added while the script engine has not
  // started; ClearAppData drops them.
  void AddScriptObjects(const kor::Variant& globals);
  void ClearAppData();
  // Shows the prompts of the first pass; false when no second pass is needed.
  bool RunFillIns();

  void EvaluateField(rtf::TRtfFileParser& parser, rtf::TRtfFieldParser& fieldParser, bool topLevel);

  // Include files: the name itself, OnFindFile, then the template's folder;
  // empty when none.
  std::string FindIncludeFile(const std::string& name);
  // Without an extension .SP2, then .RTF; the name unchanged when nothing is found.
  std::string ResolveIncludeName(const std::string& name);
  // The file an include opens: the file found, else the name under the
  // template's folder (EKorError when the name leads out of it).
  std::string IncludePath(const std::string& name);
  // After a field has been computed: the file name of the RTF document the
  // field included, when the field itself is an INCLUDETEXT of one (its
  // result then holds the document's lines as the file does); else empty.
  const std::string& IncludedDocument() const { return includedDocument_; }
  // An RTF, text or script file as result text; failures become "ERROR!!! "
  // and the message. A name in which values stand names a file of the
  // template's folder only. At most kMaxIncludes per document.
  kor::MarkedText IncludeText(const kor::MarkedText& fileName);
  kor::MarkedText IncludeText(const std::string& fileName) { return IncludeText(kor::MarkedText(fileName, false)); }
  // The picture's bytes (PicturesAsData) or a new INCLUDEPICTURE field for a later reader.
  kor::MarkedText IncludePicture(const kor::MarkedText& fileName);
  std::string PictureAsData(const std::string& fileName);
  // The field names the picture by its path in the template's folder.
  std::string PictureAsField(const std::string& fileName);
  // Runs a script ("JSCRIPT", "VBSCRIPT"); the result is what it wrote
  // through "text", in braces, or the script error's message. What a script
  // writes is a value's text: it never acts as merge language.
  kor::MarkedText RunScript(const std::string& language, const std::string& code);

  // The PRIVATE commands (SET, IFBLANK, FMTS, SQL, VARTEXT, SCRIPT ...).
  kor::MarkedText RunPrivateField(rtf::TRtfFieldParser& fieldParser, const FieldAnalyzer& analyzer);
  kor::MarkedText ScriptField(const FieldAnalyzer& analyzer, const std::string& language);
  // VARTEXT: the formatted text after the member's name becomes the member's value.
  void StoreRichText(rtf::TRtfFieldParser& fieldParser);
  // DATA and SQL: the first row of the query's result into the application data.
  void RunSql(const FieldAnalyzer& analyzer);
  // The application data's "DefaultSQLCommand" object; null when none.
  kor::Variant GetDefaultSQLCommand();
  // Runs the SQL on the command and copies the first row into the
  // application data. Values standing in the SQL are bound, never pasted.
  void QueryIntoAppData(const kor::Variant& command, const kor::MarkedText& sql);

  // DATABASE: the sample table of the previous result filled with a record
  // set, or "{\b ### Feil i DATABASE: ...!!!!}".
  kor::MarkedText RunDatabaseField(const FieldAnalyzer& analyzer, rtf::TRtfStringStream& previous);
  kor::Variant AppDataRecordset(const std::string& name);
  // The SQL's ":Name" references and the values standing in it are bound.
  kor::Variant QueryRecordset(const kor::MarkedText& sql, const std::string& connectionText);
  // The text a DATABASE query's ":Name" is bound to: the application data's member.
  virtual std::string SqlParameterText(const std::string& name);
  // A DATABASE table's column sum (Sum_Col_n) into the application data.
  virtual void PublishColumnSum(const std::string& name, const std::string& value);

  // Only while ReadRTFFile runs.
  std::unique_ptr<std::vector<rtf::TFillinRec>> FillIns;
  bool CollectingFillIns = false;
  int32_t FillInIndex = 0;
  std::string MergeInTemplate;
  rtf::TFillInCallback FillInCallback;
  kor::Variant AppData;
  std::string ScriptOutput;
  std::string TemplateFileName;
  kor::Variant ScriptHost;
  // The script object "text" (owned by the computer).
  kor::IDispatch* ScriptText = nullptr;
  rtf::TRtfFileParser* Parser = nullptr;  // not owned
  bool PicturesAsData = false;
  bool KeepIncludeHeaders = false;
  std::function<void(const std::string& name, std::string& path)> OnFindFile;
  bool ShowFieldNames = false;
  // A bookmark of the letter's text ({\*\bkmkstart Name}...) held this
  // text, as printed in this letter: a REF to it prints that.
  void HoldBookmark(const std::string& name, const std::string& text);

 protected:
  // The field kinds; each gives false when it does not apply (or, for the
  // kinds that can keep the previous result, when the field keeps it).
  // Results are RTF whose value bytes are marked.
  bool DateTimeField(const FieldAnalyzer& analyzer, std::string& result);
  bool EvalIfCompare(const FieldAnalyzer& analyzer, kor::MarkedText& result);
  // The words joined as text (not RTF); value bytes stay marked and are
  // never read as character codes.
  kor::MarkedText QuoteText(const FieldAnalyzer& analyzer, int firstWord, bool escapeLowCodes);
  bool DocInfoField(const std::string& keyword, std::string& result);
  kor::MarkedText FillInField(const FieldAnalyzer& analyzer);
  kor::MarkedText FormFieldValue(const FieldAnalyzer& analyzer);
  kor::MarkedText MergeField(const FieldAnalyzer& analyzer);
  kor::MarkedText ScriptExpressionField(const FieldAnalyzer& analyzer);
  std::string FormatDateSwitch(const FieldAnalyzer& analyzer, const std::string& text);
  void ApplyNumberPicture(const FieldAnalyzer& analyzer, kor::MarkedText& result);
  void ApplyCaseSwitch(const FieldAnalyzer& analyzer, std::string& result);

  // The kinds of includes, private commands and database tables; until they
  // exist such fields keep their previous result.
  virtual bool IncludeTextField(const FieldAnalyzer& analyzer, kor::MarkedText& result);
  virtual bool IncludePictureField(const FieldAnalyzer& analyzer, kor::MarkedText& result);
  virtual bool PrivateField(const FieldAnalyzer& analyzer, kor::MarkedText& result);
  virtual bool DatabaseField(const FieldAnalyzer& analyzer, rtf::TRtfStringStream& previous,
                             kor::MarkedText& result);

  // A MERGEFIELD value beginning with "@" names another member whose value
  // it shows; a merge's values are data and print as they stand.
  bool FollowValueReferences = true;

  // Members whose value is RTF that the document being read stored itself
  // (VARTEXT), with the value stored: only such a value passes into a
  // result as RTF, and only while the member still holds it.
  std::vector<std::pair<std::string, std::string>> RichTextMembers;

 protected:
  // GetFieldValue, with or without the script-expression fallback.
  std::string LookUpValue(const std::string& name, bool evaluateScript);

 private:
  kor::MarkedText ComputeResult(rtf::TRtfFileParser& parser, const FieldAnalyzer& analyzer,
                                rtf::TRtfStringStream& previous, bool topLevel);
  bool IsRichTextMember(const std::string& name, const std::string& value) const;
  // An include found, with the extensions tried; empty when none.
  std::string FoundIncludeName(const std::string& name);
  // A new document is read: what the last one trusted and counted goes.
  void BeginDocument();
  // Word's SET: the bookmark takes the text; REF Name (or Name alone) then
  // prints what it holds in this letter.
  void SetBookmark(const FieldAnalyzer& analyzer);
  const kor::MarkedText* Bookmark(const std::string& name) const;
  std::map<std::string, kor::MarkedText> bookmarks_;
  int32_t includeCount_ = 0;
  std::string includedDocument_;
  // The FILLIN defaults as they were before the dialog, and whether a
  // dialog answered them: a typed answer is text, the template's own
  // default left unchanged stays RTF.
  std::vector<std::string> fillInDefaults_;
  // Per prompt of the first pass: which bytes of its default came from
  // values (kor::MarkedText's marks).
  std::vector<std::string> fillInDefaultMarks_;
  bool fillInsAnswered_ = false;

  // The reader and the field being computed.
  rtf::TRtfFileParser* fieldReader_ = nullptr;
  rtf::TRtfFieldParser* field_ = nullptr;
  kor::TRef<tscripttext> scriptText_;

  friend class tscripttext;
};

// Computes an EXECSQL user property as a PRIVATE SQL field; the result is discarded.
void RunExecSqlProperty(rtf::TUserPropsParser& props, rtf::TRtfFileParser& parser, rtf::TFieldComputer& computer);

// Copies an instruction and computes the fields nested in it, whose new
// results take the place of the field groups.
class rtfresolver : public rtf::TRtfCopier {
 public:
  rtfresolver(TKHFieldComputer& computer, rtf::TRtfFileParser& parser) : computer_(computer), Parser(&parser) {}
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override;

 private:
  TKHFieldComputer& computer_;

 public:
  rtf::TRtfFileParser* Parser;  // not owned
};

}  // namespace report
