#include "input/Input.h"

#include <fstream>
#include <stdexcept>

#include "input/InputCParser.h"

namespace Morvek
{

Input::Input(String filename) { SetInput(filename); }

Input::~Input() { delete stream_; }

void Input::SetInput(const String& filename)
{
  std::ifstream* file = new std::ifstream(filename.c_str());
  if (!file->good())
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
