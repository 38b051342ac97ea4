// A letter's scripts as the print list and the preview merge them, held to
// their budgets: what they build, how deep they go, how long they take,
// alone and together. Memory is measured in a process of its own: this
// program run again for one letter.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "library/core/Stream.h"
#include "library/script/ScriptEngine.h"
#include "library/script/ScriptHost.h"
#include "library/script/ScriptThread.h"
#include "report/document/DocumentBuilder.h"
#include "report/merge/RtfExtended.h"
#include "testsupport/rtf/DeepScripts.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/sys/MeasuredChild.h"
#include "testsupport/sys/ProcessTime.h"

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

// A time budget no script of these tests reaches: what a memory test is
// about is not raced by the clock of a loaded machine. The child's deadline
// (five minutes) still ends a script that never stops.
constexpr int32_t kUnreachableMs = 60 * 60 * 1000;

// The scripts' time budgets of this program for one test; the program's
// own are put back after it.
class ScriptClock {
 public:
  ScriptClock(int32_t evaluationMs, int32_t documentMs) : kept_(kor::DefaultScriptBudgets()) {
    kor::DefaultScriptBudgets().evaluationMs = evaluationMs;
    kor::DefaultScriptBudgets().documentMs = documentMs;
  }
  ~ScriptClock() { kor::DefaultScriptBudgets() = kept_; }
  ScriptClock(const ScriptClock&) = delete;
  ScriptClock& operator=(const ScriptClock&) = delete;

 private:
  kor::TScriptBudgets kept_;
};

// The parts of the many-lines values: a frame per part fills a 256 KB
// thread with far fewer than this.
constexpr int kManyParts = 5000;

// A value of 10.000 lines, merged into a script inside a string.
std::string LongValue() {
  std::string value;
  for (int i = 0; i < 10000; ++i) value += "a\r\n";
  return value + "a";
}

// The case's values, as the print list asks for them by name.
void CaseValue(const std::string& name, kor::Variant& value) {
  if (name == "Lang") value = kor::Variant(LongValue());
  if (name == "Linjer") {
    std::string lines;
    for (int i = 0; i < kManyParts; ++i) lines += "\r\n";
    value = kor::Variant(lines);
  }
  if (name == "Tabber") value = kor::Variant(std::string(kManyParts, '\t'));
  if (name == "KUNDENAVN") value = kor::Variant("Kari Nordmann");
}

// The letter's text as the print list prints it: merged, then its fields
// computed by the document builder.
std::string Printed(const std::string& letter) {
  TRtfExtended engine;
  engine.OnGetValue = CaseValue;
  // What the print list hands the builder: its scripts' global names.
  engine.Values = {kor::Variant("Saksbehandler"), kor::Variant("Kari")};
  kor::MemoryStream source(letter), merged;
  engine.Convert(source, merged);
  kor::MemoryStream stream(merged.Data());
  TRTFDocumentBuilder builder;
  return rtf::test::DocumentText(*builder.BuildDocument(stream));
}

// Runs `work` on a thread with a stack of `kb` kilobytes; with
// `blockSignals`, every signal blocked on it, as a program that takes its
// signals with sigwait blocks them on every thread.
void OnThread(size_t kb, bool blockSignals, const std::function<void()>& work) {
  sigset_t all, kept;
  sigfillset(&all);
  if (blockSignals) pthread_sigmask(SIG_BLOCK, &all, &kept);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kb * 1024);
  pthread_t thread;
  const bool started = pthread_create(
                           &thread, &attr,
                           [](void* job) -> void* {
                             (*static_cast<const std::function<void()>*>(job))();
                             return nullptr;
                           },
                           const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attr);
  if (blockSignals) pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  ASSERT_TRUE(started);
  pthread_join(thread, nullptr);
}

// Run again by the tests below as a process of its own: prints the letter
// in PENVIK_MERGE_LETTER and writes its text to PENVIK_MERGE_TEXT; with
// PENVIK_MERGE_NO_CLOCK its scripts have time they cannot reach, with
// PENVIK_MERGE_FIELD_MS a field has that many milliseconds; with
// PENVIK_MERGE_STACK_KB it prints on a thread of that stack, with
// PENVIK_MERGE_SCRIPT_STACK_KB its scripts run on threads of that stack,
// with PENVIK_MERGE_BLOCK_SIGNALS on a thread with every signal blocked.
TEST(MergeChild, DISABLED_PrintsALetter) {
  const char* letter = std::getenv("PENVIK_MERGE_LETTER");
  const char* text = std::getenv("PENVIK_MERGE_TEXT");
  ASSERT_TRUE(letter && text);
  if (std::getenv("PENVIK_MERGE_NO_CLOCK")) {
    kor::DefaultScriptBudgets().evaluationMs = kUnreachableMs;
    kor::DefaultScriptBudgets().documentMs = kUnreachableMs;
  }
  if (const char* fieldMs = std::getenv("PENVIK_MERGE_FIELD_MS"))
    kor::DefaultScriptBudgets().evaluationMs = std::atoi(fieldMs);
  if (const char* scriptStackKb = std::getenv("PENVIK_MERGE_SCRIPT_STACK_KB"))
    kor::ScriptStackBytes() = static_cast<size_t>(std::atol(scriptStackKb)) * 1024;
  std::ifstream in(letter, std::ios::binary);
  std::stringstream rtf;
  rtf << in.rdbuf();
  const char* stackKb = std::getenv("PENVIK_MERGE_STACK_KB");
  const bool blockSignals = std::getenv("PENVIK_MERGE_BLOCK_SIGNALS") != nullptr;
  std::string printed;
  if (stackKb || blockSignals)
    OnThread(stackKb ? static_cast<size_t>(std::atol(stackKb)) : 8192, blockSignals,
             [&] { printed = Printed(rtf.str()); });
  else
    printed = Printed(rtf.str());
  std::ofstream(text, std::ios::binary) << printed;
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

  // The letter printed by this program run again for it alone; `clocked`:
  // with the program's time budgets, else with time it cannot reach.
  // `stackKb`: on a thread of that stack; `blockSignals`: with every signal
  // blocked; `scriptStackKb`: its scripts on threads of that stack;
  // `fieldMs`: a field's time budget.
  PrintedLetter PrintInChild(const std::string& body, bool clocked = true, size_t stackKb = 0,
                             bool blockSignals = false, size_t scriptStackKb = 0, int32_t fieldMs = 0) {
    const std::filesystem::path letter = folder_ / "brev.rtf", text = folder_ / "brev.txt";
    std::filesystem::remove(text);
    std::ofstream(letter, std::ios::binary) << Letter(body);
    std::vector<std::string> environment = {"PENVIK_MERGE_LETTER=" + letter.string(),
                                            "PENVIK_MERGE_TEXT=" + text.string()};
    if (!clocked) environment.push_back("PENVIK_MERGE_NO_CLOCK=1");
    if (stackKb) environment.push_back("PENVIK_MERGE_STACK_KB=" + std::to_string(stackKb));
    if (blockSignals) environment.push_back("PENVIK_MERGE_BLOCK_SIGNALS=1");
    if (scriptStackKb) environment.push_back("PENVIK_MERGE_SCRIPT_STACK_KB=" + std::to_string(scriptStackKb));
    if (fieldMs) environment.push_back("PENVIK_MERGE_FIELD_MS=" + std::to_string(fieldMs));
    PrintedLetter printed;
    printed.run = RunMeasured({OwnProgram(), "--gtest_also_run_disabled_tests", "--gtest_filter=MergeChild.*"},
                              environment);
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
  // Without the clock: a loaded machine takes long for such a text.
  const ScriptClock clock(kUnreachableMs, kUnreachableMs);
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
  // The fields that copy big texts take long under the sanitizers on a
  // loaded machine: they run without the clock, so only memory stops them.
  const struct {
    const char* code;
    const char* message;
    const char* command = "PRIVATE VBSCRIPT ";
  } cases[] = {
      {"ReDim a(5000, 5000)", memory},
      {"ReDim a(50000, 50000)", memory},
      {"Dim a(1000, 1000, 100)", memory},
      {"s = Space(50000000): For i = 0 To 200: ReDim Preserve a(i): a(i) = s: Next", memory},
      // Undeclared variables live in the letter's names, which keep a copy of their own.
      {"s = Space(100000000): a = s: b = s: c = s: d = s: e = s: f = s: g = s: h = s", memory},
      {"Dim s, a, b, c, d, e, f, g, h: s = Space(100000000): a = s: b = s: c = s: d = s: e = s: f = s: g = s: h = s",
       memory},
      {"s = \" \".repeat(100000000); a = s; b = s; c = s; d = s; e = s; f = s; g = s; h = s;", memory,
       "PRIVATE JSCRIPT "},
      // An array of three million places, all but one empty, handed to the
      // letter's names: each place became a value of its own (960 MB, 25 s).
      {"var a = []; a[3000000] = 1; x = a;", memory, "PRIVATE JSCRIPT "},
      {"a = Split(Space(50000000), \" \"): text.Add \"kept \" & UBound(a)", memory},
      // What a script hands the host, as a call's argument or as its value,
      // and what a built-in function copies: each place of a sparse array
      // became a value (1,6 GB), Escape's text grew by doubling (1,2 GB).
      {"var a = []; a[6000000] = 1; text.Add(a);", memory, "PRIVATE JSCRIPT "},
      {"var a = []; a[6000000] = 1; a", memory, "PRIVATE JSCRIPT "},
      {"s = Space(100000000): t = Escape(s)", memory},
      // Each Execute's program kept: the time budget ends it, in little memory.
      {"Do: Execute \"y = 1\": Loop", "Skriptet ble stoppet etter "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const bool clocked = c.message != memory;
    const PrintedLetter letter = PrintInChild("Felt: " + WordField(std::string(c.command) + c.code), clocked);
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
    // Without the clock: the memory stops alone decide, however slow the copies are.
    const PrintedLetter letter =
        PrintInChild("Satt: " + WordField(std::string(l.command) + l.set) + " Kopier: " + copies + "Lite: " +
                         WordField(std::string(l.command) + l.small) + WordField(std::string(l.command) + l.read),
                     false);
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
    // Without the clock, which a loaded machine's long script could meet.
    letters[k] = PrintInChild("Nestet: " + WordField(nested) + " Skript: " + WordField(script + "text.Add x") +
                                  " Sitat: " + WordField(quote + "\""),
                              false);
    const PrintedLetter& letter = letters[k];
    SCOPED_TRACE(std::to_string(lines) + " lines");
    EXPECT_EQ(letter.run.status, 0);
    EXPECT_EQ(letter.text.rfind("Nestet: Scriptfeil: Ikke nok stakkplass (Out of stack space)", 0), 0u)
        << letter.text.substr(0, 200);
    EXPECT_NE(letter.text.find("Skript: " + std::to_string(lines) + " Sitat: "), std::string::npos)
        << letter.text.substr(0, 200);
    const size_t quoted = letter.text.find(" Sitat: ");
    ASSERT_NE(quoted, std::string::npos);
    EXPECT_EQ(std::count(letter.text.begin() + static_cast<std::ptrdiff_t>(quoted), letter.text.end(), 'j'), lines)
        << "the quoted lines";
    EXPECT_LT(letter.run.peakMb, plain.run.peakMb + 100 * (k == 0 ? 1 : 5)) << "a plain letter: " << plain.run.peakMb;
  }
  // Processor time: what the printing did, however loaded the machine.
  EXPECT_LT(letters[1].run.cpuSeconds, 25 * std::max(letters[0].run.cpuSeconds, 1.0));
}

struct TimedLetter {
  double seconds;     // wall time, which the scripts' budgets are kept in
  double cpuSeconds;  // processor time: what the printing did, never more than the wall time
  std::string text;
};

// A letter printed on this thread, with the time it took.
TimedLetter Timed(const std::string& letter) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = penvik::testing::ProcessCpuSeconds();
  std::string text = Printed(letter);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          penvik::testing::ProcessCpuSeconds() - cpuStart, std::move(text)};
}

// A built-in function on long texts keeps to the time budget, and the
// message says how long the field ran. InStr ran 84 s; Replace's loop
// 70 s and then said it stopped after 5000 ms.
TEST_F(MergeScripts, LongStepsKeepToTheTimeBudget) {
  for (const char* code : {"Do: r = InStr(String(20000000, \"a\"), String(200000, \"a\") & \"b\"): Loop",
                           "Do: t = Replace(Space(20000000), \" \", \"ab\"): Loop"}) {
    const auto [seconds, cpuSeconds, text] = Timed(Letter("Felt: " + WordField(std::string("PRIVATE VBSCRIPT ") + code)));
    // A step that ran past the budget would take its own time on any
    // machine; the wall time of a loaded one says nothing of it.
    EXPECT_LT(cpuSeconds, 10.0) << code;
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
    const TimedLetter letter = Timed(Letter(body));
    EXPECT_LT(letter.cpuSeconds, 15.0);
    const std::string& text = letter.text;
    EXPECT_NE(text.find("Skriptet ble stoppet etter "), std::string::npos) << text;
    // The fields after it are not run: the letter's time is spent (or, for
    // JScript, the engine a stopped field took with it is gone).
    EXPECT_TRUE(text.find("dokumentets skript har brukt sine 10000 ms") != std::string::npos ||
                text.find("gikk tapt da et tidligere felt ble stoppet") != std::string::npos)
        << text;
    EXPECT_NE(text.find("Slutt"), std::string::npos);
  }
}

// A field after a stopped one runs however late the printing thread
// notices the stop (a busy machine, a window painted while it waited): the
// stopped field costs the letter its own budget and no more. The pause here
// stands for the late notice. The letter was charged the whole wait, and
// the field after said the letter's scripts had used their time.
TEST_F(MergeScripts, AFieldAfterAStoppedOneRunsHoweverLateTheStopIsNoticed) {
  const ScriptClock clock(200, 500);
  struct LatePause {
    LatePause() {
      kor::SetScriptWaitPause([] { return true; },
                              [] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); });
    }
    ~LatePause() { kor::SetScriptWaitPause(nullptr, nullptr); }
  } late;
  const std::string text = Printed(Letter("A: " + WordField("PRIVATE VBSCRIPT Do: Loop") + " B: " +
                                          WordField("PRIVATE VBSCRIPT text.Add 2")));
  EXPECT_NE(text.find("A: Scriptfeil: Skriptet ble stoppet etter "), std::string::npos) << text;
  EXPECT_NE(text.find(" B: 2 "), std::string::npos) << text;
}

// Once a letter's scripts have used their time, its "=" fields say so, as
// its script fields do; they printed nothing without a word. Small budgets
// keep the test short: the loops before them never end by themselves.
TEST_F(MergeScripts, FieldsAfterTheLettersTimeIsSpentSaySo) {
  const ScriptClock clock(200, 400);
  const std::string loop = WordField("PRIVATE VBSCRIPT Do: Loop");
  const std::string text = Printed(Letter("A: " + loop + " B: " + loop + " C: " + WordField("= 1 + Len(\"x\")") +
                                          " D: " + WordField("PRIVATE VBSCRIPT text.Add 2")));
  const std::string notRun = "Scriptfeil: Skriptet ble ikke kj\xF8rt: dokumentets skript har brukt sine 400 ms";
  EXPECT_NE(text.find("C: " + notRun), std::string::npos) << text;
  EXPECT_NE(text.find("D: " + notRun), std::string::npos) << text;
  // With time left, a failing "=" field says that it could not be computed:
  // its previous result may be another customer's figure.
  EXPECT_EQ(Printed(Letter("E: " + WordField("= 1 / 0"))), "E: !Formelen kunne ikke regnes ut Slutt\n");
}

// An "=" field that a budget stops says so, as a script field does; it
// printed nothing. After a JScript field was stopped, the letter's "="
// fields run as in Pagrin; one that needs what the lost engine held says
// the state was lost. The loops never end by themselves, and no time
// budget of the letter's is reached.
TEST_F(MergeScripts, AStoppedFormulaSaysSo) {
  const ScriptClock clock(1000, kUnreachableMs);
  const std::string stopped = "Scriptfeil: Skriptet ble stoppet";
  const std::string lost = "Scriptfeil: Skriptets variabler og funksjoner gikk tapt";
  const struct {
    std::string body;
    std::vector<std::string> expected;
  } letters[] = {
      {"A: " + WordField("= Len(String(300000000, \"x\"))") + " B: " + WordField("= 1 + 1"),
       {"A: " + stopped + ": mer enn 256 MB minne", " B: 2 "}},
      {"C: " + WordField("PRIVATE JSCRIPT var x = 40;") + " D: " +
           WordField("= (function () \\{ for (;;) \\{\\} \\})()") + " E: " + WordField("= 1 + 1") + " F: " +
           WordField("= x + 2") + " G: " + WordField("PRIVATE JSCRIPT text.Add(x);"),
       {"D: " + stopped + " etter ", " E: 2 ", " F: " + lost, " G: " + lost}},
      {"H: " + WordField("PRIVATE JSCRIPT for (;;) \\{\\}") + " I: " + WordField("= 6 * 7") + " J: " +
           WordField("= 7 + 1"),
       {"H: " + stopped + " etter ", " I: 42 ", " J: 8 "}},
  };
  for (const auto& letter : letters) {
    const std::string text = Printed(Letter(letter.body));
    for (const std::string& expected : letter.expected) EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  }
}

// What a JScript field leaves runs under the scripts' budgets once its
// evaluation is over: a getter a merge field reads, and a finalizer as the
// letter's engine ends, each on the clock (they held the letter for ever;
// the child is ended after five minutes); an array a merge field reads is
// counted before the host's copy is made (it grew past 1 GB).
TEST_F(MergeScripts, WhatAJScriptFieldLeavesRunsUnderItsBudgets) {
  const std::string loop = "function () \\{ for (;;) \\{\\} \\}";
  const struct {
    std::string body;
    std::string expected;
  } letters[] = {
      {WordField("PRIVATE JSCRIPT Object.defineProperty(this, \"Kunde2\", \\{get: " + loop + "\\});") +
           " A: " + WordField("MERGEFIELD Kunde2"),
       "A: Scriptfeil: Skriptet ble stoppet etter "},
      {WordField("PRIVATE JSCRIPT var o = \\{get x() \\{ for (;;) \\{\\} \\}\\};") + " B: " +
           WordField("MERGEFIELD o.x"),
       "B: Scriptfeil: Skriptet ble stoppet etter "},
      {"C: " + WordField("PRIVATE JSCRIPT var v = \\{\\}; Duktape.fin(v, " + loop + "); text.Add(1);"), "C: 1 "},
      {WordField("PRIVATE JSCRIPT var Liste = []; Liste[3000000] = 1;") + " D: " + WordField("MERGEFIELD Liste"),
       "D: Scriptfeil: Skriptet ble stoppet: mer enn 256 MB minne"},
  };
  for (const auto& letter : letters) {
    const PrintedLetter printed = PrintInChild(letter.body);
    EXPECT_TRUE(printed.run.ended) << letter.body;
    EXPECT_EQ(printed.run.status, 0);
    EXPECT_NE(printed.text.find(letter.expected), std::string::npos) << printed.text;
    EXPECT_NE(printed.text.find("Slutt"), std::string::npos) << printed.text;
  }
}

// A value of many line breaks or TABs compared in a script field or an "="
// field, in a letter printed by a process of its own: the program ended
// (SIGSEGV) in a frame per part of the value. Printed on a 256 KB thread
// with scripts on 256 KB ones, a few thousand parts show such a fault in
// seconds, in an optimised build too (its frames are small: on 1 MB the
// fault went unseen there), where the program's own stacks took 200.000
// and minutes.
TEST_F(MergeScripts, AValueOfManyLinesIsComparedWhole) {
  for (const char* name : {"Linjer", "Tabber"}) {
    SCOPED_TRACE(name);
    const std::string value = "\"" + WordField(std::string("MERGEFIELD ") + name) + "\"";
    const PrintedLetter letter = PrintInChild(
        "Felt: " + WordField("PRIVATE VBSCRIPT If " + value + " = \"zz\" Then text.Add \"lik\" Else text.Add \"ulik\"") +
            " Lik: " + WordField("= " + value + " <> \"\"") + " Tall: " + WordField("= " + value + " = 12") +
            " Lengde: " + WordField("= Len(" + value + ")"),
        false, 256, false, 256);
    EXPECT_EQ(letter.run.status, 0);
    const std::string length = std::to_string(std::string(name) == "Linjer" ? 2 * kManyParts : kManyParts);
    for (const std::string& expected : {std::string("Felt: ulik "), std::string(" Lik: True "),
                                        std::string(" Tall: False "), " Lengde: " + length + " Slutt"})
      EXPECT_NE(letter.text.find(expected), std::string::npos) << expected << " in " << letter.text.substr(0, 300);
  }
}

// What the print list hands its letters: a case value reaches a script
// through a merge field in it, as a literal; a bare name of the case is an
// undeclared variable, Empty. A host object's failure reads in Norwegian
// as the languages' own errors do.
TEST_F(MergeScripts, WhatScriptsOfAPrintedLetterSee) {
  const std::pair<std::string, std::string> cases[] = {
      {WordField("PRIVATE VBSCRIPT text.Add TypeName(KUNDENAVN) & \"|\" & \"" + WordField("MERGEFIELD KUNDENAVN") + "\""),
       "Empty|Kari Nordmann"},
      {WordField("PRIVATE VBSCRIPT text.Add Array(1, 2)"),
       "Scriptfeil: Typene passer ikke sammen (Could not convert variant of type (Array) into type (String)) i linje 1"},
      {WordField("PRIVATE JSCRIPT text.Add([1, 2]);"),
       "Scriptfeil: Error: Typene passer ikke sammen (Could not convert variant of type (Array) into type (String))"},
  };
  for (const auto& [field, expected] : cases) {
    const std::string text = Printed(Letter("[" + field + "]"));
    EXPECT_EQ(text.rfind("[" + expected, 0), 0u) << field << ": " << text;
  }
}

// JScript that goes deep in the engine's own code ends as a script error on
// a thread of any stack, and the program lives: the engines run on a stack
// of their own. On 256 KB and 1 MB threads each of these ended the program
// with SIGSEGV.
TEST_F(MergeScripts, DeepJScriptOnAThreadOfAnyStackIsAScriptError) {
  const auto scripts = penvik::testing::DeepJScripts();
  std::string body;
  for (size_t i = 0; i < scripts.size(); ++i)
    body += " F" + std::to_string(i) + ": " + WordField("PRIVATE JSCRIPT " + scripts[i].first);
  for (size_t stackKb : {256, 1024, 8192}) {
    SCOPED_TRACE(std::to_string(stackKb) + " KB");
    const PrintedLetter letter = PrintInChild(body, true, stackKb);
    EXPECT_EQ(letter.run.status, 0);
    EXPECT_NE(letter.text.find("Slutt"), std::string::npos) << letter.text.substr(0, 600);
    for (size_t i = 0; i < scripts.size(); ++i) {
      const std::string expected = "F" + std::to_string(i) + ": " + scripts[i].second;
      EXPECT_NE(letter.text.find(expected), std::string::npos) << expected << " in " << letter.text.substr(0, 600);
    }
  }
}

// A program that takes its signals with sigwait blocks them on every
// thread: a JScript loop still stops at the time budget, saying so, and the
// letter prints. It ran on until killed. Processor time is what the
// printing did, whatever the load.
TEST_F(MergeScripts, JScriptsTimeBudgetHoldsWhereTheCallerBlocksSignals) {
  const std::string body = "JS: " + WordField("PRIVATE JSCRIPT for (;;) \\{\\}") + " VB: " +
                           WordField("PRIVATE VBSCRIPT Do: Loop");
  for (size_t stackKb : {size_t{8192}, size_t{1024}}) {
    SCOPED_TRACE(std::to_string(stackKb) + " KB");
    const PrintedLetter letter = PrintInChild(body, true, stackKb, true);
    EXPECT_TRUE(letter.run.ended);
    EXPECT_EQ(letter.run.status, 0);
    EXPECT_NE(letter.text.find("JS: Scriptfeil: Skriptet ble stoppet etter "), std::string::npos) << letter.text;
    EXPECT_NE(letter.text.find("VB: Scriptfeil: "), std::string::npos) << letter.text;
    EXPECT_NE(letter.text.find("Slutt"), std::string::npos) << letter.text;
    EXPECT_LT(letter.run.cpuSeconds, 60.0);
  }
}

// A long text in upper case is one copy, counted; a text comparison reads
// the text folded as it goes, and the copy of the text handed in is not
// made again: UCase, InStr's and Replace's text comparison of a 120 MB
// text took 580 to 840 MB.
TEST_F(MergeScripts, ALongTextComparedAsTextIsCopiedOnce) {
  const PrintedLetter plain = PrintInChild("Vanlig: " + WordField("PRIVATE VBSCRIPT text.Add 1 + 1"));
  ASSERT_EQ(plain.run.status, 0);
  for (const auto& [code, printed] : penvik::testing::LongTextComparisons()) {
    SCOPED_TRACE(code);
    const PrintedLetter letter =
        PrintInChild("Felt: " + WordField(std::string("PRIVATE VBSCRIPT s = Space(120000000): ") + code), false);
    EXPECT_EQ(letter.run.status, 0);
    EXPECT_NE(letter.text.find(printed), std::string::npos) << letter.text.substr(0, 300);
    EXPECT_LT(letter.run.peakMb, plain.run.peakMb + 256 + 160) << "a plain letter: " << plain.run.peakMb << " MB";
  }
}

// A JScript finalizer that calls "text" or reads a case value as the
// letter's engine ends, after its merge and its document are done: the
// call is a script error nobody reads, and the letter prints whole. The
// program ended with SIGSEGV ("invalid vptr") and the typed case was lost.
TEST_F(MergeScripts, AFinalizerReachesNoHostObjectAtTheEnginesEnd) {
  for (const std::string call : {"text.FontId(\"Courier New\");", "text.Add(\"etter\");"}) {
    SCOPED_TRACE(call);
    const PrintedLetter printed = PrintInChild(
        "Felt: " + WordField("PRIVATE JSCRIPT var keep = \\{\\}; Duktape.fin(keep, function () \\{ " + call +
                             " \\}); text.Add(\"def\");"));
    EXPECT_TRUE(printed.run.ended);
    EXPECT_EQ(printed.run.status, 0);
    EXPECT_NE(printed.text.find("Felt: def Slutt"), std::string::npos) << printed.text;
    EXPECT_EQ(printed.text.find("etter"), std::string::npos) << printed.text;
  }
}

// The script's names read by merge fields. A getter runs once a read (it
// ran four times, each on a fresh clock: the probes whether the name exists
// read it too), and slow ones together keep to the document's budget (six
// reads of a 1 s getter took 24 s against the document's 3 s). A VBScript
// function read after the fields before it took longer than one evaluation
// may runs on a clock of its own (it printed blank without a word, its
// clock the last evaluation's). After a read stopped by time, the script's
// other names say that its state was lost (they printed blank).
TEST_F(MergeScripts, AReadOfTheScriptsNamesRunsOnceOnItsOwnClockWithinTheDocuments) {
  {
    const ScriptClock clock(kUnreachableMs, kUnreachableMs);
    const std::string text = Printed(Letter(
        WordField("PRIVATE JSCRIPT var n = 0; Object.defineProperty(this, \"Teller\", \\{get: function () \\{ n++; "
                  "return n; \\}\\});") +
        " A: " + WordField("MERGEFIELD Teller") + " B: " + WordField("MERGEFIELD Teller") + " C: " +
        WordField("MERGEFIELD Teller")));
    EXPECT_NE(text.find("A: 1 B: 2 C: 3 Slutt"), std::string::npos) << text;
  }
  {
    const ScriptClock clock(3000, kUnreachableMs);
    const std::string busy =
        "PRIVATE JSCRIPT var t = Date.now(); while (Date.now() - t < 2000) \\{\\} text.Add(\"ok\");";
    const std::string text = Printed(Letter(
        WordField("PRIVATE VBSCRIPT Function Sum(): For i = 1 To 5000: s = s + i: Next: Sum = s: End Function") +
        " J1: " + WordField(busy) + " J2: " + WordField(busy) + " S: " + WordField("MERGEFIELD Sum")));
    EXPECT_NE(text.find("J1: ok J2: ok S: 12502500 Slutt"), std::string::npos) << text;
  }
  {
    const ScriptClock clock(5000, 3000);
    std::string reads;
    for (int i = 1; i <= 6; ++i) reads += " R" + std::to_string(i) + ": " + WordField("MERGEFIELD Treg");
    const auto started = std::chrono::steady_clock::now();
    const std::string text = Printed(Letter(
        WordField("PRIVATE JSCRIPT var navn = \"Kari\"; Object.defineProperty(this, \"Treg\", \\{get: function () \\{ "
                  "var t = Date.now(); while (Date.now() - t < 1000) \\{\\} return \"ok\"; \\}\\});") +
        reads + " N: " + WordField("MERGEFIELD navn")));
    const auto took = std::chrono::steady_clock::now() - started;
    // The document's 3 s, not six reads of their own 5 s.
    EXPECT_LT(took, std::chrono::seconds(15)) << text;
    EXPECT_NE(text.find("R1: ok"), std::string::npos) << text;
    EXPECT_NE(text.find("R6: Scriptfeil: "), std::string::npos) << text;
    EXPECT_NE(text.find("Slutt"), std::string::npos) << text;
  }
  {
    const ScriptClock clock(1000, kUnreachableMs);
    const std::string text = Printed(Letter(
        WordField("PRIVATE JSCRIPT var navn = \"Kari\"; function hilsen() \\{ return \"hei\"; \\} "
                  "Object.defineProperty(this, \"Treg\", \\{get: function () \\{ for (;;) \\{\\} \\}\\});") +
        " N1: " + WordField("MERGEFIELD navn") + " T: " + WordField("MERGEFIELD Treg") + " N2: " +
        WordField("MERGEFIELD navn") + " H: " + WordField("MERGEFIELD hilsen") + " U: " +
        WordField("MERGEFIELD Ukjent")));
    const std::string lost = "Scriptfeil: " + kor::LostStateText();
    EXPECT_NE(text.find("N1: Kari T: Scriptfeil: Skriptet ble stoppet etter "), std::string::npos) << text;
    EXPECT_NE(text.find("N2: " + lost), std::string::npos) << text;
    EXPECT_NE(text.find("H: " + lost), std::string::npos) << text;
    EXPECT_NE(text.find("U:  Slutt"), std::string::npos) << "a name the script never had" << text;
  }
}


// Script code a JScript field leaves for the host, as a careless or hostile
// template author writes it: an error whose line or text is the script's
// own code, a value whose elements are getters or a proxy's, an object
// whose finalizer runs when the host lets it go.
const std::string kThrows = "function () \\{ throw \"y\"; \\}";
const std::string kNeverEnds = "function () \\{ for (;;) \\{\\} \\}";

// An error object whose line number is a getter.
std::string ErrorWithLineGetter(const std::string& getter) {
  return "var e = new Error(\"x\"); Object.defineProperty(e, \"lineNumber\", \\{get: " + getter + "\\}); throw e;";
}

// An array `a` whose element is a getter.
std::string ArrayWithGetter(const std::string& getter) {
  return "var a = [1]; Object.defineProperty(a, 0, \\{get: " + getter + "\\}); 0; ";
}

// A function whose every call gives a new object with the finalizer
// `finalizer`, none of whose own scopes it holds.
std::string FreshWithFinalizer(const std::string& finalizer) {
  return "(function () \\{ var fin = " + finalizer + "; return function () \\{ var o = \\{\\}; Duktape.fin(o, fin); "
         "return o; \\}; \\})()";
}

// A field whose value is such an object, which only the host holds then.
std::string ReleasedWithFinalizer(const std::string& finalizer) {
  return "var make = " + FreshWithFinalizer(finalizer) + "; make();";
}

// What the host reads of a script's values that throws is a script error in
// that field, and the letter goes on. Each of these ended the program
// ("script engine fatal error: uncaught: 'y'", SIGABRT).
TEST_F(MergeScripts, AThrowInWhatTheHostReadsIsAScriptError) {
  const struct {
    std::string fields;
    std::string expected;
  } letters[] = {
      {"F: " + WordField("PRIVATE JSCRIPT " + ErrorWithLineGetter(kThrows)), "F: Scriptfeil: Error: x i linje 0"},
      {"F: " + WordField("PRIVATE JSCRIPT " + ArrayWithGetter(kThrows) + "a;"), "F: Scriptfeil: y i linje 0"},
      {"F: " + WordField("PRIVATE JSCRIPT " + ArrayWithGetter(kThrows) +
                         "try \\{ text.Add(a); \\} catch (e) \\{ text.Add(\"fanget \" + e); \\}"),
       "F: fanget y "},
      {"F: " + WordField("PRIVATE JSCRIPT new Proxy([1], \\{get: " + kThrows + "\\});"), "F: Scriptfeil: y i linje 0"},
      {WordField("PRIVATE JSCRIPT " + ArrayWithGetter(kThrows)) + "F: " + WordField("MERGEFIELD a") + " G: " +
           WordField("PRIVATE JSCRIPT text.Add(\"videre\");"),
       "F:  G: videre "},
      {WordField("PRIVATE JSCRIPT Object.preventExtensions(this);") + "F: " +
           WordField("PRIVATE JSCRIPT text.Add(\"[\" + this.Saksbehandler + \"]\");") + " G: " +
           WordField("MERGEFIELD Saksbehandler"),
       "F: [undefined] G: Kari "},
  };
  for (const auto& letter : letters) {
    SCOPED_TRACE(letter.fields);
    const PrintedLetter printed = PrintInChild(letter.fields);
    EXPECT_EQ(printed.run.status, 0);
    EXPECT_NE(printed.text.find(letter.expected), std::string::npos) << printed.text;
    EXPECT_NE(printed.text.find("Slutt"), std::string::npos) << printed.text;
  }
}

// Script code the host runs for a field is on the field's clock: its
// error's text and line, its value's elements, a host call's arguments, a
// merge field's read, a finalizer when the host lets go. Each ran for ever
// (the child is ended after five minutes); a host call that failed inside a
// try left the clock unable to stop the loop after it.
TEST_F(MergeScripts, ScriptCodeTheHostRunsKeepsToTheFieldsClock) {
  const std::string stopped = "Scriptfeil: Skriptet ble stoppet etter ";
  const struct {
    std::string fields;
    std::string expected;
  } letters[] = {
      {"F: " + WordField("PRIVATE JSCRIPT throw \\{ toString: " + kNeverEnds + " \\};"), "F: " + stopped},
      {"F: " + WordField("PRIVATE JSCRIPT " + ErrorWithLineGetter(kNeverEnds)), "F: " + stopped},
      {"F: " + WordField("PRIVATE JSCRIPT " + ArrayWithGetter(kNeverEnds) + "a;"), "F: " + stopped},
      {"F: " + WordField("PRIVATE JSCRIPT " + ArrayWithGetter(kNeverEnds) + "text.Add(a);"), "F: " + stopped},
      {WordField("PRIVATE JSCRIPT " + ArrayWithGetter(kNeverEnds)) + "F: " + WordField("MERGEFIELD a"),
       "F: " + stopped},
      {"F: " + WordField("PRIVATE JSCRIPT " + ReleasedWithFinalizer(kNeverEnds)), "F:  "},
      {"F: " + WordField("PRIVATE JSCRIPT " + ArrayWithGetter(FreshWithFinalizer(kNeverEnds)) + "text.Add(a);"),
       "F: " + stopped},
      {"F: " + WordField("PRIVATE JSCRIPT " + ArrayWithGetter(kThrows) + "try \\{ text.Add(a); \\} catch (e) \\{\\} "
                         "for (;;) \\{\\}"),
       "F: " + stopped},
  };
  for (const auto& letter : letters) {
    SCOPED_TRACE(letter.fields);
    const PrintedLetter printed =
        PrintInChild(letter.fields + " V: " + WordField("PRIVATE VBSCRIPT text.Add \"ok\""), true, 0, false, 0, 500);
    EXPECT_TRUE(printed.run.ended);
    EXPECT_EQ(printed.run.status, 0);
    EXPECT_NE(printed.text.find(letter.expected), std::string::npos) << printed.text;
    EXPECT_NE(printed.text.find("V: ok Slutt"), std::string::npos) << printed.text;
  }
}

// A finalizer runs on the script thread, as the fields do, whatever the
// stack of the thread that prints: one that builds a pattern of 5000
// nested groups when the host lets its object go ended the program with
// SIGSEGV on a 256 KB thread, where the same pattern in a field is built.
TEST_F(MergeScripts, AFinalizerRunsOnTheScriptThread) {
  const std::string deep = "new RegExp(new Array(5001).join(\"(\") + new Array(5001).join(\")\"))";
  const PrintedLetter printed = PrintInChild(
      "F: " + WordField("PRIVATE JSCRIPT " + ReleasedWithFinalizer("function () \\{ " + deep + "; \\}")) + " G: " + WordField("PRIVATE JSCRIPT text.Add(\"neste\");") + " H: " +
          WordField("PRIVATE JSCRIPT text.Add(" + deep + ".source.length);"),
      true, 256);
  EXPECT_EQ(printed.run.status, 0);
  EXPECT_NE(printed.text.find("F:  G: neste H: 10000 Slutt"), std::string::npos) << printed.text;
}

// The document's budget bounds what its letter takes, whatever the host
// does for its scripts: a proxy's trap read by merge fields is the
// script's code, on the document's clock (six reads of a 1 s trap took 6 s
// against the document's 3 s, as a getter's did before); the names of a
// script of 50.000 globals are listed once a name (made unique one by one
// after every field, quadratic: with 100.000 the letter took 77 s and its
// third field found the document's 10 s spent). The fields' own clock is
// out of reach: making the globals is slow under the sanitizers.
TEST_F(MergeScripts, TheDocumentsBudgetBoundsWhatTheHostDoesForItsScripts) {
  {
    const ScriptClock clock(5000, 3000);
    std::string reads;
    for (int i = 1; i <= 6; ++i) reads += " R" + std::to_string(i) + ": " + WordField("MERGEFIELD P.x");
    const std::string text = Printed(Letter(
        WordField("PRIVATE JSCRIPT var P = new Proxy(\\{\\}, \\{get: function () \\{ var t = Date.now(); "
                  "while (Date.now() - t < 1000) \\{\\} return \"ok\"; \\}\\});") +
        reads));
    EXPECT_NE(text.find("R1: ok"), std::string::npos) << text;
    EXPECT_NE(text.find("R6: Scriptfeil: "), std::string::npos) << text;
    EXPECT_NE(text.find("Slutt"), std::string::npos) << text;
  }
  {
    const ScriptClock clock(kUnreachableMs, 10000);
    const std::string text = Printed(Letter(
        WordField("PRIVATE JSCRIPT for (var i = 0; i < 50000; i++) this[\"g\" + i] = i;") + " F1: " +
        WordField("PRIVATE JSCRIPT text.Add(g49999);") + " F2: " + WordField("PRIVATE JSCRIPT text.Add(\"ok\");") +
        " F3: " + WordField("PRIVATE JSCRIPT text.Add(\"ok\");")));
    EXPECT_NE(text.find("F1: 49999 F2: ok F3: ok Slutt"), std::string::npos) << text.substr(0, 400);
  }
}

}  // namespace
}  // namespace report
