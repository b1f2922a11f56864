// Checks of the mesh, the ports and the results of a step: the step's mesh
// before its solve, cells too long for the wavelength, two ports of one
// graph file, ports whose mode vanishes on their faces, steps that solved or
// excited nothing, results that are not finite, and an energy above 1 in a
// model without gain or far below 1 in a lossless one.

#include "modeler/checks/ModelChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/OutputFiles.h"
#include "core/Variables.h"
#include "elements/BoundaryTriangle.h"
#include "elements/CoaxialPortTEM.h"
#include "elements/RWPortTE10.h"
#include "elements/TetraGeometry.h"
#include "modeler/mesh/BoundaryGeometry.h"
#include "modeler/checks/InterfaceFigures.h"
#include "modeler/post/Reports.h"

namespace Morvek {

namespace {

typedef std::complex<double> Complex;

// The energy of the parameters of a lossless model is 1 up to the
// discretisation of the projection; above 1 + this it is a fault of the
// mesh (an element or a port face counted twice, ports sharing a number).
const double kEnergyExcess = 1e-3;

// Below 1 - this it is lost where a lossless model has nowhere to lose it:
// the generators' valid models reach 0.992 at order 1 with their defaults
// and 0.95 on their coarsest common meshes, and a wall left out loses most.
const double kEnergyShortfall = 0.1;

// A lossless model with material interfaces at order 2 or more whose energy
// falls short of 1 by more than this may have resonated falsely. Measured on
// gmsh WR-90 meshes at order 2: dielectric pieces kept 2e-6 to 4e-5 on the
// smooth stretches of their sweeps and the metal guides 1e-6 to 8e-5, while
// narrow false peaks lost 1e-4 to 1.1e-3 (the block of eps_r 4 at 3 mm
// 3.0e-4 at 8.6 GHz, at 2 mm 1.1e-3 at 9.5 GHz, of eps_r 10 2e-4 at 9.2 GHz;
// the puck at 3 mm 6.3e-4 at 11.2 GHz, a rod across the guide at 2 mm
// 1.9e-3 at 11.5 GHz, |S11| 0.996 for edge elements' 0.098).
const double kFalseResonanceShortfall = 1e-4;

const double kPi = 3.14159265358979323846;

// An element of order p has p intervals of nodes along its edge. A wave
// needs two nodes to the wavelength; the cells are warned as too long where
// the nodes along the longest edge lie farther apart than a whole
// wavelength. The generators' valid models keep them within 0.65 of it at
// order 1, 0.53 at order 2 and 0.21 at order 3 (their coarsest guides, the
// longest edge being a box diagonal).
const double kWavelengthsPerNodeInterval = 1.0;

const Complex kZero(0.0, 0.0);

bool IsFinite(const Complex& value) { return std::isfinite(value.real()) && std::isfinite(value.imag()); }

// The number in as few digits as give it back exactly, in exponent form
// only where its digits do not reach the decimal point: 999999, 1000000,
// 1000001, 0.1234561.
std::string ExactText(double number)
{
    std::string text;
    for (int digits = 1; digits <= 17; ++digits) {
        std::ostringstream out;
        out.precision(digits);
        out << number;
        text = out.str();
        if (std::strtod(text.c_str(), nullptr) != number)
            continue;
        const std::size_t e = text.find('e');
        const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
        if (exponent >= digits && exponent < 17) {
            std::ostringstream whole;
            whole.precision(exponent + 1);
            whole << number;
            text = whole.str();
        }
        break;
    }
    return text;
}

// The model's largest extent along an axis; 0 without nodes.
double LargestExtent(Model& model)
{
    const Vector<boost::shared_ptr<Node> >& nodes = model.GetNodes();
    if (nodes.empty())
        return 0.0;
    double low[3], high[3];
    for (int c = 0; c < 3; ++c)
        low[c] = high[c] = (*nodes[0])[c];
    for (const boost::shared_ptr<Node>& node : nodes) {
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], (*node)[c]);
            high[c] = std::max(high[c], (*node)[c]);
        }
    }
    return std::max(high[0] - low[0], std::max(high[1] - low[1], high[2] - low[2]));
}

std::string HertzText(double omega)
{
    std::ostringstream text;
    text << Hertz(omega) << " Hz";
    return text.str();
}

}  // namespace

ModelChecks::ModelChecks(Model& model, const RunSettings& settings, Warnings& warnings, const String& problemName,
                         const ModelMesh& mesh, MeshElements& meshElements, const Constraints& constraints,
                         const Ports& ports, const Assembly& assembly, const SweepSolver& solve,
                         const PostProcessing& post)
    : model(model), settings(settings), warnings(warnings), problemName(problemName), mesh(mesh),
      meshElements(meshElements), constraints(constraints), ports(ports), assembly(assembly), solve(solve), post(post)
{
}

void ModelChecks::CheckGraphFile(const char* statement, const char* kind, const char* named,
                                 double number, const std::vector<double>& others,
                                 String (*fileName)(double)) const
{
    // Graph files are written in a sweep only.
    if (!settings.sweepBuild)
        return;
    const String file = fileName(number);
    for (double other : others) {
        if (!(fileName(other) == file))
            continue;
        std::ostringstream message;
        message << statement << ": " << kind << " " << ExactText(other) << " and " << kind << " "
                << ExactText(number) << " both write the graph file " << file << ", whose name holds "
                << named << " to six significant digits: their rows would mix in one file; give "
                << "them numbers farther apart";
        throw std::invalid_argument(message.str());
    }
    std::ostringstream what;
    what << statement << ": the graph file " << file << " of " << kind << " " << number;
    RefuseOutputOverInput(file, what.str());
}

ModelChecks::MeshFindings ModelChecks::CheckMeshBeforeSolve()
{
    MeshFindings found;
    // A second solve of the step keeps the faces of the first.
    if (!meshElements.StepElements().empty()) {
        found.checked = true;
        const MeshElements::CheckedLists lists = meshElements.StepLists();
        // Elements given twice, tangled or overlapping across a periodic
        // pair, and faces of no element, are named as such first.
        const String overlap = ElementOverlapFault(lists.elements, lists.places);
        CheckMeshElements(lists);
        CheckTiedFaceSides();
        CheckPendingFaces(lists.elements, lists.places);
        if (!overlap.empty())
            throw std::invalid_argument(overlap);
        found.holeFaces = WarnMeshHoles();
        WarnMeshPieces(lists.elements);
        WarnUnusedMaterials(lists.elements);
    }
    WarnLongCells();

    for (const auto& entry : ports.ModeCovers(false)) {
        const Ports::ModeCover& cover = entry.second;
        if (cover.Vanishes()) {
            std::ostringstream message;
            message << "port " << entry.first << ": its TE10 mode vanishes on all its RWP faces, so its "
                    << "mode norm is zero and its parameters could only be NaN: the port's triangles and "
                    << "its corners (property " << ports.GetPorts().at(entry.first).propertyId << ") disagree";
            throw std::invalid_argument(message.str());
        }
    }
    return found;
}

void ModelChecks::RecordSolveExcitation()
{
    ++stepChecks.solves;
    for (const Complex& value : assembly.RightHandSide()) {
        if (value != kZero) {
            stepChecks.excited = true;
            return;
        }
    }
}

void ModelChecks::NoteResultGathered(const char* statement)
{
    if (!resultsPending)
        pendingResultStatement = statement;
    resultsPending = true;
    if (stepChecks.solves == 0 && stepChecks.takenBeforeSolve.empty())
        stepChecks.takenBeforeSolve = statement;
}

String ModelChecks::ResultsBeforeSolveFault() const
{
    // Only the first solve of a step decides: what came before it took the
    // field of an earlier frequency, or the start values.
    String fault;
    if (stepChecks.solves != 0 || stepChecks.takenBeforeSolve.empty())
        return fault;
    fault << "the " << stepChecks.takenBeforeSolve
          << " statements come before the Field.Solve(System); statement: the port projections "
             "and integrals of a step must follow its solve";
    return fault;
}

void ModelChecks::NoteResultsReported(bool reported)
{
    if (reported)
        resultsReported = true;
    resultsPending = false;
}

void ModelChecks::WarnLowFrequency()
{
    if (model.GetNodes().empty() || !(settings.angularFrequency > 0.0))
        return;
    const double extent = LargestExtent(model);
    // The vacuum wavelength 2 pi c / w.
    const double wavelength = 2.0 * kPi / (settings.angularFrequency * std::sqrt(ElementConstants::Mu0TimesEps0));
    if (!(extent < 1e-6 * wavelength))
        return;
    std::ostringstream text;
    text << "at " << HertzText(settings.angularFrequency) << " (" << settings.angularFrequency
         << " rad/s) the vacuum wavelength " << wavelength << " m is more than a million times the "
         << "model's largest extent " << extent
         << " m: the formulation breaks down at so low a frequency. Frequencies are angular, in "
            "rad/s (2 pi times the frequency in Hz).";
    warnings.WarnOnce("low frequency", text.str());
}

namespace {

// The axis-aligned bounds of the nodes of the ids; false for none.
template <class Ids>
bool Bounds(Model& model, const Ids& ids, double low[3], double high[3])
{
    bool found = false;
    for (const int id : ids) {
        const boundary::Vec3 p = boundary::NodeCoordinates(model, id);
        for (int c = 0; c < 3; ++c) {
            low[c] = found ? std::min(low[c], p[c]) : p[c];
            high[c] = found ? std::max(high[c], p[c]) : p[c];
        }
        found = true;
    }
    return found;
}

// The first Laplace-Dirichlet frequency (Hz) of a box of the given sides in
// a material of the given eps_r mu_r: c / (2 n) sqrt(sum of 1 / side^2).
double BoxScalarFrequency(const double side[3], double indexSquared)
{
    double sum = 0.0;
    for (int c = 0; c < 3; ++c)
        sum += 1.0 / (side[c] * side[c]);
    return std::sqrt(sum / (ElementConstants::Mu0TimesEps0 * indexSquared)) / 2.0;
}

}  // namespace

void ModelChecks::WarnAbsorbingBoxResonances()
{
    std::vector<int> absorbing;
    for (const auto& entry : stepChecks.boundaryFaces)
        if (entry.first.first == "FF")
            absorbing.insert(absorbing.end(), entry.first.second.begin(), entry.first.second.end());
    const std::vector<Record>& elements = meshElements.StepElements();
    if (absorbing.empty() || elements.empty() || !(settings.angularFrequency > 0.0))
        return;
    // A gradient field E = grad phi with phi = 0 on the whole boundary has
    // no tangential part there, so that neither the walls, the ports nor
    // the FF faces act on it: with the divergence term its energy balances
    // at k^2 = lambda, lambda the Laplace-Dirichlet eigenvalue of phi. The
    // region lies in the box of its bounds, whose first eigenvalue is the
    // lowest the region can have.
    std::vector<int> vertices;
    std::set<int> materials;
    for (const Record& element : elements) {
        vertices.insert(vertices.end(), element.begin(), element.begin() + 4);
        materials.insert(element[4]);
    }
    double indexSquared = 0.0;
    for (const int id : materials) {
        const boost::shared_ptr<Properties> properties = model.GetProperties(id);
        if (properties)
            indexSquared = std::max(indexSquared, properties->GetValue(epsilon_real) * properties->GetValue(mu_real));
    }
    double low[3], high[3], side[3];
    if (!(indexSquared > 0.0) || !Bounds(model, vertices, low, high))
        return;
    for (int c = 0; c < 3; ++c)
        side[c] = high[c] - low[c];
    if (!(side[0] > 0.0 && side[1] > 0.0 && side[2] > 0.0))
        return;
    const double lowest = BoxScalarFrequency(side, indexSquared);
    const double hertz = settings.angularFrequency / (2.0 * kPi);
    if (hertz < lowest)
        return;
    // The box the FF faces span, where they span one in all three
    // directions: its first scalar frequency is the estimate of the first
    // resonance of a box closed by them.
    double boxLow[3], boxHigh[3], box[3];
    Bounds(model, absorbing, boxLow, boxHigh);
    const double largest = std::max(side[0], std::max(side[1], side[2]));
    bool spansBox = true;
    for (int c = 0; c < 3; ++c) {
        box[c] = boxHigh[c] - boxLow[c];
        spansBox = spansBox && box[c] > 1e-3 * largest;
    }
    std::ostringstream text;
    text << "FF faces act on the tangential field only, as the absorbing condition does: where they close the "
            "model around the field";
    if (spansBox)
        text << " (here they span a box of " << box[0] << " x " << box[1] << " x " << box[2] << " m)";
    text << ", the field's normal part on them is not absorbed, and gradient fields, which nodal elements hold, "
            "resonate at the scalar (Laplace-Dirichlet) frequencies of the region: the first of them ";
    if (spansBox)
        text << "near " << BoxScalarFrequency(box, indexSquared) << " Hz for the box of the FF faces and ";
    text << "at no less than " << lowest << " Hz for the model's bounds (" << side[0] << " x " << side[1] << " x "
         << side[2] << " m, eps_r mu_r up to " << indexSquared << "). At " << HertzText(settings.angularFrequency)
         << " and above, a frequency may lie near one, where the answer is far off (an open end into an air box "
            "of FF faces meshed at 3 mm peaks at 9.4 GHz, |S11| 0.48 against 0.24 from edge elements): compare "
            "neighbouring frequencies and a finer mesh, where such a resonance shows as a narrow peak that moves "
            "with the mesh";
    warnings.WarnOnce("scalar resonances of FF faces", text.str());
}

void ModelChecks::NoteCellLength(const int vertexIds[4], int propertyId)
{
    const boost::shared_ptr<Properties> properties = model.GetProperties(propertyId);
    const double omega = std::max(settings.angularFrequency, settings.sweepTop);
    if (!properties || !(omega > 0.0))
        return;
    // eps_r = eps' + j (eps'' + sigma / (w eps0)), mu_r = mu' + j mu'': the
    // wavelength 2 pi c / (w sqrt|eps_r mu_r|) of the material at the
    // highest frequency of the sweep.
    const std::complex<double> epsilonR(properties->GetValue(epsilon_real),
                           properties->GetValue(epsilon_imag) +
                               properties->GetValue(ihl_sigma) / (omega * ElementConstants::Eps0));
    const std::complex<double> muR(properties->GetValue(mu_real), properties->GetValue(mu_imag));
    const double index = std::sqrt(std::abs(epsilonR * muR));
    if (!(index > 0.0) || !std::isfinite(index))
        return;
    const double wavelength = 2.0 * M_PI / (omega * std::sqrt(ElementConstants::Mu0TimesEps0) * index);
    int longest = 0;
    const double edge = mesh.LongestElementEdge(vertexIds, longest);
    if (!(edge > 0.0))
        return;
    StepChecks::LongCell& cell = stepChecks.longCell;
    const double cells = wavelength / edge;
    if (cell.cellsPerWavelength > 0.0 && !(cells < cell.cellsPerWavelength))
        return;
    cell.cellsPerWavelength = cells;
    cell.edge = edge;
    cell.wavelength = wavelength;
    cell.nodes[0] = vertexIds[Tetra::Edges[longest][0]];
    cell.nodes[1] = vertexIds[Tetra::Edges[longest][1]];
    cell.propertyId = propertyId;
}

void ModelChecks::WarnLongCells()
{
    const StepChecks::LongCell& cell = stepChecks.longCell;
    if (!(cell.cellsPerWavelength > 0.0))
        return;
    const int order = settings.curvedElements ? 2 : settings.elementOrder;
    const double needed = 1.0 / (kWavelengthsPerNodeInterval * std::max(order, 1));
    if (!(cell.cellsPerWavelength < needed))
        return;
    std::ostringstream text;
    text << "the edge of nodes " << cell.nodes[0] << ", " << cell.nodes[1] << ", " << cell.edge
         << " m long, is the longest against the wavelength in its material: the wavelength at "
         << HertzText(std::max(settings.angularFrequency, settings.sweepTop)) << ", the highest frequency of the build, is "
         << cell.wavelength << " m in property " << cell.propertyId << ", " << cell.cellsPerWavelength
         << " cells per wavelength, where elements of order " << order << " need at least " << needed
         << ": the field cannot follow the wave, so the answer is wrong; take smaller cells";
    const double extent = LargestExtent(model);
    if (extent >= 1.0)
        text << ". The model spans " << extent << " m: coordinates are in metres (a model written in "
             << "millimetres is 1000 times too large)";
    warnings.WarnOnce("long cells", text.str());
}

void ModelChecks::WarnAboutRunWithoutResults(bool buildRan, bool sweep, bool buildStarted) const
{
    // A data set that opens no assembly (no ElementsGroup), such as one
    // that only prints values or the mesh, is not meant to build or solve.
    std::ostringstream text;
    if (!buildRan) {
        if (buildStarted)
            text << "the run built nothing: ElementsGroup opened the assembly, but no ProblemType = "
                    "Build; statement ran, so no system was assembled or solved";
    } else if (solve.SolveCount() == 0) {
        if (buildStarted)
            text << "the run solved nothing: the Build side files " << problemName << "-1.dat, "
                 << problemName << "-2.dat and " << problemName
                 << "-5.dat hold no Field.Solve(System); statement";
    } else if (resultsPending && !sweep) {
        text << "ProblemFrequency sets one frequency, which reports no scattering parameters or "
                "integrals: they are reported at the end of each step of a sweep, and a sweep of "
                "one step, SweepFrequency = Sweep(w, w, 1);, reports them (as ProblemType = "
                "Project; after the Build prints them)";
    } else if (resultsPending) {
        text << "the " << pendingResultStatement
             << " statements after the last step of the sweep gathered results that no step end reports: "
                "ProblemType = Build; runs every step of the sweep, so statements after it in "
             << problemName << ".dat come after every step that could use them; put them into a Build "
             << "side file after the Field.Solve(System); statement (" << problemName
             << "-5.dat), or follow them with ProblemType = Project;";
    } else if (!resultsReported && !resultsPending) {
        if (!portFaceGiven)
            text << "the data set has no port faces (RWP, COP, PRWP or PCOP), and no integral ran: "
                    "the run reports no scattering parameters";
        else
            text << "no port projection (PRWP or PCOP) and no integral ran: the run reports no "
                    "scattering parameters";
    }
    if (!text.str().empty())
        std::cerr << "warning: " << text.str() << std::endl;
}

String ModelChecks::PortSumsFault() const
{
    if (stepChecks.solves == 0)
        return String("nothing was solved: the port parameters need a Field.Solve(System); statement "
                      "before the port projections");
    if (!stepChecks.excited) {
        for (const auto& face : ports.PortFaces(false))
            if (face.second == 0.0)
                return String("nothing excites the model: the right-hand side of the solve is zero: no "
                              "node of the RWP or COP faces of port 0 has its field along the faces free "
                              "(the walls hold it at zero at every node of theirs: take more cells across "
                              "the port or a higher element order)");
        return String("nothing excites the model: the right-hand side of the solve is zero (no RWP or "
                      "COP face of port 0, and no JE source)");
    }
    for (const auto& entry : post.PortProjectionSums()) {
        const double port = entry.first;
        const auto normEntry = post.PortModeNormSums().find(port);
        const Complex norm = normEntry == post.PortModeNormSums().end() ? kZero : normEntry->second;
        const auto cover = ports.ModeCovers(true).find(port);
        const bool vanishes = cover != ports.ModeCovers(true).end() && cover->second.Vanishes();
        std::ostringstream fault;
        if (vanishes || norm == kZero) {
            fault << "port " << port << " has a zero mode norm: the port's triangles and its corners disagree "
                  << "(its mode vanishes on its projection faces)";
        } else if (!IsFinite(norm)) {
            fault << "port " << port << " has a mode norm that is not finite";
        } else if (!IsFinite(entry.second)) {
            fault << "port " << port << ": the projection of the field is not finite";
        } else if (entry.second == kZero) {
            // No solved field reached the port: a transmission of -inf dB,
            // a reflection of exactly -1.
            fault << "port " << port << ": the projection of the field is zero: no solved field "
                  << "reaches its projection faces";
        }
        if (!fault.str().empty())
            return String(fault.str());
    }
    return String();
}

String ModelChecks::PortParameterFault() const
{
    for (const auto& entry : post.PortParameters()) {
        if (!IsFinite(entry.second)) {
            std::ostringstream fault;
            fault << "port " << entry.first << ": the parameter is not finite";
            return String(fault.str());
        }
    }
    return String();
}

String ModelChecks::IntegralFault() const
{
    const char* const fields[3] = {"E", "H", "J"};
    const std::map<double, Vector<Complex> >* kinds[2][3] = {
        {&post.VolumeIntegralsE(), &post.VolumeIntegralsH(), &post.VolumeIntegralsJ()},
        {&post.SurfaceIntegralsE(), &post.SurfaceIntegralsH(), &post.SurfaceIntegralsJ()}};
    for (int kind = 0; kind < 2; ++kind) {
        for (int f = 0; f < 3; ++f) {
            for (const auto& entry : *kinds[kind][f]) {
                for (const Complex& value : entry.second) {
                    if (IsFinite(value))
                        continue;
                    std::ostringstream fault;
                    fault << "the " << (kind == 0 ? "volume" : "surface") << " integral of " << fields[f]
                          << " over region " << entry.first << " is not finite";
                    return String(fault.str());
                }
            }
        }
    }
    return String();
}

bool ModelChecks::AllPortsProjected() const
{
    std::set<double> withFaces;
    for (const auto& face : ports.PortFaces(false))
        withFaces.insert(face.second);
    if (!post.PortParameters().count(0.0) || withFaces.size() != post.PortParameters().size())
        return false;
    for (const double port : withFaces)
        if (!post.PortParameters().count(port))
            return false;
    return true;
}

void ModelChecks::WarnPortEnergy()
{
    const double energy = PortEnergy(post.PortParameters());
    if (assembly.Gain())
        return;
    const bool lossless = !assembly.LossAllowed() && !stepChecks.lossAllowed;
    std::string why;
    if (energy > 1.0 + kEnergyExcess) {
        why = "above 1 in a model without gain (no JE source, no GRC face, no material of negative "
              "conductivity or imaginary permittivity or permeability): is an element or a port face "
              "given twice, a port face moved, or a port's end left open (projection faces without "
              "port faces)?";
    } else if (energy < 1.0 - kEnergyShortfall && lossless) {
        // The energy of a port that absorbs but is not projected, or of one
        // that is projected on an open end, is not in the sum.
        if (!AllPortsProjected())
            return;
        // A sweep loses it at many steps alike: the run's end names them once.
        NoteEnergyLost(energy);
        return;
    } else if (energy < 1.0 - kFalseResonanceShortfall && lossless && settings.elementOrder >= 2 &&
               HasInterfaceContrast()) {
        if (!AllPortsProjected())
            return;
        std::ostringstream text;
        text << "in a lossless model with material interfaces: it falls short of 1 by " << 1.0 - energy
             << ", more than the " << kFalseResonanceShortfall
             << " that the discretisation leaves at order 2 or more (" << interface_figures::kFalseResonances
             << "). A gradient field of the nodal elements may resonate falsely at the interfaces' edges and "
                "corners at this step, a narrow peak in a sweep that edge elements do not show: compare with "
                "the steps around it";
        why = text.str();
    } else {
        return;
    }
    std::cerr << "warning: at " << HertzText(settings.angularFrequency) << " the energy of the port parameters is " << energy
              << ", " << why << std::endl;
}

void ModelChecks::NoteEnergyLost(double energy)
{
    LostEnergySteps& lost = lostEnergySteps;
    if (lost.steps == 0 || settings.angularFrequency < lost.lowestOmega)
        lost.lowestOmega = settings.angularFrequency;
    if (lost.steps == 0 || settings.angularFrequency > lost.highestOmega)
        lost.highestOmega = settings.angularFrequency;
    if (lost.steps == 0 || energy < lost.lowestEnergy) {
        lost.lowestEnergy = energy;
        lost.lowestEnergyOmega = settings.angularFrequency;
    }
    ++lost.steps;
}

void ModelChecks::WarnEnergyLostOverRun() const
{
    const LostEnergySteps& lost = lostEnergySteps;
    if (lost.steps == 0)
        return;
    const char* const why =
        "far below 1 in a lossless model (no material with conductivity or imaginary permittivity or "
        "permeability, no FF, GRC or JE element, and every port carrying its one mode): the missing "
        "energy has nowhere to go, so the answer is wrong. Is a wall left out (a boundary face without "
        "a condition is a magnetic wall), a wall given on a port face, an element misplaced, or the "
        "mesh too coarse for its element order?";
    std::cerr << "warning: at ";
    if (lost.steps == 1)
        std::cerr << HertzText(lost.lowestEnergyOmega) << " the energy of the port parameters is " << lost.lowestEnergy;
    else
        std::cerr << lost.steps << " steps from " << HertzText(lost.lowestOmega) << " to "
                  << HertzText(lost.highestOmega) << " the energy of the port parameters is as low as "
                  << lost.lowestEnergy << " (at " << HertzText(lost.lowestEnergyOmega) << ")";
    std::cerr << ", " << why << std::endl;
}

void ModelChecks::NoteMaterialStatement(int id, unsigned short key, const std::function<String()>& source)
{
    const bool material = key == epsilon_real.Key() || key == epsilon_imag.Key() || key == mu_real.Key() ||
                          key == mu_imag.Key() || key == ihl_sigma.Key();
    if (material && materialStatements.find(id) == materialStatements.end())
        materialStatements[id] = source();
}

void ModelChecks::WarnNegativeLoss(int id, const Variable<double>& variable, double value, const String& where)
{
    const bool sigma = variable.Key() == ihl_sigma.Key();
    if (!(value < 0.0) || !(sigma || variable.Key() == epsilon_imag.Key() || variable.Key() == mu_imag.Key()))
        return;
    std::ostringstream statement, text;
    statement << "PROPERTIES[" << id << "]." << DataFileKeyword(variable);
    text << statement.str() << " = " << value << " (" << where << ") is negative: the fields go as e^(-jwt), "
         << "in which loss enters as "
         << (sigma ? "+j sigma / w (eps = eps0 eps_r + j sigma / w)"
                   : variable.Key() == mu_imag.Key() ? "+j mu'' (mu_r = mu' + j mu'')"
                                                     : "+j eps'' (eps_r = eps' + j eps'')")
         << ", so a negative value is gain: the material gives the field energy (and the run does not "
            "check the energy of the port parameters against 1 in a model with gain). For a lossy material "
            "write "
         << -value << (sigma ? "" : " (the e^(+jwt) habit writes the loss with a minus)")
         << "; keep the minus only for a medium meant to be active";
    warnings.WarnOnce("gain of " + statement.str(), text.str());
}

void ModelChecks::WarnUnusedMaterials(const std::vector<std::array<int, 5> >& elements)
{
    if (materialStatements.empty())
        return;
    std::set<int> taken;
    for (const std::array<int, 5>& element : elements)
        taken.insert(element[4]);
    for (const auto& entry : materialStatements) {
        if (taken.count(entry.first))
            continue;
        std::ostringstream text, key;
        text << entry.second << ": no volume element (VE) of the build takes property " << entry.first
             << ", so the material it gives is not used (is the property id of a VE statement wrong?)";
        key << "unused material " << entry.first;
        warnings.WarnOnce(key.str(), text.str());
    }
}

}  // namespace Morvek
