// Where a lossless model loses energy it has nowhere to lose: a wall given
// on a port face stops the run, naming both statements (and ports whose
// every node lies on a wall are named as such); a wall left out is
// warned about by the energy of the port parameters, while valid models of
// order 1 and 2 and lossy ones stay silent; a tetrahedron whose VE line has
// a wrong vertex id, overlapping its neighbours without sharing a face
// with them, stops the run naming that line.

#include <cstdio>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

typedef std::map<std::string, std::string> Files;

// |S| of the first line of standard output that starts with `head`, -1 when
// there is none.
double FirstModulus(const std::string& out, const std::string& head)
{
  const std::size_t at = out.find(head);
  if (at == std::string::npos) return -1.0;
  std::istringstream line(out.substr(out.find(") ", out.find(" dB", at)) + 2));
  double modulus = -1.0;
  line >> modulus;
  return modulus;
}

// The data set without the PEC faces all of whose nodes have the given
// coordinate (0 x, 1 y, 2 z) at the value.
Files WithoutWallsAt(Files files, int coordinate, double value)
{
  std::map<int, double> at;
  const std::string& main = files["waveguide.dat"];
  std::istringstream nodes(main);
  for (std::string line; std::getline(nodes, line);)
  {
    int id = 0;
    double p[3];
    if (std::sscanf(line.c_str(), "No[%d] = P(%lf, %lf, %lf);", &id, &p[0], &p[1], &p[2]) == 4)
      at[id] = p[coordinate];
  }
  std::istringstream lines(main);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
  {
    int ids[3];
    bool onPlane = std::sscanf(line.c_str(), "PEC = Wall([%d, %d, %d]);", &ids[0], &ids[1], &ids[2]) == 3;
    for (int i = 0; onPlane && i < 3; ++i) onPlane = at[ids[i]] == value;
    if (!onPlane) kept += line + "\n";
  }
  files["waveguide.dat"] = kept;
  return files;
}

// The first `count` RWP faces of port 0 (property 2) also given as `kind`
// walls, after the walls of waveguide.dat.
Files WithPortFacesAsWalls(Files files, const std::string& kind, int count)
{
  std::istringstream ports(files["waveguide-2.dat"]);
  std::string walls;
  int given = 0;
  for (std::string line; given < count && std::getline(ports, line);)
  {
    int ids[3], property = 0;
    if (std::sscanf(line.c_str(), "RWP(%d, %d, %d, %d);", &ids[0], &ids[1], &ids[2], &property) != 4 || property != 2)
      continue;
    walls += kind + " = Wall([" + std::to_string(ids[0]) + ", " + std::to_string(ids[1]) + ", " +
             std::to_string(ids[2]) + "]);\n";
    ++given;
  }
  const std::string last = "PEC = Wall([11, 27, 26]);\n";
  files["waveguide.dat"] = Replaced(files["waveguide.dat"], last, last + walls);
  return files;
}

// The line number of the first line of the text that starts with `head`.
int LineOf(const std::string& text, const std::string& head)
{
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);)
  {
    ++number;
    if (line.rfind(head, 0) == 0) return number;
  }
  return 0;
}

// A conducting wall on port faces holds the port's field at zero there: the
// run stops at the second of the two statements, naming the face and both
// statements, whichever comes first. Before, 8 of the 16 faces gave |S21|
// 0.40 and Energy 0.53 with exit 0, and all 16 "no RWP or COP face of
// port 0". A magnetic wall holds only the normal field, which the TE10 mode
// has none of: the run warns and gives the answer of the model without it.
TEST(EnergyBalance, WallsOnPortFacesAreNamed)
{
  const Files shipped = ShippedWaveguide();
  const Files pec = WithPortFacesAsWalls(shipped, "PEC", 8);
  const int pecLine = LineOf(pec.at("waveguide.dat"), "PEC = Wall([1, 2, 7]);");
  ASSERT_GT(pecLine, 0);
  const Transcript before = RunData("wall-on-port", pec, "waveguide");
  EXPECT_EQ(before.status, 1);
  EXPECT_EQ(before.err, "error: RWP: the face of nodes 1, 2, 7 is also a PEC wall face (PEC([1, 2, 7]) in "
                        "waveguide.dat, line " + std::to_string(pecLine) +
                            "): a conducting wall holds the field along the face at zero, so the port can "
                            "neither excite nor take its mode there; a face is either a wall or a port face: "
                            "leave it out of the walls, or give the port the faces of its section\nwhile executing :  RWP(1, 2, 7, 2) of property id 2 in "
                            "waveguide-2.dat, line 2\n");
  EXPECT_EQ(before.files.count("S11.dat"), 0u);

  // The wall after the port face, in the same side file.
  Files after = shipped;
  after["waveguide-2.dat"] = Replaced(after["waveguide-2.dat"], "RWP(1, 2, 7, 2);\n",
                                      "RWP(1, 2, 7, 2);\nSPEC = Wall([2, 7, 1]);\n");
  const Transcript late = RunData("wall-after-port", after, "waveguide");
  EXPECT_EQ(late.status, 1);
  EXPECT_EQ(late.err.rfind("error: SPEC: the face of nodes 1, 2, 7 is also a port face (RWP(1, 2, 7, 2) of "
                           "property id 2 in waveguide-2.dat, line 2): a conducting wall",
                           0),
            0u)
      << late.err;

  const Transcript magnetic = RunData("pmc-on-port", WithPortFacesAsWalls(shipped, "PMC", 16), "waveguide");
  EXPECT_EQ(magnetic.status, 0) << magnetic.err;
  EXPECT_NE(magnetic.err.find("warning: the face of nodes 1, 2, 7 is a PMC wall face (PMC([1, 2, 7]) in "
                              "waveguide.dat, line " + std::to_string(pecLine) +
                                  ") and a port face (RWP(1, 2, 7, 2) of property id 2 in waveguide-2.dat, "
                                  "line 2): a magnetic wall holds the field's component normal to the face at "
                                  "zero"),
            std::string::npos)
      << magnetic.err;
  EXPECT_EQ(Count(magnetic.err, "warning: "), 1u) << magnetic.err;
  const Transcript reference = RunOfTheShippedExample().t;
  EXPECT_NEAR(FirstModulus(magnetic.out, "Transmision (1)"), FirstModulus(reference.out, "Transmision (1)"), 1e-5);
  EXPECT_NEAR(FirstModulus(magnetic.out, "Reflection  (0)"), FirstModulus(reference.out, "Reflection  (0)"), 1e-5);
}

#ifdef QUENVAR_PYTHON3
// A guide one first-order cell wide has every node of its port faces on a
// wall, which holds the field along the faces at zero: nothing excites it.
// The run said there was "no RWP or COP face of port 0".
TEST(EnergyBalance, PortFacesAllOnWallsAreNamed)
{
  const fs::path folder = UniqueFolder("port-on-walls");
  ASSERT_EQ(RunGenerator("make_waveguide.py", "--order 1 --boxes 1 1 2", folder), 0);
  const Transcript t = RunIn(folder, "waveguide");
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.err.find("(nothing excites the model: the right-hand side of the solve is zero: no node of the "
                       "RWP or COP faces of port 0 has its field along the faces free"),
            std::string::npos)
      << t.err;
}
#endif

// The faces of the guide's wall y = b without their PEC statements.
const std::string openTop =
    "warning: 64 boundary faces carry no boundary condition (no PEC, PMC, SPEC, TEPMC, RWP, COP, FF, GRC, PBC or "
    "contact face), so the field takes them as magnetic walls: 64 on the plane y = 0.01016 (among them the face of "
    "nodes 11, 12, 27). Is a wall left out? A conducting wall needs its PEC (or SPEC) faces; where a magnetic wall "
    "is meant, give it as PMC faces, which this warning leaves alone\n";

// In a model without lossy material, absorbing face, source or second
// mode, |S11|^2 + |S21|^2 is 1 up to the discretisation: the shipped guide
// (order 2) 0.9999, the generator's at order 1 0.992. Without its wall
// y = b the guide's top is a magnetic wall, whose field the TE10 ports
// absorb without counting it: 0.054 to 0.65, silent before. A sweep is
// warned once, at the end of the run, with its steps and the lowest sum;
// one step as it was. The same model with a lossy filling may lose its
// energy and is not warned about for that, but for the faces without a
// condition.
TEST(EnergyBalance, LostEnergyIsWarnedInLosslessModelsOnly)
{
  const Files shipped = ShippedWaveguide();
  const Files open = WithoutWallsAt(shipped, 1, 0.01016);
  ASSERT_EQ(Count(open.at("waveguide.dat"), "PEC = Wall("), Count(shipped.at("waveguide.dat"), "PEC = Wall(") - 64);
  const std::string why = ", far below 1 in a lossless model (no material with conductivity or imaginary "
                          "permittivity or permeability, no FF, GRC or JE element, and every port carrying its "
                          "one mode)";
  const Transcript t = RunData("wall-left-out", open, "waveguide");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(Count(t.err, "warning: "), 2u) << t.err;
  EXPECT_EQ(t.err.rfind(openTop, 0), 0u) << t.err;
  EXPECT_NE(t.err.find("warning: at 3 steps from 9e+09 Hz to 1.1e+10 Hz the energy of the port parameters is "
                       "as low as 0.0541567 (at 9e+09 Hz)" + why),
            std::string::npos)
      << t.err;
  EXPECT_NE(t.out.find("Energy: 0.10844\n"), std::string::npos);
  // The last line of standard error: after every step's solver report.
  EXPECT_EQ(t.err.find("Linear system: ", t.err.find("warning: ")), std::string::npos) << t.err;

  Files oneStep = open;
  oneStep["waveguide.dat"] =
      Replaced(oneStep["waveguide.dat"], "SweepFrequency = Sweep(56548667764.61628, 72256631032.56525,",
               "SweepFrequency = Sweep(62831853071.79586, 65973445725.38565,");
  const Transcript single = RunData("wall-left-out-one-step", oneStep, "waveguide");
  EXPECT_EQ(single.status, 0) << single.err;
  EXPECT_EQ(Count(single.err, "warning: "), 2u) << single.err;
  EXPECT_EQ(single.err.rfind(openTop, 0), 0u) << single.err;
  EXPECT_NE(single.err.find("warning: at 1e+10 Hz the energy of the port parameters is 0.10844" + why),
            std::string::npos)
      << single.err;

  Files lossy = open;
  lossy["waveguide.dat"] = Replaced(lossy["waveguide.dat"], "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;\n",
                                    "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;\n"
                                    "PROPERTIES[1].IMAG_ELECTRIC_PERMITTIVITY = 0.01;\n");
  // The lossy guide may lose its energy, but not its wall: silent before.
  const Transcript withLoss = RunData("lossy-wall-left-out", lossy, "waveguide");
  EXPECT_EQ(withLoss.status, 0);
  EXPECT_EQ(withLoss.err, openTop);

  const Transcript valid = RunOfTheShippedExample().t;
  EXPECT_EQ(valid.err, "");
#ifdef QUENVAR_PYTHON3
  for (const char* order : {"1", "2"})
  {
    SCOPED_TRACE(std::string("make_waveguide.py --order ") + order);
    const fs::path folder = UniqueFolder("energy-order");
    ASSERT_EQ(RunGenerator("make_waveguide.py", std::string("--order ") + order, folder), 0);
    const Transcript generated = RunIn(folder, "waveguide");
    EXPECT_EQ(generated.status, 0);
    EXPECT_EQ(generated.err, "");
    EXPECT_NE(generated.out.find(std::string("Energy: 0.99")), std::string::npos) << generated.out;
  }
#endif
}

// The half of the shipped guide whose nodes have the given coordinate (0 x,
// 1 y) at most `limit`: its elements, walls and port faces; the ports keep
// the corners of the whole section.
Files HalfGuide(Files files, int coordinate, double limit)
{
  std::map<int, double> at;
  std::istringstream nodes(files["waveguide.dat"]);
  for (std::string line; std::getline(nodes, line);)
  {
    int id = 0;
    double p[3];
    if (std::sscanf(line.c_str(), "No[%d] = P(%lf, %lf, %lf);", &id, &p[0], &p[1], &p[2]) == 4)
      at[id] = p[coordinate];
  }
  for (auto& file : files)
  {
    std::istringstream lines(file.second);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
    {
      int ids[4], count = 0, property = 0;
      if (std::sscanf(line.c_str(), "VE(%d, %d, %d, %d, %d);", &ids[0], &ids[1], &ids[2], &ids[3], &property) == 5)
        count = 4;
      else if (std::sscanf(line.c_str(), "PEC = Wall([%d, %d, %d]);", &ids[0], &ids[1], &ids[2]) == 3 ||
               std::sscanf(line.c_str(), "RWP(%d, %d, %d, %d);", &ids[0], &ids[1], &ids[2], &property) == 4 ||
               std::sscanf(line.c_str(), "PRWP(%d, %d, %d, %d);", &ids[0], &ids[1], &ids[2], &property) == 4)
        count = 3;
      bool inside = true;
      for (int i = 0; i < count; ++i) inside = inside && at[ids[i]] <= limit + 1e-9;
      if (inside) kept += line + "\n";
    }
    file.second = kept;
  }
  return files;
}

// A face without a condition is a magnetic wall. The half of the guide at
// x <= a/2 leaves bare the plane across which the TE10 mode's magnetic
// field has no tangential part: the answer of the whole guide (|S21|
// 0.99997), with no word. The half at y <= b/2 leaves bare the plane along
// which that field runs: a wall left out (|S21| 0.246, Energy 0.24),
// named with its plane.
TEST(EnergyBalance, FacesWithoutAConditionAreNamedApartOnTheModesSymmetryPlanes)
{
  const Transcript whole = RunOfTheShippedExample().t;
  // Faces left bare on the modes' symmetry planes are named apart: a bare
  // plane leaves the field's normal part free, which the mirror image does
  // not allow.
  const std::string symmetryPlane = "on a symmetry plane of a port's mode carry no boundary condition: ";
  const Transcript x = RunData("half-x", HalfGuide(ShippedWaveguide(), 0, 0.01143), "waveguide");
  EXPECT_EQ(x.status, 0);
  EXPECT_EQ(x.err.rfind("warning: 32 boundary faces " + symmetryPlane +
                            "32 on the plane x = 0.01143 (among them the face of nodes 3, 8, 23)",
                        0),
            0u)
      << x.err;
  EXPECT_EQ(Count(x.err, "\n"), 1u) << x.err;
  EXPECT_NEAR(FirstModulus(x.out, "Transmision (1)"), FirstModulus(whole.out, "Transmision (1)"), 1e-4) << x.out;

  const Transcript y = RunData("half-y", HalfGuide(ShippedWaveguide(), 1, 0.00508), "waveguide");
  EXPECT_EQ(y.status, 0);
  EXPECT_EQ(y.err.rfind("warning: 64 boundary faces carry no boundary condition (no PEC, PMC, SPEC, TEPMC, RWP, COP, "
                        "FF, GRC, PBC or contact face), so the field takes them as magnetic walls: 64 on the plane "
                        "y = 0.00508 (among them the face of nodes 6, 7, 22). Is a wall left out?",
                        0),
            0u)
      << y.err;
#ifdef QUENVAR_PYTHON3
  // The quarter coaxial line with its two symmetry planes left bare: planes
  // through the axis, across which the TEM mode's magnetic field has no
  // tangential part.
  const fs::path folder = UniqueFolder("quarter-bare");
  ASSERT_EQ(RunGenerator("make_coax.py", "--model quarter", folder), 0);
  const std::string main = ReadFile(folder / "coax.dat");
  std::istringstream lines(main);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("PMC", 0) != 0) kept += line + "\n";
  ASSERT_LT(kept.size(), main.size());
  std::ofstream(folder / "coax.dat") << kept;
  const Transcript quarter = RunIn(folder, "coax");
  EXPECT_EQ(quarter.status, 0);
  EXPECT_NE(quarter.err.find(symmetryPlane), std::string::npos) << quarter.err;
  EXPECT_EQ(quarter.err.find("Is a wall left out?"), std::string::npos) << quarter.err;
  EXPECT_LT(FirstModulus(quarter.out, "Reflection  (0)"), 0.1) << quarter.out;
#endif
}

// waveguide-1.dat line 16 with vertex 24 written as 45: the tetrahedron
// reaches across three layers of its neighbours, every face still shared
// the usual way; before, |S11| 0.0275 against 4e-5 with exit 0 and no word.
// The element is named by its VE line, whichever way round its vertices
// are written.
TEST(EnergyBalance, OverlappingElementIsNamed)
{
  const std::string named = "error: VE: the tetrahedron of nodes 3, 8, 9, 45 (waveguide-1.dat, line 16) overlaps "
                            "the tetrahedra of nodes 8, 9, 24, 29 (waveguide-1.dat, line 39); of nodes 9, 24, 29, "
                            "30 (waveguide-1.dat, line 49); of nodes 24, 29, 30, 45 (waveguide-1.dat, line 94) "
                            "without sharing a face with them";
  for (const char* written : {"VE(3, 9, 8, 45, 1);", "VE(3, 8, 9, 45, 1);"})
  {
    SCOPED_TRACE(written);
    Files files = ShippedWaveguide();
    files["waveguide-1.dat"] = Replaced(files["waveguide-1.dat"], "VE(3, 9, 8, 24, 1);", written);
    const Transcript t = RunData("overlap", files, "waveguide");
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.err.rfind(named, 0), 0u) << t.err;
    EXPECT_EQ(Count(t.err, "\n"), 1u) << t.err;
    EXPECT_EQ(t.files.count("S11.dat"), 0u);
  }
#ifdef QUENVAR_PYTHON3
  // The guide cut at x = a/2 and tied again by the contact: an element of
  // the right half (property 4) whose vertex 119 is written as 126.
  const fs::path folder = UniqueFolder("overlap-contact");
  ASSERT_EQ(RunGenerator("make_waveguide.py", "--split contact", folder), 0);
  const fs::path elements = folder / "waveguide-1.dat";
  const std::string text = ReadFile(elements);
  const int line = LineOf(text, "VE(99, 119, 114, 120, 4);");
  ASSERT_GT(line, 0);
  std::ofstream(elements) << Replaced(text, "VE(99, 119, 114, 120, 4);", "VE(99, 126, 114, 120, 4);");
  const Transcript t = RunIn(folder, "waveguide");
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(t.err.rfind("error: VE: the tetrahedron of nodes 99, 114, 120, 126 (waveguide-1.dat, line " +
                            std::to_string(line) + ") overlaps",
                        0),
            0u)
      << t.err;
#endif
}

}  // namespace
