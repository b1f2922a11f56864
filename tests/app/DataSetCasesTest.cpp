// Small data sets run through the program: valid input runs to the end with
// status 0, bad input ends with a clear error on standard error and status 1.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;

// The unit tetrahedron and, for the ten-node cases, the mid-edge nodes of
// its edges (1,2), (2,3), (3,1), (1,4), (2,4), (3,4) as nodes 5 to 10.
const std::string kTetrahedron =
    "No[1] = P(0.0, 0.0, 0.0);\nNo[2] = P(1.0, 0.0, 0.0);\n"
    "No[3] = P(0.0, 1.0, 0.0);\nNo[4] = P(0.0, 0.0, 1.0);\n";
const std::string kMidEdgeNodes =
    "No[5] = P(0.5, 0.0, 0.0);\nNo[6] = P(0.5, 0.5, 0.0);\nNo[7] = P(0.0, 0.5, 0.0);\n"
    "No[8] = P(0.0, 0.0, 0.5);\nNo[9] = P(0.5, 0.0, 0.5);\nNo[10] = P(0.0, 0.5, 0.5);\n";
const std::string kMaterial =
    "PROPERTIES[1].REAL_ELECTRIC_PERMITTIVITY = 4.0;\n"
    "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;\n";

// Two tetrahedra of their own nodes, 1-4 and 5-8, whose faces (1, 2, 3) and
// (5, 6, 7) coincide, in regions 1 and 2 of different permittivity.
const std::string kTwoRegions =
    "No[1] = P(0.0, 0.0, 0.0);\nNo[2] = P(1.0, 0.0, 0.0);\n"
    "No[3] = P(0.0, 1.0, 0.0);\nNo[4] = P(0.0, 0.0, 1.0);\n"
    "No[5] = P(0.0, 0.0, 0.0);\nNo[6] = P(1.0, 0.0, 0.0);\n"
    "No[7] = P(0.0, 1.0, 0.0);\nNo[8] = P(0.0, 0.0, -1.0);\n"
    "PROPERTIES[1].REAL_ELECTRIC_PERMITTIVITY = 1.0;\n"
    "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;\n"
    "PROPERTIES[70000].REAL_ELECTRIC_PERMITTIVITY = 4.0;\n"
    "PROPERTIES[70000].REAL_MAGNETIC_PERMEABILITY = 1.0;\n"
    "PROPERTIES[2].REAL_ELECTRIC_PERMITTIVITY = 4.0;\n"
    "PROPERTIES[2].REAL_MAGNETIC_PERMEABILITY = 1.0;\n";

struct Case
{
  const char* name;
  std::map<std::string, std::string> files;  // the data set; the problem is "m"
  int status;                                 // 0: runs; 1: an error
  std::string err;                            // a part of standard error ("" for none)
  std::function<void(const Transcript&)> check = nullptr;
};

std::string ResultsContent(const Transcript& t)
{
  std::string content;
  EXPECT_TRUE(ResultsFileComplete(t.folder / "m.velmor.res", &content));
  return content;
}

TEST(DataSetCases, RefusalsOfValidInputAndClearErrorsOfBadInput)
{
  const std::string veq10 = "VEQ = T([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, ";
  const std::string interiorSet = kTetrahedron + kMaterial + "ProblemFrequency = 1.0;\n" +
                                  "PROPERTIES[5].COMPLEX_IBC = [1, 0];\n"
                                  "ProblemType = 4th;\nProblemType = CreateHONodes;\n"
                                  "ProblemType = CalculateH;\nProblemType = CalculateJ;\n";
  const std::string sourceSet = kTetrahedron + kMaterial + "PROPERTIES[1].FREQUENCY = 1.0;\n";
  const Case cases[] = {
      // The property id of a VEQ statement is no node id.
      {"veq_property_zero",
       {{"m.dat", kTetrahedron + kMidEdgeNodes + "ProblemType = 2nd;\nProblemType = CreateQHONodes;\n"},
        {"m-6.dat", veq10 + "0]);\n"}},
       0, ""},
      {"veq_property_above_node_count",
       {{"m.dat", kTetrahedron + kMidEdgeNodes + "ProblemType = 2nd;\nProblemType = CreateQHONodes;\n"},
        {"m-6.dat", veq10 + "999]);\n"}},
       0, ""},
      {"veq_bad_node",
       {{"m.dat", kTetrahedron + kMidEdgeNodes + "ProblemType = 2nd;\nProblemType = CreateQHONodes;\n"},
        {"m-6.dat", "VEQ = T([1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 1]);\n"}},
       1, "node 11"},
      // Property ids above 32767 are kept; only contact needs 16 bits.
      {"high_order_nodes_wide_property",
       {{"m.dat", kTetrahedron + "ProblemType = 2nd;\nProblemType = CreateHONodes;\n"},
        {"m-1.dat", "VE(1, 2, 3, 4, 40000);\n"}},
       0, ""},
      // CE reads six vertex ids; entries after them are not node ids.
      {"contact_extra_entries",
       {{"m.dat", kTwoRegions + "ProblemType = 1st;\nProblemType = CreateHONodes;\n"
                                "ProblemType = MakeContact;\n"},
        {"m-1.dat", "VE(1, 2, 3, 4, 1);\nVE(5, 6, 7, 8, 2);\n"},
        {"m-3.dat", "CE = T([1, 2, 3, 5, 6, 7, 0, 999]);\n"}},
       0, ""},
      {"contact_wide_property",
       {{"m.dat", kTwoRegions + "ProblemType = 1st;\nProblemType = CreateHONodes;\n"
                                "ProblemType = MakeContact;\n"},
        {"m-1.dat", "VE(1, 2, 3, 4, 1);\nVE(5, 6, 7, 8, 70000);\n"},
        {"m-3.dat", "CE = T([1, 2, 3, 5, 6, 7]);\n"}},
       1, "property id 70000 of the region at node 5 is not 0 to 32767"},
      // An absent source property is a part switched off.
      {"uniform_source_without_loop",
       {{"m.dat", sourceSet + "PROPERTIES[1].SINUSOIDAL_SURFACE_CURRENT = [1, 0, 0, 0, 0, 0];\n"
                              "ProblemType = 1st;\nProblemType = CalculateJ;\n"},
        {"m-1.dat", "JE(1, 2, 3, 4, 1);\n"},
        {"m-2.dat", ""}},
       0, ""},
      {"loop_source_without_uniform",
       {{"m.dat", sourceSet + "PROPERTIES[1].COMPLEX_IBC = [1, 0];\n"
                              "ProblemType = 1st;\nProblemType = CalculateJ;\n"},
        {"m-1.dat", "JE(1, 2, 3, 4, 1);\n"},
        {"m-2.dat", ""}},
       0, ""},
      // The interior node of order 4 is found whatever the vertex order.
      {"interior_node_other_vertex_order",
       {{"m.dat", interiorSet + "PVIE(2, 3, 1, 4, 5);\n"}, {"m-1.dat", "VE(1, 2, 3, 4, 1);\n"},
        {"m-2.dat", ""}},
       0, ""},
      // Messages name the keywords of the data file.
      {"integral_without_region",
       {{"m.dat", kTetrahedron + "PROPERTIES[5].PHASE = 0;\nProblemType = 1st;\nPVIE(1, 2, 3, 4, 5);\n"}},
       1, "PVIE: property 5 has no COMPLEX_IBC value naming the region"},
      {"periodic_without_tolerance",
       {{"m.dat", kTetrahedron + "PROPERTIES[5].COMPLEX_IBC = [11];\nPBC(1, 2, 3, 7, 5);\n"}},
       1, "the side code and the tolerance in COMPLEX_IBC, 1 values given"},
      // A VE statement after the mesh pass leaves the results file whole.
      {"element_after_mesh_pass",
       {{"m.dat", kTetrahedron + "ProblemType = 1st;\nProblemType = PrintHOMesh;\nVE(1, 2, 3, 4, 1);\n"},
        {"m-1.dat", "VE(1, 2, 3, 4, 1);\n"}},
       0, "warning: a VE statement after the PrintHOMesh pass is not written",
       [](const Transcript& t) {
         const Transcript alone =
             RunData("element_after_mesh_pass_reference",
                     {{"m.dat", kTetrahedron + "ProblemType = 1st;\nProblemType = PrintHOMesh;\n"},
                      {"m-1.dat", "VE(1, 2, 3, 4, 1);\n"}},
                     "m");
         EXPECT_EQ(ResultsContent(t), ResultsContent(alone));
       }},
      // A solver chosen before any build times from the program's start.
      {"solver_before_build",
       {{"m.dat", "LinearSolver Diagonal = Quasi_Minimal_Residual(10, 1, 0.000001);\n"}},
       0, "",
       [](const Transcript& t) {
         EXPECT_NE(WithSecondsMasked(t.out).find("Building finished in N seconds.\n"), std::string::npos)
             << t.out;
       }},
      // Long blank runs and comments scan as blanks and comments.
      {"long_blanks_and_comments",
       {{"m.dat", "PHASE = 1;" + std::string(1 << 20, ' ') + "/*" + std::string(1 << 20, 'c') +
                      "*/\n//" + std::string(1 << 20, 'd') + "\nPHASE = 2;\n"}},
       0, ""},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Transcript t = RunData(c.name, c.files, "m");
    EXPECT_EQ(t.status, c.status) << t.out << t.err;
    if (c.status == 0) {
      EXPECT_EQ(t.err.find("error"), std::string::npos) << t.err;
    } else {
      EXPECT_EQ(t.err.rfind("error: ", 0), 0u) << t.err;
    }
    if (!c.err.empty()) {
      EXPECT_NE(t.err.find(c.err), std::string::npos) << t.err;
    }
    if (c.check) c.check(t);
  }
}

}  // namespace
