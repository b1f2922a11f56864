// The QUENVAR program: quenvar <name> reads and runs <name>.dat.
#include "input/Entry.h"

int main(int argc, char** argv) {
  Morvek::OpenClosedStandardStreams();
  return Morvek::Main(argc, argv);
}
