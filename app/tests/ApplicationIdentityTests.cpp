/*
 * Checks that setProcessIdentity fills the static Globals with the site edition's name, version
 * text and base identifier, by reading them back afterwards.
 */
#include "app/Sources/Application/ApplicationIdentity.h"

#include <gtest/gtest.h>

#include "SpecificTools/Sources/Globals.h"

TEST(ApplicationIdentityTests, ProcessIdentityIsTheSiteEdition) {
    quorin::app::setProcessIdentity();
    EXPECT_EQ(quorin::Globals::applicationName(), "Quorin 2");
    EXPECT_EQ(quorin::Globals::applicationVersionString(), "2.9.8 (396)");
    EXPECT_EQ(quorin::Globals::baseIdentifier(), "com.tervex.site.Quorin2");
    EXPECT_TRUE(quorin::Globals::isSiteVersion());
}
