/*
 * Runs parsed VBScript trees. Run and Evaluate start a budget, define procedures, hoist
 * declarations and then walk statements and expressions recursively through Exec and Eval. A name
 * resolves through the current procedure's frame, the global slots, the script's procedures, the
 * host's named items, Err, the built-in constants and functions, and last the members of
 * global-members items. Statements and loop passes tick a clock checked against a deadline, large
 * copies and allocations are charged against a memory limit with a periodic full re-measure, and
 * CheckStack stops deep recursion. Errors travel as EVbError, which Exec places on the failing
 * statement and either rethrows or stores in Err under On Error Resume Next; EVbStopped passes
 * through all of that untouched.
 */
#include "library/script/vbscript/VbInterpreter.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "library/script/ScriptEngine.h"
#include "library/script/vbscript/VbParser.h"
#include "library/script/vbscript/VbValues.h"
#include "library/text/Win1252.h"

namespace kor::vb {

namespace {

// The interpreter walks the tree recursively; past this much stack a
// script stops with "Out of stack space" before the thread's stack ends.
constexpr uintptr_t kStackLimit = 1024 * 1024;
// Counts the entries in frames_, the global frame included; once past this count, a procedure call
// raises Out of stack space even if stack remains.
constexpr size_t kMaxFrames = 1000;
// VBScript's arrays have at most 60 dimensions.
constexpr size_t kMaxDimensions = 60;
// Arrays inside arrays deeper than this are refused: copying and freeing
// such a value takes a frame per level.
constexpr int kMaxNesting = 64;
// A value read this large is counted against the memory budget before it is copied.
constexpr size_t kLargeValue = 4096;
// Making or copying this many bytes counts as one step of the clock's count.
constexpr int kBytesPerStep = 14;
// A host's exception (not a VBScript error) reaches the script with this number.
constexpr int32_t kObjectError = 440;
// Deeper expressions are not walked for whether they are written out: one
// written out so long is not met in letters.
constexpr int32_t kWrittenDepth = 16;

// The address of this function's frame, compared against stackBase_ to see how far the walk has
// gone down the stack since Start.
uintptr_t StackPosition() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

// The arguments of a property write: the value moved in (a braced list would copy it).
std::vector<Variant> ValueArgument(Variant value) {
  std::vector<Variant> args;
  args.push_back(std::move(value));
  return args;
}

}  // namespace

// Err: the script's view of the last error.
class TErrObject final : public TAbstractPropertyList {
 public:
  // Written by Set and Clear and by the script through InvokeEx; GetProperty answers with the
  // number for any name.
  int32_t number = 0;
  std::string description, source;

  void Clear() {
    number = 0;
    description.clear();
    source.clear();
  }
  // Called when On Error Resume Next swallows an error. The source that Err.Raise stored is used
  // once and then dropped, so a later error reports VBScript again.
  void Set(const EVbError& e) {
    number = e.Number();
    description = e.what();
    source = raisedSource.empty() ? "VBScript" : raisedSource;
    raisedSource.clear();
  }
  // The source Err.Raise was given, for the error it raises.
  std::string raisedSource;

  // Names match case-insensitively by upper-casing; the ids run from 1 to 7 in table order, which
  // are the ids InvokeEx switches on.
  HRESULT GetDispID(const std::string& name, uint32_t, DISPID& dispid) override {
    static const char* const names[] = {"NUMBER", "DESCRIPTION", "SOURCE", "CLEAR", "RAISE", "HELPFILE", "HELPCONTEXT"};
    const std::string key = UpperCase1252(name);
    for (DISPID i = 0; i < 7; ++i)
      if (key == names[i]) {
        dispid = i + 1;
        return S_OK;
      }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT InvokeEx(DISPID dispid, uint32_t, uint16_t flags, DispParams& params, Variant* result, ExcepInfo*,
                   IDispatch*) override {
    // The host passes arguments last first, so they are reversed to put the first written argument
    // at args[0]. The property writes below read params.args.front(), which is the last argument,
    // the value assigned.
    std::vector<Variant> args(params.args.rbegin(), params.args.rend());
    Variant value;
    const bool put = flags & DISPATCH_PROPERTYPUT;
    switch (dispid) {
      case 0:
      case 1:
        if (put) number = ToLong(params.args.front());
        value = Variant(number);
        break;
      case 2:
        if (put) description = ToText(params.args.front());
        value = Variant(description);
        break;
      case 3:
        if (put) source = ToText(params.args.front());
        value = Variant(source);
        break;
      case 4: Clear(); break;
      case 5: {
        // Raise with no arguments answers with a bad parameter count, which Invoke turns into
        // Wrong number of arguments.
        if (args.empty()) return DISP_E_BADPARAMCOUNT;
        const int32_t n = ToLong(args[0]);
        // Err.Raise leaves by throwing, not through a return code; Invoke rethrows an EVbError
        // unchanged, so the script sees this number.
        if (n == 0) throw EVbError(kInvalidCall, ErrorText(kInvalidCall));
        // An Empty or Null source or description counts as left out.
        raisedSource = args.size() > 1 && !args[1].IsEmptyOrNull() ? ToText(args[1]) : std::string();
        std::string text = args.size() > 2 && !args[2].IsEmptyOrNull() ? ToText(args[2]) : ErrorText(n);
        // Err.Raise 1000 finds no text for 1000 and gets the unknown runtime error wording;
        // Err.Raise 13 gets the Type mismatch text.
        if (text.empty()) text = "Ukjent kj\xF8retidsfeil (Unknown runtime error)";
        throw EVbError(n, text);
      }
      // HelpFile reads as an empty text and HelpContext as 0; a write to either changes nothing.
      case 6: value = Variant(""); break;
      case 7: value = Variant(int32_t{0}); break;
      default: return DISP_E_MEMBERNOTFOUND;
    }
    if (result) *result = value;
    return S_OK;
  }
  // Reading any name as a property gives the number, and writes by name are ignored.
  void GetProperty(const std::string&, Variant& value) override { value = Variant(number); }
  void SetProperty(const std::string&, const Variant&) override {}
};

// ---------------------------------------------------------------------------

Interpreter::Interpreter(uint32_t lcid) : err_(MakeRef<TErrObject>()), lcid_(lcid) { frames_.push_back(&global_); }

// Releases the reference that AddNamedItem took on each item.
Interpreter::~Interpreter() {
  for (NamedItem& item : named_) item.object->Release();
}

// A null object is ignored. The key is upper-cased once here because every lookup compares
// upper-case keys.
void Interpreter::AddNamedItem(const std::string& name, IDispatch* object, bool visible, bool globalMembers) {
  if (!object) return;
  object->AddRef();
  named_.push_back({name, UpperCase1252(name), object, visible, globalMembers});
}

uint32_t Interpreter::Lcid() const { return lcid_; }

// Err answers ErrObject and objects of the TObject hierarchy answer their class name; any other
// object, a null one included, answers Object.
std::string Interpreter::ObjectTypeName(const Variant& object) {
  IDispatch* d = object.RawDispatch();
  if (d == static_cast<IDispatch*>(err_.get())) return "ErrObject";
  if (auto* list = dynamic_cast<TObject*>(d)) return list->ClassName();
  return "Object";
}

// -- budgets ------------------------------------------------------------------

void Interpreter::Start(const Budget& budget) {
  // A time budget of 0 or less becomes 1 ms rather than no limit. A memory budget of 0 or less
  // sets memoryLimit_ to 0, which turns memory accounting off; a memoryMb of 64 gives 64 << 20 =
  // 67108864 bytes.
  budgetMs_ = budget.timeMs > 0 ? budget.timeMs : 1;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs_);
  memoryLimit_ = budget.memoryMb > 0 ? static_cast<size_t>(budget.memoryMb) << 20 : 0;
  charged_ = 0;
  // The baseline is everything the script already holds, earlier evaluations' values included, so
  // later charges only track growth from here.
  lastMeasured_ = MeasureAll();
  // What the script left in the host's names stays there, and counted, for
  // as long as it is given those names; what it wrote into other objects
  // counts for the evaluation that wrote it.
  std::erase_if(written_, [this](const auto& kept) {
    return std::none_of(named_.begin(), named_.end(),
                        [&](const NamedItem& item) { return item.object == kept.first.first; });
  });
  // The total is summed afresh so that it matches the entries left after the erase.
  writtenTotal_ = 0;
  for (const auto& kept : written_) writtenTotal_ += kept.second;
  ticks_ = 0;
  // The 1 MB stack limit is measured from this frame. A host read without a clock does not call
  // Start and keeps the previous base.
  stackBase_ = StackPosition();
}

// The clock is read only once at least 256 steps have added up; one Tick of many steps, such as a
// big copy passed through Charge, can reach that in a single call. The stop message is the budget
// in ms, which the engine tells apart from "memory".
void Interpreter::Tick(size_t steps) {
  ticks_ += steps;
  if (ticks_ < 256) return;
  ticks_ = 0;
  if (std::chrono::steady_clock::now() >= deadline_) throw EVbStopped(std::to_string(budgetMs_));
}

// Two limits apply: 1 MB below the frame Start ran in, and the thread's own floor. The first
// comparison keeps the unsigned subtraction from wrapping when the current frame lies above the
// recorded base.
void Interpreter::CheckStack() {
  const uintptr_t here = StackPosition();
  if ((stackBase_ > here && stackBase_ - here > kStackLimit) || StackNearlyFull()) Raise(kOutOfStack);
}

// Walked without a frame per level, so a value nested too deep is found
// before anything recurses into it.
size_t Interpreter::Measure(const Variant& v, int* depth) const {
  size_t size = 0;
  int deepest = 0;
  // An explicit stack of (value, level) pairs replaces recursion. Each value counts
  // sizeof(Variant) plus its text's capacity, and an array adds its elements.
  std::vector<std::pair<const Variant*, int>> open{{&v, 0}};
  while (!open.empty()) {
    const auto [value, level] = open.back();
    open.pop_back();
    size += sizeof(Variant) + value->RawText().capacity();
    if (!value->IsArray()) continue;
    deepest = std::max(deepest, level + 1);
    // Only levels below kMaxNesting + 1 are opened, so the depth found reaches at most kMaxNesting
    // + 2, which is enough to show the limit was passed without walking the rest. A scalar gives
    // depth 0, and a flat array of scalars gives depth 1.
    if (level < kMaxNesting + 1)
      for (const Variant& e : value->Elements()) open.emplace_back(&e, level + 1);
  }
  if (depth) *depth = deepest;
  return size;
}

void Interpreter::ChargeCopy(const Variant& value) {
  // With no memory limit, only arrays are measured, for their nesting; a text below kLargeValue is
  // never charged.
  if (memoryLimit_ == 0 && !value.IsArray()) return;
  if (!value.IsArray()) {
    if (value.RawText().size() >= kLargeValue) Charge(value.RawText().size());
    return;
  }
  int depth = 0;
  const size_t size = Measure(value, &depth);
  // An array nested past the limit raises Out of stack space before anything copies or frees it
  // recursively.
  if (depth > kMaxNesting) Raise(kOutOfStack);
  if (size >= kLargeValue) Charge(size);
}

size_t Interpreter::MeasureAll() const {
  // Adds the kept program trees' estimate, every global's key and value, and each frame's own
  // slots and With objects; a ByRef parameter's slot is counted in the frame that owns it.
  size_t size = programBytes_;
  for (const auto& [key, slot] : globals_) size += key.size() + Measure(slot->value);
  for (const Frame* frame : frames_) {
    for (const Slot& slot : frame->own) size += Measure(slot.value);
    for (const Variant& v : frame->with) size += Measure(v);
  }
  return size;
}

// What the script keeps is measured again once it may have grown by half
// since the last look; what one step asks for is refused before it is made.
void Interpreter::Charge(size_t bytes) { Charge(bytes, writtenTotal_); }

// At least one step per call, plus one step for each 16 KB processed (bytes >> 14).
void Interpreter::Work(size_t bytes) { Tick(std::max<size_t>(1, bytes >> kBytesPerStep)); }

// inHost is what the host holds of the script's writes, counted beside the measured total.
void Interpreter::Charge(size_t bytes, size_t inHost) {
  // What takes long to make takes the clock's count on with it.
  Tick(bytes >> kBytesPerStep);
  if (memoryLimit_ == 0) return;
  // A single request larger than the whole limit stops at once, without measuring.
  if (bytes > memoryLimit_) throw EVbStopped("memory");
  charged_ += bytes;
  // Charges add up unmeasured until they reach the larger of 1 MB and half the last measurement,
  // or until the estimate would pass the limit. With 10 MB last measured, up to 5 MB passes
  // unmeasured if the limit allows.
  if (charged_ < std::max<size_t>(size_t{1} << 20, lastMeasured_ / 2) &&
      lastMeasured_ + inHost + charged_ <= memoryLimit_)
    return;
  lastMeasured_ = MeasureAll();
  charged_ = 0;
  // The fresh measurement no longer counts values freed meanwhile; only the current request is
  // added on top of it, because charged_ restarts at 0.
  if (lastMeasured_ + inHost + bytes > memoryLimit_) throw EVbStopped("memory");
}

// -- declarations -----------------------------------------------------------------

Variant Interpreter::NewArray(const std::vector<int32_t>& bounds) {
  if (bounds.size() > kMaxDimensions) Raise(kSubscript);
  // The whole array, every level of it, is counted before any of it is made.
  const size_t limit = memoryLimit_ ? memoryLimit_ : SIZE_MAX / 2;
  // Counts every level's Variants before any are made: for bounds (2, 3) the levels hold 3 and 3 *
  // 4 = 12 Variants, 15 in all. Products and sums saturate at limit + 1, so huge bounds overflow
  // nothing and end in a charge over the limit.
  size_t elements = 1, total = 0;
  for (int32_t upper : bounds) {
    // A bound of -1 gives an empty dimension with a count of 0, which makes every later level
    // empty too.
    if (upper < -1) Raise(kSubscript);
    const size_t count = static_cast<size_t>(int64_t{upper} + 1);
    elements = count == 0 ? 0 : elements > limit / count ? limit + 1 : elements * count;
    total = std::min(total + std::min(elements, limit + 1), limit + 1);
  }
  // With no memory limit, limit is SIZE_MAX / 2; Charge then only ticks the clock for the size.
  Charge(total > limit / sizeof(Variant) ? limit + 1 : total * sizeof(Variant));
  return NewLevel(bounds, 0);
}

// Recurses once per dimension, at most 60 deep; the innermost level holds default Variants.
Variant Interpreter::NewLevel(const std::vector<int32_t>& bounds, size_t dimension) {
  if (dimension >= bounds.size()) return Variant();
  std::vector<Variant> elements(static_cast<size_t>(int64_t{bounds[dimension]} + 1));
  if (dimension + 1 < bounds.size())
    for (Variant& e : elements) e = NewLevel(bounds, dimension + 1);
  return Variant(std::move(elements));
}

// A null frame means the global scope, whose slots live in globals_ and outlive the script. In a
// procedure frame, a name already bound, such as a parameter or the function's result, is not
// declared again, but a Const takes a fresh slot that shadows it.
void Interpreter::Hoist(const std::vector<const Stmt*>& declarations, Frame* frame) {
  for (const Stmt* s : declarations) {
    for (const Declaration& d : s->decls) {
      Slot* slot = nullptr;
      if (frame) {
        if (frame->names.count(d.key) && s->kind != Stmt::Kind::Const) continue;
        slot = &frame->own.emplace_back();
        frame->names[d.key] = slot;
      } else {
        auto& global = globals_[d.key];
        // A name declared by an earlier script keeps its value.
        if (global && s->kind != Stmt::Kind::Const) continue;
        if (!global) global = std::make_unique<Slot>();
        slot = global.get();
      }
      if (s->kind == Stmt::Kind::Const) {
        // A constant that is not a literal is taken as the negation of a literal, and its left
        // operand's value is negated; the tree is read, not evaluated.
        slot->value = d.value->kind == Expr::Kind::Literal ? d.value->value : Negate(d.value->left->value);
        slot->constant = true;
      } else if (d.isArray) {
        // Dim a() makes an empty, resizable array marked unbounded; Dim a(n) makes a fixed array
        // that ReDim and assignment refuse.
        slot->value = d.bounds.empty() ? Variant(std::vector<Variant>{}) : NewArray(d.bounds);
        slot->fixedArray = !d.bounds.empty();
        slot->unbounded = d.bounds.empty();
      }
    }
  }
}

void Interpreter::DefineProcedures(Program& program) {
  // A later program's procedure of the same name replaces the earlier one. Programs that define
  // procedures are kept in programs_, so these pointers outlive the run that made them.
  for (const auto& p : program.procedures) procedures_[p->key] = p.get();
}

// -- names ----------------------------------------------------------------------------

Interpreter::Slot* Interpreter::FindVariable(const std::string& key) {
  Frame& frame = Current();
  // Inside a procedure, its own names come first; callers' frames are never searched, and at
  // global level globals_ is read directly.
  if (frame.procedure) {
    auto local = frame.names.find(key);
    if (local != frame.names.end()) return local->second;
  }
  auto global = globals_.find(key);
  return global == globals_.end() ? nullptr : global->second.get();
}

// Makes an implicit variable where FindVariable looks first: in the procedure's frame or in
// globals_.
Interpreter::Slot* Interpreter::NewVariable(const std::string& key) {
  Frame& frame = Current();
  if (frame.procedure) {
    Slot* slot = &frame.own.emplace_back();
    frame.names[key] = slot;
    return slot;
  }
  auto& global = globals_[key];
  if (!global) global = std::make_unique<Slot>();
  return global.get();
}

const Interpreter::NamedItem* Interpreter::FindNamed(const std::string& key) const {
  // Only visible items answer by name; an item added only for its global members is reached
  // through FindGlobalMember instead.
  for (const NamedItem& item : named_)
    if (item.visible && item.key == key) return &item;
  return nullptr;
}

bool Interpreter::FindGlobalMember(const std::string& name, IDispatch*& object, DISPID& id) {
  // Asks each global-members item in order and the first that knows the name wins. A host lookup
  // failure counts as not found, but a VBScript error propagates.
  for (const NamedItem& item : named_) {
    if (!item.globalMembers) continue;
    std::vector<DISPID> ids;
    try {
      if (!Succeeded(item.object->GetIDsOfNames({name}, ids)) || ids.empty()) continue;
    } catch (const EVbError&) {
      throw;
    } catch (const EKorError&) {
      continue;
    }
    object = item.object;
    id = ids[0];
    return true;
  }
  return false;
}

void Interpreter::Undefined(const Expr& e) { Raise(kUndefined, e.name); }

Variant Interpreter::ReadName(const Expr& e) {
  // Lookup order is variables, the script's procedures called with no arguments, visible named
  // items, Err, constants, built-ins called with no arguments, and then global members. A name
  // none of these knows becomes a new Empty variable unless Option Explicit is on.
  if (Slot* slot = FindVariable(e.key)) {
    // The return copies the slot's value, so a large value is charged first.
    ChargeCopy(slot->value);
    return slot->value;
  }
  auto procedure = procedures_.find(e.key);
  if (procedure != procedures_.end()) {
    static const std::vector<std::unique_ptr<Expr>> none;
    return CallProcedure(*procedure->second, none);
  }
  if (const NamedItem* item = FindNamed(e.key)) return Variant(item->object);
  if (e.key == "ERR") return Variant(static_cast<IDispatch*>(err_.get()));
  Variant constant;
  if (FindConstant(e.key, constant)) return constant;
  if (const Builtin* builtin = FindBuiltin(e.key)) {
    static const std::vector<std::unique_ptr<Expr>> none;
    return CallBuiltin(*builtin, none, e);
  }
  IDispatch* object = nullptr;
  DISPID id = 0;
  if (FindGlobalMember(e.name, object, id)) return Invoke(object, id, e.name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
  if (Current().optionExplicit) Undefined(e);
  NewVariable(e.key);
  return Variant();
}

bool Interpreter::HasGlobal(const std::string& name) const {
  const std::string key = UpperCase1252(name);
  // Answers for variables, procedures and visible named items; built-ins and constants do not
  // count as the script's globals.
  return globals_.count(key) || procedures_.count(key) || FindNamed(key);
}

// A variable or a named item is handed over as it is, with no charge and no new variable made.
// Only a Function without parameters runs, and only then is the clock started, so a plain read
// costs no budget.
bool Interpreter::ReadGlobal(const std::string& name, Variant& value, const std::function<Budget()>& clock) {
  const std::string key = UpperCase1252(name);
  auto global = globals_.find(key);
  if (global != globals_.end()) {
    value = global->second->value;
    return true;
  }
  if (const NamedItem* item = FindNamed(key)) {
    value = Variant(item->object);
    return true;
  }
  auto procedure = procedures_.find(key);
  if (procedure != procedures_.end() && procedure->second->isFunction && procedure->second->params.empty()) {
    static const std::vector<std::unique_ptr<Expr>> none;
    if (clock) Start(clock());
    value = CallProcedure(*procedure->second, none);
    return true;
  }
  return false;
}

// -- evaluation -----------------------------------------------------------------------------

Variant Interpreter::DefaultValue(const Variant& object) {
  // A null dispatch raises Object required. Err gives its number, property lists give their text,
  // and any other object raises Object doesn't support this property or method.
  IDispatch* d = object.RawDispatch();
  if (!d) Raise(kObjectRequired);
  if (d == static_cast<IDispatch*>(err_.get())) return Variant(err_->number);
  if (auto* list = dynamic_cast<TAbstractPropertyList*>(d)) return Variant(list->AsText());
  Raise(kNoSuchMember);
}

Variant Interpreter::Value(Variant v) {
  // Reduces an object to its default value; any other Variant passes through unchanged.
  if (v.Type() == varDispatch) return DefaultValue(v);
  return v;
}

IDispatch* Interpreter::ObjectOf(const Variant& v, const std::string& member) {
  // Nothing, or any value that is not an object, raises Object required naming the member asked
  // for.
  if (v.Type() != varDispatch || !v.RawDispatch()) Raise(kObjectRequired, member);
  return v.RawDispatch();
}

Variant Interpreter::Invoke(IDispatch* object, DISPID id, const std::string& name, uint16_t flags,
                            std::vector<Variant> args) {
  const std::pair<IDispatch*, DISPID> member{object, id};
  const bool put = flags & DISPATCH_PROPERTYPUT;
  // written is the size of the value a put hands over; stored is the host's total after this put
  // replaces what the member held; expected is the size a get should bring back.
  size_t written = 0, stored = 0, expected = 0;
  if (put && memoryLimit_ != 0 && !args.empty()) {
    written = Measure(args.back());
    const auto kept = written_.find(member);
    // With 8 KB held in total, 3 KB of it by this member, a 5 KB write gives stored = 8 - 3 + 5 =
    // 10 KB.
    stored = writtenTotal_ - (kept == written_.end() ? 0 : kept->second) + written;
    // The host keeps a copy of its own, made while the script still holds
    // the value: both count before the copy is made.
    Charge(written, stored);
  } else if (!put && memoryLimit_ != 0) {
    // What the script left in the host comes back as a copy of that size.
    const auto kept = written_.find(member);
    // Only a large value the script itself wrote is charged ahead, and the copy coming back is
    // then not charged again below.
    if (kept != written_.end() && kept->second >= kLargeValue) {
      expected = kept->second;
      Charge(expected);
    }
  }
  // Moved, not copied: a big value handed to the host is held once here.
  DispParams params;
  // Reversed into the host's order, last argument first, which is the order TErrObject::InvokeEx
  // reads them in.
  params.args.assign(std::make_move_iterator(args.rbegin()), std::make_move_iterator(args.rend()));
  args.clear();
  Variant result;
  ExcepInfo info;
  HRESULT hr;
  // A VBScript error from the host, such as Err.Raise, keeps its number; any other library error
  // becomes error 440 with the host's text.
  try {
    hr = object->Invoke(id, LOCALE_USER_DEFAULT, flags, params, &result, &info);
  } catch (const EVbError&) {
    throw;
  } catch (const EKorError& e) {
    throw EVbError(kObjectError, HostErrorText(e));
  }
  // A bad count maps to Wrong number of arguments and an unknown member to Object doesn't support
  // this property or method. Any other failure becomes 440 with the host's description when one
  // was given.
  if (hr == DISP_E_BADPARAMCOUNT) Raise(kWrongArguments, name);
  if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_UNKNOWNNAME) Raise(kNoSuchMember, name);
  if (!Succeeded(hr)) {
    if (!info.description.empty()) throw EVbError(kObjectError, info.description);
    Raise(kNoSuchMember, name);
  }
  params.args.clear();
  // The record of what the host holds changes only after a successful put; a failed put leaves the
  // earlier counts.
  if (written) {
    written_[member] = written;
    writtenTotal_ = stored;
  }
  // A value the host gives is the script's own copy, taken over, not copied once more.
  Variant value = FromHost(std::move(result));
  if (!expected) ChargeCopy(value);
  return value;
}

Variant Interpreter::InvokeByName(IDispatch* object, const std::string& name, uint16_t flags,
                                  std::vector<Variant> args) {
  // The name is looked up on every call. A failure of any kind other than a VBScript error reads
  // as no such member.
  std::vector<DISPID> ids;
  try {
    if (!Succeeded(object->GetIDsOfNames({name}, ids)) || ids.empty()) Raise(kNoSuchMember, name);
  } catch (const EVbError&) {
    throw;
  } catch (const EKorError&) {
    Raise(kNoSuchMember, name);
  }
  return Invoke(object, ids[0], name, flags, std::move(args));
}

Variant Interpreter::WithObject(const Expr& e) {
  // Uses the innermost With of the current frame. A leading dot outside any With raises Invalid or
  // unqualified reference, naming the member with its dot.
  if (!Current().with.empty()) return Current().with.back();
  Raise(kInvalidReference, "." + e.name);
}

Variant Interpreter::Eval(const Expr& e) {
  // Calling CheckStack at every level bounds the recursion through nested expressions.
  CheckStack();
  switch (e.kind) {
    case Expr::Kind::Literal: return e.value;
    case Expr::Kind::Paren: return Eval(*e.left);
    case Expr::Kind::Name: return ReadName(e);
    case Expr::Kind::Member: {
      // A member without a left side, such as .Name, belongs to the innermost With object and is
      // read as a method or property get with no arguments.
      const Variant object = e.left ? Eval(*e.left) : WithObject(e);
      return InvokeByName(ObjectOf(object, e.name), e.name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {});
    }
    case Expr::Kind::Call: return EvalCall(e, false);
    case Expr::Kind::Unary: {
      const Variant v = ValueOf(*e.left);
      return e.op == Op::Neg ? Negate(v) : LogicalNot(v);
    }
    case Expr::Kind::Binary: return EvalBinary(e);
  }
  return Variant();
}

// A pointer into the slot avoids copying a large value. Objects are left out because their default
// value must be fetched, and anything that is not a plain variable gives nullptr.
const Variant* Interpreter::VariableValue(const Expr& e) {
  if (e.kind != Expr::Kind::Name) return nullptr;
  Slot* slot = FindVariable(e.key);
  return slot && slot->value.Type() != varDispatch ? &slot->value : nullptr;
}

Variant Interpreter::EvalBinary(const Expr& e) {
  // Is compares object identity and needs objects on both sides; it is kept out of the chain
  // below, which works on values.
  if (e.op == Op::Is) {
    const Variant a = Eval(*e.left), b = Eval(*e.right);
    if (!IsObject(a) || !IsObject(b)) Raise(kObjectRequired);
    return Variant(a.RawDispatch() == b.RawDispatch());
  }
  // A chain (a & b & c ...: a long text built line by line) is walked
  // along its left side without a frame per link.
  std::vector<const Expr*> chain{&e};
  // a & b & c parses as ((a & b) & c): the chain holds the outer node and then (a & b), first is
  // a, and the links are applied innermost first.
  while (chain.back()->left->kind == Expr::Kind::Binary && chain.back()->left->op != Op::Is)
    chain.push_back(chain.back()->left.get());
  const Expr& first = *chain.back()->left;
  // Variables are read in place, not copied, where nothing can change them
  // before they are used: a big text is not copied for each operator.
  const Expr& firstRight = *chain.back()->right;
  Variant value;
  // The left side is read in place only when the right side is a literal or a plain variable. A
  // call on the right could change or free that variable before it is used.
  const Variant* left = firstRight.kind == Expr::Kind::Literal || VariableValue(firstRight) ? VariableValue(first) : nullptr;
  if (!left) {
    value = ValueOf(first);
    left = &value;
  }
  // Texts joined one after another grow in one buffer, not a new copy per link.
  std::string joined;
  bool joining = false;
  // Whether the chain so far is written out, known link by link: a
  // comparison after a long chain does not walk it again.
  const bool compares = std::any_of(chain.begin(), chain.end(), [](const Expr* link) {
    return link->op >= Op::Eq && link->op <= Op::Ge;
  });
  bool leftWritten = compares && IsWritten(first);
  for (auto link = chain.rbegin(); link != chain.rend(); ++link) {
    const Expr& right = *(*link)->right;
    const bool rightWritten = compares && IsWritten(right);
    // A text held against a number held is not read as one; VBScript reads
    // it only against a number written out.
    const bool comparison = (*link)->op >= Op::Eq && (*link)->op <= Op::Ge;
    // Outside comparisons a text may act as a number; inside one, only when a side is written out.
    const bool textAsNumber = !comparison || leftWritten || rightWritten;
    // The combined left side stays written out only while each right side is, and only within the
    // depth IsWritten walks.
    leftWritten = leftWritten && rightWritten && (*link)->depth <= kWrittenDepth;
    Variant rightValue;
    const Variant* b = VariableValue(right);
    if (!b) {
      rightValue = ValueOf(right);
      b = &rightValue;
    }
    // A long chain ticks once per link, so one huge expression still meets the deadline.
    if (chain.size() > 1) Tick();
    // Joining texts appends to joined, and the new length plus 32 is charged before the buffer
    // grows. "ab" & "c" & "d" builds "abc" and then "abcd" in one string.
    if ((*link)->op == Op::Concat && b->IsText() && (joining || left->IsText())) {
      Charge((joining ? joined.size() : left->RawText().size()) + b->RawText().size() + 32);
      if (!joining) joined = left->RawText();
      joining = true;
      joined += b->RawText();
      continue;
    }
    // Any other operator or a non-text operand ends the run of joins, and the joined text becomes
    // the left value.
    if (joining) {
      value = Variant(std::move(joined));
      joined.clear();
      joining = false;
      left = &value;
    }
    Variant result = Apply((*link)->op, *left, *b, textAsNumber);
    value = std::move(result);
    left = &value;
  }
  if (joining) return Variant(std::move(joined));
  if (left != &value) return *left;
  return value;
}

bool Interpreter::IsWritten(const Expr& e) {
  // True when the expression is built only from literals and constants, declared with Const or
  // built in; past kWrittenDepth the answer is false.
  if (e.depth > kWrittenDepth) return false;
  switch (e.kind) {
    case Expr::Kind::Literal: return true;
    case Expr::Kind::Paren: case Expr::Kind::Unary: return IsWritten(*e.left);
    case Expr::Kind::Binary: {
      // A chain (a long text joined line by line) is walked along its left
      // side without a frame per link, as it is evaluated.
      const Expr* link = &e;
      for (; link->kind == Expr::Kind::Binary; link = link->left.get())
        if (!IsWritten(*link->right)) return false;
      return IsWritten(*link);
    }
    case Expr::Kind::Name: {
      // A variable that is found answers with whether it is a Const; only a name with no variable
      // can be a built-in constant.
      if (const Slot* slot = FindVariable(e.key)) return slot->constant;
      Variant constant;
      return FindConstant(e.key, constant);
    }
    default: return false;
  }
}

Variant Interpreter::Apply(Op op, const Variant& a, const Variant& b, bool textAsNumber) {
  switch (op) {
    case Op::Concat:
      // Both texts' sizes plus 32 are charged before the new text is made; Add charges only when a
      // side is text, where + may join the two.
      Charge(a.RawText().size() + b.RawText().size() + 32);
      return Concat(a, b);
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div: case Op::IntDiv: case Op::Mod: case Op::Pow:
      if (op == Op::Add && (a.IsText() || b.IsText())) Charge(a.RawText().size() + b.RawText().size());
      return Arithmetic(op, a, b);
    case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge:
      return Compare(op, a, b, textAsNumber);
    default:
      return Logical(op, a, b);
  }
}

std::vector<Variant> Interpreter::Values(const std::vector<std::unique_ptr<Expr>>& args) {
  std::vector<Variant> values;
  values.reserve(args.size());
  // A left-out argument becomes a default Variant, and arguments are evaluated from left to right.
  for (const auto& a : args) values.push_back(a ? Eval(*a) : Variant());
  return values;
}

Variant& Interpreter::Element(Variant& array, const std::vector<Variant>& indexes) {
  Variant* current = &array;
  // Each index goes down one nesting level, so a(1, 2) reads element 2 of element 1, and fewer
  // indexes than levels give an inner array. An index below 0 or past the last element, or more
  // indexes than levels, raises Subscript out of range.
  for (const Variant& index : indexes) {
    if (!current->IsArray()) Raise(kSubscript);
    const int32_t i = ToLong(Value(index));
    if (i < 0 || static_cast<size_t>(i) >= current->Elements().size()) Raise(kSubscript);
    current = &current->Elements()[static_cast<size_t>(i)];
  }
  return *current;
}

Variant Interpreter::CallBuiltin(const Builtin& builtin, const std::vector<std::unique_ptr<Expr>>& args,
                                 const Expr& at) {
  const int count = static_cast<int>(args.size());
  // Left-out positions count toward the number of arguments checked against the table.
  if (count < builtin.minArgs || (builtin.maxArgs >= 0 && count > builtin.maxArgs)) Raise(kWrongArguments, at.name);
  // Only the variable knows its array has no bounds yet; its value is an empty array like Array()'s.
  const std::string_view name = builtin.name;
  if ((name == "UBOUND" || name == "LBOUND") && args[0] && args[0]->kind == Expr::Kind::Name)
    if (const Slot* slot = FindVariable(args[0]->key); slot && slot->unbounded) Raise(kSubscript);
  Arguments a;
  for (const auto& arg : args) {
    a.given.push_back(arg != nullptr);
    if (!arg) {
      a.values.emplace_back();
      continue;
    }
    // Functions that take objects get the raw Variant; the others get their arguments through
    // ValueOf.
    a.values.push_back(builtin.takesObjects ? Eval(*arg) : ValueOf(*arg));
  }
  // Each required position must also be given: with minArgs 2, f(x, , y) has 3 arguments but
  // raises, because the second is left out.
  for (int i = 0; i < builtin.minArgs; ++i)
    if (!a.given[static_cast<size_t>(i)]) Raise(kWrongArguments, at.name);
  return builtin.call(*this, a);
}

// Eval, Execute and ExecuteGlobal run text as script in the running scope.
Variant Interpreter::CallSpecial(const std::string& key, const std::vector<std::unique_ptr<Expr>>& args,
                                 bool& handled) {
  // handled tells the caller whether the name was one of the three; when it is not, the Empty
  // returned carries nothing.
  handled = key == "EVAL" || key == "EXECUTE" || key == "EXECUTEGLOBAL";
  if (!handled) return Variant();
  if (args.size() != 1 || !args[0]) Raise(kWrongArguments, key);
  // The argument is turned into text before it is parsed, so a value of any type is accepted.
  const std::string text = ToText(ValueOf(*args[0]));
  try {
    if (key == "EVAL") {
      std::unique_ptr<Program> expression = ParseExpression(text);
      return Eval(*expression->expression);
    }
    std::unique_ptr<Program> program = ParseProgram(text);
    // Only a program that defines procedures is kept, for their calls later;
    // what it keeps counts against the memory budget.
    if (program->procedures.empty()) {
      // Execute runs in the calling frame, so its Dims become a procedure's locals; ExecuteGlobal
      // runs in global_.
      RunIn(*program, key == "EXECUTEGLOBAL" ? global_ : Current());
      return Variant();
    }
    Keep(std::move(program), text.size());
    // The program is kept first and run from programs_, because the procedures it defines point
    // into its tree.
    RunIn(*programs_.back(), key == "EXECUTEGLOBAL" ? global_ : Current());
  } catch (EVbError& e) {
    // The place is that of the statement that ran the text.
    if (e.IsSyntax()) e.SetPlace(0, 0);
    throw;
  }
  return Variant();
}

void Interpreter::Keep(std::unique_ptr<Program> program, size_t textSize) {
  // A tree takes some ten times its text.
  const size_t bytes = textSize * 10;
  // Run keeps its programs with a size of 0, so only texts run through Execute and ExecuteGlobal
  // add to programBytes_.
  Charge(bytes);
  programBytes_ += bytes;
  programs_.push_back(std::move(program));
}

void Interpreter::RunIn(Program& program, Frame& frame) {
  // Procedures and declarations come before the body, so code may call a procedure written below
  // it. The frame is pushed only when it is not already current, and it is popped on any exit,
  // exceptions included.
  DefineProcedures(program);
  Hoist(program.declarations, frame.procedure ? &frame : nullptr);
  const bool inCurrent = &frame == &Current();
  if (!inCurrent) frames_.push_back(&frame);
  struct Pop {
    std::vector<Frame*>& frames;
    bool pop;
    ~Pop() {
      if (pop) frames.pop_back();
    }
  } pop{frames_, !inCurrent};
  Exec(program.body);
}

Variant Interpreter::CallProcedure(const Procedure& procedure, const std::vector<std::unique_ptr<Expr>>& args) {
  CheckStack();
  Tick();
  // Left-out arguments are refused: the count must match exactly and every position must be given.
  if (args.size() != procedure.params.size()) Raise(kWrongArguments, procedure.name);
  if (frames_.size() > kMaxFrames) Raise(kOutOfStack);
  auto frame = std::make_unique<Frame>();
  frame->procedure = &procedure;
  frame->optionExplicit = procedure.optionExplicit;
  std::vector<CopyBack> copyBacks;
  // The arguments are taken in the caller's scope.
  for (size_t i = 0; i < args.size(); ++i) {
    const Parameter& parameter = procedure.params[i];
    const Expr* a = args[i].get();
    if (!a) Raise(kWrongArguments, procedure.name);
    Slot* reference = nullptr;
    // ByRef with a plain variable binds the parameter to the caller's slot; a constant is passed
    // as a copy instead.
    if (!parameter.byVal && a->kind == Expr::Kind::Name) {
      reference = FindVariable(a->key);
      if (reference && reference->constant) reference = nullptr;
    } else if (!parameter.byVal && a->kind == Expr::Kind::Call && a->left->kind == Expr::Kind::Name) {
      Slot* array = FindVariable(a->left->key);
      if (array && array->value.IsArray() && !array->constant &&
          std::all_of(a->args.begin(), a->args.end(), [](const auto& x) { return x != nullptr; })) {
        std::vector<Variant> indexes = Values(a->args);
        Slot* temporary = &frame->own.emplace_back();
        temporary->value = Element(array->value, indexes);
        copyBacks.push_back({array, std::move(indexes), temporary});
        reference = temporary;
      }
    }
    if (!reference) {
      reference = &frame->own.emplace_back();
      // Anything else is evaluated into a slot of the callee's own. The new frame is not pushed
      // yet, so names resolve in the caller's scope.
      reference->value = Eval(*a);
    }
    frame->names[parameter.key] = reference;
  }
  // The result is a local named after the function, so assigning to that name sets it.
  if (procedure.isFunction) {
    frame->result = &frame->own.emplace_back();
    frame->names[procedure.key] = frame->result;
  }
  frames_.push_back(frame.get());
  struct Pop {
    std::vector<Frame*>& frames;
    ~Pop() { frames.pop_back(); }
  } pop{frames_};
  // Declarations are hoisted after the parameters are bound, so a Dim of a parameter's name is
  // skipped.
  Hoist(procedure.declarations, frame.get());
  Exec(procedure.body);
  for (CopyBack& back : copyBacks) {
    try {
      Element(back.array->value, back.indexes) = back.temporary->value;
    } catch (const EVbError&) {
      // The array was made smaller meanwhile: the element is gone.
    }
  }
  // A Sub, or a function whose result was never set, gives Empty; the result is moved out before
  // the frame is freed.
  return frame->result ? std::move(frame->result->value) : Variant();
}

Variant Interpreter::CallName(const Expr& call, const Expr& name, bool statement) {
  const auto& args = call.args;
  Frame& frame = Current();
  Slot* slot = FindVariable(name.key);
  // Inside a function its name with arguments calls it again.
  if (slot && frame.result == slot && frame.procedure && frame.procedure->key == name.key) slot = nullptr;
  if (slot) {
    if (slot->value.IsArray()) {
      // A variable used with arguments: an array takes indexes, and an empty position, as in a(1,
      // ), raises Subscript out of range.
      for (const auto& a : args)
        if (!a) Raise(kSubscript);
      const Variant& element = Element(slot->value, Values(args));
      ChargeCopy(element);
      return element;
    }
    if (IsObject(slot->value)) Raise(kNoSuchMember, name.name);
    Raise(kTypeMismatch, name.name);
  }
  // Then come procedures, named items (which cannot be called this way), Eval and Execute,
  // built-ins and global members, in that order; a name nothing knows raises Type mismatch.
  auto procedure = procedures_.find(name.key);
  if (procedure != procedures_.end()) return CallProcedure(*procedure->second, args);
  if (FindNamed(name.key)) Raise(kNoSuchMember, name.name);
  bool handled = false;
  Variant special = CallSpecial(name.key, args, handled);
  if (handled) return special;
  if (const Builtin* builtin = FindBuiltin(name.key)) return CallBuiltin(*builtin, args, name);
  IDispatch* object = nullptr;
  DISPID id = 0;
  if (FindGlobalMember(name.name, object, id))
    return Invoke(object, id, name.name, statement ? DISPATCH_METHOD : DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                  Values(args));
  Raise(kTypeMismatch, name.name);
}

Variant Interpreter::EvalCall(const Expr& e, bool statement) {
  CheckStack();
  const Expr& callee = *e.left;
  switch (callee.kind) {
    case Expr::Kind::Name: return CallName(e, callee, statement);
    case Expr::Kind::Member: {
      const Variant object = callee.left ? Eval(*callee.left) : WithObject(callee);
      IDispatch* d = ObjectOf(object, callee.name);
      return InvokeByName(d, callee.name, statement ? DISPATCH_METHOD : DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                          Values(e.args));
    }
    default: {
      // Anything else being called is evaluated once, and only an array can take indexes.
      Variant v = Eval(callee);
      if (v.IsArray()) return Element(v, Values(e.args));
      if (IsObject(v)) Raise(kNoSuchMember);
      Raise(kTypeMismatch);
    }
  }
}

// -- statements ----------------------------------------------------------------------------

Interpreter::Flow Interpreter::Exec(const Block& block) {
  for (const auto& statement : block) {
    Flow flow;
    try {
      flow = Exec(*statement);
    } catch (EVbError& e) {
      // An error keeps the place of the innermost statement it passed through. Under the current
      // frame's Resume Next, the error goes to Err and the next statement runs; otherwise it
      // rises, and an Exit flow ends the block.
      if (e.Line() == 0) e.SetPlace(statement->line, statement->column);
      if (!Current().resumeNext) throw;
      err_->Set(e);
      continue;
    }
    if (flow != Flow::Normal) return flow;
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::Exec(const Stmt& s) {
  CheckStack();
  Tick();
  switch (s.kind) {
    // Declarations were hoisted before the body ran, so here they do nothing.
    case Stmt::Kind::Declare:
    case Stmt::Kind::Const:
    case Stmt::Kind::Nothing:
    case Stmt::Kind::OptionExplicit:
      return Flow::Normal;
    case Stmt::Kind::ReDim: ReDim(s); return Flow::Normal;
    case Stmt::Kind::Assign: Assign(*s.target, ValueOf(*s.value), false); return Flow::Normal;
    case Stmt::Kind::Set: {
      Variant value = Eval(*s.value);
      if (!IsObject(value)) Raise(kObjectRequired);
      Assign(*s.target, std::move(value), true);
      return Flow::Normal;
    }
    case Stmt::Kind::Call: {
      const Expr& t = *s.target;
      if (t.kind == Expr::Kind::Call) {
        EvalCall(t, true);
      } else if (t.kind == Expr::Kind::Member) {
        const Variant object = t.left ? Eval(*t.left) : WithObject(t);
        InvokeByName(ObjectOf(object, t.name), t.name, DISPATCH_METHOD, {});
      } else if (t.kind == Expr::Kind::Name) {
        // A bare name used as a statement is called through a call node with no arguments, so it
        // can run a Sub; a variable with that name raises.
        Expr call;
        call.kind = Expr::Kind::Call;
        call.line = t.line;
        call.column = t.column;
        CallName(call, t, true);
      } else {
        Eval(t);
      }
      return Flow::Normal;
    }
    case Stmt::Kind::If: {
      for (const Branch& branch : s.branches) {
        bool holds;
        try {
          holds = IsTrue(ValueOf(*branch.condition));
        } catch (EVbError& e) {
          // After a failed condition VBScript goes on with the next statement: the branch's first.
          if (!Current().resumeNext) throw;
          e.SetPlace(s.line, s.column);
          err_->Set(e);
          holds = true;
        }
        if (holds) return Exec(branch.body);
      }
      return s.hasElse ? Exec(s.elseBody) : Flow::Normal;
    }
    case Stmt::Kind::Select: return Select(s);
    case Stmt::Kind::For: return For(s);
    case Stmt::Kind::ForEach: return ForEach(s);
    case Stmt::Kind::Do: return Do(s);
    case Stmt::Kind::While:
      // Exit Do also ends a While loop, and any other exit passes upward.
      while (IsTrue(ValueOf(*s.condition))) {
        Tick();
        const Flow flow = Exec(s.body);
        if (flow == Flow::ExitDo) break;
        if (flow != Flow::Normal) return flow;
      }
      return Flow::Normal;
    case Stmt::Kind::Exit:
      // Exit Function and Exit Sub both end the procedure.
      return s.exitKind == Stmt::ExitKind::Do ? Flow::ExitDo
             : s.exitKind == Stmt::ExitKind::For ? Flow::ExitFor
                                                  : Flow::ExitProcedure;
    case Stmt::Kind::OnError:
      // Changes only the current frame, so a procedure's frame starts without Resume Next; Err is
      // cleared either way.
      Current().resumeNext = s.resumeNext;
      err_->Clear();
      return Flow::Normal;
    case Stmt::Kind::Erase: Erase(s); return Flow::Normal;
    case Stmt::Kind::Randomize: Randomize(s); return Flow::Normal;
    case Stmt::Kind::With: {
      Variant object = Eval(*s.value);
      // A With on something that is not an object raises Object required before anything is
      // pushed.
      ObjectOf(object, "With");
      Frame& frame = Current();
      // Each With is pushed onto the frame's stack and popped on any exit, and an inner With hides
      // the outer one for dotted names.
      frame.with.push_back(std::move(object));
      struct Pop {
        std::vector<Variant>& with;
        ~Pop() { with.pop_back(); }
      } pop{frame.with};
      return Exec(s.body);
    }
  }
  return Flow::Normal;
}

void Interpreter::AssignName(const Expr& target, Variant value, bool isSet) {
  if (Slot* slot = FindVariable(target.key)) {
    // A Const raises Illegal assignment and a fixed array raises This array is fixed; any other
    // value is replaced, and a Dim a() array loses its unbounded mark.
    if (slot->constant) Raise(kIllegalAssignment, target.name);
    if (slot->fixedArray) Raise(kFixedArray);
    slot->value = std::move(value);
    slot->unbounded = false;
    return;
  }
  // Names of procedures, named items, built-ins, Err and constants cannot be assigned to.
  if (procedures_.count(target.key) || FindNamed(target.key) || FindBuiltin(target.key) || target.key == "ERR")
    Raise(kIllegalAssignment, target.name);
  Variant constant;
  if (FindConstant(target.key, constant)) Raise(kIllegalAssignment, target.name);
  IDispatch* object = nullptr;
  DISPID id = 0;
  // A name that a global-members item knows is written to that item as a property.
  if (FindGlobalMember(target.name, object, id)) {
    Invoke(object, id, target.name, DISPATCH_PROPERTYPUT, ValueArgument(std::move(value)));
    return;
  }
  if (Current().optionExplicit) Undefined(target);
  (void)isSet;
  NewVariable(target.key)->value = std::move(value);
}

void Interpreter::Assign(const Expr& target, Variant value, bool isSet) {
  switch (target.kind) {
    case Expr::Kind::Name: AssignName(target, std::move(value), isSet); return;
    case Expr::Kind::Member: {
      const Variant object = target.left ? Eval(*target.left) : WithObject(target);
      InvokeByName(ObjectOf(object, target.name), target.name, DISPATCH_PROPERTYPUT, ValueArgument(std::move(value)));
      return;
    }
    case Expr::Kind::Call: {
      const Expr& callee = *target.left;
      // The indexes are evaluated before the target is looked up.
      std::vector<Variant> args = Values(target.args);
      if (callee.kind == Expr::Kind::Name) {
        Slot* slot = FindVariable(callee.key);
        if (slot && slot->value.IsArray()) {
          if (slot->constant) Raise(kIllegalAssignment, callee.name);
          // The write goes through Element, so any index out of bounds raises Subscript; a fixed
          // array's elements can still be written.
          Element(slot->value, args) = std::move(value);
          return;
        }
        if (slot) Raise(kTypeMismatch, callee.name);
        IDispatch* object = nullptr;
        DISPID id = 0;
        if (FindGlobalMember(callee.name, object, id)) {
          // The value goes last in the argument list, after the indexes.
          args.push_back(std::move(value));
          Invoke(object, id, callee.name, DISPATCH_PROPERTYPUT, std::move(args));
          return;
        }
        Raise(kTypeMismatch, callee.name);
      }
      if (callee.kind == Expr::Kind::Member) {
        const Variant object = callee.left ? Eval(*callee.left) : WithObject(callee);
        args.push_back(std::move(value));
        InvokeByName(ObjectOf(object, callee.name), callee.name, DISPATCH_PROPERTYPUT, std::move(args));
        return;
      }
      Raise(kIllegalAssignment);
    }
    default:
      Raise(kIllegalAssignment);
  }
}

void Interpreter::ReDim(const Stmt& s) {
  for (const Declaration& d : s.decls) {
    std::vector<int32_t> bounds;
    // Every bound is evaluated before the variable is looked up, and a ReDim of an unknown name
    // creates the variable.
    for (const auto& size : d.sizes) bounds.push_back(ToLong(ValueOf(*size)));
    Slot* slot = FindVariable(d.key);
    if (!slot) slot = NewVariable(d.key);
    if (slot->fixedArray) Raise(kFixedArray);
    if (slot->constant) Raise(kIllegalAssignment, d.name);
    // Without Preserve, or when the value is not yet a bounded array, the array is made anew and
    // its old contents are dropped.
    if (!s.preserve || !slot->value.IsArray() || slot->unbounded) {
      slot->value = NewArray(bounds);
      slot->unbounded = false;
      continue;
    }
    if (bounds.size() > kMaxDimensions) Raise(kSubscript);
    // Preserve: only the last dimension may change.
    std::function<void(Variant&, size_t)> resize = [&](Variant& level, size_t dimension) {
      if (!level.IsArray()) Raise(kSubscript);
      std::vector<Variant>& elements = level.Elements();
      const size_t count = static_cast<size_t>(int64_t{bounds[dimension]} + 1);
      if (dimension + 1 == bounds.size()) {
        if (count > elements.size()) Charge((count - elements.size()) * sizeof(Variant));
        elements.resize(count);
        return;
      }
      if (count != elements.size()) Raise(kSubscript);
      for (Variant& e : elements) resize(e, dimension + 1);
    };
    // Checked before any level is resized, so a bad bound leaves the array untouched.
    for (int32_t b : bounds)
      if (b < -1) Raise(kSubscript);
    resize(slot->value, 0);
  }
}

Interpreter::Flow Interpreter::For(const Stmt& s) {
  const Variant from = ValueOf(*s.from);
  const Variant to = ValueOf(*s.to);
  const Variant step = s.step ? ValueOf(*s.step) : Variant::FromSmallint(1);
  const double last = ToDouble(to), stride = ToDouble(step);
  ToDouble(from);
  Expr counter;
  counter.kind = Expr::Kind::Name;
  counter.name = s.name;
  counter.key = s.key;
  counter.line = s.line;
  counter.column = s.column;
  // The counter is assigned like any variable, so it may be a local, a global or a global member
  // of the host.
  Assign(counter, from, false);
  while (true) {
    Tick();
    Slot* slot = FindVariable(s.key);
    // The counter is read afresh on each pass, so the body may change it. The direction comes from
    // Step's sign, with 0 counting as upward, so For i = 1 To 3 Step 0 runs until the clock stops
    // it.
    const double current = slot ? ToDouble(slot->value) : ToDouble(ReadName(counter));
    if (stride >= 0 ? current > last : current < last) break;
    const Flow flow = Exec(s.body);
    if (flow == Flow::ExitFor) break;
    if (flow != Flow::Normal) return flow;
    slot = FindVariable(s.key);
    const Variant value = slot ? slot->value : ReadName(counter);
    Assign(counter, Arithmetic(Op::Add, Value(value), step), false);
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::ForEach(const Stmt& s) {
  const Variant collection = Eval(*s.value);
  // Only arrays can be walked; an object raises Object not a collection.
  if (!collection.IsArray()) Raise(kNotCollection);
  Expr counter;
  counter.kind = Expr::Kind::Name;
  counter.name = s.name;
  counter.key = s.key;
  // The elements are copied first, so the body may change or erase the array without affecting the
  // walk.
  const std::vector<Variant> elements = collection.Elements();
  for (const Variant& element : elements) {
    Tick();
    // An object element is assigned as Set would assign it.
    Assign(counter, element, IsObject(element));
    const Flow flow = Exec(s.body);
    if (flow == Flow::ExitFor) break;
    if (flow != Flow::Normal) return flow;
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::Do(const Stmt& s) {
  // The four forms test before or after the body; a loop of any other kind runs until an Exit Do
  // or the clock stops it.
  while (true) {
    Tick();
    if (s.loop == Stmt::Loop::WhileBefore && !IsTrue(ValueOf(*s.condition))) break;
    if (s.loop == Stmt::Loop::UntilBefore && IsTrue(ValueOf(*s.condition))) break;
    const Flow flow = Exec(s.body);
    if (flow == Flow::ExitDo) break;
    if (flow != Flow::Normal) return flow;
    if (s.loop == Stmt::Loop::WhileAfter && !IsTrue(ValueOf(*s.condition))) break;
    if (s.loop == Stmt::Loop::UntilAfter && IsTrue(ValueOf(*s.condition))) break;
  }
  return Flow::Normal;
}

Interpreter::Flow Interpreter::Select(const Stmt& s) {
  // The tested value is evaluated once. Cases are tried in order and the first match runs; a To b
  // matches inclusively at both ends.
  const Variant value = ValueOf(*s.value);
  for (const Branch& branch : s.branches) {
    bool match = false;
    for (const CaseItem& item : branch.items) {
      const Variant a = ValueOf(*item.value);
      if (item.upTo) {
        const Variant b = ValueOf(*item.upTo);
        match = IsTrue(Compare(Op::Ge, value, a)) && IsTrue(Compare(Op::Le, value, b));
      } else {
        match = IsTrue(Compare(item.compare, value, a));
      }
      if (match) break;
    }
    if (match) return Exec(branch.body);
  }
  return s.hasElse ? Exec(s.elseBody) : Flow::Normal;
}

void Interpreter::Erase(const Stmt& s) {
  Slot* slot = FindVariable(s.target->key);
  if (!slot || !slot->value.IsArray()) Raise(kTypeMismatch, s.target->name);
  // A dynamic array becomes empty and unbounded again; a fixed array keeps its shape, with every
  // element cleared, nested levels included.
  if (!slot->fixedArray) {
    slot->value = Variant(std::vector<Variant>{});
    slot->unbounded = true;
    return;
  }
  std::function<void(Variant&)> clear = [&](Variant& v) {
    for (Variant& e : v.Elements()) {
      if (e.IsArray()) clear(e);
      else e.Clear();
    }
  };
  clear(slot->value);
}

void Interpreter::Randomize(const Stmt& s) {
  double seed = 0;
  if (s.value) {
    seed = ToDouble(ValueOf(*s.value));
  } else {
    // With no seed given, the time of day in seconds is used, with the milliseconds as its
    // fraction.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    seed = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 86400000) / 1000.0;
  }
  // The upper 32 bits of the double, folded to 16 bits, replace bits 8 to 23 of the 24-bit state,
  // and the low 8 bits stay. A seed of 0 has an upper half of 0, so only the state's low byte is
  // left.
  uint64_t bits = 0;
  std::memcpy(&bits, &seed, sizeof bits);
  const uint32_t high = static_cast<uint32_t>(bits >> 32);
  const uint32_t mixed = (high ^ (high >> 16)) & 0xFFFF;
  randomState = (randomState & 0xFF) | (mixed << 8);
}

// -- running ---------------------------------------------------------------------------

void Interpreter::Run(std::unique_ptr<Program> program, const Budget& budget) {
  Start(budget);
  std::unique_ptr<Program> passing;
  // A program without procedures is held only for this run; one that defines procedures is kept in
  // programs_ so its procedures outlive the run.
  if (program->procedures.empty()) passing = std::move(program);
  else Keep(std::move(program), 0);
  Program& kept = passing ? *passing : *programs_.back();
  // Option Explicit and On Error are reset at global level for each run, while globals and
  // procedures from earlier runs stay.
  global_.optionExplicit = kept.optionExplicit;
  global_.resumeNext = false;
  DefineProcedures(kept);
  Hoist(kept.declarations, nullptr);
  Exec(kept.body);
}

Variant Interpreter::Evaluate(std::unique_ptr<Program> expression, const Budget& budget) {
  Start(budget);
  // An expression runs with Option Explicit off; an error that no statement placed gets the
  // expression's own place.
  global_.optionExplicit = false;
  global_.resumeNext = false;
  try {
    return Eval(*expression->expression);
  } catch (EVbError& e) {
    if (e.Line() == 0) e.SetPlace(expression->expression->line, expression->expression->column);
    throw;
  }
}

}  // namespace kor::vb
