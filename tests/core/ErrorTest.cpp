/*
 * Pins down the exact text and the dynamic type of errors built by ErrorWithSubject and
 * RethrowWithContext and of those that leave Guarded. The first two are called directly and their
 * results compared as values, while Guarded is given lambdas that throw. Two layouts appear: one
 * puts the place first and the message after it, the other keeps the message first and appends a
 * line per guard. The last test follows the same path through a real Model call. Spaces and line
 * feeds are part of what is compared.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "core/Error.h"
#include "core/Matrix.h"
#include "core/Model.h"

using namespace Morvek;

TEST(ErrorLayouts, SubjectLayoutWithEmptySubject)
{
    // The two spaces after "in" in the expected text enclose the empty subject; a non-empty one
    // would stand between them.
    String message;
    message << "Pars error in line no " << 12 << ", lass token was : " << "abc";
    const std::runtime_error e =
        ErrorWithSubject("Reading Input file", std::runtime_error(message), "");
    EXPECT_EQ(std::string(e.what()),
              "in  Reading Input file\nwith subject    :  Pars error in line no 12, lass token "
              "was : abc");
}

TEST(ErrorLayouts, ContextLayoutWithEmptySubjectKeepsLineFeeds)
{
    // The call returns the error as a value of its own kind, so nothing is thrown here.
    const std::invalid_argument e = RethrowWithContext(
        "Model::GetElement(int ElementId)", std::invalid_argument("first\nsecond"), "");
    EXPECT_EQ(std::string(e.what()),
              "first\nsecond\nwhile executing :  Model::GetElement(int ElementId)");
}

TEST(ErrorLayouts, MatrixSubjectPutsTheLocationOnANewLine)
{
    // The printed matrix ends with a line feed, which is why " Here" begins a new line with a
    // single space.
    Matrix<double> m(1, 2);
    const std::runtime_error e = ErrorWithSubject("Here", std::runtime_error("bad"), m);
    EXPECT_EQ(std::string(e.what()),
              "in Matrix( 1 * 2 ) :\n0.000000e+000\t0.000000e+000\t\n Here\nwith subject    :  bad");
}

namespace {

// Runs a guarded body that throws the given error and returns what left the
// guard, for comparison of kind and message.
template <class E>
void ExpectRethrownAs(const char* kind)
{
    // Catching the common base lets an error of the wrong kind reach the typeid comparison, which
    // looks at the dynamic type.
    try {
        Guarded("Op()", "", []() -> int { throw E("boom"); });
        FAIL() << kind << ": nothing raised";
    } catch (const std::exception& e) {
        EXPECT_EQ(typeid(e), typeid(E)) << kind;
        EXPECT_EQ(std::string(e.what()), "boom\nwhile executing :  Op()") << kind;
    }
}

}  // namespace

TEST(GuardedOperation, EachStandardKindLeavesAsItself)
{
    // The first three kinds derive from runtime_error and the next four from logic_error, so a
    // guard that handled a base kind first would turn them into that base and fail here.
    ExpectRethrownAs<std::overflow_error>("overflow_error");
    ExpectRethrownAs<std::underflow_error>("underflow_error");
    ExpectRethrownAs<std::range_error>("range_error");
    ExpectRethrownAs<std::out_of_range>("out_of_range");
    ExpectRethrownAs<std::length_error>("length_error");
    ExpectRethrownAs<std::invalid_argument>("invalid_argument");
    ExpectRethrownAs<std::domain_error>("domain_error");
    ExpectRethrownAs<std::logic_error>("logic_error");
    ExpectRethrownAs<std::runtime_error>("runtime_error");
}

TEST(GuardedOperation, OtherExceptionsBecomeRuntimeErrorsInTheSubjectLayout)
{
    try {
        // bad_alloc derives from neither logic_error nor runtime_error. Its text varies between
        // standard libraries, so the expectation asks a fresh object for it.
        Guarded("Op()", "", []() -> int { throw std::bad_alloc(); });
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(typeid(e), typeid(std::runtime_error));
        EXPECT_EQ(std::string(e.what()),
                  std::string("in  Op()\nwith subject    :  ") + std::bad_alloc().what());
    }
    try {
        // An int carries no message, hence the fixed text "Unknown error".
        Guarded("Op()", "", []() -> int { throw 42; });
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_EQ(typeid(e), typeid(std::runtime_error));
        EXPECT_EQ(std::string(e.what()), "in  Op()\nwith subject    :  Unknown error");
    }
}

TEST(GuardedOperation, ReturnsTheBodyResultAndAddsExactlyOneContextLine)
{
    EXPECT_EQ(Guarded("Op()", "", [] { return 7; }), 7);
    try {
        // The inner guard appends its line before the outer one sees the error, so the lines read
        // from the innermost call outwards.
        Guarded("Outer()", "", [] {
            return Guarded("Inner()", "", []() -> int { throw std::domain_error("x"); });
        });
        FAIL();
    } catch (const std::domain_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "x\nwhile executing :  Inner()\nwhile executing :  Outer()");
    }
}

TEST(GuardedOperation, ModelGetElementOfAnUnknownId)
{
    Model model;
    try {
        // The model is empty, so any id is unknown; the single context line shows that one guard
        // handled the error.
        model.GetElement(7);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Element 7 not founded\nwhile executing :  Model::GetElement(int ElementId)");
    }
}
