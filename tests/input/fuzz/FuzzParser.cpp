// Fuzz target of the command language: parses and runs arbitrary text on a
// fresh kernel. Every input must end normally or with a standard exception.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "input/InputCParser.h"
#include "input/Kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  // The scanner's comment warnings go to standard error; keep them out of the log.
  static std::ostringstream warnings;
  static std::streambuf* const silenced = std::cerr.rdbuf(warnings.rdbuf());
  (void)silenced;
  warnings.str("");
  Morvek::Kernel kernel;
  // Loops the input cannot end are cut short well before the fuzzer's timeout.
  kernel.SetLoopIterationLimit(100000);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::ostringstream echo;
  try
  {
    InputCParser parser(&kernel, &in, &echo);
    parser.yyparse();
  }
  catch (const std::exception&)
  {
  }
  return 0;
}
