#pragma once
// The VBScript interpreter: walks the parser's tree over kor::Variant. It
// keeps the script's global variables and procedures from one evaluation
// to the next, reaches named objects late-bound through their dispatch
// interface, and stops a script past its time or memory budget.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/objects/Dispatch.h"
#include "library/objects/PropertyLists.h"
#include "library/objects/Variant.h"
#include "library/script/vbscript/VbBuiltins.h"
#include "library/script/vbscript/VbErrors.h"
#include "library/script/vbscript/VbTree.h"

namespace kor::vb {

class TErrObject;

struct Budget {
  int32_t timeMs = 5000;
  int32_t memoryMb = 256;
};

class Interpreter : public Runtime {
 public:
  explicit Interpreter(uint32_t lcid);
  ~Interpreter() override;
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Visible: reached by its name; global members: its members by theirs.
  void AddNamedItem(const std::string& name, IDispatch* object, bool visible, bool globalMembers);
  // Runs a program's statements (its procedures and globals stay); raises
  // EVbError, or EVbStopped past a budget.
  void Run(std::unique_ptr<Program> program, const Budget& budget);
  // The value of a parsed expression.
  Variant Evaluate(std::unique_ptr<Program> expression, const Budget& budget);
  // A global name's value for the host: a variable, a constant, a
  // function's result or a named object; false when there is none. A
  // function runs on a clock of its own, the budget `clock` gives when it is
  // about to run (none: the last evaluation's); EVbStopped past it.
  bool ReadGlobal(const std::string& name, Variant& value, const std::function<Budget()>& clock = nullptr);
  bool HasGlobal(const std::string& name) const;
  // An object's default value (its text), as a Let assignment reads it.
  Variant DefaultValue(const Variant& object);

  // Runtime
  void Charge(size_t bytes) override;
  void Work(size_t bytes) override;
  uint32_t Lcid() const override;
  std::string ObjectTypeName(const Variant& object) override;

 private:
  struct Slot {
    Variant value;
    bool constant = false;
    bool fixedArray = false;
    // A dynamic array before its first ReDim or after Erase: it has no bounds to ask for.
    bool unbounded = false;
  };
  struct Frame {
    const Procedure* procedure = nullptr;
    std::unordered_map<std::string, Slot*> names;
    std::deque<Slot> own;
    Slot* result = nullptr;
    bool resumeNext = false;
    bool optionExplicit = false;
    std::vector<Variant> with;
  };
  struct NamedItem {
    std::string name, key;
    IDispatch* object;  // one reference held
    bool visible, globalMembers;
  };
  // An array element passed ByRef: copied in, and back when the call returns.
  struct CopyBack {
    Slot* array;
    std::vector<Variant> indexes;
    Slot* temporary;
  };
  enum class Flow { Normal, ExitDo, ExitFor, ExitProcedure };

  // Budgets
  void Start(const Budget& budget);
  // One step, or `steps`, of the script's work; the clock is read now and then.
  void Tick(size_t steps = 1);
  void CheckStack();
  // A value's bytes, and how deep arrays nest in it.
  size_t Measure(const Variant& v, int* depth = nullptr) const;
  size_t MeasureAll() const;
  // `bytes` about to be made, beside what the script keeps in the host if that were `inHost`.
  void Charge(size_t bytes, size_t inHost);
  // A value about to be copied: counted when large, refused when nested too deep.
  void ChargeCopy(const Variant& value);
  // A program kept for its procedures.
  void Keep(std::unique_ptr<Program> program, size_t textSize);

  // Declarations
  void Hoist(const std::vector<const Stmt*>& declarations, Frame* frame);
  Variant NewArray(const std::vector<int32_t>& bounds);
  Variant NewLevel(const std::vector<int32_t>& bounds, size_t dimension);
  void DefineProcedures(Program& program);

  // Names
  Frame& Current() { return *frames_.back(); }
  Slot* FindVariable(const std::string& key);
  Slot* NewVariable(const std::string& key);
  const NamedItem* FindNamed(const std::string& key) const;
  // A member of the objects with global members: the object and its id.
  bool FindGlobalMember(const std::string& name, IDispatch*& object, DISPID& id);
  Variant ReadName(const Expr& e);
  void Undefined(const Expr& e);

  // Evaluation
  Variant Eval(const Expr& e);
  Variant ValueOf(const Expr& e) { return Value(Eval(e)); }
  Variant Value(Variant v);
  Variant EvalBinary(const Expr& e);
  Variant Apply(Op op, const Variant& a, const Variant& b, bool textAsNumber = true);
  // Whether a value is written out in the script: a literal, a constant, or
  // an expression of them only.
  bool IsWritten(const Expr& e);
  // A variable's own value (no object), read without a copy; nullptr for any other expression.
  const Variant* VariableValue(const Expr& e);
  // A call or an array's element; `statement` calls as a Sub.
  Variant EvalCall(const Expr& e, bool statement);
  Variant CallName(const Expr& call, const Expr& name, bool statement);
  Variant CallBuiltin(const Builtin& builtin, const std::vector<std::unique_ptr<Expr>>& args, const Expr& at);
  Variant CallProcedure(const Procedure& procedure, const std::vector<std::unique_ptr<Expr>>& args);
  Variant CallSpecial(const std::string& key, const std::vector<std::unique_ptr<Expr>>& args, bool& handled);
  std::vector<Variant> Values(const std::vector<std::unique_ptr<Expr>>& args);
  IDispatch* ObjectOf(const Variant& v, const std::string& member);
  Variant Invoke(IDispatch* object, DISPID id, const std::string& name, uint16_t flags, std::vector<Variant> args);
  Variant InvokeByName(IDispatch* object, const std::string& name, uint16_t flags, std::vector<Variant> args);
  Variant& Element(Variant& array, const std::vector<Variant>& indexes);
  Variant WithObject(const Expr& e);

  // Statements
  Flow Exec(const Block& block);
  Flow Exec(const Stmt& s);
  void Assign(const Expr& target, Variant value, bool isSet);
  void AssignName(const Expr& target, Variant value, bool isSet);
  void ReDim(const Stmt& s);
  Flow For(const Stmt& s);
  Flow ForEach(const Stmt& s);
  Flow Do(const Stmt& s);
  Flow Select(const Stmt& s);
  void Erase(const Stmt& s);
  void Randomize(const Stmt& s);
  void RunIn(Program& program, Frame& frame);

  std::unordered_map<std::string, std::unique_ptr<Slot>> globals_;
  std::unordered_map<std::string, const Procedure*> procedures_;
  std::vector<std::unique_ptr<Program>> programs_;
  std::vector<NamedItem> named_;
  std::vector<Frame*> frames_;
  Frame global_;
  TRef<TErrObject> err_;

  std::chrono::steady_clock::time_point deadline_;
  int32_t budgetMs_ = 0;
  size_t memoryLimit_ = 0;
  size_t charged_ = 0;
  size_t programBytes_ = 0;
  size_t lastMeasured_ = 0;
  // What the script wrote into the host's objects, by member: it keeps it
  // there, out of its own variables' sight.
  std::map<std::pair<IDispatch*, DISPID>, size_t> written_;
  size_t writtenTotal_ = 0;
  size_t ticks_ = 0;
  uintptr_t stackBase_ = 0;
  uint32_t lcid_;
};

}  // namespace kor::vb
