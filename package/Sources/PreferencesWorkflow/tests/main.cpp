#include <gtest/gtest.h>

#include <cstdlib>

#include "PreferencesWorkflow/tests/SharedPreferencesChild.h"
#include "SpecificTools/tests/ApplicationTestRoot.h"

int main(int argc, char** argv) {
    const quorin::testing::ApplicationTestRoot root("preferencesworkflow");
    using namespace sharedpreferenceschild;
    if (const char* file = std::getenv(kFileVariable)) {
        const char* member = std::getenv(kMemberVariable);
        return changeMemberWhenTold(file, member ? member : "");
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
