// PRIVATE fields (the program's own commands in templates) and scripts.
#include "report/fields/PrivateFields.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "library/dates/FormatPictures.h"
#include "library/files/KorLog.h"
#include "library/text/KorText.h"
#include "library/script/ScriptHost.h"
#include "library/script/SqlParameters.h"
#include "library/text/Win1252.h"
#include "platform/db/RecordTables.h"
#include "report/fields/ColumnTable.h"
#include "report/fields/DatabaseFields.h"
#include "report/fields/FieldComputer.h"
#include "report/fields/Includes.h"

namespace report {

namespace {

// Reads a VARTEXT instruction: the member's name and the RTF after it.
class TRichTextReader : public rtf::TRtfParser {
 public:
  // Reads a VARTEXT instruction in one pass. Before the content, plain bytes build words that a
  // space, \par or \line ends. Words before the keyword VARTEXT (any case) are dropped, and the
  // word after it becomes Name. From then on every byte goes to Collected. Tokens and control
  // words, apart from the separators and quotes, are copied to Collected in every state.
  TRichTextReader() { FRawSymbols = true; }

  void HandleToken(rtf::TRtfTokenizer& tokenizer) override { Collect(tokenizer.Text()); }
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override {
    if (tokenizer.Kind() == rtf::tkControl) {
      const std::string_view word = tokenizer.WordName();
      // \par and \line end the word being built. Along with the typographic quote words, they are
      // dropped until the content starts; after that they are copied like any other control word.
      const bool separator = word == "par" || word == "line";
      const bool quote = word == "lquote" || word == "rquote" || word == "ldblquote" || word == "rdblquote";
      if (separator) EndWord();
      if ((separator || quote) && state_ != State::Content) return true;
      // The bytes after \bin are not RTF. Reading them as one binary token keeps them from being
      // taken as text, and the data is appended right after the control word's own text below.
      if (tokenizer.WordName() == "bin") tokenizer.ReadBinToken();
    }
    Collect(tokenizer.Text());
    if (tokenizer.Kind() == rtf::tkBinary && tokenizer.BinData()) Collect(tokenizer.BinData()->Data());
    return true;
  }
  // Content bytes go to Collected unchanged. Before the content, a space ends the current word and
  // any other byte extends it, so "VARTEXT Memo " yields the name "Memo" once its trailing space
  // is read.
  void HandleText(rtf::TRtfTokenizer& tokenizer) override {
    const char c = static_cast<char>(tokenizer.TextByte());
    if (state_ == State::Content) {
      Collected += c;
      return;
    }
    if (c == ' ')
      EndWord();
    else
      word_ += c;
  }

  std::string Name;
  std::string Collected;

 private:
  // The state is BeforeKeyword until VARTEXT is read, then Name until the next word ends, then
  // Content for the rest of the instruction; it never goes back.
  enum class State { BeforeKeyword, Name, Content };

  void Collect(const std::string& text) { Collected += text; }
  // An empty word, from two separators in a row, changes nothing. Only the first VARTEXT counts as
  // the keyword.
  void EndWord() {
    if (word_.empty()) return;
    if (state_ == State::BeforeKeyword && kor::UpperCase1252(word_) == "VARTEXT") {
      state_ = State::Name;
    } else if (state_ == State::Name) {
      Name = word_;
      state_ = State::Content;
    }
    word_.clear();
  }

  State state_ = State::BeforeKeyword;
  std::string word_;
};

}  // namespace

// ---------------------------------------------------------------------------
// tscripttext

KOR_PUBLISH(tscripttext) {}

int32_t tscripttext::FontIndex(const std::string& name) {
  // The field reader open at the moment is preferred to the computer's main parser, so the font is
  // looked up in the table of the document being read. A script run with neither throws.
  rtf::TRtfFileParser* reader = computer_ ? (computer_->fieldReader_ ? computer_->fieldReader_ : computer_->Parser) : nullptr;
  if (!reader) throw kor::EKorError("FontId: ingen dokumentleser");
  // A document without a font table gets an empty one here, so the first name asked for becomes
  // its first font.
  if (!reader->FFontList) reader->FFontList = std::make_unique<rtf::TFontList>();
  // The match is exact, byte for byte: "Arial" and "arial" are two fonts.
  for (const auto& [number, info] : reader->FFontList->Fonts())
    if (info->Name == name) return number;
  // A missing font is added with family fnil and charset 1; the number AddFont hands back is what
  // the script writes into its RTF.
  auto info = std::make_unique<rtf::TRtfFontInfo>();
  info->Name = name;
  info->Family = "fnil";
  info->Charset = 1;
  return reader->FFontList->AddFont(std::move(info));
}

std::string tscripttext::EscapeText(const std::string& text) const { return EscapeMergeValue(text); }

// Output is gathered in the computer until RunScript wraps and clears it; without a computer it is
// dropped.
void tscripttext::AppendOutput(const std::string& rtf) {
  if (computer_) computer_->ScriptOutput += rtf;
}

// ---------------------------------------------------------------------------
// Scripts

kor::MarkedText TKHFieldComputer::RunScript(const std::string& language, const std::string& code) {
  // Any exception from the script becomes the field's result, with its message shown as a merge
  // value. The output gathered so far is left in ScriptOutput for ScriptField to clear.
  kor::Variant value;
  try {
    kor::ScriptEvaluate(ScriptHost, code, language, value);
  } catch (const std::exception& e) {
    return MergeValueAsRtf(e.what());
  }
  // The output is balanced and put in a group of its own, so formatting that the script starts
  // ends with the field. The braces are template text and the output is marked as a value.
  kor::MarkedText result("{", false);
  result.Append(BalanceBraces(ScriptOutput), true);
  result.Append("}", false);
  ScriptOutput.clear();
  return result;
}

kor::MarkedText TKHFieldComputer::ScriptField(const FieldAnalyzer& analyzer, const std::string& language) {
  // Cleared first, because an earlier script that threw left its output behind.
  ScriptOutput.clear();
  const bool vb = language == "VBSCRIPT";
  // The code is the script's own text: a field's escapes do not apply in it
  // (VBScript's "7 \ 2", JScript's /\s+/), its lines stay lines, and the
  // switches after it are the field's.
  kor::MarkedText written;
  // The first word equal to the language, in any case, marks where the code begins, so "SCRIPT
  // JScript ..." and "JSCRIPT ..." both find it. With no such word the code is empty.
  for (int i = 0; i < analyzer.WordCount(); ++i) {
    if (kor::UpperCase1252(analyzer.MarkedWord(i).Text) == language) {
      written = analyzer.CodeAfter(i);
      break;
    }
  }
  kor::MarkedText code;
  for (size_t k = 0; k < written.size(); ++k) {
    char c = written.Text[k];
    const unsigned char u = static_cast<unsigned char>(c);
    // Typographic marks of the template's own text are code; a value's are text.
    if (!written.Marked(k)) {
      // For example, an unmarked byte 147 becomes a straight double quote, so a string literal
      // typed with curly quotes still parses; the same byte inside a merged value stays as it is.
      if (u == 145 || u == 146) c = '\'';
      else if (u == 147 || u == 148 || u == 171 || u == 187) c = '"';
      else if (u == 150) c = '-';
    }
    code.Append(c, written.Marked(k));
  }
  // The dialect follows the language word: VBSCRIPT picks VBScript, and anything else JScript.
  return RunScript(language, ScriptCode(code, false, vb ? ScriptDialect::VBScript : ScriptDialect::JScript));
}

// ---------------------------------------------------------------------------
// PRIVATE

kor::MarkedText TKHFieldComputer::RunPrivateField(rtf::TRtfFieldParser& fieldParser, const FieldAnalyzer& analyzer) {
  std::vector<kor::MarkedText> words;
  for (int i = 0; i < analyzer.WordCount(); ++i) words.push_back(analyzer.MarkedArgument(i));
  // PRIVATE $$KC command, PRIVATE KORHAUG command and PRIVATE command are one.
  int shift = 0;
  // After this the command is always word 2. "PRIVATE SET Navn abc" becomes PRIVATE, $$KC, SET,
  // Navn, abc with shift 1. Shift converts an index in words back to one in the analyzer, which
  // still holds the words as written.
  if (words.size() < 2 || (words[1].Text != "$$KC" && words[1].Text != "KORHAUG")) {
    words.insert(words.begin() + std::min<size_t>(1, words.size()), kor::MarkedText("$$KC", false));
    shift = 1;
  }
  if (words.size() < 3) return {};
  const std::string command = kor::UpperCase1252(words[2].Text);
  // A word past the end reads as empty text, so a missing argument acts as "".
  auto word = [&](size_t n) { return n < words.size() ? words[n].Text : std::string(); };

  if (command == "DBFMT") {
    // Each switch names a column by its first character alone, so only a single digit, and sets
    // its format to the text from the third character on: "3 #,##0" gives column 3 the format
    // "#,##0". Lines whose first character is no valid column number are skipped.
    for (const std::string& line : analyzer.Switches) {
      int32_t n = 0;
      auto [end, ec] = std::from_chars(line.data(), line.data() + 1, n);
      if (ec != std::errc() || n < 1 || n > kMaxColumns) continue;
      EnsureColumn(n);
      ColumnTable()[static_cast<size_t>(n)].ColumnFormat = line.substr(2);
    }
  } else if (command == "DBCOL") {
    try {
      const std::string columnText = analyzer.SwitchValue('C', "");
      // Without \C the column is the one after the last. With columns 0 to 3 in the table, n is 4,
      // a new column; an empty table gives 1.
      int32_t n = std::max<int32_t>(1, static_cast<int32_t>(ColumnTable().size()));
      if (!columnText.empty()) {
        auto [end, ec] = std::from_chars(columnText.data(), columnText.data() + columnText.size(), n);
        // A number with anything after it, such as "3a", makes the whole field yield nothing.
        if (ec != std::errc() || end != columnText.data() + columnText.size()) return {};
      }
      if (n < 1 || n > kMaxColumns) return {};
      EnsureColumn(n);
      tDBColrec& column = ColumnTable()[static_cast<size_t>(n)];
      column.ColumnFormat = NormalizeQuotes(analyzer.SwitchValue('F', ""));
      column.ColumnName = kor::UpperCase1252(analyzer.SwitchValue('N', ""));
      const std::string value = analyzer.SwitchValue('V', "");
      // An empty value or "NULL" leaves the column's value as it was.
      if (!value.empty() && value != "NULL") column.CellValue = kor::Variant(value);
      const std::string source = analyzer.SwitchValue('O', "0");
      int32_t field = 0;
      // On text that is not a number, from_chars leaves field at 0.
      std::from_chars(source.data(), source.data() + source.size(), field);
      column.SourceField = field;
    } catch (const kor::EKorError&) {
      // A broken column description is left out.
    }
  } else if (command == "FMTS") {
    // An absent switch sets its picture to empty text, so every FMTS field sets both pictures.
    DefaultNumberPicture() = NormalizeQuotes(analyzer.SwitchValue('#', ""));
    DefaultDatePicture() = NormalizeQuotes(analyzer.SwitchValue('@', ""));
  } else if (command == "DATA" || command == "SQL") {
    try {
      RunSql(analyzer);
    } catch (const std::exception& e) {
      // A failing query becomes the field's text instead of ending the merge.
      return DatabaseErrorText(e.what());
    }
  } else if (command == "FLETTINNI") {
    try {
      // A template named by values is one of the template's folder.
      if (MergeInTemplate.empty() && words.size() > 3 && NameStaysInFolder(words[3])) {
        MergeInTemplate = word(3);
        if (!MergeInTemplate.empty()) {
          // Word 4 names a member that gets this template's file name as a quoted script string
          // with each backslash doubled, so a\b is stored as "a\\b".
          SetFData(word(4), kor::Variant("\"" + kor::ReplaceText("\\", "\\\\", TemplateFileName) + "\""));
          // The remaining words are name and value pairs; an odd last word has no value and is
          // left out.
          for (size_t n = 5; n + 1 < words.size(); n += 2) SetFData(words[n].Text, kor::Variant(words[n + 1].Text));
        }
      }
    } catch (const kor::EKorError&) {
      // The request stands; members that cannot be written are left.
    }
  } else if (command == "VARTEXT") {
    // The raw instruction is read rather than the analysed words, since the member's value is the
    // RTF after its name.
    StoreRichText(fieldParser);
  } else if (command == "INCLUDETEXT") {
    kor::MarkedText text;
    // Each argument from word 3 on is included in turn, and the results are joined.
    for (size_t n = 3; n < words.size(); ++n) text.Append(IncludeText(words[n]));
    return text;
  } else if (command == "INCLUDEPICTURE") {
    return IncludePicture(words.size() > 3 ? words[3] : kor::MarkedText());
  } else if (command == "SET" || command == "IFBLANK") {
    // IFBLANK sets the member only when its value is empty after trimming blanks. The value is
    // read by QuoteText from the analyzer's index 4 - shift, which is word 4 of the list here.
    if (command == "IFBLANK" && !kor::TrimSpaces(VariantText(GetFData(word(3)))).empty()) return {};
    SetFData(word(3), kor::Variant(QuoteText(analyzer, 4 - shift, false).Text));
  } else if (command == "SCRIPT") {
    // The language word is upper-cased ("JScript" becomes "JSCRIPT"), and ScriptField then
    // searches the words for it.
    return ScriptField(analyzer, kor::UpperCase1252(word(3)));
  } else if (command == "JSCRIPT" || command == "VBSCRIPT") {
    return ScriptField(analyzer, command);
  } else if (command == "USEPAGESIZE") {
    if (fieldReader_) fieldReader_->FLogicalPageSize = true;
    return kor::MarkedText("\\uselogicalpagesize1 ", false);
  }
  // An unknown command leaves no text.
  return {};
}

void TKHFieldComputer::StoreRichText(rtf::TRtfFieldParser& fieldParser) {
  TRichTextReader reader;
  // The reader fills Name and Collected; a field with no name after VARTEXT stores nothing.
  reader.ParseStream(*fieldParser.Instruction);
  if (reader.Name.empty()) return;
  // Prefixed with "\rtf1 " so that the stored value reads as an RTF document body.
  const std::string value = "\\rtf1 " + reader.Collected;
  // Besides the member, RichTextMembers keeps one entry per name: a name already listed, compared
  // with CompareText1252, gets the new value, and any other name is appended.
  SetFData(reader.Name, kor::Variant(value));
  // Trusted while the member holds what this document stored in it.
  for (auto& [member, stored] : RichTextMembers) {
    if (kor::CompareText1252(member, reader.Name) == 0) {
      stored = value;
      return;
    }
  }
  RichTextMembers.emplace_back(reader.Name, value);
}

kor::Variant TKHFieldComputer::GetDefaultSQLCommand() {
  try {
    // An empty or null value, a value that is not an object, and a failure to read the member all
    // give an empty value; RunSql then runs nothing.
    kor::Variant command = GetFData("DefaultSQLCommand");
    if (command.IsEmptyOrNull() || !command.ToDispatch()) return {};
    return command;
  } catch (const kor::EKorError&) {
    return {};
  }
}

void TKHFieldComputer::RunSql(const FieldAnalyzer& analyzer) {
  const kor::Variant command = GetDefaultSQLCommand();
  // The SQL is the \s switch, and its marks go with the text to QueryFirstRecord.
  if (!command.IsEmpty()) QueryIntoAppData(command, analyzer.MarkedSwitchValue('s'));
}

void TKHFieldComputer::QueryIntoAppData(const kor::Variant& command, const kor::MarkedText& sql) {
  // An empty or null AppData is passed on as no object.
  kor::IDispatch* data = AppData.IsEmptyOrNull() ? nullptr : AppData.ToDispatch();
  // Each column of the first record is stored as a member of that name, copied through
  // CopyVariantNullAsEmpty before SetFData.
  platform::db::QueryFirstRecord(
      command.ToDispatch(), sql.Text, data,
      [this](const std::string& name, const kor::Variant& value) {
        kor::Variant stored;
        kor::CopyVariantNullAsEmpty(value, stored);
        SetFData(name, stored);
      },
      sql.Marks);
}

void TKHFieldComputer::RunExecSqlProperty(rtf::TUserPropsParser& props, rtf::TRtfFileParser& parser) {
  report::RunExecSqlProperty(props, parser, *this);
}

void RunExecSqlProperty(rtf::TUserPropsParser& props, rtf::TRtfFileParser& parser, rtf::TFieldComputer& computer) {
  // Without an ExecSql property no query runs.
  if (props.ExecSql.empty()) return;
  // Written so that the instruction analyser reads the value back unchanged.
  std::string value;
  // For example, x="1" is written x=\\"1\\", a lone backslash becomes four, and a brace gets one
  // backslash before it.
  for (char c : props.ExecSql) {
    if (c == '\\') value += "\\\\\\\\";
    else if (c == '"') value += "\\\\\"";
    else if (c == '{' || c == '}') value += std::string("\\") + c;
    else value += c;
  }
  // A field is built in memory and sent through ComputeField, so the property takes the same path
  // as a PRIVATE SQL field in the template. The result stream gives the field somewhere to write
  // and is not read afterwards.
  rtf::TRtfFieldParser field;
  field.Instruction = std::make_unique<rtf::TRtfStringStream>("PRIVATE SQL \\\\S \"" + value + "\"");
  field.Result = std::make_unique<rtf::TRtfStringStream>();
  computer.ComputeField(parser, field);
}

// ---------------------------------------------------------------------------
// The column table

std::vector<tDBColrec>& ColumnTable() {
  // A function-local static, built on first use: one table shared by every caller in the program,
  // and nothing here resets it.
  static std::vector<tDBColrec> table;
  return table;
}

void EnsureColumn(int32_t n) {
  // Negative numbers change nothing. Any other n grows the table to n + 1 entries so that index n
  // exists: n 3 on an empty table gives entries 0 to 3. The table never shrinks.
  if (n < 0) return;
  std::vector<tDBColrec>& table = ColumnTable();
  if (static_cast<int32_t>(table.size()) <= n) table.resize(static_cast<size_t>(n) + 1);
}

}  // namespace report
