#pragma once
// The scanner of the command language: a flex scanner class that counts lines
// and writes token values into the parser's semantic value.

#if !defined(yyFlexLexerOnce)
#include <FlexLexer.h>
#endif

#include <cerrno>
#include <istream>
#include <ostream>
#include <system_error>

#include "input/InputSemanticValue.h"
#include "input/InputParser.hpp"

// A read error of the scanner's input, with the system's reason; the reader
// of the file adds the file's name.
class InputReadError : public std::system_error
{
public:
  using std::system_error::system_error;
};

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

  // Reads the next block of input. A read error raises InputReadError
  // instead of flex's fatal error, which would end the process without
  // naming the file.
  int LexerInput(char* buffer, int size) override
  {
    errno = 0;
    const int count = yyFlexLexer::LexerInput(buffer, size);
    if (count < 0)
      throw InputReadError(errno ? errno : EIO, std::generic_category(), "read error");
    return count;
  }

private:
  int ToInteger(const char* text);
  void CopyWord(InputSemanticValue* lval, const char* text, int length);

  int line = 1;
};
