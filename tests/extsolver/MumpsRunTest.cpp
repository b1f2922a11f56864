// quenvar solving through quenvar-mumps on two ranks, named in <name>-4.dat:
// the shipped example's sweep and an E-plane step give the scattering
// parameters of the internal solver.

#include <gtest/gtest.h>

#include <complex>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;
namespace fs = std::filesystem;

const char* const kCommand = "'" QUENVAR_MPIEXEC "' --oversubscribe -np 2 '" QUENVAR_MUMPS_PROGRAM "'\n";

// The rows of a scattering-parameter graph file as complex numbers.
std::vector<std::complex<double> > Parameters(const fs::path& path)
{
  std::vector<std::complex<double> > s;
  for (const std::vector<double>& row : GraphRows(path))
    if (row.size() >= 4) s.push_back(std::polar(row[2], row[3]));
  return s;
}

// The data set of `files`, whose solver file is `solverFile`, solved by the
// internal solver and through quenvar-mumps: the same S11 and S21 at every
// frequency, to the six digits of the graph files, and every step solved by
// the external program.
void ExpectSameAnswers(std::map<std::string, std::string> files, const std::string& name,
                       const std::string& solverFile, const std::string& internal, int steps)
{
  const Transcript inside = RunData("internal", files, name);
  ASSERT_EQ(inside.status, 0) << inside.err;
  files[solverFile] = Replaced(files[solverFile], internal, "External_solver(1, 1, 0.1)");
  files[name + "-4.dat"] = kCommand;
  const Transcript outside = RunData("mumps", files, name);
  ASSERT_EQ(outside.status, 0) << outside.err;
  EXPECT_EQ(Count(outside.out, "QUENVAR finish, solving with an external solver..."), static_cast<std::size_t>(steps));
  EXPECT_EQ(Count(outside.out, "\nSolved. \n"), static_cast<std::size_t>(steps)) << outside.out;
  EXPECT_EQ(Count(outside.out, "quenvar-mumps: MUMPS 5"), static_cast<std::size_t>(steps));
  for (const char* graph : {"S11.dat", "S12.dat"})
  {
    SCOPED_TRACE(graph);
    const std::vector<std::complex<double> > a = Parameters(inside.folder / graph);
    const std::vector<std::complex<double> > b = Parameters(outside.folder / graph);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(steps));
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(std::abs(a[k] - b[k]), 0.0, 1e-5) << k;
  }
}

TEST(MumpsRun, ShippedExampleSweep)
{
  ExpectSameAnswers(ShippedWaveguide(), "waveguide", "waveguide-5.dat",
                    "Quasi_Minimal_Residual(20000, 1000, 0.000000001)", 3);
}

#ifdef QUENVAR_PYTHON3
// The coarse E-plane step with singular nodes on its re-entrant edge: the
// system the iterative solver needs most iterations for.
TEST(MumpsRun, EPlaneStep)
{
  const fs::path folder = UniqueFolder("step");
  ASSERT_EQ(RunGenerator("make_discontinuity.py", "--kind step --cells 4 --singular 2", folder), 0);
  std::map<std::string, std::string> files;
  for (const char* file : {"guide.dat", "guide-1.dat", "guide-2.dat", "guide-5.dat"})
    files[file] = ReadFile(folder / file);
  ExpectSameAnswers(files, "guide", "guide-5.dat", "Quasi_Minimal_Residual(60000, 5000, 0.000000001)", 1);
}
#endif

}  // namespace
