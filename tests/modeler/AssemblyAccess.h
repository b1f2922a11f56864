#ifndef QUENVAR_TESTS_MODELER_ASSEMBLYACCESS_H
#define QUENVAR_TESTS_MODELER_ASSEMBLYACCESS_H

#include <complex>
#include <random>
#include <vector>

#include "modeler/Modeler.h"


namespace Morvek {

// Reaches the modeling tables that the build start fills in a run.
struct ModelerAssemblyTestAccess {
    explicit ModelerAssemblyTestAccess(Modeler& m) : m(m) {}
    std::map<int, int>& NodeXY() { return m.constraints.nodeConstraintsXY; }
    std::map<int, int>& NodeRZ() { return m.constraints.nodeConstraintsRZ; }
    std::map<int, std::vector<int> >& EdgeXY() { return m.constraints.edgeConstraintsXY; }
    std::map<int, std::vector<int> >& EdgeRZ() { return m.constraints.edgeConstraintsRZ; }
    std::map<int, std::vector<int> >& FaceXY() { return m.constraints.faceConstraintsXY; }
    std::map<int, double>& EdgeParametersXY() { return m.constraints.edgeParametersXY; }
    std::map<int, double>& EdgeParametersRZ() { return m.constraints.edgeParametersRZ; }
    std::map<int, std::vector<double> >& FaceParametersXY() { return m.constraints.faceParametersXY; }
    std::map<unsigned int, Vector<double> >& Frames() { return m.walls.localFrameNormals; }
    std::map<int, double>& SingularNodes() { return m.assembly.singularNodes; }
    std::map<int, double>& Layer(int k) { return m.assembly.singularLayers[static_cast<std::size_t>(k)]; }
    bool& RadialPeriodicity() { return m.constraints.radialPeriodicity; }
    int& ElementOrder() { return m.settings.elementOrder; }
    Constraints& Ties() { return m.constraints; }
    Modeler& m;
};

}  // namespace Morvek

namespace assembly_test {

typedef std::complex<double> C;
typedef Morvek::Matrix<C> LocalMatrix;
typedef Morvek::Vector<C> LocalVector;

inline LocalMatrix RandomSymmetric(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    LocalMatrix a(static_cast<int>(size), static_cast<int>(size));
    for (unsigned i = 0; i < size; ++i)
        for (unsigned j = i; j < size; ++j)
            a[i][j] = a[j][i] = C(u(random), u(random));
    return a;
}

inline LocalVector RandomVector(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    LocalVector v(size, C(0.0, 0.0));
    for (C& x : v)
        x = C(u(random), u(random));
    return v;
}

// x^T A y, unconjugated.
inline C Form(const LocalVector& x, const LocalMatrix& a, const LocalVector& y)
{
    C sum = 0.0;
    for (unsigned i = 0; i < x.size(); ++i)
        for (unsigned j = 0; j < y.size(); ++j)
            sum += x[i] * a[i][j] * y[j];
    return sum;
}

inline C Dot(const LocalVector& x, const LocalVector& y)
{
    C sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += x[i] * y[i];
    return sum;
}

}  // namespace assembly_test

#endif
