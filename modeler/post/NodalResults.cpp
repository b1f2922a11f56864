// Nodal field recovery and the per-element post-processing passes: the
// magnetic field from the solved electric field, the current density and the
// Joule heating.

#include "modeler/post/NodalResults.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/PropertyFunctions.h"
#include "core/Variables.h"
#include "modeler/assembly/ElementFactory.h"

namespace Morvek {

namespace {

const double kVacuumPermittivity = 8.8541878176e-12;

// Sum of the squares of the six components of a complex nodal vector held
// as its real and imaginary parts, added in the order
// im x, re x, re y, im y, re z, im z.
double SumOfSquares(const Vector<double>& re, const Vector<double>& im)
{
    double sum = im[0] * im[0];
    sum += re[0] * re[0];
    sum += re[1] * re[1];
    sum += im[1] * im[1];
    sum += re[2] * re[2];
    sum += im[2] * im[2];
    return sum;
}

// The vector stored under the variable at the node, which an earlier step
// must have computed: a value with fewer than three components was never
// computed there, and the result asked for would be made of nothing.
const Vector<double>& ComputedVector(Model& model, const Variable<Vector<double> >& variable,
                                     const Node& node, const char* operation)
{
    const Vector<double>& value = model.GetSolutionStepValue(variable, node);
    if (value.size() < 3) {
        String message;
        message << "Modeler::" << operation << ": " << variable.Name() << " at node " << node.Id
                << " holds " << value.size() << " components instead of 3; compute "
                << variable.Name() << " first";
        throw std::logic_error(message);
    }
    return value;
}

// The snapshot X(t) = rX cos(w t) + iX sin(w t) of a complex nodal vector.
void StoreSnapshot(Model& model, const Variable<Vector<double> >& result,
                   const Variable<Vector<double> >& re, const Variable<Vector<double> >& im,
                   double phase)
{
    const double c = std::cos(phase);
    const double s = std::sin(phase);
    for (const auto& node : model.GetNodes()) {
        const Vector<double>& r = ComputedVector(model, re, *node, "CalculateNodal");
        const Vector<double>& i = ComputedVector(model, im, *node, "CalculateNodal");
        model.GetSolutionStepValue(result, *node) =
            Vector<double>{r[0] * c + i[0] * s, r[1] * c + i[1] * s, r[2] * c + i[2] * s};
    }
}

// The modulus of a complex nodal vector, or its base-10 logarithm.
void StoreModulus(Model& model, const Variable<double>& result, const Variable<Vector<double> >& re,
                  const Variable<Vector<double> >& im, bool logarithm)
{
    for (const auto& node : model.GetNodes()) {
        const Vector<double>& r = ComputedVector(model, re, *node, "CalculateNodal");
        const Vector<double>& i = ComputedVector(model, im, *node, "CalculateNodal");
        const double modulus = std::sqrt(SumOfSquares(r, i));
        model.GetSolutionStepValue(result, *node) = logarithm ? std::log10(modulus) : modulus;
    }
}

// Re or Im of the solved field (cEx, cEy, cEz); a missing value is zero.
void StoreFieldPart(Model& model, const Variable<Vector<double> >& result, bool imaginary)
{
    for (const auto& node : model.GetNodes()) {
        const std::complex<double> ex = model.GetSolutionStepValue(cEx, *node);
        const std::complex<double> ey = model.GetSolutionStepValue(cEy, *node);
        const std::complex<double> ez = model.GetSolutionStepValue(cEz, *node);
        model.GetSolutionStepValue(result, *node) =
            imaginary ? Vector<double>{ex.imag(), ey.imag(), ez.imag()}
                      : Vector<double>{ex.real(), ey.real(), ez.real()};
    }
}

// The nodes of an element, in the order of its full node list; every id is
// checked before the caller changes anything.
std::vector<boost::shared_ptr<Node> > ElementNodes(Model& model, const std::vector<int>& ids,
                                                   const char* operation)
{
    const int nodeCount = static_cast<int>(model.GetNodes().size());
    std::vector<boost::shared_ptr<Node> > nodes;
    nodes.reserve(ids.size());
    for (int id : ids) {
        if (id < 1 || id > nodeCount) {
            String message;
            message << "Modeler::" << operation << ": node id " << id
                    << " names no node of the model (ids 1 to " << nodeCount << ")";
            throw std::out_of_range(message);
        }
        nodes.push_back(model.GetNode(id - 1));
    }
    return nodes;
}

// The property set of an element statement, which must exist.
boost::shared_ptr<Properties> ElementProperties(Model& model, int propertyId, const char* operation)
{
    boost::shared_ptr<Properties> properties = model.GetProperties(propertyId);
    if (!properties) {
        String message;
        message << "Modeler::" << operation << ": property id " << propertyId
                << " has no properties";
        throw std::invalid_argument(message);
    }
    return properties;
}

// Amplitude and phase of one impressed-current phasor, read from a vector
// property at the given index: the phase is needed only when the
// amplitude is not zero.
std::complex<double> SourcePhasor(const Vector<double>& values, std::size_t index,
                                  const char* variableName, int propertyId)
{
    // An absent property reads as zero amplitudes: that part of the source
    // is switched off.
    if (values.empty())
        return std::complex<double>(0.0, 0.0);
    const std::size_t needed = index + 1;
    if (values.size() < needed || (values[index] != 0.0 && values.size() < needed + 1)) {
        String message;
        message << "Modeler::CalculateJSourceElement: property " << variableName << " of id "
                << propertyId << " holds " << values.size()
                << " values, too few for the source current";
        throw std::invalid_argument(message);
    }
    if (values[index] == 0.0)
        return std::complex<double>(0.0, 0.0);
    const double amplitude = values[index];
    const double phase = values[index + 1];
    return std::complex<double>(amplitude * std::cos(phase), amplitude * std::sin(phase));
}

// Divides the magnetic-field sums of the pass by the number of elements
// that added to them at each node, giving the mean of the element values.
void AverageOverElements(Model& m, const Vector<int>& counts,
                         const Variable<Vector<double> >& part)
{
    for (const auto& node : m.GetNodes()) {
        const int id = node->Id;
        if (id < 1 || static_cast<std::size_t>(id) > counts.size()) {
            String message;
            message << "Modeler::CalculateNodal: node " << id
                    << " has no element count; run the CalculateH pass after the last node "
                       "is created";
            throw std::logic_error(message);
        }
        const int count = counts[static_cast<std::size_t>(id - 1)];
        // A node that no element of the pass holds keeps its zero sums
        // rather than becoming 0 / 0.
        if (count == 0)
            continue;
        ComputedVector(m, part, *node, "CalculateNodal");
        Vector<double>& sum = m.GetSolutionStepValue(part, *node);
        const double n = static_cast<double>(count);
        for (std::size_t k = 0; k < 3; ++k)
            sum[k] /= n;
    }
}

// Node count of a tetrahedron of Lagrange degree 1 to 4.
std::size_t TetrahedronNodeCount(int order)
{
    return static_cast<std::size_t>((order + 1) * (order + 2) * (order + 3) / 6);
}

}  // namespace

NodalResults::NodalResults(Model& model, const RunSettings& settings, const Walls& walls,
                           const Constraints& constraints, const SweepSolver& solve)
    : model(model), settings(settings), walls(walls), constraints(constraints), solve(solve)
{
}

void NodalResults::CalculateNodal(unsigned short key)
{
    Model& m = model;
    const double phase = settings.angularFrequency * m.GetTime();
    if (key == rE.Key()) {
        StoreFieldPart(m, rE, false);
    } else if (key == iE.Key()) {
        StoreFieldPart(m, iE, true);
    } else if (key == E.Key()) {
        StoreSnapshot(m, E, rE, iE, phase);
    } else if (key == mod_E.Key()) {
        StoreModulus(m, mod_E, rE, iE, false);
    } else if (key == log_mod_E.Key()) {
        StoreModulus(m, log_mod_E, rE, iE, true);
    } else if (key == rH.Key() || key == iH.Key()) {
        AverageOverElements(m, hNodeCounts, key == rH.Key() ? rH : iH);
    } else if (key == H.Key()) {
        StoreSnapshot(m, H, rH, iH, phase);
    } else if (key == mod_H.Key()) {
        StoreModulus(m, mod_H, rH, iH, false);
    } else if (key == log_mod_H.Key()) {
        StoreModulus(m, log_mod_H, rH, iH, true);
    } else if (key == J.Key()) {
        StoreSnapshot(m, J, rJ, iJ, phase);
    } else if (key == boundary_normals.Key()) {
        for (const auto& node : m.GetNodes()) {
            const auto it = walls.GetLocalFrameNormals().find(node->Id);
            m.GetSolutionStepValue(boundary_normals, *node) =
                it == walls.GetLocalFrameNormals().end() ? Vector<double>{0.0, 0.0, 0.0} : it->second;
        }
    } else if (key == contact_normals.Key()) {
        for (const auto& node : m.GetNodes()) {
            const auto it = constraints.GetContactRecords().find(node->Id);
            m.GetSolutionStepValue(contact_normals, *node) =
                it == constraints.GetContactRecords().end() ? Vector<double>{0.0, 0.0, 0.0} : it->second.normal;
        }
    }
    // Any other key names no nodal result of this operation.
}

void NodalResults::InitializeCalculateH()
{
    hPassSolve = solve.SolveCount();
    Model& m = model;
    const Vector<boost::shared_ptr<Node> >& nodes = m.GetNodes();
    hNodeCounts.assign(nodes.size(), 0);
    for (const auto& node : nodes) {
        m.GetSolutionStepValue(rH, *node) = Vector<double>{0.0, 0.0, 0.0};
        m.GetSolutionStepValue(iH, *node) = Vector<double>{0.0, 0.0, 0.0};
    }
}

void NodalResults::CalculateHElement(const int nodeIds[4], const std::vector<int>& ids, int propertyId)
{
    Model& m = model;
    if (!settings.curvedElements && (settings.elementOrder < 1 || settings.elementOrder > 4)) {
        String message;
        message << "Modeler::CalculateHElement: element order " << settings.elementOrder << " is not 1 to 4";
        throw std::invalid_argument(message);
    }
    const std::size_t expected = settings.curvedElements ? 10 : TetrahedronNodeCount(settings.elementOrder);
    if (ids.size() != expected) {
        String message;
        message << "Modeler::CalculateHElement: the element with vertices " << nodeIds[0] << ", "
                << nodeIds[1] << ", " << nodeIds[2] << ", " << nodeIds[3] << " has " << ids.size()
                << " nodes where its order needs " << expected
                << "; create the high-order nodes first";
        throw std::invalid_argument(message);
    }
    Element::GeometryType geometry = ElementNodes(m, ids, "CalculateHElement");
    for (int id : ids) {
        if (static_cast<std::size_t>(id) > hNodeCounts.size()) {
            String message;
            message << "Modeler::CalculateHElement: node " << id
                    << " was created after the CalculateH pass started";
            throw std::out_of_range(message);
        }
    }
    const boost::shared_ptr<Properties> properties =
        ElementProperties(m, propertyId, "CalculateHElement");
    properties->SetValue(w, boost::shared_ptr<PropertyFunction<double> >(
                                boost::make_shared<ConstantProperty<double> >(settings.angularFrequency)));

    // The element borrows the geometry, which lives until the end of the call.
    boost::shared_ptr<Element> element =
        CreateElement(ElementFamily::Volume, settings.curvedElements, settings.elementOrder, &geometry, properties);

    Element::LocalVectorType hx, hy, hz;
    element->ComputeMagneticField(hx, hy, hz);
    element.reset();

    // Only now that the element has succeeded does the pass count it.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const Node& node = *geometry[i];
        ++hNodeCounts[static_cast<std::size_t>(ids[i] - 1)];
        Vector<double>& re = m.GetSolutionStepValue(rH, node);
        Vector<double>& im = m.GetSolutionStepValue(iH, node);
        re.resize(3, 0.0);
        im.resize(3, 0.0);
        re[0] += hx[i].real();
        re[1] += hy[i].real();
        re[2] += hz[i].real();
        im[0] += hx[i].imag();
        im[1] += hy[i].imag();
        im[2] += hz[i].imag();
    }
}

void NodalResults::InitializeCalculateJ()
{
    jPassSolve = solve.SolveCount();
    passConductivities.clear();
    passImpressedCurrents.clear();
    Model& m = model;
    for (const auto& node : m.GetNodes()) {
        m.GetSolutionStepValue(rJ, *node) = Vector<double>{0.0, 0.0, 0.0};
        m.GetSolutionStepValue(iJ, *node) = Vector<double>{0.0, 0.0, 0.0};
    }
}

void NodalResults::CalculateJElement(const int nodeIds[4], const std::vector<int>& ids, int propertyId)
{
    Model& m = model;
    const double sigma = ElementProperties(m, propertyId, "CalculateJElement")->GetValue(ihl_sigma);
    if (sigma == 0.0)
        return;
    std::array<int, 4> vertices = {nodeIds[0], nodeIds[1], nodeIds[2], nodeIds[3]};
    std::sort(vertices.begin(), vertices.end());
    passConductivities[vertices] = sigma;
    // J = sigma E, assigned: the last conducting element at a node sets it.
    for (const auto& node : ElementNodes(m, ids, "CalculateJElement")) {
        const std::complex<double> ex = m.GetSolutionStepValue(cEx, *node);
        const std::complex<double> ey = m.GetSolutionStepValue(cEy, *node);
        const std::complex<double> ez = m.GetSolutionStepValue(cEz, *node);
        m.GetSolutionStepValue(rJ, *node) =
            Vector<double>{sigma * ex.real(), sigma * ey.real(), sigma * ez.real()};
        m.GetSolutionStepValue(iJ, *node) =
            Vector<double>{sigma * ex.imag(), sigma * ey.imag(), sigma * ez.imag()};
    }
}

void NodalResults::CalculateJSourceElement(const std::vector<int>& ids, int propertyId)
{
    Model& m = model;
    const boost::shared_ptr<Properties> properties =
        ElementProperties(m, propertyId, "CalculateJSourceElement");
    const Vector<double> s = properties->GetValue(S);
    const Vector<double> loop = properties->GetValue(cIBC);
    const std::complex<double> jx = SourcePhasor(s, 0, DataFileKeyword(S), propertyId);
    const std::complex<double> jy = SourcePhasor(s, 2, DataFileKeyword(S), propertyId);
    const std::complex<double> jz = SourcePhasor(s, 4, DataFileKeyword(S), propertyId);
    const std::complex<double> current = SourcePhasor(loop, 0, DataFileKeyword(cIBC), propertyId);

    for (const auto& node : ElementNodes(m, ids, "CalculateJSourceElement")) {
        const double x = (*node)[0];
        const double z = (*node)[2];
        // The loop current runs along (-z, 0, x) / rho, tangent to circles
        // about the y axis; a node on the axis carries none.
        const double rho = std::sqrt(x * x + z * z);
        double ux = 0.0;
        double uz = 0.0;
        if (rho > 0.0) {
            ux = -z / rho;
            uz = x / rho;
        }
        const unsigned id = static_cast<unsigned>(node->Id);
        sourceCurrentsReal[id] = Vector<double>{current.real() * ux + jx.real(), jy.real(),
                                  current.real() * uz + jz.real()};
        sourceCurrentsImag[id] = Vector<double>{current.imag() * ux + jx.imag(), jy.imag(),
                                  current.imag() * uz + jz.imag()};
    }
}

void NodalResults::FinalizeCalculateJ()
{
    Model& m = model;
    for (const auto& node : m.GetNodes()) {
        const unsigned id = static_cast<unsigned>(node->Id);
        Vector<double>& re = m.GetSolutionStepValue(rJ, *node);
        Vector<double>& im = m.GetSolutionStepValue(iJ, *node);
        re.resize(3, 0.0);
        im.resize(3, 0.0);
        const auto real = sourceCurrentsReal.find(id);
        if (real != sourceCurrentsReal.end())
            for (std::size_t k = 0; k < 3; ++k)
                re[k] += real->second[k];
        const auto imag = sourceCurrentsImag.find(id);
        if (imag != sourceCurrentsImag.end())
            for (std::size_t k = 0; k < 3; ++k)
                im[k] += imag->second[k];
        m.GetSolutionStepValue(mod_J, *node) = std::sqrt(SumOfSquares(re, im));
    }
    for (const auto& real : sourceCurrentsReal)
        passImpressedCurrents[real.first] = {{real.second, sourceCurrentsImag[real.first]}};
    sourceCurrentsReal.clear();
    sourceCurrentsImag.clear();
}

void NodalResults::CalculateJouleHeatingElement(const std::vector<int>& ids, int propertyId)
{
    Model& m = model;
    const boost::shared_ptr<Properties> properties =
        ElementProperties(m, propertyId, "CalculateJouleHeatingElement");
    // Conduction and dielectric loss together.
    const double sigmaEffective = (properties->GetValue(epsilon_imag) * kVacuumPermittivity) *
                                      settings.angularFrequency +
                                  properties->GetValue(ihl_sigma);
    // Lossless, active or undefined materials heat nothing.
    if (!(sigmaEffective > 0.0))
        return;
    for (const auto& node : ElementNodes(m, ids, "CalculateJouleHeatingElement")) {
        const double q = SumOfSquares(ComputedVector(m, rE, *node, "CalculateJouleHeatingElement"),
                                      ComputedVector(m, iE, *node, "CalculateJouleHeatingElement"));
        // Time average 0.5 sigma |E|^2 of the peak phasor.
        m.GetSolutionStepValue(Joule_heating, *node) = (sigmaEffective * 0.5) * q;
    }
}

}  // namespace Morvek
