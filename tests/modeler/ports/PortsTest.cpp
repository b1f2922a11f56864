#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Variables.h"
#include "modeler/ports/Ports.h"
#include "tests/modeler/SolveTestSupport.h"

using namespace Morvek;

namespace {

const double kPi = 3.141592653589793;

// A waveguide port of width a along x and height b along y on the face
// z = 0, meshed as two triangles, and the ports part over the same model.
struct PortsTest : ModelerSolveFixture, ::testing::Test {
    PortsTest() : ports(*model, settings, warnings)
    {
        Node(1, 0.0, 0.0, 0.0);
        Node(2, a, 0.0, 0.0);
        Node(3, a, b, 0.0);
        Node(4, 0.0, b, 0.0);
    }

    void VectorProperty(int id, const Variable<Vector<double> >& variable, Vector<double> values)
    {
        model->GetProperties(id)->SetValue(
            variable, boost::shared_ptr<PropertyFunction<Vector<double> > >(
                          boost::make_shared<ConstantProperty<Vector<double> > >(values)));
    }

    // Property id `id` describes waveguide port `port` at the frequency.
    void WaveguidePortProperties(int id, double port, double omega)
    {
        modeler.SetConstantProperty(id, w, omega);
        VectorProperty(id, cIBC, {port, 0.0});
        VectorProperty(id, cIBC2o, {0.0, 0.0});
        VectorProperty(id, cNF, {0.0, b, 0.0, a, 0.0, 0.0});
    }

    Ports::NodeList Geometry(const int ids[3]) const
    {
        return {model->GetNode(ids[0] - 1), model->GetNode(ids[1] - 1), model->GetNode(ids[2] - 1)};
    }

    // The message of the error that the call raises; empty where it raises none.
    template <class Call>
    static std::string ErrorOf(Call call)
    {
        try {
            call();
        } catch (const std::invalid_argument& error) {
            return error.what();
        }
        return std::string();
    }

    const double a = 0.02;  // TE10 cut-off 7.49 GHz, TE20 14.99 GHz
    const double b = 0.01;
    RunSettings settings;
    Warnings warnings;
    Ports ports;
    const int lower[4] = {1, 2, 3, 0};
    const int upper[4] = {1, 3, 4, 0};
};

}  // namespace

TEST_F(PortsTest, AFaceBelongsToOnePortOnceAndProjectionFacesAreTheirOwn)
{
    ports.AddPortFace("RWP", lower, 1, 1.0, false);
    // The same face written in another order is the same face.
    const int turned[4] = {3, 1, 2, 0};
    EXPECT_NE(ErrorOf([&] { ports.AddPortFace("RWP", turned, 1, 1.0, false); })
                  .find("RWP: the face of nodes 3, 1, 2 is given twice for port 1"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { ports.AddPortFace("RWP", lower, 2, 2.0, false); })
                  .find("is given for port 1 and for port 2 (property 2); a face belongs to one port"),
              std::string::npos);
    // A port's projection faces may be its port faces too.
    EXPECT_EQ(ErrorOf([&] { ports.AddPortFace("PRWP", lower, 1, 1.0, true); }), "");
    ports.AddPortFace("RWP", upper, 1, 1.0, false);
    EXPECT_EQ(ports.PortFaces(false).size(), 2u);
    EXPECT_EQ(ports.PortFaces(true).size(), 1u);
    EXPECT_EQ(ports.PortFaces(false).at({{1, 3, 4}}), 1.0);
}

TEST_F(PortsTest, TwoPropertySetsShareAPortNumberOnlyWhenTheyDescribeOnePort)
{
    const double omega = 2.0 * kPi * 1.0e10;
    WaveguidePortProperties(1, 1.0, omega);
    WaveguidePortProperties(2, 1.0, omega);  // the same port again
    WaveguidePortProperties(3, 1.0, omega);
    VectorProperty(3, cNF, {0.0, b, 0.0, 2.0 * a, 0.0, 0.0});  // a wider guide
    EXPECT_FALSE(ports.KnowsPort(1.0));
    ports.NotePort("RWP", 1, *model->GetProperties(1), 1.0);
    EXPECT_TRUE(ports.KnowsPort(1.0));
    EXPECT_EQ(ErrorOf([&] { ports.NotePort("RWP", 2, *model->GetProperties(2), 1.0); }), "");
    EXPECT_NE(ErrorOf([&] { ports.NotePort("RWP", 3, *model->GetProperties(3), 1.0); })
                  .find("property 1 and property 3 describe two different ports with the same number 1"),
              std::string::npos);
    ports.NotePort("RWP", 3, *model->GetProperties(3), 2.0);
    EXPECT_EQ(ports.PortNumbers(), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(ports.GetPorts().at(1.0).propertyId, 1);
}

TEST_F(PortsTest, EnergyMayLeaveBelowTheCutOffAndAboveTheNextModes)
{
    // The TE10 mode propagates between 7.49 GHz and the TE20 cut-off at
    // 14.99 GHz; outside, energy leaves other than through the port's mode.
    const struct {
        double hertz;
        bool lossAllowed;
        const char* warning;
    } cases[] = {{5.0e9, true, ""},
                 {1.0e10, false, ""},
                 {2.0e10, true, "is above the cut-off of its TE20 mode"}};
    for (const auto& c : cases) {
        Warnings fresh;
        RunSettings at;
        at.angularFrequency = 2.0 * kPi * c.hertz;
        Ports part(*model, at, fresh);
        WaveguidePortProperties(1, 1.0, at.angularFrequency);
        testing::internal::CaptureStderr();
        const bool loss = part.CheckPortMode("RWP", lower, 1, Geometry(lower), *model->GetProperties(1), 1.0, false);
        part.CheckPortMode("RWP", upper, 1, Geometry(upper), *model->GetProperties(1), 1.0, false);
        const std::string warned = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loss, c.lossAllowed) << c.hertz;
        if (*c.warning)
            EXPECT_NE(warned.find(c.warning), std::string::npos) << warned;
        else
            EXPECT_EQ(warned, "") << c.hertz;
        // The mean density of sin^2(pi x / a) over the whole section is 1/2.
        const Ports::ModeCover& cover = part.ModeCovers(false).at(1.0);
        EXPECT_NEAR(cover.area, a * b, 1e-15);
        EXPECT_NEAR(cover.density / cover.area, 0.5, 1e-3);
        EXPECT_FALSE(cover.Vanishes());
        EXPECT_TRUE(part.ModeCovers(true).empty());
    }
}

TEST_F(PortsTest, AStepEndForgetsThePortsOfTheStep)
{
    const double omega = 2.0 * kPi * 1.0e10;
    settings.angularFrequency = omega;
    WaveguidePortProperties(1, 1.0, omega);
    const Properties& properties = *model->GetProperties(1);
    for (const int* face : {lower, upper}) {
        ports.AddPortFace("RWP", face, 1, 1.0, false);
        ports.NotePort("RWP", 1, properties, 1.0);
        ports.CheckPortFaceSection("RWP", face, 1, properties, 1.0, false);
        ports.CheckPortMode("RWP", face, 1, Geometry(face), properties, 1.0, false);
    }
    ports.GetCoaxialLines().Line(3.0).faces = 1;
    ASSERT_EQ(ports.Sections(false).size(), 1u);
    EXPECT_NEAR(ports.Sections(false).at(1.0).area, a * b, 1e-15);
    ports.ClearStep();
    EXPECT_TRUE(ports.PortFaces(false).empty());
    EXPECT_TRUE(ports.GetPorts().empty());
    EXPECT_TRUE(ports.ModeCovers(false).empty());
    EXPECT_TRUE(ports.Sections(false).empty());
    EXPECT_TRUE(ports.GetCoaxialLines().Lines().empty());
    // The same faces are new to the next step.
    EXPECT_EQ(ErrorOf([&] { ports.AddPortFace("RWP", lower, 1, 1.0, false); }), "");
}

TEST_F(PortsTest, AFaceThatSpansNoAreaIsNoPortFace)
{
    Node(5, 2.0 * a, 0.0, 0.0);  // on the line of nodes 1 and 2
    const int flat[4] = {1, 2, 5, 0};
    EXPECT_NE(ErrorOf([&] { ports.RequirePortFaceArea(flat, "COP"); }).find("cannot be part of a port"),
              std::string::npos);
    EXPECT_EQ(ErrorOf([&] { ports.RequirePortFaceArea(lower, "COP"); }), "");
}
