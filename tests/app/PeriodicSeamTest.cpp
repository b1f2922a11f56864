// Rotational periodic pairs whose two sides are meshed unlike each other:
// sectors of the matched coaxial line meshed by gmsh, written by
// examples/make_coax_gmsh.py. tests/data/coax_sector_unlike_seams is the
// 90-degree sector with the plane y = 0 at half the size of the plane
// x = 0; tests/data/coax_sector45_unlike_seams the 45-degree sector with the
// plane at azimuth 45 degrees at a third of the size of the plane x = 0.
// Tied by the periodic pair, a sector is the whole line; with magnetic walls
// on both planes, the same mesh is the part of the whole line cut by its
// symmetry planes. Both must give the matched line's answer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;

const double pi = 3.141592653589793;

struct Answer
{
  Transcript transcript;
  GraphRow reflection, transmission;
};

// Runs a fixture folder's side files with the given text as coax.dat.
Answer RunSectorText(const std::string& folder, const std::string& name, const std::string& main)
{
  const fs::path data = fs::path(QUENVAR_TEST_DATA) / folder;
  std::map<std::string, std::string> files;
  files["coax.dat"] = main;
  for (const char* side : {"coax-1.dat", "coax-2.dat", "coax-5.dat", "coax-7.dat"})
    files[side] = ReadFile(data / side);
  Answer answer;
  answer.transcript = RunData(name, files, "coax");
  answer.reflection = ReadGraphRow(answer.transcript.folder / "S11.dat");
  answer.transmission = ReadGraphRow(answer.transcript.folder / "S12.dat");
  return answer;
}

// Runs a fixture folder with the given main file as coax.dat.
Answer RunSector(const std::string& folder, const std::string& name, const std::string& mainFile)
{
  return RunSectorText(folder, name, ReadFile(fs::path(QUENVAR_TEST_DATA) / folder / mainFile));
}

// The wall nodes of the seam see the faces of the other side where they
// lie, on a node or inside a face, and the two sides' faces count alike
// across the seam however wide they are, so the sector gives the magnetic
// part's answer on the same mesh. When only the nodes that coincide with a
// node of the other side saw its faces, the normals at the seam were up to
// 15 degrees off the radial and the 90-degree sector reflected most of the
// wave (S11 -0.63 dB, |S21| 0.34) with exit status 0. When the faces of the
// two sides counted by their angles alone, the seam normals leaned towards
// the coarser side (3 degrees on the inner conductor of the 45-degree
// sector, whose faces are three times as wide on one side): 0.42 dB and
// 0.33 degrees apart on the 90-degree sector, 7.5 dB and 3.1 degrees on the
// 45-degree one. Measured now: 0.00 dB and 0.02 degrees, 0.32 dB and 0.19
// degrees.
TEST(PeriodicSeam, UnlikeMeshedSidesGiveTheMagneticPartsAnswer)
{
  struct Case
  {
    const char* folder;
    const char* part;  // the same mesh with magnetic planes
    double reflectionDb;  // the part's reflection is below this
    double decibelsApart, degreesApart;
  };
  const Case cases[] = {
      {"coax_sector_unlike_seams", "coax-quarter.dat", -19.0, 0.15, 0.1},
      {"coax_sector45_unlike_seams", "coax-eighth.dat", -28.0, 0.6, 0.35},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.folder);
    const Answer sector = RunSector(c.folder, "sector", "coax-sector.dat");
    const Answer part = RunSector(c.folder, "part", c.part);
    for (const Answer* a : {&sector, &part})
    {
      ASSERT_EQ(a->transcript.status, 0) << a->transcript.err;
      EXPECT_EQ(a->transcript.err, "");
      ASSERT_TRUE(a->reflection.read && a->transmission.read);
    }
    // The part is the matched line on this mesh.
    EXPECT_LT(part.reflection.decibels, c.reflectionDb);
    EXPECT_NEAR(part.transmission.modulus, 1.0, 0.01);
    EXPECT_NEAR(sector.reflection.decibels, part.reflection.decibels, c.decibelsApart);
    EXPECT_NEAR(sector.transmission.modulus, part.transmission.modulus, 0.002);
    EXPECT_LT(std::abs(std::remainder(sector.transmission.phase - part.transmission.phase, 2.0 * pi)),
              c.degreesApart * pi / 180.0);
  }
}

// Whether the run ended well with a reflection above `least` and warned
// about the cut-off of the coaxial ports (port 0 only, or both).
::testing::AssertionResult CutOffWarned(const Transcript& run, const GraphRow& reflection, double least,
                                        bool both = true)
{
  if (run.status != 0) return ::testing::AssertionFailure() << "status " << run.status << ": " << run.err;
  if (!reflection.read) return ::testing::AssertionFailure() << "no S11.dat row";
  if (!(reflection.modulus > least)) return ::testing::AssertionFailure() << "|S11| " << reflection.modulus;
  for (const char* port : {"0", "1"})
    if ((both || port[0] == '0') && run.err.find(std::string("warning: coaxial port ") + port +
                     ": the mesh of its faces gives the line a cut-off near ") == std::string::npos)
      return ::testing::AssertionFailure() << "port " << port << " not warned: " << run.err;
  return ::testing::AssertionSuccess();
}

// A mesher's line is coarser than its port faces show: with its unequal
// wall facets and tetrahedra the mesh gives the line a cut-off near 2.3 GHz,
// where the static field interpolated on the port's faces gave 1.4 GHz. At
// 2 GHz the sector and the quarter of this mesh reflect |S11| 0.25, and both
// warn on both ports; at their generator's frequency, 5 GHz, both are silent
// (see above). The static field as the tetrahedra on the port's faces hold
// it, with the wall rules at their nodes, bounds the mesh's cut-off from
// above (2.9 to 3.2 GHz); from the faces alone both runs were silent.
TEST(PeriodicSeam, LowFrequencyOfAMeshersLineIsWarnedAbout)
{
  const double omega = 2.0 * pi * 2.0e9;
  for (const char* part : {"coax-sector.dat", "coax-quarter.dat"})
  {
    SCOPED_TRACE(part);
    const fs::path data = fs::path(QUENVAR_TEST_DATA) / "coax_sector_unlike_seams";
    std::map<std::string, std::string> files;
    std::string main = ReadFile(data / part);
    const std::size_t sweep = main.find("SweepFrequency = Sweep(");
    ASSERT_NE(sweep, std::string::npos);
    std::ostringstream line;
    line.precision(17);
    line << "SweepFrequency = Sweep(" << omega << ", " << omega + 0.5 * 2.0 * pi * 1.0e9 << ", "
         << 2.0 * pi * 1.0e9 << ");";
    main.replace(sweep, main.find('\n', sweep) - sweep, line.str());
    files["coax.dat"] = main;
    for (const char* side : {"coax-1.dat", "coax-2.dat", "coax-5.dat", "coax-7.dat"})
      files[side] = ReadFile(data / side);
    const Transcript run = RunData("low", files, "coax");
    const GraphRow reflection = ReadGraphRow(run.folder / "S11.dat");
    EXPECT_TRUE(CutOffWarned(run, reflection, 0.2));
  }
}

// A mesher's line whose mesh cut-off spoils the answer (|S11| 0.13 for a
// matched line), moved 9 m off the origin and written with 6 digits: the
// rounding tilts its wall frames, which must not hide the cut-off the mesh
// still gives the line (the rounded frames once lowered the estimate below
// the bound at both ports and the run was silent).
TEST(PeriodicSeam, CutOffOfARoundedCopyOfAMeshersLineIsWarnedAbout)
{
  const fs::path data = fs::path(QUENVAR_TEST_DATA) / "coax_sector120_pmc_rounded";
  std::map<std::string, std::string> files;
  for (const char* name : {"coax.dat", "coax-1.dat", "coax-2.dat", "coax-5.dat"})
    files[name] = ReadFile(data / name);
  const Transcript run = RunData("rounded", files, "coax");
  const GraphRow reflection = ReadGraphRow(run.folder / "S11.dat");
  // Port 0's estimate is 0.217 against 0.312 unrounded; port 1's falls
  // below the bound (0.247 unrounded).
  ASSERT_TRUE(CutOffWarned(run, reflection, 0.1, false));
  // Each bound given holds the answer.
  for (std::size_t at = run.err.find("|S11| "); at != std::string::npos; at = run.err.find("|S11| ", at + 1))
    EXPECT_GT(std::stod(run.err.substr(at + 6)), reflection.modulus);
}

// The fixture folder's sector as written: it runs silently.
Answer ExactSector(const std::string& folder)
{
  const Answer exact = RunSector(folder, "exact", "coax-sector.dat");
  EXPECT_EQ(exact.transcript.status, 0) << exact.transcript.err;
  EXPECT_EQ(exact.transcript.err, "");
  return exact;
}

// The data with the nodes at the given azimuth (degrees) written with the
// given significant digits, the other nodes as they are.
std::string PlaneRounded(const std::string& data, double azimuth, int digits)
{
  std::istringstream lines(data);
  std::string out;
  int rounded = 0;
  for (std::string line; std::getline(lines, line);)
  {
    double p[3];
    int id = 0;
    if (line.rfind("No[", 0) == 0 &&
        std::sscanf(line.c_str(), "No[%d] = P(%lf, %lf, %lf);", &id, &p[0], &p[1], &p[2]) == 4 &&
        std::abs(std::atan2(p[1], p[0]) * 180.0 / pi - azimuth) < 1e-6)
    {
      line = "No[" + std::to_string(id) + "] = P(" + Rounded(p[0], digits) + ", " + Rounded(p[1], digits) + ", " +
             Rounded(p[2], digits) + ");";
      ++rounded;
    }
    out += line + "\n";
  }
  EXPECT_GT(rounded, 0);
  return out;
}

// The 45-degree sector with the nodes of its slave plane written with 6 or
// 5 significant digits (its master plane at x = 0 keeps its digits): the
// slave's nodes, rounded, turn to the master plane by turns a little apart,
// and their images lie a little off the master's seam edges. Taken for
// several turns, the master's wall nodes saw the slave's faces once per
// turn; taken for points inside the faces, the images split the faces
// around a seam vertex from the faces beyond. |S11| was above 0.5 against 0.034
// on the exact sector, with exit status 0; now the same to 1e-5.
TEST(PeriodicSeam, RoundedSlavePlaneGivesTheExactSectorsAnswer)
{
  const char* folder = "coax_sector45_unlike_seams";
  const Answer exact = ExactSector(folder);
  ASSERT_TRUE(exact.reflection.read);
  const fs::path data = fs::path(QUENVAR_TEST_DATA) / folder;
  for (const int digits : {6, 5})
  {
    SCOPED_TRACE(digits);
    const Answer rounded =
        RunSectorText(folder, "rounded", PlaneRounded(ReadFile(data / "coax-sector.dat"), 45.0, digits));
    ASSERT_EQ(rounded.transcript.status, 0) << rounded.transcript.err;
    EXPECT_EQ(rounded.transcript.err, "");
    ASSERT_TRUE(rounded.reflection.read);
    EXPECT_NEAR(rounded.reflection.modulus, exact.reflection.modulus, 0.002);
  }
}

// The 90-degree sector with one wall node slipped by 1 um: No[79], a master
// node on the inner conductor, moved in its plane off the conductor's line,
// gave |S11| 0.160 against 0.0913, and No[32], a slave node there, moved out
// of its plane, 0.259, both silently (0.1 um left 0.0913). The other side's
// image of such a node lies a hair inside a wall face instead of on its
// edge, so that the face counted a whole turn at it instead of half a turn,
// and the wall's edges at it no longer ran along the other side's: the
// faces of the two sides fell apart, and the normals of 420 wall nodes
// turned, up to 7 degrees. Now the answer stays within 1e-3, and the slip
// is named.
TEST(PeriodicSeam, WallNodeSlippedAtTheSeamKeepsTheAnswerAndIsWarned)
{
  const char* folder = "coax_sector_unlike_seams";
  const Answer exact = ExactSector(folder);
  ASSERT_TRUE(exact.reflection.read);
  const fs::path data = fs::path(QUENVAR_TEST_DATA) / folder;
  struct Slip
  {
    const char* name;
    std::string from, to, err;  // the node's line as written and as slipped; how the warning starts
  };
  const Slip slips[] = {
      {"a master node in its plane", "No[79] = P(0.00000000000000018839526, 0.0015000000000000002, 0.006666666666666662);",
       "No[79] = P(0.00000000000000018839526, 0.001501, 0.006666666666666662);",
       "warning: PBC: slave node 2696 at (0.0015, 0, 0.00674056) of key 1: its image turned about the z axis to the "
       "plane x = 0 at (y, z) = (0.0015, 0.00674056) lies 9.11331e-007 m off the master edge of nodes 79, 80"},
      {"a slave node out of its plane", "No[32] = P(0.0015, 0.0, 0.003911627192692032);",
       "No[32] = P(0.0015, 0.000001, 0.003911627192692032);",
       "warning: PBC: slave node 32 at (0.0015, 0.000001, 0.00391163) of key 1 is tied to the point"},
  };
  for (const Slip& slip : slips)
  {
    SCOPED_TRACE(slip.name);
    const std::string main = ReadFile(data / "coax-sector.dat");
    ASSERT_NE(main.find(slip.from), std::string::npos);
    const Answer slipped = RunSectorText(folder, "slipped", Replaced(main, slip.from, slip.to));
    ASSERT_EQ(slipped.transcript.status, 0) << slipped.transcript.err;
    EXPECT_EQ(slipped.transcript.err.rfind(slip.err, 0), 0u) << slipped.transcript.err;
    ASSERT_TRUE(slipped.reflection.read);
    EXPECT_NEAR(slipped.reflection.modulus, exact.reflection.modulus, 0.001);
  }
}

}  // namespace
