// Port faces whose nodes are tied to others, and ports of unequal triangles,
// run end to end on variants of the waveguide example written by
// examples/make_waveguide.py:
// - the WR-90 section cut at x = a/2 with doubled nodes on the cut, tied
//   again by each plane periodic pair and by contact between two vacuum
//   regions, behaves as the single mesh: the port faces that hold the
//   doubled nodes carry their matrix, excitation and projection there;
// - a section on a graded grid, whose port triangles differ in area, stays
//   passive and reciprocal.
// A matched empty guide of length L gives S11 = 0 and S21 = e^(+j beta L),
// beta = sqrt(k0^2 - (pi/a)^2).

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"
#include "tests/app/WaveguideData.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;
using Complex = std::complex<double>;

const double pi = 3.141592653589793;
const double speedOfLight = 1.0 / std::sqrt(1.1126500560510562e-17);
const double width = 0.02286;  // a, metres
const double length = 0.03;    // L, metres
const std::vector<double> frequencies = {9.0e9, 10.0e9, 11.0e9};

double Beta(double frequency)
{
  const double k0 = 2.0 * pi * frequency / speedOfLight;
  const double kc = pi / width;
  return std::sqrt(k0 * k0 - kc * kc);
}

// Difference of two angles, brought into (-pi, pi].
double AngleDifference(double x, double y) { return std::arg(std::polar(1.0, x - y)); }

// The scattering parameters of one frequency as the console reports them.
struct Step
{
  Complex reflection;    // port 0
  Complex transmission;  // port 1
  double energy = 0.0;
};

// Reads "Reflection  (0): (d dB) |S| phase", "Transmision (1): ..." and
// "Energy: e" of every frequency.
std::vector<Step> ReadReports(const std::string& out)
{
  std::vector<Step> steps;
  std::istringstream in(out);
  std::string line;
  const auto value = [](const std::string& text) {
    std::istringstream fields(text.substr(text.find("dB)") + 3));
    double modulus = 0.0, phase = 0.0;
    fields >> modulus >> phase;
    EXPECT_FALSE(fields.fail()) << text;
    return std::polar(modulus, phase);
  };
  while (std::getline(in, line))
  {
    if (line.rfind("Frequency : ", 0) == 0)
      steps.emplace_back();
    else if (steps.empty())
      continue;
    else if (line.rfind("Reflection  (0): ", 0) == 0)
      steps.back().reflection = value(line);
    else if (line.rfind("Transmision (1): ", 0) == 0)
      steps.back().transmission = value(line);
    else if (line.rfind("Energy: ", 0) == 0)
      steps.back().energy = std::stod(line.substr(8));
  }
  return steps;
}

#ifdef QUENVAR_PYTHON3

// Writes the data set with the script's options into a fresh folder.
fs::path Generate(const std::string& name, const std::string& options)
{
  const fs::path folder = MakeFolder(name, {});
  EXPECT_EQ(RunGenerator("make_waveguide.py", options, folder), 0) << options;
  return folder;
}

std::vector<Step> RunGuide(const fs::path& folder)
{
  const Transcript t = RunIn(folder, "waveguide");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.out.find("NO CONVERGENCE"), std::string::npos) << t.out;
  std::vector<Step> steps = ReadReports(t.out);
  EXPECT_EQ(steps.size(), frequencies.size()) << t.out;
  steps.resize(frequencies.size());
  return steps;
}

// The answer of a matched empty guide on the example's coarse mesh: the
// reflection is discretisation noise (about 2e-4) and the phase of the
// transmission lags beta L by 0.005 to 0.01 rad.
void ExpectMatchedGuide(const std::vector<Step>& steps)
{
  for (size_t i = 0; i < frequencies.size(); ++i)
  {
    SCOPED_TRACE("f = " + std::to_string(frequencies[i]));
    EXPECT_LT(std::abs(steps[i].reflection), 1e-3);
    EXPECT_NEAR(std::abs(steps[i].transmission), 1.0, 5e-4);
    EXPECT_NEAR(steps[i].energy, 1.0, 1e-3);
    EXPECT_LT(std::abs(AngleDifference(std::arg(steps[i].transmission), Beta(frequencies[i]) * length)),
              0.02);
  }
}

// The cut guide ties the doubled nodes of the cut back to their twins, so
// its discrete system is the single mesh's: the parameters agree to the
// digits the console prints, far below the discretisation error. Untied
// port nodes lost their share of the port term and gave S11 = -20.5 dB and
// |S21| = 1.015.
TEST(PortConstraints, GuideCutAndTiedAgainEqualsTheSingleMesh)
{
  const std::vector<Step> single = RunGuide(Generate("single", ""));
  ExpectMatchedGuide(single);
  for (const std::string kind : {"second-pair", "first-pair", "contact"})
  {
    SCOPED_TRACE(kind);
    const fs::path folder = Generate(kind, "--split " + kind);
    EXPECT_TRUE(fs::exists(folder / (kind == "contact" ? "waveguide-3.dat" : "waveguide-7.dat")));
    const std::vector<Step> split = RunGuide(folder);
    ExpectMatchedGuide(split);
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
      SCOPED_TRACE("f = " + std::to_string(frequencies[i]));
      EXPECT_NEAR(std::abs(split[i].reflection - single[i].reflection), 0.0, 2e-6);
      EXPECT_NEAR(std::abs(split[i].transmission - single[i].transmission), 0.0, 2e-6);
      EXPECT_NEAR(split[i].energy, single[i].energy, 2e-5);
    }
  }
}

// On a graded grid the port triangles differ in area up to 16-fold. The
// projection and the mode norm weigh each triangle by its area, as the
// excitation does, so the projection is the excitation's functional: the
// transmission from either end is the same (the system matrix is
// symmetric), and no more power leaves than enters.
TEST(PortConstraints, PortOfUnequalTrianglesIsPassiveAndReciprocal)
{
  const std::string options = "--grading 2";
  const std::vector<Step> forward = RunGuide(Generate("graded", options));
  const fs::path reversedFolder = Generate("graded_reversed", options);
  ExciteTheOtherEnd(reversedFolder);
  const std::vector<Step> reversed = RunGuide(reversedFolder);
  for (size_t i = 0; i < frequencies.size(); ++i)
  {
    SCOPED_TRACE("f = " + std::to_string(frequencies[i]));
    EXPECT_LE(std::abs(forward[i].transmission), 1.0 + 1e-6);
    EXPECT_LE(std::abs(reversed[i].transmission), 1.0 + 1e-6);
    EXPECT_LE(forward[i].energy, 1.0 + 1e-5);
    EXPECT_LE(reversed[i].energy, 1.0 + 1e-5);
    EXPECT_NEAR(std::abs(forward[i].transmission - reversed[i].transmission), 0.0, 2e-6);
    // Still the matched guide, on a coarser and skewed mesh (|S11| about
    // 0.004, |S21| 0.9991, the phase 0.03 to 0.04 rad behind beta L).
    EXPECT_LT(std::abs(forward[i].reflection), 2e-2);
    EXPECT_NEAR(std::abs(forward[i].transmission), 1.0, 3e-3);
    EXPECT_LT(std::abs(AngleDifference(std::arg(forward[i].transmission), Beta(frequencies[i]) * length)),
              0.06);
  }
}

#else

TEST(PortConstraints, NeedsPython3)
{
  GTEST_SKIP() << "Python 3 writes the data sets of these tests";
}

#endif

}  // namespace
