/*
 * Checks how a sender's kind, tag and key code decide which action sender is reported, and how raw
 * numbers turn into enum values. It also checks the transformers that turn a validation result
 * into enabled and hidden states, in one table indexed by the raw result.
 */
#include "Tools/Sources/RouterActionSender.h"

#include <gtest/gtest.h>

#include "Tools/Sources/RouterValidationResult.h"

using namespace quorin;
using Kind = RouterSenderInfo::Kind;

TEST(RouterActionSenderTests, SenderRule) {
    struct Case {
        const char* what;
        std::optional<RouterSenderInfo> sender;
        RouterActionSender expected;
    };
    // The rows fix which fact wins. The Touch Bar tag on a control beats a key code, as the row
    // with key 3 shows, but on another kind of object the tag is ignored. Key code 0 turns both a
    // button and a menu item into a shortcut, while 36 on a button and 32 on a menu item leave the
    // kind as it was.
    const Case cases[] = {
        {"no sender", std::nullopt, RouterActionSender::automatic},
        {"button with the mouse", RouterSenderInfo{Kind::control, 0, std::nullopt}, RouterActionSender::button},
        {"touch bar control", RouterSenderInfo{Kind::control, kRouterActionSenderTouchbarTag, std::nullopt}, RouterActionSender::touchbar},
        {"menu item with the mouse", RouterSenderInfo{Kind::menuItem, std::nullopt, std::nullopt}, RouterActionSender::menuItem},
        {"menu item by its key", RouterSenderInfo{Kind::menuItem, std::nullopt, 0}, RouterActionSender::shortcut},
        {"button during key code 0", RouterSenderInfo{Kind::control, 0, 0}, RouterActionSender::shortcut},
        {"button pressed with Return", RouterSenderInfo{Kind::control, 0, 36}, RouterActionSender::button},
        {"touch bar item with key 3", RouterSenderInfo{Kind::control, kRouterActionSenderTouchbarTag, 3}, RouterActionSender::touchbar},
        {"menu item with key 32", RouterSenderInfo{Kind::menuItem, std::nullopt, 32}, RouterActionSender::menuItem},
        {"some other object", RouterSenderInfo{Kind::other, kRouterActionSenderTouchbarTag, std::nullopt}, RouterActionSender::button},
    };
    for (const auto& c : cases) EXPECT_EQ(routerActionSenderFor(c.sender), c.expected) << c.what;
    EXPECT_EQ(senderForSenderObject(std::nullopt), RouterActionSender::automatic);
    EXPECT_EQ(kRouterActionSenderTouchbarTag, 0xD0CCBAAAu);
}

TEST(RouterActionSenderTests, RawValues) {
    EXPECT_EQ(routerActionSenderFromRawValue(4), RouterActionSender::touchbar);
    // Numbers just outside the range give no value; they are not clamped to the nearest case.
    EXPECT_EQ(routerActionSenderFromRawValue(5), std::nullopt);
    EXPECT_EQ(routerActionSenderFromRawValue(-1), std::nullopt);
    EXPECT_EQ(routerValidationResultFromRawValue(2), RouterValidationResult::enabled);
    EXPECT_EQ(routerValidationResultFromRawValue(3), std::nullopt);
}

TEST(RouterActionSenderTests, ValidationTransformersTable) {
    const ValidationResultToEnabledStateValueTransformer enabled;
    const ValidationResultToHiddenStateValueTransformer hidden;
    const QNValidationResultToHiddenInTouchBarStateValueTransformer hiddenInTouchBar;
    // The row number is the raw validation result, so the rows must stay in the order of the enum.
    // The last two columns differ only for a disabled item, which stays visible in general but is
    // hidden in the Touch Bar.
    const bool table[3][3] = {
        // enabled, hidden, hidden in Touch Bar
        {false, true, true},    // hidden
        {false, false, true},   // disabled
        {true, false, false},   // enabled
    };
    for (int raw = 0; raw < 3; ++raw) {
        EXPECT_EQ(enabled.transformedValue(raw), kv::AnyValue(table[raw][0])) << raw;
        EXPECT_EQ(hidden.transformedValue(raw), kv::AnyValue(table[raw][1])) << raw;
        EXPECT_EQ(hiddenInTouchBar.transformedValue(raw), kv::AnyValue(table[raw][2])) << raw;
        // The enum value itself is accepted as well as its raw number.
        EXPECT_EQ(enabled.transformedValue(static_cast<RouterValidationResult>(raw)), kv::AnyValue(table[raw][0]));
    }
    // Bad input gives an empty value, not false, so it cannot pass for a real state. The string
    // "2" is refused although the number 2 is valid: text is not parsed.
    for (const kv::AnyValue& bad : {kv::AnyValue(3), kv::AnyValue("2"), kv::AnyValue(), kv::AnyValue(-1)}) {
        EXPECT_TRUE(enabled.transformedValue(bad).isNone());
        EXPECT_TRUE(hidden.transformedValue(bad).isNone());
        EXPECT_TRUE(hiddenInTouchBar.transformedValue(bad).isNone());
    }
}
