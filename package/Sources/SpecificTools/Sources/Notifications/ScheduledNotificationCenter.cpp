/*
 * Keeps the pending notifications in a list, saves it after each change and arms a single timer
 * for the earliest date. When the timer fires, fireDue splits the list into due and pending, saves
 * and rearms, then delivers what is due. Callbacks hold the centre weakly, so it has to be owned
 * by a shared_ptr, as make ensures.
 */
#include "SpecificTools/Sources/Notifications/ScheduledNotificationCenter.h"

#include <algorithm>

#include "SpecificTools/Sources/Notifications/CalendarArithmetic.h"

namespace quorin {

std::shared_ptr<ScheduledNotificationCenter> ScheduledNotificationCenter::make(Environment environment) {
    return std::shared_ptr<ScheduledNotificationCenter>(new ScheduledNotificationCenter(std::move(environment)));
}

ScheduledNotificationCenter::~ScheduledNotificationCenter() { timer_.cancel(); }

// Call this before scheduling anything: scheduling saves the list in memory, which does not yet
// hold the stored notifications.
void ScheduledNotificationCenter::start() {
    auto loaded = environment_.store.load();
    if (loaded) {
        scheduled_ = std::move(loaded.value());
    } else if (environment_.reportError) {
        environment_.reportError(loaded.error());
    }
    fireDue();
}

void ScheduledNotificationCenter::scheduleNotification(const UserNotification& notification) {
    scheduled_.push_back(notification);
    // A notification without a date, or with one already past, is delivered right here instead of
    // waiting for the timer.
    fireDue();
}

void ScheduledNotificationCenter::removeScheduledNotification(const UserNotification& notification) {
    std::erase(scheduled_, notification);
    saveAndRearm();
}

void ScheduledNotificationCenter::removeDeliveredNotification(const UserNotification& notification) {
    std::erase(delivered_, notification);
    environment_.presenter->withdraw(notification);
}

void ScheduledNotificationCenter::fireDue() {
    const auto now = environment_.timers->clock()->wallNow();
    std::vector<UserNotification> due;
    std::vector<UserNotification> pending;
    for (auto& notification : scheduled_) {
        if (notification.deliveryDate && *notification.deliveryDate > now) {
            pending.push_back(std::move(notification));
            continue;
        }
        // Copied before the date moves on, so the delivered notification carries the date it was
        // due.
        due.push_back(notification);
        if (const auto& interval = notification.deliveryRepeatInterval) {
            const auto from = notification.deliveryDate.value_or(now);
            // Missed repetitions are skipped, not delivered one by one. A daily notification due
            // Monday 9:00 and checked on Wednesday at 10:00 is delivered once and moves to
            // Thursday 9:00. If no later date can be found, it stays in the list at
            // kDistantFuture, for which no timer is armed.
            notification.deliveryDate = firstRepetitionAfter(from, *interval, now).value_or(kDistantFuture);
            pending.push_back(std::move(notification));
        }
    }
    scheduled_ = std::move(pending);
    // Saving comes before delivery, so handlers that schedule or remove notifications work on the
    // updated list; the loop below runs over a separate local one.
    saveAndRearm();
    for (const auto& notification : due) deliverNotification(notification, nullptr);
}

// While the application is active nothing appears on the desktop: the notification is recorded as
// delivered, yet the answer is false. Otherwise it is recorded only if the presenter reports it
// shown.
void ScheduledNotificationCenter::deliverNotification(const UserNotification& notification, std::function<void(bool shown)> answer) {
    if (environment_.applicationActive && environment_.applicationActive->isApplicationActive()) {
        recordDelivered(notification);
        if (answer) answer(false);
        return;
    }
    environment_.presenter->present(notification, [weak = weak_from_this(), notification, answer = std::move(answer)](bool shown) {
        if (auto self = weak.lock(); self && shown) self->recordDelivered(notification);
        if (answer) answer(shown);
    });
}

void ScheduledNotificationCenter::recordDelivered(const UserNotification& notification) {
    delivered_.push_back(notification);
    if (didDeliver_) didDeliver_(notification);
}

void ScheduledNotificationCenter::saveAndRearm() {
    if (auto saved = environment_.store.save(scheduled_); !saved && environment_.reportError)
        environment_.reportError(saved.error());

    timer_.cancel();
    timer_ = {};
    armedDeadline_.reset();
    for (const auto& notification : scheduled_) {
        const auto date = notification.deliveryDate.value_or(dispatch::WallTime::min());
        // A date too far off to arm stays in the list and is tested again whenever the timer is
        // next set.
        if (!canArm(date)) continue;
        if (!armedDeadline_ || date < *armedDeadline_) armedDeadline_ = date;
    }
    if (!armedDeadline_) return;
    timer_ = environment_.timers->schedule(dispatch::TimerSchedule{.first = *armedDeadline_}, environment_.executor,
                                           [weak = weak_from_this()] {
                                               if (auto self = weak.lock()) self->fireDue();
                                           });
}

bool ScheduledNotificationCenter::canArm(dispatch::WallTime deadline) const {
    if (deadline == kDistantFuture) return false;
    // The timer turns a wall deadline into a monotonic one; one that would run past the monotonic
    // clock's range would wrap into the past and fire at once.
    const auto& clock = *environment_.timers->clock();
    const auto wallNow = clock.wallNow();
    // The range check below matters only for dates still to come.
    if (deadline <= wallNow) return true;
    const auto headroom = dispatch::MonotonicTime::max() - clock.monotonicNow();
    return std::chrono::duration_cast<dispatch::Duration>(deadline - wallNow) < headroom;
}

}  // namespace quorin
