// Letting go of a long list a part a turn: what each turn frees, and a list no longer than a part.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Utility/ReleasedOverTurns.h"
#include "platform/dispatch/MainLoop.h"

namespace {

using namespace quorin;

TEST(ReleasedOverTurnsTest, EachTurnLetsGoOfOnePartFromTheEnd) {
    struct Case {
        std::size_t items;
        std::size_t perTurn;
        std::vector<std::size_t> heldAfterEachTurn;  // the first entry: right after the call
    };
    const std::vector<Case> cases = {
        {5, 2, {3, 1, 0}},
        {4, 2, {2, 0}},
        {2, 5, {0}},
        {3, 0, {2, 1, 0}},  // a part is at least one item
        {0, 3, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.items << " items, " << c.perTurn << " a turn");
        std::vector<std::shared_ptr<int>> items;
        std::vector<std::weak_ptr<int>> watched;
        for (std::size_t i = 0; i < c.items; ++i) {
            items.push_back(std::make_shared<int>(static_cast<int>(i)));
            watched.push_back(items.back());
        }
        const auto held = [&] {
            std::size_t count = 0;
            for (const auto& item : watched) count += item.expired() ? 0 : 1;
            return count;
        };
        releaseOverTurns(std::move(items), c.perTurn);
        for (std::size_t turn = 0; turn < c.heldAfterEachTurn.size(); ++turn) {
            EXPECT_EQ(held(), c.heldAfterEachTurn[turn]) << "turn " << turn;
            // The first items stay longest.
            for (std::size_t i = 0; i < held(); ++i) EXPECT_FALSE(watched[i].expired());
            dispatch::MainLoop::shared().runOnce();
        }
        EXPECT_EQ(dispatch::MainLoop::shared().runUntilIdle(), 0u) << "no turn after the last part";
    }
}

}  // namespace
