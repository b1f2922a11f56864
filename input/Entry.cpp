#include "input/Entry.h"

#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "core/String.h"
#include "input/Kernel.h"

namespace Morvek
{

int Main(int argc, char** argv)
{
  std::cout << "QUENVAR analysis started..." << std::endl;
  std::cout << std::endl;
  std::unique_ptr<Kernel> kernel;
  try
  {
    if (argc < 2) throw std::invalid_argument("data file needed");
    kernel.reset(new Kernel());
    kernel->ReadDataFile(String(argv[1]));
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
