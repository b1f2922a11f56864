// The language reference docs/LANGUAGE.md as a user reads it: every example
// line runs in the data set its block names, the worked examples give their
// analytic answers, and the generators do what their options say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;

const fs::path source = fs::path(QUENVAR_SOURCE_DIR);
const fs::path examples = source / "examples";

#ifdef QUENVAR_PYTHON3

std::string Trimmed(const std::string& line)
{
  const std::size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
}

std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The problem name of a data file: "coax" of coax.dat and coax-6.dat.
std::string Problem(const std::string& file)
{
  std::string stem = file.substr(0, file.rfind(".dat"));
  const std::size_t dash = stem.rfind('-');
  if (dash != std::string::npos && stem.find_first_not_of("0123456789", dash + 1) == std::string::npos)
    stem.resize(dash);
  return stem;
}

// A ```quenvar block: its data set, its file and what it does to them.
struct Example
{
  std::string base, file;
  std::string anchor;            // "before" word or "end"; empty: the lines must be there
  std::string drop;              // the file's lines holding this go
  std::string renameFrom, renameTo;
  std::string run;               // blocks of one run name share a run
  std::vector<std::string> lines;
};

std::vector<Example> Examples(const std::vector<FencedBlock>& blocks)
{
  std::vector<Example> found;
  for (const FencedBlock& block : blocks)
  {
    if (block.info.empty() || block.info[0] != "quenvar") continue;
    Example e;
    const std::string& where = block.info.at(1);
    e.base = where.substr(0, where.find('/'));
    e.file = where.substr(where.find('/') + 1);
    for (std::size_t i = 2; i < block.info.size(); ++i)
    {
      const std::string& word = block.info[i];
      const std::string value = word.substr(word.find('=') + 1);
      if (word == "end") e.anchor = "end";
      else if (word.rfind("before=", 0) == 0) e.anchor = value;
      else if (word.rfind("drop=", 0) == 0) e.drop = value;
      else if (word.rfind("run=", 0) == 0) e.run = value;
      else if (word.rfind("rename=", 0) == 0)
      {
        e.renameFrom = value.substr(0, value.find(':'));
        e.renameTo = value.substr(value.find(':') + 1);
      }
      else
        ADD_FAILURE() << "unknown word " << word << " in the block of " << where;
    }
    for (const std::string& line : block.lines)
      if (!Trimmed(line).empty()) e.lines.push_back(line);
    found.push_back(e);
  }
  return found;
}

// Applies an example to the files of its data set: what it drops, renames
// and adds. A line with no anchor must be a line of the file already (after
// the renaming), so that the run of the data set runs it.
void Apply(const Example& e, std::map<std::string, std::string>& files)
{
  ASSERT_TRUE(files.count(e.file)) << e.base << " has no " << e.file;
  std::vector<std::string> lines;
  for (std::string line : Lines(files[e.file]))
  {
    if (!e.drop.empty() && line.find(e.drop) != std::string::npos) continue;
    if (!e.renameFrom.empty() && line.rfind(e.renameFrom, 0) == 0)
      line = e.renameTo + line.substr(e.renameFrom.size());
    lines.push_back(line);
  }
  // The file's statements without the comments that may end their lines.
  std::set<std::string> present;
  for (const std::string& line : lines)
    present.insert(Trimmed(line.substr(0, std::min(line.find("//"), line.find("/*")))));
  std::vector<std::string> added;
  for (const std::string& line : e.lines)
  {
    if (present.count(Trimmed(line))) continue;
    EXPECT_FALSE(e.anchor.empty()) << "'" << line << "' is not a line of " << e.base << "/" << e.file;
    added.push_back(line);
  }
  if (e.anchor == "end")
  {
    lines.insert(lines.end(), added.begin(), added.end());
  }
  else if (!added.empty())
  {
    auto at = lines.begin();
    while (at != lines.end() && at->rfind(e.anchor, 0) != 0) ++at;
    ASSERT_NE(at, lines.end()) << e.base << "/" << e.file << " has no line starting with " << e.anchor;
    lines.insert(at, added.begin(), added.end());
  }
  files[e.file] = Joined(lines);
}

// The data files of a problem in a folder (name -> content).
std::map<std::string, std::string> DataFiles(const fs::path& folder, const std::string& problem)
{
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
  {
    const std::string name = entry.path().filename();
    if (entry.is_regular_file() && name.size() > 4 && name.compare(name.size() - 4, 4, ".dat") == 0 &&
        Problem(name) == problem && name != problem + ".velmor.res")
      files[name] = ReadFile(entry.path());
  }
  return files;
}

// Row `row` of a graph file: Hz, dB, |S|, phase.
std::vector<double> Row(const fs::path& file, std::size_t row)
{
  const std::vector<std::vector<double> > rows = GraphRows(file);
  return row < rows.size() ? rows[row] : std::vector<double>{};
}

// A copy of examples/ whose ../build/quenvar is the program under test, with
// the generated data sets of the reference's table and its shell commands
// run in it, as a user in a fresh clone does.
struct Clone
{
  fs::path root, copy;
};

Clone ReferenceClone()
{
  Clone made;
  made.root = UniqueFolder("reference");
  fs::create_directories(made.root / "build");
  fs::create_symlink(fs::path(QUENVAR_BINARY_DIR) / "quenvar", made.root / "build" / "quenvar");
  made.copy = made.root / "examples";
  fs::create_directories(made.copy);
  for (const auto& entry : fs::directory_iterator(examples))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), made.copy / entry.path().filename());
  const std::string document = ReadFile(source / "docs" / "LANGUAGE.md");
  std::vector<std::string> commands;
  // The table's generator commands: "| `coax` | `python3 make_coax.py ... coax` | ...".
  for (const std::string& line : Lines(document))
    if (line.rfind("| `", 0) == 0 && line.find("| `python3 ") != std::string::npos)
    {
      const std::size_t begin = line.find("| `python3 ") + 3;
      commands.push_back(line.substr(begin, line.find('`', begin) - begin));
    }
  // The worked examples: their scripts, then their commands.
  for (const FencedBlock& block : FencedBlocks(document))
    if (block.info.size() == 2 && block.info[0] == "python")
      std::ofstream(made.copy / block.info[1]) << Joined(block.lines);
  for (const std::string& command : ShellCommands(document)) commands.push_back(command);
  for (std::size_t i = 0; i < commands.size(); ++i)
  {
    const fs::path log = made.root / ("command-" + std::to_string(i) + ".log");
    EXPECT_EQ(Shell(made.copy, commands[i], log), 0) << commands[i] << "\n" << ReadFile(log);
    EXPECT_EQ(ReadFile(log).find("error"), std::string::npos) << commands[i] << "\n" << ReadFile(log);
  }
  return made;
}

// The folder of a data set of the reference: the shipped ones are in
// examples/, the generated ones in folders of their own.
fs::path BaseFolder(const Clone& clone, const std::string& base)
{
  return base == "waveguide" || base == "demo" ? clone.copy : clone.copy / base;
}

// Every example line runs: each block's data set, with what the block adds,
// runs to the end with status 0 and no error.
void ExpectEveryExampleLineRuns(const Clone& clone)
{
  const std::vector<Example> examples = Examples(FencedBlocks(ReadFile(source / "docs" / "LANGUAGE.md")));
  ASSERT_GE(examples.size(), 30u);
  // The runs: one per block, or per run name; an unchanged data set runs once.
  std::map<std::string, std::vector<const Example*> > runs;
  std::set<std::string> kinds;
  for (const Example& e : examples)
  {
    const std::string key = e.run.empty() ? e.base + "|" + std::to_string(runs.size()) : e.base + "|run=" + e.run;
    runs[key].push_back(&e);
    for (const std::string& line : e.lines)
    {
      const std::string text = Trimmed(line);
      kinds.insert(text.substr(0, text.find_first_of("([ .=;")));
    }
  }
  // Each statement of the reference has an example.
  for (const char* statement : {"No", "PROPERTIES", "ProblemType", "ElementsGroup", "SweepFrequency",
                                "ProblemFrequency", "VE", "VEQ", "PEC", "PMC", "SPEC", "TEPMC", "RWP", "COP",
                                "PRWP", "PCOP", "FF", "GRC", "JE", "PBC", "CE", "LinearSolver", "Field",
                                "PVIE", "PSIE", "CalculateNodal", "Print", "for"})
    EXPECT_TRUE(kinds.count(statement)) << "no example of " << statement;

  std::map<std::string, std::string> unchanged;  // data set -> its plain run's standard output
  for (const auto& [key, blocks] : runs)
  {
    const std::string base = blocks.front()->base;
    const std::string problem = Problem(blocks.front()->file);
    SCOPED_TRACE(key);
    std::map<std::string, std::string> files = DataFiles(BaseFolder(clone, base), problem);
    const std::map<std::string, std::string> original = files;
    for (const Example* e : blocks) Apply(*e, files);
    if (files == original && unchanged.count(base)) continue;
    const Transcript t = RunData("example", files, problem);
    EXPECT_EQ(t.status, 0) << t.out << t.err;
    EXPECT_NE(t.out.find("QUENVAR analysis finished."), std::string::npos) << t.out;
    EXPECT_EQ(t.err.find("error"), std::string::npos) << t.err;
    if (files == original) unchanged[base] = t.out;
  }
}

// The slab of the worked example against its analytic answer, and the line
// of other radii against e^(+j k L).
void ExpectWorkedExamplesGiveTheAnalyticAnswers(const Clone& clone)
{
  typedef std::complex<double> Complex;
  const double pi = std::acos(-1.0), c = 299792458.0, a = 0.02286;
  const double front = 0.01125, d = 0.0075, length = 0.03;
  for (std::size_t row = 0; row < 3; ++row)
  {
    const double f = 9e9 + 1e9 * static_cast<double>(row);
    const double k = 2 * pi * f / c;
    const double b0 = std::sqrt(k * k - pi * pi / (a * a)), b1 = std::sqrt(2.25 * k * k - pi * pi / (a * a));
    const Complex j(0.0, 1.0);
    const Complex r = (b0 - b1) / (b0 + b1);  // wave impedances go as 1 / beta
    const Complex turn = std::exp(2.0 * j * b1 * d);
    const Complex s11 = r * (1.0 - turn) / (1.0 - r * r * turn) * std::exp(2.0 * j * b0 * front);
    const Complex s21 = (1.0 - r * r) * std::exp(j * b1 * d) / (1.0 - r * r * turn) *
                        std::exp(j * b0 * (length - d));
    const std::vector<double> reflection = Row(clone.copy / "slab" / "S11.dat", row);
    const std::vector<double> transmission = Row(clone.copy / "slab" / "S12.dat", row);
    ASSERT_EQ(reflection.size(), 4u) << f;
    ASSERT_EQ(transmission.size(), 4u) << f;
    EXPECT_NEAR(reflection[0], f, 1.0);
    EXPECT_NEAR(reflection[2], std::abs(s11), 5e-3) << f;
    EXPECT_NEAR(transmission[2], std::abs(s21), 5e-3) << f;
    EXPECT_NEAR(std::remainder(transmission[3] - std::arg(s21), 2 * pi), 0.0, 0.03) << f;
  }
  // The matched line of radii 1 and 2.3 mm at 5 GHz over 10 mm.
  const std::vector<double> reflection = Row(clone.copy / "coax13" / "S11.dat", 0);
  const std::vector<double> transmission = Row(clone.copy / "coax13" / "S12.dat", 0);
  ASSERT_EQ(transmission.size(), 4u);
  EXPECT_LT(reflection[2], 0.02);
  EXPECT_NEAR(transmission[2], 1.0, 1e-3);
  EXPECT_NEAR(std::remainder(transmission[3] - 2 * pi * 5e9 / c * 0.01, 2 * pi), 0.0, 0.02);
  const std::string main = ReadFile(clone.copy / "coax13" / "coax.dat");
  EXPECT_NE(main.find("(radii 1 mm and 2.3 mm,"), std::string::npos);
  // The conductors are circles of those radii: the first vertex of the
  // grid lies on the inner one.
  EXPECT_NE(main.find("No[1] = P(0.001, 0.0, 0.0);"), std::string::npos) << main.substr(0, 600);
}

// The reference in a fresh clone: its generated data sets and worked
// examples made once for both checks.
TEST(LanguageReference, ExampleLinesAndWorkedExamplesRun)
{
  const Clone clone = ReferenceClone();
  {
    SCOPED_TRACE("example lines");
    ExpectEveryExampleLineRuns(clone);
  }
  {
    SCOPED_TRACE("worked examples");
    ExpectWorkedExamplesGiveTheAnalyticAnswers(clone);
  }
}

// The generators' help gives every default; a link to a generator from
// elsewhere runs; a lone copy says what it needs instead of a traceback.
TEST(LanguageReference, GeneratorsShowDefaultsAndRunFromElsewhere)
{
  const fs::path folder = UniqueFolder("generators");
  const fs::path log = folder / "log";
  const std::string python = "'" QUENVAR_PYTHON3 "' ";
  const std::pair<const char*, std::vector<std::string> > helps[] = {
      {"make_waveguide.py", {"(default: 4 2 8)", "(default: 2)"}},
      {"make_coax.py", {"(default: 2 16 4)", "(default: 0.0015)", "(default: 0.0035)", "(default: 5e+09)"}},
      {"make_discontinuity.py", {"(default: step)", "(default: 60000)", "(default: qmr)"}},
      {"make_coax_gmsh.py", {"(default: 0.9)", "(default: 90)", "(default: periodic)"}},
  };
  for (const auto& [script, defaults] : helps)
  {
    ASSERT_EQ(Shell(folder, python + "'" + (examples / script).string() + "' --help", log), 0) << script;
    std::string help;
    for (const std::string& word : Lines(ReadFile(log)))
      help += (help.empty() ? "" : " ") + Trimmed(word);
    for (const std::string& text : defaults) EXPECT_NE(help.find(text), std::string::npos) << script << ": " << text;
  }
  fs::create_symlink(examples / "make_coax.py", folder / "coax-link.py");
  EXPECT_EQ(Shell(folder, python + "coax-link.py --cells 1 6 1 linked", log), 0) << ReadFile(log);
  EXPECT_TRUE(fs::exists(folder / "linked" / "coax.dat"));
  fs::copy_file(examples / "make_discontinuity.py", folder / "copy.py");
  EXPECT_NE(Shell(folder, python + "copy.py alone", log), 0);
  EXPECT_EQ(ReadFile(log).find("Traceback"), std::string::npos) << ReadFile(log);
  EXPECT_NE(ReadFile(log).find("copy.py: error: make_coax.py of QUENVAR's examples/ folder is not beside"),
            std::string::npos)
      << ReadFile(log);
  EXPECT_FALSE(fs::exists(folder / "alone"));
  EXPECT_EQ(Shell(folder, "PYTHONPATH='" + examples.string() + "' " + python + "copy.py beside", log), 0)
      << ReadFile(log);
  EXPECT_TRUE(fs::exists(folder / "beside" / "guide.dat"));
  // Radii that do not nest are refused before anything is written.
  EXPECT_NE(Shell(folder, python + "coax-link.py --inner 0.004 crossed", log), 0);
  EXPECT_NE(ReadFile(log).find("the radii must be positive"), std::string::npos) << ReadFile(log);
  EXPECT_FALSE(fs::exists(folder / "crossed"));
}

#endif

}  // namespace
