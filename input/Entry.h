#pragma once
// The program entry: reads <argv[1]>.dat and runs it.

#include <ostream>

namespace Morvek
{

// Runs the program; returns the exit status (0 after a normal run, 1 after an
// error, which is reported on standard error).
int Main(int argc, char** argv);

}  // namespace Morvek
