/*
 * Keeps a single pending reminder in step with the chosen period. The scheduling methods differ
 * only in the texts they pick and meet in scheduleReminder, which clears the old reminders, reads
 * the stored period and hands a new notification to the router's center. That is why
 * setSchedulePeriod stores the period before it schedules. Events come back through the router's
 * channel for the same identifier and end in handleEvent.
 */
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"

#include <algorithm>
#include <ctime>

#include "SpecificTools/Sources/Globals.h"
#include "SpecificTools/Sources/Module/LocalizedFormat.h"
#include "SpecificTools/Sources/Notifications/CalendarArithmetic.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"
#include "Tools/Sources/ByteCountText.h"
#include "platform/dispatch/ExecutionContext.h"

namespace quorin {

namespace {

// The repeat interval is the mark, not the identifier, so giving some other notification an
// interval would make removeReminders delete it too.
bool isCleanReminder(const UserNotification& notification) { return notification.deliveryRepeatInterval.has_value(); }

// "14:05", in local time.
std::string hoursAndMinutes(dispatch::WallTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    char text[8] = {};
    // The five characters and the terminator fit in the eight bytes. A failed conversion gives an
    // empty text, not an error.
    if (::localtime_r(&seconds, &local) == nullptr || std::strftime(text, sizeof text, "%H:%M", &local) == 0) return {};
    return text;
}

}  // namespace

std::shared_ptr<SchedulerService> SchedulerService::make(std::shared_ptr<AnalyticsTracker> analyticsTracker,
                                                         std::shared_ptr<UserNotificationRouter> userNotificationRouter,
                                                         Environment environment) {
    // The constructor is protected, so std::make_shared could not reach it.
    std::shared_ptr<SchedulerService> service(
        new SchedulerService(std::move(analyticsTracker), std::move(userNotificationRouter), std::move(environment)));
    // Subscribing has to wait until a shared_ptr owns the service, because the context watches its
    // lifetime through a weak_ptr. The handler takes a raw pointer for the same reason: it leaves
    // the ownership of the service unchanged.
    const dispatch::ExecutionContext context(service->environment_.executor, std::weak_ptr<const void>(service));
    SchedulerService* raw = service.get();
    service->router_->channel(kReminderIdentifier).onUpdate(context, [raw](const UserNotificationRouter::Event& event) {
        raw->handleEvent(event);
    });
    return service;
}

SchedulerService::SchedulerService(std::shared_ptr<AnalyticsTracker> analyticsTracker,
                                   std::shared_ptr<UserNotificationRouter> userNotificationRouter, Environment environment)
    : analyticsSender_(std::move(analyticsTracker)),
      router_(std::move(userNotificationRouter)),
      environment_(std::move(environment)) {}

void SchedulerService::setSchedulePeriod(SchedulePeriodOption period) {
    schedulePeriod_ = period;
    if (period == SchedulePeriodOption::never) {
        removeReminders();
    } else {
        // This runs even when the same period is set again, and the delivery date then moves to
        // one interval from now.
        rescheduleExistingReminder();
    }
}

void SchedulerService::rescheduleExistingReminder() {
    // The list is copied, so the texts found in it outlive the removal that scheduleReminder
    // starts with. When several reminders are pending, the first one found gives its texts.
    const auto scheduled = router_->userNotificationCenter()->scheduledNotifications();
    const auto existing = std::find_if(scheduled.begin(), scheduled.end(), isCleanReminder);
    if (existing == scheduled.end()) {
        scheduleCleanReminder();
        return;
    }
    scheduleReminder(existing->title.value_or(SpecificToolsModule::localized("SpecificTools_CleanReminder_Title_Simple")),
                     existing->informativeText.value_or(
                         SpecificToolsModule::localized("SpecificTools_CleanReminder_Subtitle_Simple")));
}

void SchedulerService::scheduleCleanReminder() {
    scheduleReminder(SpecificToolsModule::localized("SpecificTools_CleanReminder_Title_Simple"),
                     SpecificToolsModule::localized("SpecificTools_CleanReminder_Subtitle_Simple"));
}

void SchedulerService::scheduleCleanReminder(std::int64_t sizeLeftToClean) {
    // The limit itself counts as worth naming: 1,999,999,999 bytes gives the plain reminder,
    // 2,000,000,000 the one with the size.
    if (sizeLeftToClean < kSizeWorthNaming) {
        scheduleCleanReminder();
        return;
    }
    scheduleReminder(SpecificToolsModule::localized("SpecificTools_CleanReminder_Title_WithSize_Format"),
                     localizedFormat(SpecificToolsModule::localized("SpecificTools_CleanReminder_Subtitle_WithSize_Format"),
                                     {fileStyleByteCountText(sizeLeftToClean)}));
}

void SchedulerService::scheduleReminder(const std::string& title, const std::string& informativeText) {
    // Removal comes before the check for never, so a call under that period still clears what was
    // planned or shown. It also keeps repeated calls from piling up reminders.
    removeReminders();
    if (schedulePeriod() == SchedulePeriodOption::never) return;
    const auto interval = schedulePeriod().repeatInterval();
    UserNotification reminder;
    reminder.identifier = kReminderIdentifier;
    reminder.title = Globals::substitutingApplicationName(title);
    reminder.informativeText = Globals::substitutingApplicationName(informativeText);
    reminder.actionButtonTitle = SpecificToolsModule::localized("SpecificTools_CleanReminder_ActionButton");
    reminder.otherButtonTitle = SpecificToolsModule::localized("SpecificTools_CleanReminder_OtherButton");
    // The interval serves twice: once added to the present time for the first delivery, then as
    // the gap between repetitions.
    reminder.deliveryDate = nextDeliveryDate(interval);
    reminder.deliveryRepeatInterval = interval;
    router_->userNotificationCenter()->scheduleNotification(reminder);
}

void SchedulerService::removeReminders() {
    const auto& center = router_->userNotificationCenter();
    for (const auto& notification : center->scheduledNotifications()) {
        if (isCleanReminder(notification)) center->removeScheduledNotification(notification);
    }
    // Reminders already on display are taken away as well, so an old one does not stay beside its
    // replacement.
    for (const auto& notification : center->deliveredNotifications()) {
        if (isCleanReminder(notification)) center->removeDeliveredNotification(notification);
    }
}

dispatch::WallTime SchedulerService::nextDeliveryDate(const ReminderRepeatInterval& interval) const {
    return addingCalendarComponents(environment_.clock->wallNow(), interval).value_or(kDistantFuture);
}

void SchedulerService::handleEvent(const UserNotificationRouter::Event& event) {
    // Delivery alone needs no reaction. Every other kind of event is tracked as a click, labelled
    // with the local time at which it is handled.
    if (event.kind == UserNotificationRouter::EventKind::delivered) return;
    analyticsSender_.trackEvent("Notification Clicked", hoursAndMinutes(environment_.clock->wallNow()), std::nullopt);
    router_->userNotificationCenter()->removeDeliveredNotification(event.notification);
}

}  // namespace quorin
