#ifndef QUENVAR_TESTS_MODELER_BUILDSTARTFIXTURE_H
#define QUENVAR_TESTS_MODELER_BUILDSTARTFIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "core/Core.h"
#include "modeler/Modeler.h"

namespace buildstart_test {

using namespace Morvek;

// Collects standard output while alive.
class CaptureStdout {
public:
    CaptureStdout() : old(std::cout.rdbuf(buffer.rdbuf())) {}
    ~CaptureStdout() { std::cout.rdbuf(old); }
    std::string Text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* old;
};

// A model with its modeler and the reads the tests make of them.
struct Harness {
    Harness() : model(boost::make_shared<Model>()), modeler(model) {}

    // Appends a node and returns its id.
    int Node(double x, double y, double z)
    {
        const int id = static_cast<int>(model->GetNodes().size()) + 1;
        modeler.GenerateNode(id, x, y, z);
        return id;
    }

    // Builds quietly: the console lines are tested on their own.
    void Build()
    {
        CaptureStdout quiet;
        modeler.StartBuild();
    }

    boost::shared_ptr<Morvek::Node> At(int id) { return model->GetNode(id - 1); }

    std::complex<double>& Value(const Variable<std::complex<double> >& v, int id)
    {
        return model->GetSolutionStepValue(v, *At(id));
    }

    // Fixed flags of the x, y, z degrees of freedom.
    std::array<bool, 3> Fixed(int id)
    {
        const auto node = At(id);
        return {node->GetDofX()->IsFixed(), node->GetDofY()->IsFixed(),
                node->GetDofZ()->IsFixed()};
    }

    std::array<double, 3> Frame(int id)
    {
        const auto& frames = modeler.GetWalls().GetLocalFrameNormals();
        const auto found = frames.find(static_cast<unsigned>(id));
        if (found == frames.end())
            return {0.0, 0.0, 0.0};
        return {found->second[0], found->second[1], found->second[2]};
    }

    void Material(int id, double epsilonReal, double sigma = 0.0)
    {
        modeler.SetConstantProperty(id, epsilon_real, epsilonReal);
        modeler.SetConstantProperty(id, ihl_sigma, sigma);
    }

    boost::shared_ptr<Model> model;
    Modeler modeler;
};

struct BuildFixture : ::testing::Test, Harness {};

inline void ExpectVector(const std::array<double, 3>& actual, const std::array<double, 3>& expected,
                         double tolerance = 1e-14)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Runs the call and returns the message of the std::invalid_argument it raises.
template <class F>
std::string InvalidArgumentMessage(F&& call)
{
    try {
        call();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace buildstart_test

#endif
