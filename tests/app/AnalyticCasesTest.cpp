// End-to-end runs of boundary conditions, materials and sources on a WR-90
// section (a = 22.86 mm, b = 10.16 mm, L = 30 mm) at 10 GHz, each against
// its analytic answer: a far-field face and a Robin face closing the guide,
// a dielectric slab against the transmission-line formula, a current sheet
// radiating into both ports, and a lossy slab whose lost power equals the
// volume integral of the dissipated power. The meshes are coarse (4 x 2 x 8
// boxes of six second-order tetrahedra): each run takes well under a second.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/RunProgram.h"

namespace
{

using namespace apptest;
using Complex = std::complex<double>;

const double pi = 3.141592653589793;
const double eps0 = 8.8541878176e-12;
const double mu0 = 1.2566370614359173e-6;
const double width = 0.02286;   // a, along x
const double height = 0.01016;  // b, along y
const double length = 0.03;     // L, along z
const int boxes[3] = {4, 2, 8};
const double frequency = 10.0e9;
const double omega = 2.0 * pi * frequency;
const double k0 = omega * std::sqrt(eps0 * mu0);
const double kc = pi / width;

// Property sets of the generated data sets.
const int vacuum = 1, portIn = 2, portOut = 3, slab = 4, robin = 5, source = 6, region = 7;

// Propagation constant of TE10 in a filling of complex relative permittivity.
Complex Beta(Complex relativePermittivity)
{
  return std::sqrt(relativePermittivity * k0 * k0 - kc * kc);
}

// The number as the command language reads it: no exponent.
std::string Number(double value)
{
  std::ostringstream text;
  text.precision(17);
  text << std::fixed << value;
  std::string s = text.str();
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s += '0';
  return s;
}

int NodeId(int i, int j, int k) { return 1 + i + (boxes[0] + 1) * (j + (boxes[1] + 1) * k); }

struct Point
{
  double x, y, z;
};

Point Coordinates(int id)
{
  const int n = id - 1;
  const int i = n % (boxes[0] + 1);
  const int j = (n / (boxes[0] + 1)) % (boxes[1] + 1);
  const int k = n / ((boxes[0] + 1) * (boxes[1] + 1));
  return {width * i / boxes[0], height * j / boxes[1], length * k / boxes[2]};
}

Point Minus(Point p, Point q) { return {p.x - q.x, p.y - q.y, p.z - q.z}; }
Point Cross(Point u, Point v) { return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x}; }
double Dot(Point u, Point v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

std::string Ids(const std::vector<int>& ids)
{
  std::string text;
  for (int id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

// Six positively oriented tetrahedra per box along its main diagonal, which
// gives conforming faces between neighbouring boxes; `visit` gets the box
// layer along z and the four vertex ids.
void ForEachTetrahedron(const std::function<void(int, const std::vector<int>&)>& visit)
{
  for (int k = 0; k < boxes[2]; ++k)
    for (int j = 0; j < boxes[1]; ++j)
      for (int i = 0; i < boxes[0]; ++i)
      {
        int axes[3] = {0, 1, 2};
        do
        {
          int corner[3] = {i, j, k};
          std::vector<int> ids = {NodeId(i, j, k)};
          for (int axis : axes)
          {
            ++corner[axis];
            ids.push_back(NodeId(corner[0], corner[1], corner[2]));
          }
          const Point p0 = Coordinates(ids[0]);
          const double volume = Dot(Minus(Coordinates(ids[1]), p0),
                                    Cross(Minus(Coordinates(ids[2]), p0), Minus(Coordinates(ids[3]), p0)));
          if (volume < 0) std::swap(ids[1], ids[2]);
          visit(k, ids);
        } while (std::next_permutation(axes, axes + 3));
      }
}

// Triangles of the grid plane where coordinate `axis` has index `level`, cut
// along the diagonal the tetrahedra cut it; with `outward` given, each is
// ordered so that (P2 - P0) x (P1 - P0) points along it.
std::vector<std::vector<int>> PlaneTriangles(int axis, int level, const Point* outward = nullptr)
{
  const int u = axis == 0 ? 1 : 0;
  const int v = axis == 2 ? 1 : 2;
  std::vector<std::vector<int>> triangles;
  for (int b = 0; b < boxes[v]; ++b)
    for (int a = 0; a < boxes[u]; ++a)
    {
      const auto corner = [&](int da, int db) {
        int index[3];
        index[axis] = level;
        index[u] = a + da;
        index[v] = b + db;
        return NodeId(index[0], index[1], index[2]);
      };
      triangles.push_back({corner(0, 0), corner(1, 0), corner(1, 1)});
      triangles.push_back({corner(0, 0), corner(1, 1), corner(0, 1)});
    }
  if (outward)
    for (auto& t : triangles)
    {
      const Point p0 = Coordinates(t[0]);
      if (Dot(Cross(Minus(Coordinates(t[2]), p0), Minus(Coordinates(t[1]), p0)), *outward) < 0)
        std::swap(t[1], t[2]);
    }
  return triangles;
}

// What closes the guide at z = L.
enum class End
{
  Port,      // the matched TE10 port 1
  FarField,  // an absorbing face
  Robin      // an impedance face of property set `robin`
};

struct Case
{
  explicit Case(const char* caseName, End closing = End::Port) : name(caseName), end(closing) {}

  const char* name;
  End end;
  int firstPort = 0;                // number of the port at z = 0; 0 is excited
  std::string properties;           // property sets beyond vacuum and the ports
  int slabFrom = 0, slabTo = 0;     // box layers [from, to) of property set `slab`
  int sourceFrom = 0, sourceTo = 0; // box layers carrying the source of set `source`
  bool dissipation = false;         // integrate E . J* over the slab
  bool sideWall = true;             // the PEC faces of the side wall x = a
};

std::string PortProperties(int set, int port, double z)
{
  return "PROPERTIES[" + std::to_string(set) + "].COMPLEX_IBC = [" + std::to_string(port) +
         ", 0.0];\nPROPERTIES[" + std::to_string(set) + "].COMPLEX_IBC_2o = [0.0, " + Number(z) +
         "];\nPROPERTIES[" + std::to_string(set) + "].COMPLEX_NEUMANN_FLOW = [0.0, " +
         Number(height) + ", " + Number(z) + ", " + Number(width) + ", 0.0, " + Number(z) + "];\n";
}

// The data set of a case: g.dat with the nodes, properties, walls and run,
// g-1.dat with the volume elements, g-2.dat with the faces and sources,
// g-5.dat with the solve and the port projections.
std::map<std::string, std::string> DataSet(const Case& c)
{
  std::ostringstream main, volume, faces, solve;
  for (int k = 0; k <= boxes[2]; ++k)
    for (int j = 0; j <= boxes[1]; ++j)
      for (int i = 0; i <= boxes[0]; ++i)
      {
        const Point p = Coordinates(NodeId(i, j, k));
        main << "No[" << NodeId(i, j, k) << "] = P(" << Number(p.x) << ", " << Number(p.y) << ", "
             << Number(p.z) << ");\n";
      }
  main << "PROPERTIES[1].REAL_ELECTRIC_PERMITTIVITY = 1.0;\n"
          "PROPERTIES[1].REAL_MAGNETIC_PERMEABILITY = 1.0;\n"
       << PortProperties(portIn, c.firstPort, 0.0) << PortProperties(portOut, c.firstPort + 1, length)
       << c.properties << "ProblemType = E3D;\nProblemType = 2nd;\nProblemType = CreateHONodes;\n";
  const Point walls[4] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  for (int w = 0; w < 4; ++w)
    if (w != 1 || c.sideWall)
      for (const auto& t : PlaneTriangles(w / 2, w % 2 ? boxes[w / 2] : 0, &walls[w]))
        main << "PEC = Wall([" << Ids(t) << "]);\n";
  main << "ElementsGroup = Guide;\nProblemFrequency = " << Number(omega)
       << ";\nProblemType = Build;\n";
  if (c.dissipation) main << "ProblemType = CalculateH;\nProblemType = CalculateJ;\n";

  ForEachTetrahedron([&](int layer, const std::vector<int>& ids) {
    const bool inSlab = layer >= c.slabFrom && layer < c.slabTo;
    volume << "VE(" << Ids(ids) << ", " << (inSlab ? slab : vacuum) << ");\n";
    if (layer >= c.sourceFrom && layer < c.sourceTo) faces << "JE(" << Ids(ids) << ", " << source << ");\n";
    if (inSlab && c.dissipation) main << "PVIE(" << Ids(ids) << ", " << region << ");\n";
  });
  main << "ProblemType = Project;\n";

  solve << "LinearSolver Diagonal = Quasi_Minimal_Residual(20000, 1000, 0.000000001);\n"
           "Field.Solve(System);\n";
  for (const auto& t : PlaneTriangles(2, 0))
  {
    faces << "RWP(" << Ids(t) << ", " << portIn << ");\n";
    solve << "PRWP(" << Ids(t) << ", " << portIn << ");\n";
  }
  for (const auto& t : PlaneTriangles(2, boxes[2]))
  {
    if (c.end == End::Port)
    {
      faces << "RWP(" << Ids(t) << ", " << portOut << ");\n";
      solve << "PRWP(" << Ids(t) << ", " << portOut << ");\n";
    }
    else if (c.end == End::FarField)
      faces << "FF(" << Ids(t) << ");\n";
    else
      faces << "GRC(" << Ids(t) << ", " << robin << ");\n";
  }
  return {{"g.dat", main.str()}, {"g-1.dat", volume.str()}, {"g-2.dat", faces.str()},
          {"g-5.dat", solve.str()}};
}

struct Result
{
  Transcript transcript;
  std::map<int, Complex> ports;  // port number -> its parameter
  Complex dissipation;           // the printed integral of E . J*
};

Result RunCase(const Case& c)
{
  Result r;
  r.transcript = RunData(c.name, DataSet(c), "g");
  const std::string& out = r.transcript.out;
  // Port lines "Reflection  (0): (-17.1 dB) 0.139  0.056" and
  // "Transmision (1): ...", and the line of the dissipated power.
  std::istringstream lines(out);
  std::string line;
  const std::string powerLabel = "intVol(J*\xB7" "E) = ";
  while (std::getline(lines, line))
  {
    if (line.rfind("Reflection  (", 0) == 0 || line.rfind("Transmision (", 0) == 0)
    {
      std::istringstream fields(line.substr(13));
      int number = -1;
      std::string skip;
      double modulus = 0.0, phase = 0.0;
      fields >> number >> skip >> skip >> skip >> modulus >> phase;  // skips "):", "(-17.1", "dB)"
      if (fields) r.ports[number] = std::polar(modulus, phase);
    }
    else if (line.rfind(powerLabel, 0) == 0)
    {
      // "intVol(J*.E) = re + j * im"
      std::istringstream fields(line.substr(powerLabel.size()));
      double re = 0.0, im = 0.0;
      std::string plus, j, times;
      fields >> re >> plus >> j >> times >> im;
      if (fields) r.dissipation = Complex(re, im);
    }
  }
  return r;
}

// Reflection and transmission of a slab of thickness d filling the guide
// between matched ends, e^(-jwt): S11 at the slab's front face and S21 from
// face to face.
struct Slab
{
  Complex s11, s21;
};

Slab SlabSection(Complex relativePermittivity, double d)
{
  const Complex b0 = Beta(1.0), b1 = Beta(relativePermittivity);
  const Complex r = (b0 - b1) / (b0 + b1);  // wave impedances go as 1 / beta
  const Complex j(0.0, 1.0);
  const Complex turn = std::exp(2.0 * j * b1 * d);
  const Complex denominator = 1.0 - r * r * turn;
  return {r * (1.0 - turn) / denominator, (1.0 - r * r) * std::exp(j * b1 * d) / denominator};
}

// Moduli within the tolerance; phases, where the modulus is not small,
// within 0.03 rad (the coarse mesh lags by about 0.015 rad over the guide;
// the opposite sign convention would be off by radians).
void ExpectClose(Complex measured, Complex expected, double modulus)
{
  EXPECT_NEAR(std::abs(measured), std::abs(expected), modulus) << measured << " against " << expected;
  if (std::abs(expected) > 10 * modulus)
  {
    EXPECT_NEAR(std::arg(measured / expected), 0.0, 0.03) << measured << " against " << expected;
  }
}

std::string Property(int set, const std::string& name, const std::string& value)
{
  return "PROPERTIES[" + std::to_string(set) + "]." + name + " = " + value + ";\n";
}

TEST(AnalyticCases, GuideSections)
{
  const double beta = Beta(1.0).real();
  const double layer = length / boxes[2];
  const double slabPermittivity = 2.25;
  const double sigma = 0.5;  // S/m: the slab takes three quarters of the power
  const Complex lossyPermittivity(slabPermittivity, sigma / (omega * eps0));
  const std::string dielectric = Property(slab, "REAL_ELECTRIC_PERMITTIVITY", Number(slabPermittivity)) +
                                 Property(slab, "REAL_MAGNETIC_PERMEABILITY", "1.0");
  const std::string lossy = dielectric + Property(slab, "IHL_ELECTRIC_CONDUCTIVITY", Number(sigma)) +
                            Property(region, "COMPLEX_IBC", "[1.0]");

  struct Row
  {
    Case run;
    Complex s11, s21;  // expected; port 1 is not checked when it is not a port
    double modulus;    // tolerance of the moduli
  };
  const Complex j(0.0, 1.0);
  // The far-field face absorbs with k0 instead of beta: it reflects
  // (beta - k0) / (beta + k0), seen at z = 0 after the way there and back.
  Case farField("far_field", End::FarField);
  const Complex farFieldS11 = (beta - k0) / (beta + k0) * std::exp(2.0 * j * beta * length);
  // The Robin coefficient j beta / mu0 is the TE10 wave admittance: a matched end.
  Case matched("matched_robin", End::Robin);
  matched.properties = Property(robin, "COMPLEX_IBC", "[0.0, " + Number(beta / mu0) + "]");
  // Slabs over the box layers 2 to 5, z from 2 L / 8 to 6 L / 8.
  Case dielectricSlab("dielectric_slab");
  dielectricSlab.properties = dielectric;
  dielectricSlab.slabFrom = 2;
  dielectricSlab.slabTo = 6;
  Case lossySlab = dielectricSlab;
  lossySlab.name = "lossy_slab";
  lossySlab.properties = lossy;
  lossySlab.dissipation = true;
  const double front = 2 * layer, thickness = 4 * layer;
  const auto slabPorts = [&](Complex permittivity) {
    const Slab section = SlabSection(permittivity, thickness);
    return std::make_pair(section.s11 * std::exp(2.0 * j * beta * front),
                          section.s21 * std::exp(j * beta * (length - thickness)));
  };
  const auto lossless = slabPorts(slabPermittivity);
  const auto lossyAnswer = slabPorts(lossyPermittivity);

  const Row rows[] = {
      {farField, farFieldS11, 0.0, 1e-3},
      {matched, 0.0, 0.0, 1e-3},
      {dielectricSlab, lossless.first, lossless.second, 5e-3},
      {lossySlab, lossyAnswer.first, lossyAnswer.second, 5e-3},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.run.name);
    const Result r = RunCase(row.run);
    ASSERT_EQ(r.transcript.status, 0) << r.transcript.out << r.transcript.err;
    ASSERT_EQ(r.ports.count(0), 1u) << r.transcript.out;
    const Complex s11 = r.ports.at(0);
    ExpectClose(s11, row.s11, row.modulus);
    if (row.run.end == End::Port)
    {
      ASSERT_EQ(r.ports.count(1), 1u);
      const Complex s21 = r.ports.at(1);
      ExpectClose(s21, row.s21, row.modulus);
    }
    if (row.run.dissipation)
    {
      // The incident wave carries half a unit of power and the dissipated
      // power is half the integral of Re(E . J*): the lost fraction of the
      // power is the integral itself.
      const double lost = 1.0 - std::norm(r.ports.at(0)) - std::norm(r.ports.at(1));
      EXPECT_NEAR(r.dissipation.real(), lost, 1e-2 * lost);
    }
  }
}

// A current sheet across the middle of the guide radiates TE10 waves of the
// same amplitude and phase into both (unexcited) ports: the sheet and the
// mesh are symmetric under the inversion through the centre of the guide.
// A uniform Jy layer of thickness d radiates |E| = (w mu0 / 2 beta) (4 J / pi)
// (2 sin(beta d / 2) / beta); the port parameter is that amplitude over the
// mode's normalisation sqrt(2 w mu0 / (a b beta)) (0.1083 here; the coarse
// mesh gives 0.07 % less).
TEST(AnalyticCases, CurrentSheetRadiatesEquallyIntoBothPorts)
{
  const double beta = Beta(1.0).real();
  const double d = 2 * length / boxes[2];
  const double current = 100.0;  // A/m^2 along y
  Case sheet("current_sheet");
  sheet.firstPort = 1;
  sheet.sourceFrom = 3;
  sheet.sourceTo = 5;
  sheet.properties = Property(source, "SINUSOIDAL_SURFACE_CURRENT",
                              "[0.0, 0.0, " + Number(current) + ", 0.0, 0.0, 0.0]") +
                     Property(source, "COMPLEX_IBC", "[0.0]");
  const Result r = RunCase(sheet);
  ASSERT_EQ(r.transcript.status, 0) << r.transcript.out << r.transcript.err;
  ASSERT_EQ(r.ports.count(1), 1u) << r.transcript.out;
  ASSERT_EQ(r.ports.count(2), 1u) << r.transcript.out;
  const double amplitude = omega * mu0 / (2 * beta) * (4 * current / pi) * (2 * std::sin(beta * d / 2) / beta);
  const double expected = amplitude / std::sqrt(2 * omega * mu0 / (width * height * beta));
  EXPECT_LT(std::abs(r.ports.at(1) - r.ports.at(2)), 1e-6);
  EXPECT_NEAR(std::abs(r.ports.at(1)), expected, 3e-3 * expected);
}

// An absorbing face that the wave meets obliquely (tests/data/tilted_end_lc3:
// a WR-90 closed by a face tilted 30 degrees, where the TE10 field has a
// normal component) acts on the tangential field only, as the absorbing
// condition does, and gives the edge-element answer on the same mesh at every
// frequency of the sweep (1e-4 off). Absorbing the normal component too, |S11|
// was 0.196 / 0.148 / 0.117 for 0.130 / 0.0835 / 0.0547.
TEST(AnalyticCases, TiltedAbsorbingFaceMatchesEdgeElements)
{
  const double degree = 3.14159265358979323846 / 180.0;
  const Complex edgeElements[] = {std::polar(0.129990, -67.054 * degree), std::polar(0.083498, 38.720 * degree),
                                  std::polar(0.054700, 136.135 * degree)};
  const fs::path data = fs::path(QUENVAR_TEST_DATA) / "tilted_end_lc3";
  const fs::path folder = UniqueFolder("tilted-end");
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().extension() == ".dat") fs::copy_file(entry.path(), folder / entry.path().filename());
  const Transcript run = RunIn(folder, "guide");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
  const std::vector<std::vector<double> > rows = GraphRows(folder / "S11.dat");
  fs::remove_all(folder);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t k = 0; k < rows.size(); ++k)
  {
    SCOPED_TRACE(rows[k][0]);
    const Complex s11 = std::polar(rows[k][2], rows[k][3]);
    EXPECT_LT(std::abs(s11 - edgeElements[k]), 0.002) << s11 << " against " << edgeElements[k];
  }
}

// The lossy slab with the side wall x = a left out: the faces there act as a
// magnetic wall, where the ports' TE10 mode sin(pi u / a) needs a conducting
// one, and |S11| is 0.213 for 0.357. Each port's side u = a is named, the
// bare faces and absorbing faces in their place alike.
TEST(AnalyticCases, PortSideWithoutAWallIsWarned)
{
  Case open("slab_side_open");
  open.properties = Property(slab, "REAL_ELECTRIC_PERMITTIVITY", "2.25") +
                    Property(slab, "REAL_MAGNETIC_PERMEABILITY", "1.0") +
                    Property(slab, "IHL_ELECTRIC_CONDUCTIVITY", "0.5");
  open.slabFrom = 2;
  open.slabTo = 6;
  open.sideWall = false;
  std::map<std::string, std::string> absorbing = DataSet(open);
  for (const auto& t : PlaneTriangles(0, boxes[0])) absorbing["g-2.dat"] += "FF(" + Ids(t) + ");\n";
  const std::string side = "warning: port 0: the side u = a of its section, from (0.02286, 0, 0) to (0.02286, "
                           "0.01016, 0), lies on 2 boundary faces without a wall condition (";
  struct Row
  {
    const char* name;
    std::map<std::string, std::string> files;
    std::string faces;
  };
  const Row rows[] = {
      {"bare", DataSet(open), "bare faces, which the field takes as a magnetic wall"},
      {"absorbing", absorbing, "absorbing FF faces, or bare ones"},
  };
  for (const Row& row : rows)
  {
    SCOPED_TRACE(row.name);
    const Transcript run = RunData("side-open", row.files, "g");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(side + row.faces + "): the face of nodes 5, 10, 25 (at the port's edge of nodes 5, 10) "
                                              "and 1 more. The port's TE10 mode sin(pi u / a) vanishes there"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("warning: port 1: the side u = a of its section, from (0.02286, 0, 0.03)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("the side u = 0"), std::string::npos) << run.err;
  }
}

// FF faces act on the tangential field only, so that gradient fields with no
// tangential part on the boundary resonate undamped at the region's scalar
// (Laplace-Dirichlet) frequencies. The WR-90 closed by an FF face has its
// first at 16.9 GHz, and is silent at 10 GHz (the tilted end above); filled
// with eps_r 4 past its first cell layer it has its first at no less than
// 8.45 GHz, and the run says so before its solve at 10 GHz.
TEST(AnalyticCases, AbsorbingFacesNearScalarResonancesAreWarned)
{
  Case filled("far_field_filled", End::FarField);
  filled.properties = Property(slab, "REAL_ELECTRIC_PERMITTIVITY", "4.0") +
                      Property(slab, "REAL_MAGNETIC_PERMEABILITY", "1.0");
  filled.slabFrom = 1;  // vacuum at the port
  filled.slabTo = boxes[2];
  const Result r = RunCase(filled);
  ASSERT_EQ(r.transcript.status, 0) << r.transcript.err;
  const std::string& err = r.transcript.err;
  EXPECT_NE(err.find("warning: FF faces act on the tangential field only, as the absorbing condition does: where "
                     "they close the model around the field, the field's normal part on them is not absorbed, and "
                     "gradient fields, which nodal elements hold, resonate at the scalar (Laplace-Dirichlet) "
                     "frequencies of the region: the first of them at no less than 8.45"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("e+09 Hz for the model's bounds (0.02286 x 0.01016 x 0.03 m, eps_r mu_r up to 4). At 1e+10 Hz "
                     "and above, a frequency may lie near one, where the answer is far off"),
            std::string::npos)
      << err;
  EXPECT_EQ(Count(err, "warning: FF faces"), 1u) << err;
}

// An absorbing or Robin face given twice counts twice in the system: every
// FF line of the tilted end given twice gave |S11| 0.405 / 0.353 / 0.314 for
// 0.130 / 0.0835 / 0.0547, with exit 0 and no word. Such a face is refused as
// a port face given twice is, naming the statement and where it stands.
TEST(AnalyticCases, AbsorbingOrRobinFaceGivenTwiceIsRefused)
{
  std::map<std::string, std::string> tilted;
  for (const char* name : {"guide.dat", "guide-1.dat", "guide-2.dat", "guide-5.dat"})
    tilted[name] = ReadFile(fs::path(QUENVAR_TEST_DATA) / "tilted_end_lc3" / name);
  std::string doubled;
  std::istringstream lines(tilted["guide-2.dat"]);
  for (std::string line; std::getline(lines, line);)
    doubled += line + "\n" + (line.rfind("FF(", 0) == 0 ? line + "\n" : "");
  tilted["guide-2.dat"] = doubled;

  Case matched("robin_twice", End::Robin);
  const double beta = Beta(1.0).real();
  matched.properties = Property(robin, "COMPLEX_IBC", "[0.0, " + Number(beta / mu0) + "]") +
                       Property(region, "COMPLEX_IBC", "[0.0, " + Number(beta / mu0) + "]");
  std::map<std::string, std::string> robinTwice = DataSet(matched);
  const std::string firstRobin = robinTwice["g-2.dat"].substr(robinTwice["g-2.dat"].find("GRC("));
  const std::string robinLine = firstRobin.substr(0, firstRobin.find('\n'));  // GRC(a, b, c, 5);
  std::map<std::string, std::string> robinOther = robinTwice;
  robinTwice["g-2.dat"] += robinLine + "\n";
  robinOther["g-2.dat"] += Replaced(robinLine, ", 5);", ", 7);") + "\n";
  const std::string robinFace = robinLine.substr(4, robinLine.rfind(',') - 4);  // a, b, c
  const int robinLines = static_cast<int>(Count(robinTwice["g-2.dat"], "\n"));

  struct Refused
  {
    const char* name;
    std::map<std::string, std::string> files;
    const char* main;
    std::string error, statement;
  };
  const Refused cases[] = {
      {"every FF face of the tilted end twice", tilted, "guide",
       "error: FF: the face of nodes 3, 23, 263 is given twice; a face given twice counts twice in the absorbing "
       "condition\n",
       "FF(3, 23, 263) in guide-2.dat, line 76"},
      {"a GRC face twice", robinTwice, "g",
       "error: GRC: the face of nodes " + robinFace + " is given twice for property 5; a face given twice counts "
       "twice in the Robin condition\n",
       robinLine.substr(0, robinLine.size() - 1) + " of property id 5 in g-2.dat, line " + std::to_string(robinLines)},
      {"a GRC face again with another property", robinOther, "g",
       "error: GRC: the face of nodes " + robinFace + " is given for property 5 and for property 7; a face given "
       "twice counts twice in the Robin condition: give it once, with the property meant\n",
       "in g-2.dat, line " + std::to_string(robinLines)},
  };
  for (const Refused& c : cases)
  {
    SCOPED_TRACE(c.name);
    const Transcript run = RunData("twice", c.files, c.main);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind(c.error, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.statement), std::string::npos) << run.err;
    EXPECT_EQ(run.files.count("S11.dat"), 0u);
  }
}

}  // namespace
