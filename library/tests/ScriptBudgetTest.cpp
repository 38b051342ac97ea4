// The budgets a VBScript evaluation runs under, held for what scripts
// build: arrays of many dimensions, deep recursion on threads of small
// stacks, long texts built line by line, big values copied, programs made by
// Execute, and long steps of built-in functions.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <string>

#include "library/script/ScriptEngine.h"
#include "library/script/ScriptHost.h"
#include "testsupport/sys/ProcessTime.h"

using namespace kor;

namespace {

// A time budget these scripts never reach: a test about memory or
// depth is not raced by the clock of a loaded machine.
constexpr int32_t kUnreachableMs = 60 * 60 * 1000;

// What a script gives: its value's text, or the error it stops with.
std::string Outcome(const std::string& script, int32_t memoryMb = 256, int32_t timeMs = 5000) {
  Variant v;
  TActiveScriptSite& site = ScriptCreate(v);
  site.MemoryBudgetMb = memoryMb;
  site.TimeBudgetMs = timeMs;
  try {
    Variant result;
    ScriptEvaluate(v, script, "VBScript", result);
    return site.Started() ? ScriptSiteOf(v).EvaluateToString("r") : "";
  } catch (const EActiveScript& e) {
    return e.what();
  }
}

// Runs `work` on a thread of its own with a stack of `kb` kilobytes.
void OnThread(size_t kb, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kb * 1024), 0);
  pthread_t thread;
  auto* job = new std::function<void()>(work);
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* w = static_cast<std::function<void()>*>(arg);
                  (*w)();
                  delete w;
                  return nullptr;
                },
                job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::string Zeros(int dimensions) {
  std::string list;
  for (int i = 0; i < dimensions; ++i) list += i ? ",0" : "0";
  return list;
}

const char* const kSubscript = "(Subscript out of range)";
const char* const kOutOfMemory = "Skriptet ble stoppet: mer enn ";

TEST(ScriptBudget, ArraysHaveAtMostSixtyDimensions) {
  EXPECT_EQ(Outcome("ReDim a(" + Zeros(60) + ")\na(" + Zeros(60) + ") = 7\nr = a(" + Zeros(60) + ")"), "7");
  EXPECT_EQ(Outcome("Dim a(" + Zeros(60) + ")\nr = UBound(a)"), "0");
  for (const std::string& script :
       {"ReDim a(" + Zeros(61) + ")", "Dim a(" + Zeros(61) + ")", "ReDim a(" + Zeros(60000) + ")",
        std::string("Execute \"ReDim a(\" & Replace(Space(60000), \" \", \"0,\") & \"0)\""),
        "ReDim a(0)\nReDim Preserve a(" + Zeros(61) + ")"}) {
    const std::string outcome = Outcome(script, 256, kUnreachableMs);
    EXPECT_NE(outcome.find(kSubscript), std::string::npos) << script.substr(0, 60) << ": " << outcome;
  }
  // The largest bounds a script can write are counted, not overflowed.
  for (const char* script : {"ReDim a(2147483647)", "ReDim a(0)\nReDim Preserve a(2147483647)",
                             "ReDim a(2147483647, 2147483647)", "ReDim a(65535, 65535, 65535, 65535)"}) {
    const std::string outcome = Outcome(script);
    EXPECT_NE(outcome.find(kOutOfMemory), std::string::npos) << script << ": " << outcome;
  }
}

TEST(ScriptBudget, RecursionOnAnyThreadsStackIsAScriptError) {
  const std::string recursion = "Function R(n)\n  R = R(n + 1)\nEnd Function\nr = R(1)";
  std::string nested;
  for (int i = 0; i < 2000; ++i) nested += "If True Then\n";
  for (int i = 0; i < 2000; ++i) nested += "End If\n";
  for (size_t kb : {256, 1024, 8192}) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    std::string outcomes[3];
    // Reading a text this long takes seconds of a loaded machine.
    OnThread(kb, [&] {
      outcomes[0] = Outcome(recursion, 256, kUnreachableMs);
      outcomes[1] = Outcome("r = " + std::string(100000, '(') + "1" + std::string(100000, ')'), 256, kUnreachableMs);
      outcomes[2] = Outcome(nested, 256, kUnreachableMs);
    });
    for (const std::string& outcome : outcomes)
      EXPECT_NE(outcome.find("(Out of stack space)"), std::string::npos) << outcome.substr(0, 200);
  }
}

// A text of 10.000 lines, as a merge value with line breaks reaches a
// script inside a string, is built without a frame per line.
TEST(ScriptBudget, ALongTextBuiltLineByLineIsReadWhole) {
  std::string chain = "r = \"linje\"";
  for (int i = 0; i < 10000; ++i) chain += " & Chr(13) & Chr(10) & \"linje\"";
  chain += "\nr = Len(r)";
  for (size_t kb : {256, 8192}) {
    std::string outcome;
    OnThread(kb, [&] { outcome = Outcome(chain, 256, kUnreachableMs); });
    EXPECT_EQ(outcome, std::to_string(10001 * 5 + 10000 * 2)) << kb << " KB";
  }
}

// What a script makes or copies counts before it is made: the evaluation
// stops with the memory message (a small budget keeps the test light).
TEST(ScriptBudget, WhatAScriptBuildsOrCopiesCounts) {
  for (const char* script : {
           "ReDim a(5000, 5000)",
           "Dim a(1000, 1000, 100)",
           "s = Space(1000000)\nFor i = 0 To 200\n  ReDim Preserve a(i)\n  a(i) = s\nNext",
           "s = Space(5000000)\na = s: b = s: c = s: d = s: e = s: f = s: g = s: h = s",
           "a = Split(Space(1000000), \" \")",
           "a = Array(0)\nDo\n  a = Array(a, a)\nLoop",
           "s = Space(1000000)\nDo\n  Execute \"Sub P\" & i & vbLf & \"x = \"\"\" & s & \"\"\"\" & vbLf & \"End Sub\"\n"
           "  i = i + 1\nLoop",
       }) {
    const std::string outcome = Outcome(script, 32, kUnreachableMs);
    EXPECT_NE(outcome.find("mer enn 32 MB"), std::string::npos) << script << ": " << outcome;
  }
  // What a script makes and lets go does not add up.
  EXPECT_EQ(Outcome("For i = 1 To 50\n  s = Space(1000000)\n  t = s & \"x\"\nNext\nr = Len(t)", 32, kUnreachableMs),
            "1000001");
  EXPECT_EQ(Outcome("For i = 1 To 20000\n  Execute \"y = \" & i\nNext\nr = y", 32, kUnreachableMs), "20000");
}

// Built-in functions on long texts end within the time budget, and the
// message says how long the script ran.
TEST(ScriptBudget, LongStepsKeepToTheTimeBudget) {
  for (const char* script : {"Do\n  r = InStr(String(20000000, \"a\"), String(200000, \"a\") & \"b\")\nLoop",
                             "Do\n  t = Replace(Space(20000000), \" \", \"ab\")\nLoop",
                             "Do\n  a = Split(Space(500000))\nLoop"}) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = penvik::testing::ProcessCpuSeconds();
    const std::string outcome = Outcome(script, 256, 1000);
    const auto ran = std::chrono::steady_clock::now() - start;
    // A step run past the budget takes its own processor time on any
    // machine; a loaded machine's wall time says nothing of it. A generous
    // margin: one step of these takes long under the sanitizers.
    EXPECT_LT(penvik::testing::ProcessCpuSeconds() - cpuStart, 5.0) << script;
    const size_t at = outcome.find("stoppet etter ");
    ASSERT_NE(at, std::string::npos) << script << ": " << outcome;
    const int said = std::stoi(outcome.substr(at + 14));
    EXPECT_GE(said, 1000) << outcome;
    EXPECT_LE(said, std::chrono::duration_cast<std::chrono::milliseconds>(ran).count()) << outcome;
  }
  // One such search takes little processor time: a minute's budget only
  // bounds the test, should it not.
  for (const char* script : {"Dim r\nr = InStr(String(20000000, \"a\"), String(200000, \"a\") & \"b\")",
                             "Dim r\nr = InStrRev(String(2000000, \"a\") & \"b\", \"b\" & String(20000, \"a\"))"}) {
    const double cpuStart = penvik::testing::ProcessCpuSeconds();
    EXPECT_EQ(Outcome(script, 256, 60000), "0") << script;
    EXPECT_LT(penvik::testing::ProcessCpuSeconds() - cpuStart, 1.0) << script;
  }
  EXPECT_EQ(Outcome("Dim r\nr = InStrRev(\"abcabc\", \"bc\") & InStrRev(\"abcabc\", \"bc\", 4) & InStr(3, \"abcabc\", \"bc\")"),
            "525");
}

// Reading a long script is part of its evaluation: the clock is read as
// its words and its tree are made. A sum of a million terms took 50 s
// before it ran.
TEST(ScriptBudget, ReadingALongScriptKeepsToTheTimeBudget) {
  std::string sum = "r = 1";
  for (int i = 1; i < 1000000; ++i) sum += " + 1";
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "x = x + 1\n";
  // Processor time: what the reading did, however loaded the machine.
  const double cpuStart = penvik::testing::ProcessCpuSeconds();
  const std::string outcome = Outcome(sum, 4096, 200);
  EXPECT_NE(outcome.find("stoppet etter "), std::string::npos) << outcome;
  EXPECT_LT(penvik::testing::ProcessCpuSeconds() - cpuStart, 5.0);
  // A script of many lines within the budgets reads whole.
  EXPECT_EQ(Outcome(lines + "r = x", 256, kUnreachableMs), "100000");
}

}  // namespace
