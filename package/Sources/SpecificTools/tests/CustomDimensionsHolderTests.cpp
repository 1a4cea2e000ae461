#include <gtest/gtest.h>

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"

namespace quorin {
namespace {

TEST(CustomDimensionsHolderTests, TheCustomBuildIsAbsentUntilSet) {
    EXPECT_FALSE(CustomDimensionsHolder::customBuild().has_value());
    CustomDimensionsHolder::setCustomBuild("beta-7");
    EXPECT_EQ(CustomDimensionsHolder::customBuild(), "beta-7");
    CustomDimensionsHolder::setCustomBuild(std::nullopt);
    EXPECT_FALSE(CustomDimensionsHolder::customBuild().has_value());
}

}  // namespace
}  // namespace quorin
