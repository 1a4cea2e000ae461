#include <gtest/gtest.h>

#include <cstdlib>

#include "SpecificTools/tests/ApplicationTestRoot.h"
#include "SpecificTools/tests/KilledSchedulerChild.h"

int main(int argc, char** argv) {
    const quorin::testing::ApplicationTestRoot root("specifictools");
    if (const char* store = std::getenv(quorin::testing::kScheduleAndWaitVariable))
        return quorin::testing::scheduleWeeklyReminderAndWait(store);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
