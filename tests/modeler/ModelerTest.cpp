#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "core/Core.h"
#include "modeler/Modeler.h"

using namespace Morvek;

TEST(Modeler, GeneratesNodes)
{
    auto model = boost::make_shared<Model>();
    Modeler modeler(model);
    modeler.GenerateNode(1, 0.0, 0.0, 0.0);
    EXPECT_EQ(modeler.GetDofSet().size(), 3u);
    modeler.SetConstantProperty(3, epsilon_real, 2.5);
    EXPECT_EQ(model->GetProperties(3)->GetValue(epsilon_real), 2.5);
    EXPECT_EQ(model->GetProperties(3)->GetValue(cEx, *model->GetNode(0)), std::complex<double>());
}
