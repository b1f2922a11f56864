// End-to-end check of the shipped waveguide example: a straight empty WR-90
// section with a TE10 port at each end, run by the built program. A matched
// empty guide of length L reflects nothing and transmits S21 = e^(+j beta L),
// beta = sqrt(k0^2 - (pi/a)^2), in the e^(-jwt) convention of the program.

#include <gtest/gtest.h>

#include <elf.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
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

const double pi = 3.141592653589793;
const double speedOfLight = 1.0 / std::sqrt(1.1126500560510562e-17);
const double width = 0.02286;  // a of the example, metres
const double length = 0.03;    // L of the example, metres
const std::vector<double> frequencies = {9.0e9, 10.0e9, 11.0e9};

const fs::path examples = fs::path(QUENVAR_SOURCE_DIR) / "examples";
const std::vector<std::string> dataFiles = {"waveguide.dat", "waveguide-1.dat", "waveguide-2.dat",
                                            "waveguide-5.dat"};

// One row of an S-parameter graph file.
struct Row
{
  double frequency, decibels, modulus, phase;
};

struct Graph
{
  std::vector<std::string> header;
  std::vector<Row> rows;
};

Graph ReadGraph(const fs::path& path)
{
  Graph graph;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line))
  {
    if (!line.empty() && line[0] == '#')
    {
      graph.header.push_back(line);
      continue;
    }
    std::istringstream fields(line);
    Row row{};
    fields >> row.frequency >> row.decibels >> row.modulus >> row.phase;
    EXPECT_FALSE(fields.fail()) << path << ": " << line;
    graph.rows.push_back(row);
  }
  return graph;
}

std::vector<std::string> Header(const std::string& name)
{
  return {"# Graf: \"" + name + "\"", "#",
          "# X: \"Freq (Hz)\" Y: \"" + name + "(dB)\"   |Sij|   phase(rad)"};
}

double Beta(double frequency)
{
  const double k0 = 2.0 * pi * frequency / speedOfLight;
  const double kc = pi / width;
  return std::sqrt(k0 * k0 - kc * kc);
}

// Difference of two angles, brought into (-pi, pi].
double AngleDifference(double x, double y) { return std::arg(std::polar(1.0, x - y)); }

size_t Count(const std::string& text, const std::string& piece)
{
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

struct WaveguideRun
{
  Transcript transcript;
  Graph reflection;    // S11.dat, port 0
  Graph transmission;  // S12.dat, port 1
  std::string results;  // the decompressed results file
  bool resultsComplete = false;
};

WaveguideRun RunWaveguide(const fs::path& folder, const std::string& prefix = "")
{
  WaveguideRun run;
  run.transcript = RunIn(folder, "waveguide", prefix);
  run.reflection = ReadGraph(folder / "S11.dat");
  run.transmission = ReadGraph(folder / "S12.dat");
  run.resultsComplete = ResultsFileComplete(folder / "waveguide.velmor.res", &run.results);
  return run;
}

fs::path CopyOfExample(const std::string& name)
{
  std::map<std::string, std::string> files;
  for (const auto& file : dataFiles) files[file] = ReadFile(examples / file);
  return MakeFolder(name, files);
}

// The phase error of S21 against beta L at each frequency.
std::vector<double> PhaseErrors(const Graph& transmission)
{
  std::vector<double> errors;
  for (size_t i = 0; i < transmission.rows.size() && i < frequencies.size(); ++i)
    errors.push_back(AngleDifference(transmission.rows[i].phase, Beta(frequencies[i]) * length));
  return errors;
}

TEST(Waveguide, ExampleMatchesTheAnalyticSection)
{
  const WaveguideRun run = RunWaveguide(CopyOfExample("example"));
  const Transcript& t = run.transcript;
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(Count(t.out, "--------> CONVERGENCE ACHIEVED <--------"), 3u) << t.out;
  EXPECT_EQ(Count(t.out, "NO CONVERGENCE"), 0u);
  EXPECT_EQ(Count(t.out, "Reflection  (0): "), 3u);
  EXPECT_EQ(Count(t.out, "Transmision (1): "), 3u);
  EXPECT_NE(t.out.find("print vector rE\nprint vector iE\n\nQUENVAR analysis finished.\n"),
            std::string::npos);

  ASSERT_EQ(run.reflection.header, Header("S11"));
  ASSERT_EQ(run.transmission.header, Header("S12"));
  ASSERT_EQ(run.reflection.rows.size(), frequencies.size());
  ASSERT_EQ(run.transmission.rows.size(), frequencies.size());

  const std::vector<double> phaseErrors = PhaseErrors(run.transmission);
  for (size_t i = 0; i < frequencies.size(); ++i)
  {
    SCOPED_TRACE("f = " + std::to_string(frequencies[i]));
    const Row& s11 = run.reflection.rows[i];
    const Row& s21 = run.transmission.rows[i];
    EXPECT_NEAR(s11.frequency, frequencies[i], 1e-6 * frequencies[i]);
    EXPECT_NEAR(s21.frequency, frequencies[i], 1e-6 * frequencies[i]);
    // Matched ports on an empty guide: the reflection is discretisation noise
    // (about 2e-4 on this mesh) and the transmission is lossless.
    EXPECT_LT(s11.modulus, 1e-3);
    EXPECT_NEAR(s21.modulus, 1.0, 5e-4);
    EXPECT_NEAR(s11.modulus * s11.modulus + s21.modulus * s21.modulus, 1.0, 1e-3);
    EXPECT_NEAR(s21.decibels, 20.0 * std::log10(s21.modulus), 1e-6);
    // The phase lags beta L by 0.005 to 0.01 rad on this mesh; the opposite
    // sign convention would be off by 2 beta L, more than 1.4 rad here.
    EXPECT_LT(std::abs(phaseErrors[i]), 0.02) << "phase " << s21.phase;
  }

  EXPECT_TRUE(run.resultsComplete);
  EXPECT_NE(run.results.find("Result \"rE\""), std::string::npos);
  EXPECT_NE(run.results.find("Result \"iE\""), std::string::npos);

  // The report of 10 GHz that the examples' README shows.
  const std::string readme = ReadFile(examples / "README.md");
  const size_t from = readme.find("Frequency : 1e+10\n");
  ASSERT_NE(from, std::string::npos);
  const size_t to = readme.find("```", from);
  ASSERT_NE(to, std::string::npos);
  EXPECT_NE(t.out.find(readme.substr(from, to - from)), std::string::npos)
      << readme.substr(from, to - from);
}

// Exciting the guide from the other end (the port numbers of the two property
// sets swapped) gives the same reflection and transmission: the section is
// reciprocal and its mesh symmetric under the inversion through its centre.
// The transcript with its whole-second times masked.
std::string WithoutTimes(const std::string& out)
{
  return WithSecondsMasked(out);
}

// The ELF interpreter the program names (its PT_INTERP), empty if none.
std::string Interpreter(const fs::path& program)
{
  const std::string image = ReadFile(program);
  Elf64_Ehdr header;
  if (image.size() < sizeof header) return "";
  std::memcpy(&header, image.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    return "";
  for (int i = 0; i < header.e_phnum; ++i)
  {
    Elf64_Phdr segment;
    const size_t at = header.e_phoff + size_t(i) * header.e_phentsize;
    if (at + sizeof segment > image.size()) return "";
    std::memcpy(&segment, image.data() + at, sizeof segment);
    if (segment.p_type == PT_INTERP && segment.p_offset + segment.p_filesz <= image.size())
      return std::string(image.c_str() + segment.p_offset);
  }
  return "";
}

// Started by the ELF interpreter itself, as a tool that runs programs may
// start it, the program runs as it does when started directly.
TEST(Waveguide, StartedByTheLoaderRunsAsStartedDirectly)
{
  const std::string loader = Interpreter(fs::path(QUENVAR_BINARY_DIR) / "quenvar");
  if (loader.empty()) GTEST_SKIP() << "the program names no interpreter";
  const Transcript plain = RunIn(CopyOfExample("direct"), "waveguide");
  const Transcript loaded = RunIn(CopyOfExample("loader"), "waveguide", "'" + loader + "'");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(loaded.status, 0) << loaded.err;
  EXPECT_EQ(WithoutTimes(loaded.out), WithoutTimes(plain.out));
  EXPECT_EQ(loaded.sizes, plain.sizes);
}

// A system too small to share (the example's 1,411 equations) runs on one
// thread whatever the thread count: eight threads give the transcript and
// the graph files of one, to the last digit.
TEST(Waveguide, SmallSystemOnEightThreadsGivesTheResultsOfOne)
{
  std::map<std::string, std::string> files;
  for (const auto& file : dataFiles) files[file] = ReadFile(examples / file);
  const std::string build = "ProblemType = Build;\n";
  const size_t at = files["waveguide.dat"].find(build);
  ASSERT_NE(at, std::string::npos);
  const WaveguideRun one = RunWaveguide(MakeFolder("one", files));
  files["waveguide.dat"].insert(at, "ProblemType = 8pr;\n");
  const WaveguideRun eight = RunWaveguide(MakeFolder("eight", files));
  ASSERT_EQ(eight.transcript.status, 0) << eight.transcript.err;
  EXPECT_EQ(Count(eight.transcript.sizes, "Linear system: 1411 equations, 1 thread of the 8 asked "
                                          "for (at most one per 8192 equations).\n"),
            3u);
  EXPECT_EQ(WithoutTimes(eight.transcript.out), WithoutTimes(one.transcript.out));
  EXPECT_EQ(ReadFile(eight.transcript.folder / "S11.dat"), ReadFile(one.transcript.folder / "S11.dat"));
  EXPECT_EQ(ReadFile(eight.transcript.folder / "S12.dat"), ReadFile(one.transcript.folder / "S12.dat"));
}

TEST(Waveguide, ExcitationFromTheOtherEndIsReciprocal)
{
  const fs::path folder = CopyOfExample("reversed");
  ExciteTheOtherEnd(folder);

  const WaveguideRun reversed = RunWaveguide(folder);
  const WaveguideRun forward = RunWaveguide(CopyOfExample("forward"));
  ASSERT_EQ(reversed.transcript.status, 0);
  ASSERT_EQ(reversed.transmission.rows.size(), frequencies.size());
  ASSERT_EQ(forward.transmission.rows.size(), frequencies.size());
  for (size_t i = 0; i < frequencies.size(); ++i)
  {
    EXPECT_NEAR(reversed.transmission.rows[i].modulus, forward.transmission.rows[i].modulus, 1e-6);
    const double turn =
        AngleDifference(reversed.transmission.rows[i].phase, forward.transmission.rows[i].phase);
    EXPECT_NEAR(turn, 0.0, 1e-6);
    EXPECT_NEAR(reversed.reflection.rows[i].modulus, forward.reflection.rows[i].modulus, 1e-6);
  }
}

#ifdef QUENVAR_PYTHON3

int RunScript(const fs::path& folder, const std::string& arguments)
{
  return RunGenerator("make_waveguide.py", arguments, folder);
}

TEST(Waveguide, ScriptReproducesTheExample)
{
  const fs::path folder = MakeFolder("generated", {});
  ASSERT_EQ(RunScript(folder, ""), 0);
  for (const auto& file : dataFiles)
    EXPECT_TRUE(ReadFile(folder / file) == ReadFile(examples / file))
        << file << " differs from what make_waveguide.py writes";
}

// Meshers do not promise a consistent orientation of boundary faces: one
// triangle of the broad wall written in the other vertex order gives the
// consistent mesh's answer at orders 1 and 2. When the wall rules compared
// signed face normals, order 1 reflected -4.3 dB (against -29 dB) and order
// 2 stopped on normals that cancel.
TEST(Waveguide, ReversedWallTriangleGivesTheConsistentAnswer)
{
  // The triangles of the walls x = 0 and x = a come first (32 each on the
  // 4 x 2 x 8 grid); number 85 lies inside the broad wall y = 0.
  for (const char* order : {"1", "2"})
  {
    SCOPED_TRACE(order);
    const fs::path consistentFolder = MakeFolder("consistent", {});
    const fs::path reversedFolder = MakeFolder("reversed", {});
    ASSERT_EQ(RunScript(consistentFolder, std::string("--order ") + order), 0);
    ASSERT_EQ(RunScript(reversedFolder, std::string("--order ") + order + " --reverse-wall 85"), 0);
    const WaveguideRun consistent = RunWaveguide(consistentFolder);
    const WaveguideRun reversed = RunWaveguide(reversedFolder);
    ASSERT_EQ(reversed.transcript.status, 0) << reversed.transcript.err;
    ASSERT_EQ(consistent.reflection.rows.size(), frequencies.size());
    ASSERT_EQ(reversed.reflection.rows.size(), frequencies.size());
    ASSERT_EQ(reversed.transmission.rows.size(), frequencies.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
    {
      const Row& a = consistent.reflection.rows[i];
      const Row& b = reversed.reflection.rows[i];
      const Row& c = consistent.transmission.rows[i];
      const Row& d = reversed.transmission.rows[i];
      EXPECT_LT(std::abs(std::polar(a.modulus, a.phase) - std::polar(b.modulus, b.phase)), 1e-7);
      EXPECT_LT(std::abs(std::polar(c.modulus, c.phase) - std::polar(d.modulus, d.phase)), 1e-7);
    }
    std::error_code ignored;
    for (const fs::path& folder : {consistentFolder, reversedFolder})
    {
      fs::remove_all(folder, ignored);
      for (const char* suffix : {".out", ".err"}) fs::remove(folder.string() + suffix, ignored);
    }
  }
}

// Halving the mesh size of the quadratic elements makes the phase error of
// the transmission shrink about sixteen-fold (the dispersion error of
// second-order elements goes as h^4) and the spurious reflection fall too.
TEST(Waveguide, RefinedMeshConverges)
{
  const fs::path coarseFolder = MakeFolder("coarse", {});
  const fs::path fineFolder = MakeFolder("fine", {});
  ASSERT_EQ(RunScript(coarseFolder, ""), 0);
  ASSERT_EQ(RunScript(fineFolder, "--boxes 8 4 16"), 0);
  const WaveguideRun coarse = RunWaveguide(coarseFolder);
  const WaveguideRun fine = RunWaveguide(fineFolder);
  ASSERT_EQ(fine.transcript.status, 0);
  ASSERT_EQ(coarse.transmission.rows.size(), frequencies.size());
  ASSERT_EQ(fine.transmission.rows.size(), frequencies.size());
  ASSERT_EQ(fine.reflection.rows.size(), frequencies.size());

  const std::vector<double> coarseErrors = PhaseErrors(coarse.transmission);
  const std::vector<double> fineErrors = PhaseErrors(fine.transmission);
  for (size_t i = 0; i < frequencies.size(); ++i)
  {
    SCOPED_TRACE("f = " + std::to_string(frequencies[i]));
    EXPECT_LT(std::abs(fineErrors[i]), std::abs(coarseErrors[i]) / 8.0);
    EXPECT_LT(std::abs(fineErrors[i]), 1e-3);
    EXPECT_LT(fine.reflection.rows[i].modulus, 1e-4);
    EXPECT_NEAR(fine.transmission.rows[i].modulus, 1.0, 1e-5);
  }
}

// The program on one and on four threads, on a guide of more than 32768
// unknowns so that the solve runs in its internal order over a sweep of
// three steps: the same scattering parameters up to the solver's tolerance,
// and the right ones.
TEST(Waveguide, SeveralThreadsGiveTheResultsOfOne)
{
  std::map<int, WaveguideRun> runs;
  for (const int threads : {1, 4})
  {
    const fs::path folder = MakeFolder("threads", {});
    ASSERT_EQ(RunScript(folder, "--boxes 8 6 30 --threads " + std::to_string(threads)), 0);
    runs[threads] = RunWaveguide(folder);
    const Transcript& t = runs[threads].transcript;
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(Count(t.out, "--------> CONVERGENCE ACHIEVED <--------"), 3u);
    const size_t size = t.out.find("Problem size   : ");
    ASSERT_NE(size, std::string::npos);
    EXPECT_GE(std::stoul(t.out.substr(size + 17)), 32768u);
    ASSERT_EQ(runs[threads].reflection.rows.size(), frequencies.size());
    ASSERT_EQ(runs[threads].transmission.rows.size(), frequencies.size());
  }
  const std::vector<double> phaseErrors = PhaseErrors(runs[4].transmission);
  for (size_t i = 0; i < frequencies.size(); ++i)
  {
    SCOPED_TRACE("f = " + std::to_string(frequencies[i]));
    const Row& s11 = runs[4].reflection.rows[i];
    const Row& s21 = runs[4].transmission.rows[i];
    EXPECT_NEAR(s11.modulus, runs[1].reflection.rows[i].modulus, 1e-7);
    EXPECT_NEAR(s21.modulus, runs[1].transmission.rows[i].modulus, 1e-7);
    EXPECT_NEAR(s21.phase, runs[1].transmission.rows[i].phase, 1e-7);
    EXPECT_LT(s11.modulus, 1e-3);
    EXPECT_NEAR(s21.modulus, 1.0, 1e-4);
    EXPECT_LT(std::abs(phaseErrors[i]), 2e-3);
  }
}

// A guide of 17,591 equations at 2pr: the stderr line names the threads the
// solve starts on, the user's OpenMP wait setting takes the threads asked
// for, and one core (whatever the wait setting) or a thread that cannot
// start leave one. The answers
// are the same to the last digit on one thread as on two.
TEST(Waveguide, ThreadsLineNamesTheThreadsUsed)
{
  struct Case
  {
    std::string prefix;
    std::string line;     // each step's
    std::string warning;  // in standard error, or empty
  };
  const std::string unset = "env -u OMP_WAIT_POLICY -u GOMP_SPINCOUNT ";
  const Case cases[] = {
      {unset + "OMP_WAIT_POLICY=passive", "2 threads.", ""},
      {unset + "GOMP_SPINCOUNT=10k", "2 threads.", ""},
      {"taskset -c 0 " + unset, "1 thread of the 2 asked for (the process may run on 1 core).", ""},
      {"taskset -c 0 " + unset + "OMP_WAIT_POLICY=active",
       "1 thread of the 2 asked for (the process may run on 1 core).", ""},
      {"taskset -c 0 " + unset + "GOMP_SPINCOUNT=infinite",
       "1 thread of the 2 asked for (the process may run on 1 core).", ""},
      {unset + "OMP_WAIT_POLICY=passive OMP_STACKSIZE=1000000G",
       "1 thread of the 2 asked for (no more threads could be started).",
       "warning: only 1 of the 2 threads asked for could be started ("},
  };
  const fs::path two = MakeFolder("two-threads", {});
  ASSERT_EQ(RunScript(two, "--boxes 8 4 24 --threads 2"), 0);
  std::string reference, s11, s12;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.prefix);
    const WaveguideRun run = RunWaveguide(two, c.prefix);
    const Transcript& t = run.transcript;
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(Count(t.sizes, "Linear system: 17591 equations, " + c.line + "\n"), 3u) << t.sizes;
    if (c.warning.empty())
      EXPECT_EQ(t.err, "");
    else
      EXPECT_EQ(t.err.rfind(c.warning, 0), 0u) << t.err;
    if (reference.empty())
    {
      reference = WithoutTimes(t.out);
      s11 = ReadFile(two / "S11.dat");
      s12 = ReadFile(two / "S12.dat");
    }
    EXPECT_EQ(WithoutTimes(t.out), reference);
    EXPECT_EQ(ReadFile(two / "S11.dat"), s11);
    EXPECT_EQ(ReadFile(two / "S12.dat"), s12);
  }
}

#endif

}  // namespace
