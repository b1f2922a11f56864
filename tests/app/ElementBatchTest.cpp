// The volume elements of a build assembled in batches on several threads:
// the system the program hands to an external solver is the same, byte for
// byte, on every thread count, and a failing element in the middle of a long
// element list ends the run as the element-by-element build ended it.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;

#ifdef QUENVAR_PYTHON3

// Writes `text` over the file.
void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The guide of make_waveguide.py with these arguments, on `threads`
// threads, at its first frequency only.
fs::path Guide(const std::string& name, const std::string& arguments, int threads)
{
  const fs::path folder = MakeFolder(name, {});
  if (RunGenerator("make_waveguide.py", arguments + " --threads 8", folder) != 0)
    throw std::runtime_error("make_waveguide.py " + arguments + " failed");
  std::string data = ReadFile(folder / "waveguide.dat");
  data = Replaced(data, "ProblemType = 8pr;", "ProblemType = " + std::to_string(threads) + "pr;");
  data = std::regex_replace(data, std::regex(R"(Sweep\(([0-9.]+), [0-9.]+,)"), "Sweep($1, $1,");
  Write(folder / "waveguide.dat", data);
  return folder;
}

// The matrix and right-hand side of the build on 1, 2, 4 and 8 threads, as
// the exchange files of the external solver hold them: more than 65,536
// equations, so that eight threads assemble, with the halves of the guide
// tied by contact pairs and by periodic pairs, whose transforms the
// element threads apply.
TEST(ElementBatch, SystemIsTheSameOnEveryThreadCount)
{
  for (const std::string split : {"contact", "first-pair"})
  {
    SCOPED_TRACE(split);
    std::map<int, std::string> systems;
    for (const int threads : {1, 2, 4, 8})
    {
      const fs::path folder = Guide("batch-" + split, "--boxes 8 6 60 --split " + split, threads);
      std::string solver = ReadFile(folder / "waveguide-5.dat");
      solver = Replaced(solver, "Quasi_Minimal_Residual(20000, 1000, 0.000000001)", "External_solver(1, 1, 0.1)");
      Write(folder / "waveguide-5.dat", solver);
      Write(folder / "waveguide-4.dat", "cat Matrix_A_int.bin Matrix_A_cmplx.bin Vector_b.bin > system.bin\n");
      const Transcript t = RunIn(folder, "waveguide");
      // The command solves nothing: the run fails after the build.
      EXPECT_EQ(t.status, 1) << t.err;
      systems[threads] = ReadFile(folder / "system.bin");
    }
    // Four bytes of column per entry; the values take sixteen.
    ASSERT_GT(systems[1].size(), std::size_t(65536) * 16);
    for (const int threads : {2, 4, 8})
      EXPECT_TRUE(systems[threads] == systems[1]) << threads << " threads give another system";
  }
}

// A material without permittivity on the middle element of 8,640, and after
// it, in the same batch, a flat element whose statement warns: the run
// stops at the failing element with its own statement named, and prints
// nothing of the statements after it, on one thread and on eight.
TEST(ElementBatch, FailingElementEndsTheRunAsTheSerialBuildDid)
{
  std::map<int, Transcript> runs;
  for (const int threads : {1, 8})
  {
    const fs::path folder = Guide("batch-error", "--boxes 8 6 30", threads);
    std::string nodes = ReadFile(folder / "waveguide.dat");
    nodes = Replaced(nodes, "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;\n",
                     "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;\n"
                     "PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = 0.0;\n"
                     "PROPERTIES[4].REAL_MAGNETIC_PERMEABILITY = 1.0;\n");
    const std::string last = "No[1953] = P(0.02286, 0.01016, 0.029999999999999995);\n";
    nodes = Replaced(nodes, last, last + "No[1954] = P(0.001, 0.0005, 0.0000001);\n");
    Write(folder / "waveguide.dat", nodes);

    std::vector<std::string> lines;
    {
      std::ifstream in(folder / "waveguide-1.dat");
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::vector<std::size_t> elements;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind("VE(", 0) == 0) elements.push_back(i);
    ASSERT_EQ(elements.size(), 8640u);
    const std::size_t middle = elements[elements.size() / 2];
    ASSERT_EQ(lines[middle], "VE(946, 947, 956, 1019, 1);");
    lines[middle] = "VE(946, 947, 956, 1019, 4);";
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(middle + 100), "VE(1, 2, 10, 1954, 1);");
    std::string elementFile;
    for (const std::string& line : lines) elementFile += line + "\n";
    Write(folder / "waveguide-1.dat", elementFile);

    runs[threads] = RunIn(folder, "waveguide");
    const Transcript& t = runs[threads];
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.err,
              "error: VolumeElement_2nd: the permittivity is zero or missing (REAL_ELECTRIC_PERMITTIVITY = 0, "
              "IMAG_ELECTRIC_PERMITTIVITY = 0, IHL_ELECTRIC_CONDUCTIVITY = 0)\n"
              "while executing :  VE(946, 947, 956, 1019, 4) of property id 4 in waveguide-1.dat, line " +
                  std::to_string(middle + 1) + "\n")
        << threads << " threads";
  }
  EXPECT_EQ(runs[8].out, runs[1].out);
}

#endif

}  // namespace
