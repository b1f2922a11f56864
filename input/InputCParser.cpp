/*
 * Connects the generated parser quenvar_yyparse to the scanner and the kernel. Tokens pass through
 * yylex, which also remembers the previous token and the head of the statement so that a syntax
 * error can be explained. Errors from the scanner, the grammar, a statement or an overlong sum are
 * stored in pending_ rather than thrown through the generated parser. yyparse rethrows the stored
 * error once that parser has returned.
 */
#include "input/InputCParser.h"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/Error.h"
#include "core/String.h"
#include "input/InputParser.hpp"
#include "input/Kernel.h"
#include "input/Statement.h"
#include "modeler/Modeler.h"
InputCParser::InputCParser(Morvek::Kernel* kernel, std::istream* input, std::ostream* output,
                           const std::string& fileName)
    : scanner_(input, output, fileName), kernel_(kernel), fileName_(fileName)
{
}

// Passes the address of the parser's own fileName_, so a statement that keeps this pointer must
// not outlive the parser. The line is the one the scanner has reached at the call.
Statement* InputCParser::Locate(Statement* statement)
{
  statement->SetSource(&fileName_, scanner_.LineNumber());
  return statement;
}

int InputCParser::yyparse()
{
  const int result = quenvar_yyparse(*this);
  if (pending_)
  {
    std::exception_ptr error = pending_;
    // Cleared before the rethrow, so that a later call does not raise the same error again.
    pending_ = nullptr;
    std::rethrow_exception(error);
  }
  return result;
}

int InputCParser::yylex(InputSemanticValue* lval)
{
  previous_ = lookahead_;
  try
  {
    lookahead_ = scanner_.yylex(lval);
    // The initial lookahead_ of -2 marks the first token of the input, which has no separator
    // before it but still heads a statement.
    if (previous_ == ';' || previous_ == '{' || previous_ == '}' || previous_ == -2)
      statementHead_ = lookahead_;
    if (lookahead_ == 0) WarnUnclosedComment();
  }
  catch (...)
  {
    // A token the scanner refuses ends the parse with the scanner's error.
    pending_ = std::current_exception();
    lookahead_ = 1000;
  }
  return lookahead_;
}

// A side file is read again at every frequency of a sweep: its warning is
// given once in the run.
void InputCParser::WarnUnclosedComment()
{
  const std::string text = scanner_.TakeUnclosedCommentWarning();
  if (text.empty()) return;
  if (kernel_ && kernel_->GetModeler())
    kernel_->GetModeler()->WarnOnce(Morvek::String(text));
  else
    std::cerr << "warning: " << text << std::endl;
}

void InputCParser::yyerror(const char*)
{
  // The first error wins: a scanner error already stored must not be replaced by a syntax error
  // about the token standing in for it.
  if (pending_) return;
  Morvek::String message;
  message << "Pars error in line no " << scanner_.LineNumber() << ", lass token was : "
          << (lookahead_ == 0 ? "" : scanner_.YYText());
  Morvek::String text = Morvek::SubjectLayout(Morvek::String("Reading Input file"), Morvek::String(""), message);
  // A side file has its own line numbers: the error names the file too.
  if (!fileName_.empty())
    text << "\nin file " << fileName_ << ", line " << scanner_.LineNumber();
  const std::string hint = SyntaxHint();
  if (!hint.empty()) text << "\n" << hint;
  pending_ = std::make_exception_ptr(std::runtime_error(text));
}

std::string InputCParser::SyntaxHint() const
{
  // An exponent breaks a number into tokens: 1e-9 gives the word 1e, 1.5e9
  // the number 1.5 and the word e9, 2.5E-3 the number 2.5 and the keyword E.
  const std::string token = lookahead_ == 0 ? std::string() : std::string(scanner_.YYText());
  const std::size_t e = token.find_first_of("eE");
  const bool afterNumber = previous_ == QUENVAR_INTEGER || previous_ == QUENVAR_REAL;
  // Digits, one e or E, then digits only: 1e has its e at position 1 and matches by itself, while
  // e9 has it at 0 and counts only right after a number, since it could otherwise be an ordinary
  // word.
  if (e != std::string::npos && token.find_first_not_of("0123456789") == e &&
      token.find_first_not_of("0123456789", e + 1) == std::string::npos && (e > 0 || afterNumber))
    return "a number has no exponent: numbers are plain decimals (0.000000001, not 1e-9; "
           "1500000000.0, not 1.5e9)";
  if (statementHead_ == QUENVAR_SWEEPFREQUENCY)
    return "a sweep is written SweepFrequency = Sweep(start, end, step); with three angular "
           "frequencies in rad/s";
  // A word where a property key stands: PROPERTIES[n].<word> = ...
  if (statementHead_ == QUENVAR_PROPERTIES && previous_ == '.' && lookahead_ == QUENVAR_WORD)
    return std::string(scanner_.YYText()) +
           " is no property key; materials take REAL_ELECTRIC_PERMITTIVITY, "
           "IMAG_ELECTRIC_PERMITTIVITY, REAL_MAGNETIC_PERMEABILITY, IMAG_MAGNETIC_PERMEABILITY "
           "and IHL_ELECTRIC_CONDUCTIVITY (S/m), ports and walls COMPLEX_IBC, COMPLEX_IBC_2o and "
           "COMPLEX_NEUMANN_FLOW, sources SINUSOIDAL_VOLUME_CURRENT, SINUSOIDAL_SURFACE_CURRENT, "
           "SINUSOIDAL_POINT_CURRENT, FREQUENCY and PHASE";
  return std::string();
}

// Takes ownership: the statement is destroyed whether Run returns or throws. The kernel must not
// be null here, although the comment warning copes without one.
bool InputCParser::RunTopLevel(Statement* statement)
{
  std::unique_ptr<Statement> owned(statement);
  try
  {
    owned->Run(*kernel_);
  }
  catch (...)
  {
    pending_ = std::current_exception();
    return false;
  }
  return true;
}

// A null left starts a new sum and resets the count to 1. With the limit of 10000, the 10000th
// term is still added; the 10001st deletes both operands, stores the error and returns null.
ValueStatement<double>* InputCParser::Sum(ValueStatement<double>* left, ValueStatement<double>* right)
{
  if (!left)
  {
    sumTerms_ = 1;
    return right;
  }
  if (++sumTerms_ > MaxSumTerms)
  {
    delete left;
    delete right;
    pending_ = std::make_exception_ptr(std::length_error(
        "expression in line " + std::to_string(scanner_.LineNumber()) + " adds more than " +
        std::to_string(MaxSumTerms) + " terms"));
    return nullptr;
  }
  return new BinaryVariableStatement<std::plus<double>, double>(left, right);
}
