/*
 * Checks that one click on the cleanup reminder is handled once, however many frontends listen to
 * the same notification router. The fixture's frontend works on the state of a stored session; a
 * second one shares its model, router, analytics and services but has a separate PresentersState.
 * The tests read a click's effect in the events sent and in the delivered flag of the two states.
 */
#include <gtest/gtest.h>

#include "DuplicatesDetectionWorkflow/tests/FrontendTestSupport.h"

using namespace frontendtest;

namespace {

using Strings = std::vector<std::string>;

const std::vector<std::vector<SizedCopy>> kReminderClickGroup{{{"a.jpg", 10}, {"b.jpg", 20}}};
const Strings kOneReminderClick{"Schedule / Cleanup Reminder Notification Clicked"};

class PresentationFrontendReminderClickTests : public FrontendFixture {
protected:
    // The stored scan comes first because it provides the session whose state the frontend is
    // given.
    void SetUp() override {
        showStoredScan(kReminderClickGroup);
        makeFrontend();
        presentation->setState(session->presentersState());
        finishLoading();
        reminder.identifier = NextDayCleanupReminderInfo::kUserNotificationIdentifier;
    }
    // Another workflow's frontend (a review of the monitor's findings) over the same notifications,
    // with a state of its own.
    PresentationFrontendPtr makeSecondFrontend(const PresentersStatePtr& state) {
        PresentationFrontend::Environment environment;
        environment.timers = &timers;
        // Clicks are handled on the main executor, so settle() carries them through.
        environment.notifications.executor = dispatch::mainExecutor();
        auto second = PresentationFrontend::make({model, router, analytics, services}, false, std::move(environment));
        second->setState(state);
        return second;
    }

    UserNotification reminder;
};

TEST_F(PresentationFrontendReminderClickTests, AClickHandledBeforeALaterFrontendIsNotHandledAgainByIt) {
    // The click is over before the second frontend exists. A replay to the late listener would set
    // the flag in secondState and bring the events to two.
    notificationRouter->didActivate(reminder);
    settle();
    ASSERT_TRUE(session->presentersState()->didDeliverNextDayCleanupReminder());
    ASSERT_EQ(sentEvents(), kOneReminderClick);

    const auto secondState = PresentersState::make();
    const auto second = makeSecondFrontend(secondState);
    settle();
    EXPECT_FALSE(secondState->didDeliverNextDayCleanupReminder()) << "the old click came again as a replay";
    EXPECT_EQ(sentEvents(), kOneReminderClick);
}

TEST_F(PresentationFrontendReminderClickTests, AClickWhileTwoFrontendsListenIsHandledByOneOfThem) {
    const auto secondState = PresentersState::make();
    const auto second = makeSecondFrontend(secondState);
    settle();
    notificationRouter->didActivate(reminder);
    settle();
    EXPECT_EQ(sentEvents(), kOneReminderClick);
    // Either frontend may take the click, so the flags are compared with each other and not with
    // fixed values.
    EXPECT_NE(session->presentersState()->didDeliverNextDayCleanupReminder(), secondState->didDeliverNextDayCleanupReminder())
        << "exactly one state is marked";

    // The flag set by the first click is still set, and the second click must be counted all the
    // same: 1 + 1 = 2 events.
    notificationRouter->didActivate(reminder);
    settle();
    EXPECT_EQ(sentEvents().size(), 2u) << "a new click is a new event";
}

}  // namespace
