#pragma once
// The scanner of the command language: a flex scanner class that counts lines
// and writes token values into the parser's semantic value.

#if !defined(yyFlexLexerOnce)
#include <FlexLexer.h>
#endif

#include <istream>
#include <ostream>

#include "input/InputSemanticValue.h"
#include "input/InputParser.hpp"

class InputCScanner : public yyFlexLexer
{
public:
  InputCScanner(std::istream* input, std::ostream* output) : yyFlexLexer(input, output) {}
  ~InputCScanner() override = default;

  // The next token's code (0 at the end of the input); its value goes to *lval.
  int yylex(InputSemanticValue* lval);

  // The flex entry without a value is not used.
  int yylex() override { return 0; }

  // The number of the line the scanner is on, counted from 1.
  int LineNumber() const { return line; }

private:
  int ToInteger(const char* text);
  void CopyWord(InputSemanticValue* lval, const char* text, int length);

  int line = 1;
};
