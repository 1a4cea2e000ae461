// Entries of a piece of work in its dispatch groups: every group entered is left exactly once, in
// the order entered, whether the entries are left, destroyed, moved or assigned over; the few
// groups kept in place and the ones beyond them alike, and a single entry too.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/GroupEntries.h"
#include "platform/dispatch/tests/GroupState.h"

namespace quorin {
namespace {

using namespace std::chrono_literals;

using testing::isEmpty;

TEST(GroupEntriesTests, EveryGroupEnteredIsLeftOnceInOrderWhereverTheEntriesWent) {
    struct Case {
        const char* what;
        std::vector<int> entered;  // indices of the groups, in the order entered
        std::vector<int> emptied;  // the order the groups must empty in
    };
    const std::vector<Case> cases = {
        {"one group", {0}, {0}},
        {"two groups", {0, 1}, {0, 1}},
        {"three groups, one beyond those kept in place", {0, 1, 2}, {0, 1, 2}},
        {"five groups", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {"a group entered twice before others", {0, 0, 1, 2}, {0, 1, 2}},
        {"a group entered again after others", {3, 1, 3}, {1, 3}},
    };
    for (const bool leftByDestruction : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (leftByDestruction ? ", left by destruction" : ", left by leave()"));
            std::vector<dispatch::DispatchGroup> groups(5);
            const std::set<int> used(c.entered.begin(), c.entered.end());
            std::vector<int> emptied;
            dispatch::DispatchGroup assignedOver;
            {
                GroupEntries original;
                for (const int index : c.entered) original.enter(groups[index]);
                for (const int index : used) {
                    groups[index].notify(dispatch::immediateExecutor(), [&emptied, index] { emptied.push_back(index); });
                }
                GroupEntries moved(std::move(original));
                std::optional<GroupEntries> target(std::in_place);
                target->enter(assignedOver);
                *target = std::move(moved);
                // Assigning leaves what the target held, and moving leaves nothing.
                EXPECT_TRUE(isEmpty(assignedOver));
                EXPECT_TRUE(emptied.empty());
                if (leftByDestruction) {
                    target.reset();
                } else {
                    target->leave();
                }
                EXPECT_EQ(emptied, c.emptied);
                // Held from outside now: a second leave by any of the three entries would empty them.
                for (const int index : used) groups[index].enter();
            }
            for (const int index : used) EXPECT_FALSE(isEmpty(groups[index])) << "group " << index << " left twice";
        }
    }
}

TEST(GroupEntriesTests, ASingleEntryLeavesItsGroupOnceWhereverItWent) {
    dispatch::DispatchGroup kept;
    dispatch::DispatchGroup assignedOver;
    {
        GroupEntry entry(kept);
        GroupEntry moved(std::move(entry));
        GroupEntry target(assignedOver);
        target = std::move(moved);
        EXPECT_TRUE(isEmpty(assignedOver));
        EXPECT_FALSE(isEmpty(kept));
        target.leave();
        EXPECT_TRUE(isEmpty(kept));
        // Held from outside now: a second leave by any of the three would empty it.
        kept.enter();
    }
    EXPECT_FALSE(isEmpty(kept));
}

}  // namespace
}  // namespace quorin
