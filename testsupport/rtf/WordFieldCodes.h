#pragma once
// Field instructions as Word saves them, and what each prints: a letter
// merged and one converted by Pagrin print the same. Word writes an
// instruction in runs of its own formatting, with a blank at each end; its
// field dialog adds \* MERGEFORMAT to every field it inserts while "keep
// formatting" is ticked (as it is by default); it keeps its _GoBack
// bookmark where the last edit was, inside a field's code when that was
// edited last; and with changes tracked a deleted run stays in the file.
#include <string>
#include <utility>
#include <vector>

namespace penvik::testing {

// A run of the instruction as Word writes it.
inline std::string WordRun(const std::string& text) {
  return "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid6508420 " + text + "}";
}

// Word's bookmark of the last edit.
inline const char* const kGoBack = "{\\*\\bkmkstart _GoBack}{\\*\\bkmkend _GoBack}";

// A run that a tracked change deleted.
inline std::string DeletedRun(const std::string& text) {
  return "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\deleted\\revauthdel1\\revdttmdel1793657664\\insrsid6508420 " + text + "}";
}

// Script fields whose instruction ends in the field's general switches.
inline std::vector<std::pair<std::string, std::string>> ScriptsBeforeFieldSwitches() {
  return {
      {WordRun(" PRIVATE VBSCRIPT text.Add 7 * 6 \\\\* MERGEFORMAT "), "42"},
      {WordRun(" PRIVATE JSCRIPT text.Add(7 * 6); \\\\* MERGEFORMAT "), "42"},
      {WordRun(" PRIVATE VBSCRIPT text.Add \"kr \" & 12 \\\\* CHARFORMAT "), "kr 12"},
      {WordRun(" PRIVATE SCRIPT VBSCRIPT text.Add 5 \\\\* MERGEFORMAT "), "5"},
      {WordRun(" PRIVATE $$KC VBSCRIPT text.Add 4 \\\\*MERGEFORMAT "), "4"},
      // Over several lines, the switch on a line of its own.
      {WordRun(" PRIVATE VBSCRIPT ") + "\\par " + WordRun("x = 2") + "\\par " + WordRun("text.Add x * 3") + "\\par " +
           WordRun("\\\\* MERGEFORMAT "),
       "6"},
      // A backslash inside the code stays the code's.
      {WordRun(" PRIVATE VBSCRIPT text.Add 7\\\\2 \\\\* MERGEFORMAT "), "3"},
      {WordRun(" PRIVATE VBSCRIPT text.Add 17 \\\\ 4 \\\\* MERGEFORMAT "), "4"},
      {WordRun(" PRIVATE JSCRIPT text.Add(\"a  b\".replace(/\\\\s+/g, \"+\")); \\\\* MERGEFORMAT "), "a+b"},
      {WordRun(" PRIVATE JSCRIPT text.Add(\"x\\\\* MERGEFORMAT\".length); \\\\* MERGEFORMAT "), "14"},
  };
}

// Instructions that hold Word's _GoBack bookmark or a deleted run.
inline std::vector<std::pair<std::string, std::string>> InstructionsWithMarksOfEdits() {
  return {
      {WordRun(" = 42 ") + kGoBack + WordRun("+ 1 "), "43"},
      {WordRun(" = ") + kGoBack + WordRun("42 + 1 "), "43"},
      {WordRun(" = 2") + DeletedRun("0") + WordRun(" + 1 "), "3"},
      {WordRun(" PRIVATE VBSCRIPT ") + kGoBack + WordRun("text.Add 42 + 1 "), "43"},
      {WordRun(" PRIVATE VBSCRIPT text.Add 2") + DeletedRun("0") + WordRun(" + 1 "), "3"},
  };
}

// "=" fields whose backslashes are integer division, before and beside the
// field's own switches.
inline std::vector<std::pair<std::string, std::string>> FormulasWithBackslashes() {
  return {
      {WordRun(" = 7\\\\2 "), "3"},
      {WordRun(" = 17 \\\\ 4 "), "4"},
      {WordRun(" = 2 + 7 \\\\ 2 "), "5"},
      {WordRun(" = 120 \\\\ 12 \\\\* MERGEFORMAT "), "10"},
      {WordRun(" = 7 + 2 \\\\# \"000\" "), "009"},
      {WordRun(" = 1234,5 \\\\# \"0,00\" "), "1.235"},
  };
}

// What an "=" field prints where its formula cannot be computed.
inline const char* const kFormulaFailed = "!Formelen kunne ikke regnes ut";

// "=" fields as Word's Formula dialog writes them on a Norwegian desktop
// (";" between arguments, a decimal comma), and what each prints: computed,
// or told that it could not be, never the result the letter was saved with.
inline std::vector<std::pair<std::string, std::string>> FormulasOfWordsFormulaDialog() {
  return {
      {WordRun(" = ROUND(160140,456;2) "), "160140,46"},
      {WordRun(" = ROUND(160140,456;0) \\\\* MERGEFORMAT "), "160140"},
      {WordRun(" = SUM(1200;300;45,5) "), "1545,5"},
      {WordRun(" = SUM(1,2,3) "), "6"},
      {WordRun(" = INT(-7,8) "), "-7"},
      {WordRun(" = ABS(-12,5) "), "12,5"},
      {WordRun(" = MOD(17;5) "), "2"},
      {WordRun(" = MAX(3;9,5;4) "), "9,5"},
      {WordRun(" = MIN(3;9,5;4) "), "3"},
      {WordRun(" = IF(5>3;10;20) "), "10"},
      {WordRun(" = IF(MAX(1;2)=2;ROUND(2,345;1);0) "), "2,3"},
      {WordRun(" = MOD(5;0) "), kFormulaFailed},
      {WordRun(" = 1/0 "), kFormulaFailed},
      {WordRun(" = 3 + "), kFormulaFailed},
      // The dialog (and Ctrl+F9) writes the formula right after the "=",
      // LibreOffice too; the same field as with a blank.
      {WordRun(" =ROUND(160140,456;0) "), "160140"},
      {WordRun("=SUM(1;2)"), "3"},
      {WordRun(" =SUM(1200;300;45,5) \\\\* MERGEFORMAT "), "1545,5"},
      {WordRun(" =") + WordRun("MAX(3;9,5;4) "), "9,5"},
      {WordRun(" =2*3 "), "6"},
      {WordRun(" =(1+2)*2 "), "6"},
      {WordRun(" =-4+1 "), "-3"},
      {WordRun(" =1/0 "), kFormulaFailed},
      {WordRun(" =ROUND(;0) "), kFormulaFailed},
      // Word's power and percent inside a function, and its percent alone.
      {WordRun(" = ROUND(12000*1,0425^10;2) "), "18194,57"},
      {WordRun(" =ROUND(2^10;0) "), "1024"},
      {WordRun(" = SUM(100;10%) "), "100,1"},
      {WordRun(" = 1000 * 4,25% "), "42,5"},
      // A table's sum is not computed: no figure, never the saved one.
      {WordRun(" = SUM(ABOVE) "), kFormulaFailed},
      {WordRun(" =SUM(ABOVE) "), kFormulaFailed},
      {WordRun("=SUM(LEFT)"), kFormulaFailed},
      {WordRun(" = SUM(ABOVE) \\\\# \"0,00\" "), kFormulaFailed},
  };
}

// A field with the result the letter was saved with.
inline std::string SavedField(const std::string& instruction, const std::string& saved) {
  return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + saved + "}}";
}

// Text Word marked as a bookmark.
inline std::string Bookmark(const std::string& name, const std::string& text) {
  return "{\\*\\bkmkstart " + name + "}" + text + "{\\*\\bkmkend " + name + "}";
}

// Word's SET fields and bookmarks of the text, and the REF fields after
// them, each case with names of its own, and what each case prints: the
// text its SET or bookmark holds in this letter, never the result the
// fields were saved with (3,5 and 99).
inline std::vector<std::pair<std::string, std::string>> BookmarksSetAndReferred() {
  return {
      {SavedField(WordRun(" SET Rente ") + SavedField(WordRun(" = 17/4 "), "3,5") + WordRun(" "), "3,5") +
           SavedField(WordRun(" REF Rente "), "3,5"),
       "4,25"},
      {SavedField(WordRun(" SET Sats ") + SavedField(WordRun(" = 17/4 \\\\# 0 "), "3") + WordRun(" "), "") +
           SavedField(WordRun(" REF Sats \\\\* MERGEFORMAT "), "3,5"),
       "4"},
      {SavedField(WordRun(" SET Navn \"Kari Nordmann\" "), "Ola") + SavedField(WordRun(" REF Navn "), "Ola"),
       "Kari Nordmann"},
      // The bookmark's name alone refers to it, as in Word; names in any case.
      {SavedField("SET Belop 1200,5", "") + SavedField(WordRun(" Belop "), "99"), "1200,5"},
      {SavedField(" SET Belop2 1200,5 ", "") + SavedField(WordRun(" REF belop2 \\\\# \"0.00\" "), "99"), "1200,50"},
      {SavedField(" SET Tom \"\" ", "99") + SavedField(" REF Tom ", "3,5"), ""},
      // A bookmark of the text holds what this letter prints there, the
      // results of its fields included.
      {Bookmark("Avsnitt", "kr 1.250") + " = " + SavedField(WordRun(" REF Avsnitt "), "99"), "kr 1.250 = kr 1.250"},
      {Bookmark("Sats3", SavedField(WordRun(" = 17/4 "), "3,5")) + "/" + SavedField(WordRun(" REF sats3 \\\\h "), "3,5"),
       "4,25/4,25"},
      {Bookmark("Hele", "rente " + SavedField(WordRun(" = 2*3 "), "3,5") + " %") + ": " +
           SavedField(WordRun(" Hele "), "99"),
       "rente 6 %: rente 6 %"},
      // A REF before its bookmark, as Word shows it: the text the bookmark
      // holds. One holding a field holds nothing until the field is
      // computed, never the result saved with the REF.
      {SavedField(WordRun(" REF Senere "), "99") + " / " + Bookmark("Senere", "kr 7"), "kr 7 / kr 7"},
      {SavedField(WordRun(" Senere2 \\* MERGEFORMAT "), "99") + "|" + Bookmark("senere2", "kr 7"), "kr 7|kr 7"},
      {SavedField(WordRun(" REF Frem \\h "), "99") + ";" + Bookmark("Frem", SavedField(WordRun(" = 2*3 "), "3,5")) +
           ";" + SavedField(" REF Frem ", "99"),
       ";6;6"},
  };
}

// Script fields whose code starts on the line after the language word,
// holds Word's single curly quotes, or a field of its own.
inline std::vector<std::pair<std::string, std::string>> ScriptsAsOfficesWriteThem() {
  return {
      {"PRIVATE VBSCRIPT\\par x = 5\\par text.Add x", "5"},
      {"PRIVATE JSCRIPT\\line text.Add(6);", "6"},
      {"PRIVATE JSCRIPT text.Add(\\lquote abc\\rquote );", "abc"},
      {"PRIVATE JSCRIPT text.Add(\\'91abc\\'92 + \\'91d\\'92);", "abcd"},
      {"PRIVATE VBSCRIPT text.Add \"{\\field{\\*\\fldinst QUOTE Hei}{\\fldrslt }}\"", "Hei"},
      {"PRIVATE JSCRIPT text.Add(\"{\\field{\\*\\fldinst QUOTE 65 66}{\\fldrslt }}\");", "AB"},
      {"PRIVATE VBSCRIPT text.Add {\\field{\\*\\fldinst = 2 + 3}{\\fldrslt }} * 2", "10"},
  };
}

// Unicode letters in instructions: \uN with its substitutes, with \uc2
// (two of them, as a letter of a double-byte font has) in a run of its
// own. What each prints is in Windows-1252.
inline std::vector<std::pair<std::string, std::string>> UnicodeLettersInInstructions() {
  const std::string euro = WordRun("\\uc2\\u8364\\'80\\'80");
  return {
      {WordRun(" = 5 \\\\# \"") + euro + WordRun(" 0\" "), "\x80 5"},
      {WordRun(" IF \"") + euro + WordRun("\" = \"\\'80\" ja nei "), "ja"},
      {WordRun(" IF 1 > 0 \"") + euro + WordRun(" 5\" \"\" \\\\* MERGEFORMAT "), "\x80 5"},
      {WordRun(" IF 1 > 0 \"\\u171\\'ab202932,98\\u187\\'bb\" \"\" "), "\xAB" "202932,98\xBB"},
      {WordRun(" PRIVATE VBSCRIPT text.Add \"") + euro + WordRun(" 5\" "), "\x80 5"},
      // A writer's "?" stand-in is no part of the text either.
      {WordRun(" PRIVATE JSCRIPT text.Add(\"\\u8364? 5\"); "), "\x80 5"},
  };
}

// Merge values the letters below print with.
inline std::vector<std::pair<std::string, std::string>> MergeCommandLetterValues() {
  return {{"Fornavn", "\xC5se"}, {"Bel\xF8p", "12"}, {"Alder", "42"}};
}

// Unicode letters as LibreOffice writes them (\u229\'e5: the letter and
// the byte readers without Unicode print instead) and as other writers do
// (\uc0: no stand-in; \uc2: two), and runs a tracked change deleted,
// before, after and inside the merge language's blocks that are left out
// or kept, in @IF conditions, merge field names, @SET and comments. Each
// is the text of one paragraph, beside what it prints (Windows-1252).
inline std::vector<std::pair<std::string, std::string>> LettersAroundMergeCommands() {
  return {
      {"@IF(1=2) @BEGINhver m\\u229\\'e5ned @ENDDu tar ut", "Du tar ut"},
      {"f\\u248\\'f8r @IF(1=2) @BEGINx@END\\u229\\'e5r", "f\xF8r \xE5r"},
      {"@IF(1=1) @BEGINm\\u229\\'e5ned@ELSEhvert \\u229\\'e5r@END, Du", "m\xE5ned, Du"},
      {"@IF(1=2) @BEGINja@ELSEm\\u229\\'e5ned@END", "m\xE5ned"},
      {"@IF(\\{Fornavn\\} = \\u197\\'c5se) @BEGINja@ELSEnei@END", "ja"},
      {"@IF(\\u248\\'f8 = \\u229\\'e5) @BEGINja@ELSEnei@END", "nei"},
      {"\\{Bel\\u248\\'f8p\\} kr", "12 kr"},
      {"@SET(By = Troms\\u248\\'f8)\\{By\\}", "Troms\xF8"},
      {"@\\\\ hver m\\u229\\'e5ned \\\\Du", "Du"},
      {"@IF(1=2) @BEGIN\\u-3913\\'b7 punkt @ENDDu", "Du"},
      {"{\\uc0 @IF(1=2) @BEGINm\\u229 ned @END}Du tar ut", "Du tar ut"},
      {"{\\uc0 m\\u229 ned}", "m\xE5ned"},
      {"{\\uc2 @IF(1=2) @BEGIN\\u8364\\'80\\'80 5 @END}Du", "Du"},
      {"{\\uc2 @IF(\\{Fornavn\\} = \\u197\\'c5\\'c5se) @BEGINja@ELSEnei@END}", "ja"},
      {"{\\uc2\\u8364\\'80\\'80 5}", "\x80 5"},
      // LibreOffice's non-breaking blank and hyphens are characters too.
      {"2026@IF(1=2) @BEGIN, rente 5\\~%, \\_1, x\\-y@END.", "2026."},
      // Deleted runs are no part of a command, a condition or a name.
      {"@IF(\\{Alder\\}" + DeletedRun(" > 0") + "{\\revised  > 50}) @BEGINstor@ELSEliten@END", "liten"},
      {"@SET(Sats = " + DeletedRun("3,5") + "{\\revised 4,25})Sats: \\{Sats\\}", "Sats: 4,25"},
      {"@IF(1=1) @BEGINja" + DeletedRun("@END") + "{\\revised @END}, slutt", "ja, slutt"},
      {"\\{For" + DeletedRun("x") + "navn\\}", "\xC5se"},
      {DeletedRun("@IF(1=2) @BEGIN") + "tekst" + DeletedRun("@END"), "tekst"},
      {"{\\deleted x\\plain @IF(1=1) @BEGINja@END}", "ja"},
      {"@IF(1=1) @BEGINm" + DeletedRun("\\u248\\'f8") + "\\u229\\'e5ned@END", "m\xE5ned"},
  };
}

}  // namespace penvik::testing
