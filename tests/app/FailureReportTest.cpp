// Runs of the built program that fail part-way or on bad input. Each must end
// with a non-zero status, say on standard error what went wrong (naming the
// file, node, face or frequency), and leave no graph rows that pass for
// results. The cases edit the shipped waveguide data set (three frequencies,
// 9, 10 and 11 GHz) or bring a data file of their own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

typedef std::map<std::string, std::string> Files;

const fs::path examples = fs::path(QUENVAR_SOURCE_DIR) / "examples";

const std::string sweepLine =
    "SweepFrequency = Sweep(56548667764.61628, 72256631032.56525, 6283185307.179586);";
const std::string solverLine =
    "LinearSolver Diagonal = Quasi_Minimal_Residual(20000, 1000, 0.000000001);";
const std::string buildLine = "ProblemType = Build;";

// The waveguide solved by the command of waveguide-4.dat, here a shell
// script of the case.
Files ExternalSolver(const std::string& script)
{
  Files files = ShippedWaveguide();
  files["waveguide-5.dat"] = Replaced(files["waveguide-5.dat"], solverLine,
                                      "LinearSolver Diagonal = External_solver(1, 1, 0.1);");
  files["waveguide-4.dat"] = "sh\nsolver.sh\n";
  files["solver.sh"] = script;
  return files;
}

// Every script notes its call, so that a case can tell that the command ran.
const std::string noteCall = "echo call >> calls.txt\n";

// A solver that "solves" with x = 1 (finite, non-zero port parameters)
// except at its second call, where it fails.
const std::string failsSecondCall = noteCall +
                                    "[ \"$(wc -l < calls.txt)\" -eq 2 ] && exit 3\n"
                                    "n=$(( $(wc -c < Vector_b.bin) / 16 ))\n"
                                    "i=0\n"
                                    "while [ $i -lt $n ]; do echo 1 0; i=$((i + 1)); done > Vector_x.dat\n"
                                    "echo 1 > IsSolved.dat\n";

// A solver like the one above that, at its second call, reports success but
// leaves the given solution text (a non-number, or a FIFO made by the
// command) in Vector_x.dat.
std::string BadSolutionAtSecondCall(const std::string& solution)
{
  std::string script = failsSecondCall;
  const std::string fail = "[ \"$(wc -l < calls.txt)\" -eq 2 ] && exit 3\n";
  return Replaced(script, fail,
                  "if [ \"$(wc -l < calls.txt)\" -eq 2 ]; then rm -f Vector_x.dat; " + solution +
                      "; echo 1 > IsSolved.dat; exit 0; fi\n");
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The frequencies of the rows of a graph file (lines not starting with #).
std::vector<double> RowFrequencies(const fs::path& path)
{
  std::vector<double> frequencies;
  for (const std::string& line : Lines(ReadFile(path)))
  {
    if (line.empty() || line[0] == '#') continue;
    frequencies.push_back(std::stod(line));
  }
  return frequencies;
}

// Both port graph files of the run hold their header and rows at exactly
// these frequencies. A run that failed leaves them under their partial names
// only.
void ExpectRows(const Transcript& t, const std::vector<double>& frequencies)
{
  const bool failed = t.status != 0;
  for (const std::string graph : {"S11", "S12"})
  {
    const std::string name = graph + (failed ? ".dat.partial" : ".dat");
    if (failed)
    {
      EXPECT_FALSE(t.files.count(graph + ".dat")) << graph;
    }
    ASSERT_TRUE(fs::exists(t.folder / name)) << name;
    const std::vector<std::string> lines = Lines(ReadFile(t.folder / name));
    ASSERT_GE(lines.size(), 3u) << name;
    EXPECT_EQ(lines[0], "# Graf: \"" + graph + "\"");
    EXPECT_EQ(RowFrequencies(t.folder / name), frequencies) << name;
  }
}

struct Case
{
  std::string name;
  Files files;
  std::string argument;
  std::string prefix;                              // before the program on the command line
  std::function<void(const fs::path&)> prepare;    // more setup in the folder
  int status;
  std::vector<std::string> err;                    // texts standard error holds
  std::vector<std::string> out;                    // texts standard output holds
  std::function<void(const Transcript&)> check;    // what is on disk afterwards
};

void Link(const fs::path& folder, const char* name, const char* target)
{
  fs::create_symlink(target, folder / name);
}

std::vector<Case> Cases()
{
  std::vector<Case> cases;
  const std::string finished = "QUENVAR analysis finished.";
  const std::string checkMaterials = "!!!!!!!!!!!! Check materials !!!!!!!!!!!!!";
  const std::string noResults = "No results at this frequency: the solve failed (";

  cases.push_back({"the unchanged waveguide succeeds", ShippedWaveguide(), "waveguide", "", nullptr, 0, {},
                   {finished},
                   [](const Transcript& t) {
                     EXPECT_EQ(t.err, "");
                     ExpectRows(t, {9e9, 1e10, 1.1e10});
                   }});

  {
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] =
        Replaced(files["waveguide-5.dat"], solverLine,
                 "LinearSolver Diagonal = Quasi_Minimal_Residual(1, 1, 0.000000001);");
    cases.push_back({"no convergence at any frequency", files, "waveguide", "", nullptr, 1,
                     {"error: no results at 3 frequencies: 9e+09 Hz, 1e+10 Hz, 1.1e+10 Hz (no convergence)"},
                     {"!!!!!!!!!!! NO CONVERGENCE !!!!!!!!!!!", noResults + "no convergence).", finished},
                     [](const Transcript& t) {
                       // The sweep went on to its end, reporting no parameters.
                       EXPECT_EQ(Count(t.out, "Building linear system..."), 4u);
                       EXPECT_EQ(Count(t.out, "Reflection  ("), 0u);
                       ExpectRows(t, {});
                     }});
  }

  {
    // One frequency without a sweep: the option word Project reports at once.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine + "\n" + buildLine,
                                      "ProblemFrequency = 56548667764.61628;\n" + buildLine +
                                          "\nProblemType = Project;");
    files["waveguide-5.dat"] =
        Replaced(files["waveguide-5.dat"], solverLine,
                 "LinearSolver Diagonal = Quasi_Minimal_Residual(1, 1, 0.000000001);");
    cases.push_back({"no convergence at a single frequency", files, "waveguide", "", nullptr, 1,
                     {"error: no results at 1 frequency: 9e+09 Hz (no convergence)"},
                     {noResults + "no convergence).", finished},
                     [](const Transcript& t) {
                       EXPECT_EQ(Count(t.out, "Reflection  ("), 0u);
                       EXPECT_FALSE(fs::exists(t.folder / "S11.dat"));
                     }});
  }

  cases.push_back({"external solver exits with a failure status", ExternalSolver(noteCall + "exit 3\n"),
                   "waveguide", "", nullptr, 1,
                   {"error: the external solver command exited with status 3; the solution is not read",
                    "error: no results at 3 frequencies: 9e+09 Hz, 1e+10 Hz, 1.1e+10 Hz (external solver failed)"},
                   {"QUENVAR finish, solving with an external solver...", noResults + "external solver failed).",
                    finished},
                   [](const Transcript& t) {
                     // The command of waveguide-4.dat ran at every frequency.
                     EXPECT_EQ(Lines(ReadFile(t.folder / "calls.txt")).size(), 3u);
                     EXPECT_EQ(ReadFile(t.folder / "IsSolved.dat"), "0\n");
                     ExpectRows(t, {});
                   }});

  {
    Files files = ExternalSolver("");
    files["waveguide-4.dat"] = "no-such-solver-program-of-the-test\n";
    cases.push_back({"external solver that does not exist", files, "waveguide", "", nullptr, 1,
                     {"error: the external solver command exited with status 127",
                      "(external solver failed)"},
                     {finished}, [](const Transcript& t) { ExpectRows(t, {}); }});
  }

  cases.push_back({"external solver that reports no success", ExternalSolver(noteCall), "waveguide", "",
                   nullptr, 1,
                   {"error: the external solver did not write 1 to IsSolved.dat; the solution is not read",
                    "(external solver failed)"},
                   {finished}, [](const Transcript& t) { ExpectRows(t, {}); }});

  cases.push_back({"exchange files that cannot be written", ExternalSolver(noteCall), "waveguide", "",
                   [](const fs::path& folder) { fs::create_directory(folder / "Matrix_A_int.bin"); }, 1,
                   {"error: could not create Matrix_A_int.bin",
                    "error: the exchange files could not be written; the external solver is not run",
                    "(external solver failed)"},
                   {finished},
                   [](const Transcript& t) {
                     EXPECT_FALSE(fs::exists(t.folder / "calls.txt"));
                     ExpectRows(t, {});
                   }});

  cases.push_back({"external solver command file that is /dev/zero", ExternalSolver(noteCall), "waveguide",
                   "timeout 60",
                   [](const fs::path& folder) {
                     fs::remove(folder / "waveguide-4.dat");
                     Link(folder, "waveguide-4.dat", "/dev/zero");
                   },
                   1,
                   {"warning: waveguide-4.dat is not a regular file; the external solver command is empty",
                    "error: no external solver command; the external solver is not run",
                    "(external solver failed)"},
                   {finished}, [](const Transcript& t) { ExpectRows(t, {}); }});

  {
    // vector_Xo.dat is a snapshot, not a result: a warning, and the run ends well.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], buildLine, "ProblemType = FSWRIF;\n" + buildLine);
    cases.push_back({"vector_Xo.dat that cannot be written", files, "waveguide", "",
                     [](const fs::path& folder) { fs::create_directory(folder / "vector_Xo.dat"); }, 0,
                     {"warning: could not write vector_Xo.dat: Is a directory; the solution is not saved "
                      "there (the run goes on)"},
                     {finished}, [](const Transcript& t) { ExpectRows(t, {9e9, 1e10, 1.1e10}); }});
  }

  // A solution that cannot be used fails its frequency only.
  for (const auto& [name, solution, warning] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"a non-number", "echo 0 zero > Vector_x.dat", "warning: Vector_x.dat: 'zero' is not a number"},
           {"a FIFO", "mkfifo Vector_x.dat", "warning: Vector_x.dat is not a regular file"}})
    cases.push_back({"external solver that leaves " + name + " in Vector_x.dat at one frequency",
                     ExternalSolver(BadSolutionAtSecondCall(solution)), "waveguide", "timeout 60", nullptr, 1,
                     {warning, " at 1 frequency: 1e+10 Hz (external solver failed)"},
                     {finished},
                     [](const Transcript& t) {
                       EXPECT_EQ(Count(t.out, "Reflection  ("), 2u);
                       ExpectRows(t, {9e9, 1.1e10});
                     }});

  cases.push_back({"external solver that fails at one frequency only", ExternalSolver(failsSecondCall),
                   "waveguide", "",
                   [](const fs::path& folder) { std::ofstream(folder / "S11.dat") << "last good run\n"; }, 1,
                   {"error: the external solver command exited with status 3",
                    "error: no results at 1 frequency: 1e+10 Hz (external solver failed); their "
                    "results are not reported and the graph files have no rows for them"},
                   {finished},
                   [noResults](const Transcript& t) {
                     // The good steps report and keep their rows; the graph
                     // file of the last good run stays as it was.
                     EXPECT_EQ(Count(t.out, "Reflection  ("), 2u);
                     EXPECT_EQ(Count(t.out, noResults), 1u);
                     EXPECT_EQ(ReadFile(t.folder / "S11.dat"), "last good run\n");
                     Transcript without = t;
                     without.files.erase("S11.dat");
                     ExpectRows(without, {9e9, 1.1e10});
                   }});

  {
    Files files = ShippedWaveguide();
    files["waveguide-2.dat"] += "RWP(1, 2, 3, 2);\n";  // nodes 1, 2, 3 lie on one line
    cases.push_back({"port element on a face of zero area", files, "waveguide", "", nullptr, 1,
                     {"error: RWP: the face of nodes 1, 2, 3 has zero area"}, {checkMaterials}, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] += "PRWP(1, 2, 3, 2);\n";
    cases.push_back({"port projection on a face of zero area", files, "waveguide", "", nullptr, 1,
                     {"error: PRWP: the face of nodes 1, 2, 3 has zero area"}, {checkMaterials}, nullptr});
  }


  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], "ElementsGroup = Guide;", "");
    cases.push_back({"no ElementsGroup", files, "waveguide", "", nullptr, 1,
                     {"error: an element is assembled before its equations are numbered: an "
                      "ElementsGroup statement must start the build before the elements"},
                     {checkMaterials}, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine + "\n" + buildLine,
                                      "ProblemFrequency = 56548667764.61628;\n" + buildLine + "\n" + buildLine);
    cases.push_back({"Build twice", files, "waveguide", "", nullptr, 1,
                     {"error: an element is assembled into a linear system that a solve has already "
                      "released",
                      "is Build run twice, or from one of its own side files?"},
                     {checkMaterials}, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] += buildLine + "\n";
    cases.push_back({"Build inside a side file of Build", files, "waveguide", "", nullptr, 1,
                     {"a solve has already released", "is Build run twice, or from one of its own side files?"},
                     {checkMaterials}, nullptr});
  }

  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], "No[2] = P(0.005715, 0.0, 0.0);",
                                      "No[2] = P(0.005715, 0.0, 1" + std::string(400, '0') + ".0);");
    cases.push_back({"infinite coordinate", files, "waveguide", "", nullptr, 1,
                     {"error: node 2: the coordinate z = inf is not a finite number"}, {checkMaterials},
                     nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] =
        Replaced(files["waveguide.dat"], sweepLine, "ProblemFrequency = -56548667764.61628;");
    cases.push_back({"negative frequency", files, "waveguide", "", nullptr, 1,
                     {"error: ProblemFrequency: the angular frequency -5.65487e+010 rad/s is not a usable "
                      "frequency"},
                     {checkMaterials}, nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine,
                                      "SweepFrequency = Sweep(-1.0, 72256631032.56525, 6283185307.179586);");
    cases.push_back({"negative sweep start", files, "waveguide", "", nullptr, 1,
                     {"error: SweepFrequency: the start angular frequency -1 rad/s is not a usable "
                      "frequency"},
                     {checkMaterials}, nullptr});
  }

  {
    // The solve moved after the port projections: they would take the field
    // of the previous frequency (zero at the first, R = 1 and T = 0).
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] = Replaced(files["waveguide-5.dat"], "Field.Solve(System);\n", "") +
                               "Field.Solve(System);\n";
    cases.push_back({"port projections before the solve", files, "waveguide", "", nullptr, 1,
                     {"error: no results at 3 frequencies: 9e+09 Hz, 1e+10 Hz, 1.1e+10 Hz (the PRWP statements "
                      "come before the Field.Solve(System); statement: the port projections and integrals of a "
                      "step must follow its solve)"},
                     {"No results at this frequency: the PRWP statements come before the Field.Solve(System); "
                      "statement",
                      finished},
                     [](const Transcript& t) {
                       EXPECT_EQ(Count(t.out, "Reflection  ("), 0u);
                       EXPECT_EQ(Count(t.out, "inf dB"), 0u);
                       ExpectRows(t, {});
                     }});
  }
  {
    // A solution of zeros reaches no port: S11 = -1 and S21 = 0 (-inf dB)
    // would pass for a result.
    const std::string zeros = "n=$(( $(wc -c < Vector_b.bin) / 16 ))\ni=0\n"
                              "while [ $i -lt $n ]; do echo 0 0; i=$((i + 1)); done > Vector_x.dat\n"
                              "echo 1 > IsSolved.dat\n";
    cases.push_back({"external solver that returns zeros", ExternalSolver(noteCall + zeros), "waveguide", "",
                     nullptr, 1,
                     {"error: no results at 3 frequencies: 9e+09 Hz, 1e+10 Hz, 1.1e+10 Hz (port 0: the projection "
                      "of the field is zero: no solved field reaches its projection faces)"},
                     {finished},
                     [](const Transcript& t) {
                       EXPECT_EQ(Count(t.out, "inf dB"), 0u);
                       ExpectRows(t, {});
                     }});
  }
  for (const auto& [name, from, property] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"permittivity", "PROPERTIES[1].REAL_ELECTRIC_PERMITTIVITY = 1.0;",
            "the permittivity is zero or missing (REAL_ELECTRIC_PERMITTIVITY = 0, IMAG_ELECTRIC_PERMITTIVITY = 0, "
            "IHL_ELECTRIC_CONDUCTIVITY = 0)"},
           {"permeability", "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;",
            "the permeability is zero, missing or not finite (REAL_MAGNETIC_PERMEABILITY = 0, "
            "IMAG_MAGNETIC_PERMEABILITY = 0)"}})
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], from, "");
    cases.push_back({"material without a " + name, files, "waveguide", "", nullptr, 1,
                     {property, "VE(1, 2, 7, 22, 1)"}, {checkMaterials},
                     [](const Transcript& t) { EXPECT_FALSE(fs::exists(t.folder / "S11.dat")); }});
  }
  {
    Files files = ShippedWaveguide();
    std::string& text = files["waveguide.dat"];
    text = Replaced(text, sweepLine, "ProblemFrequency = 0.0;");
    // The message names the statement that set the frequency, not only the
    // element at which the build stopped.
    const auto before = text.begin() + static_cast<long>(text.find("ProblemFrequency = 0.0;"));
    const std::string line = std::to_string(1 + std::count(text.begin(), before, '\n'));
    cases.push_back({"frequency 0", files, "waveguide", "", nullptr, 1,
                     {"the frequency is 0 rad/s (0 Hz): the time-harmonic problem needs an angular frequency "
                      "above zero (ProblemFrequency or SweepFrequency, in rad/s); it was set by ProblemFrequency "
                      "= 0 in waveguide.dat, line " + line},
                     {checkMaterials},
                     [](const Transcript& t) { EXPECT_EQ(Count(t.err, "material"), 0u) << t.err; }});
  }

  // Runs that compute nothing end well, but say so on standard error.
  const auto noGraphFiles = [](const Transcript& t) {
    EXPECT_EQ(Count(t.err, "error"), 0u) << t.err;
    EXPECT_FALSE(fs::exists(t.folder / "S11.dat"));
    EXPECT_FALSE(fs::exists(t.folder / "S11.dat.partial"));
  };
  {
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] = "";
    cases.push_back({"empty solve file", files, "waveguide", "", nullptr, 0,
                     {"warning: the run solved nothing: the Build side files waveguide-1.dat, waveguide-2.dat and "
                      "waveguide-5.dat hold no Field.Solve(System); statement"},
                     {finished}, noGraphFiles});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], buildLine, "");
    cases.push_back({"no Build", files, "waveguide", "", nullptr, 0,
                     {"warning: the run built nothing: ElementsGroup opened the assembly, but no ProblemType = "
                      "Build; statement ran, so no system was assembled or solved"},
                     {finished}, noGraphFiles});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-2.dat"] = "";
    files["waveguide-5.dat"] = solverLine + "\nField.Solve(System);\n";
    cases.push_back({"no port faces", files, "waveguide", "", nullptr, 0,
                     {"warning: the data set has no port faces (RWP, COP, PRWP or PCOP), and no integral ran: the "
                      "run reports no scattering parameters"},
                     {finished}, noGraphFiles});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine, "ProblemFrequency = 56548667764.61628;");
    cases.push_back({"one frequency without a sweep", files, "waveguide", "", nullptr, 0,
                     {"warning: ProblemFrequency sets one frequency, which reports no scattering parameters or "
                      "integrals: they are reported at the end of each step of a sweep, and a sweep of one step, "
                      "SweepFrequency = Sweep(w, w, 1);, reports them"},
                     {finished},
                     [noGraphFiles](const Transcript& t) {
                       noGraphFiles(t);
                       EXPECT_EQ(Count(t.out, "Reflection  ("), 0u);
                     }});
  }
  {
    // 11.5 GHz down to 9 GHz: the start alone.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine,
                                      "SweepFrequency = Sweep(72256631032.56525, 56548667764.61628, "
                                      "6283185307.179586);");
    cases.push_back({"sweep whose end is below its start", files, "waveguide", "", nullptr, 0,
                     {"warning: SweepFrequency: the end 5.65487e+010 rad/s is below the start 7.22566e+010 rad/s, "
                      "so the sweep runs the start frequency alone"},
                     {finished}, [](const Transcript& t) { ExpectRows(t, {1.15e10}); }});
  }
  {
    // 5 Hz: the guide is a two-billionth of the wavelength, where the
    // formulation breaks down; the run goes on.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine,
                                      "SweepFrequency = Sweep(31.41592653589793, 31.41592653589793, 1.0);");
    cases.push_back({"frequency far below the model's size", files, "waveguide", "", nullptr, 0,
                     {"warning: at 5 Hz (31.4159 rad/s) the vacuum wavelength 5.99585e+07 m is more than a million "
                      "times the model's largest extent 0.03 m: the formulation breaks down at so low a frequency"},
                     {finished},
                     [](const Transcript& t) { EXPECT_EQ(Count(t.err, "vacuum wavelength"), 1u) << t.err; }});
  }

  // /proc/self/mem is a regular file whose reading at offset 0 fails.
  cases.push_back({"data file that cannot be read", {}, "unreadable", "",
                   [](const fs::path& folder) { Link(folder, "unreadable.dat", "/proc/self/mem"); }, 1,
                   {"error: error reading data file unreadable.dat: Input/output error"}, {checkMaterials},
                   [](const Transcript& t) { EXPECT_EQ(Count(t.err, "flex"), 0u); }});
  cases.push_back({"data file that is a FIFO", {}, "fifo", "timeout 60",
                   [](const fs::path& folder) {
                     ASSERT_EQ(mkfifo((folder / "fifo.dat").c_str(), 0600), 0);
                   },
                   1, {"error: error opening data file: fifo.dat (not a regular file)"}, {checkMaterials},
                   nullptr});
  cases.push_back({"side file that is /dev/zero", {{"zero.dat", "ProblemType = CreateHONodes;\n"}}, "zero",
                   "timeout 60", [](const fs::path& folder) { Link(folder, "zero-1.dat", "/dev/zero"); }, 1,
                   {"error: error opening data file: zero-1.dat (not a regular file)"}, {checkMaterials},
                   nullptr});
  return cases;
}

TEST(FailureReport, EveryFailureIsReportedAndFailsTheRun)
{
  for (const Case& c : Cases())
  {
    SCOPED_TRACE(c.name);
    const fs::path folder = MakeFolder("failure", c.files);
    if (c.prepare) c.prepare(folder);
    const Transcript t = RunIn(folder, c.argument, c.prefix);
    EXPECT_EQ(t.status, c.status) << t.err;
    for (const std::string& text : c.err) EXPECT_NE(t.err.find(text), std::string::npos) << text << "\n" << t.err;
    for (const std::string& text : c.out) EXPECT_NE(t.out.find(text), std::string::npos) << text;
    if (c.check) c.check(t);
  }
}

#ifdef QUENVAR_PYTHON3
// The generators refuse an option that would write another model than the
// one asked for, with a message naming it, and write nothing: the coaxial
// generators take their frequency in Hz, so 5, meant as GHz, is refused
// with the unit (before the gmsh one needs its mesher); the step and the
// iris take only the cell counts across b whose grid lines fall on the
// step or on the window's rims (3 gives the step 4 cells). The iris takes
// every multiple of 4, as a refinement study needs: 64 was refused, and
// rounding gave it 63 cells before.
TEST(FailureReport, GeneratorsRefuseOptionsThatWriteAnotherModel)
{
  struct Refusal
  {
    std::string script, arguments, message, dataFile;
  };
  const std::vector<Refusal> refusals = {
      {"make_coax.py", "--frequency 5",
       "make_coax.py: error: --frequency takes Hz (5e9 for 5 GHz); 5 Hz is below 1 kHz", "coax.dat"},
      {"make_coax_gmsh.py", "--frequency 5",
       "make_coax_gmsh.py: error: --frequency takes Hz (5e9 for 5 GHz); 5 Hz is below 1 kHz", "coax.dat"},
      {"make_discontinuity.py", "--kind step --cells 3",
       "make_discontinuity.py: error: --cells 3: the step needs an even number of cells across b", "guide.dat"},
      {"make_discontinuity.py", "--kind iris --cells 6",
       "make_discontinuity.py: error: --cells 6: the iris needs a multiple of 4 cells across b",
       "guide.dat"},
  };
  for (const Refusal& refusal : refusals)
  {
    SCOPED_TRACE(refusal.script + " " + refusal.arguments);
    const fs::path folder = MakeFolder("generator-refusal", {});
    const fs::path err = folder.string() + ".generator.err";
    EXPECT_NE(RunGenerator(refusal.script, refusal.arguments + " 2>'" + err.string() + "'", folder), 0);
    EXPECT_NE(ReadFile(err).find(refusal.message), std::string::npos) << ReadFile(err);
    EXPECT_FALSE(fs::exists(folder / refusal.dataFile));
  }
  // 64 cells across b: 65 grid lines, the window's rims (2.58 and 7.58 mm)
  // on the 17th and the 49th.
  const fs::path folder = MakeFolder("iris-64", {});
  ASSERT_EQ(RunGenerator("make_discontinuity.py", "--kind iris --cells 64 --nx 1", folder), 0);
  std::set<double> heights;
  for (const std::string& line : Lines(ReadFile(folder / "guide.dat")))
  {
    int id = 0;
    double x = 0.0, y = 0.0, z = 0.0;
    if (std::sscanf(line.c_str(), "No[%d] = P(%lf, %lf, %lf);", &id, &x, &y, &z) == 4) heights.insert(y);
  }
  ASSERT_EQ(heights.size(), 65u);
  EXPECT_NEAR(*std::next(heights.begin(), 16), 0.00258, 1e-12);
  EXPECT_NEAR(*std::next(heights.begin(), 48), 0.00758, 1e-12);
}

// A generator given a file for its folder, or a folder whose data file is a
// folder, ends with a message naming it and status 1, not a traceback.
TEST(FailureReport, GeneratorNamesAFolderItCannotWrite)
{
  const fs::path root = MakeFolder("generator-targets", {{"taken", "a file\n"}});
  fs::create_directories(root / "blocked" / "waveguide.dat");
  struct Target
  {
    std::string script, folder, message;
  };
  const std::vector<Target> targets = {
      {"make_waveguide.py", "taken", "make_waveguide.py: error: " + (root / "taken").string() + " is not a folder"},
      {"make_coax.py", "taken", "make_coax.py: error: " + (root / "taken").string() + " is not a folder"},
      {"make_discontinuity.py", "taken",
       "make_discontinuity.py: error: " + (root / "taken").string() + " is not a folder"},
      {"make_waveguide.py", "blocked",
       "make_waveguide.py: error: cannot write " + (root / "blocked" / "waveguide.dat").string() +
           ": Is a directory"},
  };
  for (const Target& target : targets)
  {
    SCOPED_TRACE(target.script + " " + target.folder);
    const fs::path err = root.string() + ".generator.err";
    const int status = RunGenerator(target.script, "2>'" + err.string() + "'", root / target.folder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = ReadFile(err);
    EXPECT_NE(text.find(target.message), std::string::npos) << text;
    EXPECT_EQ(text.find("Traceback"), std::string::npos) << text;
  }
  EXPECT_EQ(ReadFile(root / "taken"), "a file\n");
}
#endif

// The text without the lines that end with `suffix`.
std::string WithoutLinesEndingIn(const std::string& text, const std::string& suffix)
{
  std::string kept;
  for (const std::string& line : Lines(text))
    if (line.size() < suffix.size() || line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
      kept += line + "\n";
  return kept;
}

// Mistakes in the mesh and the ports of the waveguide: each either ends the
// run with an error naming the nodes, the port or the number, or fails the
// steps it spoils (no rows, the frequencies listed, status 1), or runs with
// a warning on standard error; the model itself still runs as before.
TEST(FailureReport, PortAndMeshFaultsNameTheirCause)
{
  const std::string port1Section = "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.03, 0.02286, 0.0, 0.03];";
  // Corner A of port 1 along z: its TE10 mode sin(pi u / a) vanishes on
  // the port's triangles, which all lie at u = 0.
  const std::string port1AlongZ = "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.03, 0.0, 0.0, 0.06];";
  const std::string checkMaterials = "!!!!!!!!!!!! Check materials !!!!!!!!!!!!!";
  const std::string finished = "QUENVAR analysis finished.";
  const std::string allThree = "error: no results at 3 frequencies: 9e+09 Hz, 1e+10 Hz, 1.1e+10 Hz (";
  std::vector<Case> cases;
  const auto noGraphFiles = [](const Transcript& t) {
    EXPECT_FALSE(fs::exists(t.folder / "S11.dat.partial"));
    EXPECT_FALSE(fs::exists(t.folder / "S11.dat"));
  };
  const auto noRows = [](const Transcript& t) { ExpectRows(t, {}); };
  const auto allRows = [](const Transcript& t) { ExpectRows(t, {9e9, 1e10, 1.1e10}); };

  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], port1Section, port1AlongZ);
    cases.push_back({"port whose triangles and corners disagree", files, "waveguide", "", nullptr, 1,
                     {"error: RWP: the face of nodes 121, 122, 127 does not lie in the plane of the corners of "
                      "port 1 (property 3: COMPLEX_IBC, COMPLEX_IBC_2o, COMPLEX_NEUMANN_FLOW): node 122 is "
                      "0.005715 m from it"},
                     {checkMaterials}, noGraphFiles});
  }
  {
    // Port 1 only projected, not assembled: its faces are refused after the solve.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], port1Section, port1AlongZ);
    files["waveguide-2.dat"] = WithoutLinesEndingIn(files["waveguide-2.dat"], ", 3);");
    cases.push_back({"projection faces on which the mode vanishes", files, "waveguide", "", nullptr, 1,
                     {"error: PRWP: the face of nodes 121, 122, 127 does not lie in the plane of the corners of "
                      "port 1 (property 3"},
                     {checkMaterials}, noGraphFiles});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] = Replaced(files["waveguide-5.dat"], "Field.Solve(System);", "");
    cases.push_back({"no solve in the side file", files, "waveguide", "", nullptr, 1,
                     {allThree + "nothing was solved: the port parameters need a Field.Solve(System); statement"},
                     {finished},
                     [](const Transcript& t) {
                       EXPECT_EQ(Count(t.out, "Reflection  ("), 0u);
                       ExpectRows(t, {});
                     }});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-2.dat"] = "";
    cases.push_back({"empty port file", files, "waveguide", "", nullptr, 1,
                     {allThree + "nothing excites the model: the right-hand side of the solve is zero (no RWP or "
                                 "COP face of port 0, and no JE source)"},
                     {finished}, noRows});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-1.dat"] += "VE(22, 7, 2, 1, 1);\n";  // the first element, its vertices reversed
    cases.push_back({"volume element given twice", files, "waveguide", "", nullptr, 1,
                     {"error: VE: the tetrahedron of nodes 1, 2, 7, 22 is given twice"}, {checkMaterials},
                     noGraphFiles});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-2.dat"] += "RWP(7, 1, 2, 2);\n";
    cases.push_back({"port face given twice", files, "waveguide", "", nullptr, 1,
                     {"error: RWP: the face of nodes 7, 1, 2 is given twice for port 0"}, {checkMaterials},
                     noGraphFiles});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide-5.dat"] += "PRWP(129, 135, 134, 3);\n";
    cases.push_back({"projection face given twice", files, "waveguide", "", nullptr, 1,
                     {"error: PRWP: the face of nodes 129, 135, 134 is given twice for port 1"}, {checkMaterials},
                     nullptr});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] =
        Replaced(files["waveguide.dat"], "PROPERTIES[3].COMPLEX_IBC = [1, ", "PROPERTIES[3].COMPLEX_IBC = [0, ");
    cases.push_back({"two ports numbered 0", files, "waveguide", "", nullptr, 1,
                     {"error: RWP: property 2 and property 3 describe two different ports with the same number 0"},
                     {checkMaterials}, noGraphFiles});
  }
  {
    // Half of port 1's faces under a second property set that describes the
    // same port: one port, the same answers as the unchanged guide.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], port1Section,
                                      port1Section + "\nPROPERTIES[4].COMPLEX_IBC = [1, 0.0];\n"
                                                     "PROPERTIES[4].COMPLEX_IBC_2o = [0.0, 0.03];\n" +
                                          "PROPERTIES[4].COMPLEX_NEUMANN_FLOW = [0.0, 0.01016, 0.03, 0.02286, 0.0, 0.03];");
    for (const char* file : {"waveguide-2.dat", "waveguide-5.dat"})
      for (const std::string face : {"(121, 122, 127, ", "(121, 127, 126, "})
        files[file] = Replaced(files[file], face + "3);", face + "4);");
    cases.push_back({"one port under two property sets", files, "waveguide", "", nullptr, 0, {},
                     {"Transmision (1): (-0.000227236 dB) 0.999974  -2.41274"},
                     [allRows](const Transcript& t) {
                       EXPECT_EQ(t.err, "");
                       allRows(t);
                     }});
  }
  {
    // Port 1's height b written twice as large scales its parameter by
    // sqrt(2): an energy of about 2 in a guide without loss or gain.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], port1Section,
                                      "PROPERTIES[3].COMPLEX_NEUMANN_FLOW = [0.0, 0.02032, 0.03, 0.02286, 0.0, 0.03];");
    cases.push_back({"energy above 1 without gain", files, "waveguide", "", nullptr, 0,
                     {"warning: at 9e+09 Hz the energy of the port parameters is 1.99",
                      "above 1 in a model without gain"},
                     {finished},
                     [allRows](const Transcript& t) {
                       EXPECT_EQ(Count(t.err, "warning: at "), 3u) << t.err;
                       allRows(t);
                     }});
  }
  {
    // 9 to 11 GHz written in Hz: 1.4 to 1.8 GHz, below the cut-off of both ports.
    Files files = ShippedWaveguide();
    files["waveguide.dat"] =
        Replaced(files["waveguide.dat"], sweepLine, "SweepFrequency = Sweep(9000000000.0, 11000000000.0, 1000000000.0);");
    cases.push_back({"sweep in Hz below the cut-off", files, "waveguide", "", nullptr, 0,
                     {"warning: port 0 is below the cut-off of its TE10 mode at 1.43239e+09 Hz (the cut-off of its "
                      "width a = 0.02286 m is 6.55714e+09 Hz): the mode does not propagate. Frequencies are "
                      "angular, in rad/s",
                      "warning: port 1 is below the cut-off of its TE10 mode at 1.43239e+09 Hz"},
                     {finished},
                     [](const Transcript& t) {
                       // Once per port, not at every face or frequency.
                       EXPECT_EQ(Count(t.err, "below the cut-off"), 2u) << t.err;
                       const std::vector<double> rows = RowFrequencies(t.folder / "S12.dat");
                       ASSERT_EQ(rows.size(), 3u);
                       EXPECT_NEAR(rows[2], 11e9 / 6.283185307179586, 1e3);
                     }});
  }
  {
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], buildLine, "ProblemType = 2pr;\n" + buildLine);
    // A diagnostic on standard error: standard output keeps the transcript.
    cases.push_back({"thread count before the solve", files, "waveguide", "", nullptr, 0,
                     {},
                     {" seconds.\n\nSolving linear system...\n\n"},
                     [](const Transcript& t) {
                       EXPECT_EQ(Count(t.sizes, "Linear system: 1411 equations, 1 thread of the 2 asked for (at most one per "
                                               "8192 equations).\n"), 3u);
                       EXPECT_EQ(Count(t.out, "Linear system"), 0u);
                     }});
  }

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunIn(MakeFolder("port-fault", c.files), c.argument, c.prefix);
    EXPECT_EQ(t.status, c.status) << t.err;
    for (const std::string& text : c.err) EXPECT_NE(t.err.find(text), std::string::npos) << text << "\n" << t.err;
    for (const std::string& text : c.out) EXPECT_NE(t.out.find(text), std::string::npos) << text;
    if (c.status == 0)
    {
      EXPECT_EQ(t.err.find("error"), std::string::npos) << t.err;
    }
    if (c.check) c.check(t);
  }
}

// 9 to 11 GHz in steps of 0.2 GHz with the end written as its exact angular
// frequency: (end - start) / step is 9.999999999999998, and repeated
// addition of the step passed the end; every frequency is reached. Typed by
// hand in rad/s, the end lies 0.00008 of a step below the grid, and is
// reached as start + 10 step, 10 kHz above 11 GHz.
TEST(FailureReport, SweepReachesAnEndOnTheGrid)
{
  for (const auto& [sweep, tolerance] : std::vector<std::pair<std::string, double>>{
           {"Sweep(56548667764.61628, 69115038378.97545, 1256637061.4359171)", 1e3},
           {"Sweep(56548700000.0, 69115000000.0, 1256640000.0)", 2e4}})
  {
    SCOPED_TRACE(sweep);
    Files files = ShippedWaveguide();
    files["waveguide.dat"] = Replaced(files["waveguide.dat"], sweepLine, "SweepFrequency = " + sweep + ";");
    const Transcript t = RunIn(MakeFolder("sweep-end", files), "waveguide");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    std::vector<double> hertz;
    for (int i = 0; i <= 10; ++i) hertz.push_back(9e9 + i * 0.2e9);
    for (const std::string graph : {"S11.dat", "S12.dat"})
    {
      const std::vector<double> rows = RowFrequencies(t.folder / graph);
      ASSERT_EQ(rows.size(), 11u) << graph;
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i], hertz[i], tolerance) << graph;
    }
    EXPECT_NE(t.out.find("Frequency : 1.1e+10\n"), std::string::npos);
    // The console lines of a step are those of the three-frequency sweep.
    EXPECT_EQ(Count(t.out, "Building linear system..."), 12u);
    EXPECT_EQ(Count(t.out, "Writing Sij in files..."), 11u);
  }
}

}  // namespace
