#include <gtest/gtest.h>

#include "FileServices/Sources/Matching/NodesValidator.h"
#include "FileModel/Sources/Text/CaseFolding.h"
#include "FileServices/tests/MatchingTestSupport.h"

using namespace quorin;
using namespace matchingtest;

namespace {

using Mode = ContainerMembershipMode;
using Patterns = ScanRules::PatternsByMode;

std::shared_ptr<ExtendedScanRules> rulesWith(Patterns patterns, ExtendedScanRules::ExclusionRules byExtension = {},
                                             ExtendedScanRules::ExclusionRules byPath = {}) {
    auto rules = ExtendedScanRules::make();
    rules->setNodeNameRegExpByMembershipMode(std::move(patterns));
    rules->setExclusionRulesByPathExtension(std::move(byExtension));
    rules->setExclusionRulesByPath(std::move(byPath));
    return rules;
}

NodeValidationReport reportOf(const NodesValidator& validator, const std::string& relativePath, bool isHidden = false) {
    return validator.buildValidationReport(*locationOf(relativePath), *attributesOf({VNodeType::regular, "public.data", isHidden}));
}

const std::string& abbreviated(const std::string& relativePath) {
    static std::map<std::string, std::string> cache;
    return cache.try_emplace(relativePath, locationOf(relativePath)->abbreviatedPath()).first->second;
}

}  // namespace

TEST(NodesValidatorTests, RulesAreFoundByExtensionThenPathThenName) {
    const auto byExtension = ExtendedScanRules::ExclusionRules{{"jpg", ignoredRule(Mode::transparent)}};
    const auto byPath = ExtendedScanRules::ExclusionRules{
        {abbreviated("Library"), ignoredRule(Mode::untouchable)},
        {abbreviated("kept.jpg"), std::make_shared<const ExclusionRule>(false)},
        {abbreviated(".visible"), std::make_shared<const ExclusionRule>(false)},
    };
    const Patterns patterns{
        {"Regular", {"Cache"}},
        {"Untouchable", {"Cach"}},
        {"Transparent", {"^tmp"}},
        {"Bogus", {"x"}},           // names no mode: dropped
        {"Untouchable2", {}},
    };
    NodesValidator validator(rulesWith(patterns, byExtension, byPath), testResolver());

    struct Case {
        std::string relativePath;
        bool isHidden;
        NodeValidationReport expected;
    } cases[] = {
        // An upper-case extension finds the rule stored under the lower-case one.
        {"Photo.JPG", false, {true, Mode::transparent, {}}},
        // The extension is looked up before the path.
        {"kept.jpg", false, {true, Mode::transparent, {}}},
        // A path rule matches the exact abbreviated path only, not the items inside.
        {"Library", false, {true, Mode::untouchable, {}}},
        {"Library/inside.txt", false, {false, Mode::regular, {}}},
        // A name matched by both the untouchable and the regular expressions is untouchable.
        {"Caches", false, {true, Mode::untouchable, {}}},
        {"tmpfile", false, {true, Mode::transparent, {}}},
        {"x", false, {false, Mode::regular, {}}},
        // Hidden items without a rule are ignored yet regular; a rule decides even for them.
        {".hidden", true, {true, Mode::regular, {}}},
        {".visible", true, {false, Mode::regular, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reportOf(validator, c.relativePath, c.isHidden), c.expected) << c.relativePath;
    }
    EXPECT_EQ(validator.nodeNameRegExpByMembershipMode().size(), 3u);
}

// The preferences store an ignored extension case-folded (caseFolded): the scan folds a node's
// extension the same way, for every letter, and compares extensions that are not UTF-8 as bytes.
TEST(NodesValidatorTests, ExtensionsAreFoundUnderTheOneCaseFolding) {
    const auto byExtension = ExtendedScanRules::ExclusionRules{
        {caseFolded("\xC3\x89XT"), ignoredRule(Mode::untouchable)},  // "ÉXT" as the preferences keep it
        {caseFolded("\xE9"), ignoredRule(Mode::untouchable)},         // Latin-1 "é", not UTF-8
        {caseFolded("J\xFFG"), ignoredRule(Mode::untouchable)},       // not UTF-8, ASCII capitals
    };
    NodesValidator validator(rulesWith({}, byExtension), testResolver());
    const struct {
        std::string relativePath;
        bool excluded;
    } cases[] = {
        {"photo.\xC3\x89XT", true},         // "ÉXT"
        {"photo.\xC3\xA9xt", true},         // "éxt"
        {"photo.E\xCC\x81XT", true},        // "É" decomposed
        {"photo.ext", false},
        {"latin.\xE9", true},
        {"latin.\xC9", false},               // Latin-1 "É": other bytes, another extension
        {"bad.J\xFFG", true},
        {"bad.j\xFFg", false},               // not UTF-8: no letter of it is folded
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validator.exclusionRuleForNodeLocation(*locationOf(c.relativePath)) != nullptr, c.excluded) << c.relativePath;
    }
}

// An untouchable pattern that cannot finish on a name still protects it; a pattern of another mode
// that cannot finish only stops counting itself.
TEST(NodesValidatorTests, AnUntouchablePatternThatCannotFinishStillProtects) {
    const std::string name = std::string(60, 'a') + "c";
    for (const auto& [mode, expected] : {std::pair{"Untouchable", NodeValidationReport{true, Mode::untouchable, {}}},
                                         std::pair{"Transparent", NodeValidationReport{false, Mode::regular, {}}}}) {
        NodesValidator validator(rulesWith({{mode, {"^(a|aa|aaa)+$"}}}), testResolver());
        EXPECT_EQ(reportOf(validator, name), expected) << mode;
    }
}

TEST(NodesValidatorTests, NameRulesAreInternalIgnoredAndHaveNoPaths) {
    NodesValidator validator(rulesWith({{"Regular", {"Cache"}}}), testResolver());
    const auto rule = validator.exclusionRuleForNodeLocation(*locationOf("Caches"));
    ASSERT_TRUE(rule);
    EXPECT_TRUE(rule->isInternal());
    EXPECT_TRUE(rule->isIgnored());
    EXPECT_EQ(rule->membershipMode(), Mode::regular);
    EXPECT_TRUE(rule->pathsToEnumerate().empty());
    EXPECT_FALSE(validator.exclusionRuleForNodeLocation(*locationOf("Docs")));
}

TEST(NodesValidatorTests, OnlyANonEmptyFirstMatchCounts) {
    struct Case {
        std::vector<std::string> patterns;
        std::string name;
        bool matches;
    } cases[] = {
        {{"x*"}, "abx", false},      // the first match is the empty one at the start
        {{"x*"}, "abxc", false},
        {{"x*"}, "xab", true},
        {{"x+"}, "abx", true},
        {{"^"}, "abc", false},
        {{"q*", "b"}, "abc", false}, // the alternation's first match is q*'s empty one
        {{"b", "q*"}, "abc", false}, // at the start only q* matches, and emptily
        {{"B"}, "abc", true},        // case-insensitive
        {{"^abc$"}, "ABC", true},
        {{"abc"}, "\xff" "abc", true},  // a name that is not UTF-8 is still searched
    };
    for (const auto& c : cases) {
        NodesValidator validator(rulesWith({{"Regular", c.patterns}}), testResolver());
        EXPECT_EQ(reportOf(validator, c.name).isIgnored, c.matches) << c.patterns.front() << " on " << c.name;
    }
}

// Each pattern keeps its meaning beside the others, and a rule it states applies: a back-reference
// points into its own pattern, and patterns that could not stand in one expression still count.
TEST(NodesValidatorTests, NamePatternsApplyWhateverPatternsStandBeside) {
    struct Case {
        std::vector<std::string> patterns;
        std::string name;
        bool matches;
    } cases[] = {
        {{"(.)\\1"}, "aab", true},
        {{"(x)(y)", "(.)\\1"}, "aab", true},
        {{"(.)\\1", "(x)(y)"}, "abc", false},
        {{"(?<n>zz)", "(?<n>b)", "("}, "abzz", true},   // "(" never compiles and is left out
        {{"(?<n>zz)", "(?<n>b)", "("}, "azz", true},
        {{"(?<n>zz)", "(?<n>b)", "("}, "ac", false},
    };
    for (const auto& c : cases) {
        NodesValidator validator(rulesWith({{"Transparent", c.patterns}}), testResolver());
        const auto report = reportOf(validator, c.name);
        EXPECT_EQ(report.isIgnored, c.matches) << c.patterns.front() << " on " << c.name;
        EXPECT_EQ(report.membershipMode, c.matches ? Mode::transparent : Mode::regular) << c.patterns.front() << " on " << c.name;
    }

    NodesValidator none(rulesWith({{"Regular", {"(", "["}}, {"Untouchable", {}}}), testResolver());
    EXPECT_TRUE(none.nodeNameRegExpByMembershipMode().empty());
}

TEST(NodesValidatorTests, ASearchPastTheMatchLimitCountsForItsOwnPatternOnly) {
    // The first pattern backtracks exponentially on a long run of "a": it is judged alone (as no
    // match, in a list that protects nothing) and the second still finds its match.
    NodesValidator validator(rulesWith({{"Regular", {"^(a|aa|aaa)+$", "b$"}}}), testResolver());
    EXPECT_TRUE(reportOf(validator, std::string(60, 'a') + "b").isIgnored);
    EXPECT_FALSE(reportOf(validator, std::string(60, 'a') + "c").isIgnored);
    EXPECT_TRUE(reportOf(validator, "aaaab").isIgnored);
}

TEST(NodesValidatorTests, ReportPathsAreExpandedAndUnexpandablePathsDropped) {
    NodesValidator validator(rulesWith({}), testResolver());
    const ExclusionRule rule(false, Mode::transparent, {"~/scan/keep", ""});
    const auto report = validator.buildValidationReport(rule);
    EXPECT_TRUE(report.isIgnored);
    EXPECT_EQ(report.membershipMode, Mode::transparent);
    EXPECT_EQ(report.pathsToEnumerate, std::vector<std::string>{"/home/u/scan/keep"});
}

TEST(NodesValidatorTests, PreScanSkipsOnlyIgnoredInternalPathRules) {
    const auto byPath = ExtendedScanRules::ExclusionRules{
        {abbreviated("internal"), ignoredRule(Mode::untouchable, {"~/scan/internal/keep"}, true)},
        {abbreviated("user"), ignoredRule(Mode::untouchable, {"~/scan/user/keep"}, false)},
        {abbreviated("kept"), std::make_shared<const ExclusionRule>(true)},
    };
    NodesValidator validator(rulesWith({{"Regular", {"internal"}}}, {}, byPath), testResolver());
    struct Case {
        std::string relativePath;
        bool canSkip;
        std::vector<std::string> paths;
    } cases[] = {
        {"internal", true, {"~/scan/internal/keep"}},  // stored, not expanded
        {"user", false, {"~/scan/user/keep"}},
        {"kept", false, {}},
        {"other", false, {}},
        {"internal/x", false, {}},
    };
    for (const auto& c : cases) {
        const auto answer = validator.canSkipLocationOnPreScan(*locationOf(c.relativePath));
        EXPECT_EQ(answer.canSkip, c.canSkip) << c.relativePath;
        EXPECT_EQ(answer.pathsToEnumerate, c.paths) << c.relativePath;
    }
}
