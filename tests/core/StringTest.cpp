/*
 * Pins down the text that numbers, strings and matrices leave in a String, and how Vector builds,
 * shares and frees its storage. Most string tests append to or assign a String and compare the
 * whole text, so a stray digit, separator or leftover format fails. Exponents are expected with at
 * least three digits, whatever the platform's own streams print.
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <sstream>

#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector.h"

using namespace Morvek;

namespace {

// Starts from given text, so a test also sees that appending keeps what was there.
template <class T>
String Appended(const char* start, const T& value)
{
    String s(start);
    s << value;
    return s;
}

}  // namespace

TEST(StringAppend, FormatsIntegersInDecimal)
{
    EXPECT_EQ(Appended("", 3), "3");
    EXPECT_EQ(Appended("", -12), "-12");
    EXPECT_EQ(Appended("", 0), "0");
    EXPECT_EQ(Appended("line ", -7), "line -7");
    EXPECT_EQ(Appended("id ", 1234567), "id 1234567");
}

TEST(StringAppend, FormatsDoublesWithSixDigitsAndThreeExponentDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // Plain notation holds while the decimal exponent, after rounding to six digits, lies from -4
    // to 5. So 123456 stays plain, 1234567 becomes 1.23457e+006, and 999999.5 rounds up to 1e+006;
    // 0.0001 stays plain but 0.00001 does not.
    const Case cases[] = {
        {1.0, "1"},
        {12.0, "12"},
        {0.5, "0.5"},
        {0.25, "0.25"},
        {1.0 / 3.0, "0.333333"},
        {2.0 / 3.0, "0.666667"},
        {0.0001, "0.0001"},
        {123456.0, "123456"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {1234567.0, "1.23457e+006"},
        {0.00001, "1e-005"},
        {999999.5, "1e+006"},
        {-2.5e-10, "-2.5e-010"},
        {1e100, "1e+100"},
        {1.5e-300, "1.5e-300"},
        {6.283185307179586, "6.28319"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Appended("", c.value), c.text) << "value " << c.value;
}

TEST(StringAppend, BuildsGraphFileNamesFromWholeAndFractionalNumbers)
{
    String s11("S1");
    // A whole double gets no decimal point, so "S1" and 1.0 join to "S11".
    s11 << 1.0 << ".dat";
    EXPECT_EQ(s11, "S11.dat");
    String v3("V");
    v3 << 3.0 << ".dat";
    EXPECT_EQ(v3, "V3.dat");
    String surf("Surf");
    surf << 2.5 << ".dat";
    EXPECT_EQ(surf, "Surf2.5.dat");
    EXPECT_EQ(Appended("V", 2.0), "V2");
    EXPECT_EQ(Appended("V", 0.25), "V0.25");
    EXPECT_EQ(Appended("V", 1234567.0), "V1.23457e+006");
}

TEST(StringAppend, TextAppendsAndSelfAppend)
{
    String s;
    s << "in " << String("") << " " << "Model::GetElement(int ElementId)";
    EXPECT_EQ(s, "in  Model::GetElement(int ElementId)");

    String twice("ab");
    // Source and target are the same object; the append must take the two original characters
    // once, giving four.
    twice << twice;
    EXPECT_EQ(twice, "abab");
}

TEST(StringAppend, MatrixScientificFormatDoesNotCarryOver)
{
    Matrix<double> m(1, 1);
    m(0, 0) = 0.5;
    String s;
    // The matrix entry prints in scientific form, while the 0.5 after it must be back in the
    // default form.
    s << m << 0.5;
    EXPECT_EQ(s, "Matrix( 1 * 1 ) :\n5.000000e-001\t\n0.5");
}

TEST(StringAssign, ReplacesTheWholeContent)
{
    String s("previous");
    s = "";
    EXPECT_TRUE(s.empty());
    s = "x";
    // Starting from "x" tells replacing from appending. A plain std::string would take the number
    // as a single character code.
    s = 2.0;
    EXPECT_EQ(s, "2");
    s = 1234567.0;
    EXPECT_EQ(s, "1.23457e+006");
    s = -3;
    EXPECT_EQ(s, "-3");
    String other("other");
    s = other;
    EXPECT_EQ(s, "other");
}

TEST(StringOutput, PlainStreamsPrintTheText)
{
    std::ostringstream os;
    os << String("abc");
    EXPECT_EQ(os.str(), "abc");
}

TEST(WriteNumber, KeepsStreamFlagsAndWidensTheExponent)
{
    std::ostringstream os;
    os.setf(std::ios_base::scientific, std::ios_base::floatfield);
    os.precision(3);
    WriteNumber(os, -12.5);
    // The stream's own precision of 3 and scientific flag are kept; only the exponent grows, from
    // e+01 to e+001.
    EXPECT_EQ(os.str(), "-1.250e+001");
}

TEST(VectorRelease, EmptiesAndGivesTheStorageBack)
{
    Vector<double> v(100, 1.0);
    v.Release();
    EXPECT_EQ(v.size(), 0u);
    // Clearing alone would leave the capacity; it must be zero too, and the vector must still
    // accept new elements.
    EXPECT_EQ(v.capacity(), 0u);
    v.push_back(2.0);
    EXPECT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], 2.0);
}

TEST(VectorOfSharedPointers, GivesUpOneReferencePerElement)
{
    auto shared = boost::make_shared<int>(5);
    {
        Vector<boost::shared_ptr<int> > v;
        v.push_back(shared);
        v.push_back(shared);
        // One reference is held by shared and two by the elements; leaving the block must drop
        // exactly those two.
        EXPECT_EQ(shared.use_count(), 3);
    }
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(*shared, 5);
}

TEST(VectorConstruction, FromAndToStandardVectors)
{
    std::vector<int> standard{1, 2, 3};
    Vector<int> v(standard);
    EXPECT_EQ(v.size(), 3u);
    Vector<int> w;
    w = standard;
    EXPECT_EQ(w, v);
    // Two equal integer types must mean count and value, giving three sevens, not a pair of
    // iterators.
    Vector<int> filled(3, 7);
    EXPECT_EQ(filled, (Vector<int>{7, 7, 7}));
}
