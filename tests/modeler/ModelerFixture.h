#ifndef QUENVAR_TESTS_MODELER_MODELERFIXTURE_H
#define QUENVAR_TESTS_MODELER_MODELERFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/Core.h"
#include "modeler/Modeler.h"

// A model and its modeler, with helpers to make nodes.
struct ModelerFixture : ::testing::Test {
    ModelerFixture() : model(boost::make_shared<Morvek::Model>()), modeler(model) {}

    // Nodes 1 .. count on the x axis.
    void Nodes(int count)
    {
        for (int id = 1; id <= count; ++id)
            modeler.GenerateNode(id, id, 0.0, 0.0);
    }

    // Appends a node at the point and returns its id.
    int AddNode(const std::array<double, 3>& p)
    {
        const int id = static_cast<int>(model->GetNodes().size()) + 1;
        modeler.GenerateNode(id, p[0], p[1], p[2]);
        return id;
    }

    // The reference tetrahedron as nodes 1 to 4 of an empty model.
    void UnitTetrahedron()
    {
        AddNode({0, 0, 0});
        AddNode({1, 0, 0});
        AddNode({0, 1, 0});
        AddNode({0, 0, 1});
    }

    std::array<double, 3> Position(int id) const
    {
        const auto& node = *model->GetNode(id - 1);
        return {node[0], node[1], node[2]};
    }

    Morvek::Modeler::NodeList NodeList(const std::vector<int>& ids) const
    {
        Morvek::Modeler::NodeList nodes;
        for (int id : ids)
            nodes.push_back(model->GetNode(id - 1));
        return nodes;
    }

    int NodeCount() const { return static_cast<int>(model->GetNodes().size()); }

    boost::shared_ptr<Morvek::Model> model;
    Morvek::Modeler modeler;
};

#endif
