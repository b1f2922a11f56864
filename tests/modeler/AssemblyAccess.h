/*
 * Gives tests direct access to the tables a modeler fills at build start, and small complex matrix
 * and vector helpers for checking assembled results. The access struct wraps one modeler and hands
 * out references, so a test can write a table as well as read it. The helpers are independent of
 * it: seeded random operands go into bilinear forms that never conjugate.
 */
#ifndef QUENVAR_TESTS_MODELER_ASSEMBLYACCESS_H
#define QUENVAR_TESTS_MODELER_ASSEMBLYACCESS_H

#include <complex>
#include <random>
#include <vector>

#include "modeler/Modeler.h"
#include "tests/modeler/PartAccess.h"


namespace Morvek {

// The tables that the build start fills in a run, reached through the
// parts' own access (PartAccess.h).
struct ModelerAssemblyTestAccess {
    // Only a reference to the modeler is kept, so the modeler must outlive this object.
    explicit ModelerAssemblyTestAccess(Modeler& m)
        : m(m), ties(ModelerTestAccess::PartConstraints(m)), walls(ModelerTestAccess::PartWalls(m)),
          assembly(ModelerTestAccess::PartAssembly(m))
    {
    }
    // In the paired accessors below, index 1 selects the XY table and 2 the RZ table.
    std::map<int, int>& NodeXY() { return ties.NodeConstraints(1); }
    std::map<int, int>& NodeRZ() { return ties.NodeConstraints(2); }
    std::map<int, std::vector<int> >& EdgeXY() { return ties.EdgeConstraints(1); }
    std::map<int, std::vector<int> >& EdgeRZ() { return ties.EdgeConstraints(2); }
    std::map<int, std::vector<int> >& FaceXY() { return ties.FaceConstraints(1); }
    std::map<int, double>& EdgeParametersXY() { return ties.EdgeParameters(1); }
    std::map<int, double>& EdgeParametersRZ() { return ties.EdgeParameters(2); }
    std::map<int, std::vector<double> >& FaceParametersXY() { return ties.FaceParameters(1); }
    std::map<unsigned int, Vector<double> >& Frames() { return walls.Frames(); }
    std::map<int, double>& SingularNodes() { return assembly.SingularNodes(); }
    std::map<int, double>& Layer(int k) { return assembly.Layer(k); }
    bool& RadialPeriodicity() { return ties.RadialPeriodicity(); }
    int& ElementOrder() { return ModelerTestAccess::Settings(m).elementOrder; }
    Constraints& Ties() { return ties.c; }
    Modeler& m;
    ConstraintsTestAccess ties;
    WallsTestAccess walls;
    AssemblyTestAccess assembly;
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
    // Drawing only j >= i and mirroring makes the matrix complex symmetric, not Hermitian; size 2
    // draws three entries.
    for (unsigned i = 0; i < size; ++i)
        for (unsigned j = i; j < size; ++j)
            a[i][j] = a[j][i] = C(u(random), u(random));
    return a;
}

// Uses the same generator and range as RandomSymmetric, so an equal seed and size repeat that
// matrix's first row; pass different seeds for unrelated data.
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

// Needs y at least as long as x. Without conjugation this is no norm: (1, i) with itself gives 1 -
// 1 = 0.
inline C Dot(const LocalVector& x, const LocalVector& y)
{
    C sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += x[i] * y[i];
    return sum;
}

}  // namespace assembly_test

#endif
