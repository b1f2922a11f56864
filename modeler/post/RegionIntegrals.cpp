// The integrals of the fields of a solve over the elements of a volume or a
// surface region.

#include "modeler/post/PostProcessing.h"
#include "modeler/mesh/IntegralOrder.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "core/Variables.h"
#include "quadrature/GaussPoints.h"
#include "quadrature/ShapeFunctions.h"

namespace Morvek {

namespace {

typedef std::complex<double> Complex;
typedef std::vector<boost::shared_ptr<Node> > NodeList;

typedef void (*TetraShapeTable)(Matrix<double>&, const std::vector<double>&,
                                const std::vector<double>&, const std::vector<double>&);
typedef void (*TriangleShapeTable)(Matrix<double>&, const std::vector<double>&,
                                   const std::vector<double>&);
const TetraShapeTable kTetraShapes[4] = {CalculateTetraShapeFunctions1, CalculateTetraShapeFunctions2,
                                         CalculateTetraShapeFunctions3, CalculateTetraShapeFunctions4};
const TriangleShapeTable kTriangleShapes[4] = {
    CalculateTriangleShapeFunctions1, CalculateTriangleShapeFunctions2,
    CalculateTriangleShapeFunctions3, CalculateTriangleShapeFunctions4};

// Point weights of the curved map, W_q = w_q |J_q|; returns their sum, the
// element's size.
double CurvedWeights(const std::vector<double>& w, const std::vector<double>& jacobians,
                     std::vector<double>& weights)
{
    weights.resize(w.size());
    double size = 0.0;
    for (std::size_t q = 0; q < w.size(); ++q) {
        weights[q] = w[q] * std::fabs(jacobians[q]);
        size += weights[q];
    }
    return size;
}

// Point weights of a straight element, W_q = (size / reference size) w_q;
// returns the size.
double FlatWeights(const std::vector<double>& w, double size, double inverseReferenceSize,
                   std::vector<double>& weights)
{
    weights.resize(w.size());
    for (std::size_t q = 0; q < w.size(); ++q)
        weights[q] = inverseReferenceSize * size * w[q];
    return size;
}

// The region id of an integral statement: the first value of cIBC.
double RegionId(const Properties& properties, int propertyId, const char* statement)
{
    const Vector<double> values = properties.GetValue(cIBC);
    if (values.empty() || std::isnan(values[0])) {
        String message;
        message << statement << ": property " << propertyId
                << (values.empty() ? " has no COMPLEX_IBC value naming the region"
                                   : " names the region by a COMPLEX_IBC value that is not a number");
        throw std::invalid_argument(message);
    }
    return values[0];
}

// The regions of an integral map.
std::vector<double> RegionIdsOf(const RegionIntegralMap& integrals)
{
    std::vector<double> ids;
    for (const auto& entry : integrals)
        ids.push_back(entry.first);
    return ids;
}

// The three components of a nodal vector result (rH, iH, rJ, iJ).
Vector<double> NodalVector(Model& model, const Variable<Vector<double> >& variable,
                                  const Node& node, const char* statement)
{
    const Vector<double>& values = model.GetSolutionStepValue(variable, node);
    if (values.size() < 3) {
        String message;
        message << statement << ": node " << node.GetId() << " has no three-component "
                << variable.Name()
                << " value; the CalculateH and CalculateJ passes must run before the integrals";
        throw std::invalid_argument(message);
    }
    return values;
}

double SquaredModulus(const Complex v[3])
{
    return std::norm(v[0]) + std::norm(v[1]) + std::norm(v[2]);
}

// Adds c * (X_x, X_y, X_z, |X|^2, |X|) to an accumulator.
void AddField(Vector<Complex>& sums, double c, const Complex field[3])
{
    for (int k = 0; k < 3; ++k)
        sums[k] += c * field[k];
    const double squared = SquaredModulus(field);
    sums[3] += c * squared;
    sums[4] += c * std::sqrt(squared);
}

// The current density of one tetrahedron: its own conductivity times the
// field at its nodes plus the impressed current there. A node on a material
// interface holds the nodal J of the element that set it last, which would
// give a vacuum element beside a conductor the conductor's current.
struct OwnCurrent {
    double sigma = 0.0;
    const std::map<unsigned int, std::array<Vector<double>, 2> >* impressed = nullptr;  // not owned
};

// The integrals of E, H and J over one element from the nodal values: c[i]
// is the integral of node i's shape function; the volume J accumulator adds
// the integral of E . J*. J is the element's own where it is given. A field
// left from another solution is no result of this one: its integrals are NaN.
PostProcessing::ElementIntegrals IntegrateNodalFields(Model& model, const Properties& properties,
                                                      const NodeList& nodes, const std::vector<double>& c,
                                                      bool withPower, const char* statement, bool hCurrent,
                                                      bool jCurrent, const OwnCurrent* own = nullptr)
{
    PostProcessing::ElementIntegrals sums;
    sums.e = Vector<Complex>(5, Complex(0.0, 0.0));
    sums.h = Vector<Complex>(5, Complex(0.0, 0.0));
    sums.j = Vector<Complex>(withPower ? 6 : 5, Complex(0.0, 0.0));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = *nodes[i];
        const Complex fieldE[3] = {properties.GetValue(cEx, node), properties.GetValue(cEy, node),
                                   properties.GetValue(cEz, node)};
        const Vector<double> realH = NodalVector(model, rH, node, statement);
        const Vector<double> imagH = NodalVector(model, iH, node, statement);
        Complex fieldH[3];
        Complex fieldJ[3];
        for (int k = 0; k < 3; ++k)
            fieldH[k] = Complex(realH[k], imagH[k]);
        if (own) {
            for (int k = 0; k < 3; ++k)
                fieldJ[k] = own->sigma * fieldE[k];  // J = sigma E + J_impressed
            const auto source = own->impressed->find(static_cast<unsigned int>(node.GetId()));
            if (source != own->impressed->end())
                for (int k = 0; k < 3; ++k)
                    fieldJ[k] += Complex(source->second[0][k], source->second[1][k]);
        } else {
            const Vector<double> realJ = NodalVector(model, rJ, node, statement);
            const Vector<double> imagJ = NodalVector(model, iJ, node, statement);
            for (int k = 0; k < 3; ++k)
                fieldJ[k] = Complex(realJ[k], imagJ[k]);
        }
        AddField(sums.e, c[i], fieldE);
        AddField(sums.h, c[i], fieldH);
        AddField(sums.j, c[i], fieldJ);
        if (withPower)  // E . J* = Ex Jx* + Ey Jy* + Ez Jz*
            sums.j[5] += c[i] * (fieldE[0] * std::conj(fieldJ[0]) + fieldE[1] * std::conj(fieldJ[1]) +
                                 fieldE[2] * std::conj(fieldJ[2]));
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!hCurrent)
        sums.h = Vector<Complex>(sums.h.size(), Complex(nan, nan));
    if (!jCurrent)
        sums.j = Vector<Complex>(sums.j.size(), Complex(nan, nan));
    return sums;
}

// c_i = sum_q N_i(q) W_q: the integral of every shape function of the table.
std::vector<double> ShapeIntegrals(const Matrix<double>& shapes, const std::vector<double>& weights)
{
    std::vector<double> c(shapes.Rows(), 0.0);
    for (unsigned i = 0; i < shapes.Rows(); ++i)
        for (unsigned q = 0; q < weights.size(); ++q)
            c[i] += shapes(i, q) * weights[q];
    return c;
}

// The node list must hold every node the order's shape table expects.
void RequireNodeCount(const char* statement, std::size_t count, const Matrix<double>& shapes,
                      int order)
{
    if (count != shapes.Rows()) {
        String message;
        message << statement << ": the element has " << count << " nodes, element order " << order
                << " needs " << shapes.Rows() << "; the high-order nodes must be created first";
        throw std::invalid_argument(message);
    }
}

// The element of an integral statement from its full node list.
PostProcessing::IntegralElement IntegralElementOf(const ModelMesh& mesh, const char* statement,
                                                  const std::vector<int>& ids, int propertyId)
{
    PostProcessing::IntegralElement element;
    element.statement = statement;
    element.geometry = mesh.NodesOf(ids);
    element.properties = mesh.ExistingProperties(propertyId);
    element.region = RegionId(*element.properties, propertyId, statement);
    return element;
}

}  // namespace

PostProcessing::IntegralElement PostProcessing::VolumeIntegralElement(const int nodeIds[4],
                                                                     int propertyId) const
{
    RequireIntegralOrder("PVIE", settings.elementOrder, settings.curvedElements);
    std::vector<int> ids;
    mesh.GetTetrahedronNodes(nodeIds, ids);
    return IntegralElementOf(mesh, "PVIE", ids, propertyId);
}

PostProcessing::IntegralElement PostProcessing::SurfaceIntegralElement(const int nodeIds[4],
                                                                      int propertyId) const
{
    RequireIntegralOrder("PSIE", settings.elementOrder, settings.curvedElements);
    std::vector<int> ids;
    mesh.GetTriangleNodes(nodeIds, ids);
    return IntegralElementOf(mesh, "PSIE", ids, propertyId);
}

std::vector<double> PostProcessing::VolumeRegions() const { return RegionIdsOf(volumeIntegralsE); }
std::vector<double> PostProcessing::SurfaceRegions() const { return RegionIdsOf(surfaceIntegralsE); }

PostProcessing::ElementIntegrals PostProcessing::IntegrateVolumeElement(const int nodeIds[4],
                                                                       const IntegralElement& element)
{
    const char* const statement = element.statement;
    const NodeList& geometry = element.geometry;
    std::vector<double> x, y, z, w;
    GetTetraGaussPoints6(x, y, z, w);
    Matrix<double> shapes;
    kTetraShapes[settings.elementOrder - 1](shapes, x, y, z);
    RequireNodeCount(statement, geometry.size(), shapes, settings.elementOrder);

    // Curved: W_q = w_q |det J_q|, independent of the vertex orientation.
    // Straight: W_q = 6 V w_q.
    std::vector<double> jacobians;
    if (settings.curvedElements)
        mesh.QuadraticTetraJacobianDeterminants(jacobians, x, y, z, geometry);
    std::vector<double> weights;
    const double size = settings.curvedElements ? CurvedWeights(w, jacobians, weights)
                                                : FlatWeights(w, mesh.TetrahedronVolume(geometry), 6.0, weights);

    // Once a current-density pass has run, the tetrahedron takes its own
    // material's conductivity; one that was no conducting element carries
    // no conduction current.
    OwnCurrent own;
    own.impressed = &nodal.PassImpressedCurrents();
    std::array<int, 4> vertices = {nodeIds[0], nodeIds[1], nodeIds[2], nodeIds[3]};
    std::sort(vertices.begin(), vertices.end());
    const auto conducting = nodal.PassConductivities().find(vertices);
    if (conducting != nodal.PassConductivities().end())
        own.sigma = conducting->second;
    // A stale current density is warned about before a stale magnetic field.
    const bool jCurrent = JFieldIsCurrent(statement);
    const bool hCurrent = HFieldIsCurrent(statement);
    ElementIntegrals sums =
        IntegrateNodalFields(model, *element.properties, geometry, ShapeIntegrals(shapes, weights), true, statement,
                             hCurrent, jCurrent, nodal.JPassSolve() >= 0 ? &own : nullptr);
    sums.size = size;
    return sums;
}

PostProcessing::ElementIntegrals PostProcessing::IntegrateSurfaceElement(const IntegralElement& element)
{
    const char* const statement = element.statement;
    const NodeList& geometry = element.geometry;
    std::vector<double> x, y, w;
    GetTriangleGaussPoints8(x, y, w);
    Matrix<double> shapes;
    kTriangleShapes[settings.elementOrder - 1](shapes, x, y);
    RequireNodeCount(statement, geometry.size(), shapes, settings.elementOrder);

    // Curved: W_q = w_q |dX/dxi x dX/deta|. Flat: W_q = 2 A w_q.
    std::vector<double> jacobians;
    if (settings.curvedElements)
        mesh.CalculateSurfaceJacobians(jacobians, x, y, geometry);
    std::vector<double> weights;
    const double size = settings.curvedElements ? CurvedWeights(w, jacobians, weights)
                                                : FlatWeights(w, mesh.TriangleArea(geometry), 2.0, weights);

    const bool jCurrent = JFieldIsCurrent(statement);
    const bool hCurrent = HFieldIsCurrent(statement);
    ElementIntegrals sums = IntegrateNodalFields(model, *element.properties, geometry,
                                                 ShapeIntegrals(shapes, weights), false, statement, hCurrent, jCurrent);
    sums.size = size;
    return sums;
}

}  // namespace Morvek
