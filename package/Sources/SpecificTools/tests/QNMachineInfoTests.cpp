/*
 * Checks two pieces of disk size arithmetic with fixed numbers: whole gigabytes rounded up, and
 * the free share as a truncated percentage.
 */
#include "SpecificTools/Sources/DiskInfo/QNMachineInfo.h"

#include <gtest/gtest.h>

using quorin::QNMachineInfo;

// A gigabyte is 1,000,000,000 bytes, so a single byte past 500 of them gives 501.
TEST(QNMachineInfoTests, GigabytesAreDecimalAndRoundedUp) {
    const struct {
        std::int64_t bytes;
        std::int64_t gigabytes;
    } cases[] = {{499'963'174'912, 500}, {500'000'000'000, 500}, {500'000'000'001, 501}, {1, 1}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(QNMachineInfo::gigabytesRoundedUp(c.bytes), c.gigabytes) << c.bytes;
}

// 123.4 of 500 gives 24.68, cut to 24; a total of zero gives -1 instead of a division.
TEST(QNMachineInfoTests, FreePercentageIsTruncatedAndMinusOneWithoutASize) {
    const struct {
        std::int64_t freeBytes, totalBytes, percentage;
    } cases[] = {
        {123'400'000'000, 500'000'000'000, 24},
        {0, 500'000'000'000, 0},
        {500'000'000'000, 500'000'000'000, 100},
        {123, 0, -1},
        {INT64_MAX / 2, INT64_MAX, 49},  // no overflow on the way
    };
    for (const auto& c : cases) EXPECT_EQ(QNMachineInfo::percentage(c.freeBytes, c.totalBytes), c.percentage) << c.freeBytes;
}
