#pragma once
// Dates as std::chrono::system_clock time points, and their wall-clock timespec form.

#include <chrono>
#include <cstdint>
#include <ctime>

namespace quorin {

using Date = std::chrono::system_clock::time_point;

// A Date spans about 1678 to 2262 (nanoseconds in 64 bits). A time outside that span gives the
// span's nearest end instead of wrapping: a file may be dated anywhere (year 2300, or whatever a
// hostile file system holds), and a wrapped date would order before every real one.

// The date at seconds + nanoseconds / 10^9 after 1970-01-01 00:00 UTC.
Date dateWithTimeSpec(const timespec& spec);
// The date at that many milliseconds after 1970-01-01 00:00 UTC.
Date dateWithMillisecondsSince1970(std::int64_t milliseconds);
// The wall-clock time of the date: whole seconds since 1970 and the nanoseconds beyond them
// (tv_nsec always within 0 ..< 10^9, also before 1970).
timespec wallTimeSpec(Date date);

}  // namespace quorin
