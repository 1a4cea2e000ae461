#pragma once
// SchedulerService keeps the clean reminder: one repeating notification, due one period ahead and
// repeating every period, or none when the period is never. It is the application's only
// notification with a repeat interval, which is how its reminders are recognised. A click on it is
// tracked and takes the shown copy away; the scheduled repetition stays.
//
// Main thread only; the click handler runs on the given executor while the service lives.

#include <cstdint>
#include <memory>
#include <string>

#include "SpecificTools/Sources/Notifications/UserNotificationRouter.h"
#include "SpecificTools/Sources/Scheduler/SchedulePeriodOption.h"
#include "SpecificTools/Sources/Scheduler/SchedulerAnalyticsSender.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Executor.h"

namespace quorin {

class SchedulerService : public std::enable_shared_from_this<SchedulerService> {
public:
    static constexpr const char* kReminderIdentifier = "SchedulerNotification";
    // Sizes from this many bytes on are named in the reminder.
    static constexpr std::int64_t kSizeWorthNaming = 2'000'000'000;

    struct Environment {
        dispatch::ClockPtr clock;
        dispatch::ExecutorPtr executor;  // the main thread's
    };

    // Subscribes to the reminder's events; schedules nothing.
    static std::shared_ptr<SchedulerService> make(std::shared_ptr<AnalyticsTracker> analyticsTracker,
                                                  std::shared_ptr<UserNotificationRouter> userNotificationRouter,
                                                  Environment environment);
    virtual ~SchedulerService() = default;

    SchedulePeriodOption schedulePeriod() const { return schedulePeriod_; }
    // Moves the reminder to the new period, or removes it for never.
    void setSchedulePeriod(SchedulePeriodOption period);
    SchedulerAnalyticsSender& analyticsSender() { return analyticsSender_; }
    const std::shared_ptr<UserNotificationRouter>& userNotificationRouter() const { return router_; }

    // Plans the pending reminder again for the current period, keeping its texts, or the plain one.
    virtual void rescheduleExistingReminder();
    virtual void scheduleCleanReminder();
    virtual void scheduleCleanReminder(std::int64_t sizeLeftToClean);
    virtual void scheduleReminder(const std::string& title, const std::string& informativeText);
    virtual void removeReminders();
    // Now plus the interval in the user's calendar; the distant future when that is past every date.
    virtual dispatch::WallTime nextDeliveryDate(const ReminderRepeatInterval& interval) const;

protected:
    SchedulerService(std::shared_ptr<AnalyticsTracker> analyticsTracker,
                     std::shared_ptr<UserNotificationRouter> userNotificationRouter, Environment environment);

private:
    void handleEvent(const UserNotificationRouter::Event& event);

    SchedulePeriodOption schedulePeriod_ = SchedulePeriodOption::never;
    SchedulerAnalyticsSender analyticsSender_;
    std::shared_ptr<UserNotificationRouter> router_;
    Environment environment_;
};

}  // namespace quorin
