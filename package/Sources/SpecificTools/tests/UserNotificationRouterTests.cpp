/*
 * Checks how notification events travel through UserNotificationRouter to subscribers. A test
 * reports a delivery or activation to the router, which passes it to the channel of the
 * notification's identifier, and an immediate executor runs the subscribers before the call
 * returns, so results can be compared right away. Each channel keeps its latest event and replays
 * it to late subscribers. The remaining tests cover removal by identifier and the choice whether
 * to present a notification.
 */
#include <gtest/gtest.h>

#include "SpecificTools/Sources/Notifications/UserNotificationRouter.h"
#include "SpecificTools/tests/NotificationTestDoubles.h"

namespace quorin {
namespace {

using Kind = UserNotificationRouter::EventKind;
using testing::CenterRig;

UserNotification routedNotification(std::optional<std::string> identifier) {
    UserNotification notification;
    notification.identifier = std::move(identifier);
    notification.title = "Routed";
    return notification;
}

struct EventLog {
    void subscribe(UserNotificationRouter& router, const std::string& identifier) {
        // The callback keeps a pointer to this log, so the log must neither move nor be destroyed
        // while events can still arrive.
        router.channel(identifier).onUpdate(dispatch::immediateExecutor(), [this](const UserNotificationRouter::Event& event) {
            events.emplace_back(event.notification.identifier.value_or("<none>"), event.kind);
        });
    }
    std::vector<std::pair<std::string, Kind>> events;
};

TEST(UserNotificationRouterTests, EventKindsAreMadeOnlyFromTheirRawValues) {
    EXPECT_EQ(UserNotificationRouter::eventKindFromRawValue(0), Kind::launched);
    EXPECT_EQ(UserNotificationRouter::eventKindFromRawValue(1), Kind::delivered);
    EXPECT_EQ(UserNotificationRouter::eventKindFromRawValue(2), Kind::activated);
    // One past the last kind; raw values outside 0 to 2 give an empty result instead of an invalid
    // enumerator.
    EXPECT_EQ(UserNotificationRouter::eventKindFromRawValue(3), std::nullopt);
    EXPECT_EQ(UserNotificationRouter::eventKindFromRawValue(-1), std::nullopt);
}

TEST(UserNotificationRouterTests, EventsReachTheirIdentifiersChannelAndALateSubscriberGetsTheLatestOne) {
    CenterRig rig;
    UserNotificationRouter router(rig.center);
    EventLog early;
    early.subscribe(router, "reminder");

    router.didDeliver(routedNotification("reminder"));
    router.didActivate(routedNotification("reminder"));
    // Has no identifier and so no channel to go to; the log below still holds just two events.
    router.didActivate(routedNotification(std::nullopt));
    EXPECT_EQ(early.events, (std::vector<std::pair<std::string, Kind>>{{"reminder", Kind::delivered}, {"reminder", Kind::activated}}));

    // Two events came before this subscription, but the buffer holds one, so the activation is
    // replayed and the delivery is not.
    EventLog late;
    late.subscribe(router, "reminder");
    EXPECT_EQ(late.events, (std::vector<std::pair<std::string, Kind>>{{"reminder", Kind::activated}}));
    EXPECT_EQ(router.channel("reminder").bufferSize(), 1u);
}

TEST(UserNotificationRouterTests, AnEventIsClaimedOnceWhoeverGetsItAndAReplaySharesTheClaim) {
    CenterRig rig;
    UserNotificationRouter router(rig.center);
    std::vector<bool> earlyClaims, lateClaims;
    const auto claimInto = [](std::vector<bool>& claims) {
        // Holds a reference to the vector, since the callback is called again for later events and
        // has to append to the same list.
        return [&claims](const UserNotificationRouter::Event& event) { claims.push_back(event.claim()); };
    };
    router.channel("reminder").onUpdate(dispatch::immediateExecutor(), claimInto(earlyClaims));

    router.didActivate(routedNotification("reminder"));
    // Subscribing replays the activation at once. The early subscriber has claimed it, and the
    // replay shares that claim, so false is recorded here.
    router.channel("reminder").onUpdate(dispatch::immediateExecutor(), claimInto(lateClaims));
    EXPECT_EQ(earlyClaims, std::vector<bool>{true});
    EXPECT_EQ(lateClaims, std::vector<bool>{false}) << "the replay of an event already claimed";

    // Both subscribers get the new event, the earlier one first, so it wins the claim again.
    router.didActivate(routedNotification("reminder"));
    EXPECT_EQ(earlyClaims, (std::vector<bool>{true, true})) << "a new event, a new claim";
    EXPECT_EQ(lateClaims, (std::vector<bool>{false, false}));
}

TEST(UserNotificationRouterTests, AnEventForAnUnregisteredIdentifierIsDroppedAndMakesNoChannel) {
    CenterRig rig;
    UserNotificationRouter router(rig.center);
    // Has to come before the subscription below, which is what creates the channel.
    router.didActivate(routedNotification("unknown"));

    EventLog later;
    later.subscribe(router, "unknown");
    EXPECT_TRUE(later.events.empty()) << "the event came before any channel existed, so nothing kept it";
}

TEST(UserNotificationRouterTests, RemovalByIdentifierLeavesOtherIdentifiersAndNotificationsWithoutOne) {
    CenterRig rig;
    UserNotificationRouter router(rig.center);
    const auto later = testing::kNewYear2027 + std::chrono::hours(1);
    auto target = routedNotification("target");
    auto other = routedNotification("other");
    auto nameless = routedNotification(std::nullopt);
    // Schedules each notification twice, first without a date so that it is delivered, then with
    // one so that it stays scheduled. Going through pointers leaves the date set on other and
    // nameless, which the comparison with the scheduled list needs.
    for (auto* notification : {&target, &other, &nameless}) {
        rig.center->scheduleNotification(*notification);  // no date: shown at once
        notification->deliveryDate = later;
        rig.center->scheduleNotification(*notification);
    }
    router.removeScheduledNotifications("target");
    router.removeDeliveredNotifications("target");
    // A notification without an identifier matches no removal, so nameless stays in both lists.
    EXPECT_EQ(rig.center->scheduledNotifications(), (std::vector{other, nameless}));
    ASSERT_EQ(rig.center->deliveredNotifications().size(), 2u);
    EXPECT_EQ(rig.center->deliveredNotifications()[0].identifier, "other");
    EXPECT_EQ(rig.center->deliveredNotifications()[1].identifier, std::nullopt);
}

TEST(UserNotificationRouterTests, NotificationsArePresentedOnlyWhileTheApplicationIsInactive) {
    CenterRig rig;
    UserNotificationRouter router(rig.center, rig.active);
    EXPECT_TRUE(router.shouldPresent());
    // The router asks the shared source on each call, so the change takes effect without a new
    // router.
    rig.active->active = true;
    EXPECT_FALSE(router.shouldPresent());
}

}  // namespace
}  // namespace quorin
