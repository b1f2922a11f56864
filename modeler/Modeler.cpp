#include "modeler/Modeler.h"

#include "modeler/mesh/NodeFields.h"

#include "core/Error.h"
#include "core/Variables.h"
#include "elements/Element.h"

#include <algorithm>
#include <array>
#include <complex>
#include <map>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include <boost/make_shared.hpp>

namespace Morvek {

// The parts are made lowest first; a part may hold a reference to the
// facade's degrees of freedom or problem name before they are made.
Modeler::Modeler(boost::shared_ptr<Model> model)
    : model(std::move(model)), mesh(*this->model, dofSet, settings, warnings),
      walls(*this->model, mesh, settings, warnings),
      constraints(*this->model, settings, warnings, mesh, walls,
                  ConstraintGeometry{
                      [this](const std::vector<int>& ids, const char* statement) {
                          return mesh.FullTriangleNodes(ids, statement);
                      },
                      [this](const std::vector<int>& list, bool curved, const char* statement) {
                          return walls.FaceNormalsAtNodes(list, curved, statement);
                      },
                      [this](int nodeId, double& sine, double& cosine) {
                          return mesh.GetPolarCoordinates(nodeId, sine, cosine);
                      }}),
      ports(*this->model, settings, warnings),
      assembly(settings, *this->model, mesh),
      elements(settings, *this->model, mesh, constraints, assembly),
      solve(settings, warnings, *this->model, dofSet, problemName, assembly),
      post(*this->model, settings, mesh, walls, constraints, solve),
      checks(*this->model, settings, warnings, problemName, mesh, meshElements, constraints, ports, assembly, solve,
             post)
{
}

Modeler::~Modeler() = default;

void Warnings::WarnOnce(const String& key, const String& text)
{
    // A run gives few warnings: a list is enough.
    if (std::find(written.begin(), written.end(), key) != written.end())
        return;
    written.push_back(key);
    std::cerr << "warning: " << text << std::endl;
}

bool Modeler::SetOption(const String& word)
{
    if (word == "E3D") {
        settings.exy3D = settings.ez3D = settings.ea3D = false;
    } else if (word == "Ez3D") {
        settings.ez3D = true;
        settings.exy3D = settings.ea3D = false;
    } else if (word == "Exy3D") {
        settings.exy3D = true;
        settings.ez3D = settings.ea3D = false;
    } else if (word == "Ea3D") {
        settings.ea3D = true;
        settings.exy3D = settings.ez3D = false;
    } else if (word == "Project") {
        Project();
    } else if (word == "GAv") {
        settings.contactAWg = false;
    } else if (word == "AWg") {
        settings.contactAWg = true;
    } else if (word == "RFIG") {
        settings.readInitialGuess = true;
    } else if (word == "NRFIG") {
        settings.readInitialGuess = false;
    } else if (word == "NWRIF") {
        settings.writeSolutionEachStep = settings.writeSolutionAtEnd = false;
    } else if (word == "ESWRIF") {
        settings.writeSolutionEachStep = settings.writeSolutionAtEnd = true;
    } else if (word == "FSWRIF") {
        settings.writeSolutionEachStep = false;
        settings.writeSolutionAtEnd = true;
    } else if (word == "QE") {
        settings.curvedElements = true;
        settings.elementOrder = 2;
    } else if (word == "LE") {
        settings.curvedElements = false;
    } else if (word == "1st") {
        settings.elementOrder = 1;
    } else if (word == "2nd") {
        settings.elementOrder = 2;
    } else if (word == "3rd") {
        settings.elementOrder = 3;
    } else if (word == "4th") {
        settings.elementOrder = 4;
    } else {
        // "1pr" ... "10pr" choose the thread count; any other word is ignored.
        for (int count = 1; count <= 10; ++count) {
            String threads;
            threads << count << "pr";
            if (word == threads) {
                settings.threadCount = count;
                return true;
            }
        }
        return false;
    }
    return true;
}

void Modeler::GenerateNode(int id, double x, double y, double z)
{
    // Nodes are found again at position id - 1, so an id that is not the
    // next one would make later lookups reach the wrong node.
    const int expected = static_cast<int>(model->GetNodes().size()) + 1;
    if (id != expected) {
        String message;
        if (id <= 0)
            message << "node id " << id << " is not positive";
        else
            message << "node id " << id << " is out of order: nodes must be numbered "
                    << "1, 2, 3, ... and the next id is " << expected;
        throw std::invalid_argument(message);
    }
    // A coordinate that is not finite, or so large that the products of
    // coordinate differences overflow (areas are their squares, volumes
    // their cubes), would only show later, as a face of zero area or a
    // non-finite element matrix far from its cause.
    const double largest = 1e100;
    const double coordinates[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        if (!std::isfinite(coordinates[c])) {
            String message;
            message << "node " << id << ": the coordinate " << "xyz"[c] << " = " << coordinates[c]
                    << " is not a finite number";
            throw std::invalid_argument(message);
        }
        if (std::fabs(coordinates[c]) > largest) {
            String message;
            message << "node " << id << ": the coordinate " << "xyz"[c] << " = " << coordinates[c]
                    << " m is out of range: coordinates are in metres and at most " << largest
                    << " in size, beyond which the areas and volumes of the elements overflow";
            throw std::out_of_range(message);
        }
    }
    auto node = MakePooledShared<Node>(id, x, y, z);
    model->AddNode(node);
    node->AddDof(dofSet);
}

void Modeler::NumberEquations()
{
    int freeId = 0;
    int fixedId = static_cast<int>(dofSet.size());
    for (const auto& dof : dofSet) {
        if (dof->IsFixed())
            dof->SetEquationId(--fixedId);
        else
            dof->SetEquationId(freeId++);
    }
    assembly.SizeSystem(fixedId);
}

void Modeler::FixEzDofs()
{
    const Vector<boost::shared_ptr<Node> > nodes = model->GetNodes();
    for (const auto& node : nodes)
        ZeroAndFix(*model, *node, cEz, node->GetDofZ());
}

void Modeler::FixExEyDofs()
{
    const Vector<boost::shared_ptr<Node> > nodes = model->GetNodes();
    for (const auto& node : nodes) {
        ZeroAndFix(*model, *node, cEx, node->GetDofX());
        ZeroAndFix(*model, *node, cEy, node->GetDofY());
    }
}

void Modeler::FixAxisymmetricDofs()
{
    const Vector<boost::shared_ptr<Node> > nodes = model->GetNodes();
    for (const auto& node : nodes) {
        ZeroAndFix(*model, *node, cEy, node->GetDofY());
        ZeroAndFix(*model, *node, cEz, node->GetDofZ());
        // Only the azimuthal component stays, and not on the axis nor where
        // a local frame stands for the components.
        if (walls.GetLocalFrameNormals().count(static_cast<unsigned int>(node->GetId())) ||
            walls.GetNodeRadius(node->GetId()) <= 1e-12)
            ZeroAndFix(*model, *node, cEx, node->GetDofX());
    }
}

void Modeler::FixComponentDof(int nodeId, const Variable<double>& variable, const double& value)
{
    // Only the singular-node variable is recorded; no degree of freedom changes.
    if (variable.Key() == Sg.Key())
        assembly.SetSingularNode(nodeId, value);
}

void Modeler::FreeComponentDof(int nodeId, const Variable<double>& variable)
{
    const unsigned short key = variable.Key();
    if (key != Ex.Key() && key != Ey.Key() && key != Ez.Key())
        return;
    RequireNodeId(*model, nodeId, "FreeC");
    const boost::shared_ptr<Node> node = model->GetNode(nodeId - 1);
    const boost::shared_ptr<Dof> dof =
        key == Ex.Key() ? node->GetDofX() : key == Ey.Key() ? node->GetDofY() : node->GetDofZ();
    if (dof)
        dof->Free();
}

void Modeler::FixComponentDof(int /*nodeId*/, const Variable<double>& /*variable*/,
                              const Vector<double>& /*values*/)
{
    // The vector form of the Fix statement has no effect.
}

// ---- the mesh part and its element records ----------------------------------

void Modeler::MarkHONodes(const int nodeIds[4], int propertyId)
{
    mesh.MarkHONodes(nodeIds, propertyId);
    // The mesh pass's elements, checked when it ends (EndMeshPass).
    meshElements.RecordMeshPassElement(nodeIds, propertyId);
}

void Modeler::EndMeshPass()
{
    if (meshElements.MeshPassElements().empty())
        return;
    checks.CheckMeshPass();
    SplitMaterialInterfaces();
    meshElements.EndMeshPass();
}

void Modeler::SplitMaterialInterfaces()
{
    if (!mesh.SplitInterfaceNodes(meshElements.MeshPassElements()))
        return;
    const std::vector<ModelMesh::InterfaceFace>& faces = mesh.InterfaceFaces();
    if (faces.empty())
        return;
    // Doubled nodes are tied by their CE statements already.
    std::vector<ModelMesh::InterfaceFace> toTie;
    for (const ModelMesh::InterfaceFace& face : faces)
        if (face.tied)
            toTie.push_back(face);
    if (!toTie.empty())
        constraints.TieInterfaceFaces(toTie);
    const double turn = mesh.InterfaceMedianTurn();
    if (turn > kInterfaceTurnLimit) {
        String text;
        text << "material interfaces: the faces between regions of different permittivity turn by a median of "
             << turn << " degrees from face to face: a curved interface meshed so coarsely is far off (a sphere "
                        "of eps_r 4 and radius 3 mm measured against edge elements: 0.15 off at 16 degrees, 0.066 "
                        "at 11, 0.039 at 7.6); refine the mesh on it";
        warnings.WarnOnce("interface turn", text);
    }
}

void Modeler::GenerateVEQElement(const std::vector<int>& nodeIds)
{
    mesh.RequireVEQNodes(nodeIds);
    const int vertexIds[4] = {nodeIds[0], nodeIds[1], nodeIds[2], nodeIds[3]};
    MarkHONodes(vertexIds, nodeIds[10]);
    mesh.AddVEQMiddleNodes(nodeIds);
}

}  // namespace Morvek
