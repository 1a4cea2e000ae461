#include <gtest/gtest.h>

#include <cstdlib>

#include "SpecificTools/tests/ApplicationTestRoot.h"
#include "SpecificTools/tests/KilledSchedulerChild.h"

int main(int argc, char** argv) {
    // Static, so a test's child process that ends with std::exit still removes its root.
    static const quorin::testing::ApplicationTestRoot root("specifictools");
    if (const char* store = std::getenv(quorin::testing::kScheduleAndWaitVariable))
        return quorin::testing::scheduleWeeklyReminderAndWait(store);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
