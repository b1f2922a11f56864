// Node frames of element systems: the local boundary frames (normal and two
// tangents) and the cylindrical frames of the axisymmetric formulation. An
// element's local matrix A becomes R^T A R and its right-hand side R^T b,
// where R is block diagonal over the nodes with the frame's axes as columns;
// after the solve the nodal values are turned back with R.

#include "modeler/walls/Walls.h"

#include <cmath>
#include <stdexcept>

#include "core/Variables.h"

namespace Morvek {

namespace {

typedef Matrix<std::complex<double> > LocalMatrix;
typedef Vector<std::complex<double> > LocalVector;

// A node's frame: axes[k] is the direction of the node's k-th slot.
struct Frame {
    double axes[3][3];
};

Frame MakeFrame(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>& c)
{
    Frame frame;
    for (int i = 0; i < 3; ++i) {
        frame.axes[0][i] = a[i];
        frame.axes[1][i] = b[i];
        frame.axes[2][i] = c[i];
    }
    return frame;
}

// Slots (v0, v1, v2) of Cartesian values become (a0 . v, a1 . v, a2 . v).
void ToFrame(const Frame& f, std::complex<double>& v0, std::complex<double>& v1, std::complex<double>& v2)
{
    const std::complex<double> x = v0, y = v1, z = v2;
    v0 = x * f.axes[0][0] + y * f.axes[0][1] + z * f.axes[0][2];
    v1 = x * f.axes[1][0] + y * f.axes[1][1] + z * f.axes[1][2];
    v2 = x * f.axes[2][0] + y * f.axes[2][1] + z * f.axes[2][2];
}

// Frame values (u0, u1, u2) become the Cartesian u0 a0 + u1 a1 + u2 a2.
void FromFrame(const Frame& f, std::complex<double>& v0, std::complex<double>& v1, std::complex<double>& v2)
{
    const std::complex<double> u0 = v0, u1 = v1, u2 = v2;
    v0 = u0 * f.axes[0][0] + u1 * f.axes[1][0] + u2 * f.axes[2][0];
    v1 = u0 * f.axes[0][1] + u1 * f.axes[1][1] + u2 * f.axes[2][1];
    v2 = u0 * f.axes[0][2] + u1 * f.axes[1][2] + u2 * f.axes[2][2];
}

std::size_t NodeCountOf(const std::vector<int>& nodeIds, std::size_t systemSize)
{
    const std::size_t m = nodeIds.size();
    if (systemSize != 3 * m) {
        String message;
        message << "local system of " << systemSize << " entries for " << m << " nodes";
        throw std::logic_error(message);
    }
    return m;
}

// A <- R^T A R at node position p: the columns p, m + p, 2m + p of every
// row first, then the same rows of every column.
void RotateMatrixAt(const Frame& f, std::size_t p, std::size_t m, LocalMatrix& a)
{
    const unsigned size = static_cast<unsigned>(3 * m);
    for (unsigned i = 0; i < size; ++i) {
        LocalVector& row = a[i];
        ToFrame(f, row[p], row[m + p], row[2 * m + p]);
    }
    LocalVector& x = a[static_cast<unsigned>(p)];
    LocalVector& y = a[static_cast<unsigned>(m + p)];
    LocalVector& z = a[static_cast<unsigned>(2 * m + p)];
    for (unsigned j = 0; j < size; ++j)
        ToFrame(f, x[j], y[j], z[j]);
}

void RotateVectorAt(const Frame& f, std::size_t p, std::size_t m, LocalVector& b)
{
    ToFrame(f, b[p], b[m + p], b[2 * m + p]);
}

// Applies the frame of every node for which frameOf gives one.
template <class FrameOf>
void RotateMatrix(const std::vector<int>& nodeIds, LocalMatrix& a, FrameOf frameOf)
{
    if (a.Rows() != a.Columns()) {
        String message;
        message << "local matrix of " << a.Rows() << " x " << a.Columns() << " entries is not square";
        throw std::logic_error(message);
    }
    const std::size_t m = NodeCountOf(nodeIds, a.Rows());
    Frame frame;
    for (std::size_t p = 0; p < m; ++p)
        if (frameOf(nodeIds[p], frame))
            RotateMatrixAt(frame, p, m, a);
}

template <class FrameOf>
void RotateVector(const std::vector<int>& nodeIds, LocalVector& b, FrameOf frameOf)
{
    const std::size_t m = NodeCountOf(nodeIds, b.size());
    Frame frame;
    for (std::size_t p = 0; p < m; ++p)
        if (frameOf(nodeIds[p], frame))
            RotateVectorAt(frame, p, m, b);
}

// Turns the nodal values cEx, cEy, cEz of every node with a frame back to
// Cartesian components.
template <class FrameOf>
void NodalValuesToCartesian(Model& model, FrameOf frameOf)
{
    const Vector<boost::shared_ptr<Node> > nodes = model.GetNodes();
    Frame frame;
    for (const auto& node : nodes)
        if (frameOf(node->GetId(), frame))
            FromFrame(frame, model.GetSolutionStepValue(cEx, *node), model.GetSolutionStepValue(cEy, *node),
                      model.GetSolutionStepValue(cEz, *node));
}

}  // namespace

// ---- local boundary frames ------------------------------------------------

void Walls::CalculateTangents(const std::vector<double>& n, std::vector<double>& t1, std::vector<double>& t2)
{
    if (n.size() < 3) {
        String message;
        message << "frame normal of " << n.size() << " components";
        throw std::invalid_argument(message);
    }
    const double a = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    t1.assign(3, 0.0);
    if (a > 0.0) {
        t1[0] = n[1] / a;
        t1[1] = -(n[0] / a);
    } else {
        t1[0] = n[2];
    }
    // t2 = n x t1
    t2.assign(3, 0.0);
    t2[0] = n[1] * t1[2] - n[2] * t1[1];
    t2[1] = n[2] * t1[0] - n[0] * t1[2];
    t2[2] = n[0] * t1[1] - n[1] * t1[0];
}

namespace {

// The frame (n, t1, t2) of a node with a local frame normal.
struct LocalFrameOf {
    const std::map<unsigned int, Vector<double> >& normals;

    bool operator()(int nodeId, Frame& frame) const
    {
        const auto entry = normals.find(static_cast<unsigned int>(nodeId));
        if (entry == normals.end())
            return false;
        std::vector<double> t1, t2;
        Walls::CalculateTangents(entry->second, t1, t2);
        frame = MakeFrame(entry->second, t1, t2);
        return true;
    }
};

}  // namespace

void Walls::RotateLocalMatrix(const std::vector<int>& nodeIds, LocalMatrix& localMatrix) const
{
    if (localFrameNormals.empty() || settings.ez3D)
        return;
    RotateMatrix(nodeIds, localMatrix, LocalFrameOf{localFrameNormals});
}

void Walls::RotateRightHandSide(const std::vector<int>& nodeIds, LocalVector& localRightHandSide) const
{
    if (localFrameNormals.empty() || settings.ez3D)
        return;
    RotateVector(nodeIds, localRightHandSide, LocalFrameOf{localFrameNormals});
}

void Walls::TransformLocalFrameFieldsToCartesian() const
{
    if (localFrameNormals.empty() || settings.ez3D)
        return;
    NodalValuesToCartesian(model, LocalFrameOf{localFrameNormals});
}

// ---- axisymmetric formulation ---------------------------------------------

double Walls::GetNodeRadius(int nodeId) const
{
    const Node& node = *model.GetNode(nodeId - 1);
    return std::sqrt(node[2] * node[2] + node[0] * node[0]);
}

void Walls::GetCylindricalFrame(int nodeId, std::vector<double>& phi, std::vector<double>& r,
                                  std::vector<double>& axis) const
{
    const Node& node = *model.GetNode(nodeId - 1);
    r.assign({node[0], 0.0, node[2]});
    const double rho = std::sqrt(node[0] * node[0] + node[2] * node[2]);
    if (rho > 0.0) {
        r[0] /= rho;
        r[2] /= rho;
    }
    phi.assign({-r[2], 0.0, r[0]});
    axis.assign({0.0, 1.0, 0.0});
}

bool Walls::IsAxisymmetricNode(int nodeId) const
{
    return settings.ea3D && !localFrameNormals.count(static_cast<unsigned int>(nodeId)) &&
           GetNodeRadius(nodeId) > 1e-12;
}

namespace {

// The frame (phi, r, y) of a node that the axisymmetric formulation turns.
struct CylindricalFrameOf {
    const Walls& walls;

    bool operator()(int nodeId, Frame& frame) const
    {
        if (!walls.IsAxisymmetricNode(nodeId))
            return false;
        std::vector<double> phi, r, axis;
        walls.GetCylindricalFrame(nodeId, phi, r, axis);
        frame = MakeFrame(phi, r, axis);
        return true;
    }
};

}  // namespace

void Walls::TransformAxisymmetricMatrix(const std::vector<int>& nodeIds, LocalMatrix& localMatrix) const
{
    if (!settings.ea3D)
        return;
    RotateMatrix(nodeIds, localMatrix, CylindricalFrameOf{*this});
}

void Walls::TransformAxisymmetricRightHandSide(const std::vector<int>& nodeIds, LocalVector& localRightHandSide) const
{
    if (!settings.ea3D)
        return;
    RotateVector(nodeIds, localRightHandSide, CylindricalFrameOf{*this});
}

void Walls::TransformNodalFieldsToCartesian() const
{
    if (!settings.ea3D)
        return;
    NodalValuesToCartesian(model, CylindricalFrameOf{*this});
}

}  // namespace Morvek
