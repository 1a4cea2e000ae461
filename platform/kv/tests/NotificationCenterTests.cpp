/*
 * Checks which observers a NotificationCenter calls for a post, in what order, and when a
 * subscription stops counting. The tests hold the returned tokens in locals, because an observer
 * stays registered only as long as its token. Where order matters, the handlers log into a vector
 * that is compared as a whole.
 */
#include "platform/kv/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KvFixtures.h"

using namespace quorin::kv;
using kvtest::Person;

TEST(NotificationCenterTests, NameAndSenderFilters) {
    NotificationCenter center;
    Person a, b;
    std::vector<std::string> heard;
    // Hears all three posts, the one without a sender included, and is called first because
    // observers run in the order they were added.
    auto any = center.addObserver("", nullptr, [&](const Notification& n) { heard.push_back("any:" + n.name); });
    auto named = center.addObserver("changed", nullptr, [&](const Notification& n) {
        heard.push_back("named:" + n.info("key").description());
    });
    auto fromA = center.addObserver("changed", &a, [&](const Notification& n) {
        EXPECT_EQ(n.sender, &a);
        heard.push_back("fromA");
    });
    center.post("changed", &a, {{"key", "x"}});
    center.post("changed", &b, {{"key", "y"}});
    center.post("other", nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"any:changed", "named:x", "fromA", "any:changed", "named:y",
                                               "any:other"}));
}

TEST(NotificationCenterTests, SenderFilterUsesIdentityNotAddress) {
    NotificationCenter center;
    int heard = 0;
    Subscription token;
    {
        auto sender = std::make_unique<Person>();
        // Only the post inside this block reaches the handler, so heard ends at 1 although eight
        // more posts of the same name follow.
        token = center.addObserver("n", sender.get(), [&](const Notification&) { ++heard; });
        center.post("n", sender.get());
    }
    // Objects made after the sender died may reuse its address; none of them matches.
    for (int i = 0; i < 8; ++i) {
        auto other = std::make_unique<Person>();
        center.post("n", other.get());
    }
    EXPECT_EQ(heard, 1);
}

TEST(NotificationCenterTests, CancelledTokenIsNeverCalledAlsoDuringAPost) {
    NotificationCenter center;
    std::vector<std::string> heard;
    Subscription second;
    auto first = center.addObserver("n", nullptr, [&](const Notification&) {
        heard.push_back("first");
        // Runs while the post is still going through its observers: second is due next and must be
        // skipped.
        second.cancel();
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) { heard.push_back("second"); });
    EXPECT_EQ(center.observerCount(), 2u);
    center.post("n", nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    EXPECT_EQ(center.observerCount(), 1u);
    // Assigning an empty token over a live one ends that subscription, taking the count from 1 to
    // 0.
    first = Subscription();
    EXPECT_EQ(center.observerCount(), 0u);
    center.post("n", nullptr);
    EXPECT_EQ(heard.size(), 1u);
}

TEST(NotificationCenterTests, ObserverMayPostAndSubscribeWhileCalled) {
    NotificationCenter center;
    std::vector<std::string> heard;
    std::vector<Subscription> later;
    auto outer = center.addObserver("outer", nullptr, [&](const Notification&) {
        heard.push_back("outer");
        // The token is kept in later because dropping it would end the new subscription before the
        // post below.
        later.push_back(center.addObserver("inner", nullptr, [&](const Notification&) { heard.push_back("inner"); }));
        center.post("inner", nullptr);
    });
    center.post("outer", nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"outer", "inner"}));
}

TEST(NotificationCenterTests, TokenOutlivingTheCenterIsHarmless) {
    Subscription token;
    {
        NotificationCenter center;
        token = center.addObserver("n", nullptr, [](const Notification&) {});
    }
    // The center died first, so the token already counts as inactive and cancel() has nothing to
    // undo.
    EXPECT_FALSE(token.isActive());
    token.cancel();
}
