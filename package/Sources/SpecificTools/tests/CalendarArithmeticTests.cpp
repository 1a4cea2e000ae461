#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "SpecificTools/Sources/Notifications/CalendarArithmetic.h"

namespace quorin {
namespace {

using namespace std::chrono;

// Midnight of a day; the tests run in UTC, so it is also the local midnight.
dispatch::WallTime calendarDay(int year, unsigned month, unsigned day) {
    return time_point_cast<dispatch::WallTime::duration>(sys_days(std::chrono::year(year) / month / day));
}

struct AddingCase {
    const char* name;
    dispatch::WallTime from;
    ReminderRepeatInterval components;
    std::optional<dispatch::WallTime> expected;
};

TEST(CalendarArithmeticTests, ComponentsAreAddedWithoutWrapping) {
    const AddingCase cases[] = {
        {"a week", calendarDay(2027, 1, 1), {.day = 7}, calendarDay(2027, 1, 8)},
        {"two weeks across a month", calendarDay(2027, 1, 25), {.day = 14}, calendarDay(2027, 2, 8)},
        {"31 January plus a month", calendarDay(2027, 1, 31), {.month = 1}, calendarDay(2027, 2, 28)},
        {"31 January plus a month, leap year", calendarDay(2028, 1, 31), {.month = 1}, calendarDay(2028, 2, 29)},
        {"30 November plus three months", calendarDay(2027, 11, 30), {.month = 3}, calendarDay(2028, 2, 29)},
        {"31 August plus six months", calendarDay(2027, 8, 31), {.month = 6}, calendarDay(2028, 2, 29)},
        {"29 February plus a year", calendarDay(2028, 2, 29), {.year = 1}, calendarDay(2029, 2, 28)},
        {"1000 years is past every date", calendarDay(2027, 1, 1), {.year = 1000}, std::nullopt},
        {"past the clock's last year", calendarDay(2262, 3, 1), {.year = 1}, std::nullopt},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(addingCalendarComponents(test.from, test.components), test.expected) << test.name;
    }
}

// The components come from the notifications file: any 64-bit value gives none, never a sum that
// overflows.
TEST(CalendarArithmeticTests, ComponentsOfAnySizeGiveNoneInsteadOfOverflowing) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const auto from = calendarDay(2027, 1, 1);
    const AddingCase cases[] = {
        {"the largest year", from, {.year = kMax}, std::nullopt},
        {"the smallest year", from, {.year = kMin}, std::nullopt},
        {"the largest month", from, {.month = kMax}, std::nullopt},
        {"the smallest month", from, {.month = kMin}, std::nullopt},
        {"the largest day", from, {.day = kMax}, std::nullopt},
        {"the smallest day", from, {.day = kMin}, std::nullopt},
        {"a year back and the largest month", from, {.month = kMax, .year = -1}, std::nullopt},
        {"the largest month and year", from, {.month = kMax, .year = kMax}, std::nullopt},
        {"a large year that a month brings back", from, {.month = -12 * 200'000, .year = 200'000}, std::nullopt},
        {"a month short of a century back, still a date", from, {.month = -1199}, calendarDay(1927, 2, 1)},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(addingCalendarComponents(test.from, test.components), test.expected) << test.name;
    }
    EXPECT_EQ(firstRepetitionAfter(from, {.day = kMax}, from), std::nullopt);
}

TEST(CalendarArithmeticTests, TheTimeOfDayAndItsFractionAreKept) {
    const auto from = calendarDay(2027, 1, 31) + hours(9) + minutes(30) + milliseconds(250);
    EXPECT_EQ(addingCalendarComponents(from, {.month = 1}), calendarDay(2027, 2, 28) + hours(9) + minutes(30) + milliseconds(250));
}

TEST(CalendarArithmeticTests, TheFirstRepetitionAfterNowSkipsEveryMissedOne) {
    const auto start = calendarDay(2027, 1, 1);
    EXPECT_EQ(firstRepetitionAfter(start, {.day = 7}, start + days(100) + hours(1)), start + days(105));
    EXPECT_EQ(firstRepetitionAfter(start, {.day = 7}, start), start + days(7)) << "a date equal to now is not after it";
    EXPECT_EQ(firstRepetitionAfter(start, {.month = 1}, start - days(1)), start) << "a date still ahead is kept";
    EXPECT_EQ(firstRepetitionAfter(start, {.year = 1000}, start), std::nullopt);
    EXPECT_EQ(firstRepetitionAfter(start, {}, start), std::nullopt) << "an empty interval never moves on";
}

}  // namespace
}  // namespace quorin
