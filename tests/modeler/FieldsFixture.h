#ifndef QUENVAR_TESTS_MODELER_FIELDSFIXTURE_H
#define QUENVAR_TESTS_MODELER_FIELDSFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <complex>
#include <functional>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/Core.h"
#include "modeler/Modeler.h"

namespace FieldsTest {

using Morvek::Model;
using Morvek::Modeler;
using Morvek::Node;
using Morvek::Variable;
using Morvek::Vector;
typedef std::complex<double> Complex;
typedef std::array<Complex, 3> FieldVector;
typedef std::array<int, 4> Tetrahedron;

// A model with its modeler, nodes made by coordinates and helpers that read
// and write nodal values by node id.
struct FieldsFixture : ::testing::Test {
    FieldsFixture() : model(boost::make_shared<Model>()), modeler(model) {}

    int AddNode(double x, double y, double z)
    {
        const int id = static_cast<int>(model->GetNodes().size()) + 1;
        modeler.GenerateNode(id, x, y, z);
        return id;
    }

    Node& NodeOf(int id) { return *model->GetNode(id - 1); }

    template <class T>
    T& Value(const Variable<T>& variable, int id)
    {
        return model->GetSolutionStepValue(variable, NodeOf(id));
    }

    void SetField(int id, const FieldVector& e)
    {
        Value(Morvek::cEx, id) = e[0];
        Value(Morvek::cEy, id) = e[1];
        Value(Morvek::cEz, id) = e[2];
    }

    // The solved field at every node from a function of the coordinates.
    void SetField(const std::function<FieldVector(double, double, double)>& field)
    {
        for (const auto& node : model->GetNodes())
            SetField(node->Id, field((*node)[0], (*node)[1], (*node)[2]));
    }

    // The unit cube [0, 1]^3 split into six tetrahedra around its diagonal
    // from node 1 at (0, 0, 0) to node 8 at (1, 1, 1); node 1 + bx + 2 by + 4 bz
    // sits at (bx, by, bz). The vertex orders give three tetrahedra a
    // positive and three a negative orientation.
    std::vector<Tetrahedron> Cube()
    {
        for (int id = 0; id < 8; ++id)
            AddNode(id & 1, (id >> 1) & 1, (id >> 2) & 1);
        std::vector<Tetrahedron> tets;
        const int axes[6][3] = {{1, 2, 4}, {1, 4, 2}, {2, 1, 4}, {2, 4, 1}, {4, 1, 2}, {4, 2, 1}};
        for (const auto& a : axes)
            tets.push_back({1, 1 + a[0], 1 + a[0] + a[1], 8});
        return tets;
    }

    // Creates the high-order nodes of every element for the current order.
    void CreateHighOrderNodes(const std::vector<Tetrahedron>& tets)
    {
        for (const auto& t : tets)
            modeler.CreateHONodes(t.data());
    }

    std::vector<int> NodeList(const Tetrahedron& t)
    {
        std::vector<int> ids;
        modeler.GetTetrahedronNodes(t.data(), ids);
        return ids;
    }

    boost::shared_ptr<Model> model;
    Modeler modeler;
};

inline void ExpectVector(const Vector<double>& actual, double x, double y, double z,
                         double tolerance = 0.0)
{
    ASSERT_EQ(actual.size(), 3u);
    EXPECT_NEAR(actual[0], x, tolerance);
    EXPECT_NEAR(actual[1], y, tolerance);
    EXPECT_NEAR(actual[2], z, tolerance);
}

}  // namespace FieldsTest

#endif
