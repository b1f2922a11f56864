#include "input/Input.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "input/InputCParser.h"

namespace Morvek
{

Input::Input(String filename) { SetInput(filename); }

Input::~Input() { delete stream_; }

void Input::SetInput(const String& filename)
{
  // A directory opens as a stream here but cannot be read: it is no data file.
  std::error_code ignored;
  const bool directory = std::filesystem::is_directory(filename.c_str(), ignored);
  std::ifstream* file = new std::ifstream(filename.c_str());
  if (directory || !file->good())
  {
    delete file;
    throw std::invalid_argument("error opening data file: " + filename);
  }
  stream_ = file;
}

void QirInput::Read(Kernel& kernel)
{
  InputCParser parser(&kernel, stream_, nullptr);
  parser.yyparse();
}

}  // namespace Morvek
