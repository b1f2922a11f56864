#include "input/Input.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/OutputFiles.h"
#include "input/InputCParser.h"
#include "input/InputCScanner.h"
#include "input/Kernel.h"

namespace Morvek
{

Input::Input(String filename) { SetInput(filename); }

Input::~Input() { delete stream_; }

void Input::SetInput(const String& filename)
{
  // Only a regular file can be read as a data file: a directory opens as a
  // stream but cannot be read, a FIFO blocks the opening until a writer
  // comes, and a device such as /dev/zero never ends. A name that cannot be
  // opened is named with the system's reason (missing, no permission).
  const std::string opening = "error opening data file: " + filename;
  struct stat status;
  if (::stat(filename.c_str(), &status) != 0)
    throw std::invalid_argument(opening + SystemReason(errno));
  if (S_ISDIR(status.st_mode))
    throw std::invalid_argument(opening + " is a folder, not a file");
  if (!S_ISREG(status.st_mode))
    throw std::invalid_argument(opening + " (not a regular file)");
  errno = 0;
  std::ifstream* file = new std::ifstream(filename.c_str());
  if (!file->good())
  {
    const int reason = errno;
    delete file;
    throw std::invalid_argument(opening + SystemReason(reason));
  }
  stream_ = file;
  fileName_ = filename;
}

void QirInput::Read(Kernel& kernel)
{
  InputCParser parser(&kernel, stream_, nullptr, fileName_);
  // The volume elements the file's last statements queued are assembled
  // before the file ends, and before its read or parse error: their errors
  // came first.
  try
  {
    parser.yyparse();
  }
  catch (const InputReadError& error)
  {
    kernel.FlushVolumeElements(false);
    // The scanner's read error is this file's; a side file read from one of
    // its statements has already reported its own with its name.
    throw std::runtime_error("error reading data file " + std::string(fileName_) + ": " +
                             error.code().message());
  }
  catch (...)
  {
    kernel.FlushVolumeElements(false);
    throw;
  }
  kernel.FlushVolumeElements(false);
}

}  // namespace Morvek
