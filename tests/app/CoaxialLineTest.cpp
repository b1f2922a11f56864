// End-to-end checks of a straight matched coaxial line with a TEM port at
// each end (COP and PCOP), written by examples/make_coax.py and run by the
// built program. The line reflects nothing and transmits S21 = e^(+j k L),
// k = w sqrt(eps_r) / c, in the e^(-jwt) convention of the program. The
// conductor walls are circles given as flat facets (orders 1 to 4) or as
// curved second-order faces.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

#ifdef QUENVAR_PYTHON3

using namespace apptest;

const double pi = 3.141592653589793;
const double speedOfLight = 1.0 / std::sqrt(1.1126500560510562e-17);
const double frequency = 5.0e9;
const double length = 0.01;  // the generator's default line length, metres

struct Port
{
  double decibels = 0.0, modulus = 0.0, phase = 0.0;
  bool read = false;
};

// The single frequency row of an S-parameter graph file.
Port ReadRow(const fs::path& path)
{
  Port port;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line))
  {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double f = 0.0;
    fields >> f >> port.decibels >> port.modulus >> port.phase;
    port.read = !fields.fail() && std::abs(f - frequency) < 1e-6 * frequency;
    break;
  }
  return port;
}

struct LineRun
{
  Transcript transcript;
  Port reflection;    // S11.dat, port 0
  Port transmission;  // S12.dat, port 1
};

LineRun RunLine(const std::string& name, const std::string& arguments)
{
  const fs::path folder = MakeFolder(name, {});
  const fs::path script = fs::path(QUENVAR_SOURCE_DIR) / "examples" / "make_coax.py";
  const std::string command = "'" QUENVAR_PYTHON3 "' '" + script.string() + "' " + arguments +
                              " '" + folder.string() + "'";
  LineRun run;
  if (std::system(command.c_str()) != 0) return run;
  run.transcript = RunIn(folder, "coax");
  run.reflection = ReadRow(folder / "S11.dat");
  run.transmission = ReadRow(folder / "S12.dat");
  return run;
}

// Phase error of S21 against k L, brought into (-pi, pi].
double PhaseError(const Port& transmission, double epsR)
{
  const double k = 2.0 * pi * frequency * std::sqrt(epsR) / speedOfLight;
  return std::arg(std::polar(1.0, transmission.phase - k * length));
}

struct Case
{
  const char* name;
  const char* arguments;  // of make_coax.py
  double epsR;
  double reflection;  // largest |S11|
  double phase;       // largest phase error of S21 (rad)
  double modulus;     // largest deviation of |S21| from 1
};

std::string Arguments(const Case& c)
{
  std::ostringstream text;
  text << c.arguments << " --eps-r " << c.epsR;
  return text.str();
}

void ExpectMatchedLine(const Case& c, const LineRun& run)
{
  SCOPED_TRACE(c.name);
  ASSERT_EQ(run.transcript.status, 0) << run.transcript.err;
  EXPECT_EQ(run.transcript.err, "");
  EXPECT_NE(run.transcript.out.find("--------> CONVERGENCE ACHIEVED <--------"), std::string::npos)
      << run.transcript.out;
  ASSERT_TRUE(run.reflection.read);
  ASSERT_TRUE(run.transmission.read);
  EXPECT_LT(run.reflection.modulus, c.reflection);
  EXPECT_LT(std::abs(PhaseError(run.transmission, c.epsR)), c.phase)
      << "phase " << run.transmission.phase;
  EXPECT_NEAR(run.transmission.modulus, 1.0, c.modulus);
}

// Each order on a coarse mesh, in vacuum and with a dielectric filling. The
// bounds are a few times what the program gives; before the walls' nodal
// normals followed the circles, orders 1, 3 and 4 reflected most of the wave
// on these meshes (|S11| 0.98 at order 3).
TEST(CoaxialLine, MatchedLineAtEveryOrder)
{
  const Case cases[] = {
      // name, generator arguments, eps_r, |S11|, phase error (rad), ||S21| - 1|
      {"order 2, 2 x 16", "--order 2 --cells 2 16 2", 1.0, 0.25, 0.35, 0.02},
      {"order 2, 2 x 16, eps_r 2.25", "--order 2 --cells 2 16 2", 2.25, 0.1, 0.3, 3e-3},
      {"order 3, 2 x 16", "--order 3 --cells 2 16 2", 1.0, 0.01, 0.015, 2e-4},
      {"order 3, 2 x 16, eps_r 2.25", "--order 3 --cells 2 16 2", 2.25, 0.005, 0.012, 1e-4},
      {"order 4, 1 x 8, eps_r 2.25", "--order 4 --cells 1 8 1", 2.25, 0.015, 0.04, 1.5e-3},
      {"curved order 2, 2 x 16", "--curved --cells 2 16 2", 1.0, 0.05, 0.08, 1e-3},
      {"curved order 2, 2 x 16, eps_r 2.25", "--curved --cells 2 16 2", 2.25, 0.03, 0.08, 1e-3},
  };
  for (const Case& c : cases) ExpectMatchedLine(c, RunLine("coax", Arguments(c)));
}

// Refining the cross-section brings the flat first- and second-order lines
// to the analytic one: the reflection and the phase error both fall, the
// second-order reflection below -40 dB on 4 x 32 cells.
TEST(CoaxialLine, RefinedCrossSectionConverges)
{
  struct Refinement
  {
    const char* coarse;
    const char* fine;
    double epsR;
    double fineReflection;  // largest |S11| on the fine mesh
  };
  // First-order elements need the axial refinement as much as the
  // cross-section's.
  const Refinement refinements[] = {
      {"--order 1 --cells 4 32 4", "--order 1 --cells 8 64 8", 1.0, 0.3},
      {"--order 2 --cells 2 16 2", "--order 2 --cells 4 32 2", 2.25, 0.01},
  };
  for (const Refinement& r : refinements)
  {
    SCOPED_TRACE(r.fine);
    const std::string filling = " --eps-r " + std::to_string(r.epsR);
    const LineRun coarse = RunLine("coarse", r.coarse + filling);
    const LineRun fine = RunLine("fine", r.fine + filling);
    ASSERT_TRUE(coarse.transmission.read && coarse.reflection.read);
    ASSERT_TRUE(fine.transmission.read && fine.reflection.read);
    EXPECT_LT(fine.reflection.modulus, coarse.reflection.modulus / 2.0);
    EXPECT_LT(std::abs(PhaseError(fine.transmission, r.epsR)),
              std::abs(PhaseError(coarse.transmission, r.epsR)) / 2.0);
    EXPECT_LT(fine.reflection.modulus, r.fineReflection);
  }
}

#endif

}  // namespace
