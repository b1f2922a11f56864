#pragma once
// The program entry: reads <argv[1]>.dat and runs it.


namespace Morvek
{

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file the run opens takes its number (the results file
// as descriptor 2 would receive the error stream). Called first of all;
// ends the process with status 1 when /dev/null cannot be opened.
void OpenClosedStandardStreams();

// Runs the program; returns the exit status (0 after a normal run, 1 after an
// error, which is reported on standard error).
int Main(int argc, char** argv);

}  // namespace Morvek
