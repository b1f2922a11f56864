// Dielectric pieces meshed by gmsh with the interface nodes shared between
// the regions (tests/data/dielectric_*, made by
// examples/gmsh/dielectric_models.py; their README gives GetDP's
// second-order edge-element answers on the same meshes). With one field
// value at each shared node, nodal elements held E_n continuous where
// eps E_n is and came to another answer, silently: the block 0.32 / 0.17 /
// 0.33 off at 8.5 / 10 / 11.5 GHz at 3 mm, the layer 0.45 / 0.58 / 0.85,
// the sphere |S11| 0.35 for 0.18, all silent. Where the solved field
// crosses an interface next to its sharp edges, nodal elements converge
// slowly and may resonate falsely, and the run says so; before, it warned
// of a jump of eps E_n that did not follow the error (the layer 0.07 off
// silent, a false peak 1.25 off at a jump of 0.16).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <complex>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/RunProgram.h"

namespace fs = std::filesystem;

namespace {

using namespace apptest;

const double kDegree = 3.14159265358979323846 / 180.0;

struct InterfaceCase {
  const char* data;
  const char* name;
  // GetDP's S11 and S21 (magnitude, degrees) at 8.5, 10 and 11.5 GHz.
  double reference[3][4];
  // The largest complex |S - S_ref| allowed at each frequency; negative:
  // not checked.
  double tolerance[3];
  // What the run must say on standard error ("" for nothing), and whether
  // it says that the field crosses an interface at its sharp edges.
  const char* warned;
  bool crossed;
};

fs::path CopyOf(const char* data)
{
  const fs::path folder = UniqueFolder(std::string("interface-") + data);
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(fs::path(QUENVAR_TEST_DATA) / data))
    if (entry.path().extension() == ".dat") fs::copy_file(entry.path(), folder / entry.path().filename());
  return folder;
}

std::complex<double> StepValue(const std::vector<std::vector<double> >& rows, std::size_t step)
{
  return std::polar(rows[step][2], rows[step][3]);
}

// Rewrites a statement of a copied data set in place.
void Rewrite(const fs::path& file, const std::string& from, const std::string& to)
{
  const std::string text = ReadFile(file);
  ASSERT_NE(text.find(from), std::string::npos) << file << " has no " << from;
  std::ofstream(file, std::ios::binary) << Replaced(text, from, to);
}

TEST(MaterialInterfaces, SharedNodesAreTiedAndTheRemainingErrorIsWarned)
{
  const InterfaceCase cases[] = {
      // The block's top face and its edges are crossed by the field: tied,
      // with the divergence term weighted near its edges and rims over at
      // least an edge length, it comes within 0.046 / 0.022 / 0.016 at 8.5 /
      // 10 / 11.5 GHz at 3 mm (0.077 / 0.088 / 0.097 with a reach of 0.9 / k
      // alone; 0.032-0.041 at every step of 9-11 GHz at 2 mm), and the run
      // names every step where the field crosses it.
      {"dielectric_block_lc3",
       "block",
       {{0.352423, 78.109, 0.935804, -11.887},
        {0.323784, -152.260, 0.946106, 117.755},
        {0.309840, -34.859, 0.950741, -124.805}},
       {0.055, 0.03, 0.025},
       "warning: material interfaces: the solved field crosses the faces between regions of different "
       "permittivity next to their sharp edges and corners at 8.5e+09, 1e+10 and 1.15e+10 Hz (a share of ",
       true},
      // The layer across the guide: within 0.074 / 0.060 / 0.054 at 3 mm,
      // where the reach is an edge length (0.089 / 0.10 / 0.14 with 0.9 / k
      // alone, which less than one cell spans there), and 0.030-0.049 at
      // every step of 9-11 GHz at 2 mm; the field crosses its ends, and the
      // run warns.
      {"dielectric_layer_lc3",
       "layer",
       {{0.206390, 72.515, 0.978434, -17.536},
        {0.136436, -157.679, 0.990618, 112.265},
        {0.070321, -40.409, 0.997483, -130.535}},
       {0.085, 0.07, 0.065},
       "warning: material interfaces: the solved field crosses the faces between regions of different "
       "permittivity next to their sharp edges and corners at ",
       true},
      // The sphere's faces turn by 16 degrees from face to face: far off
      // however it is tied, and warned; the field crosses the creases of
      // its facets, which turn by more than 30 degrees in places, and the
      // run says so too.
      {"dielectric_sphere_lc3_inside1.5",
       "sphere",
       {{0.184476, 66.067, 0.982803, -23.883},
        {0.175447, -165.216, 0.984461, 104.875},
        {0.176501, -50.233, 0.984262, -140.132}},
       {-1.0, -1.0, -1.0},
       "warning: material interfaces: the faces between regions of different permittivity turn by a median of ",
       true},
      // A block from wall to wall: the field runs along every face, the
      // answer is within 0.003 / 0.002 / 0.008 of edge elements, and the run
      // is silent.
      {"dielectric_block_full_lc3",
       "block",
       {{0.690271, 105.350, 0.723515, 15.344},
        {0.619401, -123.899, 0.785049, 146.086},
        {0.545193, -3.338, 0.838250, -93.382}},
       {0.005, 0.005, 0.012},
       "",
       false},
  };
  for (const InterfaceCase& c : cases) {
    const fs::path folder = CopyOf(c.data);
    const Transcript run = RunIn(folder, c.name);
    ASSERT_EQ(run.status, 0) << c.data << "\n" << run.err;
    const std::vector<std::vector<double> > s11 = GraphRows(folder / "S11.dat");
    const std::vector<std::vector<double> > s21 = GraphRows(folder / "S12.dat");
    ASSERT_EQ(s11.size(), 3u) << c.data;
    ASSERT_EQ(s21.size(), 3u) << c.data;
    for (int f = 0; f < 3; ++f) {
      if (c.tolerance[f] < 0.0) continue;
      const std::complex<double> r11 = std::polar(c.reference[f][0], c.reference[f][1] * kDegree);
      const std::complex<double> r21 = std::polar(c.reference[f][2], c.reference[f][3] * kDegree);
      const double off = std::max(std::abs(std::polar(s11[f][2], s11[f][3]) - r11),
                                  std::abs(std::polar(s21[f][2], s21[f][3]) - r21));
      EXPECT_LT(off, c.tolerance[f]) << c.data << " at step " << f;
    }
    if (*c.warned) {
      EXPECT_NE(run.err.find(c.warned), std::string::npos) << c.data << "\n" << run.err;
    }
    if (!*c.warned) {
      EXPECT_EQ(run.err, "") << c.data;
    }
    EXPECT_EQ(Count(run.err, "the solved field crosses the faces between regions"), c.crossed ? 1u : 0u)
        << c.data << "\n" << run.err;
    // A sharp edge is no false resonance: the energy of the lossless
    // pieces stays 1.
    EXPECT_EQ(Count(run.err, "may resonate falsely"), 0u) << c.data << "\n" << run.err;
    fs::remove_all(folder);
  }
}

// The half model of the layer at 2 mm resonates falsely at 9 GHz: |S11|
// 0.639 where edge elements on the same mesh give 0.181, a peak one step
// of 0.1 GHz wide (0.077 and 0.042 off at 8.9 and 9.1 GHz). The energy of
// the lossless model falls short of 1 by 2.1e-3 there and by 2e-5 or less
// at the steps beside it; the run names the step, and checks no lossy
// model so.
TEST(MaterialInterfaces, AFalseResonanceOfALosslessPieceIsWarnedAtItsStep)
{
  // GetDP's S11 (magnitude, degrees) at 8.9, 9 and 9.1 GHz.
  const double reference[3][2] = {{0.185715, 108.929},
                                  {0.180996, 117.799},
                                  {0.176377, 126.572}};
  const std::string material = "PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = 4.0;\n";
  for (const bool lossy : {false, true}) {
    SCOPED_TRACE(lossy ? "lossy" : "lossless");
    const fs::path folder = CopyOf("dielectric_layer_half_lc2");
    if (lossy)
      Rewrite(folder / "layer.dat", material, material + "PROPERTIES[4].IMAG_ELECTRIC_PERMITTIVITY = 0.001;\n");
    const Transcript run = RunIn(folder, "layer");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::vector<double> > s11 = GraphRows(folder / "S11.dat");
    ASSERT_EQ(s11.size(), 3u);
    if (!lossy) {
      for (int f = 0; f < 3; ++f)
        if (f == 1)
          EXPECT_GT(std::abs(StepValue(s11, f) - std::polar(reference[f][0], reference[f][1] * kDegree)), 0.1)
              << "the peak";
        else
          EXPECT_LT(std::abs(StepValue(s11, f) - std::polar(reference[f][0], reference[f][1] * kDegree)), 0.1)
              << "beside the peak, step " << f;
      EXPECT_NE(run.err.find("warning: at 9e+09 Hz the energy of the port parameters is 0.99"), std::string::npos)
          << run.err;
      EXPECT_EQ(Count(run.err, ", in a lossless model with material interfaces: it falls short of 1 by 0.00"), 1u)
          << run.err;
    }
    EXPECT_EQ(Count(run.err, "may resonate falsely"), lossy ? 0u : 1u) << run.err;
    EXPECT_EQ(run.err.find("at 8.9e+09 Hz the energy"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("at 9.1e+09 Hz the energy"), std::string::npos) << run.err;
    fs::remove_all(folder);
  }
}

// The same meshes with doubled interface nodes, tied by CE statements: the
// build finds their interfaces by the places of the nodes and gives the
// answer of the shared nodes (before, the doubled block's |S11| was 0.08
// for the shared block's 0.27 and edge elements' 0.35 at 8.5 GHz). The
// layer's two runs differ by 4.2e-3 at 10 GHz, where the coarse mesh's
// solve is the most sensitive (1e-3 or less at the other steps and models).
TEST(MaterialInterfaces, DoubledNodesTiedByStatementsGiveTheAnswerOfSharedNodes)
{
  const std::pair<const char*, const char*> models[] = {
      {"dielectric_block_lc3", "block"}, {"dielectric_layer_lc3", "layer"}, {"dielectric_sphere_lc3_inside1.5", "sphere"}};
  for (const auto& model : models) {
    const std::string doubledData = std::string(model.first) + "_doubled";
    const fs::path shared = CopyOf(model.first);
    const fs::path doubled = CopyOf(doubledData.c_str());
    const Transcript sharedRun = RunIn(shared, model.second);
    const Transcript doubledRun = RunIn(doubled, model.second);
    ASSERT_EQ(sharedRun.status, 0) << model.first << "\n" << sharedRun.err;
    ASSERT_EQ(doubledRun.status, 0) << doubledData << "\n" << doubledRun.err;
    EXPECT_EQ(Count(doubledRun.err, "warning: "), Count(sharedRun.err, "warning: ")) << doubledRun.err;
    for (const char* graph : {"S11.dat", "S12.dat"}) {
      const std::vector<std::vector<double> > a = GraphRows(shared / graph);
      const std::vector<std::vector<double> > b = GraphRows(doubled / graph);
      ASSERT_EQ(a.size(), 3u) << model.first;
      ASSERT_EQ(b.size(), 3u) << doubledData;
      for (std::size_t f = 0; f < 3; ++f)
        EXPECT_LT(std::abs(std::polar(a[f][2], a[f][3]) - std::polar(b[f][2], b[f][3])), 5e-3)
            << doubledData << " " << graph << " at step " << f;
    }
    fs::remove_all(shared);
    fs::remove_all(doubled);
  }
}

// A cylinder of eps_r 10 standing on a substrate of eps_r 2.2 that runs
// across the guide (tests/data/resonator_on_layer_lc3): along the rim air,
// substrate and cylinder meet, and the substrate's copy of a rim node lies
// between a thinner region above and a denser one on it. Its normals are
// the substrate's own, which add up there; taken from the thinner region
// into the denser one they cancelled and the model was refused. Against
// GetDP it is 0.149 / 0.098 / 0.096 off at 9 / 10 / 11 GHz at 3 mm, where
// the weight's reach is an edge length (0.24 / 0.27 / 0.30 with 0.9 / k
// alone, which less than one cell spans there; the cylinder alone on the
// wall is 0.035 off at 10 GHz at 3 mm and 0.39 at 2 mm, the nodal error of a
// piece of eps_r 10, not of the rim). Nearly vacuum, the same regions must give
// the empty guide on the same mesh.
TEST(MaterialInterfaces, APieceOnALayerSolvesWhereThreeRegionsMeet)
{
  const char* data = "resonator_on_layer_lc3";
  const std::string cylinder = "PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = 10.0;";
  const std::string substrate = "PROPERTIES[5].REAL_ELECTRIC_PERMITTIVITY = 2.2;";
  auto solve = [&](const char* epsCylinder, const char* epsSubstrate, std::string* err) {
    const fs::path folder = CopyOf(data);
    std::string text = ReadFile(folder / "resonator.dat");
    text = Replaced(text, cylinder, std::string("PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = ") + epsCylinder + ";");
    text = Replaced(text, substrate, std::string("PROPERTIES[5].REAL_ELECTRIC_PERMITTIVITY = ") + epsSubstrate + ";");
    std::ofstream(folder / "resonator.dat") << text;
    const Transcript run = RunIn(folder, "resonator");
    *err = run.err;
    std::vector<std::complex<double> > s;
    if (run.status == 0)
      for (const char* graph : {"S11.dat", "S12.dat"})
        for (const std::vector<double>& row : GraphRows(folder / graph)) s.push_back(std::polar(row[2], row[3]));
    fs::remove_all(folder);
    return s;
  };
  std::string err;
  // GetDP's S11 and S21 at 10 GHz on the same mesh.
  const std::vector<std::complex<double> > reference = {std::polar(0.199223, -151.995 * kDegree),
                                                        std::polar(0.979926, 117.807 * kDegree)};
  const std::vector<std::complex<double> > s = solve("10.0", "2.2", &err);
  ASSERT_EQ(s.size(), 2u) << err;
  for (std::size_t k = 0; k < 2; ++k) EXPECT_LT(std::abs(s[k] - reference[k]), 0.12) << "S" << (k == 0 ? "11" : "21");

  const std::vector<std::complex<double> > nearVacuum = solve("1.0002", "1.0001", &err);
  ASSERT_EQ(nearVacuum.size(), 2u) << err;
  EXPECT_EQ(Count(err, "warning: "), 0u) << err;
  const std::vector<std::complex<double> > empty = solve("1.0", "1.0", &err);
  ASSERT_EQ(empty.size(), 2u) << err;
  for (std::size_t k = 0; k < 2; ++k) EXPECT_LT(std::abs(nearVacuum[k] - empty[k]), 1e-3) << k;
}

// Weighted by a continuous power of the distance to the block's edges, the
// divergence term leaves gradient fields no patch of elements where nothing
// holds them: with the term switched off on the elements at the edges'
// vertices, one resonated at 9.5 GHz on the 2 mm mesh (|S11| 0.926 for edge
// elements' 0.328, 1.25 off, silent; the steps 0.1 GHz around it 0.06-0.08
// off). The port energy of the lossless block stays 1.
TEST(MaterialInterfaces, WeightedEdgesLeaveNoFalseResonance)
{
  const fs::path folder = CopyOf("dielectric_block_lc2_9.5GHz");
  const Transcript run = RunIn(folder, "block");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<double> > s11 = GraphRows(folder / "S11.dat");
  const std::vector<std::vector<double> > s21 = GraphRows(folder / "S12.dat");
  ASSERT_EQ(s11.size(), 1u);
  ASSERT_EQ(s21.size(), 1u);
  const std::complex<double> r11(-0.319126, 0.077767), r21(0.223595, 0.917664);
  EXPECT_LT(std::abs(StepValue(s11, 0) - r11), 0.05);
  EXPECT_LT(std::abs(StepValue(s21, 0) - r21), 0.05);
  EXPECT_NEAR(std::norm(StepValue(s11, 0)) + std::norm(StepValue(s21, 0)), 1.0, 1e-3);
  fs::remove_all(folder);
}

// A block whose eps_r is 1.0001 in air is nearly no block: its edges' weight
// fades with the contrast, and the answer is the empty guide's on the same
// mesh (eps_r 1, no interface) to the change the piece itself makes. With
// the term switched off at the edges whatever the contrast, order 1 moved
// S21 by 4.8e-3 and S11 by 7e-4 at 10 GHz.
TEST(MaterialInterfaces, NearlyEqualPermittivityGivesTheNeighboursAnswer)
{
  for (const char* order : {"1st", "2nd"}) {
    std::vector<std::vector<double> > rows[2][2];
    const char* eps[2] = {"1.0", "1.0001"};
    fs::path folders[2];
    for (int k = 0; k < 2; ++k) {
      folders[k] = CopyOf("dielectric_block_lc3");
      Rewrite(folders[k] / "block.dat", "PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = 4.0;",
              std::string("PROPERTIES[4].REAL_ELECTRIC_PERMITTIVITY = ") + eps[k] + ";");
      Rewrite(folders[k] / "block.dat", "ProblemType = 2nd;", std::string("ProblemType = ") + order + ";");
      const Transcript run = RunIn(folders[k], "block");
      ASSERT_EQ(run.status, 0) << order << " eps_r " << eps[k] << "\n" << run.err;
      rows[k][0] = GraphRows(folders[k] / "S11.dat");
      rows[k][1] = GraphRows(folders[k] / "S12.dat");
      ASSERT_EQ(rows[k][0].size(), 3u);
      ASSERT_EQ(rows[k][1].size(), 3u);
    }
    for (int s = 0; s < 2; ++s)
      for (std::size_t f = 0; f < 3; ++f)
        EXPECT_LT(std::abs(StepValue(rows[1][s], f) - StepValue(rows[0][s], f)), 2e-4)
            << "order " << order << (s == 0 ? " S11" : " S21") << " at step " << f;
    for (const fs::path& folder : folders) fs::remove_all(folder);
  }
}

// The block cut in half by a magnetic symmetry plane x = a/2 gives the
// whole block's answer on the mirrored mesh: the block's faces meet the
// plane at right angles and have their mirror image in it, so the rims
// there are no edges and get no weight. With the divergence term switched
// off at every rim, |S11| was 0.696 for the whole model's 0.316 at 8.5 GHz.
TEST(MaterialInterfaces, HalfModelWithASymmetryPlaneGivesTheWholeModel)
{
  const fs::path half = CopyOf("dielectric_block_half_lc3");
  const fs::path whole = CopyOf("dielectric_block_mirrored_lc3");
  const Transcript halfRun = RunIn(half, "block");
  const Transcript wholeRun = RunIn(whole, "block");
  ASSERT_EQ(halfRun.status, 0) << halfRun.err;
  ASSERT_EQ(wholeRun.status, 0) << wholeRun.err;
  for (const char* graph : {"S11.dat", "S12.dat"}) {
    const std::vector<std::vector<double> > a = GraphRows(half / graph);
    const std::vector<std::vector<double> > b = GraphRows(whole / graph);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    for (std::size_t f = 0; f < 3; ++f)
      EXPECT_LT(std::abs(StepValue(a, f) - StepValue(b, f)), 1e-3) << graph << " at step " << f;
  }
  fs::remove_all(half);
  fs::remove_all(whole);
}

}  // namespace
