// VBScript on the script site: expressions and scripts with the results
// VBScript gives, in the Norwegian locale, errors with their line and
// position, and the budgets and refusals every script runs under.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "library/dates/Clock.h"
#include "library/script/ScriptEngine.h"
#include "library/script/ScriptHost.h"
#include "library/script/ScriptText.h"
#include "testsupport/sys/DesktopLocale.h"

using namespace kor;

namespace {

// The "text" object of templates: what scripts add is kept here as RTF.
class TTestText : public TScriptTextObject {
  KOR_CLASS(TTestText, TScriptTextObject)
 public:
  // Collects every RTF fragment the script adds; Run clears it before each script, so a result is
  // only that script's output.
  std::string output;

 protected:
  // Arial gets font index 0 and any other name 1; a script can also pass a number, as one Scripts
  // case passes 3.
  int32_t FontIndex(const std::string& name) override { return name == "Arial" ? 0 : 1; }
  // Text is returned unescaped, so the expected RTF in the tables matches what the script passed.
  std::string EscapeText(const std::string& text) const override { return text; }
  void AppendOutput(const std::string& rtf) override { output += rtf; }
};
KOR_PUBLISH(TTestText) {}

class VBScript : public ::testing::Test {
 protected:
  // The fixed clock makes Date and Now give one instant for the whole fixture, so the date cases
  // have fixed answers. ScriptCreate fills script_ and returns the site whose budgets, error hook
  // and last error the tests use.
  VBScript() : clock_(2026, 12, 16, 14, 30, 5) {
    site_ = &ScriptCreate(script_);
    // A fresh dispatch list per fixture; the Scripts test replaces it after each reset.
    data_ = MakeRef<TListDispatch>();
    data_->SetProperty("Kunde", Variant("Kari Nordmann"));
    // Belop is text with a decimal comma, so arithmetic on it checks the locale-aware conversion
    // from text to number: doubled, it gives 2469.
    data_->SetProperty("Belop", Variant("1234,5"));
    data_->SetProperty("Antall", Variant(int32_t{3}));
    text_ = MakeRef<TTestText>();
    ScriptAddObject(script_, "text", text_.get(), false);
    // The data object is added under $$$$$GLOBALS with the flag true; the tables show that its
    // members then answer to bare names, while text is reached by its own name.
    ScriptAddObject(script_, "$$$$$GLOBALS", data_.get(), true);
  }

  // Returns the result of one expression as text; a script error escapes as an exception for the
  // caller to catch.
  std::string Eval(const std::string& expression) {
    Variant result;
    ScriptEvalText(script_, expression, result);
    return result.ToString();
  }
  // Runs a script; what it wrote through "text".
  std::string Run(const std::string& script) {
    text_->output.clear();
    Variant result;
    // The language is named on each call; the script's return value is discarded and only what it
    // wrote counts.
    ScriptEvaluate(script_, script, "VBScript", result);
    return text_->output;
  }
  // Returns the message of the EActiveScript thrown, or "no error" when the script runs; other
  // exception types are not caught here.
  std::string Error(const std::string& script, bool expression = false) {
    try {
      Variant result;
      // With expression set, the text is evaluated as one expression, where "=" compares;
      // otherwise it runs as a VBScript script.
      if (expression) ScriptEvalText(script_, script, result);
      else ScriptEvaluate(script_, script, "VBScript", result);
    } catch (const EActiveScript& e) {
      return e.what();
    }
    return "no error";
  }

  // Declared first, so the fixed clock is built before and destroyed after the script and the
  // objects below.
  ScopedFixedClock clock_;
  Variant script_;
  // Points at the site ScriptCreate returned for script_; the fixture never deletes it and uses it
  // to set budgets and read errors.
  TActiveScriptSite* site_;
  TRef<TListDispatch> data_;
  TRef<TTestText> text_;
};

TEST_F(VBScript, Expressions) {
  // Each pair is an expression and the text of its result in the Norwegian locale, where a
  // fraction prints with a decimal comma: 7 / 2 gives 3,5.
  const std::pair<const char*, const char*> cases[] = {
      // Operators with VBScript's precedence and types.
      {"2^3", "8"},
      {"\"a\" & \"b\"", "ab"},
      {"10 Mod 3", "1"},
      {"-2^2", "-4"},
      {"2^-1", "0,5"},
      {"2 + 3 * 4", "14"},
      {"7 / 2", "3,5"},
      {"7 \\ 2", "3"},
      {"-7 \\ 2", "-3"},
      {"-7 Mod 3", "-1"},
      {"5.5 \\ 2", "3"},  // the operands round to even first: 6 \ 2
      {"1 = 1", "True"},
      {"1 <> 1", "False"},
      {"\"b\" > \"a\"", "True"},
      {"\"B\" < \"a\"", "True"},  // binary comparison: capitals first
      {"3 > 2 And 2 > 1", "True"},
      {"Not True", "False"},
      {"5 And 3", "1"},
      {"5 Or 3", "7"},
      {"5 Xor 3", "6"},
      {"True Eqv False", "False"},
      {"False Imp True", "True"},
      {"\"1\" + 2", "3"},
      {"\"1\" & 2", "12"},
      {"\"a\" + \"b\"", "ab"},
      {"IsNull(Null + 1)", "True"},
      {"Null & \"x\"", "x"},
      {"IsEmpty(Empty)", "True"},
      {"Nothing Is Nothing", "True"},
      {"TypeName(5)", "Integer"},
      {"TypeName(32767 + 1)", "Long"},
      {"TypeName(2147483647 + 1)", "Double"},
      {"TypeName(2.5)", "Double"},
      {"TypeName(\"x\")", "String"},
      {"TypeName(Array(1))", "Variant()"},
      {"TypeName(Nothing)", "Nothing"},
      {"VarType(#12/16/2026#)", "7"},
      {"&HFF", "255"},
      {"&HFFFF", "-1"},
      // Conversions in the Norwegian locale.
      {"CStr(2.5)", "2,5"},
      {"CDbl(\"2,5\") * 2", "5"},
      {"CDbl(\"1.234,5\")", "1234,5"},
      {"CInt(2.5)", "2"},
      {"CInt(3.5)", "4"},
      {"CLng(\"-7,5\")", "-8"},
      {"CBool(\"True\")", "True"},
      {"CBool(0)", "False"},
      {"CDate(\"16.12.2026\")", "16.12.2026"},
      {"CDate(\"16.12.2026 14:30\")", "16.12.2026 14:30:00"},
      {"CDate(\"2026-12-16\")", "16.12.2026"},
      {"CDate(\"16. desember 2026\")", "16.12.2026"},
      {"IsNumeric(\"2,5\")", "True"},
      {"IsNumeric(\"abc\")", "False"},
      {"IsDate(\"16.12.2026\")", "True"},
      {"IsDate(\"31.02.2026\")", "False"},
      {"1E+20", "1E+20"},
      {"0.00001", "1E-05"},
      // Math.
      {"Round(2.5)", "2"},
      {"Round(3.5)", "4"},
      {"Round(0.125, 2)", "0,12"},
      {"Round(2.567, 2)", "2,57"},
      {"Int(-2.5)", "-3"},
      {"Fix(-2.5)", "-2"},
      {"Abs(-3)", "3"},
      {"Sgn(-0.5)", "-1"},
      {"Sqr(16)", "4"},
      {"Hex(255)", "FF"},
      {"Oct(8)", "10"},
      // Strings.
      {"Len(\"Penvik\")", "6"},
      {"Left(\"Penvik\", 3)", "Pen"},
      {"Right(\"Penvik\", 3)", "vik"},
      {"Mid(\"Penvik\", 2, 3)", "env"},
      {"UCase(\"bl\xE5\")", "BL\xC5"},
      {"Trim(\"  x  \")", "x"},
      {"InStr(\"abcabc\", \"ca\")", "3"},
      {"InStr(4, \"abcabc\", \"b\")", "5"},
      {"InStr(1, \"ABC\", \"b\", vbTextCompare)", "2"},
      {"InStrRev(\"abcabc\", \"b\")", "5"},
      {"Replace(\"a-b-c\", \"-\", \"+\")", "a+b+c"},
      {"Replace(\"a-b-c\", \"-\", \"+\", 1, 1)", "a+b-c"},
      {"Join(Split(\"a,b,c\", \",\"), \"/\")", "a/b/c"},
      {"UBound(Split(\"a,b,c\", \",\"))", "2"},
      {"UBound(Split(\"\", \",\"))", "-1"},
      {"StrComp(\"a\", \"B\", vbTextCompare)", "-1"},
      {"StrReverse(\"abc\")", "cba"},
      {"String(3, \"x\")", "xxx"},
      {"Space(2) & \"|\"", "  |"},
      {"Asc(\"A\")", "65"},
      {"Chr(229)", "\xE5"},
      {"Join(Filter(Array(\"ost\", \"brod\", \"ostekake\"), \"ost\"), \",\")", "ost,ostekake"},
      {"LBound(Array(1, 2))", "0"},
      // Dates.
      {"Date", "16.12.2026"},
      {"Now", "16.12.2026 14:30:05"},
      {"Year(Date) & \"-\" & Month(Date) & \"-\" & Day(Date)", "2026-12-16"},
      {"Hour(Now) & \":\" & Minute(Now) & \":\" & Second(Now)", "14:30:5"},
      {"DateSerial(2026, 13, 1)", "01.01.2027"},
      {"DateSerial(2026, 3, 0)", "28.02.2026"},
      {"DateAdd(\"m\", 1, #1/31/2026#)", "28.02.2026"},
      {"DateAdd(\"d\", 16, \"16.12.2026\")", "01.01.2027"},
      {"DateAdd(\"yyyy\", -1, Date)", "16.12.2025"},
      {"DateDiff(\"d\", #1/1/2026#, #3/1/2026#)", "59"},
      {"DateDiff(\"m\", #12/31/2025#, #1/1/2026#)", "1"},
      {"DateDiff(\"yyyy\", #12/31/2025#, #1/1/2026#)", "1"},
      {"DatePart(\"q\", Date)", "4"},
      {"Weekday(Date)", "4"},
      {"WeekdayName(Weekday(Date))", "onsdag"},
      {"MonthName(12)", "desember"},
      {"MonthName(1, True)", "jan"},
      {"FormatDateTime(Date, vbLongDate)", "16. desember 2026"},
      {"FormatDateTime(Date, vbShortDate)", "16.12.2026"},
      {"FormatDateTime(Now, vbShortTime)", "14:30"},
      {"TimeSerial(14, 30, 0)", "14:30:00"},
      {"DateValue(\"16.12.2026 14:30\")", "16.12.2026"},
      // Formats.
      {"FormatNumber(1234.5)", "1.234,50"},
      {"FormatNumber(1234.567, 1)", "1.234,6"},
      {"FormatNumber(-0.5, 2, 0)", "-,50"},
      {"FormatNumber(-1234.5, 0, , -1)", "(1.235)"},
      {"FormatNumber(1234.5, 2, , , 0)", "1234,50"},
      {"FormatCurrency(1234.5)", "kr 1.234,50"},
      {"FormatPercent(0.255, 1)", "25,5%"},
      // Named objects: the data's members by bare name, "text" by its own.
      {"Kunde", "Kari Nordmann"},
      {"Belop * 2", "2469"},
      {"Antall + 1", "4"},
      {"UCase(Left(Kunde, 4))", "KARI"},
      {"TypeName(text)", "TTestText"},
      {"text.Format(\"%d-%s\", 7, \"x\")", "7-x"},
      {"ScriptEngine", "VBScript"},
      {"GetLocale", "1044"},
  };
  // A throwing case is recorded as a failure with its message and the loop goes on, so one bad
  // case does not hide the rest.
  for (const auto& [expression, expected] : cases) {
    try {
      EXPECT_EQ(Eval(expression), expected) << expression;
    } catch (const std::exception& e) {
      ADD_FAILURE() << expression << ": " << e.what();
    }
  }
}

TEST_F(VBScript, Scripts) {
  // Each pair is a script and the RTF it writes through text: every Add gives one braced group,
  // with a style letter or font index as a control word before the text.
  const std::pair<const char*, const char*> cases[] = {
      {"text.Add \"fet\", \"b\"", "{\\b fet}"},
      {"text.Add \"Sum\", \"b\", 3", "{\\f3 \\b Sum}"},
      {"Call text.Add(\"kursiv\", \"i\")", "{\\i kursiv}"},
      {"text.Add(\"alene\")", "{alene}"},  // one argument in parentheses is its value
      {"text.AddFormat \"%s: %.2f\", Kunde, CDbl(Belop)", "{Kari Nordmann: 1234,50}"},
      {"Dim a, b: a = 1: b = 2: text.Add a + b", "{3}"},
      {"Const Navn = \"Ola\"\ntext.Add Navn & \"!\"", "{Ola!}"},
      {"x = 5\nIf x > 3 Then\n  text.Add \"stor\"\nElseIf x > 1 Then\n  text.Add \"middels\"\nElse\n  text.Add \"liten\"\nEnd If",
       "{stor}"},
      {"If 1 > 2 Then text.Add \"ja\" Else text.Add \"nei\"", "{nei}"},
      {"If True Then text.Add \"a\": text.Add \"b\"", "{a}{b}"},
      {"Select Case 5\nCase 1, 2\n  text.Add \"a\"\nCase 3 To 6\n  text.Add \"b\"\nCase Else\n  text.Add \"c\"\nEnd Select",
       "{b}"},
      {"Select Case \"b\"\nCase Is < \"m\": text.Add \"tidlig\"\nCase Else: text.Add \"sent\"\nEnd Select", "{tidlig}"},
      {"For i = 1 To 10 Step 3: s = s & i & \",\": Next: text.Add s", "{1,4,7,10,}"},
      {"For i = 3 To 1 Step -1\n  text.Add i\nNext i", "{3}{2}{1}"},
      {"For i = 1 To 0: text.Add \"aldri\": Next", ""},
      {"For Each e In Array(\"a\", \"b\")\n  text.Add UCase(e)\nNext", "{A}{B}"},
      {"Do While n < 3: n = n + 1: Loop: text.Add n", "{3}"},
      {"n = 10\nDo\n  n = n + 1\nLoop While n < 3\ntext.Add n", "{11}"},
      {"Do Until n >= 2: n = n + 1: Loop: text.Add n", "{2}"},
      {"Do: n = n + 1: If n = 4 Then Exit Do\nLoop: text.Add n", "{4}"},
      {"While m < 2\n  m = m + 1\nWend\ntext.Add m", "{2}"},
      {"For i = 1 To 10\n  If i = 3 Then Exit For\nNext\ntext.Add i", "{3}"},
      {"Dim t(2)\nt(0) = \"x\": t(2) = \"z\"\ntext.Add Join(t, \"-\") & UBound(t)", "{x--z2}"},
      {"Dim d()\nReDim d(1)\nd(1) = \"b\"\nReDim Preserve d(2)\nd(2) = \"c\"\ntext.Add Join(d, \",\")", "{,b,c}"},
      {"Dim m(1, 2)\nm(1, 2) = 7\ntext.Add m(1, 2) & \" \" & UBound(m, 2)", "{7 2}"},
      {"Dim a, b\na = Array(1, 2)\nb = a\nb(0) = 9\ntext.Add a(0)", "{1}"},  // arrays are values
      {"Dim e(1): e(0) = 1: Erase e: text.Add IsEmpty(e(0))", "{True}"},
      {"Function Dobbel(n)\n  Dobbel = n * 2\nEnd Function\ntext.Add Dobbel(21)", "{42}"},
      {"Function Fak(n)\n  If n <= 1 Then\n    Fak = 1\n  Else\n    Fak = n * Fak(n - 1)\n  End If\nEnd Function\ntext.Add Fak(10)",
       "{3628800}"},
      {"Sub Skriv(t)\n  text.Add t, \"b\"\nEnd Sub\nSkriv \"hei\"\nCall Skriv(\"du\")", "{\\b hei}{\\b du}"},
      {"Sub Endre(ByRef p, ByVal q)\n  p = p + 1: q = q + 1\nEnd Sub\nDim u, w\nu = 1: w = 1\nEndre u, w\ntext.Add u & \"/\" & w",
       "{2/1}"},
      {"Sub Endre(p)\n  p = \"ny\"\nEnd Sub\nDim v(1)\nEndre v(1)\ntext.Add v(1)", "{ny}"},
      {"Sub Tidlig()\n  text.Add \"a\"\n  Exit Sub\n  text.Add \"b\"\nEnd Sub\nTidlig", "{a}"},
      {"Function Teller()\n  Dim n\n  n = n + 1\n  Teller = n\nEnd Function\ntext.Add Teller() & Teller()", "{11}"},
      {"lang = \"en \" & _\n  \"linje\"\ntext.Add lang", "{en linje}"},
      {"' en kommentar\ntext.Add \"a\" ' og en til\nRem den siste\n", "{a}"},
      {"With text\n  .Add \"med\"\n  .Add .Format(\"%d\", 5)\nEnd With", "{med}{5}"},
      {"Set t = text\nt.Add \"satt\"\ntext.Add t Is text", "{satt}{True}"},
      {"On Error Resume Next\nx = 1 / 0\ntext.Add Err.Number & \" \" & Err.Description\nOn Error GoTo 0\ntext.Add Err.Number",
       "{11 Divisjon med null (Division by zero)}{0}"},
      {"On Error Resume Next\nErr.Raise 1001, \"meg\", \"Egen feil\"\ntext.Add Err.Number & Err.Source & Err.Description",
       "{1001megEgen feil}"},
      {"On Error Resume Next\nSet o = CreateObject(\"Scripting.FileSystemObject\")\ntext.Add Err.Number\ntext.Add IsEmpty(o)",
       "{429}{True}"},
      // A name nobody declared is the data's: its members are written.
      {"Kunde = \"Ola\": n = 7\ntext.Add Kunde & n", "{Ola7}"},
      {"ExecuteGlobal \"Function Ny(): Ny = 5: End Function\"\ntext.Add Ny() + Eval(\"2 * 3\")", "{11}"},
  };
  // A script that throws counts as one failed case; the reset below runs after every case either
  // way.
  for (const auto& [script, expected] : cases) {
    try {
      EXPECT_EQ(Run(script), expected) << script;
    } catch (const std::exception& e) {
      ADD_FAILURE() << script << "\n-> " << e.what();
    }
    // The site is reset after each case so variables, functions and constants do not leak into the
    // next script. The reset also drops the added objects, so both are added again, with a fresh
    // data object holding only Kunde and Belop.
    ScriptReset(script_);
    data_ = MakeRef<TListDispatch>();
    data_->SetProperty("Kunde", Variant("Kari Nordmann"));
    data_->SetProperty("Belop", Variant("1234,5"));
    ScriptAddObject(script_, "text", text_.get(), false);
    ScriptAddObject(script_, "$$$$$GLOBALS", data_.get(), true);
  }
}

// On a Norwegian desktop Qt gives the process the desktop's LC_NUMERIC, in
// which the C library reads "1.5" as 1; a letter's "= 1,5 * 2" (written
// to the script as 1.5) printed 2 and a value with øre lost its decimals.
// Literals read and figures written are VBScript's own whatever the locale.
TEST_F(VBScript, FiguresAreTheSameOnANorwegianDesktop) {
  const penvik::testing::NorwegianDesktopLocale desktop;
  // Without the locale the condition cannot be reproduced, so the test fails with a hint instead
  // of passing under the C locale.
  ASSERT_TRUE(desktop.Made()) << "no locale " << penvik::testing::kNorwegianDesktopLocale << ": run scripts/install-deps";
  // Literals with a point or an exponent must read as they do under the C locale; for example
  // 15E-1 is one and a half and prints with the comma.
  const std::pair<const char*, const char*> expressions[] = {
      {"1.5 * 2", "3"},
      {"0.5 * 100", "50"},
      {"1234.50 * 2", "2469"},
      {"2.5E+2", "250"},
      {"15E-1", "1,5"},
      {"TypeName(1.5)", "Double"},
      {"CDbl(\"2,5\") * 2", "5"},
      {"Belop * 2", "2469"},
      {"0.00001", "1E-05"},
      {"FormatNumber(1234.5)", "1.234,50"},
  };
  for (const auto& [expression, expected] : expressions) {
    try {
      EXPECT_EQ(Eval(expression), expected) << expression;
    } catch (const std::exception& e) {
      ADD_FAILURE() << expression << ": " << e.what();
    }
  }
  // AddFormat's %.2f must follow the same rule: 0.25 times 5 is 1.25, written with the comma as
  // 1,25.
  EXPECT_EQ(Run("Dim x: x = 0.25\ntext.AddFormat \"%.2f\", x * 5"), "{1,25}");
}

// What one script defines stays for the next on the same site, and the host
// reads the script's globals by name; an expression alone gives its value.
TEST_F(VBScript, GlobalsStayBetweenEvaluations) {
  // Run defines both in one script; Pluss reads total at call time, so 40 + 2 gives 42.
  Run("Dim total\ntotal = 40\nFunction Pluss(n)\n  Pluss = total + n\nEnd Function");
  EXPECT_EQ(Eval("Pluss(2)"), "42");
  Variant value;
  // VarGetPath reads the script's global from the host side by its name.
  VarGetPath(script_, "total", value);
  EXPECT_EQ(value.ToInt32(), 40);
  ScriptEvaluate(script_, "2 + total", "VBScript", value);  // no statement: an expression
  EXPECT_EQ(value.ToInt32(), 42);
  // An expression's evaluation ("=" fields) compares with "="; a script's
  // (VBSCRIPT fields) reads a statement where one fits, and assigns.
  EXPECT_EQ(Eval("total = 40"), "True");
  // Same text as the Eval above, but through ScriptEvaluate with a language, so it runs as a
  // statement and total becomes 41.
  ScriptEvaluate(script_, "total = 41", "VBScript", value);
  EXPECT_EQ(Eval("total"), "41");
  // Run assigns 3 and writes it, and the comparison after it confirms the assignment.
  Run("total = 3: text.Add total");
  EXPECT_EQ(Eval("total = 3"), "True");
  // Option Explicit refuses names nobody declared (the data answers every name, so without it).
  ScriptReset(script_);
  ScriptAddObject(script_, "text", text_.get(), false);
  // The expected message names b and not a, since a was declared by Dim.
  EXPECT_NE(Error("Option Explicit\nDim a\nb = 1").find("Variabelen er ikke definert (Variable is undefined): 'b'"),
            std::string::npos);
}

TEST_F(VBScript, ErrorsNameTheirLineAndPosition) {
  int32_t reportedLine = -1, reportedPos = -1;
  std::string reportedSource;
  // The hook receives the line, position and source line of each error; the lambda keeps them to
  // compare with what the site stores.
  site_->OnError = [&](TActiveScriptSite&, int32_t line, int32_t pos, const std::string& source,
                       const std::string&) {
    reportedLine = line;
    reportedPos = pos;
    reportedSource = source;
  };
  // expression chooses ScriptEvalText over ScriptEvaluate, and message is the whole what() text.
  // Positions count from 1: in "y = (2" the missing ")" is reported at 7, just past the end, and
  // an indented statement at 3. An error inside a function reports the function's line, not the
  // line of the call.
  const struct {
    const char* script;
    bool expression;
    const char* message;
  } cases[] = {
      {"1 +", true, "Scriptfeil: Forventet uttrykk (Expected expression) i linje 1 pos. 4"},
      {"x = 1\ny = (2", false, "Scriptfeil: Forventet ')' (Expected ')') i linje 2 pos. 7"},
      {"If x Then\n  y = 1\n", false, "Scriptfeil: Forventet 'End' (Expected 'End') i linje 3 pos. 1"},
      {"text.Add \"a\"\ntext.Add(\"a\", \"b\") : x = 1", false,
       "Scriptfeil: Parenteser kan ikke brukes n\xE5r en Sub kalles (Cannot use parentheses when calling a Sub) i linje 2 pos. 1"},
      {"s = \"uten slutt", false, "Scriptfeil: Tekstkonstanten slutter ikke (Unterminated string constant) i linje 1 pos. 5"},
      {"x = 1\n  y = 1 / 0", false, "Scriptfeil: Divisjon med null (Division by zero) i linje 2 pos. 3"},
      {"Dim a(2)\na(3) = 1", false, "Scriptfeil: Indeksen er utenfor omr\xE5" "det (Subscript out of range) i linje 2 pos. 1"},
      {"x = \"a\" * 2", false, "Scriptfeil: Typene passer ikke sammen (Type mismatch) i linje 1 pos. 1"},
      {"Sub S(a)\nEnd Sub\nS 1, 2", false,
       "Scriptfeil: Feil antall argumenter eller ugyldig egenskapstilordning (Wrong number of arguments or invalid property "
       "assignment): 'S' i linje 3 pos. 1"},
      {"Function F()\n  F = 1 / 0\nEnd Function\nx = F()", false,
       "Scriptfeil: Divisjon med null (Division by zero) i linje 2 pos. 3"},
      {"text.Mangler 1", false,
       "Scriptfeil: Objektet st\xF8tter ikke denne egenskapen eller metoden (Object doesn't support this property or "
       "method): 'Mangler' i linje 1 pos. 1"},
      {"Err.Raise 513, , \"Min egen\"", false, "Scriptfeil: Min egen i linje 1 pos. 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Error(c.script, c.expression), c.message) << c.script;
    // LastError is the message without the 12 characters of its leading "Scriptfeil: " prefix.
    EXPECT_EQ(site_->LastError, std::string(c.message).substr(12)) << c.script;
    // The hook's line and position must equal the site's fields for the same error.
    EXPECT_EQ(reportedLine, site_->ErrorLine);
    EXPECT_EQ(reportedPos, site_->ErrorPos);
  }
  // The source reported is the failing line as written, trailing comment included, not the whole
  // script.
  Error("Dim v\nv = 1\nw = 1 / 0 ' her");
  EXPECT_EQ(reportedSource, "w = 1 / 0 ' her");
}

// No file, process, network or window: objects are not created and nothing waits for the user.
TEST_F(VBScript, RefusesObjectsFilesAndDialogs) {
  // Each script reaches for an object, file, dialog or class, and every one must fail as a script
  // error whose message starts with the engine's prefix.
  for (const char* script : {"Set f = CreateObject(\"Scripting.FileSystemObject\")",
                             "Set w = CreateObject(\"WScript.Shell\")", "Set x = GetObject(\"winmgmts:\")",
                             "MsgBox \"hei\"", "x = InputBox(\"navn\")", "Set p = LoadPicture(\"/etc/passwd\")",
                             "Set c = New RegExp", "Class K\nEnd Class"}) {
    const std::string error = Error(script);
    // rfind from position 0 checks a prefix, since it can match only at the start.
    EXPECT_EQ(error.rfind("Scriptfeil: ", 0), 0u) << script << ": " << error;
  }
  // The refusal of CreateObject names the class it was asked for.
  EXPECT_NE(Error("Set f = CreateObject(\"Scripting.FileSystemObject\")")
                .find("(ActiveX component can't create object): 'Scripting.FileSystemObject'"),
            std::string::npos);
}

TEST_F(VBScript, BudgetsStopRunawayScripts) {
  // An empty Do loop never ends by itself, so only the 50 ms budget can stop it.
  site_->TimeBudgetMs = 50;
  const auto start = std::chrono::steady_clock::now();
  const std::string stopped = Error("Do\nLoop");
  EXPECT_EQ(stopped.rfind("Scriptfeil: Skriptet ble stoppet etter ", 0), 0u) << stopped;
  EXPECT_NE(stopped.find(" ms) i linje 0 pos. 0"), std::string::npos) << stopped;
  // The wall time must stay under five seconds, a hundred times the budget.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(ScriptIsEmpty(script_)) << "a stopped evaluation keeps its engine";
  // The time the script really ran: the budget, or a little more.
  const std::string wend = Error("While True: x = x + 1: Wend");
  const size_t at = wend.find("stoppet etter ");
  ASSERT_NE(at, std::string::npos) << wend;
  // "stoppet etter " is 14 characters, so the milliseconds start at at + 14; stoi stops at the
  // first non-digit.
  const int ran = std::stoi(wend.substr(at + 14));
  // The run may overshoot the budget; any figure from 50 up to under 5000 ms passes.
  EXPECT_TRUE(ran >= 50 && ran < 5000) << wend;
  // The time budget is raised to a minute so the endless recursion hits the stack limit first.
  site_->TimeBudgetMs = 60000;
  EXPECT_NE(Error("Function R(n)\n  R = R(n + 1)\nEnd Function\nx = R(1)").find("(Out of stack space)"),
            std::string::npos);
  // With a 4 MB budget, each script below goes past it: a string doubled without end, an array
  // sized a hundred million, an array growing with million-character strings, and a hundred
  // million spaces. Each error must name the 4 MB.
  site_->MemoryBudgetMb = 4;
  for (const char* hungry : {"s = \"x\"\nDo\n  s = s & s\nLoop", "Dim a()\nReDim a(100000000)",
                             "s = String(1000000, \"x\")\nDim a()\nFor i = 0 To 100\n  ReDim Preserve a(i)\n  a(i) = s & i\nNext",
                             "x = Space(100000000)"}) {
    const std::string error = Error(hungry);
    EXPECT_NE(error.find("4 MB"), std::string::npos) << hungry << ": " << error;
  }
  EXPECT_EQ(Eval("1 + 1"), "2") << "the engine goes on";
}


// Results as VBScript 5 documents them, where the engine gave others: a
// week by the system's (Norway's) rule, overflows and invalid calls as
// errors, the date 0 as a time, the line a stray word stands on, and the
// host's own errors in Norwegian.
TEST_F(VBScript, DocumentedResultsAndErrors) {
  // Each pair is an expression with its documented value; where CDate gets no whole day, 0 or 0.5,
  // it prints only a time.
  const std::pair<const char*, const char*> values[] = {
      {"DatePart(\"ww\", #1/1/2027#, vbUseSystemDayOfWeek, vbUseSystem)", "53"},
      {"DatePart(\"ww\", #1/4/2027#, 0, 0)", "1"},
      {"DatePart(\"ww\", #12/31/2026#, 0, 0)", "53"},
      {"DatePart(\"ww\", #1/1/2027#)", "1"},  // VBScript's own default: Sunday and 1 January
      {"CStr(CDate(0))", "00:00:00"},
      {"CStr(CDate(0.5))", "12:00:00"},
      {"CStr(CDate(1))", "31.12.1899"},
      {"Round(1.7E+308, 1)", "1,7E+308"},
      {"Round(-1.7E+308)", "-1,7E+308"},
      {"Round(2.5)", "2"},
      {"2147483647 \\ 1", "2147483647"},
      {"-2147483647 \\ -1", "2147483647"},
      {"#12/30/9999# + 1", "31.12.9999"},
      {"UBound(Array())", "-1"},
      {"LBound(Array())", "0"},
  };
  // No try here: an exception escaping a case ends the test rather than only that case.
  for (const auto& [expression, expected] : values) EXPECT_EQ(Eval(expression), expected) << expression;
  // Each must fail with Overflow: the smallest Long divided by -1, and dates pushed past either
  // end of the date range.
  const std::pair<const char*, const char*> errors[] = {
      {"-2147483648 \\ -1", "(Overflow)"},
      {"#12/31/9999# + 1", "(Overflow)"},
      {"#1/1/100# - 1", "(Overflow)"},
      {"Now + 1E+300", "(Overflow)"},
  };
  for (const auto& [expression, expected] : errors)
    EXPECT_NE(Error(expression, true).find(expected), std::string::npos) << expression << ": " << Error(expression, true);
  const std::pair<const char*, const char*> scripts[] = {
      {"Err.Raise 0", "(Invalid procedure call or argument) i linje 1"},
      {"Dim a(4294967296)", "(Expected integer constant) i linje 1"},
      {"Dim a(2147483648)", "(Expected integer constant) i linje 1"},
      // A dynamic array before its first ReDim, or after Erase, has no bounds to give.
      {"Dim tom()\nx = UBound(tom)", "(Subscript out of range) i linje 2"},
      {"Dim tom2()\nx = LBound(tom2, 1)", "(Subscript out of range) i linje 2"},
      {"Dim slettet()\nReDim slettet(2)\nErase slettet\nx = UBound(slettet)", "(Subscript out of range) i linje 4"},
      {"Sub Grense(b)\n  x = UBound(b)\nEnd Sub\nDim sendt()\nGrense sendt", "(Subscript out of range) i linje 2"},
      {"Sub Lokal()\n  Dim l()\n  x = UBound(l)\nEnd Sub\nLokal", "(Subscript out of range) i linje 3"},
      {"x = 1\ny = 2\nNext", "i linje 3"},
      {"x = 1\ny = 2\nLoop", "i linje 3"},
      {"x = 1\ny = 2\nElse", "i linje 3"},
      {"x = 1\ny = 2\nEnd Sub", "i linje 3"},
      {"x = 1\ny = 2\nIf x Then Then", "i linje 3"},
      {"text.Add text.Format(\"%s%s%s\", 1)", "Formatet '%s%s%s' er ugyldig eller passer ikke til argumentene"},
  };
  for (const auto& [script, expected] : scripts)
    EXPECT_NE(Error(script).find(expected), std::string::npos) << script << ": " << Error(script);
  // Once given bounds again, or another array, the variable has them.
  EXPECT_EQ(Run("Dim z()\nReDim z(2)\nErase z\nReDim z(1)\ntext.Add UBound(z)"), "{1}");
  // q = Array() gives an empty array with upper bound -1, rather than one without bounds.
  EXPECT_EQ(Run("Dim q()\nq = Array()\ntext.Add UBound(q)"), "{-1}");
  // ReDim Preserve on an array never sized gives it its bounds, as a plain ReDim would.
  EXPECT_EQ(Run("Dim k()\nReDim Preserve k(1, 2)\ntext.Add UBound(k, 2)"), "{2}");
  // A text and a number both held in variables: the number is the lesser. Where
  // one side is written in the script (a literal, a constant) the text is read
  // as a number.
  const std::pair<const char*, const char*> comparisons[] = {
      {"s1 = \"1\": n1 = 1: text.Add (s1 = n1) & (n1 = s1) & (s1 <> n1)", "{FalseFalseTrue}"},
      {"s1 = \"5\": n1 = 10: text.Add (s1 < n1) & (n1 < s1) & (s1 > n1)", "{FalseTrueTrue}"},
      {"s1 = \"-3\": n1 = 0: text.Add (s1 < n1) & (s1 >= n1)", "{FalseTrue}"},
      {"s1 = \"1\": text.Add (s1 = 1) & (1 = s1) & (s1 = (1)) & (s1 < -0.5 + 2)", "{TrueTrueTrueTrue}"},
      {"n1 = 1: text.Add (n1 = \"1\") & (\"1\" = n1) & (n1 = (\"1\"))", "{TrueTrueTrue}"},
      {"Const eins = 1\ns1 = \"1\"\ntext.Add (s1 = eins)", "{True}"},
      {"s1 = \"1\": n1 = 1: text.Add (s1 = CStr(n1)) & (CInt(s1) = n1)", "{TrueTrue}"},
  };
  // Run, not Eval: s1 and n1 are variables assigned by statements, and each script assigns them
  // itself since nothing resets the site between these cases.
  for (const auto& [script, expected] : comparisons) EXPECT_EQ(Run(script), expected) << script;
}

}  // namespace
