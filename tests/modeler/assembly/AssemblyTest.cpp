// Element generation and assembly: the system matrix and right-hand side
// that the element statements build, and the element class each one chooses.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <typeinfo>

#include "core/Variables.h"
#include "elements/CoaxialPortTEM.h"
#include "elements/FarField.h"
#include "elements/GenericRobin.h"
#include "elements/JSource.h"
#include "elements/RWPortTE10.h"
#include "elements/VolumeElement.h"
#include "modeler/assembly/ElementFactory.h"
#include "tests/modeler/AssemblyAccess.h"

using namespace Morvek;
using namespace assembly_test;

namespace {

// The angular frequency of 1 GHz, about 6.283e9 in radians per second. SetFrequency takes it as it
// is, and the tests later expect exactly this number in the property w.
const double kOmega = 2.0 * 3.141592653589793 * 1.0e9;

// A model, its modeler and the helpers of these tests.
struct AssemblyModel {
    // The frequency is set here because the reference elements of LocalSystem use the same kOmega;
    // the two must agree for the matrices to match.
    AssemblyModel() : model(boost::make_shared<Model>()), modeler(model), access(modeler) { modeler.SetFrequency(kOmega); }

    // Gives the new node the next id, counted from 1: the first call makes node 1, which is
    // GetNode(0). The same shift by one appears wherever a test turns an id into a node.
    void AddNode(const std::array<double, 3>& p)
    {
        modeler.GenerateNode(static_cast<int>(model->GetNodes().size()) + 1, p[0], p[1], p[2]);
    }

    // The nodes of the ids in the order given. The order matters, since it fixes which local row
    // of an element belongs to which node.
    Modeler::NodeList NodeList(const std::vector<int>& ids) const
    {
        Modeler::NodeList nodes;
        for (int id : ids)
            nodes.push_back(model->GetNode(id - 1));
        return nodes;
    }

    // Two tetrahedra (1 2 3 4) and (2 3 4 5) that share the face 2 3 4.
    void TwoTetrahedra()
    {
        // The nodes get ids 1 to 5 only if the model is still empty, and the tests rely on those
        // ids. Both tetrahedra have volume: the second, with edges of 0.1 times the square root of
        // 2, is twice as large as the first (0.001 / 3 against 0.001 / 6).
        AddNode({0.0, 0.0, 0.0});
        AddNode({0.1, 0.0, 0.0});
        AddNode({0.0, 0.1, 0.0});
        AddNode({0.0, 0.0, 0.1});
        AddNode({0.1, 0.1, 0.1});
    }

    // Sets only the two real parts. A test that needs loss adds it to the same property set.
    void Material(int id)
    {
        modeler.SetConstantProperty(id, epsilon_real, 2.0);
        modeler.SetConstantProperty(id, mu_real, 1.0);
    }

    // The element's own equation ids and local matrix.
    void LocalSystem(ElementFamily family, const std::vector<int>& ids, int propertyId, double divergence,
                     Vector<int>& equationIds, LocalMatrix& k)
    {
        // The element receives a pointer to this list, so the list is declared first and outlives
        // it. The curved flag and the order come from the modeler, so the reference element is of
        // the class that the current options select.
        Modeler::NodeList geometry = NodeList(ids);
        auto element = CreateElement(family, modeler.GetCurvedElements(), modeler.GetElementOrder(), &geometry,
                                     model->GetProperties(propertyId));
        // ComputeLocalMatrix takes neither the frequency nor the divergence factor as an argument,
        // so both are set before it runs.
        element->SetAngularFrequency(kOmega);
        element->SetDivergenceFactor(divergence);
        element->FillEquationIds(equationIds);
        element->ComputeLocalMatrix(k);
    }

    // Dense upper triangle of the free equations of local systems.
    static void AddUpper(std::vector<std::vector<C> >& dense, const Vector<int>& ids, const LocalMatrix& k)
    {
        // The size of the dense matrix is the number of free equations, so an id of n or more
        // marks a fixed one. Two local positions with the same id pass the test ids[j] <= ids[l]
        // in both directions, so all four of their entries add up on the diagonal.
        const int n = static_cast<int>(dense.size());
        for (unsigned j = 0; j < ids.size(); ++j)
            for (unsigned l = 0; l < ids.size(); ++l)
                if (ids[j] < n && ids[j] <= ids[l] && ids[l] < n)
                    dense[ids[j]][ids[l]] += k[j][l];
    }

    // Compares both the storage and the values. Each stored column must lie on or right of the
    // diagonal and below the free count, and then the whole upper triangle is compared, so an
    // entry absent from the rows is noticed as well. The tolerance is absolute for entries near
    // zero and relative for large ones. The ASSERT leaves only this helper; the calling test goes
    // on after it.
    void ExpectSystemMatrix(const std::vector<std::vector<C> >& dense)
    {
        const auto& a = modeler.GetAssembly().SystemMatrix();
        const int n = modeler.GetFreeEquationCount();
        ASSERT_EQ(a.Size(), static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            for (const auto& entry : a.GetRow(r)) {
                EXPECT_GE(static_cast<int>(entry.first), r) << "lower triangle stored in row " << r;
                EXPECT_LT(static_cast<int>(entry.first), n) << "fixed column stored in row " << r;
            }
            for (int c = r; c < n; ++c)
                EXPECT_NEAR(std::abs(a.GetValue(r, c) - dense[r][c]), 0.0, 1e-9 * (1.0 + std::abs(dense[r][c])))
                    << "entry " << r << ", " << c;
        }
    }

    // The order of the members is the order of construction: the modeler is built from the model,
    // and the access from the modeler. Moving one of them would hand an object that does not exist
    // yet to another's constructor.
    boost::shared_ptr<Model> model;
    Modeler modeler;
    ModelerAssemblyTestAccess access;
};

}  // namespace

// The shared rows receive the sum of both local matrices, the divergence
// term is left out when any vertex is singular or lies in a layer.
TEST(Assembly, TwoTetrahedraSumTheirUpperTrianglesOverFreeEquations)
{
    struct Case {
        const char* name;
        bool singular;
        int layer;  // -1: none
    };
    // Layer 4 stands for the layer tables here; -1 skips the layer entry below. In the last two
    // cases the mark is put on node 5, which only the second tetrahedron has.
    const Case cases[] = {{"plain", false, -1}, {"singular vertex", true, -1}, {"layer vertex", false, 4}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AssemblyModel fresh;
        fresh.modeler.SetOption("1st");
        fresh.TwoTetrahedra();
        fresh.Material(1);
        fresh.Material(2);
        // Node 1 x and node 5 z are fixed: their rows and columns stay out.
        fresh.model->GetNode(0)->GetDofX()->Fix();
        // The dofs are fixed before NumberEquations, which sorts the equations into free and
        // fixed. A dof fixed later would keep the id of a free one.
        fresh.model->GetNode(4)->GetDofZ()->Fix();
        if (test.singular)
            fresh.access.SingularNodes()[5] = 3.0;
        if (test.layer >= 0)
            fresh.access.Layer(test.layer)[5] = 3.0;
        fresh.modeler.NumberEquations();
        // Five nodes with three components give 15 equations, less the two fixed ones.
        ASSERT_EQ(fresh.modeler.GetFreeEquationCount(), 13);

        int a[4] = {1, 2, 3, 4};
        int b[4] = {2, 3, 4, 5};
        fresh.modeler.GenerateVolumeElement(a, 1);
        fresh.modeler.GenerateVolumeElement(b, 2);

        // Node 5 belongs to element b alone, so only b loses its divergence term. Element a keeps
        // the factor 1 although it shares three nodes with b: the rule works per element, not per
        // model.
        const double divergenceB = (test.singular || test.layer >= 0) ? 0.0 : 1.0;
        Vector<int> idsA, idsB;
        LocalMatrix kA, kB;
        fresh.LocalSystem(ElementFamily::Volume, {1, 2, 3, 4}, 1, 1.0, idsA, kA);
        fresh.LocalSystem(ElementFamily::Volume, {2, 3, 4, 5}, 2, divergenceB, idsB, kB);
        std::vector<std::vector<C> > dense(13, std::vector<C>(13));
        // Both elements go into one dense matrix, so the entries of the shared nodes 2, 3 and 4
        // are sums, as the assembly has to produce them.
        AssemblyModel::AddUpper(dense, idsA, kA);
        AssemblyModel::AddUpper(dense, idsB, kB);
        fresh.ExpectSystemMatrix(dense);

        // The x equation of node 2 is local 1 of A and local 0 of B.
        const int x2 = fresh.model->GetNode(1)->GetDofX()->GetEquationId();
        // Local equations run through the x components of the four vertices first, then y, then z.
        // Node 2 is the second vertex of a and the first of b, hence the diagonal positions 1 and
        // 0.
        EXPECT_NEAR(std::abs(fresh.modeler.GetAssembly().SystemMatrix().GetValue(x2, x2) - (kA[1][1] + kB[0][0])), 0.0,
                    1e-9 * std::abs(kA[1][1]));
        // Guards against a vacuous pass: if the factors 0 and 1 gave the same matrix, the
        // comparison above could not tell whether the term was left out. Entry [0][5] couples the
        // x component of the first vertex with the y component of the second (5 = 4 + 1).
        if (divergenceB == 0.0) {
            Vector<int> ids;
            LocalMatrix withDivergence;
            fresh.LocalSystem(ElementFamily::Volume, {2, 3, 4, 5}, 2, 1.0, ids, withDivergence);
            EXPECT_GT(std::abs(withDivergence[0][5] - kB[0][5]), 1e-12 * std::abs(kB[0][0]))
                << "the divergence term must matter for this check";
        }
    }
}

TEST(Assembly, AssemblyRuleByGlobalIds)
{
    AssemblyModel t;
    Modeler& modeler = t.modeler;
    auto& model = t.model;
    // Two nodes give the ids 0 to 5. With the z component of node 2 fixed, 0 to 4 are free and 5
    // is the one fixed id.
    t.AddNode({1.0, 0.0, 0.0});
    t.AddNode({2.0, 0.0, 0.0});
    model->GetNode(1)->GetDofZ()->Fix();  // equation id 5
    modeler.NumberEquations();
    ASSERT_EQ(modeler.GetFreeEquationCount(), 5);

    // Local positions 0 and 1 carry the same id; position 3 is fixed.
    Vector<int> ids;
    ids.assign({0, 0, 3, 5});
    LocalMatrix k(4, 4);
    // Entry (j, l) is the number (1 + j, 10 + l), so each one can be told apart. Small whole
    // numbers add without rounding, which allows the exact comparisons below.
    for (unsigned j = 0; j < 4; ++j)
        for (unsigned l = 0; l < 4; ++l)
            k[j][l] = C(1.0 + j, 10.0 + l);
    modeler.AssembleLocalMatrix(ids, k);
    const auto& a = modeler.GetAssembly().SystemMatrix();
    // Positions 0 and 1 both mean equation 0, so four entries meet here: (1, 10) + (1, 11) + (2,
    // 10) + (2, 11) = (6, 42).
    EXPECT_EQ(a.GetValue(0, 0), k[0][0] + k[0][1] + k[1][0] + k[1][1]);
    // Column 3 comes from local position 2 and is reached from both copies of id 0: (1, 12) + (2,
    // 12) = (3, 24). The mirrored entries k[2][0] and k[2][1] belong to the lower triangle and are
    // dropped.
    EXPECT_EQ(a.GetValue(0, 3), k[0][2] + k[1][2]);
    EXPECT_EQ(a.GetValue(3, 3), k[2][2]);
    // Row 0 holds the columns 0 and 3; the column of id 5 is left out because it is fixed.
    EXPECT_EQ(a.GetRow(0).size(), 2u);
    EXPECT_EQ(a.GetRow(3).size(), 1u) << "row 3 must not hold column 0 nor the fixed column";

    // Exact zeros (also negative ones) create no entry; tiny values and NaN do.
    LocalMatrix z(2, 2);
    // The ids of this matrix are 1 and 2, so z[0][0] lands on (1, 1), z[0][1] on (1, 2) and
    // z[1][1] on (2, 2). Only z[0][1] is an upper entry that is exactly zero, and it must leave
    // row 1 with a single entry.
    z[0][0] = C(1e-300, 0.0);
    z[0][1] = C(-0.0, 0.0);
    z[1][0] = C(0.0, -0.0);
    z[1][1] = C(std::numeric_limits<double>::quiet_NaN(), 0.0);
    Vector<int> pair;
    pair.assign({1, 2});
    modeler.AssembleLocalMatrix(pair, z);
    ASSERT_EQ(a.GetRow(1).size(), 1u);
    EXPECT_EQ(a.GetRow(1)[0].first, 1u);
    ASSERT_EQ(a.GetRow(2).size(), 1u);
    EXPECT_TRUE(std::isnan(a.GetValue(2, 2).real()));

    // A matrix smaller than its id list is refused.
    EXPECT_THROW(modeler.AssembleLocalMatrix(ids, z), std::logic_error);
}

// Local systems with repeated, fixed and unordered ids and exact zeros give
// the rows of the assembly rule applied entry by entry through At: the same
// entries in the same first-touch order, with the same values to the last bit.
TEST(Assembly, RowsEqualTheEntryByEntryRuleInOrderAndValue)
{
    // Six nodes give 18 equations. Two are fixed, which leaves 16 free ones.
    AssemblyModel t;
    for (int i = 0; i < 6; ++i)
        t.AddNode({0.1 * i, 0.0, 0.0});
    t.model->GetNode(2)->GetDofY()->Fix();
    t.model->GetNode(5)->GetDofX()->Fix();
    t.modeler.NumberEquations();
    const int n = t.modeler.GetFreeEquationCount();
    CSRMatrix<C> reference;
    reference.Resize(static_cast<unsigned>(n));
    // A linear congruential generator with a fixed seed, so that each run tests the same systems.
    // Unsigned arithmetic wraps by definition, and the result lies in 0 to 32767.
    unsigned seed = 7;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int element = 0; element < 40; ++element) {
        // From 3 to 12 ids, drawn from 0 to 17 with replacement: repeats and descending pairs
        // occur along with fixed ids.
        const unsigned m = 3 + next() % 10;
        Vector<int> ids;
        for (unsigned j = 0; j < m; ++j)
            ids.push_back(static_cast<int>(next() % 18));  // fixed ids among them
        LocalMatrix k(static_cast<int>(m), static_cast<int>(m));
        // About one entry in five is an exact zero, with a negative zero as its imaginary part;
        // the others lie between 1/32768 and 1. The order in which the two arguments of a value
        // are drawn does not matter, since both sides of the comparison read the same k.
        for (unsigned j = 0; j < m; ++j)
            for (unsigned l = 0; l < m; ++l)
                k[j][l] = next() % 5 == 0 ? C(0.0, -0.0) : C(1.0 / (1 + next()), 1.0 / (1 + next()));
        t.modeler.AssembleLocalMatrix(ids, k);
        // The loop goes row by row through the local matrix. This order decides which column a row
        // touches first and in which order its terms are added, so it is part of what the test
        // demands; another order could change the last bits.
        for (unsigned j = 0; j < m; ++j)
            for (unsigned l = 0; l < m; ++l)
                if (ids[j] < n && ids[j] <= ids[l] && ids[l] < n && (k[j][l].real() != 0.0 || k[j][l].imag() != 0.0))
                    reference.At(ids[j], ids[l]) += k[j][l];
    }
    const auto& a = t.modeler.GetAssembly().SystemMatrix();
    for (int r = 0; r < n; ++r) {
        // Positions are compared without sorting and values without a tolerance, since the storage
        // order and the rounding are both under test.
        const auto got = a.GetRow(r), want = reference.GetRow(r);
        ASSERT_EQ(got.size(), want.size()) << "row " << r;
        for (std::size_t p = 0; p < got.size(); ++p) {
            EXPECT_EQ(got.Column(p), want.Column(p)) << "row " << r << " position " << p;
            EXPECT_EQ(got.Value(p), want.Value(p)) << "row " << r << " position " << p;
        }
    }
}

TEST(Assembly, SourceRightHandSideLandsOnItsFreeEquations)
{
    AssemblyModel t;
    Modeler& modeler = t.modeler;
    auto& model = t.model;
    modeler.SetOption("1st");
    t.TwoTetrahedra();
    Vector<double> s;
    s.assign({1.0, 0.5, 0.0, 2.0, -1.0, 0.0});
    Vector<double> loop;
    loop.assign({0.0});
    modeler.SetConstantProperty(3, S, s);
    modeler.SetConstantProperty(3, cIBC, loop);
    // Fixes the y component of node 3, a vertex of the source element, so exactly one of its
    // twelve equations has no place in the right-hand side.
    model->GetNode(2)->GetDofY()->Fix();
    modeler.NumberEquations();
    const int n = modeler.GetFreeEquationCount();

    int a[4] = {2, 3, 4, 5};
    // The same statement runs twice to show that the shares add up rather than replace each other;
    // the expected vector therefore uses 2.0 * f.
    modeler.GenerateSourceElement(a, 3);
    modeler.GenerateSourceElement(a, 3);
    EXPECT_EQ(model->GetProperties(3)->GetValue(w), kOmega);

    Modeler::NodeList geometry = t.NodeList({2, 3, 4, 5});
    // Built after the statements, when property set 3 already holds the frequency w that the line
    // above checks. The class is named directly, so the reference does not depend on the factory.
    JSource_1st element(&geometry, model->GetProperties(3));
    Vector<int> ids;
    LocalVector f;
    element.FillEquationIds(ids);
    element.ComputeRightHandSide(f);
    LocalVector expected(static_cast<std::size_t>(n), C(0.0, 0.0));
    int dropped = 0;
    for (std::size_t j = 0; j < ids.size(); ++j) {
        if (ids[j] < n)
            expected[ids[j]] += 2.0 * f[j];
        else
            ++dropped;
    }
    // Confirms that the fixed equation was really met, so that the case of a dropped share is
    // tested.
    EXPECT_EQ(dropped, 1);
    const LocalVector& rhs = modeler.GetAssembly().RightHandSide();
    ASSERT_EQ(rhs.size(), expected.size());
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(std::abs(rhs[i] - expected[i]), 0.0, 1e-12 * (1.0 + std::abs(expected[i]))) << i;
        largest = std::max(largest, std::abs(rhs[i]));
    }
    // Without this check, two vectors of zeros would pass the comparison.
    EXPECT_GT(largest, 0.0);
    // Node 1 is not in the element; the matrix is never touched.
    EXPECT_EQ(rhs[model->GetNode(0)->GetDofX()->GetEquationId()], C(0.0, 0.0));
    for (int r = 0; r < n; ++r)
        EXPECT_TRUE(modeler.GetAssembly().SystemMatrix().GetRow(r).empty());
}

TEST(Assembly, ElementStatementsWithoutPropertySetAreRefused)
{
    AssemblyModel t;
    Modeler& modeler = t.modeler;
    modeler.SetOption("1st");
    t.TwoTetrahedra();
    modeler.NumberEquations();
    // No property set 9 is ever defined, while the nodes, the order and the numbering are in
    // place, so the property set is what the statements lack. GenerateFarFieldElement takes no
    // property id and is therefore not in the list.
    int a[4] = {1, 2, 3, 4};
    EXPECT_THROW(modeler.GenerateVolumeElement(a, 9), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateSourceElement(a, 9), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateGenRobinElement(a, 9), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateRWPortTE10Element(a, 9), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateCoaxPortTEMElement(a, 9), std::invalid_argument);
}

// A curved class on the node list of another order would read its cubic
// edge nodes as mid-edge nodes, and so would a quadratic element on edges
// that hold two nodes: the statements refuse both and assemble nothing.
TEST(Assembly, CurvedElementsAtAnotherOrderAreRefused)
{
    AssemblyModel t;
    Modeler& modeler = t.modeler;
    modeler.SetOption("3rd");
    t.TwoTetrahedra();
    int a[4] = {1, 2, 3, 4};
    // Creates the cubic nodes while the order is 3, so the edges hold two nodes each from here on.
    modeler.CreateHONodes(a);
    // The property set has to exist: without it the statements would throw the same
    // std::invalid_argument for another reason, and the test would prove nothing about the order.
    t.Material(1);
    // The order of these words matters: QE turns the curved elements on, and 3rd then sets the
    // order back to 3 with the curved flag still on. This is the mismatch to refuse.
    modeler.SetOption("QE");
    modeler.SetOption("3rd");
    modeler.NumberEquations();
    // The rectangular waveguide port is not among these statements, because the factory gives it
    // its ordinary class of the same order even with the curved flag on.
    EXPECT_THROW(modeler.GenerateVolumeElement(a, 1), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateSourceElement(a, 1), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateFarFieldElement(a), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateGenRobinElement(a, 1), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateCoaxPortTEMElement(a, 1), std::invalid_argument);
    // The cubic nodes do not make a quadratic element either.
    modeler.SetOption("2nd");
    EXPECT_THROW(modeler.GenerateVolumeElement(a, 1), std::invalid_argument);
    EXPECT_THROW(modeler.GenerateFarFieldElement(a), std::invalid_argument);
    for (std::size_t r = 0; r < modeler.GetAssembly().SystemMatrix().Size(); ++r)
        EXPECT_TRUE(modeler.GetAssembly().SystemMatrix().GetRow(r).empty()) << "row " << r;
}

// The class each family creates for the curved flag and the order.
TEST(ElementFactory, ClassByFamilyCurvedFlagAndOrder)
{
    // A std::type_info cannot be copied, so the case holds a reference. The objects that typeid
    // names live until the program ends.
    struct Case {
        ElementFamily family;
        bool curved;
        int order;
        const std::type_info& type;
    };
    // For a curved element the flag decides and the order does not: Volume gives
    // VolumeElement_2ndQ even at order 3. RWPortTE10 is the exception; it has no curved class here
    // and follows the order.
    const Case cases[] = {
        {ElementFamily::Volume, false, 1, typeid(VolumeElement_1st)},
        {ElementFamily::Volume, false, 2, typeid(VolumeElement_2nd)},
        {ElementFamily::Volume, false, 3, typeid(VolumeElement_3th)},
        {ElementFamily::Volume, false, 4, typeid(VolumeElement_4th)},
        {ElementFamily::Volume, true, 3, typeid(VolumeElement_2ndQ)},
        {ElementFamily::Source, false, 1, typeid(JSource_1st)},
        {ElementFamily::Source, false, 2, typeid(JSource_2nd)},
        {ElementFamily::Source, false, 3, typeid(JSource_3th)},
        {ElementFamily::Source, false, 4, typeid(JSource_4th)},
        {ElementFamily::Source, true, 2, typeid(JSource_2ndQ)},
        {ElementFamily::FarField, false, 1, typeid(FarField_1st)},
        {ElementFamily::FarField, false, 2, typeid(FarField_2nd)},
        {ElementFamily::FarField, false, 3, typeid(FarField_3th)},
        {ElementFamily::FarField, false, 4, typeid(FarField_4th)},
        {ElementFamily::FarField, true, 2, typeid(FarField_2ndQ)},
        {ElementFamily::GenericRobin, false, 1, typeid(GenericRobin_1st)},
        {ElementFamily::GenericRobin, false, 2, typeid(GenericRobin_2nd)},
        {ElementFamily::GenericRobin, false, 3, typeid(GenericRobin_3th)},
        {ElementFamily::GenericRobin, false, 4, typeid(GenericRobin_4th)},
        {ElementFamily::GenericRobin, true, 2, typeid(GenericRobin_2ndQ)},
        {ElementFamily::RWPortTE10, false, 1, typeid(RWPortTE10_1st)},
        {ElementFamily::RWPortTE10, false, 2, typeid(RWPortTE10_2nd)},
        {ElementFamily::RWPortTE10, false, 3, typeid(RWPortTE10_3th)},
        {ElementFamily::RWPortTE10, false, 4, typeid(RWPortTE10_4th)},
        {ElementFamily::RWPortTE10, true, 2, typeid(RWPortTE10_2nd)},
        {ElementFamily::RWPortTE10, true, 3, typeid(RWPortTE10_3th)},
        {ElementFamily::CoaxialPortTEM, false, 1, typeid(CoaxialPortTEM_1st)},
        {ElementFamily::CoaxialPortTEM, false, 2, typeid(CoaxialPortTEM_2nd)},
        {ElementFamily::CoaxialPortTEM, false, 3, typeid(CoaxialPortTEM_3th)},
        {ElementFamily::CoaxialPortTEM, false, 4, typeid(CoaxialPortTEM_4th)},
        {ElementFamily::CoaxialPortTEM, true, 2, typeid(CoaxialPortTEM_2ndQ)},
    };
    // Enough nodes for every class: a quartic tetrahedron.
    auto model = boost::make_shared<Model>();
    Modeler modeler(model);
    modeler.SetOption("4th");
    modeler.GenerateNode(1, 0.0, 0.0, 0.0);
    modeler.GenerateNode(2, 0.1, 0.0, 0.0);
    modeler.GenerateNode(3, 0.0, 0.1, 0.0);
    modeler.GenerateNode(4, 0.0, 0.0, 0.1);
    const int vertices[4] = {1, 2, 3, 4};
    modeler.CreateHONodes(vertices);
    // All 35 nodes go to each class, more than the lower orders need. Only the type of the
    // elements is examined; nothing is computed, which is why a null property set will do.
    Element::GeometryType geometry(model->GetNodes().begin(), model->GetNodes().end());
    for (const Case& test : cases) {
        auto element = CreateElement(test.family, test.curved, test.order, &geometry, boost::shared_ptr<Properties>());
        ASSERT_TRUE(element);
        // typeid of a reference to the object gives the class that was really created, while
        // typeid of the smart pointer would give the pointer's type.
        const Element& made = *element;
        EXPECT_EQ(typeid(made), test.type) << static_cast<int>(test.family) << " " << test.curved << " "
                                              << test.order;
    }
    // The orders just outside the range 1 to 4, tried without the curved flag, since with it the
    // order need not select the class.
    for (int order : {0, 5})
        for (ElementFamily family : {ElementFamily::Volume, ElementFamily::Source, ElementFamily::FarField,
                                     ElementFamily::GenericRobin, ElementFamily::RWPortTE10,
                                     ElementFamily::CoaxialPortTEM})
            EXPECT_THROW(CreateElement(family, false, order, &geometry, boost::shared_ptr<Properties>()),
                         std::invalid_argument);
}

// The generators build the element of the order the options set on the
// full node list of that order: every one of its 3n equations is assembled,
// but for the far-field face, which acts on its two tangential components
// (x and y of the face z = 0).
TEST(ElementGeneration, VolumeAndFarFieldElementsFollowTheOrderWords)
{
    struct Case {
        const char* word;
        std::size_t tetrahedronNodes;
        std::size_t triangleNodes;
    };
    // The counts for order p are (p+1)(p+2)(p+3)/6 for the tetrahedron and (p+1)(p+2)/2 for the
    // triangle: order 4 gives 35 and 15. QE has the node counts of order 2.
    const Case cases[] = {{"1st", 4, 3}, {"2nd", 10, 6}, {"3rd", 20, 10}, {"4th", 35, 15}, {"QE", 10, 6}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.word);
        auto model = boost::make_shared<Model>();
        Modeler modeler(model);
        modeler.SetOption(test.word);
        modeler.SetFrequency(kOmega);
        modeler.GenerateNode(1, 0.0, 0.0, 0.0);
        modeler.GenerateNode(2, 0.1, 0.0, 0.0);
        modeler.GenerateNode(3, 0.0, 0.1, 0.0);
        modeler.GenerateNode(4, 0.0, 0.0, 0.1);
        int vertices[4] = {1, 2, 3, 4};
        modeler.CreateHONodes(vertices);
        ASSERT_EQ(model->GetNodes().size(), test.tetrahedronNodes);
        modeler.SetConstantProperty(1, epsilon_real, 1.0);
        modeler.SetConstantProperty(1, mu_real, 1.0);
        modeler.NumberEquations();

        // Counts the rows that hold an entry. As only the upper triangle is stored, a row can
        // count through its diagonal or a column to its right, but not through a column to its
        // left.
        auto rowsWithEntries = [&modeler]() {
            std::size_t count = 0;
            for (std::size_t r = 0; r < modeler.GetAssembly().SystemMatrix().Size(); ++r)
                count += modeler.GetAssembly().SystemMatrix().GetRow(r).empty() ? 0 : 1;
            return count;
        };
        // The far-field face goes first, while the matrix is empty, so that its rows can be
        // counted alone: 6 at order 1, 30 at order 4. After the volume element all rows are filled
        // and the face could no longer be told apart.
        modeler.GenerateFarFieldElement(vertices);
        EXPECT_EQ(rowsWithEntries(), 2 * test.triangleNodes);
        modeler.GenerateVolumeElement(vertices, 1);
        EXPECT_EQ(rowsWithEntries(), 3 * test.tetrahedronNodes);
        EXPECT_EQ(model->GetProperties(1)->GetValue(w), kOmega);
    }
}

// A waveguide port face goes through the constrained-node mapping and the
// local frames, matrix and excitation alike, but not through the
// axisymmetric transform: the share of its slave node 2 lands on the
// equations of its master, node 4, and none on node 2's own.
TEST(Assembly, PortFaceMapsItsSlaveNodesAndTurnsIntoLocalFrames)
{
    const double a = 0.02286, b = 0.01016;
    AssemblyModel t;
    Modeler& modeler = t.modeler;
    auto& model = t.model;
    modeler.SetOption("1st");
    modeler.SetOption("Ea3D");
    t.AddNode({0.0, 0.0, 0.0});
    t.AddNode({a, 0.0, 0.0});
    t.AddNode({0.0, b, 0.0});
    // Node 4 lies at the same point as node 2, so a master can take over the slave's equations
    // with weight 1 and without a change of geometry.
    t.AddNode({a, 0.0, 0.0});
    Vector<double> ibc, ibc2, section;
    ibc.assign({0.0, 0.0});
    ibc2.assign({0.0, 0.0});
    section.assign({0.0, b, 0.0, a, 0.0, 0.0});
    modeler.SetConstantProperty(4, cIBC, ibc);
    modeler.SetConstantProperty(4, cIBC2o, ibc2);
    modeler.SetConstantProperty(4, cNF, section);
    // Ties node 2, the slave, to node 4, the master. The face below still names node 2, so the
    // mapping has to happen during the assembly.
    t.access.NodeXY()[2] = 4;
    Vector<double> normal;
    // A unit vector (0.36 + 0.64 = 1) that is tilted against the axes, so that turning into the
    // frame of node 3 mixes components and a left-out rotation shows.
    normal.assign({0.0, 0.6, 0.8});
    t.access.Frames()[3] = normal;
    model->GetNode(0)->GetDofY()->Fix();
    modeler.NumberEquations();
    const int n = modeler.GetFreeEquationCount();

    // The face has three nodes; the 0 only fills the fourth place of the array.
    int face[4] = {1, 2, 3, 0};
    modeler.GenerateRWPortTE10Element(face, 4);
    EXPECT_EQ(model->GetProperties(4)->GetValue(w), kOmega);

    // The element's own system, with node 2's equations replaced by node 4's
    // (weight 1) and turned into node 3's frame.
    Modeler::NodeList geometry = t.NodeList({1, 2, 3});
    // The element keeps the geometry of nodes 1, 2 and 3. Only its equation ids are redirected
    // below.
    RWPortTE10_1st element(&geometry, model->GetProperties(4));
    Vector<int> ids;
    LocalMatrix k;
    LocalVector f;
    element.FillEquationIds(ids);
    element.ComputeLocalMatrix(k);
    element.ComputeRightHandSide(f);
    // With three nodes, the x components take the local positions 0 to 2, y 3 to 5 and z 6 to 8,
    // so node 2 has the positions 1, 4 and 7.
    ids[1] = model->GetNode(3)->GetDofX()->GetEquationId();
    ids[4] = model->GetNode(3)->GetDofY()->GetEquationId();
    ids[7] = model->GetNode(3)->GetDofZ()->GetEquationId();
    // The node list names node 4 in place of node 2, as after the mapping: a frame is looked up
    // for the node that owns the equations. Matrix and right-hand side must be turned with the
    // same list to stay one consistent system.
    modeler.GetWalls().RotateLocalMatrix({1, 4, 3}, k);
    modeler.GetWalls().RotateRightHandSide({1, 4, 3}, f);
    std::vector<std::vector<C> > dense(static_cast<std::size_t>(n), std::vector<C>(static_cast<std::size_t>(n)));
    AssemblyModel::AddUpper(dense, ids, k);
    t.ExpectSystemMatrix(dense);
    LocalVector expected(static_cast<std::size_t>(n), C(0.0, 0.0));
    for (std::size_t j = 0; j < ids.size(); ++j)
        if (ids[j] < n)
            expected[ids[j]] += f[j];
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(std::abs(modeler.GetAssembly().RightHandSide()[i] - expected[i]), 0.0, 1e-12 * (1.0 + std::abs(expected[i])));
        largest = std::max(largest, std::abs(expected[i]));
    }
    EXPECT_GT(largest, 0.0) << "port 0 is excited";
    // The components of node 2 are still free and have rows of their own, so a share left behind
    // by the mapping would show up there.
    const auto node2 = model->GetNode(1);
    for (const auto& dof : {node2->GetDofX(), node2->GetDofY(), node2->GetDofZ()}) {
        EXPECT_TRUE(modeler.GetAssembly().SystemMatrix().GetRow(static_cast<std::size_t>(dof->GetEquationId())).empty());
        EXPECT_EQ(modeler.GetAssembly().RightHandSide()[static_cast<std::size_t>(dof->GetEquationId())], C(0.0, 0.0));
    }
}

namespace {

// Solves the assembled system (upper triangle mirrored) by Gaussian
// elimination with partial pivoting and writes the solution to cEx, cEy,
// cEz of the nodes.
void SolveIntoNodes(Modeler& modeler, Model& model)
{
    // Works on a dense copy, so the assembly stays as it was. The system must be non-singular,
    // since each pivot serves as a divisor; the cost grows with the cube of n, which is fine for
    // the few equations here.
    const int n = modeler.GetFreeEquationCount();
    std::vector<std::vector<C> > a(static_cast<std::size_t>(n), std::vector<C>(static_cast<std::size_t>(n)));
    // The lower half is copied without conjugation, because the system is symmetric and not
    // Hermitian.
    for (int r = 0; r < n; ++r)
        for (const auto& entry : modeler.GetAssembly().SystemMatrix().GetRow(static_cast<std::size_t>(r)))
            a[r][entry.first] = a[entry.first][r] = entry.second;
    std::vector<C> x(modeler.GetAssembly().RightHandSide().begin(), modeler.GetAssembly().RightHandSide().end());
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs(a[i][k]) > std::abs(a[pivot][k]))
                pivot = i;
        // The right-hand side is swapped along with the row; otherwise the equations would be
        // paired with the wrong values.
        std::swap(a[k], a[pivot]);
        std::swap(x[k], x[pivot]);
        for (int i = k + 1; i < n; ++i) {
            const C f = a[i][k] / a[k][k];
            for (int j = k; j < n; ++j)
                a[i][j] -= f * a[k][j];
            x[i] -= f * x[k];
        }
    }
    // Back substitution from the last row up: when row k is reached, the entries of x behind k
    // already hold the solution.
    for (int k = n - 1; k >= 0; --k) {
        for (int j = k + 1; j < n; ++j)
            x[k] -= a[k][j] * x[j];
        x[k] /= a[k][k];
    }
    for (const auto& node : model.GetNodes()) {
        const auto dofs = {std::make_pair(&cEx, node->GetDofX()), std::make_pair(&cEy, node->GetDofY()),
                           std::make_pair(&cEz, node->GetDofZ())};
        for (const auto& dof : dofs) {
            // A fixed equation has no entry in x; its component is written as zero.
            const int id = dof.second->GetEquationId();
            model.GetSolutionStepValue(*dof.first, *node) = id < n ? x[id] : C(0.0, 0.0);
        }
    }
}

}  // namespace

// Rotating every volume matrix and source right-hand side into the local
// frames, solving and turning the nodal values back gives the field of the
// Cartesian system.
TEST(Assembly, LocalFramesLeaveTheSolvedFieldUnchanged)
{
    // Index 0 holds the field of the Cartesian run, index 1 that of the run with local frames. The
    // two runs differ only in the frames.
    std::vector<std::array<C, 3> > fields[2];
    for (int framed = 0; framed < 2; ++framed) {
        AssemblyModel t;
        t.modeler.SetOption("1st");
        t.TwoTetrahedra();
        t.Material(1);
        t.modeler.SetConstantProperty(1, epsilon_imag, 0.5);
        Vector<double> s, loop;
        s.assign({1.0, 0.5, 0.0, 2.0, -1.0, 0.0});
        loop.assign({0.0});
        t.modeler.SetConstantProperty(2, S, s);
        t.modeler.SetConstantProperty(2, cIBC, loop);
        // Frames on node 2, which both tetrahedra share, and on node 5, which only the second one
        // has. They are set before the elements are generated, because the local systems are
        // turned while they are assembled.
        if (framed) {
            Vector<double> n1, n2;
            n1.assign({0.0, 0.6, 0.8});
            n2.assign({0.0, 0.0, -1.0});
            t.access.Frames()[2] = n1;
            t.access.Frames()[5] = n2;
        }
        t.modeler.NumberEquations();
        int a[4] = {1, 2, 3, 4};
        int b[4] = {2, 3, 4, 5};
        t.modeler.GenerateVolumeElement(a, 1);
        t.modeler.GenerateVolumeElement(b, 1);
        t.modeler.GenerateSourceElement(b, 2);
        SolveIntoNodes(t.modeler, *t.model);
        // The solver leaves the components of nodes 2 and 5 in their own frames, so they are
        // turned back before the two runs can be compared. The first run has no frames to turn
        // back.
        t.modeler.GetWalls().TransformLocalFrameFieldsToCartesian();
        for (const auto& node : t.model->GetNodes())
            fields[framed].push_back({t.model->GetSolutionStepValue(cEx, *node),
                                      t.model->GetSolutionStepValue(cEy, *node),
                                      t.model->GetSolutionStepValue(cEz, *node)});
    }
    double largest = 0.0;
    for (const auto& value : fields[0])
        for (const C& c : value)
            largest = std::max(largest, std::abs(c));
    // The largest value also scales the tolerance below; with a zero field the comparison would
    // say nothing.
    ASSERT_GT(largest, 0.0);
    for (std::size_t i = 0; i < fields[0].size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(std::abs(fields[1][i][c] - fields[0][i][c]), 0.0, 1e-10 * largest)
                << "node " << i + 1 << " component " << c;
}

// What the assembled materials tell the energy check: a negative loss term
// is gain, any loss term that is not zero lets energy leave; a new step
// forgets both.
TEST(Assembly, MaterialsTellGainAndLossOfWhatWasAssembled)
{
    // The term is the one loss property that the case sets; a null pointer sets none.
    struct Case {
        const char* name;
        const Variable<double>* term;
        double value;
        bool gain;
        bool loss;
    };
    const Case cases[] = {
        {"lossless", nullptr, 0.0, false, false},
        {"conductor", &ihl_sigma, 5.0, false, true},
        {"lossy dielectric", &epsilon_imag, 0.1, false, true},
        {"magnetic loss", &mu_imag, 0.2, false, true},
        {"active conductor", &ihl_sigma, -5.0, true, true},
        {"active dielectric", &epsilon_imag, -0.1, true, true},
    };
    for (const Case& c : cases) {
        // The assembly is built from its parts, without a modeler, and anew for each case, so that
        // no flag carries over. The objects it is given are declared before it and so outlive it.
        Model model;
        RunSettings settings;
        DofSet dofSet;
        Warnings warnings;
        ModelMesh mesh(model, dofSet, settings, warnings);
        Assembly assembly(settings, model, mesh);
        model.SetProperties(1, boost::make_shared<Properties>(&model));
        model.SetProperties(2, boost::make_shared<Properties>(&model));
        model.GetProperties(1)->SetValue(epsilon_real, boost::shared_ptr<PropertyFunction<double> >(
                                                           boost::make_shared<ConstantProperty<double> >(1.0)));
        // The term goes only to set 2, while set 1 stays a plain vacuum. A check that looked at
        // the first element alone would therefore miss it. The last number of each element row
        // below is its property set.
        if (c.term)
            model.GetProperties(2)->SetValue(*c.term, boost::shared_ptr<PropertyFunction<double> >(
                                                          boost::make_shared<ConstantProperty<double> >(c.value)));
        // A vacuum element, then two of the material: each property set counts.
        assembly.NoteMaterialEnergy({{1, 2, 3, 4, 1}, {2, 3, 4, 5, 2}, {3, 4, 5, 6, 2}});
        // A negative term raises both flags: sigma = -5 is gain because it is below zero, and it
        // also counts as loss because it is not zero.
        EXPECT_EQ(assembly.Gain(), c.gain) << c.name;
        EXPECT_EQ(assembly.LossAllowed(), c.loss) << c.name;
        assembly.StartStep();
        EXPECT_FALSE(assembly.Gain()) << c.name;
        EXPECT_FALSE(assembly.LossAllowed()) << c.name;
    }
}
