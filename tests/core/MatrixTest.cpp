/*
 * Checks the dense Matrix: its printed form, its constructors, copying, resizing and both ways of
 * reaching an entry. Printing goes through Morvek's String or a standard stream, and the same text
 * reappears inside error messages, so a change of format also changes those. Access with
 * parentheses counts from the matrix's first indices, whereas square brackets and Entry count from
 * zero. The tests cover real and complex entries.
 */
#include <gtest/gtest.h>

#include <complex>
#include <sstream>
#include <stdexcept>

#include "core/Matrix.h"
#include "core/String.h"

using namespace Morvek;

namespace {

// The four entries differ, so a swapped row and column would show in the tests that use them.
Matrix<double> TwoByTwo()
{
    Vector<Vector<double> > rows;
    rows.push_back(Vector<double>{1.0, 2.0});
    rows.push_back(Vector<double>{3.0, 4.0});
    return Matrix<double>(rows);
}

}  // namespace

TEST(MatrixOutput, HeaderThenOneScientificLinePerRow)
{
    // Exponents have three digits on every platform, and a tab follows each entry, the last of a
    // row included.
    String s;
    s << TwoByTwo();
    EXPECT_EQ(s,
              "Matrix( 2 * 2 ) :\n"
              "1.000000e+000\t2.000000e+000\t\n"
              "3.000000e+000\t4.000000e+000\t\n");
}

TEST(MatrixOutput, SignsZerosAndEmptyMatrix)
{
    Vector<Vector<double> > rows;
    rows.push_back(Vector<double>{-12.5, 0.0, 0.25});
    String s;
    s << Matrix<double>(rows);
    EXPECT_EQ(s, "Matrix( 1 * 3 ) :\n-1.250000e+001\t0.000000e+000\t2.500000e-001\t\n");

    String empty;
    empty << Matrix<double>();
    EXPECT_EQ(empty, "Matrix( 0 * 0 ) :\n");
}

TEST(MatrixOutput, LeavesTheStreamInGeneralNotation)
{
    // If scientific notation stayed set, the number after the matrix would end in an exponent
    // instead of "0.5".
    std::ostringstream os;
    os << TwoByTwo() << 0.5;
    EXPECT_EQ(os.str().substr(os.str().size() - 3), "0.5");
}

TEST(MatrixConstruction, ShapeAndRowConstructors)
{
    // The last two arguments are the first row and column index, not fill values.
    Matrix<double> zero(2, 3, 0, 0);
    EXPECT_EQ(zero.Rows(), 2u);
    EXPECT_EQ(zero.Columns(), 3u);
    EXPECT_EQ(zero[1][2], 0.0);

    Matrix<double> fromNothing{Vector<Vector<double> >()};
    EXPECT_EQ(fromNothing.Rows(), 0u);
    EXPECT_EQ(fromNothing.Columns(), 0u);

    Matrix<double> oneRow(Vector<double>{1.0, 2.0, 3.0});
    EXPECT_EQ(oneRow.Rows(), 1u);
    EXPECT_EQ(oneRow.Columns(), 3u);
    EXPECT_EQ(oneRow(0, 2), 3.0);

    Matrix<std::complex<double> > complexZero(2, 2, 0, 0);
    EXPECT_EQ(complexZero[1][1], std::complex<double>());
}

TEST(MatrixConstruction, RowsOfUnequalLengthAreRejectedWithTheMatrixAsSubject)
{
    // The first row sets the column count to 2 and the second breaks it with 3 entries. The
    // subject in the message is therefore 2 * 2, printed as a header without entry lines.
    Vector<Vector<double> > rows;
    rows.push_back(Vector<double>{1.0, 2.0});
    rows.push_back(Vector<double>{3.0, 4.0, 5.0});
    try {
        Matrix<double> m(rows);
        FAIL() << "no error raised";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "in Matrix( 2 * 2 ) :\n"
                  " Matrix::Matrix(const Vector<Vector<TDataType> >& Other)\n"
                  "with subject    :  Column's number are not equal for all the rows");
    }
}

TEST(MatrixCopy, IsDeep)
{
    Matrix<double> a = TwoByTwo();
    Matrix<double> b = a;
    b(0, 0) = 9.0;
    EXPECT_EQ(a(0, 0), 1.0);
}

TEST(MatrixResize, SameShapeKeepsEntriesOthersKeepOverlap)
{
    Matrix<double> m = TwoByTwo();
    m.Resize(2, 2);
    EXPECT_EQ(m(1, 1), 4.0);

    m.Resize(3, 3);
    EXPECT_EQ(m.Rows(), 3u);
    EXPECT_EQ(m.Columns(), 3u);
    EXPECT_EQ(m(0, 0), 1.0);
    EXPECT_EQ(m(0, 1), 2.0);
    EXPECT_EQ(m(1, 0), 3.0);
    EXPECT_EQ(m(1, 1), 4.0);
    // Growing from 2 * 2 to 3 * 3 adds five entries; summing absolute values keeps positive and
    // negative leftovers from cancelling out.
    double added = 0.0;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            if (r == 2 || c == 2)
                added += std::abs(m(r, c));
    EXPECT_EQ(added, 0.0);

    m.Resize(1, 1);
    // The stored rows and their lengths shrink too, not just the reported shape.
    EXPECT_EQ(m.Data().size(), 1u);
    EXPECT_EQ(m[0].size(), 1u);
    EXPECT_EQ(m(0, 0), 1.0);

    Matrix<std::complex<double> > local;
    local.Resize(6, 6);
    EXPECT_EQ(local[5][5], std::complex<double>());
}

TEST(MatrixIndices, ElementAccessSubtractsTheFirstIndices)
{
    // With first indices 1 and 1, m(2, 2) is the entry at position [1][1], and m(0, 1) falls
    // before the first row. Resizing keeps these indices.
    Matrix<double> m(2, 2, 1, 1);
    m(1, 1) = 5.0;
    m(2, 2) = 7.0;
    EXPECT_EQ(m[0][0], 5.0);
    EXPECT_EQ(m.Entry(1, 1), 7.0);
    EXPECT_THROW(m(0, 1), std::out_of_range);
    m.Resize(3, 3);
    EXPECT_EQ(m.FirstRow(), 1);
    EXPECT_EQ(m.FirstColumn(), 1);
}

TEST(MatrixIndices, ElementAccessOutsideRaisesWithTheMatrixInTheContext)
{
    Matrix<double> m(1, 1);
    try {
        m(1, 0);
        FAIL() << "no error raised";
    } catch (const std::out_of_range& e) {
        const std::string text = e.what();
        // Only the text from the first line feed on is compared, so the wording of the message
        // proper stays open.
        EXPECT_EQ(text.substr(text.find('\n')),
                  "\nwhile executing : Matrix( 1 * 1 ) :\n0.000000e+000\t\n Matrix::operator()");
    }
}

TEST(MatrixIndices, PositionalAccessIsChecked)
{
    Matrix<double> m(2, 2);
    // Square brackets check the row position and Entry also the column position; valid positions
    // here are 0 and 1.
    EXPECT_THROW(m[2], std::out_of_range);
    EXPECT_THROW(m.Entry(0, 2), std::out_of_range);
    Matrix<std::complex<double> > c(1, 1);
    EXPECT_THROW(c.Entry(0, 1), std::out_of_range);
    EXPECT_THROW(c[1], std::out_of_range);
}
