// The VBScript engine behind the script site: parses what the site hands
// it, runs it in the interpreter and reports errors with their line and
// position (both from 1).
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "library/script/ScriptEngine.h"
#include "library/script/vbscript/VbInterpreter.h"
#include "library/script/vbscript/VbParser.h"
#include "library/script/vbscript/VbValues.h"

namespace kor {

namespace {

// Line `line` (from 1) of a script.
std::string SourceLine(const std::string& text, int32_t line) {
  size_t start = 0;
  for (int32_t l = 1; l < line; ++l) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) return {};
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  const size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class VbEngine;

// The script's global names as the host reads them: variables, constants
// and named objects. The host only reads; once the engine is gone no name answers.
class TVbGlobalDispatch final : public TScriptGlobalNames {
 public:
  TVbGlobalDispatch(TActiveScriptSite& site, vb::Interpreter* interpreter) : site_(site), interpreter_(interpreter) {}
  void Detach() { interpreter_ = nullptr; }

  // A function read by name runs on a clock of its own, within what the
  // document has left; a budget that stops it says so.
  void GetProperty(const std::string& name, Variant& value) override {
    value.Clear();
    if (!interpreter_) return;
    const auto started = std::chrono::steady_clock::now();
    bool clocked = false;
    auto spend = [&] {
      if (clocked)
        site_.SpendRead(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    };
    try {
      interpreter_->ReadGlobal(name, value, [&] {
        clocked = true;
        return vb::Budget{site_.ReadBudgetMs(), site_.MemoryBudgetMb};
      });
    } catch (const vb::EVbStopped& e) {
      spend();
      value.Clear();
      const auto ran =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      site_.RaiseStopped(e.Message() == "memory" ? MemoryBudgetText(site_.MemoryBudgetMb)
                                                 : TimeBudgetText(static_cast<int32_t>(ran.count())));
    } catch (const std::bad_alloc&) {
      spend();
      value.Clear();
      site_.RaiseStopped(MemoryBudgetText(site_.MemoryBudgetMb));
    } catch (...) {
      spend();
      throw;
    }
    spend();
  }

 protected:
  bool Knows(const std::string& name) override { return interpreter_ && interpreter_->HasGlobal(name); }

 private:
  TActiveScriptSite& site_;
  vb::Interpreter* interpreter_;
};

class VbEngine final : public ScriptEngine {
 public:
  explicit VbEngine(TActiveScriptSite& site) : site_(site), interpreter_(std::make_unique<vb::Interpreter>(site.GetLCID())) {}
  ~VbEngine() override {
    if (global_) static_cast<TVbGlobalDispatch*>(global_.get())->Detach();
  }

  void AddNamedItem(const std::string& name, IDispatch* object, uint32_t flags) override {
    const bool globalMembers = flags & SCRIPTITEM_GLOBALMEMBERS;
    interpreter_->AddNamedItem(name, object, (flags & SCRIPTITEM_ISVISIBLE) || !globalMembers, globalMembers);
  }

  // A text read as an expression gives its value; a text that does not read
  // the way asked for first is read the other way, and its error is the one
  // of the reading asked for.
  HRESULT ParseScriptText(const std::string& text, ScriptReading reading, Variant* result) override {
    const vb::Budget budget{site_.EvaluationBudgetMs(), site_.MemoryBudgetMb};
    const auto started = std::chrono::steady_clock::now();
    try {
      Variant value;
      std::unique_ptr<vb::Program> expression, program;
      // Reading the text is part of the evaluation: it keeps to its clock.
      vb::ReadingBudget firstReading(budget.timeMs), secondReading(budget.timeMs);
      if (reading == ScriptReading::Expression) {
        try {
          expression = vb::ParseExpression(text, &firstReading);
        } catch (const vb::EVbError& e) {
          try {
            program = vb::ParseProgram(text, &secondReading);
          } catch (const vb::EVbError& statementError) {
            // What cannot start a statement is reported where the expression broke.
            if (statementError.Number() == vb::kExpectedStatement) throw e;
            throw;
          }
        }
      } else {
        try {
          program = vb::ParseProgram(text, &firstReading);
        } catch (const vb::EVbError& e) {
          try {
            expression = vb::ParseExpression(text, &secondReading);
          } catch (const vb::EVbError&) {
            throw e;
          }
        }
      }
      if (program) interpreter_->Run(std::move(program), budget);
      if (expression) value = interpreter_->Evaluate(std::move(expression), budget);
      if (result) *result = value;
      return S_OK;
    } catch (const vb::EVbStopped& e) {
      // The time the script really ran, which one long step may carry past the budget.
      const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      Abandon(e.Message() == "memory" ? MemoryBudgetText(site_.MemoryBudgetMb)
                                      : TimeBudgetText(static_cast<int32_t>(ran.count())));
    } catch (const std::bad_alloc&) {
      Abandon(MemoryBudgetText(site_.MemoryBudgetMb));
    } catch (const vb::EVbError& e) {
      site_.OnScriptError(e.what(), SourceLine(text, e.Line()), e.Line(), e.Column());
    } catch (const EKorError& e) {
      site_.OnScriptError(e.what(), "", 0, 0);
    }
    return E_FAIL;
  }

  IDispatch* GlobalDispatch() override {
    if (!global_) global_ = TRef<TAbstractPropertyList>(new TVbGlobalDispatch(site_, interpreter_.get()));
    return global_.get();
  }

  std::string ResultText(const Variant& value) override {
    try {
      if (value.IsNull() || value.IsArray()) return {};
      if (vb::IsObject(value)) return value.RawDispatch() ? vb::ToText(interpreter_->DefaultValue(value)) : "";
      return vb::ToText(value);
    } catch (const EKorError&) {
      return {};
    }
  }

  // The interpreter unwinds a stopped evaluation whole: its engine stays usable.
  bool Abandoned() const override { return false; }

 private:
  // A budget ends the evaluation, not the engine: the globals and procedures
  // the letter's earlier fields set stay for the fields after it.
  void Abandon(const std::string& description) { site_.OnScriptStopped(description); }

  TActiveScriptSite& site_;
  std::unique_ptr<vb::Interpreter> interpreter_;
  TRef<TAbstractPropertyList> global_;
};

}  // namespace

std::unique_ptr<ScriptEngine> CreateVBScriptEngine(TActiveScriptSite& site) { return std::make_unique<VbEngine>(site); }

}  // namespace kor
