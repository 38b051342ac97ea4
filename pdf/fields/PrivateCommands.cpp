// PRIVATE commands, script fields and DATABASE tables.
#include "pdf/fields/PrivateCommands.h"

#include "pdf/fields/FieldCalc.h"
#include "library/dates/KorDates.h"
#include "library/core/KorError.h"
#include "library/files/KorLog.h"
#include "library/text/FieldSwitches.h"
#include "library/text/KorText.h"
#include "library/script/ScriptHost.h"
#include "library/text/Win1252.h"

namespace pagrin {

// ---------------------------------------------------------------------------
// Helpers

int32_t EnsureColumns(TDbColumns& columns, int32_t n) {
  // A column number out of range would grow the table without bound.
  if (n < 1 || n > kMaxDbColumn) throw kor::EKorError("Ugyldig kolonnenummer " + std::to_string(n));
  // Index n must exist and index 0 stays unused, so the table needs n + 1 entries: defining column
  // 3 in an empty table gives size 4. A table already large enough is left as it is and is never
  // shrunk.
  if (columns.size() < static_cast<size_t>(n) + 1) columns.resize(static_cast<size_t>(n) + 1);
  return n;
}

std::string ReplaceTypographicQuotes(std::string text) {
  for (char& c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Double typographic quotes also become an apostrophe here, unlike UnescapeScriptText, which
    // turns them into a straight double quote.
    if ((b >= 145 && b <= 148) || b == 171 || b == 187) c = '\'';
  }
  return text;
}

std::string UnescapeScriptText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\\') {
      // One backslash is written, then the loop steps over every backslash that follows it, so a
      // run of three becomes one; a lone backslash passes through unchanged.
      out += '\\';
      while (i + 1 < text.size() && text[i + 1] == '\\') ++i;
    } else if (b == 145 || b == 146) {
      out += '\'';
    } else if (b == 147 || b == 148 || b == 171 || b == 187) {
      out += '"';
    } else if (b == 150) {
      out += '-';
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

int32_t WholeOrThrow(const std::string& text) {
  int32_t value = 0;
  // DefineColumn uses this for the \C and \O switches; the error it raises is caught and logged
  // there.
  if (!kor::TryTextToInt32(text, value)) throw kor::EConvertError("\"" + text + "\" er ikke et heltall");
  return value;
}

}  // namespace

// ---------------------------------------------------------------------------
// tscripttext

KOR_PUBLISH(tscripttext) {}

int32_t tscripttext::FontIndex(const std::string& name) {
  // A default-constructed object has no calculator, so a font lookup fails loudly here, while
  // AppendOutput drops its text silently.
  if (!calculator_) throw kor::EKorError("text.FontId: ingen beregner");
  return calculator_->FontIndex(name);
}

std::string tscripttext::EscapeText(const std::string& text) const { return RtfEscapeText(text); }

void tscripttext::AppendOutput(const std::string& rtf) {
  // RunScript collects this text after evaluation; text written outside a run is cleared at the
  // start of the next RunScript.
  if (calculator_) calculator_->ScriptOutput += rtf;
}

// ---------------------------------------------------------------------------
// The calculator's private commands and scripts

void TCompatibleFieldCalculator::ShareConversionState(const TCompatibleFieldCalculator& parent) {
  AllowScripts = parent.AllowScripts;
  AllowDatabase = parent.AllowDatabase;
  DbColumns = parent.DbColumns;
  kor::ScriptSiteOf(ScriptEngine).Allowance = kor::ScriptSiteOf(parent.ScriptEngine).Allowance;
}

void TCompatibleFieldCalculator::RunScript(const std::string& language, const std::string& code,
                                           std::string& result) {
  // Output left from earlier is dropped first. Any other language returns here with result
  // untouched, including the "PCALC" that PrivateCommand passes.
  ScriptOutput.clear();
  if (language != "JSCRIPT" && language != "VBSCRIPT") return;
  // The permission check comes after the clearing and before any object is made, so a refused
  // script leaves no new engine state.
  if (!AllowScripts) throw kor::EKorError("Skript er ikke tillatt i denne konverteringen");
  try {
    // The text object is made and registered once per calculator; later runs reuse it.
    if (!TextObject) {
      TextObject = kor::MakeRef<tscripttext>(this);
      kor::ScriptAddObject(ScriptEngine, "text", TextObject.get(), false);
      // Named objects reach the engine when it starts.
      kor::ScriptSiteOf(ScriptEngine).CloseEngine();
    }
    kor::Variant value;
    // The script's own value is discarded; only what it writes through the text object becomes the
    // result.
    kor::ScriptEvaluate(ScriptEngine, code, language == "VBSCRIPT" ? "VBScript" : "JScript", value);
    // BalanceBraces keeps the written RTF from closing or leaving open the groups around it, and
    // the outer braces make it one group.
    result = "{" + BalanceBraces(ScriptOutput) + "}";
  } catch (const kor::EActiveScript& e) {
    // A script error is not raised further; its message becomes the field's result instead.
    result = e.what();
  }
  ScriptOutput.clear();
}

std::string TCompatibleFieldCalculator::InstructionText(TRTFFieldReader& fieldReader) {
  // A field without an instruction gives an empty text, which ScriptFromInstruction turns into
  // empty code.
  if (!fieldReader.fldinst) return {};
  // The instruction's RTF is wrapped in braces so it reads as one group. The first NextToken
  // consumes that opening brace, then ReadGroup reads up to its match, and the reader returns the
  // plain text.
  kor::MemoryStream text("{" + fieldReader.fldinst->Rtf() + "}");
  auto tokenizer = std::make_shared<TRtfStreamtokenizer>(text, true);
  TRekursivFeltFlettar instruction(this, tokenizer);
  instruction.NextToken();  // "{"
  kor::TRef<TTextRTFReader> reader = kor::MakeRef<TTextRTFReader>();
  reader->ReadGroup(instruction);
  return reader->Text();
}

void TCompatibleFieldCalculator::ScriptFromInstruction(const std::string& language, TRTFFieldReader& fieldReader,
                                                       std::string& result) {
  const std::string text = kor::TrimText(InstructionText(fieldReader));
  std::string code;
  const size_t lf = text.find('\n');
  if (lf != std::string::npos) {
    // With a line break, everything after the first break is code, and the first line with the
    // field's words is dropped.
    code = text.substr(lf + 1);
  } else {
    // On one line the code follows the field's words and one blank: PRIVATE,
    // the signature when written ($$KC, KORHAUG), the command and SCRIPT's language.
    size_t at = 0;
    auto nextWord = [&] {
      while (at < text.size() && text[at] == ' ') ++at;
      const size_t start = at;
      while (at < text.size() && text[at] != ' ') ++at;
      return kor::UpperCase1252(text.substr(start, at - start));
    };
    // The first word (PRIVATE) is read and thrown away.
    nextWord();
    std::string word = nextWord();
    if (word == "$$KC" || word == "KORHAUG") word = nextWord();
    if (word == "SCRIPT") nextWord();
    // at stands just past the last word read, and the + 1 skips exactly one blank, so any further
    // blanks stay in the code. Example: PRIVATE SCRIPT JSCRIPT x = 1 reads PRIVATE, SCRIPT and
    // JSCRIPT, leaving x = 1. With nothing after the words, the code stays empty.
    if (at < text.size()) code = text.substr(at + 1);
  }
  // The general switches after the code (Word's \* MERGEFORMAT) are the field's.
  code.resize(kor::TrailingSwitchesStart(code));
  // Unescaping comes after the switches are cut off, so the backslashes of those switches are seen
  // as written.
  RunScript(language, UnescapeScriptText(code), result);
}

void TCompatibleFieldCalculator::SetMember(const std::string& name, const kor::Variant& value) {
  // Without a data object the value is dropped silently. A failing property set raises: FLETTINNI
  // and RunSql catch it, and the other callers here pass it on.
  if (DataObject()) kor::DispSetProperty(DataObject(), name, value);
}

void TCompatibleFieldCalculator::SetVarText(IFieldInstruction& instruction) {
  // Only an instruction that is also a token source can be read token by token; any other leaves
  // the member unset.
  auto* source = dynamic_cast<IRTFSource*>(&instruction);
  if (!source) return;
  kor::MemoryStream recorded;
  std::string name;
  bool recording = false;
  try {
    for (;;) {
      TRTFSymbolDescriptor& token = source->NextToken();
      const std::string word = token.Kind == rtWord ? token.ControlWordName() : std::string();
      // Spaces, CR, LF, \par and \line all count as the blank that ends the member's name.
      const bool blank = (token.Kind == rtChar && (token.CharCode == ' ' || token.CharCode == '\r' ||
                                                   token.CharCode == '\n')) ||
                         word == "par" || word == "line";
      const bool quote = word == "lquote" || word == "rquote" || word == "ldblquote" || word == "rdblquote";
      // A \bin word is written with its bytes.
      if (recording) {
        // Once the name has ended, every token goes into the value, blanks and quote words
        // included.
        WriteToken(token, recorded);
        continue;
      }
      // The member's name: its characters are not recorded, its formatting is.
      if (blank) {
        // Blanks before any name character are skipped, and the first blank after one starts the
        // value without being recorded itself. Example: the tokens \b, N, a, v, n, blank, x give
        // member Navn with \b and x recorded.
        if (!name.empty()) recording = true;
      } else if (token.Kind == rtChar) {
        name += static_cast<char>(token.CharCode & 0xFF);
      } else if (!quote) {
        // Quote words in front of the value are dropped; other control words are kept as the
        // value's formatting.
        WriteToken(token, recorded);
      }
    }
  } catch (const ERtfSourceEnded&) {
    // The end of the instruction ends the value.
  }
  if (name.empty()) return;
  // The recorded tokens get an \rtf1 lead so the member holds the value as RTF.
  SetMember(name, kor::Variant("\\rtf1 " + recorded.Data()));
}

// Returns false only for a command it does not know, leaving that command to the caller; every
// known command returns true, even when it does nothing.
bool TCompatibleFieldCalculator::PrivateCommand(const std::string& command, IFieldInstruction& instruction,
                                                TRTFFieldReader& fieldReader) {
  std::string word, text;
  if (command == "DBFMT") {
    for (const std::string& line : instruction.GetSwitches()) {
      // Only switches that start with a digit count, and the format is the text from the third
      // character on, after the digit and one separator. A 0 makes EnsureColumns raise, which is
      // logged, so only columns 1 to 9 can get a format here.
      if (line.size() < 2 || line[0] < '0' || line[0] > '9') continue;
      try {
        (*DbColumns)[static_cast<size_t>(EnsureColumns(*DbColumns, line[0] - '0'))].Format = line.substr(2);
      } catch (const std::exception& e) {
        kor::Log(std::string("PRIVATE DBFMT: ") + e.what());
      }
    }
  } else if (command == "DBCOL") {
    DefineColumn(instruction);
  } else if (command == "FMTS" || command == "REM" || command == "USEPAGESIZE") {
    // Recognised; nothing to do in a conversion.
  } else if (command == "DATA" || command == "SQL") {
    CollectRest(instruction, false, false);
    // The statement is the \S switch's value; CollectRest's text is not used.
    RunSql(instruction.SwitchValue('S'));
  } else if (command == "FLETTINNI") {
    // The first two words are skipped; the words after them are read as pairs of name and value.
    NextPlainWord(instruction, word);
    NextPlainWord(instruction, word);
    std::string name;
    while (NextPlainWord(instruction, name)) {
      std::string value;
      NextPlainWord(instruction, value);
      try {
        SetMember(name, kor::Variant(value));
      } catch (const std::exception& e) {
        // A member that fails is logged and the remaining pairs still go on.
        kor::Log("PRIVATE FLETTINNI " + name + ": " + e.what());
      }
    }
  } else if (command == "INCLUDETEXT") {
    bool first = true;
    while (NextPlainWord(instruction, word)) {
      // Every word is a file to include; only the first call gets first set.
      IncludeText(word, instruction, text, first, fieldReader);
      first = false;
    }
  } else if (command == "INCLUDEPICTURE") {
    // Only the first word is taken as the picture file.
    if (NextPlainWord(instruction, word)) IncludePicture(word, fieldReader);
  } else if (command == "SET") {
    if (!NextPlainWord(instruction, word)) return true;
    SetMember(word, kor::Variant(CollectRest(instruction, true, false)));
  } else if (command == "IFBLANK") {
    // With no name or no data object, nothing after the command is read.
    if (!NextPlainWord(instruction, word) || !DataObject()) return true;
    kor::Variant current;
    try {
      kor::DispGetProperty(DataObject(), word, current);
    } catch (const std::exception&) {
      // A member that cannot be read counts as blank.
      current.Clear();
    }
    if (current.IsEmptyOrNull() || (current.IsText() && current.ToString().empty()))
      SetMember(word, kor::Variant(CollectRest(instruction, true, false)));
  } else if (command == "VARTEXT") {
    SetVarText(instruction);
  } else if (command == "PCALC") {
    ScriptFromInstruction("PCALC", fieldReader, text);
    // RunScript runs only JSCRIPT and VBSCRIPT, so here the instruction text is read but no code
    // runs; the field's result is then emptied.
    if (fieldReader.fldrslt) fieldReader.fldrslt->SetRtf("");
  } else if (command == "SCRIPT") {
    NextPlainWord(instruction, word);
    // Permission is checked before the instruction text is read, here and in the branch below.
    if (!AllowScripts) throw kor::EKorError("Skript er ikke tillatt i denne konverteringen");
    ScriptFromInstruction(word, fieldReader, text);
    WriteResult(instruction, fieldReader, text);
  } else if (command == "JSCRIPT" || command == "VBSCRIPT") {
    if (!AllowScripts) throw kor::EKorError("Skript er ikke tillatt i denne konverteringen");
    ScriptFromInstruction(command, fieldReader, text);
    WriteResult(instruction, fieldReader, text);
  } else {
    return false;
  }
  return true;
}

void TCompatibleFieldCalculator::DefineColumn(IFieldInstruction& instruction) {
  try {
    TDbColumns& columns = *DbColumns;
    std::string c = instruction.SwitchValue('C');
    // Without \C the column number is the table's size, which is the next free number: 1 for an
    // empty table, and 3 when columns 1 and 2 exist (size 3).
    const int32_t n = c.empty() ? (columns.empty() ? 1 : static_cast<int32_t>(columns.size())) : WholeOrThrow(c);
    tDBColrec& column = columns[static_cast<size_t>(EnsureColumns(columns, n))];
    column.Format = ReplaceTypographicQuotes(instruction.SwitchValue('F'));
    column.Name = kor::UpperCase1252(instruction.SwitchValue('N'));
    std::string v = instruction.SwitchValue('V');
    if (v.empty()) v = "NULL";
    // An absent \V or the word NULL leaves the column's value as it was.
    if (v != "NULL") column.Value = kor::Variant(v);
    std::string o = instruction.SwitchValue('O');
    if (o.empty()) o = "0";
    // Any error is logged, such as a non-number in \C or \O or a column outside 1 to kMaxDbColumn.
    // Assignments already made stay, so a bad \O still leaves the new format and name.
    column.Ordinal = WholeOrThrow(o);
  } catch (const std::exception& e) {
    kor::Log(std::string("PRIVATE DBCOL: ") + e.what());
  }
}

void TCompatibleFieldCalculator::RunSql(const std::string& statement) {
  // Nothing runs without the caller's command and a data object to receive the values;
  // AllowDatabase is not checked here.
  if (SqlCommand.IsEmptyOrNull() || !DataObject()) return;
  try {
    kor::IDispatch* command = SqlCommand.ToDispatch();
    if (!command) return;
    // A Null value is set as the empty text.
    platform::db::QueryFirstRecord(command, statement, DataObject(),
                                   [this](const std::string& name, const kor::Variant& value) {
                                     SetMember(name, value.IsNull() ? kor::Variant(std::string()) : value);
                                   });
  } catch (const std::exception& e) {
    // A query error is logged and never raised, so the field goes on.
    kor::Log(std::string("PRIVATE SQL: ") + e.what());
  }
}

}  // namespace pagrin
