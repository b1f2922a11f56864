#include "input/Input.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "input/InputCParser.h"
#include "input/InputCScanner.h"

namespace Morvek
{

Input::Input(String filename) { SetInput(filename); }

Input::~Input() { delete stream_; }

void Input::SetInput(const String& filename)
{
  // Only a regular file can be read as a data file: a directory opens as a
  // stream but cannot be read, a FIFO blocks the opening until a writer
  // comes, and a device such as /dev/zero never ends. A name that does not
  // exist fails at the opening below.
  struct stat status;
  const bool found = ::stat(filename.c_str(), &status) == 0;
  if (found && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
    throw std::invalid_argument("error opening data file: " + filename + " (not a regular file)");
  std::ifstream* file = new std::ifstream(filename.c_str());
  if (!file->good() || (found && S_ISDIR(status.st_mode)))
  {
    delete file;
    throw std::invalid_argument("error opening data file: " + filename);
  }
  stream_ = file;
  fileName_ = filename;
}

void QirInput::Read(Kernel& kernel)
{
  InputCParser parser(&kernel, stream_, nullptr, fileName_);
  try
  {
    parser.yyparse();
  }
  catch (const InputReadError& error)
  {
    // The scanner's read error is this file's; a side file read from one of
    // its statements has already reported its own with its name.
    throw std::runtime_error("error reading data file " + std::string(fileName_) + ": " +
                             error.code().message());
  }
}

}  // namespace Morvek
