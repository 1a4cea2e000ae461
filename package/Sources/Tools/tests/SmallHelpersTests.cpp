/*
 * Checks small helpers for text, closures, option flags and time conversion, mostly at their
 * edges: empty input, nested optionals, a foreign locale and times that do not fit.
 */
#include <clocale>

#include <gtest/gtest.h>

#include "Tools/Sources/FunctionalHelpers.h"
#include "Tools/Sources/StringHelpers.h"
#include "Tools/Sources/TimeConversions.h"

using namespace quorin;

TEST(StringHelpersTests, EmailTable) {
    // The whole text must match, so a space at either end fails. The last part of the domain
    // passes with the two letters of "co" and fails with one letter, with seven, or with digits.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"john.doe_1%x+y-z@mail.example.com", true},
        {"a@b.co", true},
        {"a@b.c", false},
        {"a@b.abcdefg", false},
        {"a@b.12", false},
        {" a@b.com", false},
        {"a@b.com ", false},
        {"a@@b.com", false},
        {"a@b@c.com", false},
        {"@b.com", false},
        {"a@.com", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(isEmail(text), expected) << text;
}

TEST(StringHelpersTests, FormattedUsesTheCLocale) {
    EXPECT_EQ(formatted("%d files, %.1f%%", 3, 2.5), "3 files, 2.5%");
    EXPECT_EQ(formatted("%s", ""), "");
    // German number format writes a decimal comma, which would show if the helper followed the
    // current locale. On a machine without this locale setlocale returns null and the check is
    // skipped.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        EXPECT_EQ(formatted("%.1f", 2.5), "2.5");
        // The locale belongs to the whole process, so it is put back for the tests that run later.
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(StringHelpersTests, NonEmpty) {
    EXPECT_FALSE(nonEmpty(""));
    // A lone space counts as content; nothing is trimmed.
    EXPECT_EQ(nonEmpty(" "), " ");
}

TEST(FunctionalHelpersTests, ClosuresAndFlags) {
    EXPECT_EQ(eval([] { return 4; }), 4);
    auto list = make(std::vector<int>{}, [](auto& v) { v.push_back(1); });
    EXPECT_EQ(list.size(), 1u);
    int counter = 1;
    withValue(counter, [](int& v) { v += 1; });
    EXPECT_EQ(counter, 2);
    // An empty inner optional and an empty outer one both flatten to the same empty result.
    EXPECT_FALSE(flattered(std::optional<std::optional<int>>(std::optional<int>())));
    EXPECT_FALSE(flattered(std::optional<std::optional<int>>()));
    EXPECT_EQ(flattered(std::optional<std::optional<int>>(3)), 3);

    enum class Option : unsigned { a = 1, b = 2 };
    Option flags = Option::a;
    setMember(flags, Option::b, false);  // not in the set: unchanged
    EXPECT_EQ(flags, Option::a);
    setMember(flags, Option::b, true);
    EXPECT_TRUE(hasMember(flags, Option::b));
    setMember(flags, Option::a, false);
    EXPECT_FALSE(hasMember(flags, Option::a));
    nop();
}

TEST(TimeConversionsTests, WallTimesAndDeadlines) {
    const auto spec = dispatchWallTime(1.5);
    // 1.5 seconds split into 1 whole second and 500000000 nanoseconds.
    EXPECT_EQ(spec.tv_sec, 1);
    EXPECT_EQ(spec.tv_nsec, 500000000);
    EXPECT_EQ(dispatchTimeFromInterval(2.0).time_since_epoch(), std::chrono::seconds(2));

    // The deadline is converted from the system clock to the steady clock, and the two are read at
    // different moments, so the test allows a minute either way around the hour.
    const auto before = std::chrono::steady_clock::now();
    const auto deadline = dispatchTime(std::chrono::system_clock::now() + std::chrono::hours(1));
    EXPECT_GT(deadline, before + std::chrono::minutes(59));
    EXPECT_LT(deadline, before + std::chrono::minutes(61));
    EXPECT_DEATH((void)dispatchTimeFromInterval(-1.0), "out of range");
    EXPECT_DEATH((void)dispatchWallTime(1e300), "out of range");
}
