// The result output: the results file it leaves, read back with the test
// reader, and its console lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/make_shared.hpp>

#include "core/Model.h"
#include "core/OutputFiles.h"
#include "core/Variables.h"
#include "postfile/PostWriter.h"
#include "postprocess/QirOutput.h"
#include "tests/SystemSupport.h"
#include "tests/postfile/PostReader.h"

using namespace Morvek;

namespace {

// Matrix variable of the tests' own. Rows of three to six columns are stored under it to reach
// each layout of a Matrix result.
const Variable<Matrix<double> > stress("stress", 9001);

// Two tetrahedra (1 2 3 4) and (2 3 4 5) sharing the face 2 3 4.
boost::shared_ptr<Model> TwoTetrahedra()
{
    auto model = boost::make_shared<Model>();
    const double xyz[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    // Ids run from 1 while GetNode counts from 0, so GetNode(4) is node 5. Only nodes are added
    // here; a test that wants a mesh passes the connectivity to the output itself.
    for (int i = 0; i < 5; ++i)
        model->AddNode(boost::make_shared<Node>(i + 1, xyz[i][0], xyz[i][1], xyz[i][2]));
    return model;
}

// The vector gets exactly the length of the list, so a test can store fewer or more than three
// components.
Vector<double> Values(std::initializer_list<double> values)
{
    Vector<double> v;
    v.assign(values);
    return v;
}

// The values go into the last stored row, and firstRow is the index of the first one. Row({7, 8,
// 9}, -1, 2) therefore has rows -1 and 0 with the values in row 0, while Row({1, 2, 3}, 1) has row
// 1 only. Entry is addressed by stored position, not by these indices.
Matrix<double> Row(std::initializer_list<double> values, int firstRow = 0, int rows = 1)
{
    Matrix<double> m(rows, static_cast<int>(values.size()), firstRow, 0);
    unsigned c = 0;
    for (double value : values)
        m.Entry(static_cast<unsigned>(rows - 1), c++) = value;
    return m;
}

// Rows read back are compared with ==, and they hold float precision. Each expected value is
// rounded to float and widened again, since a double such as 1e-3 would not equal its float.
std::vector<double> Floats(std::initializer_list<double> values)
{
    std::vector<double> v;
    for (double value : values)
        v.push_back(static_cast<float>(value));
    return v;
}

// The noted partial files and the open results file outlive a single test. Dropping the first
// before a test and closing the second after it keeps one test from renaming or blocking the file
// of another.
class ResultOutput : public ::testing::Test {
protected:
    void SetUp() override { ForgetPartialFiles(); }
    void TearDown() override { CloseResultFile(); }
};

}  // namespace

TEST_F(ResultOutput, TwoTetrahedraWithVectorScalarAndMatrixResults)
{
    auto model = TwoTetrahedra();
    Model& m = *model;
    m.GetSolutionStepValue(E, *m.GetNode(0)) = Values({3, 4, 0});
    m.GetSolutionStepValue(E, *m.GetNode(1)) = Values({1, 2});           // z missing
    m.GetSolutionStepValue(E, *m.GetNode(2)) = Values({1, 2, 2, 7, 8});  // extra entries
    m.GetSolutionStepValue(E, *m.GetNode(3)) = Values({-0.5, 0.25, 1e-3});
    // node 5 has no value of E
    for (int i = 0; i < 5; ++i)
        m.GetSolutionStepValue(Joule_heating, *m.GetNode(i)) = 0.125 * i;
    // The three-column row is read back as 1 2 0 3 0 0: its third value moves to the fourth place
    // and the third is filled with 0.
    m.GetSolutionStepValue(stress, *m.GetNode(0)) = Row({1, 2, 3});              // 2D
    m.GetSolutionStepValue(stress, *m.GetNode(1)) = Row({1, 2, 3, 4});           // plain
    m.GetSolutionStepValue(stress, *m.GetNode(2)) = Row({1, 2, 3, 4, 5, 6});     // 3D
    m.GetSolutionStepValue(stress, *m.GetNode(3)) = Row({1, 2, 3, 4, 5});        // no row
    // node 5 has no matrix: no row

    testing::internal::CaptureStdout();
    {
        QirOutput output(model, "two");
        Output& out = output;
        out.PrintResultMesh(1);
        // Four node ids followed by the material number, which is read back as 1 here and as 2 for
        // the second element.
        int first[5] = {1, 2, 3, 4, 1};
        int second[5] = {2, 3, 4, 5, 2};
        out.WriteElement(1, first);
        out.WriteElement(2, second);
        out.EndResultMesh();
        out.Print(E);
        out.Print(Joule_heating);
        out.Print(stress);
        out.PrintOnGaussPoints(Joule_heating, "G");  // writes nothing
        out.Close();
    }
    // Up to this call the file is named two.velmor.res.partial. The rename applies to files that
    // were closed through Close, so it has to come after it and before the read by final name.
    CommitPartialFiles();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Printing result mesh...\n"
              "Result mesh printed.\n"
              "\n"
              "print vector E\n"
              "print double Joule_heating\n"
              "print matrix stress\n");

    const postreader::Contents c = postreader::ReadPostFile("two.velmor.res", POST_BINARY);
    ASSERT_EQ(c.meshes.size(), 1u);
    const postreader::Mesh& mesh = c.meshes[0];
    EXPECT_EQ(mesh.name, "HOMesh");
    EXPECT_EQ(mesh.dimension, 3);
    EXPECT_EQ(mesh.elementType, "Tetrahedra");
    EXPECT_EQ(mesh.nodesPerElement, 4);
    ASSERT_EQ(mesh.coordinates.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const Node& node = *m.GetNode(i);
        EXPECT_EQ(mesh.coordinates[i].id, node.Id);
        // Exact comparison works because the coordinates are 0 or 1, which float and double both
        // hold exactly.
        EXPECT_EQ(mesh.coordinates[i].x, node[0]);
        EXPECT_EQ(mesh.coordinates[i].y, node[1]);
        EXPECT_EQ(mesh.coordinates[i].z, node[2]);
    }
    ASSERT_EQ(mesh.elements.size(), 2u);
    EXPECT_EQ(mesh.elements[0].nodes, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(mesh.elements[0].material, 1);
    EXPECT_EQ(mesh.elements[1].id, 2);
    EXPECT_EQ(mesh.elements[1].nodes, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(mesh.elements[1].material, 2);

    ASSERT_EQ(c.results.size(), 3u);
    const postreader::Result& e = c.results[0];
    EXPECT_EQ(e.name, "E");
    EXPECT_EQ(e.analysis, "QUENVAR");
    EXPECT_EQ(e.step, 0);
    EXPECT_EQ(e.type, "Vector");
    EXPECT_EQ(e.location, "OnNodes");
    ASSERT_EQ(e.rows.size(), 5u);
    // The fourth value is the length of the vector: (3, 4, 0) gives 5.
    EXPECT_EQ(e.rows[0].values, Floats({3, 4, 0, 5}));
    // A missing z counts as 0, also in the length: sqrt(1 + 4) = sqrt(5).
    EXPECT_EQ(e.rows[1].values, Floats({1, 2, 0, std::sqrt(5.0)}));
    // Entries past the third are left out of both the row and the length: sqrt(1 + 4 + 4) = 3,
    // with 7 and 8 ignored.
    EXPECT_EQ(e.rows[2].values, Floats({1, 2, 2, 3}));
    EXPECT_EQ(e.rows[3].values, Floats({-0.5, 0.25, 1e-3, std::sqrt(0.3125 + 1e-6)}));
    // A node without a vector still gets a row, filled with zeros. A node without a matrix gets no
    // row at all, as the count for stress below shows.
    EXPECT_EQ(e.rows[4].id, 5);
    EXPECT_EQ(e.rows[4].values, Floats({0, 0, 0, 0}));

    const postreader::Result& s = c.results[1];
    EXPECT_EQ(s.name, "Joule_heating");
    EXPECT_EQ(s.type, "Scalar");
    ASSERT_EQ(s.rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s.rows[i].id, i + 1);
        EXPECT_EQ(s.rows[i].values, Floats({0.125 * i}));
    }

    const postreader::Result& t = c.results[2];
    EXPECT_EQ(t.name, "stress");
    EXPECT_EQ(t.type, "Matrix");
    // Node 4, whose row has five columns, and node 5, which has no matrix, are skipped, so the
    // rows have to be matched by id and not by node position.
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0].id, 1);
    EXPECT_EQ(t.rows[0].values, Floats({1, 2, 0, 3, 0, 0}));
    EXPECT_EQ(t.rows[1].id, 2);
    // With four columns the last two values change places: 1 2 3 4 is written as 1 2 4 3 and
    // padded with two zeros. Six columns keep their order.
    EXPECT_EQ(t.rows[1].values, Floats({1, 2, 4, 3, 0, 0}));
    EXPECT_EQ(t.rows[2].id, 3);
    EXPECT_EQ(t.rows[2].values, Floats({1, 2, 3, 4, 5, 6}));
}

// Row 0 is read through the matrix's own first indices: a matrix whose rows
// start at 1 has none and gets no row; one whose rows start at -1 gives its
// second stored row.
TEST_F(ResultOutput, MatrixRowZeroThroughFirstIndices)
{
    auto model = TwoTetrahedra();
    Model& m = *model;
    m.GetSolutionStepValue(stress, *m.GetNode(0)) = Row({1, 2, 3}, 1);
    m.GetSolutionStepValue(stress, *m.GetNode(1)) = Row({7, 8, 9}, -1, 2);
    // Three columns but no rows, so there is no row 0 to read and the node is skipped like node 1.
    m.GetSolutionStepValue(stress, *m.GetNode(2)) = Matrix<double>(0, 3);
    {
        QirOutput output(model, "offsets");
        testing::internal::CaptureStdout();
        output.Print(stress);
        testing::internal::GetCapturedStdout();
        output.Close();
    }
    CommitPartialFiles();
    const postreader::Contents c = postreader::ReadPostFile("offsets.velmor.res", POST_BINARY);
    ASSERT_EQ(c.results.size(), 1u);
    ASSERT_EQ(c.results[0].rows.size(), 1u);
    EXPECT_EQ(c.results[0].rows[0].id, 2);
    EXPECT_EQ(c.results[0].rows[0].values, Floats({7, 8, 0, 9, 0, 0}));
}

TEST_F(ResultOutput, StepsFollowTheModelTime)
{
    struct Case {
        double time;
        const char* line;
        double step;
    };
    // The console line depends on the time and on its change since the last SetTime. At 0.25 both
    // are 0.25, which marks the first step and gives the "(t)" line; at 0.5 the change is still
    // 0.25 and nothing is printed.
    const Case cases[] = {
        {0, "print double Joule_heating\n", 0},
        {0.25, "printing double Joule_heating(t)...\n", 0.25},
        {0.5, "", 0.5},
    };
    auto model = TwoTetrahedra();
    {
        QirOutput output(model, "steps");
        for (const Case& c : cases) {
            // The result takes the model time at the moment of Print, so the time has to be set
            // first.
            model->SetTime(c.time);
            testing::internal::CaptureStdout();
            output.Print(Joule_heating);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.time;
        }
        model->SetTime(0.75);
        model->SetTime(0.75);  // delta 0: no line either
        testing::internal::CaptureStdout();
        output.Print(E);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        model->SetTime(1.0);
        model->SetTime(2.0);  // time 2, delta 1: not the first step
        testing::internal::CaptureStdout();
        output.Print(stress);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        output.Close();
    }
    CommitPartialFiles();
    const postreader::Contents c = postreader::ReadPostFile("steps.velmor.res", POST_BINARY);
    // Five Print calls give five results, although no node holds a value of E or stress: a result
    // is written even when it has no values to show.
    ASSERT_EQ(c.results.size(), 5u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.results[i].step, cases[i].step);
    // The times are sums of powers of two, so they come back without rounding and can be compared
    // exactly.
    EXPECT_EQ(c.results[3].step, 0.75);
    EXPECT_EQ(c.results[4].step, 2.0);
}

TEST_F(ResultOutput, ModelWithoutNodes)
{
    auto model = boost::make_shared<Model>();
    testing::internal::CaptureStdout();
    {
        QirOutput output(model, "empty");
        // Argument 2 gives tetrahedra of ten nodes, where 1 gives four.
        output.PrintResultMesh(2);
        output.EndResultMesh();
        output.Print(Joule_heating);
        output.Print(E);
        output.Close();
    }
    testing::internal::GetCapturedStdout();
    CommitPartialFiles();
    const postreader::Contents c = postreader::ReadPostFile("empty.velmor.res", POST_BINARY);
    ASSERT_EQ(c.meshes.size(), 1u);
    EXPECT_EQ(c.meshes[0].nodesPerElement, 10);
    EXPECT_TRUE(c.meshes[0].coordinates.empty());
    ASSERT_EQ(c.results.size(), 2u);
    // Without nodes the results are still present in the file, each with an empty list of rows.
    EXPECT_TRUE(c.results[0].rows.empty());
    EXPECT_TRUE(c.results[1].rows.empty());
}

TEST_F(ResultOutput, OpenFailuresRaiseRuntimeErrors)
{
    auto model = TwoTetrahedra();
    try {
        QirOutput output(model, "no_such_dir/x");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The message carries the partial name between slashes and ends with the system's reason
        // for the failure.
        EXPECT_STREQ(error.what(), "error opening results file:/no_such_dir/x.velmor.res.partial/: No such file or directory");
    }
    {
        QirOutput first(model, "first");
        try {
            // The writer holds one file at a time. The refusal comes while the first file is open,
            // so the message ends without a system reason.
            QirOutput second(model, "second");
            FAIL() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "error opening results file:/second.velmor.res.partial/");
        }
        // An output without a file of its own leaves the open file alone.
        { QirOutput fileless(model); }
        testing::internal::CaptureStdout();
        // Printing after the refused second output shows that the first file is still open and
        // still receives results.
        first.Print(Joule_heating);
        testing::internal::GetCapturedStdout();
    }
    // A result of 1 means that there was no open file left to close.
    EXPECT_EQ(CloseResultFile(), 1);  // closed by the first output
    // Released without Close: the file keeps its partial name.
    EXPECT_EQ(postreader::ReadPostFile("first.velmor.res.partial", POST_BINARY).results.size(), 1u);
    QirOutput again(model, "again");  // the writer takes a new file afterwards
}

// An output released while an error unwinds leaves a closed, readable file
// with the results printed before the error, under its partial name.
TEST_F(ResultOutput, FileIsClosedWhenAnErrorUnwinds)
{
    auto model = TwoTetrahedra();
    testing::internal::CaptureStdout();
    try {
        // The output lives inside the try block, so unwinding releases its last owner before the
        // handler runs, and the file is already closed when it is checked below.
        auto output = boost::make_shared<QirOutput>(model, "unwound");
        output->Print(Joule_heating);
        throw std::logic_error("a later statement fails");
    } catch (const std::logic_error&) {
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(CloseResultFile(), 1);
    EXPECT_FALSE(std::ifstream("unwound.velmor.res").good());
    const postreader::Contents c =
        postreader::ReadPostFile("unwound.velmor.res.partial", POST_BINARY);
    ASSERT_EQ(c.results.size(), 1u);
    EXPECT_EQ(c.results[0].rows.size(), 5u);
}

// A results file that the disk refuses is named on the error stream when
// the output is released without Close, and raised by Close (and then not
// named again at the release). The full disk is a file size limit of the
// process, so each case runs as a death test.
TEST_F(ResultOutput, FailedCloseIsReported)
{
    // In this style each death test starts the test program again and runs this test in the child
    // up to its own statement, instead of going on from a forked copy.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto model = TwoTetrahedra();
    EXPECT_EXIT(
        {
            testsupport::OnFullDisk([&] {
                // The output is local to the lambda, so it is released while the size limit still
                // holds. The process then exits with 0: a failure at the release is printed and
                // does not end the program.
                QirOutput output(model, "full");
                output.Print(Joule_heating);
            });
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^error: results file not written completely: /full\\.velmor\\.res\\.partial/\n$");
    EXPECT_EXIT(
        {
            testsupport::OnFullDisk([&] {
                // The pattern covers the whole error stream from ^ to $, so a second message at
                // the release, after Close has already raised the error, would make the test fail.
                QirOutput output(model, "fuller");
                output.Print(Joule_heating);
                try {
                    output.Close();
                } catch (const std::runtime_error& error) {
                    std::cerr << error.what() << std::endl;
                }
            });
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^error writing results file \"fuller\\.velmor\\.res\\.partial\": File too large \\(the file size "
        "limit of the process, 0 bytes, was reached: see ulimit -f\\)\n$");
    // The children have their own memory and their closes failed, so this call finds nothing to
    // rename in the parent.
    CommitPartialFiles();  // nothing was noted
    EXPECT_FALSE(std::ifstream("fuller.velmor.res").good());
}
