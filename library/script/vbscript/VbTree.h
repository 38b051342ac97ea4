#pragma once
// The tree the VBScript parser builds and the interpreter walks. Names keep
// the case they were written in and carry their upper-case key, since
// VBScript compares names without regard to case.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/objects/Variant.h"

namespace kor::vb {

enum class Op {
  None,
  Neg, Not,
  Pow, Mul, Div, IntDiv, Mod, Add, Sub, Concat,
  Eq, Ne, Lt, Gt, Le, Ge, Is,
  And, Or, Xor, Eqv, Imp,
};

struct Expr {
  enum class Kind {
    Literal,  // value
    Name,     // name
    Member,   // object.name; object is nullptr inside With: .name
    Call,     // callee(args): a call or an array's element
    Unary,    // op left
    Binary,   // left op right
    Paren,    // (left): a value, never a reference
  };
  Kind kind = Kind::Literal;
  int32_t line = 0, column = 0;
  int32_t depth = 1;  // of the tree below it, this node included
  Variant value;
  std::string name, key;
  Op op = Op::None;
  std::unique_ptr<Expr> left, right;
  // Call arguments; nullptr where an argument was left out: f(1, , 3).
  std::vector<std::unique_ptr<Expr>> args;

  Expr() = default;
  Expr(const Expr&) = delete;
  Expr& operator=(const Expr&) = delete;
  // A long chain (a & b & c ...) is taken apart link by link, not a frame per link.
  ~Expr() {
    std::unique_ptr<Expr> link = std::move(left);
    while (link) {
      std::unique_ptr<Expr> next = std::move(link->left);
      link = std::move(next);
    }
  }
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

// One name of a Dim, ReDim or Const.
struct Declaration {
  std::string name, key;
  bool isArray = false;                        // Dim a() or Dim a(3)
  std::vector<int32_t> bounds;                 // Dim a(3, 4): the upper bounds
  std::vector<std::unique_ptr<Expr>> sizes;    // ReDim a(n, m)
  std::unique_ptr<Expr> value;                 // Const: a literal
};

// A branch of If or Select Case: the conditions (Case items) and what runs.
struct CaseItem {
  Op compare = Op::Eq;  // Case Is > 3 gives Gt
  std::unique_ptr<Expr> value, upTo;  // Case a To b
};
struct Branch {
  std::unique_ptr<Expr> condition;  // If and ElseIf
  std::vector<CaseItem> items;      // Case
  Block body;
};

struct Stmt {
  enum class Kind {
    Declare,      // Dim, Public, Private: hoisted, nothing at run time
    Const,        // hoisted as well
    ReDim,        // decls, preserve
    Assign,       // target = value
    Set,          // Set target = value
    Call,         // target with args (Call f(x) or f x)
    If,           // branches, elseBody
    Select,       // value, branches, elseBody (hasElse)
    For,          // name, from, to, step, body
    ForEach,      // name, value (the collection), body
    Do,           // loop kind, condition, body
    While,        // condition, body
    Exit,         // exitKind
    OnError,      // resumeNext
    Erase,        // target
    Randomize,    // value (may be nullptr)
    With,         // value, body
    OptionExplicit,
    Nothing,      // Stop, a procedure's declaration
  };
  enum class Loop { Forever, WhileBefore, UntilBefore, WhileAfter, UntilAfter };
  enum class ExitKind { Do, For, Procedure };

  Kind kind = Kind::Nothing;
  int32_t line = 0, column = 0;
  std::unique_ptr<Expr> target, value, from, to, step, condition;
  std::vector<std::unique_ptr<Expr>> args;
  std::vector<Declaration> decls;
  std::vector<Branch> branches;
  Block body, elseBody;
  bool preserve = false, hasElse = false, resumeNext = false;
  std::string name, key;
  Loop loop = Loop::Forever;
  ExitKind exitKind = ExitKind::Do;
};

struct Parameter {
  std::string name, key;
  bool byVal = false;
};

struct Procedure {
  std::string name, key;
  bool isFunction = false;
  int32_t line = 0, column = 0;
  std::vector<Parameter> params;
  Block body;
  // Its Dim and Const statements, wherever they stand in the body.
  std::vector<const Stmt*> declarations;
  bool optionExplicit = false;
};

struct Program {
  Block body;
  std::vector<std::unique_ptr<Procedure>> procedures;
  std::vector<const Stmt*> declarations;  // of the script's own level
  bool optionExplicit = false;
  // An expression alone (the "=" field's way of evaluating).
  std::unique_ptr<Expr> expression;
};

}  // namespace kor::vb
