#include "SpecificTools/Sources/Notifications/CalendarArithmetic.h"

#include <chrono>
#include <ctime>
#include <limits>

namespace quorin {

namespace {

bool isLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(std::int64_t year, int month0) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month0 == 1 && isLeapYear(year) ? 29 : kDays[month0];
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

// Calendar years beyond this are past every WallTime; bounding them first keeps tm_year in an int.
constexpr std::int64_t kLastCalendarYear = 100'000;

// A component moves a date by at most this many of its units and still lands within the years
// above; anything larger goes past every WallTime. The components come from the notifications
// file, so they are bounded before any sum: years, months and days of up to 64 bits would
// overflow it.
bool isWithinTheCalendar(const ReminderRepeatInterval& components) {
    const auto within = [](const std::optional<std::int64_t>& value, std::int64_t bound) {
        return !value || (*value >= -bound && *value <= bound);
    };
    return within(components.year, kLastCalendarYear) && within(components.month, 12 * kLastCalendarYear) &&
           within(components.day, 366 * kLastCalendarYear);
}

}  // namespace

std::optional<dispatch::WallTime> addingCalendarComponents(dispatch::WallTime date, const ReminderRepeatInterval& components) {
    using namespace std::chrono;
    const auto wholeSeconds = floor<seconds>(date);
    const auto fraction = date - wholeSeconds;
    const std::time_t time = wholeSeconds.time_since_epoch().count();
    std::tm local{};
    if (!isWithinTheCalendar(components) || ::localtime_r(&time, &local) == nullptr) return std::nullopt;

    std::int64_t year = std::int64_t{local.tm_year} + 1900 + components.year.value_or(0);
    std::int64_t month0 = std::int64_t{local.tm_mon} + components.month.value_or(0);
    year += floorDivide(month0, 12);
    month0 -= floorDivide(month0, 12) * 12;
    const std::int64_t days = components.day.value_or(0);
    if (year < 1 || year > kLastCalendarYear) return std::nullopt;

    local.tm_year = static_cast<int>(year - 1900);
    local.tm_mon = static_cast<int>(month0);
    local.tm_mday = std::min(local.tm_mday, daysInMonth(year, static_cast<int>(month0))) + static_cast<int>(days);
    local.tm_isdst = -1;
    errno = 0;
    const std::time_t result = std::mktime(&local);
    if (result == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;

    constexpr auto kLastSecond = duration_cast<seconds>(dispatch::WallTime::duration::max()).count();
    constexpr auto kFirstSecond = duration_cast<seconds>(dispatch::WallTime::duration::min()).count();
    if (result >= kLastSecond || result <= kFirstSecond) return std::nullopt;
    return dispatch::WallTime(duration_cast<dispatch::WallTime::duration>(seconds(result))) + fraction;
}

std::optional<dispatch::WallTime> firstRepetitionAfter(dispatch::WallTime date, const ReminderRepeatInterval& interval,
                                                       dispatch::WallTime now) {
    while (date <= now) {
        const auto next = addingCalendarComponents(date, interval);
        if (!next || *next <= date) return std::nullopt;
        date = *next;
    }
    return date;
}

}  // namespace quorin
