#include "library/script/ScriptHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "library/dates/KorDates.h"

using namespace kor;

namespace {

class TTextScript : public TDispatchObjectNew {
  KOR_CLASS(TTextScript, TDispatchObjectNew)
 public:
  std::string title = "Rapport";
  Variant Upper() { return Variant(ArgInfo().Argument(0).ToString() + "!"); }
  Variant Twice() {
    return Variant(int32_t{ArgInfo().Argument(0).ToInt32() * 2});
  }
};
KOR_PUBLISH(TTextScript) {
  p.Property("Title", &TTextScript::title);
  p.Method("Shout", &TTextScript::Upper);
  p.Method("Twice", &TTextScript::Twice);
}

std::string EvalText(const Variant& script, const std::string& expression) {
  Variant result;
  ScriptEvalText(script, expression, result);
  return result.ToString();
}

}  // namespace

TEST(ScriptHost, EvaluatesJScriptAndStartsOnFirstUse) {
  Variant script;
  TActiveScriptSite& site = ScriptCreate(script);
  EXPECT_TRUE(ScriptIsEmpty(script));
  EXPECT_TRUE(ScriptIsEmpty(Variant()));
  site.Language = "JScript";
  EXPECT_EQ(EvalText(script, "1+1"), "2");
  EXPECT_FALSE(ScriptIsEmpty(script));
  EXPECT_EQ(EvalText(script, "0.5*3"), "1,5");
  EXPECT_EQ(EvalText(script, "'b\xE5' + 'de'"), "b\xE5" "de");
  Variant value;
  ScriptEvaluate(script, "var total = 40 + 2; total", "JScript", value);
  EXPECT_EQ(value.ToInt32(), 42);
  // Globals of the script are members of the script Variant.
  VarGetMember(script, "total", value);
  EXPECT_EQ(value.ToInt32(), 42);
  ScriptEvaluate(script, "var o = {a: {b: 'deep'}}", "JScript", value);
  VarGetPath(script, "o.a.b", value);
  EXPECT_EQ(value.ToString(), "deep");
}

TEST(ScriptHost, ErrorsCarryLineAndPosition) {
  Variant script;
  TActiveScriptSite& site = ScriptCreate(script);
  std::string reported;
  site.OnError = [&](TActiveScriptSite&, int32_t, int32_t, const std::string&, const std::string& description) {
    reported = description;
  };
  Variant value;
  try {
    ScriptEvaluate(script, "1 +\n* 2", "JScript", value);
    FAIL() << "no error";
  } catch (const EActiveScript& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Scriptfeil: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(" i linje 2 pos. "), std::string::npos) << e.what();
    EXPECT_EQ(e.Line(), 2);
  }
  EXPECT_NE(reported.find("SyntaxError"), std::string::npos);
  EXPECT_THROW(ScriptEvaluate(script, "undefinedFunction()", "JScript", value), EActiveScript);
}

TEST(ScriptHost, ANewSiteSpeaksVBScript) {
  Variant script;
  ScriptCreate(script);
  EXPECT_EQ(ScriptSiteOf(script).Language, "VBScript");
  EXPECT_EQ(EvalText(script, "2^3"), "8");
  EXPECT_EQ(EvalText(script, "\"a\" & \"b\""), "ab");
  // A started site keeps its language: code told JScript runs in JScript,
  // and the site's own evaluations stay VBScript.
  Variant value;
  ScriptEvaluate(script, "(10 % 3) + (2 ^ 3)", "JScript", value);
  EXPECT_EQ(value.ToInt32(), 2);
  EXPECT_EQ(EvalText(script, "2^3"), "8");
}

TEST(ScriptHost, AnUnknownLanguageIsNotRegistered) {
  Variant script;
  ScriptCreate(script);
  Variant value;
  EXPECT_THROW(ScriptEvaluate(script, "1", "Perl", value), EScriptEngineError);
  EXPECT_TRUE(ScriptIsEmpty(script));
}

TEST(ScriptHost, NamedObjectsVisibleAndGlobal) {
  Variant script;
  ScriptCreate(script);
  TRef<TTextScript> text = MakeRef<TTextScript>();
  TRef<TListDispatch> data = MakeRef<TListDispatch>();
  data->SetProperty("Kunde", Variant("Ola"));
  data->SetProperty("Belop", Variant(1250.5));
  ScriptAddObject(script, "tscripttext", text.get(), false);
  ScriptAddObject(script, "AppData", data.get(), true);
  Variant value;
  ScriptEvaluate(script, "tscripttext.Title + ' for ' + Kunde", "JScript", value);
  EXPECT_EQ(value.ToString(), "Rapport for Ola");
  EXPECT_EQ(EvalText(script, "Belop * 2"), "2501");
  EXPECT_EQ(EvalText(script, "tscripttext.Shout('hei')"), "hei!");
  EXPECT_EQ(EvalText(script, "tscripttext.Twice(21)"), "42");
  // Writing a global member reaches the application data.
  EvalText(script, "Kunde = 'Kari'");
  data->GetProperty("Kunde", value);
  EXPECT_EQ(value.ToString(), "Kari");
  // A method called without its argument fails as a wrong argument count.
  try {
    EvalText(script, "tscripttext.Shout()");
    FAIL() << "no error";
  } catch (const EActiveScript& e) {
    EXPECT_NE(std::string(e.what()).find("Feil antall argumenter eller ugyldig egenskapstilordning (Wrong number of arguments"),
              std::string::npos)
        << e.what();
  }
  // After a reset the objects are gone until added again.
  ScriptReset(script);
  EXPECT_TRUE(ScriptIsEmpty(script));
  ScriptEvaluate(script, "1", "JScript", value);
  EXPECT_THROW(EvalText(script, "tscripttext.Title"), EActiveScript);
  EXPECT_EQ(text->RefCount(), 1);  // only our reference is left
}

TEST(ScriptHost, NoFileProcessOrNetworkAccess) {
  Variant script;
  ScriptCreate(script);
  Variant value;
  ScriptEvaluate(script,
                 "[typeof require, typeof print, typeof process, typeof XMLHttpRequest, typeof ActiveXObject,"
                 " typeof Duktape == 'object' ? typeof Duktape.modSearch : 'undefined'].join()",
                 "JScript", value);
  EXPECT_EQ(value.ToString(), "undefined,undefined,undefined,undefined,undefined,undefined");
}

TEST(ScriptHost, RunawayEvaluationIsStopped) {
  Variant script;
  TActiveScriptSite& site = ScriptCreate(script);
  site.TimeBudgetMs = 100;
  TRef<TListDispatch> data = MakeRef<TListDispatch>();
  ScriptAddObject(script, "AppData", data.get(), false);
  Variant value;
  ScriptEvaluate(script, "var keep = AppData; 1", "JScript", value);
  EXPECT_GT(data->RefCount(), 1);
  try {
    ScriptEvaluate(script, "var s = ''; while (true) { s = s + 'x'; if (s.length > 1000) s = ''; }", "JScript", value);
    FAIL() << "no error";
  } catch (const EActiveScript& e) {
    // The time the script really ran: the budget, or a little more.
    const std::string message = e.what();
    const size_t at = message.find("stoppet etter ");
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_GE(std::stoi(message.substr(at + 14)), 100) << message;
  }
  EXPECT_TRUE(ScriptIsEmpty(script));
  EXPECT_EQ(data->RefCount(), 2);  // ours and the recorded named item; the engine's are gone
  // What the evaluations before it set went with the engine: the ones after
  // it say so instead of computing without it.
  try {
    ScriptEvaluate(script, "keep", "JScript", value);
    FAIL() << "no error";
  } catch (const EActiveScript& e) {
    EXPECT_NE(std::string(e.what()).find("gikk tapt"), std::string::npos) << e.what();
  }
  // A reset site (the next letter) starts anew; a tight loop without
  // allocation is stopped too.
  ScriptReset(script);
  ScriptAddObject(script, "AppData", data.get(), false);
  EXPECT_THROW(ScriptEvaluate(script, "for (;;) {}", "JScript", value), EActiveScript);
  ScriptReset(script);
  ScriptAddObject(script, "AppData", data.get(), false);
  ScriptEvaluate(script, "AppData.x = 3; AppData.x + 1", "JScript", value);
  EXPECT_EQ(value.ToInt32(), 4);
}

TEST(ScriptHost, HeapHungryEvaluationIsStopped) {
  const struct {
    const char* expression;
    const char* result;  // nullptr: stopped
  } cases[] = {
      {"var s = 'x'; for (;;) s = s + s;", nullptr},
      {"var a = []; for (;;) a.push({n: a.length});", nullptr},
      // Catching the failed allocation does not keep the evaluation alive.
      {"var t = 'y'; try { for (;;) t = t + t; } catch (e) {} 'kept'", nullptr},
      {"new Array(100000).join('z').length", "99999"},
  };
  for (const auto& c : cases) {
    Variant script;
    TActiveScriptSite& site = ScriptCreate(script);
    site.Language = "JScript";
    site.MemoryBudgetMb = 16;
    site.TimeBudgetMs = 60000;  // the memory budget ends it first
    if (c.result) {
      EXPECT_EQ(EvalText(script, c.expression), c.result);
      continue;
    }
    EvalText(script, "var kept = 5; function Dobbel(n) { return 2 * n; }");
    try {
      EvalText(script, c.expression);
      ADD_FAILURE() << "not stopped: " << c.expression;
    } catch (const EActiveScript& e) {
      EXPECT_NE(std::string(e.what()).find("16 MB"), std::string::npos) << e.what();
    }
    // The engine stays, with what the script had set before.
    EXPECT_FALSE(ScriptIsEmpty(script));
    EXPECT_EQ(EvalText(script, "1+1"), "2");
    EXPECT_EQ(EvalText(script, "typeof kept + typeof Dobbel"), "numberfunction") << c.expression;
  }
}

TEST(ScriptHost, ScriptVariantCopiesShareTheSite) {
  Variant script;
  TActiveScriptSite& site = ScriptCreate(script);
  Variant copy = script;
  EXPECT_EQ(&ScriptSiteOf(copy), &site);
  script.Clear();
  Variant value;
  ScriptEvaluate(copy, "'still here'", "JScript", value);
  EXPECT_EQ(value.ToString(), "still here");
  EXPECT_THROW(ScriptSiteOf(Variant(int32_t{1})), EVariantTypeCastError);
}

TEST(ScriptHost, ObjectsAndGlobalsReadByTheHost) {
  Variant script;
  TActiveScriptSite& site = ScriptCreate(script);
  Variant object;
  ScriptEvaluate(script, "var total = 42; ({navn: 'Ola', sum: 7})", "JScript", object);
  IDispatch* record = object.ToDispatch();
  ASSERT_NE(record, nullptr);
  IDispatch* globals = script.ToDispatch();
  ASSERT_NE(globals, nullptr);

  Variant value;
  DispGetProperty(record, "navn", value);
  EXPECT_EQ(value.ToString(), "Ola");
  DispGetProperty(record, "sum", value);
  EXPECT_EQ(value.ToInt32(), 7);
  DispGetProperty(record, "navn", value);  // a name asked for again keeps its id
  EXPECT_EQ(value.ToString(), "Ola");
  DispGetProperty(record, "mangler", value);
  EXPECT_TRUE(value.IsEmpty());
  DispGetProperty(globals, "total", value);
  EXPECT_EQ(value.ToInt32(), 42);
  EXPECT_THROW(DispCall(globals, "ukjent"), EKorError);
  // The host only reads: writing a member is refused and changes nothing.
  EXPECT_THROW(DispPut(record, "navn", Variant("Kari")), EKorError);
  EXPECT_THROW(DispPut(globals, "total", Variant(int32_t{1})), EKorError);
  EXPECT_EQ(DispCall(record, "navn").ToString(), "Ola");
  EXPECT_EQ(DispCall(globals, "total").ToInt32(), 42);

  // Once the engine is gone the object stays safe to read and answers nothing.
  site.CloseEngine();
  EXPECT_THROW(DispCall(record, "navn"), EKorError);
  DispGetProperty(record, "navn", value);
  EXPECT_TRUE(value.IsEmpty());
}

// A template's JScript declares functions and variables: they behave as
// JScript's do, see the named objects' members, and never end the program.
TEST(ScriptHost, JScriptFunctionsAndVariablesBehaveAsJScripts) {
  Variant script;
  ScriptCreate(script).Language = "JScript";
  TRef<TTextScript> text = MakeRef<TTextScript>();
  TRef<TListDispatch> data = MakeRef<TListDispatch>();
  data->SetProperty("Kunde", Variant("Ola"));
  ScriptAddObject(script, "tscripttext", text.get(), false);
  ScriptAddObject(script, "AppData", data.get(), true);
  const std::pair<const char*, const char*> cases[] = {
      {"function hilsen(){return 'God dag ' + Kunde;} hilsen()", "God dag Ola"},
      {"hilsen()", "God dag Ola"},  // a later evaluation still has it
      {"var f = function(){ return 3; }; f()", "3"},
      {"f() + 1", "4"},
      {"var n = 40; n + 2", "42"},
      {"eval('function g(){ return tscripttext.Title; }'); g()", "Rapport"},
      {"(function(){ var lokal = 1; return typeof lokal; })() + typeof lokal", "numberundefined"},
      {"function teller(){ teller.n = (teller.n || 0) + 1; return teller.n; } teller(); teller()", "2"},
      {"[1, 2, 3].map(function(x){ return x * 2; }).join()", "2,4,6"},
      {"Kunde = 'Kari'; Kunde", "Kari"},  // a member of the data is written
      {"function Kunde2(){ return Kunde; } Kunde2()", "Kari"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(EvalText(script, code), expected) << code;
  Variant value;
  data->GetProperty("Kunde", value);
  EXPECT_EQ(value.ToString(), "Kari");
  // The host reads the script's globals by name, functions' results through them.
  VarGetMember(script, "n", value);
  EXPECT_EQ(value.ToInt32(), 40);
  EXPECT_THROW(EvalText(script, "function ("), EActiveScript);
  EXPECT_EQ(EvalText(script, "hilsen()"), "God dag Kari");
}

namespace {

// The process's time zone for the life of the object, as a desktop sets it.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* tz = std::getenv("TZ")) previous_ = tz;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace

// A case's date is a day and a time of the desktop's clock, and a JScript
// sees it so in every time zone, in winter and in summer and on the day
// summer time starts: it saw a date at midnight as 01:00 in Oslo (02:00 in
// summer), and the day before west of Greenwich, and never equal to the
// same day made by the script.
TEST(ScriptHost, JScriptSeesACasesDateAsTheDesktopsClockShowsIt) {
  for (const char* zone : {"UTC", "Europe/Oslo", "America/New_York", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    const ScopedTimeZone timeZone(zone);
    Variant script;
    TActiveScriptSite& site = ScriptCreate(script);
    site.Language = "JScript";
    auto data = MakeRef<TListDispatch>();
    data->SetProperty("Vinter", Variant::FromDate(EncodeDateTime(2026, 12, 16)));
    data->SetProperty("Sommer", Variant::FromDate(EncodeDateTime(2026, 7, 1, 23, 59, 30)));
    data->SetProperty("Skifte", Variant::FromDate(EncodeDateTime(2026, 3, 29, 12, 30)));
    data->SetProperty("Gammel", Variant::FromDate(EncodeDateTime(45, 6, 15)));
    ScriptAddObject(script, "$$$$$GLOBALS", data.get(), true);
    const auto shown = "function vis(d) { return d.getDate() + '.' + (d.getMonth() + 1) + '.' + d.getFullYear() + ' ' + "
                       "d.getHours() + ':' + d.getMinutes() + ':' + d.getSeconds(); } ";
    const std::pair<std::string, std::string> cases[] = {
        {"vis(Vinter)", "16.12.2026 0:0:0"},
        {"vis(Sommer)", "1.7.2026 23:59:30"},
        {"vis(Skifte)", "29.3.2026 12:30:0"},
        {"vis(Gammel)", "15.6.45 0:0:0"},
        {"Vinter.getTime() == new Date(2026, 11, 16).getTime()", "True"},
        {"(Sommer - Vinter) < 0", "True"},
    };
    for (const auto& [expression, expected] : cases) EXPECT_EQ(EvalText(script, shown + expression), expected) << expression;
  }
}
