// Dielectric regions across the planes where a model is cut and tied again:
// a waveguide cut at x = a/2 with doubled nodes (tied by contact or by a
// periodic pair of coincident planes) and a coaxial line cut by contact or
// reduced to a periodic sector. The ties join the two sides of the plane
// node for node, so each model must give the answer of the model without
// the cut on the same cells. Before, a slab across the contact cut was
// refused ("CE: node 627 has a fixed x degree of freedom but no contact
// partner"), a block across the periodic cut gave |S11| 0.55 / 0.69 / 0.46
// for 0.44 / 0.12 / 0.59, and the sector with a sleeve 0.96 for 0.24.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;

using Point = std::array<double, 3>;
using Region = std::function<bool(const Point&)>;

// Gives the volume elements (VE statements of <name>-1.dat) whose centroid
// lies in the region a material of relative permittivity eps of their own:
// property id + 100, with the permeability of vacuum.
void FillRegion(const fs::path& folder, const std::string& name, double eps, const Region& inside)
{
  const std::string main = ReadFile(folder / (name + ".dat"));
  std::map<int, Point> nodes;
  const std::regex node(R"(No\[(\d+)\] = P\(([^,]+), ([^,]+), ([^)]+)\);)");
  for (auto it = std::sregex_iterator(main.begin(), main.end(), node); it != std::sregex_iterator(); ++it)
    nodes[std::stoi((*it)[1])] = {std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])};
  std::istringstream volumes(ReadFile(folder / (name + "-1.dat")));
  const std::regex element(R"(VE\((\d+), (\d+), (\d+), (\d+), (\d+)\);)");
  std::string line, written;
  std::set<int> filled;
  while (std::getline(volumes, line))
  {
    std::smatch m;
    if (std::regex_match(line, m, element))
    {
      Point centre{0.0, 0.0, 0.0};
      for (int k = 1; k <= 4; ++k)
        for (int c = 0; c < 3; ++c) centre[c] += nodes.at(std::stoi(m[k]))[c] / 4.0;
      if (inside(centre))
      {
        const int property = std::stoi(m[5]);
        filled.insert(property);
        line = "VE(" + std::string(m[1]) + ", " + std::string(m[2]) + ", " + std::string(m[3]) + ", " +
               std::string(m[4]) + ", " + std::to_string(property + 100) + ");";
      }
    }
    written += line + "\n";
  }
  ASSERT_FALSE(filled.empty()) << folder;
  std::ofstream(folder / (name + "-1.dat"), std::ios::binary) << written;
  std::string materials;
  for (int p : filled)
    materials += "PROPERTIES[" + std::to_string(p + 100) + "].REAL_ELECTRIC_PERMITTIVITY = " + Rounded(eps, 6) +
                 ";\nPROPERTIES[" + std::to_string(p + 100) + "].REAL_MAGNETIC_PERMEABILITY = 1.0;\n";
  std::ofstream(folder / (name + ".dat"), std::ios::binary)
      << Replaced(main, "ProblemType = E3D;", materials + "ProblemType = E3D;");
}

struct Answer
{
  Transcript run;
  std::vector<std::complex<double> > s11, s21;
};

Answer Solve(const std::string& script, const std::string& arguments, const std::string& name, double eps,
             const Region& inside)
{
  Answer answer;
  const fs::path folder = UniqueFolder(name);
  EXPECT_EQ(RunGenerator(script, arguments, folder), 0) << arguments;
  FillRegion(folder, name, eps, inside);
  answer.run = RunIn(folder, name);
  for (const auto& [file, values] : {std::make_pair("S11.dat", &answer.s11), std::make_pair("S12.dat", &answer.s21)})
    for (const std::vector<double>& row : GraphRows(folder / file))
      if (row.size() >= 4) values->push_back(std::polar(row[2], row[3]));
  return answer;
}

// The largest complex difference of S11 and S21 over the frequencies.
double Apart(const Answer& a, const Answer& b)
{
  EXPECT_EQ(a.s11.size(), b.s11.size());
  EXPECT_EQ(a.s21.size(), b.s21.size());
  double apart = 0.0;
  for (std::size_t f = 0; f < a.s11.size() && f < b.s11.size(); ++f)
    apart = std::max(apart, std::abs(a.s11[f] - b.s11[f]));
  for (std::size_t f = 0; f < a.s21.size() && f < b.s21.size(); ++f)
    apart = std::max(apart, std::abs(a.s21[f] - b.s21[f]));
  return apart;
}

#ifdef QUENVAR_PYTHON3

const double a = 0.02286, b = 0.01016;

// A slab of eps_r 4 filling the section over 10 < z < 20 mm, and a block of
// eps_r 4 over a/4 < x < 3a/4, y < b/2, 10 < z < 20 mm, whose top edges
// cross the cut. Positions in the guide's own frame (x across, z along).
bool InSlab(const Point& p) { return p[2] > 0.010 && p[2] < 0.020; }
bool InBlock(const Point& p)
{
  return p[0] > a / 4 && p[0] < 3 * a / 4 && p[1] < b / 2 && p[2] > 0.010 && p[2] < 0.020;
}

TEST(InterfaceCuts, DielectricsAcrossAPlaneOfDoubledNodesGiveTheUncutGuidesAnswer)
{
  struct Case
  {
    const char* split;
    const char* piece;
    bool (*inside)(const Point&);
  };
  const Case cases[] = {{"contact", "slab", InSlab},
                        {"contact", "block", InBlock},
                        {"second-pair", "block", InBlock},
                        {"first-pair", "block", InBlock}};
  std::map<std::string, Answer> uncut;
  for (const auto& [piece, inside] : {std::make_pair("slab", InSlab), std::make_pair("block", InBlock)})
  {
    uncut[piece] = Solve("make_waveguide.py", "--boxes 4 2 12", "waveguide", 4.0, inside);
    ASSERT_EQ(uncut[piece].run.status, 0) << piece << "\n" << uncut[piece].run.err;
    ASSERT_EQ(uncut[piece].s11.size(), 3u) << piece;
  }
  for (const Case& c : cases)
  {
    // The first pair lays the guide along y with its width along z.
    const bool turned = std::string(c.split) == "first-pair";
    const Region inside = [&c, turned](const Point& p) {
      return c.inside(turned ? Point{p[2], p[0], p[1]} : p);
    };
    const Answer cut =
        Solve("make_waveguide.py", std::string("--boxes 4 2 12 --split ") + c.split, "waveguide", 4.0, inside);
    EXPECT_EQ(cut.run.status, 0) << c.split << " " << c.piece << "\n" << cut.run.err;
    if (cut.run.status != 0) continue;
    EXPECT_LT(Apart(cut, uncut[c.piece]), 2e-4) << c.split << " " << c.piece;
    EXPECT_EQ(Count(cut.run.err, "warning: "), Count(uncut[c.piece].run.err, "warning: "))
        << c.split << " " << c.piece << "\n" << cut.run.err;
  }
}

// A block of eps_r 1.0001 is nearly no block: its edges' weight fades with
// the contrast, and at every order the guide gives the empty guide's
// answer on the same cells, silently. With the divergence term switched
// off at the block's edges whatever the contrast, order 1 moved |S11| by
// 0.058 and order 4 took 16,000 to 19,000 QMR iterations a step for the
// empty guide's 470 to 500; judged as a material interface, the coarse
// guide's own port energy at order 2 (0.99989) was warned as a false
// resonance.
TEST(InterfaceCuts, ABlockOfNearlyTheAirsPermittivityGivesTheEmptyGuideAtEveryOrder)
{
  for (const char* order : {"1", "2", "4"})
  {
    const std::string arguments = std::string("--boxes 4 2 6 --order ") + order;
    const Answer empty = Solve("make_waveguide.py", arguments, "waveguide", 1.0, InBlock);
    const Answer block = Solve("make_waveguide.py", arguments, "waveguide", 1.0001, InBlock);
    ASSERT_EQ(empty.run.status, 0) << order << "\n" << empty.run.err;
    ASSERT_EQ(block.run.status, 0) << order << "\n" << block.run.err;
    ASSERT_EQ(block.s11.size(), 3u) << order;
    EXPECT_LT(Apart(block, empty), 1e-4) << "order " << order;
    EXPECT_EQ(Count(block.run.err, "warning: "), 0u) << "order " << order << "\n" << block.run.err;
  }
}

// The coaxial line: a bead of eps_r 2.2 over 2.5 < z < 7.5 mm across the
// contact cut, and a sleeve of eps_r 4 over 1.5 < r < 2.5 mm along the whole
// line in the 90-degree sector, whose seams the sleeve's surface crosses.
// The sector's seams are meshed as the whole line's cells, not the same
// cells: it stays within 0.01 of the whole line (the build before the
// interface ties gave 0.46 for the whole line's 0.44).
TEST(InterfaceCuts, DielectricsAcrossTheCoaxialLinesCutAndSeamsGiveTheWholeLinesAnswer)
{
  struct Case
  {
    const char* model;
    double eps;
    bool (*inside)(const Point&);
    double tolerance;
  };
  const Case cases[] = {
      {"contact", 2.2, [](const Point& p) { return p[2] > 0.0025 && p[2] < 0.0075; }, 2e-4},
      {"sector", 4.0, [](const Point& p) { return std::hypot(p[0], p[1]) < 0.0025; }, 0.01},
  };
  for (const Case& c : cases)
  {
    const Answer whole = Solve("make_coax.py", "", "coax", c.eps, c.inside);
    const Answer part = Solve("make_coax.py", std::string("--model ") + c.model, "coax", c.eps, c.inside);
    ASSERT_EQ(whole.run.status, 0) << whole.run.err;
    EXPECT_EQ(part.run.status, 0) << c.model << "\n" << part.run.err;
    if (part.run.status != 0) continue;
    ASSERT_EQ(part.s11.size(), 1u) << c.model;
    EXPECT_LT(Apart(part, whole), c.tolerance) << c.model << ": |S11| " << std::abs(part.s11[0]) << " for "
                                               << std::abs(whole.s11[0]);
  }
}

#endif

}  // namespace
