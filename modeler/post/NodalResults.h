#ifndef QUENVAR_MODELER_POST_NODALRESULTS_H
#define QUENVAR_MODELER_POST_NODALRESULTS_H

#include <array>
#include <map>
#include <vector>

#include "core/Model.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"
#include "modeler/constraints/Constraints.h"
#include "modeler/solve/SweepSolver.h"
#include "modeler/walls/Walls.h"

namespace Morvek {

// The nodal results of a solve: the parts, snapshot and modulus of the
// electric field, the magnetic field averaged over the elements at each
// node, the current density, the Joule heating and the normals; and what
// the last magnetic-field and current-density passes gave, for the
// integrals.
class NodalResults {
public:
    NodalResults(Model& model, const RunSettings& settings, const Walls& walls,
                 const Constraints& constraints, const SweepSolver& solve);

    NodalResults(const NodalResults&) = delete;
    NodalResults& operator=(const NodalResults&) = delete;

    // Computes the nodal result of the variable key at every node; any
    // other key does nothing.
    void CalculateNodal(unsigned short key);
    // The passes over the volume elements. `ids` is the element's full node
    // list for the current order (vertices first), as the mesh gives it.
    void InitializeCalculateH();
    void CalculateHElement(const int nodeIds[4], const std::vector<int>& ids, int propertyId);
    void CalculateJouleHeatingElement(const std::vector<int>& ids, int propertyId);
    void InitializeCalculateJ();
    void CalculateJElement(const int nodeIds[4], const std::vector<int>& ids, int propertyId);
    void CalculateJSourceElement(const std::vector<int>& ids, int propertyId);
    void FinalizeCalculateJ();

    // The solve from which the magnetic-field and current-density passes
    // last started (-1: never).
    int HPassSolve() const { return hPassSolve; }
    int JPassSolve() const { return jPassSolve; }
    // What the last current-density pass gave each element: the conductivity
    // of every conducting tetrahedron (sorted vertices), and the impressed
    // current at the nodes of its sources (real and imaginary parts). A
    // volume integral takes the current of its own element from them, since
    // a node on a material interface holds the nodal J of one side only.
    const std::map<std::array<int, 4>, double>& PassConductivities() const { return passConductivities; }
    const std::map<unsigned int, std::array<Vector<double>, 2> >& PassImpressedCurrents() const
    {
        return passImpressedCurrents;
    }

private:
    Model& model;                    // not owned
    const RunSettings& settings;     // not owned
    const Walls& walls;              // not owned
    const Constraints& constraints;  // not owned
    const SweepSolver& solve;        // not owned

    // Per node (id - 1), the elements of the magnetic-field pass that added
    // to its sums.
    Vector<int> hNodeCounts;
    int hPassSolve = -1;
    int jPassSolve = -1;
    // The impressed current the source statements of the current-density
    // pass gave each node, until the end of the pass adds it.
    std::map<unsigned int, Vector<double> > sourceCurrentsReal;
    std::map<unsigned int, Vector<double> > sourceCurrentsImag;
    std::map<std::array<int, 4>, double> passConductivities;
    std::map<unsigned int, std::array<Vector<double>, 2> > passImpressedCurrents;
};

}  // namespace Morvek

#endif
