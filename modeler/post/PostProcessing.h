#ifndef QUENVAR_MODELER_POST_POSTPROCESSING_H
#define QUENVAR_MODELER_POST_POSTPROCESSING_H

#include <complex>
#include <vector>

#include "core/Model.h"
#include "core/Vector.h"
#include "modeler/RunSettings.h"
#include "modeler/constraints/Constraints.h"
#include "modeler/mesh/ModelMesh.h"
#include "modeler/post/NodalResults.h"
#include "modeler/post/PeriodicFieldRecovery.h"
#include "modeler/post/Reports.h"
#include "modeler/solve/SweepSolver.h"
#include "modeler/walls/Walls.h"

namespace Morvek {

// The post-processing part: the nodal results and the recovery of the
// periodic slaves' fields after a solve, and what the statements of a step
// gather for its reports: the port sums and parameters, and the region
// integrals of the integral statements' elements with the regions' sizes.
class PostProcessing {
public:
    typedef std::complex<double> Complex;

    PostProcessing(Model& model, const RunSettings& settings, const ModelMesh& mesh, const Walls& walls,
                   const Constraints& constraints, const SweepSolver& solve);

    PostProcessing(const PostProcessing&) = delete;
    PostProcessing& operator=(const PostProcessing&) = delete;

    NodalResults& Nodal() { return nodal; }
    const NodalResults& Nodal() const { return nodal; }
    // Gives every periodic slave node the field its constraint defines.
    void RecoverConstrainedNodeFields() { recovery.RecoverConstrainedNodeFields(); }

    // --- port sums and parameters -----------------------------------------
    // Adds a face's projection and mode norm to the sums of its port.
    void AddPortSums(double port, const Complex& projection, const Complex& norm);
    // S = P / N per port (P / N - 1 for the excited port 0); empties the
    // projection and mode-norm sums.
    void ComputePortParameters();
    void ClearPortParameters() { portParameters.clear(); }
    const PortValueMap& PortProjectionSums() const { return portProjectionSums; }
    const PortValueMap& PortModeNormSums() const { return portModeNormSums; }
    const PortValueMap& PortParameters() const { return portParameters; }

    // --- region integrals -------------------------------------------------
    // The element of an integral statement: its nodes at the element order,
    // its property set and the region its first COMPLEX_IBC value names.
    struct IntegralElement {
        const char* statement;  // not owned: a literal
        ModelMesh::NodeList geometry;
        boost::shared_ptr<Properties> properties;
        double region = 0.0;
    };
    // What one element adds to its region: the integrals of E, H and J (the
    // volume J also of E . J*) and the element's size.
    struct ElementIntegrals {
        Vector<Complex> e;
        Vector<Complex> h;
        Vector<Complex> j;
        double size = 0.0;
    };
    // The element of a PVIE (tetrahedron) or PSIE (triangle) statement;
    // refuses an element order without an integration rule, a property id
    // without a set and a set that names no region.
    IntegralElement VolumeIntegralElement(const int nodeIds[4], int propertyId) const;
    IntegralElement SurfaceIntegralElement(const int nodeIds[4], int propertyId) const;
    // The regions gathered so far.
    std::vector<double> VolumeRegions() const;
    std::vector<double> SurfaceRegions() const;
    // Integrates the nodal fields over the element with the shape functions
    // of the order; a stale H or J field gives NaN integrals (warned once
    // per solve, J before H). Once a current-density pass has run, a volume
    // element takes the current of its own material, by its vertex ids.
    ElementIntegrals IntegrateVolumeElement(const int nodeIds[4], const IntegralElement& element);
    ElementIntegrals IntegrateSurfaceElement(const IntegralElement& element);
    // Whether the field of the magnetic-field (H) or current-density (J)
    // pass comes from the current solution; warns once per solve, naming
    // the statement, when it does not.
    bool HFieldIsCurrent(const char* statement);
    bool JFieldIsCurrent(const char* statement);
    // Sets a region's integrals of E, H and J and its size from an element,
    // or adds to them.
    void AddVolumeIntegrals(double region, const Vector<Complex>& e, const Vector<Complex>& h,
                            const Vector<Complex>& j, double size);
    void AddSurfaceIntegrals(double region, const Vector<Complex>& e, const Vector<Complex>& h,
                             const Vector<Complex>& j, double size);
    void AddVolumeIntegrals(double region, const ElementIntegrals& element)
    {
        AddVolumeIntegrals(region, element.e, element.h, element.j, element.size);
    }
    void AddSurfaceIntegrals(double region, const ElementIntegrals& element)
    {
        AddSurfaceIntegrals(region, element.e, element.h, element.j, element.size);
    }
    const RegionIntegralMap& VolumeIntegralsE() const { return volumeIntegralsE; }
    const RegionIntegralMap& VolumeIntegralsH() const { return volumeIntegralsH; }
    const RegionIntegralMap& VolumeIntegralsJ() const { return volumeIntegralsJ; }
    const RegionIntegralMap& SurfaceIntegralsE() const { return surfaceIntegralsE; }
    const RegionIntegralMap& SurfaceIntegralsH() const { return surfaceIntegralsH; }
    const RegionIntegralMap& SurfaceIntegralsJ() const { return surfaceIntegralsJ; }

    // --- reports ----------------------------------------------------------
    // The step-end report of the volume and then the surface regions:
    // console blocks, headers at the first frequency, rows; then the
    // integrals are emptied. A failed step gets its headers but neither
    // blocks nor rows.
    void ReportRegions(double omega, bool writeHeaders, bool failed);
    // The console blocks of the regions gathered so far, which are kept.
    void PrintRegions(double omega);

private:
    bool FieldIsCurrent(int passSolve, int& warnedSolve, const char* statement, const char* field,
                        const char* pass);

    Model& model;                 // not owned
    const RunSettings& settings;  // not owned
    const ModelMesh& mesh;        // not owned
    const SweepSolver& solve;     // not owned
    NodalResults nodal;
    PeriodicFieldRecovery recovery;

    PortValueMap portProjectionSums;
    PortValueMap portParameters;
    PortValueMap portModeNormSums;
    RegionIntegralMap volumeIntegralsE;
    RegionIntegralMap volumeIntegralsH;
    RegionIntegralMap volumeIntegralsJ;
    RegionIntegralMap surfaceIntegralsE;
    RegionIntegralMap surfaceIntegralsH;
    RegionIntegralMap surfaceIntegralsJ;
    RegionSizeMap regionVolumes;
    RegionSizeMap regionAreas;
    // The solve at which an integral of a field that no pass computed from
    // the current solution was last warned about: each such field is warned
    // about once per solve, and its integrals are not reported as numbers.
    int hStaleWarnedSolve = -1;
    int jStaleWarnedSolve = -1;

    friend struct PostProcessingTestAccess;
};

}  // namespace Morvek

#endif
