// Loss and gain of materials as a run reports them: the volume integral of
// J*.E takes each tetrahedron's own conductivity, so a conducting slab
// absorbs what the port parameters lose and the vacuum beside it nothing;
// a loss term given negative (gain in the e^(-jwt) convention) is warned
// about once per property, naming the statement and the convention.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;

typedef std::map<std::string, std::string> Files;

const std::string sweep = "SweepFrequency = Sweep(56548667764.61628, 72256631032.56525, 6283185307.179586);";
const std::string tenGigahertz = "SweepFrequency = Sweep(62831853071.79586, 62831853071.79586, 1);";
const std::string group = "ElementsGroup = Guide;";

// The shipped guide at 10 GHz with the elements of 11.25 mm <= z <= 18.75 mm
// given property 4 (eps_r 2.25 and the lines of `slab`), and a PVIE of
// every element: region 1 the vacuum, region 2 the slab, region 3 all.
Files SlabGuide(const std::string& slab)
{
  Files files = ShippedWaveguide();
  std::map<int, double> z;
  std::istringstream nodes(files["waveguide.dat"]);
  for (std::string line; std::getline(nodes, line);)
  {
    int id = 0;
    double p[3];
    if (std::sscanf(line.c_str(), "No[%d] = P(%lf, %lf, %lf);", &id, &p[0], &p[1], &p[2]) == 4) z[id] = p[2];
  }
  std::string elements, integrals;
  std::istringstream lines(files["waveguide-1.dat"]);
  for (std::string line; std::getline(lines, line);)
  {
    int n[4], property = 0;
    if (std::sscanf(line.c_str(), "VE(%d, %d, %d, %d, %d);", &n[0], &n[1], &n[2], &n[3], &property) == 5)
    {
      bool inSlab = true;
      for (int id : n) inSlab = inSlab && z[id] >= 0.01125 - 1e-9 && z[id] <= 0.01875 + 1e-9;
      const std::string vertices = std::to_string(n[0]) + ", " + std::to_string(n[1]) + ", " +
                                   std::to_string(n[2]) + ", " + std::to_string(n[3]);
      if (inSlab) line = "VE(" + vertices + ", 4);";
      integrals += "PVIE(" + vertices + (inSlab ? ", 11);\n" : ", 10);\n") + "PVIE(" + vertices + ", 12);\n";
    }
    elements += line + "\n";
  }
  files["waveguide-1.dat"] = elements;
  files["waveguide-5.dat"] += "ProblemType = CalculateH;\nProblemType = CalculateJ;\n" + integrals;
  files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweep, tenGigahertz);
  files["waveguide.dat"] = Replaced(files["waveguide.dat"], group,
                                    "PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = 2.25;\n"
                                    "PROPERTIES[4].REAL_MAGNETIC_PERMEABILITY = 1.0;\n" +
                                        slab +
                                        "PROPERTIES[10].COMPLEX_IBC = [1, 0.0];\n"
                                        "PROPERTIES[11].COMPLEX_IBC = [2, 0.0];\n"
                                        "PROPERTIES[12].COMPLEX_IBC = [3, 0.0];\n" +
                                        group);
  return files;
}

// The number after `label` in the console block of volume region `region`.
double RegionValue(const std::string& out, int region, const std::string& label)
{
  const std::size_t block = out.find("Volume [" + std::to_string(region) + "]: ");
  if (block == std::string::npos) return -1.0;
  const std::size_t at = out.find(label, block);
  if (at == std::string::npos) return -1.0;
  return std::stod(out.substr(at + label.size()));
}

double FirstValue(const std::string& out, const std::string& label)
{
  const std::size_t at = out.find(label);
  return at == std::string::npos ? -1.0 : std::stod(out.substr(at + label.size()));
}

// A TE10 port 0 sends in 0.5 W, and the fields are peak phasors, so the
// share of that power a region takes is 0.5 Re intVol(J*.E) / 0.5 W. Before,
// the vacuum beside the slab took the nodal J of the slab at their common
// nodes: 0.068 of the incident power, the whole guide 23 % above the loss.
TEST(MaterialLoss, EachTetrahedronTakesItsOwnConductivity)
{
  const Transcript t = RunData("slab", SlabGuide("PROPERTIES[4].IHL_ELECTRIC_CONDUCTIVITY = 0.2225;\n"), "waveguide");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.err, "");
  const std::string power = std::string("intVol(J*") + '\xb7' + "E) = ";
  const double lost = 1.0 - FirstValue(t.out, "Energy: ");
  EXPECT_GT(lost, 0.25);
  EXPECT_EQ(RegionValue(t.out, 1, power), 0.0) << t.out;
  EXPECT_EQ(RegionValue(t.out, 1, "intVol(|J|) = "), 0.0);
  const double slab = RegionValue(t.out, 2, power);
  EXPECT_NEAR(slab / lost, 1.0, 0.01) << slab << " against " << lost;
  EXPECT_NEAR(RegionValue(t.out, 3, power), slab, 1e-5 * slab);
}

// IMAG_ELECTRIC_PERMITTIVITY = -0.2 (the e^(+jwt) habit) gives energy 1.21
// and |S11| 0.518 at 10 GHz for the 0.429 of +0.2, silent before: the check
// of an energy above 1 skips models with gain.
TEST(MaterialLoss, GainIsWarnedOncePerPropertyNamingTheConvention)
{
  struct Case
  {
    const char* name;
    std::string slab;
    std::vector<std::string> warnings;  // after "warning: PROPERTIES[4]."
  };
  const std::string convention = " is negative: the fields go as e^(-jwt), in which loss enters as ";
  const std::vector<Case> cases = {
      {"a lossy slab", "PROPERTIES[4].IMAG_ELECTRIC_PERMITTIVITY = 0.2;\n", {}},
      {"the imaginary permittivity given as the e^(+jwt) habit writes it",
       "PROPERTIES[4].IMAG_ELECTRIC_PERMITTIVITY = -0.2;\n",
       {"IMAG_ELECTRIC_PERMITTIVITY = -0.2 (waveguide.dat, line 358)" + convention +
        "+j eps'' (eps_r = eps' + j eps''), so a negative value is gain: the material gives the field energy (and "
        "the run does not check the energy of the port parameters against 1 in a model with gain). For a lossy "
        "material write 0.2 (the e^(+jwt) habit writes the loss with a minus); keep the minus only for a medium "
        "meant to be active"}},
      {"each property once, however often it is given",
       "PROPERTIES[4].IHL_ELECTRIC_CONDUCTIVITY = -0.2225;\nPROPERTIES[4].IMAG_MAGNETIC_PERMEABILITY = -0.1;\n"
       "PROPERTIES[4].IHL_ELECTRIC_CONDUCTIVITY = -0.2225;\n",
       {"IHL_ELECTRIC_CONDUCTIVITY = -0.2225 (waveguide.dat, line 358)" + convention +
            "+j sigma / w (eps = eps0 eps_r + j sigma / w), so a negative value is gain",
        "IMAG_MAGNETIC_PERMEABILITY = -0.1 (waveguide.dat, line 359)" + convention + "+j mu'' (mu_r = mu' + j mu'')"}},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunData("gain", SlabGuide(c.slab), "waveguide");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(Count(t.err, "warning: "), c.warnings.size()) << t.err;
    std::size_t at = 0;
    for (const std::string& warning : c.warnings)
    {
      const std::size_t found = t.err.find("warning: PROPERTIES[4]." + warning, at);
      EXPECT_NE(found, std::string::npos) << warning << "\n" << t.err;
      if (found != std::string::npos) at = found;
    }
    // The statements still take effect: gain gives an energy above 1.
    if (!c.warnings.empty())
    {
      EXPECT_GT(FirstValue(t.out, "Energy: "), 1.0) << t.out;
    }
  }
}

}  // namespace
