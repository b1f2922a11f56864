// Element measures, polar coordinates and the quadratic isoparametric maps
// of curved ten-node tetrahedra and six-node triangles.
#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <stdexcept>

#include "core/Variables.h"
#include "elements/TetraGeometry.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/mesh/GeometricTolerance.h"
#include "modeler/mesh/ModelMesh.h"
#include "quadrature/GaussPoints.h"

namespace Morvek {

namespace {

// A tetrahedron whose smallest height is below this fraction of its longest
// edge is warned as flat.
const double kFlatHeight = 1e-3;

// Raises std::invalid_argument naming the operation when the list holds
// fewer than `count` nodes or an empty entry among them.
void RequireNodes(const ModelMesh::NodeList& nodes, std::size_t count, const char* operation)
{
    if (nodes.size() < count) {
        String message;
        message << "Modeler::" << operation << " needs " << static_cast<int>(count)
                << " nodes, the node list holds " << static_cast<int>(nodes.size());
        throw std::invalid_argument(message);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!nodes[i]) {
            String message;
            message << "Modeler::" << operation << ": node " << static_cast<int>(i)
                    << " of the node list is empty";
            throw std::invalid_argument(message);
        }
    }
}

// Raises std::invalid_argument when a coordinate list is shorter than the
// first one.
void RequirePoints(const std::vector<double>& list, std::size_t count, const char* name,
                   const char* operation)
{
    if (list.size() < count) {
        String message;
        message << "Modeler::" << operation << ": " << name << " holds "
                << static_cast<int>(list.size()) << " points, " << static_cast<int>(count)
                << " are needed";
        throw std::invalid_argument(message);
    }
}

// Derivatives of the six quadratic triangle shape functions at (u, v):
// vertices 0, 1, 2, then the middle nodes of the edges (0,1), (1,2), (2,0).
void QuadraticTriangleDerivatives(double u, double v, double dU[6], double dV[6])
{
    dU[0] = 4 * u + 4 * v - 3;
    dU[1] = 4 * u - 1;
    dU[2] = 0.0;
    dU[3] = 4 - (4 * v + 8 * u);
    dU[4] = 4 * v;
    dU[5] = -4 * v;
    dV[0] = 4 * u + 4 * v - 3;
    dV[1] = 0.0;
    dV[2] = 4 * v - 1;
    dV[3] = -4 * u;
    dV[4] = 4 * u;
    dV[5] = 4 - (4 * u + 8 * v);
}

// b - a for the coordinates of two nodes.
void Difference(const Node& a, const Node& b, double d[3])
{
    for (int c = 0; c < 3; ++c)
        d[c] = b[c] - a[c];
}

double Length(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void CrossProduct(const double a[3], const double b[3], double c[3])
{
    c[0] = a[1] * b[2] - a[2] * b[1];
    c[1] = a[2] * b[0] - a[0] * b[2];
    c[2] = a[0] * b[1] - a[1] * b[0];
}

// det(c0, c1, c2) = c0 . (c1 x c2) of three columns, and in `allowance` the
// most that moving each coordinate by the rounding can change it by when
// column s weighs the coordinates with weights of magnitudes summing to
// weight[s].
double Determinant(const double columns[3][3], const double weight[3], double rounding, double& allowance)
{
    double areas[3][3];
    CrossProduct(columns[1], columns[2], areas[0]);
    CrossProduct(columns[2], columns[0], areas[1]);
    CrossProduct(columns[0], columns[1], areas[2]);
    allowance = 0.0;
    for (int s = 0; s < 3; ++s)
        allowance += std::sqrt(3.0) * rounding * weight[s] * Length(areas[s]);
    return columns[0][0] * areas[0][0] + columns[0][1] * areas[0][1] + columns[0][2] * areas[0][2];
}

// The length of the longest edge of the tetrahedron of the first four
// nodes, and in `edge` its index in Tetra::Edges.
double LongestEdge(const ModelMesh::NodeList& nodes, int& edge)
{
    double longest = 0.0;
    edge = 0;
    for (int e = 0; e < 6; ++e) {
        double d[3];
        Difference(*nodes[static_cast<std::size_t>(Tetra::Edges[e][0])],
                   *nodes[static_cast<std::size_t>(Tetra::Edges[e][1])], d);
        if (Length(d) > longest) {
            longest = Length(d);
            edge = e;
        }
    }
    return longest;
}

}  // namespace

double ModelMesh::TetrahedronVolume(const NodeList& nodes) const
{
    RequireNodes(nodes, 4, "TetrahedronVolume");
    double a[3], b[3], c[3];
    Difference(*nodes[0], *nodes[1], a);
    Difference(*nodes[0], *nodes[2], b);
    Difference(*nodes[0], *nodes[3], c);
    // det(a, b, c) = a . (b x c)
    const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                       a[2] * (b[0] * c[1] - b[1] * c[0]);
    return std::fabs(det) / 6.0;
}

double ModelMesh::TriangleArea(const NodeList& nodes) const
{
    RequireNodes(nodes, 3, "TriangleArea");
    double a[3], b[3];
    Difference(*nodes[0], *nodes[1], a);
    Difference(*nodes[0], *nodes[2], b);
    const double cx = a[1] * b[2] - a[2] * b[1];
    const double cy = a[2] * b[0] - a[0] * b[2];
    const double cz = a[0] * b[1] - a[1] * b[0];
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

void ModelMesh::CalculateSurfaceJacobians(std::vector<double>& jacobians,
                                        const std::vector<double>& u,
                                        const std::vector<double>& v,
                                        const NodeList& nodes) const
{
    const std::size_t count = u.size();
    RequirePoints(v, count, "v", "CalculateSurfaceJacobians");
    if (count > 0)
        RequireNodes(nodes, 6, "CalculateSurfaceJacobians");
    jacobians.resize(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        double dU[6], dV[6];
        QuadraticTriangleDerivatives(u[i], v[i], dU, dV);
        double tu[3] = {0.0, 0.0, 0.0}, tv[3] = {0.0, 0.0, 0.0};
        for (int j = 0; j < 6; ++j)
            for (int c = 0; c < 3; ++c) {
                tu[c] += (*nodes[j])[c] * dU[j];
                tv[c] += (*nodes[j])[c] * dV[j];
            }
        // |T_v x T_u|
        const double cx = tu[2] * tv[1] - tv[2] * tu[1];
        const double cy = tv[2] * tu[0] - tu[2] * tv[0];
        const double cz = tu[1] * tv[0] - tv[1] * tu[0];
        jacobians[i] = std::sqrt(cx * cx + cy * cy + cz * cz);
    }
}

double ModelMesh::GetPolarCoordinates(int nodeId, double& sine, double& cosine) const
{
    if (nodeId < 1) {
        String message;
        message << "node id " << nodeId << " is not positive";
        throw std::out_of_range(message);
    }
    const Node& node = *model.GetNode(nodeId - 1);
    const double rho = std::sqrt(node[0] * node[0] + node[1] * node[1]);
    if (rho == 0.0) {
        // On the axis every azimuth describes the point. Take 90 degrees: the
        // periodic turn by the polar angle less 90 degrees is then the
        // identity, as for a plane pair.
        sine = 1.0;
        cosine = 0.0;
        return 0.0;
    }
    sine = node[1] / rho;
    cosine = node[0] / rho;
    return rho;
}

void ModelMesh::QuadraticTetraShapeDerivatives(Matrix<double>& dXi, Matrix<double>& dEta,
                                             Matrix<double>& dZeta,
                                             const std::vector<double>& xi,
                                             const std::vector<double>& eta,
                                             const std::vector<double>& zeta) const
{
    const std::size_t m = xi.size();
    RequirePoints(eta, m, "eta", "QuadraticTetraShapeDerivatives");
    RequirePoints(zeta, m, "zeta", "QuadraticTetraShapeDerivatives");
    const unsigned columns = static_cast<unsigned>(m);
    dXi.Resize(10, columns);
    dEta.Resize(10, columns);
    dZeta.Resize(10, columns);
    for (unsigned p = 0; p < columns; ++p) {
        const double x = xi[p], y = eta[p], z = zeta[p];
        const double f = 4.0 * (((1.0 - x) - y) - z);  // 4 L0
        // Rows: vertices 0-3, then edges (0,1), (1,2), (2,0), (0,3), (1,3), (2,3).
        const double rowsXi[10] = {1 - f, 4 * x - 1, 0, 0, f - 4 * x, 4 * y, -4 * y, -4 * z,
                                   4 * z, 0};
        const double rowsEta[10] = {1 - f, 0, 4 * y - 1, 0, -4 * x, 4 * x, f - 4 * y, -4 * z,
                                    0, 4 * z};
        const double rowsZeta[10] = {1 - f, 0, 0, 4 * z - 1, -4 * x, 0, -4 * y, f - 4 * z,
                                     4 * x, 4 * y};
        for (unsigned k = 0; k < 10; ++k) {
            dXi.Entry(k, p) = rowsXi[k];
            dEta.Entry(k, p) = rowsEta[k];
            dZeta.Entry(k, p) = rowsZeta[k];
        }
    }
}

void ModelMesh::QuadraticTetraJacobianDeterminants(std::vector<double>& determinants,
                                                 const std::vector<double>& xi,
                                                 const std::vector<double>& eta,
                                                 const std::vector<double>& zeta,
                                                 const NodeList& nodes) const
{
    const std::size_t m = xi.size();
    if (m > 0)
        RequireNodes(nodes, 10, "QuadraticTetraJacobianDeterminants");
    Matrix<double> dXi, dEta, dZeta;
    QuadraticTetraShapeDerivatives(dXi, dEta, dZeta, xi, eta, zeta);
    determinants.resize(m, 0.0);
    for (unsigned p = 0; p < static_cast<unsigned>(m); ++p) {
        // J[c][d] = d(coordinate c)/d(reference d)
        double J[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        for (unsigned k = 0; k < 10; ++k) {
            const Node& node = *nodes[k];
            for (int c = 0; c < 3; ++c) {
                J[c][0] += node[c] * dXi.Entry(k, p);
                J[c][1] += node[c] * dEta.Entry(k, p);
                J[c][2] += node[c] * dZeta.Entry(k, p);
            }
        }
        const double xX = J[0][0], xE = J[0][1], xZ = J[0][2];
        const double yX = J[1][0], yE = J[1][1], yZ = J[1][2];
        const double zX = J[2][0], zE = J[2][1], zZ = J[2][2];
        determinants[p] = yE * xX * zZ + zX * xE * yZ + yX * xZ * zE - zE * xX * yZ -
                          yX * xE * zZ - zX * xZ * yE;
    }
}

double ModelMesh::LongestElementEdge(const int vertexIds[4], int& edge) const
{
    NodesOf(vertexIds, 4, checkedElementNodes);
    return LongestEdge(checkedElementNodes, edge);
}

void ModelMesh::CheckTetrahedronShape(const int vertexIds[4], const std::function<String()>& source)
{
    if (flatTetrahedronWarned)
        return;
    NodesOf(vertexIds, 4, checkedElementNodes);
    const NodeList& nodes = checkedElementNodes;
    RequireNodes(nodes, 4, "CheckTetrahedronShape");
    // No volume at all the element's assembly refuses itself.
    const double determinant = std::fabs(Tetra::SignedDeterminant(nodes));
    if (!(determinant > 0.0))
        return;
    // The smallest height, 6 V over twice the largest face's area, lies
    // over the largest face; its vertex is the one off the others' plane.
    int apex = 0;
    double face = 0.0;
    for (int f = 0; f < 4; ++f) {
        const Node& a = *nodes[static_cast<std::size_t>(Tetra::Faces[f][0])];
        double u[3], v[3], n[3];
        Difference(a, *nodes[static_cast<std::size_t>(Tetra::Faces[f][1])], u);
        Difference(a, *nodes[static_cast<std::size_t>(Tetra::Faces[f][2])], v);
        CrossProduct(u, v, n);
        if (Length(n) > face) {
            face = Length(n);
            apex = 6 - Tetra::Faces[f][0] - Tetra::Faces[f][1] - Tetra::Faces[f][2];
        }
    }
    int longest = 0;
    const double edge = LongestEdge(nodes, longest);
    const double height = determinant / face;
    if (!(height < kFlatHeight * edge))
        return;
    int others[3];
    for (int k = 0, i = 0; k < 4; ++k)
        if (k != apex)
            others[i++] = vertexIds[k];
    // The first such element is named: one misplaced node flattens all of
    // its elements alike.
    flatTetrahedronWarned = true;
    std::ostringstream text;
    text << source() << ": the tetrahedron of " << boundary::NodeIdsText(vertexIds, 4) << " is flat: node "
         << vertexIds[apex] << " lies " << height << " m from the plane of " << boundary::NodeIdsText(others, 3)
         << ", " << height / edge << " of its longest edge of " << edge
         << " m: so flat an element makes the system nearly singular, and the solver may not converge "
            "(is a node misplaced?)";
    warnings.WarnOnce(text.str());
}

void ModelMesh::CheckCurvedTetrahedron(const std::vector<int>& nodeIds) const
{
    const NodeList nodes = NodesOf(nodeIds);
    RequireNodes(nodes, 10, "CheckCurvedTetrahedron");
    // The coordinates carry the rounding of their own magnitude.
    double magnitude = 0.0;
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 3; ++c)
            magnitude = std::max(magnitude, std::fabs((*nodes[k])[c]));
    const double rounding = geometry::Tolerance(magnitude).Distance();
    const std::string element = "the curved tetrahedron of " + boundary::NodeIdsText(nodeIds.data(), 4);

    // A middle node as far from the middle of its edge as half the edge's
    // length sees the edge under a right angle: the edge is then a half
    // circle. Round walls are cut into much flatter arcs; a node beyond
    // that is misplaced, and the element folds over the edge or bulges far
    // outside its neighbours.
    for (int e = 0; e < 6; ++e) {
        const int edge[3] = {Tetra::Edges[e][0], Tetra::Edges[e][1], 4 + e};
        const Node& a = *nodes[edge[0]];
        const Node& b = *nodes[edge[1]];
        const Node& m = *nodes[edge[2]];
        double chord[3], offset[3];
        for (int c = 0; c < 3; ++c) {
            chord[c] = b[c] - a[c];
            offset[c] = m[c] - 0.5 * (a[c] + b[c]);
        }
        const double length = Length(chord);
        const double distance = Length(offset);
        if (!(distance <= 0.5 * length + 2.0 * rounding)) {
            std::ostringstream message;
            message << "VEQ: " << element << " has the middle node " << nodeIds[edge[2]] << " of its edge of nodes "
                    << nodeIds[edge[0]] << ", " << nodeIds[edge[1]] << " " << distance
                    << " m from the middle of the edge, more than half the edge's length " << length
                    << " m: the edge would bend beyond a half circle (is a node misplaced?); "
                    << VEQNodeOrderText();
            throw std::invalid_argument(message.str());
        }
    }

    // The Jacobian determinant at the points of the element's rule and at
    // its nodes, as meshers check their curved elements: a fold turns it
    // to the other sign. Each value is taken as zero within what the
    // rounding of the coordinates can change it by.
    std::vector<double> xi, eta, zeta, weights, nodeXi, nodeEta, nodeZeta;
    GetTetraGaussPoints3(xi, eta, zeta, weights);
    const std::size_t rulePoints = xi.size();
    Tetra::NodeLocalCoordinates(2, nodeXi, nodeEta, nodeZeta);
    xi.insert(xi.end(), nodeXi.begin(), nodeXi.end());
    eta.insert(eta.end(), nodeEta.begin(), nodeEta.end());
    zeta.insert(zeta.end(), nodeZeta.begin(), nodeZeta.end());
    Matrix<double> dXi, dEta, dZeta;
    QuadraticTetraShapeDerivatives(dXi, dEta, dZeta, xi, eta, zeta);
    const Matrix<double>* derivatives[3] = {&dXi, &dEta, &dZeta};
    const unsigned points = static_cast<unsigned>(xi.size());
    std::vector<double> determinants(points, 0.0), allowances(points, 0.0);
    for (unsigned p = 0; p < points; ++p) {
        // Column s of the Jacobian, d(x, y, z)/d(local coordinate s), and the
        // sum of the magnitudes of the weights that its entries give the
        // coordinates.
        double columns[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
        double weight[3] = {0.0, 0.0, 0.0};
        for (int s = 0; s < 3; ++s)
            for (unsigned k = 0; k < 10; ++k) {
                const double d = derivatives[s]->Entry(k, p);
                weight[s] += std::fabs(d);
                for (int c = 0; c < 3; ++c)
                    columns[s][c] += (*nodes[k])[c] * d;
            }
        determinants[p] = Determinant(columns, weight, rounding, allowances[p]);
    }
    // The element is oriented as its vertices are numbered (the columns
    // P1 - P0, P2 - P0, P3 - P0); where they span no volume beyond the
    // rounding, as its largest determinant.
    double edges[3][3];
    for (int k = 0; k < 3; ++k)
        Difference(*nodes[0], *nodes[k + 1], edges[k]);
    const double twice[3] = {2.0, 2.0, 2.0};
    double vertexAllowance = 0.0;
    const double vertexDeterminant = Determinant(edges, twice, rounding, vertexAllowance);
    double sign = vertexDeterminant > 0.0 ? 1.0 : -1.0;
    const bool byVertices = std::fabs(vertexDeterminant) > vertexAllowance;
    if (!byVertices) {
        unsigned largest = 0;
        for (unsigned p = 1; p < points; ++p)
            if (std::fabs(determinants[p]) > std::fabs(determinants[largest]))
                largest = p;
        if (!(std::fabs(determinants[largest]) > allowances[largest]))
            return;  // flat to rounding: no orientation to fold against
        sign = determinants[largest] > 0.0 ? 1.0 : -1.0;
    }
    // The point of the most folded determinant, and the point of the largest
    // one of the element's sign.
    unsigned worst = points, best = points;
    int folded = 0;
    for (unsigned p = 0; p < points; ++p) {
        if (best == points || sign * determinants[p] > sign * determinants[best])
            best = p;
        if (!(sign * determinants[p] < -allowances[p]))
            continue;
        ++folded;
        if (worst == points || sign * determinants[p] < sign * determinants[worst])
            worst = p;
    }
    if (folded == 0)
        return;
    const auto where = [&](unsigned p) {
        std::ostringstream text;
        if (p >= rulePoints)
            text << "node " << nodeIds[p - rulePoints];
        else
            text << "a point of its integration rule (" << xi[p] << ", " << eta[p] << ", " << zeta[p] << ")";
        return text.str();
    };
    std::ostringstream message;
    message << "VEQ: " << element << " folds: its Jacobian determinant is " << determinants[worst] << " at "
            << where(worst) << " but " << determinants[best] << " at " << where(best)
            << (byVertices ? ", the sign of its vertices' orientation" : "") << " (the other sign at " << folded
            << " of its " << points << " nodes and integration points), so the element covers part of its space "
            << "twice (is a middle node misplaced?); " << VEQNodeOrderText();
    throw std::invalid_argument(message.str());
}

void ModelMesh::QuadraticTriangleNodeDerivatives(Matrix<double>& dXi, Matrix<double>& dEta) const
{
    dXi.Resize(6, 6);
    dEta.Resize(6, 6);
    // Reference nodes: vertices, then the middles of edges (0,1), (1,2), (2,0).
    static const double nodeXi[6] = {0.0, 1.0, 0.0, 0.5, 0.5, 0.0};
    static const double nodeEta[6] = {0.0, 0.0, 1.0, 0.0, 0.5, 0.5};
    for (unsigned p = 0; p < 6; ++p) {
        double rowsXi[6], rowsEta[6];
        QuadraticTriangleDerivatives(nodeXi[p], nodeEta[p], rowsXi, rowsEta);
        for (unsigned k = 0; k < 6; ++k) {
            dXi.Entry(k, p) = rowsXi[k];
            dEta.Entry(k, p) = rowsEta[k];
        }
    }
}

}  // namespace Morvek
