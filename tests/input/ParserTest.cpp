// The grammar and the statements run in-process on a kernel: loops, blocks,
// expressions, the kernel's variables, the parser slots and syntax errors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/Model.h"
#include "core/Variables.h"
#include "input/InputCParser.h"
#include "input/Kernel.h"
#include "input/ParserSlots.h"
#include "modeler/Modeler.h"
#include "postprocess/Output.h"
#include "solvers/ComplexSolver.h"
#include "tests/modeler/SolveTestSupport.h"

namespace
{

using Morvek::Kernel;

// Parses and runs the text on the kernel; returns what the scanner echoed.
std::string RunText(Kernel& kernel, const std::string& text)
{
  std::istringstream in(text);
  std::ostringstream echo;
  InputCParser parser(&kernel, &in, &echo);
  parser.yyparse();
  return echo.str();
}

// The message of the error the text raises, or "" when it runs.
std::string ErrorOf(const std::string& text)
{
  Kernel kernel;
  try
  {
    RunText(kernel, text);
  }
  catch (const std::exception& error)
  {
    return error.what();
  }
  return "";
}

std::string SyntaxError(int line, const std::string& token)
{
  return "in  Reading Input file\nwith subject    :  Pars error in line no " + std::to_string(line) +
         ", lass token was : " + token;
}

double Value(Kernel& kernel, const Morvek::Variable<double>& variable)
{
  return kernel.GetVariableValue(variable);
}

TEST(Parser, EmptyInputAndCommentsDoNothing)
{
  Kernel kernel;
  EXPECT_EQ(RunText(kernel, ""), "");
  EXPECT_EQ(RunText(kernel, "/* only */ // a comment\n\n"), "");
}

TEST(Parser, LoopRunsItsBodyUntilTheConditionFails)
{
  Kernel kernel;
  RunText(kernel, "for (PHASE = 0; PHASE < 3; PHASE = PHASE + 1) CONVECTION_COEFFICIENT = CONVECTION_COEFFICIENT + 2;");
  EXPECT_EQ(Value(kernel, Morvek::phase), 3.0);
  EXPECT_EQ(Value(kernel, Morvek::Coef), 6.0);

  // A condition false at the start runs the initialisation alone.
  RunText(kernel, "for (PHASE = 5; PHASE < 3; PHASE = PHASE + 1) NEUMANN_FLOW = 1;");
  EXPECT_EQ(Value(kernel, Morvek::phase), 5.0);
  EXPECT_EQ(Value(kernel, Morvek::NF), 0.0);

  // A nested loop runs its initialisation in every outer iteration.
  RunText(kernel,
      "for (PHASE = 0; PHASE < 2; PHASE = PHASE + 1)"
      "  for (FREQUENCY = 0; FREQUENCY < 3; FREQUENCY = FREQUENCY + 1) NEUMANN_FLOW = NEUMANN_FLOW + 1;");
  EXPECT_EQ(Value(kernel, Morvek::NF), 6.0);
}

TEST(Parser, BlocksRunInWrittenOrder)
{
  Kernel kernel;
  RunText(kernel, "{ PHASE = 1; { PHASE = PHASE + PHASE; CONVECTION_COEFFICIENT = PHASE; } PHASE = PHASE + 10; }");
  EXPECT_EQ(Value(kernel, Morvek::Coef), 2.0);
  EXPECT_EQ(Value(kernel, Morvek::phase), 12.0);
  // A block of one statement, and a comparison as a command, which does nothing.
  RunText(kernel, "{ PHASE < 1; }");
  EXPECT_EQ(Value(kernel, Morvek::phase), 12.0);
}

TEST(Parser, ExpressionsAddFromTheLeftWithSignedNumbers)
{
  Kernel kernel;
  RunText(kernel, "PHASE = - - 5; CONVECTION_COEFFICIENT = PHASE + -1.5 + PHASE + +2;");
  EXPECT_EQ(Value(kernel, Morvek::phase), 5.0);
  EXPECT_EQ(Value(kernel, Morvek::Coef), 10.5);
  // Reading a variable never assigned gives 0 and stores it.
  RunText(kernel, "NEUMANN_FLOW = FREQUENCY;");
  EXPECT_EQ(Value(kernel, Morvek::NF), 0.0);
  EXPECT_TRUE(kernel.GetModel()->GetModelValues().HasValue(Morvek::w));
}

TEST(Parser, ComparisonsWithNaN)
{
  // inf + -inf is NaN: only "!=" holds.
  const std::string huge(400, '9');
  const char* ops[] = {"<", ">", "<=", ">=", "==", "!="};
  for (int i = 0; i < 6; ++i)
  {
    Kernel kernel;
    kernel.SetLoopIterationLimit(5);
    const std::string loop = std::string("for (PHASE = 0; PHASE ") + ops[i] + " " + huge + ".0 + -" +
                             huge + ".0; PHASE = 1) NEUMANN_FLOW = NEUMANN_FLOW + 1;";
    if (i == 5)
    {
      // The condition stays true: the loop ends only by its iteration budget.
      EXPECT_THROW(RunText(kernel, loop), std::runtime_error);
      EXPECT_EQ(Value(kernel, Morvek::NF), 5.0);
    }
    else
    {
      RunText(kernel, loop);
      EXPECT_EQ(Value(kernel, Morvek::NF), 0.0) << ops[i];
    }
  }
}

TEST(Parser, TimeLivesInTheKernel)
{
  Kernel kernel;
  EXPECT_EQ(Value(kernel, Morvek::T), 0.0);
  RunText(kernel, "TIME = 2; CreateTimeStep(); CreateTimeStep();");
  EXPECT_EQ(kernel.Time(), 2.0);
  EXPECT_EQ(kernel.GetModel()->GetModelValues().GetValue(Morvek::T), 2.0);
  EXPECT_EQ(kernel.GetModel()->GetTime(), 2.0);
  // The second time step saw no change of TIME.
  EXPECT_EQ(kernel.GetModel()->GetDeltaTime(), 0.0);
  RunText(kernel, "TIME = 3.5; CreateTimeStep();");
  EXPECT_EQ(kernel.GetModel()->GetDeltaTime(), 1.5);
}

TEST(Parser, NodesAndNodalValues)
{
  Kernel kernel;
  RunText(kernel, "No[1] = P(0.0, 0.0, 0.0); No[2] = P(1.0, -2, 3.5); No[2].Ex = 1.5;");
  const auto& nodes = kernel.GetModel()->GetNodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1]->GetId(), 2);
  EXPECT_EQ(kernel.GetModeler()->GetDofSet().size(), 6u);
  EXPECT_EQ(kernel.GetModel()->GetSolutionStepValue(Morvek::Ex, *nodes[1]), 1.5);
  EXPECT_EQ(kernel.GetModel()->GetSolutionStepValue(Morvek::Ex, *nodes[0]), 0.0);
  EXPECT_EQ(CurrentNodeId, 2);
  EXPECT_EQ(CurrentNodeY, -2.0);
}

TEST(Parser, NodeIdsAreChecked)
{
  EXPECT_NE(ErrorOf("No[2] = P(0, 0, 0);"), "");
  EXPECT_NE(ErrorOf("No[1] = P(0, 0, 0); No[1] = P(0, 0, 0);"), "");
  EXPECT_NE(ErrorOf("No[0] = P(0, 0, 0);"), "");
  EXPECT_NE(ErrorOf("No[1] = P(0, 0, 0); No[2].Ex = 1;"), "");
  EXPECT_NE(ErrorOf("No[1] = P(0, 0, 0); No[5].Sg.Fix(1);"), "");
  // The error names the statement and its line.
  EXPECT_EQ(ErrorOf("No[1] = P(0, 0, 0); PSIE(1, 1, 2, 7);"),
            "node 2 does not exist (the model has 1 nodes)\n"
            "while executing :  PSIE(1, 1, 2, 7) of property id 7 in line 1");
  EXPECT_EQ(ErrorOf("No[1] = P(0, 0, 0);\nPEC = P([1, 1]);"),
            "node list of 2 ids, at least 3 needed\nwhile executing :  PEC([1, 1]) in line 2");
  EXPECT_EQ(ErrorOf("No[1] = P(0, 0, 0); VE(1, 1, 1, 1, 7); BE(9, 9, 9, 1);"), "");
}

TEST(Parser, ElementSlots)
{
  Kernel kernel;
  // The slots are written while the commands are parsed, even in a loop body
  // that never runs.
  RunText(kernel, "for (PHASE = 1; PHASE < 0; PHASE = 1) { VE(1, 2, 3, 4, 7); FF(5, 6, 8); }");
  EXPECT_EQ(CurrentElementNodes[0], 5);
  EXPECT_EQ(CurrentElementNodes[1], 6);
  EXPECT_EQ(CurrentElementNodes[2], 8);
  EXPECT_EQ(CurrentElementNodes[3], 4);
  EXPECT_EQ(CurrentPropertyId, 7);
  RunText(kernel, "SE = W([1, 2], 3);");
  EXPECT_TRUE(CurrentNodesList.empty());
  EXPECT_EQ(CurrentNodesList.capacity(), 0u);
  EXPECT_TRUE(CurrentElementWord.empty());
  EXPECT_EQ(CurrentPropertyId, 3);
}

TEST(Parser, StatementsInBlocksRunWithTheirOwnArguments)
{
  // Had the first command read the shared slots when it runs, it would see
  // the nodes of the second and reach the modeler instead.
  const std::string nodes = "No[1] = P(0, 0, 0); No[2] = P(1, 0, 0); No[3] = P(0, 1, 0);";
  const std::string missing = "node 9 does not exist (the model has 3 nodes)\nwhile executing :  ";
  EXPECT_EQ(ErrorOf(nodes + "{ PSIE(1, 2, 9, 1); PSIE(1, 2, 3, 1); }"),
            missing + "PSIE(1, 2, 9, 1) of property id 1 in line 1");
  EXPECT_EQ(ErrorOf(nodes + "{ PEC = P([1, 2, 9]); PEC = P([1, 2, 3]); }"),
            missing + "PEC([1, 2, 9]) in line 1");
  EXPECT_EQ(ErrorOf(nodes + "for (PHASE = 0; PHASE < 2; PHASE = PHASE + 1) { FF(9, 2, 1); FF(1, 2, 3); }"),
            missing + "FF(9, 2, 1) in line 1");
}

TEST(Parser, AcceptedCommandsThatDoNothing)
{
  EXPECT_EQ(ErrorOf("ELEMENTS[3] = W([1, 2, 3], 4); PE(1, 2, 3, 4); PEL(1, 2, 3, 4, 5);"
                    "Smooth(E); Smooth(PHASE); No[1] = P(0, 0, 0); No[1].Ex.FixC([1, 2]);"
                    "SolvingStrategy a = b(c); x.Execute(y); CreateSolutionStep();"),
            "");
}

TEST(Parser, SyntaxErrorsNameTheLineAndToken)
{
  struct Case
  {
    const char* text;
    int line;
    const char* token;
    std::string hint = "";  // the line after the layout's, if any
  };
  const std::string exponent = "\na number has no exponent: numbers are plain decimals (0.000000001, not 1e-9; "
                               "1500000000.0, not 1.5e9)";
  const Case cases[] = {
      // The scanner breaks a number with an exponent into tokens: 1.5 and
      // the word e9; 1e-9 gives the word 1e; 2.5E-3 gives 2.5 and the
      // keyword E.
      {"ProblemFrequency = 1.5e9;", 1, "e9", exponent},
      {"ProblemFrequency = 1e-9;", 1, "1e", exponent},
      {"ProblemFrequency = 2.5E-3;", 1, "E", exponent},
      {";", 1, ";"},
      {"{ }", 1, "}"},
      {"PHASE = 1;\n\nPHASE = PHASE - 1;", 3, "-"},
      {"No[-1] = P(0, 0, 0);", 1, "-"},
      {"PROPERTIES[1].E = 1;", 1, "1"},
      {"PROPERTIES[1].PHASE = [1];", 1, "["},
      {"No[1].E = 1;", 1, "E"},
      {"ProblemType = E;", 1, "E"},
      {"ProblemType = for;", 1, "for"},
      {"T < 1;", 1, "<"},
      {"PHASE : 1;", 1, ":"},
      {"NODES;", 1, "NODES"},
      {"PEC = P(1);", 1, "1"},
      {"/* one\n two */ Node", 2, "Node"},
      {"PHASE = 1", 1, ""},
      {"{ PHASE = 1;", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), SyntaxError(c.line, c.token) + c.hint) << c.text;
}

TEST(Parser, ExecutedStatementsKeepTheirEffectsAfterAnError)
{
  Kernel kernel;
  EXPECT_THROW(RunText(kernel, "PHASE = 4; PHASE = ;"), std::runtime_error);
  EXPECT_EQ(Value(kernel, Morvek::phase), 4.0);
}

TEST(Parser, HostileInputEndsWithAnError)
{
  // Thousands of signs fill the parser stack.
  EXPECT_EQ(ErrorOf("PHASE = " + std::string(20000, '-') + "1;"), SyntaxError(1, "-"));
  // Deeply nested blocks too.
  EXPECT_NE(ErrorOf(std::string(20000, '{') + "PHASE = 1;" + std::string(20000, '}')), "");
  // A sum longer than the limit.
  std::string sum = "PHASE = 1";
  for (int i = 0; i < InputCParser::MaxSumTerms + 1; ++i) sum += " + 1";
  EXPECT_NE(ErrorOf(sum + ";"), "");
  // Out-of-range integers and overlong words.
  EXPECT_NE(ErrorOf("PROPERTIES[4294967296].PHASE = 1;"), "");
  EXPECT_NE(ErrorOf("ProblemType = " + std::string(300, 'x') + ";"), "");
  // A loop that never ends runs out of its iteration budget.
  Kernel kernel;
  kernel.SetLoopIterationLimit(1000);
  EXPECT_THROW(RunText(kernel, "for (PHASE = 0; PHASE < 1; PHASE = PHASE) NEUMANN_FLOW = 1;"),
               std::runtime_error);
}

TEST(Parser, LinearSolverNamesAreEmptiedAfterTheFirstRun)
{
  // The first run of the statement chooses the named solver; a second run of
  // the same statement hands empty names on, which choose the default QMR.
  Kernel kernel;
  Morvek::Modeler& modeler = *kernel.GetModeler();
  const std::string statement = "LinearSolver Diagonal = Bi_Conjugate_Gradient(100, 10, 0.000001);";
  RunText(kernel, statement);
  EXPECT_NE(dynamic_cast<Morvek::BiCGComplexSolver*>(Morvek::ModelerSolveTestAccess::Solver(modeler).get()),
            nullptr);
  RunText(kernel, "for (PHASE = 0; PHASE < 2; PHASE = PHASE + 1) " + statement);
  EXPECT_NE(dynamic_cast<Morvek::QMRComplexSolver*>(Morvek::ModelerSolveTestAccess::Solver(modeler).get()),
            nullptr);
  // A new statement of the same text has its own names again.
  RunText(kernel, statement);
  EXPECT_NE(dynamic_cast<Morvek::BiCGComplexSolver*>(Morvek::ModelerSolveTestAccess::Solver(modeler).get()),
            nullptr);
}

TEST(Kernel, FrequencyAndSweep)
{
  Kernel kernel;
  RunText(kernel, "ProblemFrequency = 100;");
  EXPECT_EQ(kernel.GetModeler()->GetFrequency(), 100.0);
  RunText(kernel, "SweepFrequency = W(1, 3, 1);");
  EXPECT_TRUE(kernel.IsSweep());
  EXPECT_EQ(kernel.GetModeler()->GetFrequency(), 100.0);
  RunText(kernel, "ProblemFrequency = 5;");
  EXPECT_FALSE(kernel.IsSweep());

  EXPECT_NE(ErrorOf("SweepFrequency = W(0, 1, 0);"), "");
  EXPECT_NE(ErrorOf("SweepFrequency = W(0, 1, -0.5);"), "");
  EXPECT_NE(ErrorOf("SweepFrequency = W(0, " + std::string(400, '9') + ", 1);"), "");
}

// Each frequency is start + i step, and an end on the grid to rounding is
// reached: repeated addition would give 0.30000000000000004 > 0.3 and drop it.
TEST(Kernel, SweepFrequenciesCountTheStepsAndReachAnEndOnTheGrid)
{
  using Morvek::SweepFrequencies;
  EXPECT_EQ(SweepFrequencies(1, 3, 1), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(SweepFrequencies(0, 0.3, 0.1), (std::vector<double>{0, 0.1, 0.2, 3 * 0.1}));
  const std::vector<double> eleven = SweepFrequencies(0, 1, 0.1);
  ASSERT_EQ(eleven.size(), 11u);
  EXPECT_EQ(eleven[3], 3 * 0.1);
  EXPECT_EQ(eleven.back(), 1.0);
  // 9 to 11 GHz in steps of 0.2 GHz, as angular frequencies: 11 frequencies.
  const double twoPi = 6.283185307179586;
  const std::vector<double> gigahertz = SweepFrequencies(twoPi * 9e9, twoPi * 11e9, twoPi * 0.2e9);
  ASSERT_EQ(gigahertz.size(), 11u);
  EXPECT_NEAR(gigahertz.back() / twoPi, 11e9, 1e-3);
  // 9 to 11 GHz by 0.2 GHz typed in rad/s: the end lies 0.00008 of a step
  // off the grid and is reached as start + 10 step.
  const std::vector<double> typed = SweepFrequencies(56548700000.0, 69115000000.0, 1256640000.0);
  ASSERT_EQ(typed.size(), 11u);
  EXPECT_EQ(typed.back(), 56548700000.0 + 10 * 1256640000.0);
  EXPECT_EQ(SweepFrequencies(1, 2.9995, 1), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(SweepFrequencies(1, 1.9995, 1), (std::vector<double>{1, 2}));
  // An end off the grid is not rounded up; a thousandth of a step is off it.
  EXPECT_EQ(SweepFrequencies(1, 2.5, 1), (std::vector<double>{1, 2}));
  EXPECT_EQ(SweepFrequencies(1, 2.999, 1), (std::vector<double>{1, 2}));
  EXPECT_EQ(SweepFrequencies(5, 5.5, 1), (std::vector<double>{5}));
  EXPECT_EQ(SweepFrequencies(9, 1, 1), (std::vector<double>{9}));
  EXPECT_THROW(SweepFrequencies(1e20, 2e20, 1), std::runtime_error);
  EXPECT_THROW(SweepFrequencies(0, 1e7, 1), std::runtime_error);
}

// Records what the mesh printing writes.
class RecordingOutput : public Morvek::Output
{
public:
  void PrintResultMesh(int order) override { log << "mesh " << order << "\n"; }
  void WriteElement(int id, int* nodes) override
  {
    log << id << ":";
    for (int i = 0; i < 5; ++i) log << " " << nodes[i];
    log << "\n";
  }
  void EndResultMesh() override { log << "end\n"; }
  std::ostringstream log;
};

TEST(Kernel, PrintHOMeshWritesLinearElementsWithIdsFromOne)
{
  // With no problem name the pass reads "-1.dat" from the working folder.
  std::ofstream("-1.dat") << "VE(11, 12, 13, 14, 7);\nVE(1, 2, 3, 4, 2);\n";
  Kernel kernel;
  boost::shared_ptr<RecordingOutput> output(new RecordingOutput());
  kernel.SetOutput(output);
  std::string nodes;
  for (int i = 1; i <= 14; ++i) nodes += "No[" + std::to_string(i) + "] = P(0, 0, 0);";
  RunText(kernel, nodes + "ProblemType = 1st; ProblemType = PrintHOMesh; ProblemType = PrintHOMesh;");
  const std::string pass = "mesh 1\n1: 11 12 13 14 7\n2: 1 2 3 4 2\nend\n";
  EXPECT_EQ(output->log.str(), pass + pass);
  EXPECT_EQ(kernel.MeshElementCounter(), 2);
  // A VE after the pass would land behind the end of the mesh block: it is
  // not written, and a warning says so.
  testing::internal::CaptureStderr();
  RunText(kernel, "VE(4, 3, 2, 1, 9);");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("after the PrintHOMesh pass is not written"),
            std::string::npos);
  EXPECT_EQ(output->log.str(), pass + pass);
  // An option word lowers every flag.
  RunText(kernel, "ProblemType = 1st; VE(4, 3, 2, 1, 9);");
  EXPECT_EQ(kernel.MeshElementCounter(), 2);
  std::remove("-1.dat");
}

TEST(Kernel, OptionWordsGoToTheModeler)
{
  Kernel kernel;
  RunText(kernel, "ProblemType = 3rd; ProblemType = build;");
  EXPECT_EQ(kernel.GetModeler()->GetElementOrder(), 3);
  RunText(kernel, "ProblemType = \"1st\";");
  EXPECT_EQ(kernel.GetModeler()->GetElementOrder(), 1);
}

}  // namespace
