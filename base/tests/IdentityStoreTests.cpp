/*
 * Checks that identity values set for the process read back unchanged.
 */
#include "base/Sources/TZProcessIdentity.h"

#include <gtest/gtest.h>

TEST(TZProcessIdentityTests, ValuesReadBackAsSet) {
    EXPECT_FALSE(quorin::TZIsLudvixVersion());
    quorin::TZSetAppName("Quorin 2");
    quorin::TZSetAppDisplayVersion("2.9.8");
    quorin::TZSetAppArrangeVersion("396");
    quorin::TZSetIsPrivateBetaMode(true);
    EXPECT_EQ(quorin::TZAppName(), "Quorin 2");
    EXPECT_EQ(quorin::TZAppDisplayVersion(), "2.9.8");
    EXPECT_EQ(quorin::TZAppArrangeVersion(), "396");
    EXPECT_TRUE(quorin::TZIsPrivateBetaMode());
    // The flag outlives this test, so it is put back to false.
    quorin::TZSetIsPrivateBetaMode(false);
}
