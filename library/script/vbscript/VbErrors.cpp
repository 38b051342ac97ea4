/*
 * Provides the stack check and the error texts that scripts raise. StackFloor works out, once per
 * thread, the lowest frame address a script may reach, from the thread's real stack bounds.
 * StackNearlyFull compares the current frame against that floor. ErrorText maps each error number
 * to its description, and Raise throws an EVbError carrying that text with the concerned name
 * appended.
 */
#include "library/script/vbscript/VbErrors.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace kor::vb {

namespace {

// The lowest address this thread's frames may reach before a script stops.
uintptr_t StackFloor() {
  // Computed on a thread's first call and then cached for that thread, because threads can have
  // stacks of different bases and sizes.
  thread_local const uintptr_t floor = [] {
    uintptr_t low = 0;
    pthread_attr_t attr;
    // When the thread's attributes cannot be read, the floor stays 0; no frame address is below 0,
    // so StackNearlyFull then answers false and only the interpreter's own limits bound the depth.
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return low;
    void* base = nullptr;
    size_t size = 0, guard = 0;
    // pthread_attr_getstack reports the lowest address of the stack in base; the stack grows down
    // toward it, so the floor is measured upward from base, past the guard area.
    if (pthread_attr_getstack(&attr, &base, &size) == 0) {
      // The result of this call is not checked; guard starts at 0 in case nothing is written.
      pthread_attr_getguardsize(&attr, &guard);
      // A quarter of a small stack, at most 256 KB of a large one.
      const size_t margin = std::clamp(size / 4, size_t{32} << 10, size_t{256} << 10);
      // For an 8 MB stack, size / 4 is 2 MB, clamped down to 256 KB. For a 64 KB stack, size / 4
      // is 16 KB, raised to the 32 KB minimum, so the floor is base + guard + 32 KB.
      low = reinterpret_cast<uintptr_t>(base) + guard + margin;
    }
    // Reached only after pthread_getattr_np succeeded; the early return above happens before attr
    // holds anything to destroy.
    pthread_attr_destroy(&attr);
    return low;
  }();
  return floor;
}

}  // namespace

// Reads this function's own frame address, which lies just below the caller's; being under the
// floor means less than the margin remains above the guard area.
bool StackNearlyFull() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < StackFloor(); }

// A number without a case, kUserError among them, gives an empty text; Err.Raise replaces an empty
// text with its own unknown-error wording.
std::string ErrorText(int32_t number) {
  switch (number) {
    case kInvalidCall: return "Ugyldig prosedyrekall eller argument (Invalid procedure call or argument)";
    case kOverflow: return "Overflyt (Overflow)";
    case kOutOfMemory: return "Ikke nok minne (Out of memory)";
    // The escape is split from the following letters because a hex escape would otherwise swallow
    // the hex digit d after it.
    case kSubscript: return "Indeksen er utenfor omr\xE5" "det (Subscript out of range)";
    case kFixedArray: return "Tabellen har fast st\xF8rrelse (This array is fixed or temporarily locked)";
    case kDivisionByZero: return "Divisjon med null (Division by zero)";
    case kTypeMismatch: return "Typene passer ikke sammen (Type mismatch)";
    case kOutOfStack: return "Ikke nok stakkplass (Out of stack space)";
    case kPermissionDenied: return "Ingen tilgang (Permission denied)";
    case kInvalidNull: return "Ugyldig bruk av Null (Invalid use of Null)";
    case kObjectRequired: return "Objekt kreves (Object required)";
    case kCannotCreate: return "Skriptet kan ikke opprette objekter (ActiveX component can't create object)";
    case kNoSuchMember: return "Objektet st\xF8tter ikke denne egenskapen eller metoden (Object doesn't support this property or method)";
    case kWrongArguments: return "Feil antall argumenter eller ugyldig egenskapstilordning (Wrong number of arguments or invalid property assignment)";
    case kNotCollection: return "Objektet er ikke en samling (Object not a collection)";
    case kUndefined: return "Variabelen er ikke definert (Variable is undefined)";
    case kInvalidReference: return "Ugyldig referanse (Invalid or unqualified reference)";
    case kIllegalAssignment: return "Ugyldig tilordning (Illegal assignment)";
    case kSyntax: return "Syntaksfeil (Syntax error)";
    case kExpectedColon: return "Forventet ':' (Expected ':')";
    case kExpectedOpen: return "Forventet '(' (Expected '(')";
    case kExpectedClose: return "Forventet ')' (Expected ')')";
    case kExpectedIdentifier: return "Forventet navn (Expected identifier)";
    case kExpectedEquals: return "Forventet '=' (Expected '=')";
    case kExpectedIf: return "Forventet 'If' (Expected 'If')";
    case kExpectedTo: return "Forventet 'To' (Expected 'To')";
    case kExpectedEnd: return "Forventet 'End' (Expected 'End')";
    case kExpectedFunction: return "Forventet 'Function' (Expected 'Function')";
    case kExpectedSub: return "Forventet 'Sub' (Expected 'Sub')";
    case kExpectedThen: return "Forventet 'Then' (Expected 'Then')";
    case kExpectedWend: return "Forventet 'Wend' (Expected 'Wend')";
    case kExpectedLoop: return "Forventet 'Loop' (Expected 'Loop')";
    case kExpectedNext: return "Forventet 'Next' (Expected 'Next')";
    case kExpectedCase: return "Forventet 'Case' (Expected 'Case')";
    case kExpectedSelect: return "Forventet 'Select' (Expected 'Select')";
    case kExpectedExpression: return "Forventet uttrykk (Expected expression)";
    case kExpectedStatement: return "Forventet setning (Expected statement)";
    case kExpectedEndOfStatement: return "Forventet slutt p\xE5 setningen (Expected end of statement)";
    case kExpectedInteger: return "Forventet heltallskonstant (Expected integer constant)";
    case kExpectedWhileUntil: return "Forventet 'While' eller 'Until' (Expected 'While' or 'Until')";
    case kExpectedWith: return "Forventet 'With' (Expected 'With')";
    case kInvalidCharacter: return "Ugyldig tegn (Invalid character)";
    case kUnterminatedString: return "Tekstkonstanten slutter ikke (Unterminated string constant)";
    case kInvalidExit: return "Ugyldig 'Exit' (Invalid 'exit' statement)";
    case kNameRedefined: return "Navnet er definert fra f\xF8r (Name redefined)";
    case kParentheses: return "Parenteser kan ikke brukes n\xE5r en Sub kalles (Cannot use parentheses when calling a Sub)";
    case kExpectedLiteral: return "Forventet konstant (Expected literal constant)";
    case kExpectedIn: return "Forventet 'In' (Expected 'In')";
    case kNotSupported: return "Ikke st\xF8ttet i dette skriptet (not supported)";
    default: return "";
  }
}

// Raise(kTypeMismatch, "x") throws number 13 with the Type mismatch text followed by ": 'x'"; with
// no name the bare text is used. Line and column stay 0 until Exec places the error on the failing
// statement.
void Raise(int32_t number, const std::string& name) {
  std::string text = ErrorText(number);
  if (!name.empty()) text += ": '" + name + "'";
  throw EVbError(number, text);
}

}  // namespace kor::vb
