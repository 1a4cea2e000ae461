/*
 * Runs the registered tests while one application test root stays alive around them.
 */
#include <gtest/gtest.h>

#include "SpecificTools/tests/ApplicationTestRoot.h"

int main(int argc, char** argv) {
    const quorin::testing::ApplicationTestRoot root("appproviders");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
