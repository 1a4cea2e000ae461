#pragma once
// Dates as std::chrono::system_clock time points, and their wall-clock timespec form.

#include <chrono>
#include <ctime>

namespace quorin {

using Date = std::chrono::system_clock::time_point;

// The date at seconds + nanoseconds / 10^9 after 1970-01-01 00:00 UTC.
Date dateWithTimeSpec(const timespec& spec);
// The wall-clock time of the date: whole seconds since 1970 and the nanoseconds beyond them
// (tv_nsec always within 0 ..< 10^9, also before 1970).
timespec wallTimeSpec(Date date);

}  // namespace quorin
