// The build start: what the data set collected becomes fixed degrees of
// freedom, local frames and constraints, and the equations are numbered.

#include "modeler/Modeler.h"

#include <ctime>
#include <iostream>

namespace Morvek {

void Modeler::StartBuild()
{
    std::cout << "Nodes read." << std::endl << std::endl;
    std::cout << "Setting normals and DOFs..." << std::endl;
    // Contact comes first: the normal step copies wall normals across the
    // contact pairs. The normals come before the periodic pairing and the
    // formulations, which read the local frames, and every fixing step comes
    // before the numbering.
    constraints.SetUpContact();
    SetNormalsAndDofs();
    ImposePBC();
    if (settings.exy3D)
        FixEzDofs();
    if (settings.ez3D)
        FixExEyDofs();
    if (settings.ea3D)
        FixAxisymmetricDofs();
    NumberEquations();
    checks.stepChecks = StepChecks();
    ports.ClearStep();
    checks.passedMeshElements = std::vector<std::array<int, 5> >();
    checks.passedMeshPlaces = std::vector<ElementPlace>();
    buildStarted = true;
    std::cout << "Done." << std::endl << std::endl;
    std::cout << "Building linear system..." << std::endl;
    solve.buildStartTime = std::time(nullptr);
}

}  // namespace Morvek
