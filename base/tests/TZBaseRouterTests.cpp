/*
 * Checks a router that runs a block on each registered listener and holds neither its listeners
 * nor its validator alive. broadcast() makes one listenToBlock pass, notes the name of each
 * listener reached and then fires that listener's onCall hook, so a test can change the
 * registrations in mid-broadcast. The names come back sorted, so tests compare who was called and
 * not in what order.
 */
#include "base/Sources/TZBaseRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using quorin::TZBaseRouter;
using quorin::TZBaseRouterListner;
using quorin::TZBaseRouterValidator;

namespace {
struct Listener : TZBaseRouterListner {
    explicit Listener(std::string n) : name(std::move(n)) {}
    std::string name;
    std::function<void()> onCall;
};
using Router = TZBaseRouter<Listener>;

std::vector<std::string> broadcast(Router& router) {
    std::vector<std::string> called;
    router.listenToBlock([&](Listener& l) {
        called.push_back(l.name);
        // The name is noted before the hook runs, so a listener that changes registrations still
        // counts as called.
        if (l.onCall) l.onCall();
    });
    std::sort(called.begin(), called.end());  // the set's order is not a contract
    return called;
}
}  // namespace

TEST(TZBaseRouterTests, AddingTwiceAndRemovingOnceLeavesItUnregistered) {
    Router router;
    auto a = std::make_shared<Listener>("a");
    router.addListner(a);
    router.addListner(a);
    EXPECT_EQ(router.listnerCount(), 1u);
    // Registrations are not counted per add, so one removal undoes both.
    router.removeListner(a);
    EXPECT_FALSE(router.hasListner(a));
    EXPECT_TRUE(broadcast(router).empty());
}

TEST(TZBaseRouterTests, BroadcastReachesEveryLiveListener) {
    Router router;
    auto a = std::make_shared<Listener>("a");
    auto b = std::make_shared<Listener>("b");
    router.addListner(a);
    router.addListner(b);
    EXPECT_EQ(broadcast(router), (std::vector<std::string>{"a", "b"}));
    b.reset();  // destroyed without removing itself: never called
    EXPECT_EQ(broadcast(router), (std::vector<std::string>{"a"}));
    // The expired b has dropped out of the count although removeListner was never called for it.
    EXPECT_EQ(router.listnerCount(), 1u);
}

TEST(TZBaseRouterTests, ListenerRemovedDuringABroadcastIsNotCalled) {
    Router router;
    auto a = std::make_shared<Listener>("a");
    auto b = std::make_shared<Listener>("b");
    auto added = std::make_shared<Listener>("added");
    // Whichever is called first removes the other; adding during a broadcast is allowed too.
    a->onCall = [&] {
        router.removeListner(b);
        router.addListner(added);
    };
    b->onCall = [&] {
        router.removeListner(a);
        router.addListner(added);
    };
    router.addListner(a);
    router.addListner(b);
    auto called = broadcast(router);
    // One name means the removed listener was skipped, and that the one added in mid-broadcast was
    // not reached by this pass either.
    EXPECT_EQ(called.size(), 1u);
    // 2 registered, 1 removed, 1 added: 2 - 1 + 1 = 2.
    EXPECT_EQ(router.listnerCount(), 2u);
}

TEST(TZBaseRouterTests, ValidatorIsHeldWeakly) {
    Router router;
    auto validator = std::make_shared<TZBaseRouterValidator>();
    router.setBaseValidator(validator);
    EXPECT_EQ(router.baseValidator(), validator);
    validator.reset();
    EXPECT_EQ(router.baseValidator(), nullptr);
}
