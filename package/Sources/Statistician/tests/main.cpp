#include <gtest/gtest.h>

#include "SpecificTools/tests/ApplicationTestRoot.h"

int main(int argc, char** argv) {
    // Static, so a test's child process that ends with std::exit still removes its root.
    static const quorin::testing::ApplicationTestRoot root("statistician");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
