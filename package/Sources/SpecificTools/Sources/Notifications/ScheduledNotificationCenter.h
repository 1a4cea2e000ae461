#pragma once
// The application's notification centre. Scheduled notifications are kept in a store file and fired
// at wall-clock deadlines of a TimerService, so a suspend or a calendar change is noticed. A due
// notification is shown through the presenter, and counts as delivered only once the presenter says
// it was shown; while the application is active it is recorded as delivered without being shown.
// A repeating notification moves on to its first repetition after now, so a machine that was off
// for months shows it once, not once per missed period; so does start() for what fell due while the
// application was not running.
//
// Main thread (the executor given) only. Deadlines no timer can hold (the distant future, dates
// past the clock's range) are not armed.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "SpecificTools/Sources/Notifications/NotificationPresenter.h"
#include "SpecificTools/Sources/Notifications/ScheduledNotificationsStore.h"
#include "SpecificTools/Sources/Notifications/UserNotificationCenter.h"
#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {

class ScheduledNotificationCenter final : public UserNotificationCenter,
                                          public std::enable_shared_from_this<ScheduledNotificationCenter> {
public:
    struct Environment {
        ScheduledNotificationsStore store;
        dispatch::TimerService* timers = nullptr;  // outlives the centre
        dispatch::ExecutorPtr executor;            // the main thread's
        std::shared_ptr<NotificationPresenter> presenter;
        std::shared_ptr<ApplicationActiveSource> applicationActive;
        // Every failure to read or write the store; the centre goes on with the list in memory.
        std::function<void(const Error&)> reportError;
    };

    static std::shared_ptr<ScheduledNotificationCenter> make(Environment environment);
    ~ScheduledNotificationCenter() override;

    // Reads the store, delivers once what fell due meanwhile and arms the next deadline.
    void start();
    // Called with each notification recorded as delivered.
    void setDeliveryHandler(std::function<void(const UserNotification&)> handler) { didDeliver_ = std::move(handler); }

    std::vector<UserNotification> scheduledNotifications() const override { return scheduled_; }
    std::vector<UserNotification> deliveredNotifications() const override { return delivered_; }
    void scheduleNotification(const UserNotification& notification) override;
    void deliverNotification(const UserNotification& notification, std::function<void(bool shown)> answer) override;
    void removeScheduledNotification(const UserNotification& notification) override;
    void removeDeliveredNotification(const UserNotification& notification) override;

    // The deadline the timer waits for, none when nothing can fire.
    std::optional<dispatch::WallTime> armedDeadline() const { return armedDeadline_; }

private:
    explicit ScheduledNotificationCenter(Environment environment) : environment_(std::move(environment)) {}

    void fireDue();
    void recordDelivered(const UserNotification& notification);
    void saveAndRearm();
    bool canArm(dispatch::WallTime deadline) const;

    Environment environment_;
    std::vector<UserNotification> scheduled_;
    std::vector<UserNotification> delivered_;
    std::function<void(const UserNotification&)> didDeliver_;
    dispatch::TimerHandle timer_;
    std::optional<dispatch::WallTime> armedDeadline_;
};

}  // namespace quorin
