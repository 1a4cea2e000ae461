#pragma once
// A local notification as the application hands it to its notification centre: what it shows, when
// it is due and, for the one repeating reminder, how often it comes back. A notification is known
// by its value: removing one removes every scheduled (or delivered) one equal to it.

#include <optional>
#include <string>

#include "SpecificTools/Sources/Scheduler/SchedulePeriodOption.h"
#include "platform/dispatch/Clock.h"

namespace quorin {

// A date no timer reaches: a notification scheduled for it stays pending and never shows.
inline constexpr dispatch::WallTime kDistantFuture = dispatch::WallTime::max();

struct UserNotification {
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> informativeText;
    std::optional<std::string> actionButtonTitle;  // shown only where the server offers actions
    std::optional<std::string> otherButtonTitle;
    std::optional<dispatch::WallTime> deliveryDate;  // none: due at once
    std::optional<ReminderRepeatInterval> deliveryRepeatInterval;

    friend bool operator==(const UserNotification&, const UserNotification&) = default;
};

}  // namespace quorin
