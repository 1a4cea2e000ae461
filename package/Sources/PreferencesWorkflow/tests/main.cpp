#include <gtest/gtest.h>

#include <optional>

#include "SpecificTools/tests/ApplicationTestRoot.h"

// The exit status of the second process of the shared preferences tests when this program was
// started as one (SharedPreferencesTests.cpp); none otherwise.
std::optional<int> runAsSharedPreferencesChild();

int main(int argc, char** argv) {
    const quorin::testing::ApplicationTestRoot root("preferencesworkflow");
    if (auto status = runAsSharedPreferencesChild()) return *status;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
