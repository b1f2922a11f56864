#include <gtest/gtest.h>

#include "core/Core.h"

using namespace Morvek;

TEST(StringAppend, ChainsFromLeftToRight)
{
    String s;
    s << "in " << "" << " " << 3 << 2.5;
    EXPECT_EQ(s, "in  32.5");
}
