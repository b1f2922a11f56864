// The mistakes of a new user on the waveguide example: what the program says
// on standard error (warnings that name the word, errors that name the
// statement, the file and the line), the command line, and the commands of
// the documents run as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;

const fs::path source = fs::path(QUENVAR_SOURCE_DIR);
const fs::path examples = source / "examples";

typedef std::map<std::string, std::string> Files;

// Replaces the first line of the file that starts with `from` by `to`, and
// gives the number of that line.
int ReplaceLine(Files& files, const std::string& file, const std::string& from,
                const std::string& to)
{
  std::string& text = files.at(file);
  const std::size_t at = text.compare(0, from.size(), from) == 0 ? 0 : text.find("\n" + from);
  if (at == std::string::npos) throw std::runtime_error(from + " is not in " + file);
  const std::size_t begin = at == 0 ? 0 : at + 1;
  const std::size_t end = text.find('\n', begin);
  text.replace(begin, end - begin, to);
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + begin, '\n'));
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The grid nodes of the shipped example: 15 a layer, layers 3.75 mm apart.
int Layer(int node) { return (node - 1) / 15; }

// Gives the elements and wall faces above the middle plane (z = 15 mm, the
// fifth layer) new copies of that plane's nodes, numbered after the grid's.
void SplitAtTheMiddlePlane(Files& files)
{
  const int middle = 4, grid = 135;
  std::string& nodes = files.at("waveguide.dat");
  std::string copies;
  for (int node = middle * 15 + 1; node <= middle * 15 + 15; ++node)
  {
    const std::size_t begin = nodes.find("No[" + std::to_string(node) + "] = P(");
    const std::size_t end = nodes.find('\n', begin);
    copies += "No[" + std::to_string(grid + node - middle * 15) + "]" +
              nodes.substr(nodes.find(']', begin) + 1, end - nodes.find(']', begin) - 1) + "\n";
  }
  const std::size_t last = nodes.find('\n', nodes.find("No[" + std::to_string(grid) + "] = P("));
  nodes.insert(last + 1, copies);
  // A statement of node ids (the last number of a VE is its property)
  // above the plane takes the copies.
  const auto moved = [&](std::string& text, const std::string& head, bool property) {
    std::istringstream lines(text);
    std::string out;
    for (std::string line; std::getline(lines, line); out += line + "\n")
    {
      if (line.rfind(head, 0) != 0) continue;
      std::vector<int> ids;
      std::string digits;
      for (const char c : line + " ")
      {
        if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
        else if (!digits.empty()) ids.push_back(std::stoi(digits)), digits.clear();
      }
      if (property) ids.pop_back();
      int layers = 0;
      for (const int id : ids) layers += Layer(id);
      if (layers <= middle * static_cast<int>(ids.size())) continue;
      std::string written = head;
      for (std::size_t k = 0; k < ids.size(); ++k)
        written += (k ? ", " : "") +
                   std::to_string(Layer(ids[k]) == middle ? ids[k] + grid - middle * 15 : ids[k]);
      line = written + line.substr(property ? line.rfind(',') : line.find(']'));
    }
    text = out;
  };
  moved(files.at("waveguide-1.dat"), "VE(", true);
  moved(nodes, "PEC = Wall([", false);
}

struct Case
{
  const char* name;
  // Edits the example and gives the text that standard error must hold once.
  std::function<std::string(Files&)> edit;
  int status;
  std::string absent = "";  // a text that standard error must not hold
  std::string output = "";  // a text that standard output must hold
};

TEST(UserMessages, WarningsAndErrorsNameTheWordTheStatementAndTheFile)
{
  // Puts the word in place of the option word `replaced` of waveguide.dat;
  // the warning names the word, the file and the line, then `hint`.
  const auto optionWord = [](const std::string& replaced, const std::string& word,
                             const std::string& hint) {
    return [=](Files& f) {
      const int line = ReplaceLine(f, "waveguide.dat", "ProblemType = " + replaced + ";",
                                   "ProblemType = " + word + ";");
      return "warning: ProblemType = " + word + " in waveguide.dat, line " + std::to_string(line) +
             ": " + word + " is neither a pass nor an option word, so it is ignored" + hint + "\n";
    };
  };
  const std::string orders = " (the element orders are 1st, 2nd, 3rd and 4th; the elements stay ";
  const Case cases[] = {
      // Unknown option words are ignored, as before, but not silently.
      // A word that starts with a digit names the orders and the one that stays.
      {"option_word_3dr", optionWord("2nd", "3dr", orders + "2nd order)"), 0},
      {"option_word_5th_after_1st",
       [&](Files& f) {
         ReplaceLine(f, "waveguide.dat", "ProblemType = E3D;", "ProblemType = E3D; ProblemType = 1st;");
         return optionWord("2nd", "5th", orders + "1st order)")(f);
       },
       0},
      {"option_word_16pr", optionWord("E3D", "16pr", " (the thread count is set by 1pr to 10pr)"), 0},
      {"option_word_e3D", optionWord("E3D", "e3D", ""), 0},
      // The statement runs at each of the three frequencies; it warns once.
      {"solver_name_misspelt",
       [](Files& f) {
         ReplaceLine(f, "waveguide-5.dat", "LinearSolver",
                     "LinearSolver Diagonal = Quasi_Minimal_Residul(20000, 1000, 0.000000001);");
         return std::string(
             "warning: LinearSolver Diagonal = Quasi_Minimal_Residul: the solver name "
             "Quasi_Minimal_Residul is not known, so Quasi_Minimal_Residual is used (the solvers "
             "are Bi_Conjugate_Gradient, Quasi_Minimal_Residual, Conjugate_Gradient and "
             "External_solver)\n");
       },
       0, "preconditioner", "Iterative solver: Quasi-Minimal Residual\n"},
      // The solver's echo keeps the name it was given; the warning says what
      // is used.
      {"preconditioner_name_misspelt",
       [](Files& f) {
         ReplaceLine(f, "waveguide-5.dat", "LinearSolver",
                     "LinearSolver Diagnal = Quasi_Minimal_Residual(20000, 1000, 0.000000001);");
         return std::string(
             "warning: LinearSolver Diagnal = Quasi_Minimal_Residual: the preconditioner name "
             "Diagnal is not known, so the solver runs without preconditioning (the "
             "preconditioner is Diagonal)\n");
       },
       0, "solver name", "Preconditioner  : Diagnal\n"},
      // A typo in a side file names the side file.
      {"syntax_error_in_a_side_file",
       [](Files& f) {
         const int line = ReplaceLine(f, "waveguide-1.dat", "VE(1, 17, 2, 22, 1);", "VE(1, 17 2, 22, 1);");
         return "Pars error in line no " + std::to_string(line) + ", lass token was : 2\nin file " +
                "waveguide-1.dat, line " + std::to_string(line) + "\n";
       },
       1},
      // The scanner's errors and warnings name the side file too. The
      // comment's file is read at each frequency; it warns once.
      {"integer_out_of_range_in_a_side_file",
       [](Files& f) {
         const int line = ReplaceLine(f, "waveguide-1.dat", "VE(1, 17, 2, 22, 1);",
                                      "VE(1, 17, 2, 22, 99999999999);");
         return "error: integer out of range in line " + std::to_string(line) +
                " of waveguide-1.dat: 99999999999\n";
       },
       1},
      {"comment_left_open_in_a_side_file",
       [](Files& f) {
         std::string& text = f.at("waveguide-2.dat");
         const std::size_t line = 1 + Occurrences(text, "\n");
         text += "/* the end\n";
         return "warning: the comment opened in line " + std::to_string(line) +
                " of waveguide-2.dat is not closed, so the rest of the file is skipped\n";
       },
       0},
      // Four vertices in one plane (all at z = 0).
      {"degenerate_tetrahedron",
       [](Files& f) {
         const int line = ReplaceLine(f, "waveguide-1.dat", "VE(1, 2, 7, 22, 1);", "VE(1, 2, 7, 3, 1);");
         return "error: degenerate tetrahedron: det(P1 - P0, P2 - P0, P3 - P0) = 0\nwhile executing "
                ":  VE(1, 2, 7, 3, 1) of property id 1 in waveguide-1.dat, line " +
                std::to_string(line) + "\n";
       },
       1},
      // A vertex given twice: the rounding left this one a volume of 1e-19
      // of its size, so it was only warned about as flat, and every
      // frequency ran to no convergence.
      {"vertex_given_twice",
       [](Files& f) {
         const int line = ReplaceLine(f, "waveguide-1.dat", "VE(2, 7, 22, 23, 1);", "VE(2, 23, 22, 23, 1);");
         return "error: VE: the tetrahedron of nodes 2, 23, 22, 23 names node 23 twice: a tetrahedron has "
                "four different vertices (is a node id wrong?)\nwhile executing :  VE(2, 23, 22, 23, 1) of "
                "property id 1 in waveguide-1.dat, line " + std::to_string(line) + "\n";
       },
       1, "is flat"},
      {"port_property_missing",
       [](Files& f) {
         ReplaceLine(f, "waveguide.dat", "PROPERTIES[3].COMPLEX_NEUMANN_FLOW", "");
         const int line = ReplaceLine(f, "waveguide-2.dat", "RWP(121, 122, 127, 3);", "RWP(121, 122, 127, 3);");
         return "error: waveguide port element reads 6 values of the property COMPLEX_NEUMANN_FLOW, "
                "which holds 0\nwhile executing :  RWP(121, 122, 127, 3) of property id 3 in "
                "waveguide-2.dat, line " + std::to_string(line) + "\n";
       },
       1},
      {"node_that_does_not_exist",
       [](Files& f) {
         const int line = ReplaceLine(f, "waveguide-2.dat", "RWP(121, 122, 127, 3);", "RWP(121, 9999, 127, 3);");
         return "error: node 9999 does not exist (the model has 765 nodes)\nwhile executing :  "
                "RWP(121, 9999, 127, 3) of property id 3 in waveguide-2.dat, line " +
                std::to_string(line) + "\n";
       },
       1},
      // An existing node of the wrong face: the message says that the nodes
      // are no face of the mesh, not that the high-order nodes might be
      // missing.
      {"projection_on_a_wrong_node",
       [](Files& f) {
         const int line = ReplaceLine(f, "waveguide-5.dat", "PRWP(121, 122, 127, 3);", "PRWP(121, 122, 1, 3);");
         return "error: PRWP: the nodes 121, 122, 1 are no face of any volume element (VE) of the mesh: a "
                "wall, port or boundary face must be a face of a tetrahedron (is a node id wrong?)\nwhile "
                "executing :  PRWP(121, 122, 1, 3) of property id 3 in waveguide-5.dat, line " +
                std::to_string(line) + "\n";
       },
       1, "are the high-order nodes made"},
      {"port_element_on_a_wrong_node",
       [](Files& f) {
         const int line = ReplaceLine(f, "waveguide-2.dat", "RWP(121, 122, 127, 3);", "RWP(121, 122, 128, 3);");
         return "error: RWP: the nodes 121, 122, 128 are no face of any volume element (VE) of the mesh: a "
                "wall, port or boundary face must be a face of a tetrahedron (is a node id wrong?)\nwhile "
                "executing :  RWP(121, 122, 128, 3) of property id 3 in waveguide-2.dat, line " +
                std::to_string(line) + "\n";
       },
       1, "are the high-order nodes made"},
      // A statement written with too few numbers, and a misspelt property
      // key: the parse error says what the statement takes.
      {"sweep_with_two_numbers",
       [](Files& f) {
         const std::string line = std::to_string(ReplaceLine(
             f, "waveguide.dat", "SweepFrequency", "SweepFrequency = Sweep(56548667764.6, 72256631032.6);"));
         return "Pars error in line no " + line + ", lass token was : )\nin file waveguide.dat, line " +
                line + "\na sweep is written SweepFrequency = Sweep(start, end, step); with three "
                "angular frequencies in rad/s\n";
       },
       1},
      {"unknown_property_key",
       [](Files& f) {
         const std::string line = std::to_string(
             ReplaceLine(f, "waveguide.dat", "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY",
                         "PROPERTIES[1].REAL_ELECTRIC_CONDUCTIVITY = 1.0;"));
         return "lass token was : REAL_ELECTRIC_CONDUCTIVITY\nin file waveguide.dat, line " + line +
                "\nREAL_ELECTRIC_CONDUCTIVITY is no property key; materials take "
                "REAL_ELECTRIC_PERMITTIVITY, IMAG_ELECTRIC_PERMITTIVITY, REAL_MAGNETIC_PERMEABILITY, "
                "IMAG_MAGNETIC_PERMEABILITY and IHL_ELECTRIC_CONDUCTIVITY (S/m), ports and walls "
                "COMPLEX_IBC, COMPLEX_IBC_2o and COMPLEX_NEUMANN_FLOW, sources "
                "SINUSOIDAL_VOLUME_CURRENT, SINUSOIDAL_SURFACE_CURRENT, SINUSOIDAL_POINT_CURRENT, "
                "FREQUENCY and PHASE\n";
       },
       1},
      // A sweep too long to run is refused at its own statement.
      {"sweep_of_too_many_frequencies",
       [](Files& f) {
         const std::string line = std::to_string(
             ReplaceLine(f, "waveguide.dat", "SweepFrequency", "SweepFrequency = Sweep(1, 300000, 0.25);"));
         return "error: sweep runs more than 1000000 frequencies\nwhile executing :  SweepFrequency "
                "= Sweep(1, 300000, 0.25) in waveguide.dat, line " + line + "\n";
       },
       1},
      // The frequency statement is the one to mend: no line names the
      // element at which the build stopped.
      {"sweep_from_frequency_zero",
       [](Files& f) {
         const std::string line = std::to_string(
             ReplaceLine(f, "waveguide.dat", "SweepFrequency", "SweepFrequency = Sweep(0, 1, 6);"));
         return "error: the frequency is 0 rad/s (0 Hz): the time-harmonic problem needs an angular "
                "frequency above zero (ProblemFrequency or SweepFrequency, in rad/s); it was set by "
                "SweepFrequency = Sweep(0, 1, 6) in waveguide.dat, line " + line + "\n";
       },
       1, "while executing"},
      // A frequency in rad/s written as a whole number is an integer, which
      // stops at 2^31 - 1: the error says what the number should be.
      {"sweep_of_whole_numbers",
       [](Files& f) {
         const std::string line = std::to_string(ReplaceLine(
             f, "waveguide.dat", "SweepFrequency", "SweepFrequency = Sweep(8000000000, 12000000000, 1000000000);"));
         return "error: integer out of range in line " + line + " of waveguide.dat: 8000000000 (a whole "
                "number is an integer of at most 2147483647; frequencies are angular, in rad/s, and a "
                "decimal point makes the number a real one: 8000000000.0)\n";
       },
       1},
      // A coordinate so large that the element areas overflow is named as
      // such, not as a face of zero area.
      {"node_far_out",
       [](Files& f) {
         ReplaceLine(f, "waveguide.dat", "No[1] = ", "No[1] = P(1" + std::string(300, '0') + ".0, 0.0, 0.0);");
         return std::string("error: node 1: the coordinate x = 1e+300 m is out of range: coordinates are in "
                            "metres and at most 1e+100 in size, beyond which the areas and volumes of the "
                            "elements overflow\n");
       },
       1, "zero area"},
      // The two halves of the guide meshed apart, each with its own copy of
      // the nodes of the plane z = 15 mm between them (a mesher's volumes
      // not fragmented): the run names the pieces before the solve.
      {"mesh_in_two_pieces", [](Files& f) {
         SplitAtTheMiddlePlane(f);
         return std::string(
             "warning: the mesh falls apart into 2 pieces that share no node (nor a contact or periodic "
             "tie), so no field passes from one to another: 192 tetrahedra on nodes 1 to 75 (among them the "
             "VE of nodes 1, 2, 7, 22); 192 tetrahedra on nodes 76 to 150 (among them the VE of nodes 76, "
             "77, 82, 97). Volumes that touch must share the nodes of their common faces (in gmsh, fragment "
             "them before meshing), or be tied by contact (CE) or periodic (PBC) faces\n");
       },
       1},
      // An exponent breaks a number into tokens (1e-9 scans as the word 1e,
      // a minus and 9): the parse error says that numbers have none.
      {"number_with_an_exponent",
       [](Files& f) {
         const std::string line = std::to_string(ReplaceLine(
             f, "waveguide-5.dat", "LinearSolver", "LinearSolver Diagonal = Quasi_Minimal_Residual(20000, 1000, 1e-9);"));
         return "Pars error in line no " + line + ", lass token was : 1e\nin file waveguide-5.dat, line " + line +
                "\na number has no exponent: numbers are plain decimals (0.000000001, not 1e-9; "
                "1500000000.0, not 1.5e9)\n";
       },
       1},
      {"frequency_with_an_exponent",
       [](Files& f) {
         const std::string line = std::to_string(ReplaceLine(
             f, "waveguide.dat", "SweepFrequency", "SweepFrequency = Sweep(5.65e10, 72256631032.6, 6283185307.2);"));
         return "lass token was : e10\nin file waveguide.dat, line " + line +
                "\na number has no exponent: numbers are plain decimals (0.000000001, not 1e-9; "
                "1500000000.0, not 1.5e9)\n";
       },
       1},
      // A slab's material given without moving any VE statement to it ran
      // as vacuum without a word.
      {"material_no_element_takes",
       [](Files& f) {
         const int line = ReplaceLine(f, "waveguide.dat", "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY",
                                      "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0; "
                                      "PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = 2.2;");
         return "warning: PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY in waveguide.dat, line " +
                std::to_string(line) + ": no volume element (VE) of the build takes property 4, so the "
                "material it gives is not used (is the property id of a VE statement wrong?)\n";
       },
       0},
      // The names of a solve are not read; other names than the usual ones
      // are warned about once.
      {"solve_names_misspelt",
       [](Files& f) {
         const std::string line =
             std::to_string(ReplaceLine(f, "waveguide-5.dat", "Field.Solve(System);", "Field.Solve(Sytem);"));
         return "warning: Field.Solve(Sytem) in waveguide-5.dat, line " + line +
                ": the names are not read, so it solves the system built as Field.Solve(System) does\n";
       },
       0},
  };
  for (const Case& c : cases)
  {
    Files files = ShippedWaveguide();
    const std::string expected = c.edit(files);
    const Transcript t = RunData(c.name, files, "waveguide");
    EXPECT_EQ(t.status, c.status) << c.name << "\n" << t.err;
    EXPECT_EQ(Occurrences(t.err, expected), 1u) << c.name << "\n" << t.err;
    if (!c.absent.empty())
    {
      EXPECT_EQ(t.err.find(c.absent), std::string::npos) << c.name << "\n" << t.err;
    }
    if (!c.output.empty())
    {
      EXPECT_NE(t.out.find(c.output), std::string::npos) << c.name;
    }
  }
}

TEST(UserMessages, CommandLine)
{
  const std::string usage = "usage: quenvar <name>\n";
  // Help is no run: no banner, no file.
  for (const char* help : {"-h", "--help"})
  {
    const Transcript t = RunData("help", {}, help);
    EXPECT_EQ(t.status, 0) << help;
    EXPECT_EQ(t.out.rfind(usage, 0), 0u) << help << "\n" << t.out;
    EXPECT_EQ(t.err, "") << help;
    EXPECT_TRUE(t.files.empty()) << help;
  }
  // No name is an error, with the usage line.
  {
    const Transcript t = RunData("no_name", {}, "");
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.err.rfind("error: data file needed\n" + usage, 0), 0u) << t.err;
    EXPECT_TRUE(t.files.empty());
  }
  // A name whose data file does not exist leaves nothing behind, with or
  // without the suffix.
  for (const char* name : {"absent", "absent.dat"})
  {
    const Transcript t = RunData("absent", {}, name);
    EXPECT_EQ(t.status, 1) << name;
    EXPECT_EQ(t.err, "error: error opening data file: absent.dat: No such file or directory\n") << name;
    EXPECT_TRUE(t.files.empty()) << name;
  }
  // Arguments after the name are not read, but said to be ignored.
  {
    const Transcript t = RunData("extra", {{"e.dat", "PHASE = 1;\n"}}, "e extra more");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "warning: quenvar reads one argument, the problem name; the arguments after it "
                     "are ignored: extra more\n");
  }
  // A lock file that is a symbolic link is not followed; the run says what
  // to do.
  {
    const fs::path folder = MakeFolder("lock_link", {{"e.dat", "PHASE = 1;\n"}});
    fs::create_symlink("elsewhere", folder / "quenvar.lock");
    const Transcript t = RunIn(folder, "e");
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.err, "error: the lock file \"quenvar.lock\" is a symbolic link, which a run does not "
                     "follow: it locks the folder through a file of its own under that name; remove "
                     "the link and start the run again\n");
  }
  // The suffix is taken off: the run is the problem's own.
  {
    const Transcript t = RunData("suffix", {{"e.dat", "PHASE = 1;\n"}}, "e.dat");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.files, (std::set<std::string>{"e.dat", "e.velmor.res"}));
  }
}

#ifdef QUENVAR_PYTHON3

// The commands of examples/README.md run as written in a copy of the
// examples folder whose ../build/quenvar is the program under test, as in a
// fresh clone after the quick start.
TEST(UserMessages, ExamplesReadmeCommandsRunAsWritten)
{
  const fs::path clone = UniqueFolder("clone");
  fs::create_directories(clone / "build");
  fs::create_symlink(fs::path(QUENVAR_BINARY_DIR) / "quenvar", clone / "build" / "quenvar");
  const fs::path copy = clone / "examples";
  fs::create_directories(copy);
  for (const auto& entry : fs::directory_iterator(examples))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), copy / entry.path().filename());

  const std::vector<std::string> commands = ShellCommands(ReadFile(examples / "README.md"));
  ASSERT_GE(commands.size(), 5u);
  for (std::size_t i = 0; i < commands.size(); ++i)
  {
    const fs::path log = clone / ("command-" + std::to_string(i) + ".log");
    EXPECT_EQ(Shell(copy, commands[i], log), 0) << commands[i] << "\n" << ReadFile(log);
    const std::string output = ReadFile(log);
    EXPECT_EQ(output.find("warning"), std::string::npos) << commands[i] << "\n" << output;
    EXPECT_EQ(output.find("Traceback"), std::string::npos) << commands[i] << "\n" << output;
  }
  // Regenerated in place, the committed data set is unchanged; the other
  // data sets ran in the folders their generators made.
  for (const std::string& file : waveguideDataFiles)
    EXPECT_TRUE(ReadFile(copy / file) == ReadFile(examples / file)) << file;
  EXPECT_TRUE(fs::exists(copy / "S12.dat"));
  EXPECT_TRUE(fs::exists(copy / "fine" / "S12.dat"));
  EXPECT_TRUE(fs::exists(copy / "coax" / "S12.dat"));
}

TEST(UserMessages, GeneratorsRefuseWhatWouldGoWrong)
{
  const fs::path folder = MakeFolder("generators", ShippedWaveguide());
  const fs::path log = folder / "log";
  const std::string python = "'" QUENVAR_PYTHON3 "' '";
  // Without a folder the waveguide script writes nothing, here or beside it.
  EXPECT_NE(Shell(folder, python + (examples / "make_waveguide.py").string() + "'", log), 0);
  EXPECT_NE(ReadFile(log).find("required: folder"), std::string::npos) << ReadFile(log);
  for (const std::string& file : waveguideDataFiles)
    EXPECT_TRUE(ReadFile(folder / file) == ReadFile(examples / file)) << file;
  // Five facets are too few for the conductor circles of a coaxial line
  // (they meet at 72 degrees); six are enough.
  EXPECT_NE(Shell(folder, python + (examples / "make_coax.py").string() + "' --cells 1 5 1 five", log), 0);
  EXPECT_NE(ReadFile(log).find("at least 6 facets"), std::string::npos) << ReadFile(log);
  EXPECT_FALSE(fs::exists(folder / "five"));
  EXPECT_EQ(Shell(folder, python + (examples / "make_coax.py").string() + "' --cells 1 6 1 six/deep", log), 0)
      << ReadFile(log);
  EXPECT_TRUE(fs::exists(folder / "six" / "deep" / "coax.dat"));
  // Curved elements of a part model would be numbered out of order: the
  // script refuses them before it writes anything.
  EXPECT_NE(Shell(folder, python + (examples / "make_coax.py").string() + "' --curved --model half half", log), 0);
  EXPECT_NE(ReadFile(log).find("whole line only"), std::string::npos) << ReadFile(log);
  EXPECT_FALSE(fs::exists(folder / "half"));
}

#endif

// The quick start builds the program alone; the test command, which CI
// runs, builds the test suite.
TEST(UserMessages, ReadmeCommandsMatchTheCi)
{
  const std::string readme = ReadFile(source / "README.md");
  const std::string ci = ReadFile(source / ".ci" / "run");
  std::string quickStart, testCommand;
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);)
  {
    if (line.find("apt-get install") == std::string::npos) continue;
    (line.find("ctest") == std::string::npos ? quickStart : testCommand) = line;
  }
  EXPECT_NE(quickStart.find("-DQUENVAR_TESTS=OFF"), std::string::npos) << quickStart;
  const std::string build = "cmake -S . -B build";
  ASSERT_NE(testCommand.find(build), std::string::npos);
  const std::string chain = testCommand.substr(testCommand.find(build));
  EXPECT_NE(chain.find("-DQUENVAR_TESTS=ON"), std::string::npos) << chain;
  EXPECT_NE(ci.find(chain), std::string::npos) << "the README's test command is not the one .ci/run runs";
}

}  // namespace
