// What the statements of a step gather for its reports: the port sums and
// the scattering parameters made of them, and the field integrals of the
// regions.

#include "modeler/post/PostProcessing.h"

#include <cmath>
#include <iostream>
#include <limits>

namespace Morvek {

namespace {

typedef std::complex<double> Complex;

// Adds a value to the entry of a key, creating the entry with the value.
void AddTo(std::map<double, Complex>& sums, double key, const Complex& value)
{
    const auto it = sums.find(key);
    if (it == sums.end())
        sums.emplace(key, value);
    else
        it->second += value;
}

// P / N; a norm that is zero or not finite gives NaN in both parts, so that
// a port without a usable mode norm can never pass for a result.
Complex PortQuotient(const Complex& projection, const Complex& norm)
{
    const bool usable = std::isfinite(norm.real()) && std::isfinite(norm.imag()) &&
                        norm != Complex(0.0, 0.0);
    if (!usable) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return Complex(nan, nan);
    }
    return projection / norm;
}

// Set the region's four entries from the element, or add to them.
void AddRegion(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j, RegionSizeMap& sizes,
               double region, const Vector<Complex>& elementE, const Vector<Complex>& elementH,
               const Vector<Complex>& elementJ, double elementSize)
{
    if (e.find(region) == e.end()) {
        sizes[region] = elementSize;
        e[region] = elementE;
        h[region] = elementH;
        j[region] = elementJ;
        return;
    }
    sizes[region] += elementSize;
    const auto add = [](Vector<Complex>& sum, const Vector<Complex>& part) {
        if (sum.size() < part.size())
            sum.resize(part.size(), Complex(0.0, 0.0));
        for (std::size_t k = 0; k < part.size(); ++k)
            sum[k] += part[k];
    };
    add(e[region], elementE);
    add(h[region], elementH);
    add(j[region], elementJ);
}

// The step-end report of one kind of region (volume or surface): console
// blocks, headers at the first frequency, rows; then the four maps are
// emptied. Nothing happens while the E map is empty; a failed step gets its
// headers but neither blocks nor rows.
void ReportRegionKind(RegionIntegralMap& e, RegionIntegralMap& h, RegionIntegralMap& j,
                      RegionSizeMap& sizes, double omega, bool writeHeaders, bool failed,
                      void (*print)(RegionIntegralMap&, RegionIntegralMap&, RegionIntegralMap&,
                                    RegionSizeMap&, double),
                      void (*writeHeader)(const RegionIntegralMap&),
                      void (*writeRows)(RegionIntegralMap&, RegionIntegralMap&, RegionIntegralMap&,
                                        double))
{
    if (e.empty())
        return;
    if (!failed)
        print(e, h, j, sizes, omega);
    if (writeHeaders)
        writeHeader(e);
    if (!failed)
        writeRows(e, h, j, omega);
    e.clear();
    h.clear();
    j.clear();
    sizes.clear();
}

}  // namespace

PostProcessing::PostProcessing(Model& model, const RunSettings& settings, const ModelMesh& mesh,
                               const Walls& walls, const Constraints& constraints, const SweepSolver& solve)
    : model(model), settings(settings), mesh(mesh), solve(solve), nodal(model, settings, walls, constraints, solve), recovery(model, mesh, constraints)
{
}

void PostProcessing::AddPortSums(double port, const Complex& projection, const Complex& norm)
{
    AddTo(portProjectionSums, port, projection);
    AddTo(portModeNormSums, port, norm);
}

void PostProcessing::ComputePortParameters()
{
    for (const auto& entry : portProjectionSums) {
        const double port = entry.first;
        const Complex s = PortQuotient(entry.second, portModeNormSums[port]);
        // Port 0 is the excited port: its parameter is the reflection.
        portParameters[port] = port != 0.0 ? s : s - 1.0;
    }
    portModeNormSums.clear();
    portProjectionSums.clear();
}

bool PostProcessing::HFieldIsCurrent(const char* statement)
{
    return FieldIsCurrent(nodal.HPassSolve(), hStaleWarnedSolve, statement, "magnetic field H",
                          "CalculateH");
}

bool PostProcessing::JFieldIsCurrent(const char* statement)
{
    return FieldIsCurrent(nodal.JPassSolve(), jStaleWarnedSolve, statement, "current density J",
                          "CalculateJ");
}

bool PostProcessing::FieldIsCurrent(int passSolve, int& warnedSolve, const char* statement,
                                    const char* field, const char* pass)
{
    // Before the first solve the nodal values are whatever the data set
    // gave; afterwards the pass must have started since the last solve.
    if (solve.SolveCount() == 0 || passSolve == solve.SolveCount())
        return true;
    if (warnedSolve != solve.SolveCount()) {
        std::cerr << "warning: " << statement << ": the " << field
                  << " at the nodes is not computed from the current solution; its integrals are "
                     "reported as nan. Run ProblemType = "
                  << pass << " after the solve and before the integral statements." << std::endl;
        warnedSolve = solve.SolveCount();
    }
    return false;
}

void PostProcessing::AddVolumeIntegrals(double region, const Vector<Complex>& e, const Vector<Complex>& h,
                                        const Vector<Complex>& j, double size)
{
    AddRegion(volumeIntegralsE, volumeIntegralsH, volumeIntegralsJ, regionVolumes, region, e, h, j, size);
}

void PostProcessing::AddSurfaceIntegrals(double region, const Vector<Complex>& e, const Vector<Complex>& h,
                                         const Vector<Complex>& j, double size)
{
    AddRegion(surfaceIntegralsE, surfaceIntegralsH, surfaceIntegralsJ, regionAreas, region, e, h, j, size);
}

void PostProcessing::ReportRegions(double omega, bool writeHeaders, bool failed)
{
    ReportRegionKind(volumeIntegralsE, volumeIntegralsH, volumeIntegralsJ, regionVolumes, omega,
                     writeHeaders, failed, PrintVolumeIntegrals, WriteVolumeIntegralHeaders,
                     WriteVolumeIntegralRows);
    ReportRegionKind(surfaceIntegralsE, surfaceIntegralsH, surfaceIntegralsJ, regionAreas, omega,
                     writeHeaders, failed, PrintSurfaceIntegrals, WriteSurfaceIntegralHeaders,
                     WriteSurfaceIntegralRows);
}

void PostProcessing::PrintRegions(double omega)
{
    if (!volumeIntegralsE.empty())
        PrintVolumeIntegrals(volumeIntegralsE, volumeIntegralsH, volumeIntegralsJ, regionVolumes, omega);
    if (!surfaceIntegralsE.empty())
        PrintSurfaceIntegrals(surfaceIntegralsE, surfaceIntegralsH, surfaceIntegralsJ, regionAreas, omega);
}

}  // namespace Morvek
