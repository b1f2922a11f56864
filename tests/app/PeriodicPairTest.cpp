// Periodic sectors of the coaxial line written by examples/make_coax.py: the
// layouts the rotational pair ties give the answer of the quarter cut by
// magnetic planes on the same mesh, the layouts it cannot tie stop before
// the solve, and at an element order other than 2 the pairs are dropped
// with a word on standard error.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace
{

#ifdef QUENVAR_PYTHON3

using namespace apptest;

// The generator's files of a model (name -> content).
std::map<std::string, std::string> Generated(const std::string& name, const std::string& arguments)
{
  const fs::path folder = MakeFolder(name + "-written", {});
  std::map<std::string, std::string> files;
  if (RunGenerator("make_coax.py", arguments, folder) == 0)
    for (const char* file : {"coax.dat", "coax-1.dat", "coax-2.dat", "coax-5.dat", "coax-7.dat"})
      if (fs::exists(folder / file)) files[file] = ReadFile(folder / file);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return files;
}

struct Answer
{
  Transcript transcript;
  GraphRow reflection, transmission;
};

Answer RunSector(const std::string& name, const std::map<std::string, std::string>& files)
{
  Answer answer;
  answer.transcript = RunData(name, files, "coax");
  answer.reflection = ReadGraphRow(answer.transcript.folder / "S11.dat");
  answer.transmission = ReadGraphRow(answer.transcript.folder / "S12.dat");
  return answer;
}

// The sector's pair with the tolerance, both sides.
std::string WithTolerance(std::string text, const std::string& tolerance)
{
  for (const char* code : {"21", "22"})
    text = Replaced(text, std::string("COMPLEX_IBC = [") + code + ", 0.001]",
                    std::string("COMPLEX_IBC = [") + code + ", " + tolerance + "]");
  return text;
}

// The half line turned by -90 degrees about the axis, (x, y) -> (y, -x),
// its magnetic planes made a periodic pair: master x = 0, y > 0 (the plane
// that was y = 0, x < 0) and slave x = 0, y < 0. The coordinates are moved
// as text, so they stay exact.
std::map<std::string, std::string> TurnedHalfAsSector(std::map<std::string, std::string> files)
{
  std::istringstream in(files["coax.dat"]);
  std::ostringstream main;
  std::ostringstream pairs;
  pairs << "// The planes of the half line as a periodic pair.\n";
  std::map<int, double> xOf;
  std::string line;
  while (std::getline(in, line))
  {
    int id = 0;
    char x[64], y[64], z[64];
    int a = 0, b = 0, c = 0;
    if (std::sscanf(line.c_str(), "No[%d] = P(%63[^,], %63[^,], %63[^)]);", &id, x, y, z) == 4)
    {
      xOf[id] = std::stod(x);
      const std::string minusX = x[0] == '-' ? std::string(x + 1) : std::stod(x) == 0.0 ? "0.0" : "-" + std::string(x);
      main << "No[" << id << "] = P(" << y << ", " << minusX << ", " << z << ");\n";
    }
    else if (std::sscanf(line.c_str(), "PMC = Symmetry([%d, %d, %d]);", &a, &b, &c) == 3)
    {
      const bool slave = xOf[a] + xOf[b] + xOf[c] > 0.0;
      pairs << "PBC(" << a << ", " << b << ", " << c << ", 1, " << (slave ? 5 : 6) << ");\n";
    }
    else if (line == "ProblemType = CreateHONodes;")
      main << line << "\nProblemType = ImposePBC;\n";
    else if (line == "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;")
      main << line << "\nPROPERTIES[5].COMPLEX_IBC = [21, 0.001];\nPROPERTIES[6].COMPLEX_IBC = [22, 0.001];\n";
    else
      main << line << "\n";
  }
  files["coax.dat"] = main.str();
  files["coax-7.dat"] = pairs.str();
  return files;
}

// The model moved along its axis by dz: the nodes and the ports' centres
// (COMPLEX_IBC_2o = [y, z]), written with 17 digits.
std::map<std::string, std::string> MovedAlongTheAxis(std::map<std::string, std::string> files, double dz)
{
  std::istringstream in(files["coax.dat"]);
  std::ostringstream out;
  out << std::setprecision(17);
  std::string line;
  while (std::getline(in, line))
  {
    int id = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    char head[32];
    if (std::sscanf(line.c_str(), "No[%d] = P(%lf, %lf, %lf);", &id, &x, &y, &z) == 4)
      out << "No[" << id << "] = P(" << x << ", " << y << ", " << z + dz << ");\n";
    else if (std::sscanf(line.c_str(), "PROPERTIES[%31[0-9]].COMPLEX_IBC_2o = [%lf, %lf];", head, &y, &z) == 3)
      out << "PROPERTIES[" << head << "].COMPLEX_IBC_2o = [" << y << ", " << z + dz << "];\n";
    else
      out << line << "\n";
  }
  files["coax.dat"] = out.str();
  return files;
}

// A sector whose pair cannot tie its planes stops at the build start with
// the slave node, its image and its distance, and solves nothing. Without
// the check the 180-degree sector gave |S21| 0.16 and the swapped one 0.044
// with exit status 0, where the whole line on the same cells transmits 0.991.
// Moved 100 m along the axis it stops alike: the rounding of 2.5e-4 of the
// master side's largest coordinate once allowed 25 mm there.
TEST(PeriodicPairs, LayoutsThePairCannotTieStopBeforeTheSolve)
{
  struct Case
  {
    const char* name;
    std::map<std::string, std::string> files;
    const char* distance;
  };
  std::map<std::string, std::string> swapped = Generated("swapped", "--model sector --cells 2 8 4");
  swapped["coax.dat"] = Replaced(Replaced(Replaced(swapped["coax.dat"], "COMPLEX_IBC = [21,", "COMPLEX_IBC = [XX,"),
                                          "COMPLEX_IBC = [22,", "COMPLEX_IBC = [21,"),
                                 "COMPLEX_IBC = [XX,", "COMPLEX_IBC = [22,");
  const Case cases[] = {
      {"half-turned", TurnedHalfAsSector(Generated("half", "--model half --cells 2 8 4")),
       "lies 0.005 m off the master faces"},
      {"swapped", swapped, "lies 0.0035 m off the master faces"},
      {"swapped, 100 m out", MovedAlongTheAxis(swapped, 100.0), "lies 0.0035 m off the master faces"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.files.count("coax-7.dat"), 1u);
    const Answer a = RunSector(c.name, c.files);
    EXPECT_EQ(a.transcript.status, 1) << a.transcript.err;
    EXPECT_EQ(a.transcript.err.rfind("error: PBC: slave node ", 0), 0u) << a.transcript.err;
    for (const char* part : {c.distance, "its image at (y, z) = (", "a plane x = constant",
                             "half-plane x = 0, y >= 0"})
      EXPECT_NE(a.transcript.err.find(part), std::string::npos) << part << "\n" << a.transcript.err;
    EXPECT_EQ(a.transcript.out.find("Building linear system"), std::string::npos);
    EXPECT_EQ(a.transcript.sizes, "");
    EXPECT_EQ(a.transcript.files.count("S11.dat"), 0u);
  }
}

// Sectors the pair ties give the quarter's answer on the same mesh, quietly.
// A tolerance above 0.1 (node to node, right on a mesh whose planes are
// meshed alike) once took the wall nodes of the inner conductor for nodes on
// the axis where the wall meets the seam, since the tolerance times the
// line's length exceeded the inner radius: S11 -2.7 dB against the
// quarter's -23.4 dB.
TEST(PeriodicPairs, SectorsThePairTiesGiveTheQuartersAnswer)
{
  struct Case
  {
    const char* name;
    const char* tolerance;
  };
  const Case cases[] = {
      {"generated", "0.001"},
      {"node-to-node", "0.2"},
  };
  const std::string cells = " --cells 2 8 4";
  const Answer quarter = RunSector("quarter", Generated("quarter", "--model quarter" + cells));
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> files = Generated(c.name, "--model sector" + cells);
    files["coax.dat"] = WithTolerance(files["coax.dat"], c.tolerance);
    const Answer sector = RunSector(c.name, files);
    for (const Answer* a : {&sector, &quarter})
    {
      ASSERT_EQ(a->transcript.status, 0) << a->transcript.err;
      EXPECT_EQ(a->transcript.err, "");
      ASSERT_TRUE(a->reflection.read && a->transmission.read);
    }
    EXPECT_LT(quarter.reflection.decibels, -23.0);
    EXPECT_NEAR(sector.reflection.decibels, quarter.reflection.decibels, 0.1);
    EXPECT_NEAR(sector.transmission.modulus, quarter.transmission.modulus, 1e-4);
  }
}

// At order 1 the sector's pairs are dropped: the console says so at the
// build start, standard error once for the two frequencies of the sweep.
TEST(PeriodicPairs, OtherOrdersSayOnceThatThePairsAreNotApplied)
{
  std::map<std::string, std::string> files = Generated("order1", "--model sector --cells 2 8 4");
  std::string& main = files["coax.dat"];
  main = Replaced(main, "ProblemType = 2nd;", "ProblemType = 1st;");
  // Two frequencies, one gigahertz apart.
  const std::size_t at = main.find("SweepFrequency = Sweep(");
  ASSERT_NE(at, std::string::npos);
  double start = 0.0, end = 0.0, step = 0.0;
  ASSERT_EQ(std::sscanf(main.c_str() + at, "SweepFrequency = Sweep(%lf, %lf, %lf);", &start, &end, &step), 3);
  std::ostringstream sweep;
  sweep << std::fixed << std::setprecision(3) << "SweepFrequency = Sweep(" << start << ", "
        << start + 1.5 * step << ", " << step << ");";
  main.replace(at, main.find('\n', at) - at, sweep.str());
  const Answer a = RunSector("order1", files);
  ASSERT_EQ(a.transcript.status, 0) << a.transcript.err;
  EXPECT_EQ(Count(a.transcript.out, "WARNING: PBC condition is only implemented for 2nd order elements.\n"), 1u);
  // An order-1 line this coarse is also warned about as too coarse to answer right.
  EXPECT_EQ(WithoutLineCutOffWarnings(a.transcript.err),
            "warning: PBC: the periodic pairs of the 32 PBC faces are not applied at element order 1 "
            "(they need order 2): their faces are left without a condition\n");
  EXPECT_EQ(Count(a.transcript.sizes, "Linear system: "), 2u);
}

// A master node a little off its plane is named with its coordinates as a
// data file writes them (0.00005, not 5e-005, which the language does not
// read), both where its slave node is tied off its image and where it lies
// off the plane.
TEST(PeriodicPairs, MessagesWriteCoordinatesAsTheLanguageReadsThem)
{
  std::map<std::string, std::string> files = Generated("master-off", "--model sector --cells 1 4 2");
  files["coax.dat"] = Replaced(files["coax.dat"], "No[10] = P(0.0, 0.0035, 0.0);", "No[10] = P(0.00005, 0.0035, 0.0);");
  const Transcript t = RunData("master-off", files, "coax");
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(Count(t.err, "warning: PBC: slave node 2 at (0.0035, 0, 0) of key 1 is tied to master node 10 at "
                         "(0.00005, 0.0035, 0), "), 1u) << t.err;
  EXPECT_EQ(Count(t.err, "warning: PBC: master node 10 at (0.00005, 0.0035, 0) of key 1 lies "), 1u) << t.err;
}

#endif  // QUENVAR_PYTHON3

}  // namespace
