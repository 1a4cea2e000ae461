#include "base/Sources/DateExtensions.h"

namespace quorin {

namespace {

// `count` units of `Unit` after 1970 as a Date, held to the span a Date has.
template <typename Unit>
Date clampedDate(std::int64_t count) {
    constexpr auto kLatest = std::chrono::duration_cast<Unit>(Date::duration::max()).count();
    constexpr auto kEarliest = std::chrono::duration_cast<Unit>(Date::duration::min()).count();
    if (count >= kLatest) return Date::max();
    if (count <= kEarliest) return Date::min();
    return Date(std::chrono::duration_cast<Date::duration>(Unit(count)));
}

}  // namespace

Date dateWithTimeSpec(const timespec& spec) {
    const auto seconds = clampedDate<std::chrono::seconds>(spec.tv_sec);
    const auto nanoseconds = std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(spec.tv_nsec));
    // Within the span, the whole date: the fraction of a second cannot leave it but at its ends.
    return seconds.time_since_epoch() <= Date::duration::max() - nanoseconds ? seconds + nanoseconds : Date::max();
}

Date dateWithMillisecondsSince1970(std::int64_t milliseconds) { return clampedDate<std::chrono::milliseconds>(milliseconds); }

timespec wallTimeSpec(Date date) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch());
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    timespec spec{};
    spec.tv_sec = static_cast<std::time_t>(seconds.count());
    spec.tv_nsec = static_cast<long>((since - seconds).count());
    return spec;
}

}  // namespace quorin
