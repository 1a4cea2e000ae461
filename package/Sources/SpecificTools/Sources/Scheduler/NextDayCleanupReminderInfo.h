#pragma once
// The one-off reminder, for the day after a scan that found many duplicates, to come back and
// remove them. It has no repeat interval, so it is never taken for the clean reminder.

#include <cstdint>

#include "SpecificTools/Sources/Notifications/UserNotification.h"

namespace quorin {

class NextDayCleanupReminderInfo {
public:
    static constexpr const char* kUserNotificationIdentifier = "com.tervex.Quorin2.daily-cleanup-reminder";

    NextDayCleanupReminderInfo(std::int64_t selectedSize, std::int64_t foundSize)
        : selectedSize_(selectedSize), foundSize_(foundSize) {}
    virtual ~NextDayCleanupReminderInfo() = default;

    std::int64_t selectedSize() const { return selectedSize_; }
    std::int64_t foundSize() const { return foundSize_; }

    // Due one calendar day after `now`; no date when the calendar gives none.
    virtual UserNotification makeUserNotification(dispatch::WallTime now) const;

    friend bool operator==(const NextDayCleanupReminderInfo& a, const NextDayCleanupReminderInfo& b) {
        return a.selectedSize_ == b.selectedSize_ && a.foundSize_ == b.foundSize_;
    }

private:
    const std::int64_t selectedSize_;
    const std::int64_t foundSize_;
};

}  // namespace quorin
