// A letter's scripts as the print list and the preview merge them, held to
// their budgets: what they build, how deep they go, how long they take,
// alone and together. Memory is measured in a process of its own: this
// program run again for one letter.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "library/core/Stream.h"
#include "report/document/DocumentBuilder.h"
#include "report/merge/RtfExtended.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/sys/MeasuredChild.h"

namespace report {
namespace {

using penvik::testing::MeasuredRun;
using penvik::testing::OwnProgram;
using penvik::testing::RunMeasured;

std::string WordField(const std::string& instruction) {
  return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt }}";
}

std::string Letter(const std::string& body) {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard " + body + " Slutt\\par}";
}

// A value of 10.000 lines, merged into a script inside a string.
std::string LongValue() {
  std::string value;
  for (int i = 0; i < 10000; ++i) value += "a\r\n";
  return value + "a";
}

// The letter's text as the print list prints it: merged, then its fields
// computed by the document builder.
std::string Printed(const std::string& letter) {
  TRtfExtended engine;
  engine.OnGetValue = [](const std::string& name, kor::Variant& value) {
    if (name == "Lang") value = kor::Variant(LongValue());
  };
  kor::MemoryStream source(letter), merged;
  engine.Convert(source, merged);
  kor::MemoryStream stream(merged.Data());
  TRTFDocumentBuilder builder;
  return rtf::test::DocumentText(*builder.BuildDocument(stream));
}

// Run again by the tests below as a process of its own: prints the letter
// in PENVIK_MERGE_LETTER and writes its text to PENVIK_MERGE_TEXT.
TEST(MergeChild, DISABLED_PrintsALetter) {
  const char* letter = std::getenv("PENVIK_MERGE_LETTER");
  const char* text = std::getenv("PENVIK_MERGE_TEXT");
  ASSERT_TRUE(letter && text);
  std::ifstream in(letter, std::ios::binary);
  std::stringstream rtf;
  rtf << in.rdbuf();
  std::ofstream(text, std::ios::binary) << Printed(rtf.str());
}

struct PrintedLetter {
  MeasuredRun run;
  std::string text;
};

class MergeScripts : public ::testing::Test {
 protected:
  MergeScripts() : folder_(std::filesystem::temp_directory_path() / ("penvik-skript-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
  }
  ~MergeScripts() override { std::filesystem::remove_all(folder_); }

  // The letter printed by this program run again for it alone.
  PrintedLetter PrintInChild(const std::string& body) {
    const std::filesystem::path letter = folder_ / "brev.rtf", text = folder_ / "brev.txt";
    std::filesystem::remove(text);
    std::ofstream(letter, std::ios::binary) << Letter(body);
    PrintedLetter printed;
    printed.run = RunMeasured({OwnProgram(), "--gtest_also_run_disabled_tests", "--gtest_filter=MergeChild.*"},
                              {"PENVIK_MERGE_LETTER=" + letter.string(), "PENVIK_MERGE_TEXT=" + text.string()});
    std::ifstream in(text, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    printed.text = read.str();
    return printed;
  }

  std::filesystem::path folder_;
};

std::string Zeros(int dimensions) {
  std::string list;
  for (int i = 0; i < dimensions; ++i) list += i ? ",0" : "0";
  return list;
}

// Up to 60 dimensions are made; more is a script error and the letter
// prints. A ReDim of 60.000 dimensions built by Execute ended the program.
TEST_F(MergeScripts, AnArrayOfMoreThanSixtyDimensionsIsAScriptError) {
  const std::string text = Printed(Letter(
      "Seksti: " + WordField("PRIVATE VBSCRIPT ReDim a(" + Zeros(60) + "): a(" + Zeros(60) + ") = 7: text.Add a(" +
                             Zeros(60) + ")") +
      " Sekstien: " + WordField("PRIVATE VBSCRIPT ReDim a(" + Zeros(61) + ")") +
      " Mange: " + WordField("PRIVATE VBSCRIPT Execute \"ReDim a(\" & Replace(Space(60000), \" \", \"0,\") & \"0)\"")));
  for (const char* expected : {"Seksti: 7 ", "Sekstien: Scriptfeil: Indeksen er utenfor omr\xE5" "det (Subscript out of range)",
                               "Mange: Scriptfeil: Indeksen er utenfor", "Slutt"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
}

// A merge value of 10.000 lines inside a script's string is read whole, in
// a VBSCRIPT field and in "=". 250 lines were "Out of stack space", and "="
// showed nothing.
TEST_F(MergeScripts, AValueOfManyLinesInAScriptStringIsReadWhole) {
  const std::string value = WordField("MERGEFIELD Lang");
  const std::string length = std::to_string(LongValue().size());
  // A letter each, so each has the letter's time budget to itself.
  EXPECT_EQ(Printed(Letter("Felt: " + WordField("PRIVATE VBSCRIPT text.Add Len(\"" + value + "\")"))),
            "Felt: " + length + " Slutt\n");
  EXPECT_EQ(Printed(Letter("Likhet: " + WordField("= Len(\"" + value + "\")"))), "Likhet: " + length + " Slutt\n");
}

// What a script builds or copies counts against the memory budget before
// it is made: each field stops with the budget's message, and the
// program's peak stays under the budget above a plain letter's (a margin
// for the sanitizers and what one step holds on top). The preview grew to
// 5,5 GB, 22 GB (killed), 3,9 GB, 862 MB and 1,7 GB; JScript's undeclared
// names to 1,2 GB.
TEST_F(MergeScripts, WhatAScriptBuildsCountsAgainstTheMemoryBudget) {
  const PrintedLetter plain = PrintInChild("Vanlig: " + WordField("PRIVATE VBSCRIPT text.Add 1 + 1"));
  ASSERT_EQ(plain.run.status, 0);
  ASSERT_NE(plain.text.find("Vanlig: 2 Slutt"), std::string::npos) << plain.text;
  const char* const memory = "Skriptet ble stoppet: mer enn 256 MB minne";
  // The sanitizers make big copies slow: which budget ends such a field
  // first depends on the machine and its load.
  const char* const either = "Skriptet ble stoppet";
  const struct {
    const char* code;
    const char* message;
    const char* command = "PRIVATE VBSCRIPT ";
  } cases[] = {
      {"ReDim a(5000, 5000)", memory},
      {"ReDim a(50000, 50000)", memory},
      {"Dim a(1000, 1000, 100)", memory},
      {"s = Space(50000000): For i = 0 To 200: ReDim Preserve a(i): a(i) = s: Next", either},
      // Undeclared variables live in the letter's names, which keep a copy of their own.
      {"s = Space(100000000): a = s: b = s: c = s: d = s: e = s: f = s: g = s: h = s", memory},
      {"Dim s, a, b, c, d, e, f, g, h: s = Space(100000000): a = s: b = s: c = s: d = s: e = s: f = s: g = s: h = s",
       memory},
      {"s = \" \".repeat(100000000); a = s; b = s; c = s; d = s; e = s; f = s; g = s; h = s;", memory,
       "PRIVATE JSCRIPT "},
      // An array of three million places, all but one empty, handed to the
      // letter's names: each place became a value of its own (960 MB, 25 s).
      {"var a = []; a[3000000] = 1; x = a;", memory, "PRIVATE JSCRIPT "},
      {"a = Split(Space(50000000), \" \"): text.Add \"kept \" & UBound(a)", either},
      {"Do: Execute \"y = 1\": Loop", "Skriptet ble stoppet etter "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const PrintedLetter letter = PrintInChild("Felt: " + WordField(std::string(c.command) + c.code));
    EXPECT_EQ(letter.run.status, 0);
    EXPECT_NE(letter.text.find(std::string("Felt: Scriptfeil: ") + c.message), std::string::npos) << letter.text;
    EXPECT_NE(letter.text.find("Slutt"), std::string::npos) << letter.text;
    EXPECT_LT(letter.run.peakMb, plain.run.peakMb + 256 + 160) << "a plain letter: " << plain.run.peakMb << " MB";
  }
}

// What a field leaves in the letter's names stays there for the fields
// after it, and counts in their budget as it does in its own: each field
// that would copy one more big text into them stops, while small values
// (and in VBScript the big one kept) are still read. Field by field the
// names grew to 900 MB.
TEST_F(MergeScripts, WhatAFieldLeavesInTheLettersNamesCountsInTheFieldsAfter) {
  const PrintedLetter plain = PrintInChild("Vanlig: " + WordField("PRIVATE VBSCRIPT text.Add 1 + 1"));
  ASSERT_EQ(plain.run.status, 0);
  // JScript hands the host a converted copy beside the one it keeps: its
  // text is smaller, so that the first copy fits.
  const struct {
    const char* command;
    const char* set;
    const char* copy;  // of s into the name given
    const char* small;
    const char* read;
    size_t stopped;
    const char* printed;
  } languages[] = {
      {"PRIVATE VBSCRIPT ", "s = Space(100000000)", " = s", "n = 5", "text.Add n + 1 & \" \" & Len(s)", 8,
       "Lite: 6 100000000 Slutt"},
      {"PRIVATE JSCRIPT ", "s = \" \".repeat(60000000);", " = s;", "n = 5;", "text.Add(n + 1);", 7, "Lite: 6 Slutt"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.command);
    std::string copies;
    for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
      copies += WordField(std::string(l.command) + name + l.copy) + " ";
    const PrintedLetter letter =
        PrintInChild("Satt: " + WordField(std::string(l.command) + l.set) + " Kopier: " + copies + "Lite: " +
                     WordField(std::string(l.command) + l.small) + WordField(std::string(l.command) + l.read));
    EXPECT_EQ(letter.run.status, 0);
    const std::string stopped = "Scriptfeil: Skriptet ble stoppet: mer enn 256 MB minne";
    size_t count = 0;
    for (size_t at = letter.text.find(stopped); at != std::string::npos; at = letter.text.find(stopped, at + 1))
      ++count;
    EXPECT_EQ(count, l.stopped) << letter.text;
    EXPECT_NE(letter.text.find(l.printed), std::string::npos) << letter.text;
    EXPECT_LT(letter.run.peakMb, plain.run.peakMb + 256 + 160) << "a plain letter: " << plain.run.peakMb << " MB";
  }
}

// A field's memory and time grow with its length: a VBSCRIPT field and a
// QUOTE field of 10.000 and of 100.000 lines print whole, the longer in
// about ten times what the shorter takes. Each word of a field copied all
// the formatting before it: 10.000 lines of script took 1,8 GB (3,6 GB here).
TEST_F(MergeScripts, AFieldsMemoryAndTimeGrowWithItsLength) {
  const PrintedLetter plain = PrintInChild("Vanlig: " + WordField("PRIVATE VBSCRIPT text.Add 1 + 1"));
  ASSERT_EQ(plain.run.status, 0);
  PrintedLetter letters[2];
  for (int k = 0; k < 2; ++k) {
    const int lines = k == 0 ? 10000 : 100000;
    std::string script = "PRIVATE VBSCRIPT ", quote = "QUOTE \"";
    for (int i = 0; i < lines; ++i) {
      script += "x = x + 1\\par ";
      quote += "linje\\par ";
    }
    std::string nested = "PRIVATE VBSCRIPT ";
    for (int i = 0; i < lines / 2; ++i) nested += "If True Then\\par ";
    letters[k] = PrintInChild("Nestet: " + WordField(nested) + " Skript: " + WordField(script + "text.Add x") +
                              " Sitat: " + WordField(quote + "\""));
    const PrintedLetter& letter = letters[k];
    SCOPED_TRACE(std::to_string(lines) + " lines");
    EXPECT_EQ(letter.run.status, 0);
    EXPECT_EQ(letter.text.rfind("Nestet: Scriptfeil: Ikke nok stakkplass (Out of stack space)", 0), 0u)
        << letter.text.substr(0, 200);
    // A loaded machine may take the letter's time budget for the long script.
    const size_t at = letter.text.find("Skript: ");
    ASSERT_NE(at, std::string::npos);
    const std::string shown = letter.text.substr(at, 38);
    EXPECT_TRUE(shown.rfind("Skript: " + std::to_string(lines) + " Sitat: ", 0) == 0 ||
                (k == 1 && shown == "Skript: Scriptfeil: Skriptet ble stopp"))
        << shown;
    const size_t quoted = letter.text.find(" Sitat: ");
    ASSERT_NE(quoted, std::string::npos);
    EXPECT_EQ(std::count(letter.text.begin() + static_cast<std::ptrdiff_t>(quoted), letter.text.end(), 'j'), lines)
        << "the quoted lines";
    EXPECT_LT(letter.run.peakMb, plain.run.peakMb + 100 * (k == 0 ? 1 : 5)) << "a plain letter: " << plain.run.peakMb;
  }
  EXPECT_LT(letters[1].run.seconds, 25 * std::max(letters[0].run.seconds, 1.0));
}

// The seconds a letter takes to print, and its text.
std::pair<double, std::string> Timed(const std::string& letter) {
  const auto start = std::chrono::steady_clock::now();
  std::string text = Printed(letter);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), std::move(text)};
}

// A built-in function on long texts keeps to the time budget, and the
// message says how long the field ran. InStr ran 84 s; Replace's loop
// 70 s and then said it stopped after 5000 ms.
TEST_F(MergeScripts, LongStepsKeepToTheTimeBudget) {
  for (const char* code : {"Do: r = InStr(String(20000000, \"a\"), String(200000, \"a\") & \"b\"): Loop",
                           "Do: t = Replace(Space(20000000), \" \", \"ab\"): Loop"}) {
    const auto [seconds, text] = Timed(Letter("Felt: " + WordField(std::string("PRIVATE VBSCRIPT ") + code)));
    EXPECT_LT(seconds, 10.0) << code;
    const size_t at = text.find("Felt: Scriptfeil: Skriptet ble stoppet etter ");
    ASSERT_NE(at, std::string::npos) << text;
    const int said = std::stoi(text.substr(at + 45));
    EXPECT_GE(said, 5000) << text;
    EXPECT_LE(said, seconds * 1000) << text;
  }
}

// A letter's scripts share one budget, twice that of one field: ten
// fields that loop, and five includes of a looping script, end within it.
// They took 20 s and 25 s behind a wait box without a button.
TEST_F(MergeScripts, ALettersScriptsShareOneBudget) {
  std::ofstream(folder_ / "evig.js", std::ios::binary) << "for (;;) {}";
  std::string loops, includes;
  for (int i = 0; i < 10; ++i) loops += WordField("PRIVATE VBSCRIPT Do: Loop") + " ";
  for (int i = 0; i < 5; ++i) includes += WordField("INCLUDETEXT \"" + (folder_ / "evig.js").string() + "\"") + " ";
  for (const std::string& body : {loops, includes}) {
    const auto [seconds, text] = Timed(Letter(body));
    EXPECT_LT(seconds, 15.0);
    EXPECT_NE(text.find("Skriptet ble stoppet etter "), std::string::npos) << text;
    // The fields after it are not run: the letter's time is spent (or, for
    // JScript, the engine a stopped field took with it is gone).
    EXPECT_TRUE(text.find("dokumentets skript har brukt sine 10000 ms") != std::string::npos ||
                text.find("gikk tapt da et tidligere felt ble stoppet") != std::string::npos)
        << text;
    EXPECT_NE(text.find("Slutt"), std::string::npos);
  }
}

}  // namespace
}  // namespace report
