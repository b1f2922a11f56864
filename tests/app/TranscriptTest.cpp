// Whole console transcripts of the program: standard output, standard error,
// exit status and the files left behind, for data sets written into a fresh
// folder of the test's working directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

using namespace apptest;

const std::string banner = "QUENVAR analysis started...\n\n";
const std::string reading = "Reading nodes...\n";
const std::string finished = "\nQUENVAR analysis finished.\n";
const std::string catchAll =
    "\n!!!!!!!!!!!! Check materials !!!!!!!!!!!!!\n\n"
    "QUENVAR will not continue building.\n"
    "Please, check materials and start again...\n\n";

// The parser's message, then the line naming the file.
std::string SyntaxError(const std::string& file, int line, const std::string& token)
{
  return "error: in  Reading Input file\nwith subject    :  Pars error in line no " +
         std::to_string(line) + ", lass token was : " + token + "\nin file " + file + ", line " +
         std::to_string(line) + "\n";
}

TEST(Transcript, NoArgument)
{
  const Transcript t = RunData("no_argument", {}, "");
  EXPECT_EQ(t.out, banner + catchAll);
  EXPECT_EQ(t.err.rfind("error: data file needed\nusage: quenvar <name>\n", 0), 0u) << t.err;
  EXPECT_EQ(t.status, 1);
  EXPECT_TRUE(t.files.empty());
}

// A data file that is not there or is a folder: the error names it and why.
TEST(Transcript, MissingDataFile)
{
  {
    const Transcript t = RunData("missing", {}, "absent");
    EXPECT_EQ(t.out, banner + catchAll);
    EXPECT_EQ(t.err, "error: error opening data file: absent.dat: No such file or directory\n");
    EXPECT_EQ(t.status, 1);
    // The data file is opened first: no results or lock file is left.
    EXPECT_TRUE(t.files.empty());
  }
  {
    const fs::path folder = MakeFolder("folder", {});
    fs::create_directory(folder / "m.dat");
    const Transcript t = RunIn(folder, "m");
    EXPECT_EQ(t.out, banner + catchAll);
    EXPECT_EQ(t.err, "error: error opening data file: m.dat is a folder, not a file\n");
    EXPECT_EQ(t.status, 1);
    EXPECT_EQ(t.files, std::set<std::string>{"m.dat"});
  }
}

TEST(Transcript, EmptyDataFile)
{
  const Transcript t = RunData("empty", {{"empty.dat", ""}}, "empty");
  EXPECT_EQ(t.out, banner + reading + finished);
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.status, 0);
  EXPECT_EQ(t.files, (std::set<std::string>{"empty.dat", "empty.velmor.res"}));
  EXPECT_TRUE(ResultsFileComplete(t.folder / "empty.velmor.res"));
}

TEST(Transcript, SyntaxErrorAtItsLine)
{
  const Transcript t = RunData("syntax", {{"s.dat", "PHASE = 1;\n/* two\n lines */ PHASE = 2;\nPHASE = ;\nPHASE = 3;\n"}}, "s");
  EXPECT_EQ(t.out, banner + reading + catchAll);
  EXPECT_EQ(t.err, SyntaxError("s.dat", 4, ";"));
  EXPECT_EQ(t.status, 1);
  // The kernel was released: the results file is closed with what was
  // written, under the name of a failed run's output.
  EXPECT_EQ(t.files, (std::set<std::string>{"s.dat", "s.velmor.res.partial"}));
  EXPECT_TRUE(ResultsFileComplete(t.folder / "s.velmor.res.partial"));
}

TEST(Transcript, UnmatchedCharactersAreEchoed)
{
  const Transcript t = RunData("unmatched", {{"u.dat", "PHASE = 1; # ProblemType = \"1st\";\r\n"}}, "u");
  EXPECT_EQ(t.out, banner + reading + "#\"\"" + finished);
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.status, 0);

  // A statement runs before the scanner reads past its ";": the side file's
  // echo comes before the character that follows the statement.
  const Transcript order =
      RunData("run_order", {{"o.dat", "ProblemType = MakeContact;!ProblemType = MakeContact;"}, {"o-3.dat", "%"}}, "o");
  EXPECT_EQ(order.out, banner + reading + "%!%" + finished);
}

TEST(Transcript, NestedComments)
{
  const Transcript t = RunData("nested", {{"n.dat", "/* a /* b */ PHASE = 1; /* c /* d /* e */\n"}}, "n");
  EXPECT_EQ(t.out, banner + reading + finished);
  EXPECT_EQ(t.err, "Warning! Comment within comment.Warning! Comment within comment."
                   "Warning! Comment within comment.");
  EXPECT_EQ(t.status, 0);
}

TEST(Transcript, LineCommentOnALastLineWithoutLineEnd)
{
  // Without its line end the comment is text: "//" is echoed and "note" is a
  // word left unfinished at the end of the input.
  const Transcript t = RunData("last_line", {{"l.dat", "PHASE = 1;\n// note"}}, "l");
  EXPECT_EQ(t.out, banner + reading + "//" + catchAll);
  EXPECT_EQ(t.err, SyntaxError("l.dat", 2, ""));
  EXPECT_EQ(t.status, 1);

  const Transcript ok = RunData("last_line_ok", {{"l.dat", "PHASE = 1;\n// note\n"}}, "l");
  EXPECT_EQ(ok.out, banner + reading + finished);
  EXPECT_EQ(ok.status, 0);
}

TEST(Transcript, LoopAndBlock)
{
  // Each pass echoes the character its side file holds.
  const Transcript t = RunData("loop",
                           {{"p.dat",
                             "for (PHASE = 0; PHASE < 3; PHASE = PHASE + 1) ProblemType = MakeContact;\n"
                             "{ ProblemType = ImposePBC; ProblemType = MakeContact; }\n"},
                            {"p-3.dat", "%"},
                            {"p-7.dat", "?"}},
                           "p");
  EXPECT_EQ(t.out, banner + reading + "%%%?%" + finished);
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.status, 0);
}

TEST(Transcript, FrequencySweepRunsFourFrequencies)
{
  // 0 to 0.3 by 0.1 runs 0, 0.1, 0.2 and 0.3, the end on the grid to
  // rounding: the build side files are read four times.
  const std::map<std::string, std::string> files = {
      {"f.dat", "SweepFrequency = W(0, 0.3, 0.1);\nProblemType = Build;\n"},
      {"f-1.dat", "#"},
      {"f-2.dat", "$"},
      {"f-5.dat", "&"}};
  const Transcript t = RunData("sweep", files, "f");
  // Each step ends by opening the assembly of the next frequency.
  const std::string step = "#$&Building linear system...\n";
  EXPECT_EQ(t.out, banner + reading + step + step + step + step + finished);
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.status, 0);

  // Without a sweep the side files are read once.
  const Transcript once = RunData("no_sweep",
                              {{"f.dat", "SweepFrequency = W(0, 0.3, 0.1);\nProblemFrequency = 2;\nProblemType = Build;\n"},
                               {"f-1.dat", "#"},
                               {"f-2.dat", "$"},
                               {"f-5.dat", "&"}},
                              "f");
  EXPECT_EQ(once.out, banner + reading + "#$&" + finished);
  EXPECT_EQ(once.status, 0);
}

TEST(Transcript, EveryPassReadsItsSideFiles)
{
  // Side file -k holds one character that identifies it when echoed.
  const std::map<std::string, std::string> sideFiles = {{"q-1.dat", "#"}, {"q-2.dat", "$"},
                                                        {"q-3.dat", "%"}, {"q-5.dat", "&"},
                                                        {"q-6.dat", "@"}, {"q-7.dat", "?"}};
  struct Case
  {
    const char* word;
    std::string echo;  // what the pass prints, its side files' characters in order
  };
  const Case cases[] = {
      {"Build", "#$&"},
      {"CreateHONodes", "#"},
      {"CreateQHONodes", "@"},
      {"MakeContact", "%"},
      {"ImposePBC", "?"},
      {"FindSing2L", "#"},
      {"FindSing3L", "#"},
      {"FindSing4L", "#"},
      {"FindSing5L", "#"},
      {"FindSing6L", "#"},
      {"PrintHOMesh", "Printing result mesh...\n#Result mesh printed.\n\n"},
      {"CalculateH", "#"},
      {"CalculateJouleHeating", "#print double Joule_heating\n"},
      {"CalculateJ", "#$"},
  };
  for (const Case& c : cases)
  {
    std::map<std::string, std::string> files = sideFiles;
    files["q.dat"] = std::string("ProblemType = ") + c.word + ";\n";
    const Transcript t = RunData(std::string("pass_") + c.word, files, "q");
    EXPECT_EQ(t.out, banner + reading + c.echo + finished) << c.word;
    EXPECT_EQ(t.err, "") << c.word;
    EXPECT_EQ(t.status, 0) << c.word;
  }
}

TEST(Transcript, BadInputEndsThroughTheCatchAll)
{
  struct Case
  {
    const char* name;
    std::map<std::string, std::string> files;
    std::string echo;
    std::string error;
    std::vector<std::string> directories = {};  // made in the folder beside the files
  };
  const Case cases[] = {
      {"missing_side_file",
       {{"m.dat", "ProblemType = Build;\n"}, {"m-1.dat", "#"}},
       "#",
       "error opening data file: m-2.dat: No such file or directory"},
      {"side_file_rereads_itself",
       {{"m.dat", "ProblemType = MakeContact;\n"}, {"m-3.dat", "%ProblemType = MakeContact;\n"}},
       "%%%%%%%%",
       "problem type MakeContact nests side files deeper than 8 passes"},
      {"sweep_step_zero",
       {{"m.dat", "SweepFrequency = W(0, 1, 0);\n"}},
       "",
       "sweep step must be positive: 0.000000\nwhile executing :  SweepFrequency = W(0, 1, 0) in m.dat, line 1"},
      {"sweep_step_negative",
       {{"m.dat", "\nSweepFrequency = W(0, 1, -1);\n"}},
       "",
       "sweep step must be positive: -1.000000\nwhile executing :  SweepFrequency = W(0, 1, -1) in m.dat, line 2"},
      {"node_out_of_order",
       {{"m.dat", "No[1] = P(0, 0, 0);\nNo[3] = P(0, 0, 0);\n"}},
       "",
       "node id 3 is out of order: nodes must be numbered 1, 2, 3, ... and the next id is 2\n"
       "while executing :  No[3] = (0, 0, 0) in m.dat, line 2"},
      {"nodal_value_of_missing_node",
       {{"m.dat", "No[1] = P(0, 0, 0);\nNo[2].Ex = 1;\n"}},
       "",
       "node 2 does not exist (the model has 1 nodes)\nwhile executing :  No[2].Ex = ... in m.dat, line 2"},
      {"integer_overflow",
       {{"m.dat", "PROPERTIES[99999999999].PHASE = 1;\n"}},
       "",
       "integer out of range in line 1 of m.dat: 99999999999"},
      {"long_word",
       {{"m.dat", "ProblemType = " + std::string(300, 'x') + ";\n"}},
       "",
       "word longer than 255 characters in line 1 of m.dat: " + std::string(40, 'x') + "..."},
      {"side_file_is_a_directory",
       {{"m.dat", "ProblemType = MakeContact;\n"}},
       "",
       "error opening data file: m-3.dat is a folder, not a file",
       {"m-3.dat"}},
  };
  for (const Case& c : cases)
  {
    const fs::path folder = MakeFolder(c.name, c.files);
    for (const std::string& directory : c.directories) fs::create_directories(folder / directory);
    const Transcript t = RunIn(folder, "m");
    EXPECT_EQ(t.out, banner + reading + c.echo + catchAll) << c.name;
    EXPECT_EQ(t.err, "error: " + c.error + "\n") << c.name;
    EXPECT_EQ(t.status, 1) << c.name;
    EXPECT_FALSE(t.files.count("m.velmor.res")) << c.name;
  }
}

}  // namespace

namespace
{

TEST(Transcript, ExampleRunsAsItsReadmeShows)
{
  const fs::path examples = fs::path(QUENVAR_SOURCE_DIR) / "examples";
  const fs::path folder = MakeFolder("example", {{"demo.dat", ReadFile(examples / "demo.dat")},
                                                 {"demo-1.dat", ReadFile(examples / "demo-1.dat")}});
  const Transcript t = RunIn(folder, "demo");
  const std::string readme = ReadFile(examples / "README.md");
  const std::string shown = "```\n" + t.out + "```\n";
  EXPECT_NE(readme.find(shown), std::string::npos) << t.out;
  EXPECT_EQ(t.err, "");
  EXPECT_EQ(t.status, 0);
  EXPECT_TRUE(ResultsFileComplete(folder / "demo.velmor.res"));
}

}  // namespace
