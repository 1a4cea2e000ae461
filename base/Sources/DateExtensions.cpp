#include "base/Sources/DateExtensions.h"

namespace quorin {

Date dateWithTimeSpec(const timespec& spec) {
    const auto since = std::chrono::seconds(spec.tv_sec) + std::chrono::nanoseconds(spec.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(since));
}

timespec wallTimeSpec(Date date) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch());
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    timespec spec{};
    spec.tv_sec = static_cast<std::time_t>(seconds.count());
    spec.tv_nsec = static_cast<long>((since - seconds).count());
    return spec;
}

}  // namespace quorin
