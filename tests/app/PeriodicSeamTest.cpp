// A rotational periodic pair whose two sides are meshed unlike each other:
// a 90-degree sector of the matched coaxial line meshed by gmsh, the plane
// y = 0 at half the size of the plane x = 0 (tests/data/
// coax_sector_unlike_seams, written by examples/make_coax_gmsh.py). Tied by
// the periodic pair, the sector is the whole line; with magnetic walls on
// both planes, the same mesh is the quarter of the whole line cut by its
// symmetry planes. Both must give the matched line's answer.

#include <gtest/gtest.h>

#include <cmath>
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

// Runs the fixture with the given main file as coax.dat.
Answer RunSector(const std::string& name, const std::string& mainFile)
{
  const fs::path data = fs::path(QUENVAR_TEST_DATA) / "coax_sector_unlike_seams";
  std::map<std::string, std::string> files;
  files["coax.dat"] = ReadFile(data / mainFile);
  for (const char* side : {"coax-1.dat", "coax-2.dat", "coax-5.dat", "coax-7.dat"})
    files[side] = ReadFile(data / side);
  Answer answer;
  answer.transcript = RunData(name, files, "coax");
  answer.reflection = ReadGraphRow(answer.transcript.folder / "S11.dat");
  answer.transmission = ReadGraphRow(answer.transcript.folder / "S12.dat");
  return answer;
}

// The wall nodes of the seam see the faces of the other side where they
// lie, on a node or inside a face, so the sector gives the quarter's answer
// on the same mesh: -20.4 dB against -20.8 dB of reflection, the phase of
// the transmission 0.33 degrees apart. When only the nodes that coincide
// with a node of the other side saw its faces, the normals at the seam were
// up to 15 degrees off the radial and the sector reflected most of the wave
// (S11 -0.63 dB, |S21| 0.34) with exit status 0.
TEST(PeriodicSeam, UnlikeMeshedSidesGiveTheQuarterAnswer)
{
  const Answer sector = RunSector("sector", "coax-sector.dat");
  const Answer quarter = RunSector("quarter", "coax-quarter.dat");
  for (const Answer* a : {&sector, &quarter})
  {
    ASSERT_EQ(a->transcript.status, 0) << a->transcript.err;
    EXPECT_EQ(a->transcript.err, "");
    ASSERT_TRUE(a->reflection.read && a->transmission.read);
  }
  // The quarter is the matched line on this mesh.
  EXPECT_LT(quarter.reflection.decibels, -19.0);
  EXPECT_NEAR(quarter.transmission.modulus, 1.0, 0.01);
  EXPECT_NEAR(sector.reflection.decibels, quarter.reflection.decibels, 1.0);
  EXPECT_NEAR(sector.transmission.modulus, quarter.transmission.modulus, 0.002);
  EXPECT_LT(std::abs(std::remainder(sector.transmission.phase - quarter.transmission.phase, 2.0 * pi)),
            0.5 * pi / 180.0);
}

}  // namespace
