// Periodic constraints of element systems: slaves replaced by their masters,
// local matrices and right-hand sides rewritten as T^T K T and T^T b.

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "tests/modeler/AssemblyAccess.h"

using namespace Morvek;
using namespace assembly_test;

namespace {

struct ConstrainedModel {
    // Nodes 1 .. count on a circle of radius 2 about the z axis, node k at
    // the polar angle 10 k degrees.
    explicit ConstrainedModel(int count) : model(boost::make_shared<Model>()), modeler(model), access(modeler)
    {
        for (int id = 1; id <= count; ++id) {
            const double angle = 10.0 * id * 3.141592653589793 / 180.0;
            modeler.GenerateNode(id, 2.0 * std::cos(angle), 2.0 * std::sin(angle), 0.1 * id);
        }
        modeler.NumberEquations();
    }

    int EquationId(int node, int component) const
    {
        const Node& n = *model->GetNode(node - 1);
        return (component == 0 ? n.GetDofX() : component == 1 ? n.GetDofY() : n.GetDofZ())->GetEquationId();
    }

    // The equation-id list of the nodes in component blocks.
    Vector<int> EquationIds(const std::vector<int>& nodes) const
    {
        Vector<int> ids(3 * nodes.size(), 0);
        for (int b = 0; b < 3; ++b)
            for (std::size_t i = 0; i < nodes.size(); ++i)
                ids[i + b * nodes.size()] = EquationId(nodes[i], b);
        return ids;
    }

    boost::shared_ptr<Model> model;
    Modeler modeler;
    ModelerAssemblyTestAccess access;
};

// T, written out: old (i, a) = new (pi(i), a) for the other nodes and
// old (p, a) = sum_j w_j sum_b R[a][b] new (p + j, b), R = [[s, c, 0],
// [-c, s, 0], [0, 0, 1]].
LocalMatrix Transformation(std::size_t n, std::size_t p, const std::vector<double>& w, double s, double c)
{
    const std::size_t m = w.size(), n2 = n + m - 1;
    const double r[3][3] = {{s, c, 0.0}, {-c, s, 0.0}, {0.0, 0.0, 1.0}};
    LocalMatrix t(static_cast<int>(3 * n), static_cast<int>(3 * n2));
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t i = 0; i < n; ++i) {
            if (i != p) {
                t[i + a * n][(i < p ? i : i + m - 1) + a * n2] = 1.0;
                continue;
            }
            for (std::size_t j = 0; j < m; ++j)
                for (std::size_t b = 0; b < 3; ++b)
                    t[p + a * n][p + j + b * n2] += w[j] * r[a][b];
        }
    return t;
}

LocalVector Apply(const LocalMatrix& t, const LocalVector& x)
{
    LocalVector y(t.Rows(), C(0.0, 0.0));
    for (unsigned i = 0; i < t.Rows(); ++i)
        for (unsigned j = 0; j < t.Columns(); ++j)
            y[i] += t[i][j] * x[j];
    return y;
}

}  // namespace

// x^T K' y = (T x)^T K (T y) for every x, y: the expanded element speaks of
// the same field as the original one, through the masters.
TEST(ConstraintExpansion, ConservesTheBilinearFormAndSymmetry)
{
    struct Case {
        const char* name;
        bool rotated;
        bool radial;
        std::size_t position;
        std::vector<double> weights;
    };
    const Case cases[] = {
        {"plain node", false, false, 2, {1.0}},
        {"plain edge", false, false, 1, {0.28, -0.12, 0.84}},
        {"plain face", false, false, 0, {0.1, -0.2, 0.05, 0.4, 0.3, 0.35}},
        {"rotated, not radial", true, false, 3, {0.28, -0.12, 0.84}},
        {"rotated, radial edge", true, true, 1, {0.28, -0.12, 0.84}},
        {"rotated, radial node", true, true, 2, {1.0}},
    };
    const std::size_t n = 4;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ConstrainedModel setup(4);
        setup.access.RadialPeriodicity() = test.radial;
        const int slaveId = static_cast<int>(test.position) + 1;
        const std::size_t n2 = n + test.weights.size() - 1;
        const LocalMatrix k = RandomSymmetric(3 * n, 7);
        LocalMatrix expanded = k;
        // The turn of the slave's masters, as the second family takes it.
        double sine = 1.0, cosine = 0.0;
        if (test.rotated)
            setup.access.Ties().SlaveTurn(slaveId, sine, cosine);
        ConstraintsTestAccess::ExpandLocalMatrix(static_cast<int>(test.position), 3 * n, 3 * n2, test.weights, expanded, sine,
                                       cosine);
        ASSERT_EQ(expanded.Rows(), 3 * n2);
        ASSERT_EQ(expanded.Columns(), 3 * n2);

        double s = 1.0, c = 0.0;
        if (test.radial) {
            const double angle = 10.0 * slaveId * 3.141592653589793 / 180.0;
            s = std::sin(angle);
            c = std::cos(angle);
        }
        const LocalMatrix t = Transformation(n, test.position, test.weights, s, c);
        const LocalVector x = RandomVector(3 * n2, 11), y = RandomVector(3 * n2, 13);
        const C expected = Form(Apply(t, x), k, Apply(t, y));
        EXPECT_NEAR(std::abs(Form(x, expanded, y) - expected), 0.0, 1e-12 * (1.0 + std::abs(expected)));
        for (unsigned i = 0; i < expanded.Rows(); ++i)
            for (unsigned j = 0; j < i; ++j)
                EXPECT_NEAR(std::abs(expanded[i][j] - expanded[j][i]), 0.0, 1e-14);

        if (test.rotated && !test.radial) {
            LocalMatrix plain = k;
            ConstraintsTestAccess::ExpandLocalMatrix(static_cast<int>(test.position), 3 * n, 3 * n2, test.weights, plain);
            for (unsigned i = 0; i < plain.Rows(); ++i)
                for (unsigned j = 0; j < plain.Columns(); ++j)
                    EXPECT_EQ(plain[i][j], expanded[i][j]);
        }

        // The right-hand side takes T^T as well: b' . x = b . (T x).
        const LocalVector b = RandomVector(3 * n, 17);
        LocalVector b2 = b;
        ConstraintsTestAccess::ExpandRightHandSide(static_cast<int>(test.position), 3 * n, 3 * n2, test.weights, b2, sine, cosine);
        ASSERT_EQ(b2.size(), 3 * n2);
        EXPECT_NEAR(std::abs(Dot(b2, x) - Dot(b, Apply(t, x))), 0.0, 1e-12);
    }
}

TEST(ConstraintExpansion, SlaveOnTheXAxisTurnsItsComponents)
{
    auto model = boost::make_shared<Model>();
    Modeler modeler(model);
    modeler.GenerateNode(1, 3.0, 0.0, 1.0);  // polar angle 0: c = 1, s = 0
    modeler.GenerateNode(2, 0.0, 3.0, 1.0);  // polar angle 90 degrees: no turn
    ModelerAssemblyTestAccess(modeler).RadialPeriodicity() = true;
    const std::vector<double> weights = {0.25, 0.75};
    for (int slave : {1, 2}) {
        LocalVector b;
        b.assign({C(1.0, 0.0), C(2.0, 1.0), C(3.0, -1.0)});
        double sine, cosine;
        modeler.GetConstraints().SlaveTurn(slave, sine, cosine);
        ConstraintsTestAccess::ExpandRightHandSide(0, 3, 6, weights, b, sine, cosine);
        for (std::size_t j = 0; j < 2; ++j) {
            if (slave == 1) {
                EXPECT_EQ(b[j], -weights[j] * C(2.0, 1.0));     // x: -w by
                EXPECT_EQ(b[2 + j], weights[j] * C(1.0, 0.0));  // y: w bx
            } else {
                EXPECT_EQ(b[j], weights[j] * C(1.0, 0.0));
                EXPECT_EQ(b[2 + j], weights[j] * C(2.0, 1.0));
            }
            EXPECT_EQ(b[4 + j], weights[j] * C(3.0, -1.0));
        }
    }
}

// The routing over one element: node map before edge map, masters spliced
// in at the slave's place in every block, later slaves found behind them.
TEST(ConstraintMapping, ReplacesSlavesByTheirMastersInNodeOrder)
{
    ConstrainedModel setup(9);
    auto& access = setup.access;
    access.EdgeXY()[2] = {5, 6, 7};
    access.EdgeParametersXY()[2] = 0.5;  // weights (0, 0, 1)
    access.NodeXY()[4] = 8;
    access.EdgeXY()[4] = {5, 6, 7};  // never used: the node map comes first
    access.NodeRZ()[8] = 9;          // the second family replaces the first's master

    std::vector<int> nodeIds = {1, 2, 3, 4};
    Vector<int> equationIds = setup.EquationIds(nodeIds);
    const LocalMatrix k = RandomSymmetric(12, 3);
    LocalMatrix local = k;
    setup.access.ties.ApplyFamily(1, nodeIds, equationIds, local);
    EXPECT_EQ(nodeIds, (std::vector<int>{1, 5, 6, 7, 3, 8}));
    EXPECT_EQ(equationIds, setup.EquationIds(nodeIds));
    ASSERT_EQ(local.Rows(), 18u);
    // Masters 5 and 6 carry weight 0, the middle node 7 the slave's rows.
    const unsigned oldOf[6] = {0, 99, 99, 1, 2, 3};
    for (unsigned a = 0; a < 3; ++a)
        for (unsigned i = 0; i < 6; ++i)
            for (unsigned bb = 0; bb < 3; ++bb)
                for (unsigned j = 0; j < 6; ++j) {
                    const C value = local[i + 6 * a][j + 6 * bb];
                    if (oldOf[i] == 99 || oldOf[j] == 99)
                        EXPECT_EQ(value, C(0.0, 0.0));
                    else
                        EXPECT_EQ(value, k[oldOf[i] + 4 * a][oldOf[j] + 4 * bb]);
                }

    setup.access.ties.ApplyFamily(2, nodeIds, equationIds, local);
    EXPECT_EQ(nodeIds, (std::vector<int>{1, 5, 6, 7, 3, 9}));
    EXPECT_EQ(equationIds, setup.EquationIds(nodeIds));

    // An element without slaves is left as it is.
    std::vector<int> free = {1, 3, 5};
    Vector<int> freeIds = setup.EquationIds(free);
    LocalMatrix freeLocal = RandomSymmetric(9, 5);
    const LocalMatrix before = freeLocal;
    setup.access.ties.ApplyFamily(1, free, freeIds, freeLocal);
    EXPECT_EQ(free, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(freeIds, setup.EquationIds(free));
    EXPECT_EQ(freeLocal.Data(), before.Data());
}

// A quadratic tetrahedron grows by two nodes per edge slave and five per
// face slave; the weights of the plain form sum to one, so each component
// block of a source right-hand side keeps its sum.
TEST(ConstraintMapping, QuadraticTetrahedronWithEdgeAndFaceSlaves)
{
    ConstrainedModel setup(19);
    auto& access = setup.access;
    access.EdgeXY()[3] = {11, 12, 13};
    access.EdgeParametersXY()[3] = 0.3;
    access.FaceXY()[8] = {14, 15, 16, 17, 18, 19};
    access.FaceParametersXY()[8] = {0.2, 0.3};

    std::vector<int> nodeIds(10);
    std::iota(nodeIds.begin(), nodeIds.end(), 1);
    {
        std::vector<int> ids = nodeIds;
        Vector<int> equationIds = setup.EquationIds(ids);
        LocalMatrix local = RandomSymmetric(30, 9);
        setup.access.ties.ApplyFamily(1, ids, equationIds, local);
        EXPECT_EQ(ids.size(), 17u);
        EXPECT_EQ(local.Rows(), 51u);
        EXPECT_EQ(equationIds, setup.EquationIds(ids));
        EXPECT_EQ(ids[2], 11);
        EXPECT_EQ(ids[9], 14) << "the face slave stands behind the edge masters";
    }
    std::vector<int> ids = nodeIds;
    Vector<int> equationIds = setup.EquationIds(ids);
    const LocalVector b = RandomVector(30, 21);
    LocalVector f = b;
    setup.access.ties.ApplyFamily(1, ids, equationIds, f);
    ASSERT_EQ(f.size(), 51u);
    for (std::size_t block = 0; block < 3; ++block) {
        C before = 0.0, after = 0.0;
        for (std::size_t i = 0; i < 10; ++i)
            before += b[i + 10 * block];
        for (std::size_t i = 0; i < 17; ++i)
            after += f[i + 17 * block];
        EXPECT_NEAR(std::abs(after - before), 0.0, 1e-12);
    }

    // A face slave without its coordinates is refused.
    access.FaceParametersXY().erase(8);
    ids = nodeIds;
    equationIds = setup.EquationIds(ids);
    f = b;
    EXPECT_THROW(setup.access.ties.ApplyFamily(1, ids, equationIds, f), std::logic_error);
}

// The one call rewrites a matrix and its right-hand side together exactly as
// it rewrites each alone, with the same lists for both, through both
// families (the second turned) and the three passes.
TEST(ConstraintMapping, MatrixAndRightHandSideTogetherAsEachAlone)
{
    struct Recorded {
        Vector<int> matrixIds, vectorIds;
        LocalMatrix matrix;
        LocalVector vector;
        void AssembleLocalMatrix(const Vector<int>& ids, const LocalMatrix& m)
        {
            matrixIds = ids;
            matrix = m;
        }
        void AssembleRightHandSide(const Vector<int>& ids, const LocalVector& b)
        {
            vectorIds = ids;
            vector = b;
        }
    };
    ConstrainedModel setup(9);
    auto& access = setup.access;
    access.RadialPeriodicity() = true;
    access.EdgeXY()[2] = {5, 6, 7};
    access.EdgeParametersXY()[2] = 0.3;
    access.NodeRZ()[3] = 8;
    access.NodeXY()[8] = 9;  // the second family's master is a slave of the first

    const std::vector<int> nodes = {1, 2, 3, 4};
    const LocalMatrix k = RandomSymmetric(12, 23);
    const LocalVector b = RandomVector(12, 29);
    Recorded together, alone;
    {
        std::vector<int> ids = nodes;
        Vector<int> equationIds = setup.EquationIds(ids);
        LocalMatrix m = k;
        LocalVector v = b;
        setup.modeler.GetConstraints().DistributeLocalToGlobal(Constraints::kAllSteps, ids, equationIds, &m, &v,
                                                               together);
        EXPECT_EQ(ids, (std::vector<int>{1, 5, 6, 7, 9, 4}));
    }
    for (bool matrix : {true, false}) {
        std::vector<int> ids = nodes;
        Vector<int> equationIds = setup.EquationIds(ids);
        LocalMatrix m = k;
        LocalVector v = b;
        setup.modeler.GetConstraints().DistributeLocalToGlobal(Constraints::kAllSteps, ids, equationIds,
                                                               matrix ? &m : nullptr, matrix ? nullptr : &v, alone);
    }
    EXPECT_EQ(together.matrixIds, setup.EquationIds({1, 5, 6, 7, 9, 4}));
    EXPECT_EQ(together.vectorIds, together.matrixIds);
    EXPECT_EQ(alone.matrixIds, together.matrixIds);
    EXPECT_EQ(alone.vectorIds, together.matrixIds);
    EXPECT_EQ(alone.matrix.Data(), together.matrix.Data());
    EXPECT_EQ(alone.vector, together.vector);
}
