/*
 * Checks how the periodic cleaning reminder is planned, replaced, moved and removed, and how a
 * click on it is counted. The fixture joins a notification center on a hand-moved clock to the
 * router through a delivery handler, and the scheduler service works on that same router. A test
 * sets a period, moves the clock if it needs a delivery, then reads back the center's scheduled
 * and delivered lists or the analytics log. Expected dates are offsets from the New Year 2027
 * instant. The last test uses the next-day reminder alone, without the fixture.
 */
#include <gtest/gtest.h>

#include "AnalyticsTracking/Sources/Notes/EventAnalyticsNote.h"
#include "AnalyticsTracking/tests/AnalyticsTestSupport.h"
#include "SpecificTools/Sources/Scheduler/NextDayCleanupReminderInfo.h"
#include "SpecificTools/Sources/Scheduler/SchedulerService.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"
#include "SpecificTools/tests/NotificationTestDoubles.h"

namespace quorin {
namespace {

using namespace std::chrono;

// Looks up expected texts by key, so a change of wording breaks no test that compares against it.
std::string englishText(const char* key) { return SpecificToolsModule::localized(key); }

class SchedulerServiceTests : public ::testing::Test {
protected:
    SchedulerServiceTests() {
        // The members are initialized before this body runs, so router is already set. The handler
        // captures this and must not run once the fixture is gone.
        center.center->setDeliveryHandler([this](const UserNotification& n) { router->didDeliver(n); });
    }

    std::vector<UserNotification> scheduledReminders() const {
        std::vector<UserNotification> reminders;
        // A repeat interval is what marks a reminder here; a one-off such as the next-day
        // notification has none and is left out.
        for (const auto& n : center.center->scheduledNotifications())
            if (n.deliveryRepeatInterval) reminders.push_back(n);
        return reminders;
    }
    std::size_t clicksTracked() const {
        std::size_t count = 0;
        for (const auto& note : analytics.logger->notes) {
            // The pointer form of the cast gives null for notes of another type, which are then
            // passed over.
            const auto* event = dynamic_cast<const EventAnalyticsNote*>(note.get());
            if (event && event->action() == "Notification Clicked") ++count;
        }
        return count;
    }

    testing::TrackerRig analytics{testing::TestConfiguration::get(QUrl("https://collect.example.net/collect"), true)};
    testing::CenterRig center;
    // Members are built in the order of their declaration: the router needs the center, and the
    // service below needs the tracker and the router. Reordering them would hand over objects that
    // do not exist yet.
    std::shared_ptr<UserNotificationRouter> router = std::make_shared<UserNotificationRouter>(center.center, center.active);
    // The service shares the rig's clock, so advancing it moves both. The immediate executor runs
    // work within the call, which lets a test check the result on the next line without waiting.
    std::shared_ptr<SchedulerService> service =
        SchedulerService::make(analytics.tracker, router, {.clock = center.clock, .executor = dispatch::immediateExecutor()});
};

TEST_F(SchedulerServiceTests, APeriodWithNothingPendingSchedulesThePlainReminderOnePeriodAhead) {
    EXPECT_TRUE(center.center->scheduledNotifications().empty()) << "making the service schedules nothing";
    service->setSchedulePeriod(SchedulePeriodOption::monthly);

    const auto reminders = scheduledReminders();
    ASSERT_EQ(reminders.size(), 1u);
    EXPECT_EQ(reminders[0].identifier, SchedulerService::kReminderIdentifier);
    EXPECT_EQ(reminders[0].title, englishText("SpecificTools_CleanReminder_Title_Simple"));
    EXPECT_EQ(reminders[0].informativeText, englishText("SpecificTools_CleanReminder_Subtitle_Simple"));
    EXPECT_EQ(reminders[0].actionButtonTitle, englishText("SpecificTools_CleanReminder_ActionButton"));
    EXPECT_EQ(reminders[0].otherButtonTitle, englishText("SpecificTools_CleanReminder_OtherButton"));
    // One month from 1 January is 1 February, 31 days on.
    EXPECT_EQ(reminders[0].deliveryDate, testing::kNewYear2027 + days(31));
    EXPECT_EQ(reminders[0].deliveryRepeatInterval, (ReminderRepeatInterval{.month = 1}));
    // The comparisons above would also pass if the lookup gave back the key itself, as both sides
    // could hold it; this line rules that out.
    EXPECT_NE(*reminders[0].title, "SpecificTools_CleanReminder_Title_Simple") << "every key has an English text";
}

TEST_F(SchedulerServiceTests, SizesBelowTwoBillionBytesGetThePlainTextsAndLargerOnesNameTheSize) {
    service->setSchedulePeriod(SchedulePeriodOption::weekly);
    // One byte below the limit still gives the plain texts; the limit itself, tried next, is the
    // first size to be named.
    service->scheduleCleanReminder(1'999'999'999);
    ASSERT_EQ(scheduledReminders().size(), 1u);
    EXPECT_EQ(scheduledReminders()[0].title, englishText("SpecificTools_CleanReminder_Title_Simple"));
    EXPECT_EQ(scheduledReminders()[0].informativeText, englishText("SpecificTools_CleanReminder_Subtitle_Simple"));

    service->scheduleCleanReminder(2'000'000'000);
    const auto reminders = scheduledReminders();
    ASSERT_EQ(reminders.size(), 1u) << "a new reminder replaces the old one";
    EXPECT_EQ(reminders[0].title, englishText("SpecificTools_CleanReminder_Title_WithSize_Format"));
    // Sizes are written in decimal units, so 2'000'000'000 bytes are 2 GB. The size belongs in the
    // text, not in the title.
    EXPECT_NE(reminders[0].informativeText->find("2 GB"), std::string::npos) << *reminders[0].informativeText;
    EXPECT_EQ(reminders[0].title->find("2 GB"), std::string::npos);
    EXPECT_EQ(reminders[0].deliveryDate, testing::kNewYear2027 + days(7));
}

TEST_F(SchedulerServiceTests, NeverRemovesEveryRepeatingNotificationAndLeavesTheOthers) {
    service->setSchedulePeriod(SchedulePeriodOption::weekly);
    center.clock->advance(days(7) + hours(1));  // the reminder has been shown once and repeats
    ASSERT_EQ(center.center->deliveredNotifications().size(), 1u);
    // Without a repeat interval this one must outlive the switch to never, so that switch cannot
    // simply clear the whole center.
    const NextDayCleanupReminderInfo nextDay(100, 3'000'000'000);
    center.center->scheduleNotification(nextDay.makeUserNotification(center.clock->wallNow()));

    service->setSchedulePeriod(SchedulePeriodOption::never);
    EXPECT_TRUE(scheduledReminders().empty());
    EXPECT_TRUE(center.center->deliveredNotifications().empty());
    ASSERT_EQ(center.center->scheduledNotifications().size(), 1u);
    EXPECT_EQ(center.center->scheduledNotifications()[0].identifier, NextDayCleanupReminderInfo::kUserNotificationIdentifier);

    service->scheduleCleanReminder();
    service->rescheduleExistingReminder();
    EXPECT_TRUE(scheduledReminders().empty()) << "nothing is scheduled while the period is never";
}

TEST_F(SchedulerServiceTests, ReschedulingKeepsThePendingRemindersTextsAndMovesItToTheNewPeriod) {
    service->setSchedulePeriod(SchedulePeriodOption::weekly);
    service->scheduleCleanReminder(5'000'000'000);
    const auto sized = scheduledReminders().at(0);

    // A new period replans the pending reminder instead of building a plain one, so the texts for
    // 5'000'000'000 bytes survive. 2027 is not a leap year, hence the 365 days below.
    service->setSchedulePeriod(SchedulePeriodOption::annually);
    const auto moved = scheduledReminders();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].title, sized.title);
    EXPECT_EQ(moved[0].informativeText, sized.informativeText);
    EXPECT_EQ(moved[0].deliveryDate, testing::kNewYear2027 + days(365));
    EXPECT_EQ(moved[0].deliveryRepeatInterval, (ReminderRepeatInterval{.year = 1}));
}

TEST_F(SchedulerServiceTests, MonthlyFrom31JanuaryIsTheLastDayOfFebruary) {
    // Offset 30 is 31 January. February 2027 has no day 31, so the date falls back to the 28th,
    // offset 31 + 27 = 58, and the time of day, 10:00, is kept.
    center.clock->setWallTime(testing::kNewYear2027 + days(30) + hours(10));
    service->setSchedulePeriod(SchedulePeriodOption::monthly);
    EXPECT_EQ(scheduledReminders().at(0).deliveryDate, testing::kNewYear2027 + days(31 + 27) + hours(10));
}

TEST_F(SchedulerServiceTests, NeversThousandYearsIsTheDistantFutureAndIsNotArmed) {
    EXPECT_EQ(service->nextDeliveryDate(SchedulePeriodOption(SchedulePeriodOption::never).repeatInterval()), kDistantFuture);
    // A notification this far off stays out of the timer: scheduling it arms no deadline and
    // presents nothing.
    center.center->scheduleNotification(UserNotification{.identifier = "far", .deliveryDate = kDistantFuture});
    EXPECT_EQ(center.center->armedDeadline(), std::nullopt);
    EXPECT_TRUE(center.presenter->presented.empty());
}

TEST_F(SchedulerServiceTests, AClickIsTrackedOnceAndTakesTheShownCopyAwayWhileADeliveryIsNot) {
    service->setSchedulePeriod(SchedulePeriodOption::weekly);
    center.clock->advance(days(7) + minutes(1));
    ASSERT_EQ(center.center->deliveredNotifications().size(), 1u);
    EXPECT_EQ(clicksTracked(), 0u) << "a delivery is not a click";

    router->didActivate(center.center->deliveredNotifications()[0]);
    EXPECT_EQ(clicksTracked(), 1u);
    EXPECT_TRUE(center.center->deliveredNotifications().empty());
    EXPECT_EQ(scheduledReminders().size(), 1u) << "the repetition stays";
    const auto& last = dynamic_cast<const EventAnalyticsNote&>(*analytics.logger->notes.back());
    // The reminder was due at day 7 and the clock stood one minute later at the click, so the
    // label tells the delay.
    EXPECT_EQ(last.label(), "00:01");
}

TEST_F(SchedulerServiceTests, AfterARestartPastTheReminderExactlyOneIsShownAndTheNextIsAfterNow) {
    service->setSchedulePeriod(SchedulePeriodOption::weekly);
    // The process is killed here; what is left is the store file, read by the next run months later.
    testing::CenterRig nextRun(testing::kNewYear2027 + days(7 * 30) + hours(5), center.storeFile);

    // The new clock stands at day 210 plus 5 hours. Thirty weekly dates have passed, yet just one
    // notification is shown, and the next date on the weekly grid after now is day 217, or 7 * 31.
    EXPECT_EQ(nextRun.presenter->presented.size(), 1u);
    const auto scheduled = nextRun.center->scheduledNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].deliveryDate, testing::kNewYear2027 + days(7 * 31));
    // No scheduler service is made for the second rig, so this title can only come from the store
    // file.
    EXPECT_EQ(scheduled[0].title, englishText("SpecificTools_CleanReminder_Title_Simple"));
}

TEST(NextDayCleanupReminderInfoTests, TheReminderIsDueTheNextDayNamesTheFoundSizeAndDoesNotRepeat) {
    const NextDayCleanupReminderInfo info(1'000, 2'500'000'000);
    EXPECT_EQ(info, NextDayCleanupReminderInfo(1'000, 2'500'000'000));
    // A difference in the first argument alone makes two infos unequal.
    EXPECT_FALSE(info == NextDayCleanupReminderInfo(1'001, 2'500'000'000));

    const auto notification = info.makeUserNotification(testing::kNewYear2027 + hours(20));
    EXPECT_EQ(notification.identifier, "com.tervex.Quorin2.daily-cleanup-reminder");
    EXPECT_EQ(notification.title, englishText("SpecificTools_NextDayCleanupReminder_Title"));
    EXPECT_NE(notification.informativeText->find("2.5 GB"), std::string::npos) << *notification.informativeText;
    EXPECT_EQ(notification.actionButtonTitle, englishText("SpecificTools_NextDayCleanupReminder_ActionButton"));
    EXPECT_EQ(notification.otherButtonTitle, englishText("SpecificTools_NextDayCleanupReminder_OtherButton"));
    // 20 hours plus one day is 44 hours: the reminder comes at the same time of day.
    EXPECT_EQ(notification.deliveryDate, testing::kNewYear2027 + hours(44));
    EXPECT_EQ(notification.deliveryRepeatInterval, std::nullopt);
}

}  // namespace
}  // namespace quorin
