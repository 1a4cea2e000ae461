/*
 * Turns the size a scan found into a notification with localised texts and a delivery date. Only
 * foundSize_ reaches the text; selectedSize_ is just carried along and counts in equality.
 */
#include "SpecificTools/Sources/Scheduler/NextDayCleanupReminderInfo.h"

#include "SpecificTools/Sources/Module/LocalizedFormat.h"
#include "SpecificTools/Sources/Notifications/CalendarArithmetic.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"
#include "Tools/Sources/ByteCountText.h"

namespace quorin {

UserNotification NextDayCleanupReminderInfo::makeUserNotification(dispatch::WallTime now) const {
    UserNotification notification;
    notification.identifier = kUserNotificationIdentifier;
    notification.title = SpecificToolsModule::localized("SpecificTools_NextDayCleanupReminder_Title");
    notification.informativeText = localizedFormat(SpecificToolsModule::localized("SpecificTools_NextDayCleanupReminder_Subtitle"),
                                                   {fileStyleByteCountText(foundSize_)});
    notification.actionButtonTitle = SpecificToolsModule::localized("SpecificTools_NextDayCleanupReminder_ActionButton");
    notification.otherButtonTitle = SpecificToolsModule::localized("SpecificTools_NextDayCleanupReminder_OtherButton");
    // The interval type serves here only as the amount to add to now; it does not make the
    // notification repeat. A day component moves the date by the calendar, not by a fixed number
    // of seconds.
    notification.deliveryDate = addingCalendarComponents(now, ReminderRepeatInterval{.day = 1});
    return notification;
}

}  // namespace quorin
