#include "FileModel/Sources/Preferences/NamePattern.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "RulesTestSupport.h"

using namespace rulestest;

TEST(NamePatternTests, InvalidPatternsAreDroppedWithALogLine) {
    LogRecorder log;
    auto pattern = NamePattern::make({"([unclosed", "^tmp", "a)"}, "a test");
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->patterns(), std::vector<std::string>{"^tmp"});
    // Positions count in the list as given, dropped patterns included.
    EXPECT_EQ(pattern->firstNonEmptyMatch("TMPfile"), std::optional<std::size_t>(1));
    EXPECT_TRUE(log.contains("Name pattern \"([unclosed\" of a test does not compile"));
    EXPECT_TRUE(log.contains("Name pattern \"a)\" of a test does not compile"));
    EXPECT_FALSE(NamePattern::make({"(("}, "a test").has_value());
    EXPECT_FALSE(NamePattern::make({}, "a test").has_value());
}

// What a list answers is what one alternation of its patterns would answer: the leftmost first
// match, the earlier pattern on a tie, and only a non-empty one. Each pattern keeps its own groups.
TEST(NamePatternTests, TheFirstMatchOfTheListDecidesAndPatternsKeepTheirMeaning) {
    struct Case {
        std::vector<std::string> patterns;
        std::string name;
        std::optional<std::size_t> matched;
    };
    const Case cases[] = {
        {{"x*"}, "abx", std::nullopt},   // the first match is the empty one at the start
        {{"x*"}, "abxc", std::nullopt},
        {{"x*"}, "xab", 0},
        {{"x+"}, "abx", 0},
        {{"^"}, "abc", std::nullopt},
        {{"q*", "b"}, "abc", std::nullopt},  // q* matches emptily at the start, before b
        {{"b", "q*"}, "abc", std::nullopt},
        {{"b", "a"}, "ab", 1},               // the leftmost match wins over the earlier pattern
        {{"a", "ab"}, "ab", 0},              // at one start the earlier pattern wins
        {{"(.)\\1"}, "aab", 0},              // a back-reference points into its own pattern
        {{"(.)\\1"}, "abc", std::nullopt},
        {{"(x)(y)", "(.)\\1"}, "aab", 1},    // and not into the pattern before it
        {{"(?<n>zz)", "(?<n>b)"}, "abzz", 1},  // equal group names in two patterns
        {{"B"}, "abc", 0},                   // case-insensitive
        {{"^été"}, "ÉTÉ 2020", 0},
        {{"\\.tmp$"}, std::string("caf\xe9\xff.tmp"), 0},  // a name that is not UTF-8 is searched
        {{"\\.tmp$"}, std::string("caf\xe9\xff.txt"), std::nullopt},
    };
    for (const auto& c : cases) {
        auto pattern = NamePattern::make(c.patterns, "a test");
        ASSERT_TRUE(pattern.has_value()) << c.patterns.front();
        EXPECT_EQ(pattern->firstNonEmptyMatch(c.name), c.matched) << c.patterns.back() << " on " << c.name;
        EXPECT_EQ(pattern->matches(c.name), c.matched.has_value()) << c.patterns.back() << " on " << c.name;
    }
}

// A pattern that backtracks without end is judged alone: the other patterns of its list still
// answer, and where the list protects what it matches, the unfinished pattern counts as a match.
TEST(NamePatternTests, APatternThatCannotFinishIsJudgedAloneAndFailsClosedWhereItProtects) {
    const std::string runawayName = std::string(60, 'a') + "b";
    const std::string runawayOnly = std::string(60, 'a') + "c";
    const struct {
        NamePattern::Unfinished unfinished;
        bool matchesWhereAnotherPatternMatches;
        bool matchesWhereNoneFinishedMatches;
        const char* logged;
    } cases[] = {
        {NamePattern::Unfinished::doesNotMatch, true, false, "count as not matching it"},
        {NamePattern::Unfinished::matches, true, true, "count as matching it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        LogRecorder log;
        auto runaway = NamePattern::make({"^(a|aa|aaa)+$", "b$", "^(x|xx)+$\n"}, "a test\n", c.unfinished);
        ASSERT_TRUE(runaway.has_value());
        EXPECT_EQ(runaway->matches(runawayName), c.matchesWhereAnotherPatternMatches);
        EXPECT_EQ(runaway->firstNonEmptyMatch(runawayName), std::optional<std::size_t>(1));
        EXPECT_EQ(runaway->matches(runawayOnly), c.matchesWhereNoneFinishedMatches);
        EXPECT_EQ(runaway->matches(runawayOnly), c.matchesWhereNoneFinishedMatches);
        EXPECT_TRUE(runaway->matches("ab"));
        EXPECT_FALSE(runaway->matches("c"));
        const auto unfinishedLines = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& line) {
            return line.find("could not finish a match") != std::string::npos;
        });
        EXPECT_EQ(unfinishedLines, 1) << "once per pattern";
        ASSERT_FALSE(log.lines.empty());
        const auto& line = log.lines.back();
        EXPECT_NE(line.find("^(a|aa|aaa)+$"), std::string::npos) << line;
        EXPECT_NE(line.find(c.logged), std::string::npos) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos) << "escaped: " << line;
    }
}
