#pragma once
// VBScript's built-in functions and constants: strings, conversions, math,
// dates and the Format functions, in the Norwegian locale. Creating objects
// (CreateObject, GetObject) and talking to the user (MsgBox, InputBox) are
// refused with a script error: a template's script reaches no file, program
// or window.
#include <cstdint>
#include <string>
#include <vector>

#include "library/objects/Variant.h"

namespace kor::vb {

// The arguments of a call; one left out (f(1, , 3)) is not given.
struct Arguments {
  std::vector<Variant> values;
  std::vector<bool> given;

  size_t Count() const { return values.size(); }
  bool Has(size_t i) const { return i < values.size() && given[i]; }
  const Variant& operator[](size_t i) const { return values[i]; }
};

// What a built-in function asks of the running script.
class Runtime {
 public:
  virtual ~Runtime() = default;
  // Announces `bytes` about to be kept; stops the script past its memory budget.
  virtual void Charge(size_t bytes) = 0;
  // Tells of `bytes` worked through; stops the script past its time budget.
  virtual void Work(size_t bytes) = 0;
  virtual uint32_t Lcid() const = 0;
  // The text TypeName gives an object.
  virtual std::string ObjectTypeName(const Variant& object) = 0;
  // Rnd's 24-bit state.
  uint32_t randomState = 0x50000;
};

struct Builtin {
  using Function = Variant (*)(Runtime&, const Arguments&);
  const char* name;
  int minArgs;
  int maxArgs;  // -1: any number
  Function call;
  // Objects reach it as objects; every other function gets their values.
  bool takesObjects = false;
};

// The built-in function of an upper-case name; nullptr when there is none.
const Builtin* FindBuiltin(const std::string& key);
// A constant (vbCrLf, vbLongDate ...) of an upper-case name; false when there is none.
bool FindConstant(const std::string& key, Variant& value);

}  // namespace kor::vb
