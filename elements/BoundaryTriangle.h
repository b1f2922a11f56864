#ifndef QUENVAR_ELEMENTS_BOUNDARYTRIANGLE_H
#define QUENVAR_ELEMENTS_BOUNDARYTRIANGLE_H

// Shared machinery of the boundary and port triangles: rule points mapped
// onto the face, the scalar mass matrix in three component blocks, property
// reads with length checks, the port-number rule and the port sums. Every
// family adds only its coefficient, profile and projection.

#include <array>
#include <complex>
#include <cstddef>
#include <vector>

#include "core/Variables.h"
#include "elements/Element.h"

namespace Morvek {

typedef std::array<double, 3> Vec3;
typedef std::complex<double> Complex;
typedef Element::GeometryType ElementGeometry;

// Number of nodes of a Lagrange triangle of the given degree.
constexpr int TriangleNodeCount(int degree) { return (degree + 1) * (degree + 2) / 2; }

// Coordinates of node k of an element's node list.
Vec3 NodeCoordinates(const ElementGeometry& nodes, int k);

// Area of the flat triangle of nodes 0, 1, 2: 0.5 |(P2 - P0) x (P1 - P0)|.
double FlatTriangleArea(const ElementGeometry& nodes);

// Surface Jacobian |t_eta x t_xi| of the six-node quadratic triangle at the
// given reference points; J is resized to the number of points.
// With `normals`, also the unit normal t_eta x t_xi / J at each point.
void QuadraticSurfaceJacobians(const ElementGeometry& nodes, std::vector<double>& J,
                               const std::vector<double>& xi, const std::vector<double>& eta,
                               std::vector<Vec3>* normals = nullptr);

// A triangle rule mapped onto the face. A sum over the points,
// scale * sum_q weight[q] * g(points[q]), is the rule's value of the
// integral of g over the face: flat faces keep the reference weights and
// carry 2A in scale; curved faces fold the surface Jacobian into the weights
// and have scale 1.
struct TriangleQuadrature {
  std::vector<double> xi, eta, weight;
  std::vector<Vec3> points;
  std::vector<Vec3> normals;  // unit normal at each point; its sign follows the node order
  Matrix<double> shapes;  // one row per shape function, one column per point
  double scale = 1.0;
};

// Builds the quadrature of a face. degree selects the shape table (1 to 4),
// pointsPerDirection the triangle rule; a curved face maps the points and
// the weights through its six nodes. withShapes = false skips the table
// (and is refused for curved faces, which need it for the map).
TriangleQuadrature MakeTriangleQuadrature(const ElementGeometry& nodes, int degree,
                                          int pointsPerDirection, bool curved,
                                          bool withShapes = true);

// Derivatives along xi and eta of the shape table of the given degree (1 to
// 4) at the points, one row per shape function, one column per point.
void TriangleShapeDerivatives(int degree, Matrix<double>& dXi, Matrix<double>& dEta,
                              const std::vector<double>& xi, const std::vector<double>& eta);

// Mass matrix m_ij = sum_q weight_q N_i(q) N_j(q) for j >= i, row-major n x n
// with only the upper triangle filled.
std::vector<double> TriangleMassUpper(const TriangleQuadrature& q, int n);

// K := the symmetric 3n x 3n matrix with three equal diagonal blocks
// kappa * m and zero blocks between components. Every entry is written, so a
// reused matrix keeps nothing of its earlier contents.
void FillBlockMassMatrix(Matrix<Complex>& K, int n, Complex kappa, const TriangleQuadrature& q);

// K := kappa * sum_q w_q N_i N_j (delta_ab - n_a n_b) between component a of
// node i and component b of node j: the mass matrix of the tangential field
// n x (E x n), which leaves the component normal to the face alone. Every
// entry is written.
void FillTangentialMassMatrix(Matrix<Complex>& K, int n, Complex kappa, const TriangleQuadrature& q);

// The element's property set; an element built without one is an
// invalid_argument.
const Properties& RequireProperties(const boost::shared_ptr<Properties>& properties, const char* element);

// Reads a vector property and checks that it holds at least `needed`
// values; a shorter one is an invalid_argument naming the variable.
Vector<double> ReadVectorProperty(const Properties& properties, const Variable<Vector<double> >& variable,
                                  std::size_t needed, const char* element);

// What every port reads from its property set: the port number cIBC[0], the
// reference point (cIBC[1], cIBC2o[0], cIBC2o[1]), the angular frequency w
// and the first `shapeValues` values of cNF, which describe the section.
// Short vectors are an invalid_argument naming the variable.
struct PortData {
  double number = 0.0;
  Vec3 reference{0.0, 0.0, 0.0};
  double omega = 0.0;
  Vector<double> section;
};
PortData ReadPortData(const Properties& properties, std::size_t shapeValues, const char* element);

inline void Unpack(const Vec3& v, double& x, double& y, double& z) {
  x = v[0];
  y = v[1];
  z = v[2];
}

// The port-number rule. A port number must be finite and truncate to a
// 32-bit integer (out_of_range / invalid_argument otherwise). It is whole
// when that truncation gives it back; the projection and the mode norm of a
// port whose number is not whole are halved.
double CheckedPortNumber(double p);
bool IsWholePortNumber(double p);
double PortNumberFactor(double p);

// Shared port sums over a face. profile[q] is the mode profile vector at
// point q and density[q] its squared magnitude.
//   right-hand side: R[c n + j] = factor * scale * sum_q weight_q N_j(q) profile_c(q)
//   projection:      scale * sum_q weight_q E(q) . profile(q), E interpolated from the nodes
//   mode norm:       scale * sum_q weight_q density(q)
// so that all three are integrals over the face, flat or curved.
void PortRightHandSide(Vector<Complex>& R, int n, Complex factor, const TriangleQuadrature& q,
                       const std::vector<Vec3>& profile);
Complex PortProjectionSum(const ElementGeometry& nodes, const Properties& properties, int n,
                          const TriangleQuadrature& q, const std::vector<Vec3>& profile);
double PortModeNormSum(const TriangleQuadrature& q, const std::vector<double>& density);

// Fills R with 3n complex zeros.
void ZeroRightHandSide(Vector<Complex>& R, int n);

// A face as an element sees it: its node list, the degree of its shape
// table, its triangle rule and whether its six nodes map it quadratically.
struct TriangleFace {
  const ElementGeometry* nodes;
  int degree;
  int rulePoints;
  bool curved;

  int NodeCount() const { return TriangleNodeCount(degree); }
  TriangleQuadrature Quadrature(bool withShapes = true) const {
    return MakeTriangleQuadrature(*nodes, degree, rulePoints, curved, withShapes || curved);
  }
};

// Matrix of a face: coefficient c per unit area times the face mass matrix
// in each component block. A coefficient or face that makes the matrix
// non-finite is a runtime_error naming the element.
// Which field components a face's matrix acts on: all three, or the two
// tangential ones.
enum class FaceComponents { All, Tangential };

void FaceMassMatrix(const TriangleFace& face, Complex c, FaceComponents components, Matrix<Complex>& K,
                    const char* element);

// The four operations of a port triangle, written once for both port
// families; the element has checked its node list. Port supplies, from the
// element's properties read once per call:
//   number               the port number as the data gives it (the
//                        projection and the norm take the element's own);
//   Coefficient()        c of the matching term c * int N_i N_j dS;
//   Normalisation()      the mode normalisation Nm;
//   Profile(q, e, d)     the mode profile vector e and its squared size d at
//                        every point of q.
// The excitation is 2 c Nm int N_j e dS, twice the matching term applied to
// the incident mode Nm e.
template <class Port>
void PortLocalMatrix(const Port& port, const TriangleFace& face, Matrix<Complex>& L, const char* element) {
  FaceMassMatrix(face, port.Coefficient(), FaceComponents::All, L, element);
}

template <class Port>
void PortExcitation(const Port& port, const TriangleFace& face, Vector<Complex>& R) {
  if (CheckedPortNumber(port.number) != 0.0) {  // only port 0 is excited
    ZeroRightHandSide(R, face.NodeCount());
    return;
  }
  const TriangleQuadrature q = face.Quadrature();
  std::vector<Vec3> profile;
  std::vector<double> density;
  port.Profile(q, profile, density);
  // factor = 2 c Nm = -2 gamma Nm (waveguide) or -2 Y Nm (coaxial)
  PortRightHandSide(R, face.NodeCount(), 2.0 * port.Coefficient() * port.Normalisation(), q, profile);
}

template <class Port>
Complex PortFieldProjection(const Port& port, const TriangleFace& face, const Properties& properties,
                            double portNumber) {
  const double factor = PortNumberFactor(portNumber);
  const TriangleQuadrature q = face.Quadrature();
  std::vector<Vec3> profile;
  std::vector<double> density;
  port.Profile(q, profile, density);
  return PortProjectionSum(*face.nodes, properties, face.NodeCount(), q, profile) * factor;
}

template <class Port>
Complex PortModeNorm(const Port& port, const TriangleFace& face, double portNumber) {
  const double factor = PortNumberFactor(portNumber);
  const TriangleQuadrature q = face.Quadrature(false);
  std::vector<Vec3> profile;
  std::vector<double> density;
  port.Profile(q, profile, density);
  const double nu = PortModeNormSum(q, density) * factor;
  return Complex(nu, 0.0) * port.Normalisation();
}

}  // namespace Morvek

#endif
