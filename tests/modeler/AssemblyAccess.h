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
    std::map<int, int>& NodeXY() { return m.nodeConstraintsXY; }
    std::map<int, int>& NodeRZ() { return m.nodeConstraintsRZ; }
    std::map<int, std::vector<int> >& EdgeXY() { return m.edgeConstraintsXY; }
    std::map<int, std::vector<int> >& EdgeRZ() { return m.edgeConstraintsRZ; }
    std::map<int, std::vector<int> >& FaceXY() { return m.faceConstraintsXY; }
    std::map<int, double>& EdgeParametersXY() { return m.edgeParametersXY; }
    std::map<int, double>& EdgeParametersRZ() { return m.edgeParametersRZ; }
    std::map<int, std::vector<double> >& FaceParametersXY() { return m.faceParametersXY; }
    std::map<unsigned int, Vector<double> >& Frames() { return m.localFrameNormals; }
    std::map<int, double>& SingularNodes() { return m.singularNodes; }
    std::map<int, double>& Layer(int k) { return m.singularLayers[static_cast<std::size_t>(k)]; }
    bool& RadialPeriodicity() { return m.radialPeriodicity; }
    int& ElementOrder() { return m.settings.elementOrder; }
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
