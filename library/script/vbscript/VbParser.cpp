/*
 * Parses VBScript text into the tree of Program, Procedure, Stmt and Expr by recursive descent
 * over the full token vector, which is read up front. A program is its main body plus its
 * procedures; while a procedure is being read, `declarations_` and the set of declared names are
 * swapped to that procedure's own and swapped back afterwards. Counters for loops, single-line Ifs
 * and procedures let the parser refuse an Exit or a block statement where it cannot stand.
 * Expressions descend one precedence level per method, from Imp down to "^" and Primary. Every
 * node passes through Done or NewStatement, which ticks the reading budget and, for expressions,
 * bounds the tree's depth.
 */
#include "library/script/vbscript/VbParser.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "library/script/vbscript/VbErrors.h"
#include "library/script/vbscript/VbLexer.h"

namespace kor::vb {

namespace {

// Deeper than this a tree is refused: walking and freeing it must not run
// out of stack.
constexpr int kMaxDepth = 100;
// kMaxDepth bounds the parser's own recursion through statements and unary operands, while this
// bounds the depth recorded in each expression node.
constexpr int32_t kMaxTreeDepth = 1000;

// Words in this set cannot be identifiers or start an expression; a member after a dot may still
// use one, as in obj.End.
const std::set<std::string>& ReservedWords() {
  static const std::set<std::string> words = {
      "AND",    "BYREF", "BYVAL",  "CALL",     "CASE",    "CLASS",  "CONST",  "DIM",  "DO",      "EACH",
      "ELSE",   "ELSEIF", "EMPTY", "END",      "EQV",     "ERASE",  "EXIT",   "FALSE", "FOR",    "FUNCTION",
      "GOTO",   "IF",    "IMP",    "IN",       "IS",      "LET",    "LOOP",   "MOD",  "NEW",     "NEXT",
      "NOT",    "NOTHING", "NULL", "ON",       "OPTION",  "OR",     "PRESERVE", "PRIVATE", "PUBLIC", "REDIM",
      "RESUME", "SELECT", "SET",   "STEP",     "STOP",    "SUB",    "THEN",   "TO",   "TRUE",    "UNTIL",
      "WEND",   "WHILE", "WITH",   "XOR",      "PROPERTY"};
  return words;
}

class Parser {
 public:
  // Tokenizing happens in the constructor, so a lexical error is raised before any parsing.
  // `tokens_` is never changed afterwards, so Token references returned by Peek and Next stay
  // valid.
  Parser(std::string_view text, ReadingBudget* budget) : budget_(budget), tokens_(Tokenize(text, budget)) {}

  // Option Explicit is accepted only before the first statement; its flag is copied into each
  // procedure read afterwards.
  std::unique_ptr<vb::Program> WholeProgram() {
    auto program = std::make_unique<vb::Program>();
    program_ = program.get();
    declarations_ = &program->declarations;
    SkipLineEnds();
    if (Peek().IsWord("OPTION")) {
      Next();
      ExpectWord("EXPLICIT", kExpectedIdentifier);
      program->optionExplicit = true;
      EndOfStatement();
    }
    // Each top-level statement or procedure must be followed by a line end, a colon or the text's
    // end.
    while (Peek().kind != Token::Kind::End) {
      if (StartsProcedure()) {
        ProcedureDefinition();
      } else {
        Statement(program->body, false);
      }
      EndOfStatement();
    }
    return program;
  }

  // Used to evaluate a single expression: line ends around it are allowed, but any other token
  // after it fails.
  std::unique_ptr<vb::Program> ExpressionOnly() {
    auto program = std::make_unique<vb::Program>();
    SkipLineEnds();
    program->expression = Expression();
    SkipLineEnds();
    if (Peek().kind != Token::Kind::End) Fail(kExpectedEndOfStatement);
    return program;
  }

 private:
  // -- tokens ---------------------------------------------------------------

  const Token& Peek(size_t ahead = 0) const {
    const size_t i = pos_ + ahead;
    // Past the end, Peek returns the End token, which Tokenize always appends.
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  const Token& Next() {
    const Token& t = Peek();
    // Next never moves past the End token, so repeated calls at the end keep returning it.
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  [[noreturn]] void Fail(int32_t number) { Fail(number, Peek()); }
  [[noreturn]] void Fail(int32_t number, const Token& at) {
    throw EVbError(number, ErrorText(number), at.line, at.column);
  }
  void Expect(std::string_view symbol, int32_t error) {
    if (!Peek().Is(symbol)) Fail(error);
    Next();
  }
  void ExpectWord(std::string_view word, int32_t error) {
    if (!Peek().IsWord(word)) Fail(error);
    Next();
  }
  bool AcceptWord(std::string_view word) {
    if (!Peek().IsWord(word)) return false;
    Next();
    return true;
  }
  bool Accept(std::string_view symbol) {
    if (!Peek().Is(symbol)) return false;
    Next();
    return true;
  }
  bool AtStatementEnd() const {
    const Token& t = Peek();
    return t.kind == Token::Kind::LineEnd || t.kind == Token::Kind::Colon || t.kind == Token::Kind::End ||
           (singleLine_ > 0 && t.IsWord("ELSE"));
  }
  void EndOfStatement() {
    const Token& t = Peek();
    if (t.kind == Token::Kind::End) return;
    if (t.kind != Token::Kind::LineEnd && t.kind != Token::Kind::Colon) Fail(kExpectedEndOfStatement);
    SkipLineEnds();
  }
  void SkipLineEnds() {
    while (Peek().kind == Token::Kind::LineEnd || Peek().kind == Token::Kind::Colon) Next();
  }
  // A name that may stand for a variable or a procedure.
  const Token& Identifier() {
    const Token& t = Peek();
    // Reserved words are refused here, but a member name after a dot goes through MemberExpression
    // instead.
    if (t.kind != Token::Kind::Name || ReservedWords().count(t.key)) Fail(kExpectedIdentifier);
    return Next();
  }

  struct DepthGuard {
    explicit DepthGuard(Parser& p) : parser(p) {
      // Counts the nesting of statements, Not, unary signs and primaries; a level over kMaxDepth,
      // or StackNearlyFull, fails with out of stack. The destructor undoes the count even when
      // parsing throws.
      if (++parser.depth_ > kMaxDepth || StackNearlyFull()) parser.Fail(kOutOfStack);
    }
    ~DepthGuard() { --parser.depth_; }
    Parser& parser;
  };

  // A node's depth in the tree; a tree too deep to walk is refused.
  // A chain of operators (a & b & c ...) is walked along its left side
  // without a frame per link, so its left side adds no depth.
  std::unique_ptr<Expr> Done(std::unique_ptr<Expr> e) {
    if (budget_) budget_->Made();
    // Example: for a & b & c, the node (a & b) has depth 2 and the outer node takes max(2, 1 + 1)
    // = 2, so a chain of any length stays at depth 2; an Is on either side breaks this shortcut.
    int32_t deepest = 0;
    if (e->left) deepest = e->left->depth;
    if (e->right) deepest = std::max(deepest, e->right->depth);
    for (const auto& a : e->args)
      if (a) deepest = std::max(deepest, a->depth);
    e->depth = deepest + 1;
    if (e->kind == Expr::Kind::Binary && e->op != Op::Is && e->left->kind == Expr::Kind::Binary &&
        e->left->op != Op::Is)
      e->depth = std::max(e->left->depth, e->right->depth + 1);
    if (e->depth > kMaxTreeDepth) Fail(kOutOfStack);
    return e;
  }

  void Declare(const Token& at, const std::string& key) {
    // A second declaration of the same name in one scope fails, with the place of the second
    // declaration.
    if (!scopeNames_.insert(key).second) Fail(kNameRedefined, at);
  }

  // -- procedures -------------------------------------------------------------

  bool StartsProcedure() const {
    size_t i = 0;
    if (Peek().IsWord("PUBLIC") || Peek().IsWord("PRIVATE")) ++i;
    return Peek(i).IsWord("SUB") || Peek(i).IsWord("FUNCTION");
  }

  void ProcedureDefinition() {
    if (Peek().IsWord("PUBLIC") || Peek().IsWord("PRIVATE")) Next();
    const bool isFunction = Peek().IsWord("FUNCTION");
    Next();
    // The procedure's name is declared in the enclosing scope before the swap below, so two
    // procedures with the same name clash at the top level.
    const Token& nameToken = Identifier();
    auto procedure = std::make_unique<Procedure>();
    procedure->name = nameToken.text;
    procedure->key = nameToken.key;
    procedure->isFunction = isFunction;
    procedure->line = nameToken.line;
    procedure->column = nameToken.column;
    procedure->optionExplicit = program_->optionExplicit;
    Declare(nameToken, nameToken.key);
    std::set<std::string> outerNames;
    // Parameters and the body's Dim and Const names are checked in a fresh set, which is swapped
    // back once the body is read.
    outerNames.swap(scopeNames_);
    if (Accept("(")) {
      if (!Peek().Is(")")) {
        do {
          Parameter parameter;
          if (AcceptWord("BYVAL")) parameter.byVal = true;
          else AcceptWord("BYREF");
          const Token& p = Identifier();
          parameter.name = p.text;
          parameter.key = p.key;
          Declare(p, p.key);
          // A parameter written as "a()" takes an array; the parentheses only need to be empty.
          if (Accept("(")) Expect(")", kExpectedClose);
          procedure->params.push_back(std::move(parameter));
        } while (Accept(","));
      }
      Expect(")", kExpectedClose);
    }
    EndOfStatement();
    std::vector<const Stmt*>* outerDeclarations = declarations_;
    declarations_ = &procedure->declarations;
    ++inProcedure_;
    // Procedures cannot nest, because StatementsUntil refuses a Sub or Function inside a body, so
    // this flag is not saved and restored.
    procedureIsFunction_ = isFunction;
    // The body ends at the first END; a nested End If, End Select or End With is consumed inside
    // its own statement first.
    Block body = StatementsUntil([&] { return Peek().IsWord("END"); });
    --inProcedure_;
    declarations_ = outerDeclarations;
    scopeNames_.swap(outerNames);
    ExpectWord("END", kExpectedEnd);
    ExpectWord(isFunction ? "FUNCTION" : "SUB", isFunction ? kExpectedFunction : kExpectedSub);
    procedure->body = std::move(body);
    program_->procedures.push_back(std::move(procedure));
  }

  // -- statements ---------------------------------------------------------------

  template <class Stop>
  Block StatementsUntil(Stop stop) {
    Block block;
    SkipLineEnds();
    while (!stop()) {
      // Running out of tokens before `stop` is true means a block was never closed.
      if (Peek().kind == Token::Kind::End) Fail(kExpectedEnd);
      if (StartsProcedure()) Fail(kSyntax);
      Statement(block, false);
      EndOfStatement();
    }
    return block;
  }

  // Each statement counts once against the reading budget, as each expression node does in Done.
  std::unique_ptr<Stmt> NewStatement(Stmt::Kind kind, const Token& at) {
    if (budget_) budget_->Made();
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->line = at.line;
    s->column = at.column;
    return s;
  }

  // One statement into `block`; a single-line If's statements stop at a line end.
  void Statement(Block& block, bool singleLine) {
    DepthGuard guard(*this);
    const Token& t = Peek();
    // A statement starting with "." works on the With object, as in ".Value = 1".
    if (t.kind == Token::Kind::Symbol && t.text == ".") {
      block.push_back(AssignmentOrCall(t));
      return;
    }
    if (t.kind != Token::Kind::Name) Fail(kExpectedStatement);
    const std::string& k = t.key;
    if (k == "DIM" || ((k == "PUBLIC" || k == "PRIVATE") && !Peek(1).IsWord("CONST"))) {
      // Inside a procedure only Dim may declare variables; Public and Private variables are
      // refused there.
      if (inProcedure_ && k != "DIM") Fail(kSyntax);
      block.push_back(Dim());
    } else if (k == "CONST" || ((k == "PUBLIC" || k == "PRIVATE") && Peek(1).IsWord("CONST"))) {
      // Skips Public or Private so that Const reads from the CONST word itself.
      if (k != "CONST") Next();
      block.push_back(Const());
    } else if (k == "REDIM") {
      block.push_back(ReDim());
    } else if (k == "SET") {
      const Token& at = Next();
      auto s = NewStatement(Stmt::Kind::Set, at);
      s->target = Reference();
      Expect("=", kExpectedEquals);
      s->value = Expression();
      block.push_back(std::move(s));
    } else if (k == "LET") {
      Next();
      block.push_back(AssignmentOrCall(Peek()));
      // Let must be followed by an assignment, not a call.
      if (block.back()->kind != Stmt::Kind::Assign) Fail(kExpectedEquals);
    } else if (k == "CALL") {
      const Token& at = Next();
      auto s = NewStatement(Stmt::Kind::Call, at);
      s->target = Reference();
      block.push_back(std::move(s));
    } else if (k == "IF") {
      block.push_back(If(singleLine));
    } else if (singleLine && (k == "SELECT" || k == "FOR" || k == "DO" || k == "WHILE" || k == "WITH")) {
      Fail(kSyntax);
    } else if (k == "SELECT") {
      block.push_back(Select());
    } else if (k == "FOR") {
      block.push_back(For());
    } else if (k == "DO") {
      block.push_back(Do());
    } else if (k == "WHILE") {
      const Token& at = Next();
      auto s = NewStatement(Stmt::Kind::While, at);
      s->condition = Expression();
      // While loops share the Do counter, so Exit Do is accepted inside While ... Wend.
      ++loops_;
      s->body = StatementsUntil([&] { return Peek().IsWord("WEND"); });
      --loops_;
      ExpectWord("WEND", kExpectedWend);
      block.push_back(std::move(s));
    } else if (k == "EXIT") {
      block.push_back(Exit());
    } else if (k == "ON") {
      const Token& at = Next();
      ExpectWord("ERROR", kSyntax);
      auto s = NewStatement(Stmt::Kind::OnError, at);
      if (AcceptWord("RESUME")) {
        ExpectWord("NEXT", kExpectedNext);
        s->resumeNext = true;
      } else {
        ExpectWord("GOTO", kSyntax);
        // Only the literal text "0" is accepted after On Error GoTo.
        if (Peek().kind != Token::Kind::Number || Peek().text != "0") Fail(kSyntax);
        Next();
      }
      block.push_back(std::move(s));
    } else if (k == "ERASE") {
      const Token& at = Next();
      auto s = NewStatement(Stmt::Kind::Erase, at);
      s->target = NameExpression(Identifier());
      block.push_back(std::move(s));
    } else if (k == "RANDOMIZE") {
      const Token& at = Next();
      auto s = NewStatement(Stmt::Kind::Randomize, at);
      if (!AtStatementEnd()) s->value = Expression();
      block.push_back(std::move(s));
    } else if (k == "WITH") {
      const Token& at = Next();
      auto s = NewStatement(Stmt::Kind::With, at);
      s->value = Expression();
      s->body = StatementsUntil([&] { return Peek().IsWord("END") && Peek(1).IsWord("WITH"); });
      // Consumes END and WITH, which the stop test has already seen.
      Next();
      Next();
      block.push_back(std::move(s));
    } else if (k == "STOP") {
      // Stop is kept only as a statement that does nothing.
      block.push_back(NewStatement(Stmt::Kind::Nothing, Next()));
    } else if (k == "OPTION") {
      Fail(kSyntax);  // only as the script's first statement
    } else if (k == "CLASS" || k == "PROPERTY" || k == "GOTO" || k == "RESUME") {
      Fail(kNotSupported);
    } else if (ReservedWords().count(k)) {
      Fail(kExpectedStatement);
    } else {
      block.push_back(AssignmentOrCall(t));
    }
  }

  // A declaration's name; Dim and Const declare it in the scope, ReDim does not.
  Declaration Named(bool declare) {
    Declaration d;
    const Token& name = Identifier();
    d.name = name.text;
    d.key = name.key;
    if (declare) Declare(name, name.key);
    return d;
  }

  std::unique_ptr<Stmt> Dim() {
    const Token& at = Next();
    auto s = NewStatement(Stmt::Kind::Declare, at);
    do {
      Declaration d = Named(true);
      if (Accept("(")) {
        d.isArray = true;
        if (!Peek().Is(")")) {
          do {
            const Token& bound = Peek();
            // A bound must be one plain integer number token no larger than the largest Long; an
            // expression or a negative sign is refused.
            if (bound.kind != Token::Kind::Number || !bound.value.IsNumeric() ||
                bound.text.find_first_of(".eE") != std::string::npos ||
                bound.value.ToDouble() > std::numeric_limits<int32_t>::max())
              Fail(kExpectedInteger);
            d.bounds.push_back(static_cast<int32_t>(bound.value.ToInt64()));
            Next();
          } while (Accept(","));
        }
        Expect(")", kExpectedClose);
      }
      s->decls.push_back(std::move(d));
    } while (Accept(","));
    // The declaration is listed by a raw pointer into the statement that the enclosing block will
    // own, so the list can be walked without walking the body.
    declarations_->push_back(s.get());
    return s;
  }

  std::unique_ptr<Stmt> Const() {
    const Token& at = Next();
    auto s = NewStatement(Stmt::Kind::Const, at);
    do {
      Declaration d = Named(true);
      Expect("=", kExpectedEquals);
      const Token& literalAt = Peek();
      // UnaryOperand reads only a sign and one primary, so "Const a = 1 + 2" leaves "+" behind and
      // fails at the statement's end.
      auto value = UnaryOperand();
      if (!IsLiteral(*value)) Fail(kExpectedLiteral, literalAt);
      d.value = std::move(value);
      s->decls.push_back(std::move(d));
    } while (Accept(","));
    declarations_->push_back(s.get());
    return s;
  }

  static bool IsLiteral(const Expr& e) {
    if (e.kind == Expr::Kind::Literal) return true;
    return e.kind == Expr::Kind::Unary && e.op == Op::Neg && e.left && e.left->kind == Expr::Kind::Literal;
  }

  std::unique_ptr<Stmt> ReDim() {
    const Token& at = Next();
    auto s = NewStatement(Stmt::Kind::ReDim, at);
    s->preserve = AcceptWord("PRESERVE");
    do {
      Declaration d = Named(false);
      d.isArray = true;
      Expect("(", kExpectedOpen);
      do d.sizes.push_back(Expression());
      while (Accept(","));
      Expect(")", kExpectedClose);
      s->decls.push_back(std::move(d));
    } while (Accept(","));
    // ReDim is not added to the declarations list, and its sizes may be any expressions.
    return s;
  }

  std::unique_ptr<Stmt> If(bool singleLine) {
    const Token& at = Next();
    auto s = NewStatement(Stmt::Kind::If, at);
    Branch first;
    first.condition = Expression();
    ExpectWord("THEN", kExpectedThen);
    // Anything but a line end after Then, even a colon, makes a single-line If.
    if (Peek().kind != Token::Kind::LineEnd && Peek().kind != Token::Kind::End) {
      // If ... Then statement[: statement] [Else statement[: statement]]
      ++singleLine_;
      first.body = SingleLineStatements();
      s->branches.push_back(std::move(first));
      if (AcceptWord("ELSE")) {
        s->hasElse = true;
        s->elseBody = SingleLineStatements();
      }
      --singleLine_;
      // A trailing End If on the same line is accepted and consumed.
      if (Peek().IsWord("END") && Peek(1).IsWord("IF")) {
        Next();
        Next();
      }
      return s;
    }
    // A block If inside a single-line If is refused.
    if (singleLine) Fail(kSyntax);
    first.body = StatementsUntil([&] { return Peek().IsWord("ELSEIF") || Peek().IsWord("ELSE") || EndsBlock("IF"); });
    s->branches.push_back(std::move(first));
    while (AcceptWord("ELSEIF")) {
      Branch branch;
      branch.condition = Expression();
      ExpectWord("THEN", kExpectedThen);
      branch.body = StatementsUntil([&] { return Peek().IsWord("ELSEIF") || Peek().IsWord("ELSE") || EndsBlock("IF"); });
      s->branches.push_back(std::move(branch));
    }
    if (AcceptWord("ELSE")) {
      s->hasElse = true;
      s->elseBody = StatementsUntil([&] { return EndsBlock("IF"); });
    }
    ExpectWord("END", kExpectedEnd);
    ExpectWord("IF", kExpectedIf);
    return s;
  }

  bool EndsBlock(std::string_view word) const { return Peek().IsWord("END") && Peek(1).IsWord(word); }

  // Empty statements between colons are skipped; each statement must be followed by a line end, a
  // colon, ELSE or End If on the same line.
  Block SingleLineStatements() {
    Block block;
    while (true) {
      if (Peek().kind == Token::Kind::Colon) {
        Next();
        continue;
      }
      if (Peek().kind == Token::Kind::LineEnd || Peek().kind == Token::Kind::End || Peek().IsWord("ELSE") ||
          (Peek().IsWord("END") && Peek(1).IsWord("IF")))
        return block;
      Statement(block, true);
      if (!AtStatementEnd() && !(Peek().IsWord("END") && Peek(1).IsWord("IF"))) Fail(kExpectedEndOfStatement);
    }
  }

  std::unique_ptr<Stmt> Select() {
    const Token& at = Next();
    ExpectWord("CASE", kExpectedCase);
    auto s = NewStatement(Stmt::Kind::Select, at);
    s->value = Expression();
    EndOfStatement();
    // Case Else must be the last case; after it the loop ends and End Select is expected.
    while (AcceptWord("CASE")) {
      if (AcceptWord("ELSE")) {
        s->hasElse = true;
        s->elseBody = StatementsUntil([&] { return EndsBlock("SELECT"); });
        break;
      }
      Branch branch;
      do {
        CaseItem item;
        if (AcceptWord("IS")) {
          const Token& op = Next();
          if (op.Is("=")) item.compare = Op::Eq;
          else if (op.Is("<>")) item.compare = Op::Ne;
          else if (op.Is("<")) item.compare = Op::Lt;
          else if (op.Is(">")) item.compare = Op::Gt;
          else if (op.Is("<=")) item.compare = Op::Le;
          else if (op.Is(">=")) item.compare = Op::Ge;
          else Fail(kSyntax, op);
          item.value = Expression();
        } else {
          item.value = Expression();
          // "Case 1 To 5" stores 1 in `value` and 5 in `upTo`; a plain value is matched by
          // equality.
          if (AcceptWord("TO")) item.upTo = Expression();
        }
        branch.items.push_back(std::move(item));
      } while (Accept(","));
      branch.body = StatementsUntil([&] { return Peek().IsWord("CASE") || EndsBlock("SELECT"); });
      s->branches.push_back(std::move(branch));
    }
    ExpectWord("END", kExpectedEnd);
    ExpectWord("SELECT", kExpectedSelect);
    return s;
  }

  std::unique_ptr<Stmt> For() {
    const Token& at = Next();
    if (AcceptWord("EACH")) {
      auto s = NewStatement(Stmt::Kind::ForEach, at);
      const Token& name = Identifier();
      s->name = name.text;
      s->key = name.key;
      ExpectWord("IN", kExpectedIn);
      s->value = Expression();
      LoopBody(*s);
      return s;
    }
    auto s = NewStatement(Stmt::Kind::For, at);
    const Token& name = Identifier();
    s->name = name.text;
    s->key = name.key;
    Expect("=", kExpectedEquals);
    s->from = Expression();
    ExpectWord("TO", kExpectedTo);
    s->to = Expression();
    if (AcceptWord("STEP")) s->step = Expression();
    LoopBody(*s);
    return s;
  }

  void LoopBody(Stmt& s) {
    ++forLoops_;
    // The counter lets Exit For be checked while the body is read.
    s.body = StatementsUntil([&] { return Peek().IsWord("NEXT"); });
    --forLoops_;
    ExpectWord("NEXT", kExpectedNext);
    // The name after Next is optional, but when present it must match the loop variable's key; a
    // reserved word after Next is left for the next statement.
    if (Peek().kind == Token::Kind::Name && !ReservedWords().count(Peek().key)) {
      if (Peek().key != s.key) Fail(kSyntax);
      Next();
    }
  }

  std::unique_ptr<Stmt> Do() {
    const Token& at = Next();
    auto s = NewStatement(Stmt::Kind::Do, at);
    if (AcceptWord("WHILE")) {
      s->loop = Stmt::Loop::WhileBefore;
      s->condition = Expression();
    } else if (AcceptWord("UNTIL")) {
      s->loop = Stmt::Loop::UntilBefore;
      s->condition = Expression();
    }
    ++loops_;
    s->body = StatementsUntil([&] { return Peek().IsWord("LOOP"); });
    --loops_;
    ExpectWord("LOOP", kExpectedLoop);
    if (AcceptWord("WHILE")) {
      // A condition may stand at the Do or at the Loop, not both: "Do While a ... Loop Until b"
      // fails.
      if (s->condition) Fail(kExpectedEndOfStatement);
      s->loop = Stmt::Loop::WhileAfter;
      s->condition = Expression();
    } else if (AcceptWord("UNTIL")) {
      if (s->condition) Fail(kExpectedEndOfStatement);
      s->loop = Stmt::Loop::UntilAfter;
      s->condition = Expression();
    }
    return s;
  }

  std::unique_ptr<Stmt> Exit() {
    const Token& at = Next();
    auto s = NewStatement(Stmt::Kind::Exit, at);
    if (AcceptWord("DO")) {
      if (loops_ == 0) Fail(kInvalidExit, at);
      s->exitKind = Stmt::ExitKind::Do;
    } else if (AcceptWord("FOR")) {
      if (forLoops_ == 0) Fail(kInvalidExit, at);
      s->exitKind = Stmt::ExitKind::For;
    } else if (Peek().IsWord("SUB") || Peek().IsWord("FUNCTION")) {
      const bool function = Peek().IsWord("FUNCTION");
      Next();
      // Exit Sub inside a Function, or the other way round, fails, as does either outside a
      // procedure.
      if (!inProcedure_ || function != procedureIsFunction_) Fail(kInvalidExit, at);
      s->exitKind = Stmt::ExitKind::Procedure;
    } else {
      Fail(kSyntax);
    }
    return s;
  }

  // name = value, name(i) = value, obj.member = value; or a call: f a, b
  std::unique_ptr<Stmt> AssignmentOrCall(const Token& at) {
    size_t lastOpen = 0;
    auto target = Reference(&lastOpen);
    if (Accept("=")) {
      auto s = NewStatement(Stmt::Kind::Assign, at);
      // "f(1)(2) = x", a call on a call's result, cannot be a target.
      if (target->kind == Expr::Kind::Call && target->left->kind == Expr::Kind::Call) Fail(kSyntax);
      s->target = std::move(target);
      s->value = Expression();
      return s;
    }
    auto s = NewStatement(Stmt::Kind::Call, at);
    // Example: "f (1) + 2, 3" reads f(1) first and records where "(" was. Since "+" follows, the
    // cursor is rewound to that "(" and the arguments are read again as "(1) + 2" and "3". A
    // target that ends in a member rather than a call is never rewound.
    if (AtStatementEnd()) {
      // f(x) alone is f with the one value (x); f(x, y) is refused as VBScript refuses it.
      if (target->kind == Expr::Kind::Call) {
        if (target->args.size() > 1) Fail(kParentheses, at);
        if (target->args.size() == 1 && target->args[0]) {
          auto paren = std::make_unique<Expr>();
          paren->kind = Expr::Kind::Paren;
          paren->line = target->args[0]->line;
          paren->column = target->args[0]->column;
          paren->left = std::move(target->args[0]);
          // The single value is wrapped in a Paren node, so the interpreter sees it as a
          // parenthesized expression.
          target->args[0] = Done(std::move(paren));
        }
      }
      s->target = std::move(target);
      return s;
    }
    // The arguments follow without parentheses; a "(" read as the call's
    // belongs to the first argument: f (1) + 2, 3
    if (target->kind == Expr::Kind::Call && lastOpen != 0) {
      pos_ = lastOpen;
      target = std::move(target->left);
    }
    auto call = std::make_unique<Expr>();
    call->kind = Expr::Kind::Call;
    call->line = target->line;
    call->column = target->column;
    call->left = std::move(target);
    ArgumentList(call->args, false);
    s->target = Done(std::move(call));
    return s;
  }

  // A name with its members and calls: a.b(1).c
  std::unique_ptr<Expr> Reference(size_t* lastOpen = nullptr) {
    std::unique_ptr<Expr> e;
    const Token& t = Peek();
    if (t.Is(".")) {
      Next();
      e = MemberExpression(nullptr, t);
    } else {
      e = NameExpression(Identifier());
    }
    return Postfix(std::move(e), lastOpen);
  }

  std::unique_ptr<Expr> Postfix(std::unique_ptr<Expr> e, size_t* lastOpen) {
    while (true) {
      // ".Format" after a blank is a member of the With object, not of what stands before.
      if (Peek().Is(".") && !Peek().blankBefore) {
        const Token& dot = Next();
        e = MemberExpression(std::move(e), dot);
      } else if (Peek().Is("(")) {
        // Records the token index of the latest "(" so that AssignmentOrCall can rewind to it.
        if (lastOpen) *lastOpen = pos_;
        const Token& open = Next();
        (void)open;
        auto call = std::make_unique<Expr>();
        call->kind = Expr::Kind::Call;
        call->column = e->column;
        call->line = e->line;
        call->left = std::move(e);
        ArgumentList(call->args, true);
        Expect(")", kExpectedClose);
        e = Done(std::move(call));
      } else {
        return e;
      }
    }
  }

  std::unique_ptr<Expr> MemberExpression(std::unique_ptr<Expr> object, const Token& dot) {
    const Token& name = Peek();
    // Any name token is accepted after the dot, reserved words included.
    if (name.kind != Token::Kind::Name) Fail(kExpectedIdentifier);
    Next();
    auto m = std::make_unique<Expr>();
    m->kind = Expr::Kind::Member;
    // A With member has no object, so its place is taken from the dot.
    m->line = object ? object->line : dot.line;
    m->column = object ? object->column : dot.column;
    m->name = name.text;
    m->key = name.key;
    m->left = std::move(object);
    return Done(std::move(m));
  }

  std::unique_ptr<Expr> NameExpression(const Token& t) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::Name;
    e->line = t.line;
    e->column = t.column;
    e->name = t.text;
    e->key = t.key;
    return Done(std::move(e));
  }

  // Arguments separated by ","; one left out is nullptr.
  void ArgumentList(std::vector<std::unique_ptr<Expr>>& args, bool inParentheses) {
    // Example: "f 1,,3" gives [1, nullptr, 3], "f(1,)" gives [1, nullptr], and "f ,2" gives
    // [nullptr, 2].
    if (inParentheses ? Peek().Is(")") : AtStatementEnd()) return;
    while (true) {
      if (Peek().Is(",")) {
        args.push_back(nullptr);
      } else {
        args.push_back(Expression());
      }
      if (!Accept(",")) break;
      if (inParentheses ? Peek().Is(")") : AtStatementEnd()) {
        args.push_back(nullptr);
        break;
      }
    }
  }

  // -- expressions --------------------------------------------------------------

  std::unique_ptr<Expr> Binary(Op op, std::unique_ptr<Expr> left, std::unique_ptr<Expr> right, const Token& at) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::Binary;
    e->op = op;
    // An expression's place is where it starts.
    e->line = left->line;
    e->column = left->column;
    (void)at;
    e->left = std::move(left);
    e->right = std::move(right);
    return Done(std::move(e));
  }

  // Each level of a chain (a + b + c ...) counts, so its tree stays shallow enough.
  template <class Operand, class Match>
  std::unique_ptr<Expr> LeftChain(Operand operand, Match match) {
    // Operators of one level associate to the left: a - b - c is (a - b) - c.
    auto left = (this->*operand)();
    Op op;
    while ((op = match(Peek())) != Op::None) {
      const Token& at = Next();
      left = Binary(op, std::move(left), (this->*operand)(), at);
    }
    return left;
  }

  // Precedence, from loosest to tightest: Imp, Eqv, Xor, Or, And, Not, comparisons with Is, &, +
  // and -, Mod, \, * and /, unary sign, then ^.
  std::unique_ptr<Expr> Expression() {
    return LeftChain(&Parser::EqvLevel, [](const Token& t) { return t.IsWord("IMP") ? Op::Imp : Op::None; });
  }
  std::unique_ptr<Expr> EqvLevel() {
    return LeftChain(&Parser::XorLevel, [](const Token& t) { return t.IsWord("EQV") ? Op::Eqv : Op::None; });
  }
  std::unique_ptr<Expr> XorLevel() {
    return LeftChain(&Parser::OrLevel, [](const Token& t) { return t.IsWord("XOR") ? Op::Xor : Op::None; });
  }
  std::unique_ptr<Expr> OrLevel() {
    return LeftChain(&Parser::AndLevel, [](const Token& t) { return t.IsWord("OR") ? Op::Or : Op::None; });
  }
  std::unique_ptr<Expr> AndLevel() {
    return LeftChain(&Parser::NotLevel, [](const Token& t) { return t.IsWord("AND") ? Op::And : Op::None; });
  }
  std::unique_ptr<Expr> NotLevel() {
    // Not is right-recursive, so "Not Not x" nests and each level passes through the depth guard.
    if (Peek().IsWord("NOT")) {
      DepthGuard guard(*this);
      const Token& at = Next();
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::Unary;
      e->op = Op::Not;
      e->line = at.line;
      e->column = at.column;
      e->left = NotLevel();
      return Done(std::move(e));
    }
    return Comparison();
  }
  std::unique_ptr<Expr> Comparison() {
    // Comparisons chain to the left, so a = b = c compares (a = b) with c.
    return LeftChain(&Parser::ConcatLevel, [](const Token& t) {
      if (t.IsWord("IS")) return Op::Is;
      if (t.kind != Token::Kind::Symbol) return Op::None;
      if (t.text == "=") return Op::Eq;
      if (t.text == "<>") return Op::Ne;
      if (t.text == "<") return Op::Lt;
      if (t.text == ">") return Op::Gt;
      if (t.text == "<=") return Op::Le;
      if (t.text == ">=") return Op::Ge;
      return Op::None;
    });
  }
  std::unique_ptr<Expr> ConcatLevel() {
    return LeftChain(&Parser::AddLevel, [](const Token& t) { return t.Is("&") ? Op::Concat : Op::None; });
  }
  std::unique_ptr<Expr> AddLevel() {
    return LeftChain(&Parser::ModLevel,
                     [](const Token& t) { return t.Is("+") ? Op::Add : t.Is("-") ? Op::Sub : Op::None; });
  }
  std::unique_ptr<Expr> ModLevel() {
    return LeftChain(&Parser::IntDivLevel, [](const Token& t) { return t.IsWord("MOD") ? Op::Mod : Op::None; });
  }
  std::unique_ptr<Expr> IntDivLevel() {
    return LeftChain(&Parser::MulLevel, [](const Token& t) { return t.Is("\\") ? Op::IntDiv : Op::None; });
  }
  std::unique_ptr<Expr> MulLevel() {
    return LeftChain(&Parser::UnaryOperand,
                     [](const Token& t) { return t.Is("*") ? Op::Mul : t.Is("/") ? Op::Div : Op::None; });
  }
  // Unary minus binds looser than "^": -2^2 is -4; 2^-1 is 0,5.
  std::unique_ptr<Expr> UnaryOperand() {
    if (Peek().Is("-") || Peek().Is("+")) {
      DepthGuard guard(*this);
      const Token& at = Next();
      auto operand = UnaryOperand();
      // A unary plus leaves no node; only minus becomes Neg.
      if (at.text == "+") return operand;
      auto e = std::make_unique<Expr>();
      e->kind = Expr::Kind::Unary;
      e->op = Op::Neg;
      e->line = at.line;
      e->column = at.column;
      e->left = std::move(operand);
      return Done(std::move(e));
    }
    return PowerLevel();
  }
  // "^" associates to the left: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, which is 64.
  std::unique_ptr<Expr> PowerLevel() {
    auto left = Primary();
    while (Peek().Is("^")) {
      const Token& at = Next();
      std::unique_ptr<Expr> right;
      // A sign may follow "^", and its operand is read through UnaryOperand.
      if (Peek().Is("-") || Peek().Is("+")) right = UnaryOperand();
      else right = Primary();
      left = Binary(Op::Pow, std::move(left), std::move(right), at);
    }
    return left;
  }

  std::unique_ptr<Expr> Literal(const Token& t, Variant value) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::Literal;
    e->line = t.line;
    e->column = t.column;
    e->value = std::move(value);
    return Done(std::move(e));
  }

  std::unique_ptr<Expr> Primary() {
    DepthGuard guard(*this);
    const Token& t = Peek();
    switch (t.kind) {
      case Token::Kind::Number:
      case Token::Kind::String:
      case Token::Kind::Date:
        Next();
        // The token's decoded value is copied into the node.
        return Literal(t, t.value);
      case Token::Kind::Symbol:
        if (t.text == "(") {
          Next();
          auto e = std::make_unique<Expr>();
          e->kind = Expr::Kind::Paren;
          e->line = t.line;
          e->column = t.column;
          e->left = Expression();
          Expect(")", kExpectedClose);
          return Done(std::move(e));
        }
        if (t.text == ".") {
          Next();
          // A leading dot inside an expression is a member of the With object, and it may be
          // followed by more members or calls.
          return Postfix(MemberExpression(nullptr, t), nullptr);
        }
        Fail(kExpectedExpression);
      case Token::Kind::Name:
        if (t.key == "TRUE") { Next(); return Literal(t, Variant(true)); }
        if (t.key == "FALSE") { Next(); return Literal(t, Variant(false)); }
        if (t.key == "EMPTY") { Next(); return Literal(t, Variant()); }
        if (t.key == "NULL") { Next(); return Literal(t, Variant::Null()); }
        if (t.key == "NOTHING") { Next(); return Literal(t, Variant(static_cast<IDispatch*>(nullptr))); }
        // New is refused outright, and reserved words other than these literals cannot start an
        // expression.
        if (t.key == "NEW") Fail(kNotSupported);
        if (ReservedWords().count(t.key)) Fail(kExpectedExpression);
        Next();
        return Postfix(NameExpression(t), nullptr);
      default:
        Fail(kExpectedExpression);
    }
  }

  ReadingBudget* budget_ = nullptr;
  std::vector<Token> tokens_;
  size_t pos_ = 0;
  int depth_ = 0;
  int singleLine_ = 0;
  int loops_ = 0, forLoops_ = 0, inProcedure_ = 0;
  bool procedureIsFunction_ = false;
  vb::Program* program_ = nullptr;
  std::vector<const Stmt*>* declarations_ = nullptr;
  std::set<std::string> scopeNames_;
};

}  // namespace

// The reading budget, when given, covers both the tokenizing and the building of the tree.
std::unique_ptr<Program> ParseProgram(std::string_view text, ReadingBudget* budget) {
  return Parser(text, budget).WholeProgram();
}

// Parses a single expression, with no statements or procedures around it.
std::unique_ptr<Program> ParseExpression(std::string_view text, ReadingBudget* budget) {
  return Parser(text, budget).ExpressionOnly();
}

}  // namespace kor::vb
