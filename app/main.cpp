// The QUENVAR program: quenvar <name> reads and runs <name>.dat.
#include "input/Entry.h"
#include "solvers/ParallelBlocks.h"

int main(int argc, char** argv) {
  Morvek::OpenClosedStandardStreams();
  Morvek::RestartWithPassiveWaits(argv);
  return Morvek::Main(argc, argv);
}
