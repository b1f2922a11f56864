#include "input/Entry.h"

#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/String.h"
#include "input/Kernel.h"

namespace Morvek
{

namespace
{
const char kUsage[] =
    "usage: quenvar <name>\n"
    "  reads and runs <name>.dat and its side files <name>-1.dat, ... in the current folder\n"
    "  (a trailing .dat is taken off the name); quenvar -h or --help prints this text";

bool IsHelpRequest(const char* argument)
{
  return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

// The problem name of the argument: a trailing ".dat" is taken off, so that
// "quenvar waveguide.dat" runs waveguide.dat as "quenvar waveguide" does.
String ProblemName(const std::string& argument)
{
  const std::string suffix = ".dat";
  if (argument.size() > suffix.size() &&
      argument.compare(argument.size() - suffix.size(), suffix.size(), suffix) == 0)
    return String(argument.substr(0, argument.size() - suffix.size()));
  return String(argument);
}
}  // namespace

int Main(int argc, char** argv)
{
  if (argc >= 2 && IsHelpRequest(argv[1]))
  {
    std::cout << kUsage << std::endl;
    return 0;
  }
  std::cout << "QUENVAR analysis started..." << std::endl;
  std::cout << std::endl;
  std::unique_ptr<Kernel> kernel;
  try
  {
    if (argc < 2) throw std::invalid_argument("data file needed");
    kernel.reset(new Kernel());
    kernel->ReadDataFile(ProblemName(argv[1]));
    const String failures = kernel->FailedSolveSummary();
    // Only a run that went well gets its output under the final names; one
    // whose solves failed leaves it under the partial names, and the output
    // of the last good run stays.
    if (failures.empty()) kernel->FinishRun();
    kernel.reset();
    std::cout << std::endl;
    std::cout << "QUENVAR analysis finished." << std::endl;
    // A run whose solves failed went to its end, but did not succeed.
    if (!failures.empty())
    {
      std::cerr << "error: " << failures << std::endl;
      return 1;
    }
    return 0;
  }
  catch (...)
  {
    std::cout << std::endl;
    std::cout << "!!!!!!!!!!!! Check materials !!!!!!!!!!!!!" << std::endl;
    std::cout << std::endl;
    std::cout << "QUENVAR will not continue building." << std::endl;
    std::cout << "Please, check materials and start again..." << std::endl;
    std::cout << std::endl;
    try
    {
      throw;
    }
    catch (const std::exception& error)
    {
      std::cerr << "error: " << error.what() << std::endl;
    }
    catch (...)
    {
      std::cerr << "error: unknown error" << std::endl;
    }
    if (argc < 2) std::cerr << kUsage << std::endl;
    // Releasing the kernel closes the results file with what was written;
    // the run's output keeps its partial names.
    try
    {
      kernel.reset();
    }
    catch (...)
    {
    }
    return 1;
  }
}

}  // namespace Morvek
