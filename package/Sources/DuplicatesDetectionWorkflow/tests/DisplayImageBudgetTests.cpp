/*
 * Exercises the byte budget for display images through a log that records dropped entries by name.
 * Entries read in the current turn are kept even when the total exceeds the cap. Once the turn has
 * ended, the least recently read go first until the rest fits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayImageBudget.h"

using namespace quorin;

namespace {

// A budget whose drops are written down by name.
struct BudgetLog {
    explicit BudgetLog(std::int64_t cap) : budget(cap) {}
    DisplayImageBudget::EntryID admit(const std::string& name, std::int64_t bytes) {
        // The callback captures `this`, so a log must stay where it was built while its budget
        // still holds entries.
        return budget.admit(bytes, [this, name] { dropped.push_back(name); });
    }
    DisplayImageBudget budget;
    std::vector<std::string> dropped;
};

}  // namespace

TEST(DisplayImageBudgetTests, OverTheCapTheLeastRecentlyReadGoFirst) {
    BudgetLog log(300);
    const auto a = log.admit("a", 100);
    log.admit("b", 100);
    log.admit("c", 100);
    log.budget.endTurn();
    log.budget.touch(a);  // read again: now the most recent
    // The total would be 400 and the reading order is now b, c, a, d, so dropping b alone returns
    // it to 300.
    log.admit("d", 100);
    EXPECT_EQ(log.dropped, (std::vector<std::string>{"b"}));
    EXPECT_EQ(log.budget.usedBytes(), 300);
    EXPECT_EQ(log.budget.entryCount(), 3u);
}

TEST(DisplayImageBudgetTests, NothingReadThisTurnIsDroppedUntilTheTurnEnds) {
    BudgetLog log(150);
    log.admit("a", 100);
    log.admit("b", 100);
    log.admit("c", 100);
    EXPECT_TRUE(log.dropped.empty()) << "all three were read in this turn";
    EXPECT_EQ(log.budget.usedBytes(), 300);
    // From 300, dropping a leaves 200, still over 150; dropping b leaves 100, so c stays.
    log.budget.endTurn();
    EXPECT_EQ(log.dropped, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log.budget.usedBytes(), 100);
}

TEST(DisplayImageBudgetTests, ForgottenEntriesFreeTheirBytesWithoutADrop) {
    BudgetLog log(1000);
    const auto a = log.admit("a", 400);
    log.admit("b", 400);
    log.budget.forget(a);
    log.budget.forget(a);  // twice is harmless
    EXPECT_EQ(log.budget.usedBytes(), 400);
    log.budget.endTurn();
    log.budget.setCapBytes(100);
    EXPECT_EQ(log.dropped, (std::vector<std::string>{"b"}));
    EXPECT_EQ(log.budget.usedBytes(), 0);
    EXPECT_EQ(log.budget.entryCount(), 0u);
}
