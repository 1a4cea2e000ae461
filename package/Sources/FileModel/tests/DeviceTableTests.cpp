/*
 * Tests a table that gives 64-bit device numbers one-byte slots and reads them back. It covers
 * repeated and extreme numbers, a table filled to its capacity, and several threads asking at
 * once; in all of them a device must keep the slot it was first given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "FileModel/Sources/Node/DeviceTable.h"

using namespace quorin;

TEST(DeviceTableTests, EachDeviceKeepsOneSlotThatReadsItBack) {
    DeviceTable table;
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    // Asked again, and among others, a device keeps the slot it was first given.
    const std::uint64_t asked[] = {2049, 0, kLargest, 2049, 1, kLargest - 1, 0, kLargest};
    std::vector<std::pair<std::uint64_t, std::uint8_t>> given;
    for (auto device : asked) {
        SCOPED_TRACE(device);
        const auto slot = table.slotOf(device);
        ASSERT_TRUE(slot);
        EXPECT_EQ(table.device(*slot), device);
        for (const auto& [earlier, earlierSlot] : given) {
            // This checks both directions at once: the same device must have the same slot, and
            // different devices must have different ones.
            EXPECT_EQ(earlier == device, earlierSlot == *slot) << earlier;
        }
        given.emplace_back(device, *slot);
    }
    // Eight questions name five different devices: 2049, 0, 1, the largest number and the one
    // below it.
    EXPECT_EQ(table.size(), 5u);
}

TEST(DeviceTableTests, AFullTableGivesNoSlotToANewDeviceAndKeepsItsOwn) {
    DeviceTable table;
    for (std::uint64_t device = 0; device < DeviceTable::kCapacity; ++device) {
        // The factor keeps device numbers apart from slot numbers while slots are handed out in
        // order from 0: the device 2 * 7919 = 15838 gets slot 2.
        const auto slot = table.slotOf(device * 7919);
        ASSERT_TRUE(slot) << device;
        EXPECT_EQ(*slot, static_cast<std::uint8_t>(device));
    }
    // 1 is no multiple of 7919, so it is new to the table and gets nullopt instead of another
    // device's slot.
    EXPECT_EQ(table.slotOf(1), std::nullopt);
    EXPECT_EQ(table.slotOf(std::numeric_limits<std::uint64_t>::max()), std::nullopt);
    EXPECT_EQ(table.size(), DeviceTable::kCapacity);
    for (std::uint64_t device = 0; device < DeviceTable::kCapacity; ++device) {
        EXPECT_EQ(table.slotOf(device * 7919), std::optional<std::uint8_t>(static_cast<std::uint8_t>(device)));
        EXPECT_EQ(table.device(static_cast<std::uint8_t>(device)), device * 7919);
    }
}

TEST(DeviceTableTests, ThreadsAskingForTheSameDevicesAgreeOnTheirSlots) {
    DeviceTable table;
    constexpr std::size_t kThreads = 4;
    constexpr std::uint64_t kDevices = 100;
    // All rows are sized before the threads start and each thread writes only to its own, so the
    // answers need no lock.
    std::vector<std::vector<std::uint8_t>> answers(kThreads, std::vector<std::uint8_t>(kDevices));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread asks for every device in an order of its own (strides prime to their
            // number), so new devices arrive from several at once.
            constexpr std::uint64_t kStrides[kThreads] = {1, 3, 7, 9};
            for (std::uint64_t i = 0; i < kDevices; ++i) {
                // With stride 3, i = 34 gives 102 % 100 = 2. A missing slot would be recorded as 0
                // and show up below as a duplicate or a wrong device.
                const auto device = (i * kStrides[t]) % kDevices;
                answers[t][device] = table.slotOf(device + 1000).value_or(0);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(table.size(), kDevices);
    std::set<std::uint8_t> distinct(answers[0].begin(), answers[0].end());
    EXPECT_EQ(distinct.size(), kDevices);
    for (std::size_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(answers[t], answers[0]) << t;
        for (std::uint64_t device = 0; device < kDevices; ++device) EXPECT_EQ(table.device(answers[t][device]), device + 1000);
    }
}
