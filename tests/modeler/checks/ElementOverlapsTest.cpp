// Tetrahedra that overlap others: none in the six-tetrahedron split of a
// cube however it is placed, turned or its copy beside it touches it; a
// tetrahedron of one cube reaching into the next overlaps that cube's
// tetrahedra and is the one element common to every overlap. The search's
// work on graded, refined and far-apart meshes stays that of a uniform one.
// On the team it finds the pairs one thread finds.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "modeler/checks/ElementOverlaps.h"
#include "tests/modeler/GridTetrahedra.h"
#include "tests/modeler/ModelerFixture.h"

namespace {

using Morvek::mesh::CommonElement;
using Morvek::mesh::OverlappingElements;

typedef std::array<int, 5> Element;

// The cube's corners by their bits (x 1, y 2, z 4); the six tetrahedra
// around its diagonal from corner 0 to corner 7.
const int kCubeSplit[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7}, {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};

struct ElementOverlapsTest : ModelerFixture {
    // Adds a unit cube's corners at x0 along x, turned by `angle` about
    // (1, 1, 1) and moved by `shift`; returns the ids of its corners.
    std::array<int, 8> Cube(double x0, double angle, const std::array<double, 3>& shift)
    {
        const double c = std::cos(angle), s = std::sin(angle), k = 1.0 / std::sqrt(3.0);
        std::array<int, 8> ids{};
        for (int corner = 0; corner < 8; ++corner) {
            const std::array<double, 3> p = {x0 + (corner & 1), double((corner >> 1) & 1), double((corner >> 2) & 1)};
            // Rodrigues' turn about the unit axis (k, k, k).
            const double along = k * (p[0] + p[1] + p[2]);
            const std::array<double, 3> cross = {k * (p[2] - p[1]), k * (p[0] - p[2]), k * (p[1] - p[0])};
            std::array<double, 3> q{};
            for (int i = 0; i < 3; ++i)
                q[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(i)] * c + cross[static_cast<std::size_t>(i)] * s +
                                                 k * along * (1.0 - c) + shift[static_cast<std::size_t>(i)];
            ids[static_cast<std::size_t>(corner)] = AddNode(q);
        }
        return ids;
    }

    // The cube's six tetrahedra, every other one written the other way round.
    static void Split(const std::array<int, 8>& ids, std::vector<Element>& elements)
    {
        for (int t = 0; t < 6; ++t) {
            Element e = {ids[kCubeSplit[t][0]], ids[kCubeSplit[t][1]], ids[kCubeSplit[t][2]], ids[kCubeSplit[t][3]], 1};
            if (t % 2)
                std::swap(e[1], e[2]);
            elements.push_back(e);
        }
    }
};

TEST_F(ElementOverlapsTest, SplitCubesOverlapNowhere)
{
    struct Placement {
        const char* name;
        double angle;
        std::array<double, 3> shift;
    };
    // 0.6458 rad is 37 degrees.
    const Placement placements[] = {{"at the origin", 0.0, {0.0, 0.0, 0.0}},
                                    {"turned 37 degrees", 0.6457718232379019, {0.0, 0.0, 0.0}},
                                    {"turned and 100 m out", 0.6457718232379019, {100.0, -100.0, 100.0}}};
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.name);
        // Two cubes side by side sharing their nodes, and a copy of the
        // second one's nodes that a third cube beyond it uses: a contact cut.
        std::vector<Element> elements;
        const std::array<int, 8> first = Cube(0.0, p.angle, p.shift);
        const std::array<int, 8> second = Cube(1.0, p.angle, p.shift);
        std::array<int, 8> joined = second;
        for (int corner = 0; corner < 8; corner += 2)
            joined[static_cast<std::size_t>(corner)] = first[static_cast<std::size_t>(corner + 1)];
        Split(first, elements);
        Split(joined, elements);
        Split(Cube(2.0, p.angle, p.shift), elements);
        EXPECT_TRUE(OverlappingElements(*model, elements, 64).empty());
    }
}

TEST_F(ElementOverlapsTest, ATetrahedronReachingIntoTheNextCubeIsNamed)
{
    const std::array<int, 8> first = Cube(0.0, 0.3, {100.0, 0.0, 0.0});
    std::array<int, 8> second = Cube(1.0, 0.3, {100.0, 0.0, 0.0});
    for (int corner = 0; corner < 8; corner += 2)
        second[static_cast<std::size_t>(corner)] = first[static_cast<std::size_t>(corner + 1)];
    std::vector<Element> elements;
    Split(first, elements);
    Split(second, elements);
    // Corner 7 of the first cube's first tetrahedron written as corner 7 of
    // the second cube.
    ASSERT_EQ(elements[0][3], first[7]);
    elements[0][3] = second[7];
    const auto pairs = OverlappingElements(*model, elements, 64);
    ASSERT_FALSE(pairs.empty());
    for (const auto& pair : pairs)
        EXPECT_EQ(pair.first, 0u);
    EXPECT_EQ(CommonElement(elements, pairs), 0u);
}

// The candidate pairs looked at per element, on meshes of one element count
// whose element sizes vary 15-fold along each axis, or that lie in two
// pieces a kilometre apart. A grid of cells sized by the mean element
// volume crowds the small elements into a few cells: the work grew with
// the square of their count there.
TEST_F(ElementOverlapsTest, WorkOfGradedRefinedAndFarApartMeshesIsThatOfAUniformOne)
{
    struct Case {
        const char* name;
        gridmesh::Lines lines;
        bool farApart;
    };
    const Case cases[] = {{"uniform", gridmesh::Uniform, false},
                          {"graded 1.28 per cell", gridmesh::Graded(1.28), false},
                          {"refined 1.7 per cell toward the centre", gridmesh::RefinedAtMiddle(1.7), false},
                          {"two halves 1 km apart", gridmesh::Uniform, true}};
    double uniform = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gridmesh::Element> elements;
        if (c.farApart) {
            gridmesh::AddGrid(*model, modeler, {12, 12, 6}, c.lines, 0.01, {0.0, 0.0, 0.0}, 1, elements);
            gridmesh::AddGrid(*model, modeler, {12, 12, 6}, c.lines, 0.01, {1000.0, 0.0, 0.0}, 1, elements);
        } else {
            gridmesh::AddGrid(*model, modeler, {12, 12, 12}, c.lines, 0.01, {0.0, 0.0, 0.0}, 1, elements);
        }
        ASSERT_EQ(elements.size(), 6u * 12 * 12 * 12);
        std::size_t tested = 0;
        EXPECT_TRUE(OverlappingElements(*model, elements, 64, &tested).empty());
        const double perElement = static_cast<double>(tested) / static_cast<double>(elements.size());
        if (uniform == 0.0)
            uniform = perElement;
        EXPECT_GT(perElement, 0.0);
        EXPECT_LT(perElement, 2.0 * uniform) << perElement << " against " << uniform;
    }
}

// Two grids of the same cube, one shifted by a third of a cell, overlap in
// thousands of pairs: the 64 gathered are those the elements find in the
// order of their list, each looking up its points in all the others.
TEST_F(ElementOverlapsTest, ManyOverlapsGiveTheFirstPairsOfTheListsOrder)
{
    std::vector<gridmesh::Element> elements;
    gridmesh::AddGrid(*model, modeler, {4, 4, 4}, gridmesh::Uniform, 1.0, {0.0, 0.0, 0.0}, 1, elements);
    gridmesh::AddGrid(*model, modeler, {4, 4, 4}, gridmesh::Uniform, 1.0, {0.08, 0.05, 0.03}, 1, elements);
    // The pairs element by element, as points a tenth inside each are found
    // inside another, until 64 are found.
    const double weights[9][4] = {{0.25, 0.25, 0.25, 0.25}, {0.7, 0.1, 0.1, 0.1}, {0.1, 0.7, 0.1, 0.1},
                                  {0.1, 0.1, 0.7, 0.1},     {0.1, 0.1, 0.1, 0.7}, {0.1, 0.3, 0.3, 0.3},
                                  {0.3, 0.1, 0.3, 0.3},     {0.3, 0.3, 0.1, 0.3}, {0.3, 0.3, 0.3, 0.1}};
    const auto inside = [&](const gridmesh::Element& t, const std::array<double, 3>& p) {
        // Barycentric coordinates by the signed volumes of p with each face.
        const auto volume = [&](const std::array<std::array<double, 3>, 4>& v) {
            double m[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m[r][c] = v[static_cast<std::size_t>(r + 1)][static_cast<std::size_t>(c)] -
                              v[0][static_cast<std::size_t>(c)];
            return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        };
        std::array<std::array<double, 3>, 4> v;
        for (std::size_t i = 0; i < 4; ++i)
            v[i] = Position(t[i]);
        const double whole = volume(v);
        for (std::size_t i = 0; i < 4; ++i) {
            std::array<std::array<double, 3>, 4> w = v;
            w[i] = p;
            if (!(volume(w) / whole > 1e-6))
                return false;
        }
        return true;
    };
    std::set<std::pair<std::size_t, std::size_t> > expected;
    for (std::size_t e = 0; e < elements.size() && expected.size() < 64; ++e)
        for (const auto& w : weights) {
            std::array<double, 3> p = {0.0, 0.0, 0.0};
            for (std::size_t i = 0; i < 4; ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    p[c] += w[i] * Position(elements[e][i])[c];
            for (std::size_t t = 0; t < elements.size(); ++t)
                if (t != e && inside(elements[t], p))
                    expected.insert(std::make_pair(std::min(e, t), std::max(e, t)));
        }
    ASSERT_GE(expected.size(), 64u);
    const auto pairs = OverlappingElements(*model, elements, 64);
    const std::vector<std::pair<std::size_t, std::size_t> > first(expected.begin(), std::next(expected.begin(), 64));
    EXPECT_EQ(pairs, first);
}

// Meshes large enough to be searched in blocks: a sound grid, the grid with
// one vertex of an element written as the next box's, and the grid with a
// copy of itself a third of a cell over, whose many pairs are gathered in
// the list's order. Every thread count finds the pairs of one thread, and
// where fewer than are gathered, with the same work.
TEST_F(ElementOverlapsTest, TheSearchOnTheTeamFindsThePairsOfOneThread)
{
    std::vector<gridmesh::Element> grid;
    gridmesh::AddGrid(*model, modeler, {12, 12, 12}, gridmesh::Uniform, 1.0, {0.0, 0.0, 0.0}, 1, grid);
    std::vector<gridmesh::Element> misplaced = grid;
    // Corner 7 of a box in the middle written as corner 7 of the box beyond.
    misplaced[6 * (6 * 144 + 6 * 12 + 6)][3] += 1;
    std::vector<gridmesh::Element> doubled = grid;
    gridmesh::AddGrid(*model, modeler, {12, 12, 12}, gridmesh::Uniform, 1.0, {0.08 / 12, 0.05 / 12, 0.03 / 12}, 1,
                      doubled);
    struct Case {
        const char* name;
        const std::vector<gridmesh::Element>& elements;
        std::size_t pairs;  // at least, at one thread
        bool sameWork;
    };
    const Case cases[] = {{"sound", grid, 0, true}, {"misplaced", misplaced, 1, true}, {"doubled", doubled, 64, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t work = 0;
        const auto one = OverlappingElements(*model, c.elements, 64, &work, 1);
        EXPECT_GE(one.size(), c.pairs);
        EXPECT_LE(one.size(), 64u);
        for (const int threads : {2, 8}) {
            SCOPED_TRACE(threads);
            std::size_t teamWork = 0;
            EXPECT_EQ(OverlappingElements(*model, c.elements, 64, &teamWork, threads), one);
            if (c.sameWork) {
                EXPECT_EQ(teamWork, work);
            }
        }
    }
}

}  // namespace
