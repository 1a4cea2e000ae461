/*
 * Checks a fixed set of slots that stores idle objects for reuse. Ownership moves with each call:
 * keep() takes an object and hands it back when no slot is free, and take() gives one out or
 * returns null. Each test counts the objects alive, so a leak or an object freed too early shows
 * up as a wrong number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dispatch/IdleSlots.h"

namespace quorin::dispatch {
namespace {

// Counts the objects alive, so that a test sees which were freed and which kept.
struct Counted {
    explicit Counted(std::atomic<int>& alive, int value = 0) : alive(alive), value(value) { ++alive; }
    ~Counted() { --alive; }
    std::atomic<int>& alive;
    int value;
    // Counts the threads using the object at this moment; more than one means it was given out
    // twice.
    std::atomic<int> holders{0};
};

TEST(IdleSlotsTests, KeptObjectsComeBackOnceEachAndThoseBeyondTheSlotsAreHandedBack) {
    std::atomic<int> alive{0};
    IdleSlots<Counted, 3> slots;
    EXPECT_EQ(slots.take(), nullptr);
    // Keeping null uses up no slot, as the count below confirms.
    EXPECT_EQ(slots.keep(nullptr), nullptr);
    EXPECT_EQ(slots.count(), 0u);

    auto first = std::make_unique<Counted>(alive, 1);
    // The address is noted before the pointer is moved away, to show that take() returns the very
    // same object and not a copy.
    const Counted* firstAddress = first.get();
    EXPECT_EQ(slots.keep(std::move(first)), nullptr);
    ASSERT_EQ(slots.count(), 1u);
    auto taken = slots.take();
    EXPECT_EQ(taken.get(), firstAddress);
    EXPECT_EQ(slots.take(), nullptr) << "an object kept once is taken once";
    EXPECT_EQ(slots.keep(std::move(taken)), nullptr);

    for (int value = 2; value <= 3; ++value) EXPECT_EQ(slots.keep(std::make_unique<Counted>(alive, value)), nullptr);
    EXPECT_EQ(slots.count(), 3u);
    // Objects 1, 2 and 3 fill the three slots, so the fourth comes back and stays the caller's to
    // free.
    auto beyond = slots.keep(std::make_unique<Counted>(alive, 4));
    ASSERT_NE(beyond, nullptr) << "every slot was full";
    EXPECT_EQ(beyond->value, 4);
    beyond.reset();
    EXPECT_EQ(alive.load(), 3);

    std::vector<int> values;
    while (auto object = slots.take()) values.push_back(object->value);
    // Sorted because the order in which slots are emptied is not part of what is checked.
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
    // Each object taken in the loop was freed at the end of its turn, so none is left.
    EXPECT_EQ(alive.load(), 0);
}

TEST(IdleSlotsTests, DrainAndDestructionFreeWhatIsKept) {
    std::atomic<int> alive{0};
    {
        IdleSlots<Counted, 4> slots;
        for (int i = 0; i < 4; ++i) (void)slots.keep(std::make_unique<Counted>(alive));
        ASSERT_EQ(alive.load(), 4);
        // Frees the four objects but leaves the slots usable, as the next loop shows by keeping
        // two more.
        slots.drain();
        EXPECT_EQ(alive.load(), 0);
        EXPECT_EQ(slots.count(), 0u);
        // These two are left in place for the destructor to free at the closing brace.
        for (int i = 0; i < 2; ++i) (void)slots.keep(std::make_unique<Counted>(alive));
    }
    EXPECT_EQ(alive.load(), 0);
}

// Threads taking and keeping at once never hold one object together, and none is lost or made
// twice: what is left kept is what was made, less what found no room.
TEST(IdleSlotsTests, ThreadsTakingAndKeepingAtOnceNeverShareAnObject) {
    std::atomic<int> alive{0};
    std::atomic<int> shared{0};
    IdleSlots<Counted, 4> slots;
    constexpr int kThreads = 8;  // more than the slots: keeps find them full
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                auto object = slots.take();
                if (!object) object = std::make_unique<Counted>(alive);
                // fetch_add() returns the earlier count, so anything but 0 means another thread
                // holds this object now.
                if (object->holders.fetch_add(1) != 0) ++shared;
                // Lengthens the time each object is held, which gives a wrongly shared one more
                // chance to be noticed.
                std::this_thread::yield();
                // Must come before keep(): once the object is back in a slot another thread may
                // take it, and a count still at 1 would look like sharing.
                object->holders.fetch_sub(1);
                (void)slots.keep(std::move(object));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared.load(), 0);
    // An object that found no room was freed when the returned pointer was discarded, so those
    // alive are exactly those kept.
    EXPECT_EQ(static_cast<std::size_t>(alive.load()), slots.count());
    EXPECT_GE(slots.count(), 1u);
    EXPECT_LE(slots.count(), 4u);
}

}  // namespace
}  // namespace quorin::dispatch
