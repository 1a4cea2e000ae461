#pragma once
// Date arithmetic in the user's calendar (Gregorian, local time zone). Components are added without
// wrapping: years, then months, the day of the month clamped to the new month's last day (31 January
// plus one month is the last day of February), then days. A result past what a WallTime holds (the
// system clock ends in 2262; "1000 years" is far beyond) is none, never an overflowed date.

#include <optional>

#include "SpecificTools/Sources/Scheduler/SchedulePeriodOption.h"
#include "platform/dispatch/Clock.h"

namespace quorin {

std::optional<dispatch::WallTime> addingCalendarComponents(dispatch::WallTime date, const ReminderRepeatInterval& components);

// The first date after `now` of the series date, date + interval, date + 2 × interval, ...: `date`
// itself when it is after now. None when the series leaves the representable range first, or the
// interval does not move the date forward.
std::optional<dispatch::WallTime> firstRepetitionAfter(dispatch::WallTime date, const ReminderRepeatInterval& interval,
                                                       dispatch::WallTime now);

}  // namespace quorin
