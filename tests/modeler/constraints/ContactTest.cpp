/*
 * These tests check how a contact between two facing regions is resolved when one side's nodes are
 * eliminated and tied to their partners on the other side. A test creates regions and a contact
 * statement through the harness, calls Build, then compares the contact records, fixed flags or
 * field values with numbers worked out by hand. Materials and contacts have to be in place before
 * Build, because the records and equation ids are read after it. Field recovery and the condensing
 * of element systems then use those records, so both are checked against independently formed
 * complex permittivities. The remaining tests cover chains of several regions, conducting walls,
 * corrected and curved normals, and the errors for bad input.
 */
#include "tests/modeler/ContactHarness.h"
#include "tests/modeler/PartAccess.h"

#include <complex>

using namespace buildstart_test;

namespace {

using Complex = std::complex<double>;
// Vacuum permittivity in F/m. The tests form absolute complex permittivities from it, apart from
// the code they check.
const double eps0 = 8.8541878176e-12;

struct ContactFixture : ::testing::Test, ContactHarness {};

std::array<Complex, 3> Field(ContactHarness& h, int node)
{
    return {h.Value(cEx, node), h.Value(cEy, node), h.Value(cEz, node)};
}

// The product takes no complex conjugate. The normal is real, so the result is the complex
// amplitude of the component along it.
Complex NormalPart(const std::array<Complex, 3>& e, const Vector<double>& n)
{
    return e[0] * n[0] + e[1] * n[1] + e[2] * n[2];
}

}  // namespace

TEST_F(ContactFixture, TheSideOfLargerPermittivityIsEliminated)
{
    struct Case {
        double epsilonA, epsilonB;
        bool aEliminated;
    };
    // With (1, 4) side b is eliminated and with (4, 1) side a is. The tie (2, 2) pins the rule for
    // equal values: the side given second to Contact is eliminated.
    for (const Case& c : {Case{1, 4, false}, Case{4, 1, true}, Case{2, 2, false}}) {
        // A fresh harness per case keeps nodes and records of one case out of the next, so the
        // fixture's own modeler is not used here.
        ContactHarness h;
        h.modeler.SetFrequency(1e9);
        const auto a = h.Region(1, c.epsilonA);
        const auto b = h.Region(2, c.epsilonB);
        h.Contact(a, b);
        // A nonzero start value on b[0] gives the zero check below something to detect: where b is
        // eliminated, Build has to have cleared it.
        h.Value(cEx, b[0]) = {5.0, 0.0};
        h.Build();
        const auto& eliminated = c.aEliminated ? a : b;
        const auto& kept = c.aEliminated ? b : a;
        const auto& records = h.modeler.GetConstraints().GetContactRecords();
        ASSERT_EQ(records.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const ContactRecord& r = records.at(eliminated[i]);
            EXPECT_EQ(r.partnerNode, kept[i]);
            EXPECT_EQ(r.ownPropertyId, c.aEliminated ? 1 : 2);
            EXPECT_EQ(r.partnerPropertyId, c.aEliminated ? 2 : 1);
            EXPECT_EQ(h.Fixed(eliminated[i]), (std::array<bool, 3>{true, true, true}));
            EXPECT_EQ(h.Fixed(kept[i]), (std::array<bool, 3>{false, false, false}));
            EXPECT_EQ(h.Value(cEx, eliminated[i]), Complex(0.0, 0.0));
            // The record holds the negated unit normal of the face as given.
            const double n = std::sqrt(0.25 + 0.0625 + 1.0);
            // Here n is sqrt(1.3125), about 1.1456, so the record is about (-0.436, -0.218,
            // 0.873). The sign is the same whether a or b is eliminated.
            EXPECT_NEAR(r.normal[0], -0.5 / n, 1e-14);
            EXPECT_NEAR(r.normal[1], -0.25 / n, 1e-14);
            EXPECT_NEAR(r.normal[2], 1.0 / n, 1e-14);
        }
        // Two regions of four nodes (three on the face and an apex) make 8 nodes. The 3 eliminated
        // ones lose all three components, which leaves 3 * 5 = 15 free equations.
        EXPECT_EQ(h.modeler.GetFreeEquationCount(), 3 * (8 - 3));
        EXPECT_TRUE(h.modeler.GetMesh().GetVertexPropertyIds().empty());
    }
}

TEST_F(ContactFixture, RecoveredFieldsAreContinuousAcrossTheInterface)
{
    // Lossy eliminated side, so that the ratio of permittivities is complex.
    const double omega = 2e9;
    modeler.SetFrequency(omega);
    const auto kept = Region(1, 2.0);
    const auto eliminated = Region(2, 5.0, 0.3);
    Contact(kept, eliminated);
    Build();
    const Complex epsKept(2.0 * eps0, 0.0);
    // The loss enters as its value divided by the number given to SetFrequency, without a factor
    // of 2 pi: 0.3 / 2e9 = 1.5e-10. That exceeds the real part of about 4.4e-11, so an error in
    // the imaginary part cannot hide.
    const Complex epsEliminated(5.0 * eps0, 0.3 / omega);
    // The kept values are set after Build and differ from node to node, so that a recovery from
    // the wrong partner shows. For i = 1 they are (2 - 0.5j, -2 + 0.25j, 0.5 + 3j).
    for (int i = 0; i < 3; ++i) {
        Value(cEx, kept[i]) = Complex(1.0 + i, -0.5);
        Value(cEy, kept[i]) = Complex(-2.0, 0.25 * i);
        Value(cEz, kept[i]) = Complex(0.5, 3.0);
    }
    modeler.GetConstraints().RecoverContactFields();
    for (int i = 0; i < 3; ++i) {
        const Vector<double>& n = modeler.GetConstraints().GetContactRecords().at(eliminated[i]).normal;
        const auto e = Field(*this, eliminated[i]);
        const auto k = Field(*this, kept[i]);
        const Complex en = NormalPart(e, n);
        const Complex kn = NormalPart(k, n);
        // Subtracting the normal part leaves the tangential field, which must be equal on both
        // sides of a material interface.
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(std::abs((e[c] - en * n[c]) - (k[c] - kn * n[c])), 1e-12) << "tangential";
        // Across the interface the permittivity times the normal field is continuous, not the
        // normal field itself. The difference is divided by the kept side's value because both
        // products are near 1e-11, where an absolute bound of 1e-12 would test little.
        EXPECT_LT(std::abs(epsEliminated * en - epsKept * kn) / std::abs(epsKept * kn), 1e-12);
    }
}

TEST_F(ContactFixture, ElementSystemsMoveOntoTheKeptNodesThroughTheTransform)
{
    modeler.SetFrequency(1e9);
    const auto kept = Region(1, 1.0);
    const auto eliminated = Region(2, 4.0, 0.05);
    const int other = Node(3, 3, 3);
    Contact(kept, eliminated);
    Build();

    // A two-node element system: the eliminated node and a plain one.
    std::vector<int> nodeIds{eliminated[1], other};
    // The ids run by component first and by node second: x of both nodes, then y, then z. The
    // eliminated node therefore holds positions 0, 2 and 4, and the plain node 1, 3 and 5.
    Vector<int> equationIds;
    for (auto dof : {&Node::GetDofX, &Node::GetDofY, &Node::GetDofZ})
        for (int id : nodeIds)
            equationIds.push_back(((*At(id)).*dof)()->GetEquationId());
    Matrix<Complex> k(6, 6);
    // The matrix is symmetric but not Hermitian. For example, k[0][1] and k[1][0] are both 3 - 1j,
    // so a transform that conjugated one side would give other numbers.
    for (unsigned r = 0; r < 6; ++r)
        for (unsigned c = r; c < 6; ++c)
            k[r][c] = k[c][r] = Complex(1.0 + r + 2.0 * c, 0.5 * r - c);
    Vector<Complex> b{1.0, 2.0, Complex(0, 3), 4.0, -5.0, 6.0};

    // Reference: T at rows and columns 0, 2, 4 (the eliminated node), then T^T K T.
    const ContactRecord& record = modeler.GetConstraints().GetContactRecords().at(eliminated[1]);
    // Ratio of the kept to the eliminated permittivity, the factor that turns the kept node's
    // normal field into the eliminated node's.
    const Complex rho = Complex(eps0, 0.0) / Complex(4.0 * eps0, 0.05 / 1e9);
    Complex p[6][6] = {};
    for (int i = 0; i < 6; ++i)
        p[i][i] = 1.0;
    // This block is I + (rho - 1) n n^T. A field along n is multiplied by rho and a field across n
    // passes unchanged. The factor 2 in the indices steps over the plain node, whose rows stay
    // those of the identity.
    for (int j = 0; j < 3; ++j)
        for (int l = 0; l < 3; ++l)
            p[2 * j][2 * l] = (j == l ? 1.0 : 0.0) + (rho - 1.0) * record.normal[j] * record.normal[l];
    Complex expected[6][6] = {};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 6; ++j)
                    expected[r][c] += p[i][r] * k[i][j] * p[j][c];
    Complex expectedB[6] = {};
    for (int r = 0; r < 6; ++r)
        for (int i = 0; i < 6; ++i)
            expectedB[r] += p[i][r] * b[i];

    // The matrix and the right-hand side go through the constraints together.
    ConstraintsTestAccess(ModelerTestAccess::PartConstraints(modeler))
        .Condense(Constraints::kAllSteps, nodeIds, equationIds, &k, &b);
    // Condense rewrites its arguments in place. The eliminated node's id and its three equation
    // ids become the kept node's, while the plain node's entries stay as they were.
    EXPECT_EQ(nodeIds, (std::vector<int>{kept[1], other}));
    EXPECT_EQ(equationIds[0], At(kept[1])->GetDofX()->GetEquationId());
    EXPECT_EQ(equationIds[2], At(kept[1])->GetDofY()->GetEquationId());
    EXPECT_EQ(equationIds[4], At(kept[1])->GetDofZ()->GetEquationId());
    EXPECT_EQ(equationIds[1], At(other)->GetDofX()->GetEquationId());
    for (unsigned r = 0; r < 6; ++r) {
        EXPECT_LT(std::abs(b[r] - expectedB[r]), 1e-12);
        for (unsigned c = 0; c < 6; ++c) {
            EXPECT_LT(std::abs(k[r][c] - expected[r][c]), 1e-12) << r << ", " << c;
            // The plain transpose on the left preserves the symmetry of the matrix, and this bound
            // is relative to the size of the entry.
            EXPECT_LT(std::abs(k[r][c] - k[c][r]), 1e-14 * std::abs(k[r][c]));
        }
    }
}

TEST_F(ContactFixture, PairsWhereThreeRegionsMeetLeadToTheSmallestPermittivity)
{
    modeler.SetFrequency(1e9);
    struct Case {
        const char* name;
        // Region permittivities, the contact statements (region pairs) and
        // the expected kept region of every eliminated region.
        std::vector<double> epsilon;
        std::vector<std::pair<int, int> > contacts;
        // Keys and values are indices into epsilon, counted from 0. Property ids are those indices
        // plus 1, which is why the checks below add 1.
        std::map<int, int> partners;
    };
    const Case cases[] = {
        // 3 is first tied to 2; meeting 1 re-points both 3 and 2 to 1.
        {"re-pointed", {1, 2, 3}, {{1, 2}, {2, 0}}, {{2, 0}, {1, 0}}},
        // 3 is tied to 2; meeting 2.5 ties the 2.5 region to 2 as well.
        {"joined", {2, 3, 2.5}, {{0, 1}, {1, 2}}, {{1, 0}, {2, 0}}},
        // 3 is tied to 2.5, 5 to 2; then 2.5 is tied to 2, so 3 ends at 2.
        {"chained", {2.5, 3, 2, 5}, {{0, 1}, {2, 3}, {3, 0}}, {{1, 2}, {3, 2}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContactHarness h;
        h.modeler.SetFrequency(1e9);
        std::vector<std::vector<int> > regions;
        for (std::size_t r = 0; r < c.epsilon.size(); ++r)
            regions.push_back(h.Region(static_cast<int>(r + 1), c.epsilon[r]));
        // The order of the statements matters to these cases, since a later contact has to
        // redirect ties that an earlier one made.
        for (const auto& pair : c.contacts)
            h.Contact(regions[pair.first], regions[pair.second]);
        h.Build();
        // Three records per eliminated region: the chained case has three such regions and so
        // expects 9. A node that meets two contacts must still have one record.
        EXPECT_EQ(h.modeler.GetConstraints().GetContactRecords().size(), 3 * c.partners.size());
        for (const auto& expected : c.partners) {
            for (int i = 0; i < 3; ++i) {
                const int node = regions[expected.first][i];
                EXPECT_EQ(h.PartnerOf(node), regions[expected.second][i]) << "region " << expected.first;
                EXPECT_EQ(h.modeler.GetConstraints().GetContactRecords().at(node).partnerPropertyId,
                          expected.second + 1);
                EXPECT_EQ(h.modeler.GetConstraints().GetContactRecords().at(node).ownPropertyId,
                          expected.first + 1);
            }
        }
    }
}

TEST_F(ContactFixture, ContactFramesFollowTheKeptNodesWall)
{
    // A PEC wall given on the eliminated side reaches the kept node, and the
    // eliminated node takes over its frame.
    modeler.SetFrequency(1e9);
    const auto kept = Region(1, 1.0);
    const auto eliminated = Region(2, 4.0);
    Contact(kept, eliminated);
    modeler.GeneratePECElement({eliminated[0], eliminated[1], eliminated[2]});
    Build();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Frame(eliminated[i]), Frame(kept[i]));
        // On a perfect conductor the tangential electric field vanishes, so two components are
        // fixed and the one along the wall normal stays free.
        EXPECT_EQ(Fixed(kept[i]), (std::array<bool, 3>{false, true, true}));
        // The record's vector is the frame's first tangent: unit and orthogonal.
        const Vector<double>& t = modeler.GetConstraints().GetContactRecords().at(eliminated[i]).normal;
        const auto n = Frame(kept[i]);
        EXPECT_NEAR(t[0] * n[0] + t[1] * n[1] + t[2] * n[2], 0.0, 1e-14);
        EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0, 1e-14);
        // The tangent is horizontal. With a face normal along (0.5, 0.25, -1) that leaves (1, -2,
        // 0) / sqrt 5, up to sign.
        EXPECT_NEAR(t[2], 0.0, 1e-15);
    }
}

TEST_F(ContactFixture, BadContactDataRaiseClearErrors)
{
    const auto a = Region(1, 1.0);
    const auto b = Region(2, 2.0);
    const int loose = Node(0, 0, 0);
    EXPECT_EQ(InvalidArgumentMessage([&] { modeler.GenerateContact(Vector<int>{a[0], a[1], a[2]}); }),
              "CE: 6 node ids are needed, 3 given");
    EXPECT_NE(InvalidArgumentMessage([&] {
                  modeler.GenerateContact(Vector<int>{a[0], a[1], a[2], b[0], b[1], 99});
              }).find("CE: node id 99 names no node"),
              std::string::npos);
    EXPECT_NE(InvalidArgumentMessage([&] {
                  modeler.GenerateContact(Vector<int>{a[0], a[1], a[2], loose, b[1], b[2]});
              }).find("has no region property id"),
              std::string::npos);
    const int apex = Node(5, 5, 5);
    // The edge of b[1] and b[2] keeps the middle node its region gave it,
    // the apex that Region created after b's face.
    const int regionApex = b[2] + 1;
    // This puts the loose node into property 9, for which no material was given. The same contact
    // statement now gets past the missing region id and fails on the missing property set instead.
    modeler.GenerateVEQElement({loose, b[1], b[2], apex, apex, regionApex, apex, apex, apex, apex, 9});
    EXPECT_EQ(InvalidArgumentMessage([&] {
                  modeler.GenerateContact(Vector<int>{a[0], a[1], a[2], loose, b[1], b[2]});
              }),
              "CE: property id 9 of a contact region has no property set");
    EXPECT_EQ(InvalidArgumentMessage([&] {
                  modeler.GenerateContact(Vector<int>{a[0], a[1], a[2], a[0], b[1], b[2]});
              }),
              "CE: node 1 stands on both sides of the contact face");
    // A region whose property id does not fit in 16 bits is refused by the
    // contact statement that needs it, naming the id.
    const auto wide = Region(65536 + 1, 3.0);
    // The error expected here is std::out_of_range, so it is caught by hand, and ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        modeler.GenerateContact(Vector<int>{a[0], a[1], a[2], wide[0], wide[1], wide[2]});
        ADD_FAILURE() << "a contact region id above 32767 was accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("property id 65537"), std::string::npos) << e.what();
    }
}

TEST_F(ContactFixture, CorrectedNormalsReplaceTheContactNormals)
{
    // The eliminated face's own normal gives the record the negated face
    // normal; a CCN face given the other way round, before or after the CE
    // statement, reverses it.
    for (bool correctedFirst : {true, false}) {
        ContactHarness h;
        h.modeler.SetFrequency(1e9);
        const auto kept = h.Region(1, 1.0);
        const auto eliminated = h.Region(2, 4.0);
        // Swapping the last two vertices reverses the winding of the triangle and with it the
        // direction of its normal.
        const Vector<int> reversed{eliminated[0], eliminated[2], eliminated[1]};
        if (correctedFirst)
            h.modeler.GenerateCorrectCtCNormal(reversed);
        h.Contact(kept, eliminated);
        if (!correctedFirst)
            h.modeler.GenerateCorrectCtCNormal(reversed);
        h.Build();
        const double n = std::sqrt(0.25 + 0.0625 + 1.0);
        for (int node : eliminated) {
            const Vector<double>& r = h.modeler.GetConstraints().GetContactRecords().at(node).normal;
            // These signs are opposite to the ones the first test expects for the same face
            // without a corrected normal.
            EXPECT_NEAR(r[0], 0.5 / n, 1e-14);
            EXPECT_NEAR(r[1], 0.25 / n, 1e-14);
            EXPECT_NEAR(r[2], -1.0 / n, 1e-14);
        }
    }
}

TEST_F(ContactFixture, CurvedContactFacesUseTheNormalOfTheCurvedSurface)
{
    // Six-node copies of the face (0, 0, 0), (2, 0, 0), (0, 2, 0) whose mid
    // node of the edge 1-2 is lifted by 1/2: at vertex 1 the surface normal
    // is (0, 1, -1) / sqrt 2, at vertex 0 it is (0, 0, -1).
    Harness h;
    h.modeler.SetOption("QE");
    h.modeler.SetFrequency(1e9);
    // Builds one quadratic tetrahedron and returns its contact face as three vertices followed by
    // the middle nodes of edges 0-1, 1-2 and 2-0.
    auto region = [&h](int property, double epsilonReal) {
        h.Material(property, epsilonReal);
        const int a = h.Node(0, 0, 0);
        const int b = h.Node(2, 0, 0);
        const int c = h.Node(0, 2, 0);
        const int apex = h.Node(0, 0, 1);
        const int ab = h.Node(1, 0, 0);
        // The straight middle would be (1, 1, 0). With the lift the face is the surface z = x * y
        // / 2, whose slope is (y / 2, x / 2): (0, 1) at vertex 1 and zero at vertex 0, which gives
        // the two normals stated above.
        const int bc = h.Node(1, 1, 0.5);
        const int ca = h.Node(0, 1, 0);
        // The middle nodes of the edges to the apex, so that the tetrahedron does not fold.
        const int aApex = h.Node(0, 0, 0.5), bApex = h.Node(1, 0, 0.5), cApex = h.Node(0, 1, 0.5);
        h.modeler.GenerateVEQElement({a, b, c, apex, ab, bc, ca, aApex, bApex, cApex, property});
        return std::vector<int>{a, b, c, ab, bc, ca};
    };
    const auto kept = region(1, 1.0);
    const auto eliminated = region(2, 3.0);
    // The statement names just the vertices. The middle nodes have to be found from the elements,
    // which is why six records are expected below.
    h.modeler.GenerateContact(
        Vector<int>{kept[0], kept[1], kept[2], eliminated[0], eliminated[1], eliminated[2]});
    h.Build();
    const auto& records = h.modeler.GetConstraints().GetContactRecords();
    ASSERT_EQ(records.size(), 6u);
    const double r2 = 1.0 / std::sqrt(2.0);
    const Vector<double>& atVertex0 = records.at(eliminated[0]).normal;
    const Vector<double>& atVertex1 = records.at(eliminated[1]).normal;
    for (int i = 0; i < 3; ++i) {
        // Records hold the negated face normal, so (0, 0, -1) turns into (0, 0, 1) and (0, 1, -1)
        // / sqrt 2 into (0, -1, 1) / sqrt 2.
        EXPECT_NEAR(atVertex0[i], (std::array<double, 3>{0, 0, 1})[i], 1e-14);
        EXPECT_NEAR(atVertex1[i], (std::array<double, 3>{0, -r2, r2})[i], 1e-14);
    }
    // Index 4 is the lifted node of edge 1-2, so this checks that middle nodes are paired edge by
    // edge.
    EXPECT_EQ(records.at(eliminated[4]).partnerNode, kept[4]);
}
