#pragma once
// Readers of command-language files: open the file, then parse and execute it
// on the kernel.

#include <istream>

#include "core/String.h"

namespace Morvek
{
class Kernel;

// Base reader: owns the input stream it opens.
class Input
{
public:
  explicit Input(String filename);
  virtual ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  virtual void Read(Kernel& kernel) { (void)kernel; }

protected:
  void SetInput(const String& filename);

  std::istream* stream_ = nullptr;  // owned
  String fileName_;                 // the file the stream reads
};

// Reader of data files and side files: runs the command-language parser.
class QirInput : public Input
{
public:
  explicit QirInput(String filename) : Input(filename) {}
  void Read(Kernel& kernel) override;
};

}  // namespace Morvek
