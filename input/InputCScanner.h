#pragma once
// The scanner of the command language: a flex scanner class that counts lines
// and writes token values into the parser's semantic value.

#if !defined(yyFlexLexerOnce)
#include <FlexLexer.h>
#endif

#include <cerrno>
#include <istream>
#include <ostream>
#include <string>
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
  // The file name, when given, goes into the scanner's errors and warnings.
  InputCScanner(std::istream* input, std::ostream* output,
                const std::string& fileName = std::string())
      : yyFlexLexer(input, output), fileName_(fileName)
  {
  }
  ~InputCScanner() override = default;

  // The next token's code (0 at the end of the input); its value goes to *lval.
  int yylex(InputSemanticValue* lval);

  // The flex entry without a value is not used.
  int yylex() override { return 0; }

  // The number of the line the scanner is on, counted from 1.
  int LineNumber() const { return line; }

  // A block comment left open ends the input. Once the input has ended in
  // one: the warning text, naming the line where the comment opened; then
  // empty until it happens again.
  std::string TakeUnclosedCommentWarning();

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
  // "line <n>", followed by " of <file>" when the scanner has a file name.
  std::string Place(int lineNumber) const;

  int line = 1;
  int commentLine = 0;          // where the open block comment began
  int unclosedCommentLine = 0;  // where the comment began that the input ended in
  bool inFrequency = false;     // within a ProblemFrequency or SweepFrequency statement
  std::string fileName_;   // empty when the input has no name
};
