// The batch of volume elements: the system matrix it assembles on several
// threads against the elements assembled one by one on one thread, entry
// for entry and in the same order, and what it does with a failing element.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Variables.h"
#include "tests/modeler/AssemblyAccess.h"
#include "tests/modeler/GridTetrahedra.h"

using namespace Morvek;

namespace {

const double kOmega = 2.0 * 3.141592653589793 * 3.0e9;

// A grid of 10 x 10 x 12 boxes at order 2 (33,075 equations, four threads
// of eight), two materials and one without permittivity, local frames on
// some nodes and singular nodes, which leave the divergence term out of
// their elements.
struct GridBuild {
    explicit GridBuild(const char* threads) : model(boost::make_shared<Model>()), modeler(model), access(modeler)
    {
        modeler.SetFrequency(kOmega);
        modeler.SetOption("2nd");
        modeler.SetOption(threads);
        gridmesh::AddGrid(*model, modeler, {10, 10, 12}, gridmesh::Uniform, 0.1, {0.0, 0.0, 0.0}, 1, elements);
        for (std::size_t e = 0; e < elements.size(); ++e) {
            int vertices[4] = {elements[e][0], elements[e][1], elements[e][2], elements[e][3]};
            modeler.CreateHONodes(vertices);
            if (e % 7 == 3)
                elements[e][4] = 2;
        }
        modeler.SetConstantProperty(1, epsilon_real, 1.0);
        modeler.SetConstantProperty(1, mu_real, 1.0);
        modeler.SetConstantProperty(2, epsilon_real, 4.0);
        modeler.SetConstantProperty(2, epsilon_imag, 0.3);
        modeler.SetConstantProperty(2, mu_real, 1.5);
        modeler.SetConstantProperty(3, mu_real, 1.0);
        for (unsigned id = 5; id < model->GetNodes().size(); id += 97) {
            Vector<double> normal;
            normal.assign({0.0, 0.6, 0.8});
            access.Frames()[id] = normal;
        }
        for (int id = 11; id < 1500; id += 131)
            access.SingularNodes()[id] = 3.0;
        modeler.NumberEquations();
    }

    // The elements [0, count) one by one.
    void OneByOne(std::size_t count)
    {
        for (std::size_t e = 0; e < count; ++e) {
            int vertices[4] = {elements[e][0], elements[e][1], elements[e][2], elements[e][3]};
            modeler.GenerateVolumeElement(vertices, elements[e][4]);
        }
    }

    // Every element through the batch as the VE statements queue them, the
    // batch assembled whenever it is full and at the end; the first failing
    // element's line, or 0.
    int Batched()
    {
        int failedLine = 0;
        const VolumeElementBatch::Raise raise = [&failedLine](const VolumeElementSource& source,
                                                              std::exception_ptr) { failedLine = source.line; };
        try {
            for (std::size_t e = 0; e < elements.size(); ++e) {
                VolumeElementSource source;
                source.line = static_cast<int>(e) + 1;
                int vertices[4] = {elements[e][0], elements[e][1], elements[e][2], elements[e][3]};
                modeler.QueueVolumeElement(vertices, elements[e][4], source);
                if (modeler.VolumeElementBatchFull())
                    modeler.FlushVolumeElements(raise, true);
            }
            modeler.FlushVolumeElements(raise, false);
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("the permittivity is zero or missing"), std::string::npos)
                << error.what();
        }
        EXPECT_FALSE(modeler.VolumeElementsQueued());
        return failedLine;
    }

    boost::shared_ptr<Model> model;
    Modeler modeler;
    ModelerAssemblyTestAccess access;
    std::vector<gridmesh::Element> elements;
};

// The packed form of both matrices, entry for entry in stored order.
void ExpectSameMatrix(const Modeler& a, const Modeler& b)
{
    typedef CSRMatrix<std::complex<double> >::Packed Packed;
    const Packed p = a.GetAssembly().SystemMatrix().GetPacked();
    const Packed q = b.GetAssembly().SystemMatrix().GetPacked();
    ASSERT_EQ(p.rows, q.rows);
    ASSERT_EQ(std::memcmp(p.start, q.start, (p.rows + 1) * sizeof(std::size_t)), 0);
    const std::size_t entries = p.start[p.rows];
    ASSERT_GT(entries, 0u);
    EXPECT_EQ(std::memcmp(p.columns, q.columns, entries * sizeof(std::uint32_t)), 0);
    EXPECT_EQ(std::memcmp(p.values, q.values, entries * sizeof(std::complex<double>)), 0);
}

TEST(VolumeElementBatch, AssemblesTheMatrixOfTheElementsOneByOne)
{
    GridBuild serial("1pr");
    ASSERT_GT(serial.modeler.GetFreeEquationCount(), 4 * 8192);
    serial.OneByOne(serial.elements.size());
    GridBuild batched("8pr");
    EXPECT_EQ(batched.Batched(), 0);
    ExpectSameMatrix(serial.modeler, batched.modeler);
}

// A failing element in the second batch: the elements before it are
// assembled, none after it, and the error is raised with its statement.
TEST(VolumeElementBatch, FailingElementEndsTheBatchAfterTheElementsBeforeIt)
{
    const std::size_t failing = 5003;
    GridBuild batched("8pr");
    batched.elements[failing][4] = 3;
    EXPECT_EQ(batched.Batched(), static_cast<int>(failing) + 1);
    GridBuild serial("1pr");
    serial.OneByOne(failing);
    ExpectSameMatrix(serial.modeler, batched.modeler);
}

}  // namespace
