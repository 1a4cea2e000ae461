/*
 * Checks the life of a scheduled notification: stored, armed, shown, listed as delivered, repeated
 * or removed. Each test builds a rig whose virtual clock starts at New Year 2027 and moves only
 * when told, so due notifications are handled during the clock call and can be checked right after
 * it. Store tests write a file first and then build the rig, because the centre loads its store
 * when it starts. Where a date is missed, the centre must show the notification once and move a
 * repeating one to a date still ahead.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "SpecificTools/tests/NotificationTestDoubles.h"

namespace quorin {
namespace {

using namespace std::chrono;
using testing::CenterRig;
using testing::RecordingPresenter;

// Fields not set here keep their defaults, so two calls with the same arguments compare equal and
// a test can rebuild an expected value.
UserNotification oneOff(const std::string& identifier, dispatch::WallTime date) {
    UserNotification notification;
    notification.identifier = identifier;
    notification.title = "Title of " + identifier;
    notification.deliveryDate = date;
    return notification;
}

// The first date is given by the caller; the seven days only decide the dates after it.
UserNotification weeklyReminder(dispatch::WallTime date) {
    auto notification = oneOff("SchedulerNotification", date);
    notification.deliveryRepeatInterval = ReminderRepeatInterval{.day = 7};
    return notification;
}

TEST(ScheduledNotificationCenterTests, AOneOffNotificationIsShownAtItsDateAndThenOnlyListedAsDelivered) {
    CenterRig rig;
    const auto notification = oneOff("next-day", testing::kNewYear2027 + hours(24));
    rig.center->scheduleNotification(notification);
    EXPECT_EQ(rig.center->armedDeadline(), notification.deliveryDate);

    // One hour short of the date nothing may be shown. The next step goes to hour 25, past the
    // date of hour 24.
    rig.clock->advance(hours(23));
    EXPECT_TRUE(rig.presenter->presented.empty());
    rig.clock->advance(hours(2));

    ASSERT_EQ(rig.presenter->presented.size(), 1u);
    EXPECT_EQ(rig.presenter->presented[0], notification);
    EXPECT_TRUE(rig.center->scheduledNotifications().empty());
    EXPECT_EQ(rig.center->deliveredNotifications(), std::vector{notification});
    // With nothing left to deliver, no timer stays armed.
    EXPECT_EQ(rig.center->armedDeadline(), std::nullopt);
    EXPECT_TRUE(rig.errors.empty());
}

TEST(ScheduledNotificationCenterTests, ANotificationIsDeliveredOnlyWhenThePresenterShowedIt) {
    CenterRig rig;
    rig.presenter->nextAnswer = RecordingPresenter::Answer::refused;
    // The date equals the clock's present time, so the notification is due at once and no advance
    // is needed.
    rig.center->scheduleNotification(oneOff("refused", testing::kNewYear2027));
    EXPECT_EQ(rig.presenter->presented.size(), 1u);
    EXPECT_TRUE(rig.center->deliveredNotifications().empty());

    rig.presenter->nextAnswer = RecordingPresenter::Answer::held;
    rig.center->scheduleNotification(oneOff("late", testing::kNewYear2027));
    rig.center->scheduleNotification(oneOff("shown later", testing::kNewYear2027));
    ASSERT_EQ(rig.presenter->heldAnswers.size(), 2u);
    EXPECT_TRUE(rig.center->deliveredNotifications().empty()) << "nothing counts as delivered before its answer";
    // The held answers are given after both requests were made, so each one must be tied to its
    // own notification: false for the first leaves it out, true for the second lists it.
    rig.presenter->heldAnswers[0](false);
    rig.presenter->heldAnswers[1](true);
    EXPECT_EQ(rig.center->deliveredNotifications(), std::vector{oneOff("shown later", testing::kNewYear2027)});
}

TEST(ScheduledNotificationCenterTests, WhileTheApplicationIsActiveNothingIsShownAndTheNotificationCountsAsDelivered) {
    CenterRig rig;
    std::vector<UserNotification> handed;
    // The handler shows that a delivery still reaches the application when the presenter is
    // bypassed.
    rig.center->setDeliveryHandler([&](const UserNotification& n) { handed.push_back(n); });
    rig.active->active = true;
    const auto notification = oneOff("in front", testing::kNewYear2027 + minutes(5));
    rig.center->scheduleNotification(notification);
    rig.clock->advance(minutes(10));

    EXPECT_TRUE(rig.presenter->presented.empty());
    EXPECT_EQ(rig.center->deliveredNotifications(), std::vector{notification});
    EXPECT_EQ(handed, std::vector{notification});
}

TEST(ScheduledNotificationCenterTests, ARepeatingNotificationMissedForMonthsIsShownOnceAndMovesToTheFirstDateAfterNow) {
    CenterRig rig;
    rig.center->scheduleNotification(weeklyReminder(testing::kNewYear2027 + days(7)));
    // A suspended machine wakes ten weeks and a day later: the calendar jumps, no timer ran meanwhile.
    const auto wake = testing::kNewYear2027 + days(71);
    rig.clock->setWallTime(wake);

    EXPECT_EQ(rig.presenter->presented.size(), 1u);
    // The first date was day 7 and the clock stands at day 71. Steps of 7 give day 70, which is
    // past, and then day 77, so that is the next date. The nine dates missed after the first are
    // not shown one after another.
    const auto scheduled = rig.center->scheduledNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].deliveryDate, testing::kNewYear2027 + days(77));
    EXPECT_EQ(rig.center->armedDeadline(), testing::kNewYear2027 + days(77));

    // Six days on from day 71 is exactly day 77, so a notification whose date has just been
    // reached counts as due.
    rig.clock->advance(days(6));
    EXPECT_EQ(rig.presenter->presented.size(), 2u) << "then it repeats every period";
}

TEST(ScheduledNotificationCenterTests, AfterARestartPastItsDateAReminderIsShownExactlyOnce) {
    // Kept outside the block because each rig makes up its own store name, and the second one has
    // to open the first one's file.
    std::filesystem::path file;
    {
        CenterRig first;
        file = first.storeFile;
        first.center->scheduleNotification(weeklyReminder(testing::kNewYear2027 + days(7)));
        // The process dies here: only the store file is left.
    }
    // Day 200 lies between 196 and 203, both multiples of 7, so the single late showing happens at
    // start and the reminder moves on to day 203.
    CenterRig second(testing::kNewYear2027 + days(200), file);
    EXPECT_EQ(second.presenter->presented.size(), 1u);
    const auto scheduled = second.center->scheduledNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].deliveryDate, testing::kNewYear2027 + days(203));
    EXPECT_TRUE(second.errors.empty());
}

TEST(ScheduledNotificationCenterTests, TheStoreKeepsEveryFieldAndIsReadableByItsOwnerOnly) {
    CenterRig rig;
    // The three milliseconds would be lost if the date were stored in whole seconds, and the
    // comparison below would fail.
    auto notification = weeklyReminder(testing::kNewYear2027 + days(7) + milliseconds(3));
    notification.informativeText = "Text with \"quotes\" and <b>markup</b>";
    notification.actionButtonTitle = "Open";
    notification.otherButtonTitle = "Later";
    notification.deliveryRepeatInterval = ReminderRepeatInterval{.month = 3};
    rig.center->scheduleNotification(notification);
    // The other extreme, with only an identifier and the distant date, checks that fields left at
    // their defaults survive the round trip too.
    rig.center->scheduleNotification(UserNotification{.identifier = "bare", .deliveryDate = kDistantFuture});

    // A second store object reads the file from disk, so the comparison covers what was written
    // and not what the centre holds in memory.
    const auto loaded = ScheduledNotificationsStore(rig.storeFile).load();
    ASSERT_TRUE(loaded) << loaded.error().description();
    EXPECT_EQ(loaded.value(), rig.center->scheduledNotifications());
    struct stat status {};
    ASSERT_EQ(::stat(rig.storeFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(ScheduledNotificationCenterTests, AnUnreadableStoreIsReportedAndTheCentreStartsEmpty) {
    const auto file = testing::freshStoreFile();
    std::filesystem::create_directories(file.parent_path());
    // The JSON breaks off in the middle of an array, so the file can be read but not parsed. That
    // is reported as unreadable contents, with a code of its own apart from a failed read.
    std::ofstream(file) << "{\"scheduled\": [1, 2";
    CenterRig rig(testing::kNewYear2027, file);

    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].domain(), ScheduledNotificationsStore::kErrorDomain);
    EXPECT_EQ(rig.errors[0].code(), ScheduledNotificationsStore::unreadableContents);
    EXPECT_TRUE(rig.center->scheduledNotifications().empty());
}

// The file is the user's to edit and any program of theirs can write it.
TEST(ScheduledNotificationCenterTests, AStoreFileLargerThanItsCapIsNotReadAndIsReported) {
    const auto file = testing::freshStoreFile();
    std::filesystem::create_directories(file.parent_path());
    // The title alone is as long as the cap, so the text around it pushes the file over. The JSON
    // is well formed, which leaves size as the only reason to refuse it, and the error is
    // therefore a failed read rather than unreadable contents.
    std::ofstream(file) << R"({"scheduled": [{"identifier": "big", "title": ")"
                        << std::string(ScheduledNotificationsStore::kMaximumFileBytes, 'x') << R"("}]})";
    CenterRig rig(testing::kNewYear2027, file);

    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].domain(), ScheduledNotificationsStore::kErrorDomain);
    EXPECT_EQ(rig.errors[0].code(), ScheduledNotificationsStore::readFailed);
    EXPECT_TRUE(rig.center->scheduledNotifications().empty());
}

TEST(ScheduledNotificationCenterTests, AStoredRepeatIntervalOfAnySizeIsShownOnceAndNeverComesBack) {
    // These are the limits of a signed 64-bit integer, in both directions and combined, so adding
    // them to a date or counting periods could overflow unless guarded.
    for (const char* interval : {R"({"year": 9223372036854775807})", R"({"month": -9223372036854775808})",
                                 R"({"day": 9223372036854775807, "month": 9223372036854775807, "year": 1})"}) {
        SCOPED_TRACE(interval);
        const auto file = testing::freshStoreFile();
        std::filesystem::create_directories(file.parent_path());
        // The store holds a date as a bare count since the epoch in the clock's own unit, so the
        // cast has to match that duration type. One day back makes the notification due at start.
        const auto past = duration_cast<dispatch::WallTime::duration>((testing::kNewYear2027 - days(1)).time_since_epoch());
        std::ofstream(file) << R"({"scheduled": [{"identifier": "reminder", "deliveryDate": )" << past.count()
                            << R"(, "deliveryRepeatInterval": )" << interval << "}]}";
        CenterRig rig(testing::kNewYear2027, file);
        EXPECT_TRUE(rig.errors.empty());
        EXPECT_EQ(rig.presenter->presented.size(), 1u);
        const auto scheduled = rig.center->scheduledNotifications();
        ASSERT_EQ(scheduled.size(), 1u);
        // When no usable next date can be worked out, the entry moves to the distant future. It
        // stays in the list but is not shown again.
        EXPECT_EQ(scheduled[0].deliveryDate, kDistantFuture);
    }
}

TEST(ScheduledNotificationCenterTests, TheStoresFolderIsMadePrivate) {
    // Two levels are missing on purpose, because every folder the store creates has to be private,
    // not just the innermost one.
    const auto folder = testing::freshStoreFile().parent_path() / "made-by-the-store" / "state";
    CenterRig rig(testing::kNewYear2027, folder / "ScheduledNotifications.json");
    rig.center->scheduleNotification(oneOff("soon", testing::kNewYear2027 + days(1)));
    for (const auto& made : {folder.parent_path(), folder}) {
        struct stat status {};
        ASSERT_EQ(::stat(made.c_str(), &status), 0) << made;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
    }
}

TEST(ScheduledNotificationCenterTests, DatesNoTimerCanHoldAreNotArmedAndNeverFire) {
    CenterRig rig;
    rig.center->scheduleNotification(oneOff("distant", kDistantFuture));
    // A date that far off is kept in the list without a timer, and even a jump of 200 years must
    // not make it due.
    EXPECT_EQ(rig.center->armedDeadline(), std::nullopt);
    rig.clock->setWallTime(testing::kNewYear2027 + years(200));
    EXPECT_TRUE(rig.presenter->presented.empty());
    EXPECT_EQ(rig.center->scheduledNotifications().size(), 1u);
}

TEST(ScheduledNotificationCenterTests, ARemovedNotificationIsNeitherShownNorKept) {
    CenterRig rig;
    const auto withdrawn = oneOff("withdrawn", testing::kNewYear2027 + hours(1));
    const auto kept = oneOff("kept", testing::kNewYear2027 + hours(2));
    rig.center->scheduleNotification(withdrawn);
    rig.center->scheduleNotification(kept);
    // Removed while the timer is still armed for it. Three hours pass both dates, so the presenter
    // would have seen the removed one if it had lingered.
    rig.center->removeScheduledNotification(withdrawn);
    rig.clock->advance(hours(3));
    EXPECT_EQ(rig.presenter->presented, std::vector{kept});

    rig.center->removeDeliveredNotification(kept);
    EXPECT_TRUE(rig.center->deliveredNotifications().empty());
}

TEST(ScheduledNotificationCenterTests, ADeliveryAtOnceAnswersWhetherTheUserWasShownIt) {
    struct Case {
        const char* name;
        RecordingPresenter::Answer presenterAnswer;
        bool applicationActive;
        bool answer;
        std::size_t presented;
        std::size_t delivered;
    };
    // The third row separates the two results: with the application in front the answer is false,
    // since nothing was shown, yet the notification is listed as delivered.
    const Case cases[] = {
        {"shown", RecordingPresenter::Answer::shown, false, true, 1, 1},
        {"refused by the server", RecordingPresenter::Answer::refused, false, false, 1, 0},
        {"the application in front", RecordingPresenter::Answer::shown, true, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CenterRig rig;
        rig.presenter->nextAnswer = c.presenterAnswer;
        rig.active->active = c.applicationActive;
        std::vector<bool> answers;
        // A date in the future does not hold a delivery back.
        rig.center->deliverNotification(oneOff("now", testing::kNewYear2027 + hours(5)), [&](bool shown) { answers.push_back(shown); });
        // Comparing the whole vector also checks that the callback ran exactly once, and that it
        // did so before the call returned.
        EXPECT_EQ(answers, std::vector<bool>{c.answer});
        EXPECT_EQ(rig.presenter->presented.size(), c.presented);
        EXPECT_EQ(rig.center->deliveredNotifications().size(), c.delivered);
        EXPECT_TRUE(rig.center->scheduledNotifications().empty());
    }
}

TEST(ScheduledNotificationCenterTests, RemovingADeliveredNotificationTakesItOffTheDesktop) {
    CenterRig rig;
    const auto notification = oneOff("shown", testing::kNewYear2027);
    // The callback is optional, and null is a valid argument here.
    rig.center->deliverNotification(notification, nullptr);
    ASSERT_EQ(rig.center->deliveredNotifications().size(), 1u);
    rig.center->removeDeliveredNotification(notification);
    EXPECT_TRUE(rig.center->deliveredNotifications().empty());
    // Removal goes to the presenter as well as to the list, and the request carries the full
    // notification.
    EXPECT_EQ(rig.presenter->withdrawn, std::vector{notification});
}

}  // namespace
}  // namespace quorin
