#pragma once
// The parser of the command language: recognises the commands of one file and
// executes each top-level statement on the kernel as soon as it is complete.

#include <exception>
#include <istream>
#include <ostream>
#include <string>

#include "input/InputCScanner.h"
#include "input/InputSemanticValue.h"

namespace Morvek
{
class Kernel;
}

class InputCParser
{
public:
  // The file name, when given, goes into the messages of syntax errors and
  // of the statements' errors and warnings.
  InputCParser(Morvek::Kernel* kernel, std::istream* input, std::ostream* output,
               const std::string& fileName = std::string());
  virtual ~InputCParser() = default;
  InputCParser(const InputCParser&) = delete;
  InputCParser& operator=(const InputCParser&) = delete;

  // Parses the whole input; a syntax error or an error of a statement leaves
  // it as an exception.
  int yyparse();

  // Records a syntax error at the current line and token.
  virtual void yyerror(const char* message);
  // The next token from the scanner; its value goes to *lval.
  virtual int yylex(InputSemanticValue* lval);

  // Executes and destroys a top-level statement; false when it raised.
  bool RunTopLevel(Statement* statement);
  // Builds left + right; null when the sum grows too long.
  ValueStatement<double>* Sum(ValueStatement<double>* left, ValueStatement<double>* right);

  Morvek::Kernel& GetKernel() { return *kernel_; }

  // Records the file and the current line as the place of the statement.
  Statement* Locate(Statement* statement);

  // The longest sum an expression may hold.
  static constexpr int MaxSumTerms = 10000;

private:
  // Warns, once in the run, when the input ended inside a block comment.
  void WarnUnclosedComment();
  // A line that tells what the statement of a syntax error takes, for the
  // statements whose errors are common; empty for the others.
  std::string SyntaxHint() const;

  InputCScanner scanner_;
  Morvek::Kernel* kernel_;  // not owned
  std::string fileName_;    // empty when the input has no name
  int lookahead_ = -2;
  int previous_ = ';';        // the token before the lookahead
  int statementHead_ = 0;     // the first token of the statement being read
  int sumTerms_ = 0;
  std::exception_ptr pending_;
};
