#pragma once
// VBScript's errors: the number a script reads from Err.Number and the
// description, Norwegian with VBScript's own English wording beside it.
#include <cstdint>
#include <string>

#include "library/core/KorError.h"

namespace kor::vb {

// Run-time errors.
inline constexpr int32_t kInvalidCall = 5;
inline constexpr int32_t kOverflow = 6;
inline constexpr int32_t kOutOfMemory = 7;
inline constexpr int32_t kSubscript = 9;
inline constexpr int32_t kFixedArray = 10;
inline constexpr int32_t kDivisionByZero = 11;
inline constexpr int32_t kTypeMismatch = 13;
inline constexpr int32_t kOutOfStack = 28;
inline constexpr int32_t kPermissionDenied = 70;
inline constexpr int32_t kInvalidNull = 94;
inline constexpr int32_t kObjectRequired = 424;
inline constexpr int32_t kCannotCreate = 429;
inline constexpr int32_t kNoSuchMember = 438;
inline constexpr int32_t kWrongArguments = 450;
inline constexpr int32_t kNotCollection = 451;
inline constexpr int32_t kUndefined = 500;
inline constexpr int32_t kInvalidReference = 505;
inline constexpr int32_t kIllegalAssignment = 501;
inline constexpr int32_t kUserError = 1000;  // an Err.Raise with a number VBScript has no text for

// Syntax errors.
inline constexpr int32_t kSyntax = 1002;
inline constexpr int32_t kExpectedColon = 1003;
inline constexpr int32_t kExpectedOpen = 1005;
inline constexpr int32_t kExpectedClose = 1006;
inline constexpr int32_t kExpectedIdentifier = 1010;
inline constexpr int32_t kExpectedEquals = 1011;
inline constexpr int32_t kExpectedIf = 1012;
inline constexpr int32_t kExpectedTo = 1013;
inline constexpr int32_t kExpectedEnd = 1014;
inline constexpr int32_t kExpectedFunction = 1015;
inline constexpr int32_t kExpectedSub = 1016;
inline constexpr int32_t kExpectedThen = 1017;
inline constexpr int32_t kExpectedWend = 1018;
inline constexpr int32_t kExpectedLoop = 1019;
inline constexpr int32_t kExpectedNext = 1020;
inline constexpr int32_t kExpectedCase = 1021;
inline constexpr int32_t kExpectedSelect = 1022;
inline constexpr int32_t kExpectedExpression = 1023;
inline constexpr int32_t kExpectedStatement = 1024;
inline constexpr int32_t kExpectedEndOfStatement = 1025;
inline constexpr int32_t kExpectedInteger = 1026;
inline constexpr int32_t kExpectedWhileUntil = 1027;
inline constexpr int32_t kExpectedWith = 1029;
inline constexpr int32_t kInvalidCharacter = 1032;
inline constexpr int32_t kUnterminatedString = 1033;
inline constexpr int32_t kInvalidExit = 1039;
inline constexpr int32_t kNameRedefined = 1041;
inline constexpr int32_t kParentheses = 1044;
inline constexpr int32_t kExpectedLiteral = 1045;
inline constexpr int32_t kExpectedIn = 1046;
inline constexpr int32_t kNotSupported = 1047;  // Class, Property and the other parts this engine leaves out

// The description of an error number; "" for a number VBScript has no text for.
std::string ErrorText(int32_t number);

// A VBScript error on its way to On Error or to the site. Line and column
// (from 1) are 0 until the statement that failed is known.
class EVbError : public EKorError {
 public:
  EVbError(int32_t number, const std::string& description, int32_t line = 0, int32_t column = 0)
      : EKorError(description), number_(number), line_(line), column_(column) {}
  explicit EVbError(int32_t number) : EVbError(number, ErrorText(number)) {}
  int32_t Number() const { return number_; }
  int32_t Line() const { return line_; }
  int32_t Column() const { return column_; }
  void SetPlace(int32_t line, int32_t column) {
    line_ = line;
    column_ = column;
  }
  bool IsSyntax() const { return number_ >= 1001 && number_ <= 1099; }

 private:
  int32_t number_;
  int32_t line_;
  int32_t column_;
};

// The error with the name it concerns: "Type mismatch: 'navn'".
[[noreturn]] void Raise(int32_t number, const std::string& name = {});

// A budget ended the evaluation: no On Error catches it.
class EVbStopped : public EKorError {
 public:
  using EKorError::EKorError;
};

// Whether the calling thread's stack is nearly used up: its real bounds, not
// a size assumed for it, less a margin for the way out of an error and the
// caller's own frames.
bool StackNearlyFull();

}  // namespace kor::vb
