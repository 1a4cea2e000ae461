/*
 * Checks which rules are suggested from a log of selection changes and how far each is counted.
 * The latest change supplies the candidates and older changes add to their counts, so each test
 * writes its groups and changes in time order and then calls suggestions(). A candidate is worth
 * suggesting only when its counters reach their limits, which the tests read from the counter
 * values and shouldSuggest(). The user's own rules, set through rules_, can remove a candidate
 * altogether.
 */
#include "FileServices/Sources/Suggestions/SmartRuleSuggestions.h"

#include <gtest/gtest.h>

#include "FileServices/tests/SmartRuleSuggestionsTestSupport.h"

using namespace suggestionstest;

namespace {

using SmartRuleSuggestionsTests = SmartRuleSuggestionsFixture;

}  // namespace

// Four changes give three middle images and one smallest: 4 plausible and 1 mandatory. The
// mandatory limit is met but the plausible limit of 5 is not, so the rule is listed without being
// suggested. A fifth change closes that gap.
TEST_F(SmartRuleSuggestionsTests, FiveAgreeingChangesSuggestTheRuleAndFourDoNot) {
    agreeingChanges(4);
    auto counters = suggestions();
    ASSERT_EQ(rulesOf(counters), std::vector{kNonBiggest});
    EXPECT_EQ(counters[0].plausibleCounter.value, 4);
    EXPECT_EQ(counters[0].mandatoryCounter.value, 1);
    EXPECT_FALSE(counters[0].shouldSuggest());

    log_.clear();
    agreeingChanges(5);
    counters = suggestions();
    ASSERT_EQ(rulesOf(counters), std::vector{kNonBiggest});
    EXPECT_EQ(counters[0].plausibleCounter.description(), "5/5");
    EXPECT_EQ(counters[0].mandatoryCounter.description(), "1/1");
    EXPECT_EQ(counters[0].nodeTypesCounter.description(), "1/0 : image (1).");
    EXPECT_TRUE(counters[0].shouldSuggest());
    EXPECT_FALSE(counters[0].preferred) << "no difference is shown for the group";
}

// Counting from the newest change, the mandatory limit is met at once by the smallest image, and
// the plausible limit at the fifth change. The other two of the seven are left out, so the value
// is 5 and not 7.
TEST_F(SmartRuleSuggestionsTests, CountingStopsWhereEveryLimitIsFirstReached) {
    agreeingChanges(7);
    const auto counters = suggestions();
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].plausibleCounter.value, 5) << "the two oldest changes are never counted";
    EXPECT_TRUE(counters[0].shouldSuggest());
}

TEST_F(SmartRuleSuggestionsTests, EachCandidateStopsWhereItsOwnLimitsAreFirstReached) {
    // Oldest first: a size change, four rating changes, four size changes, then the latest change
    // selects the smallest and lowest rated image of a group differing in both. Counting from the
    // newest, the size rule is done after the four size changes and must not reach the oldest one;
    // the rating rule is not done there and goes on through the rating changes.
    const auto positionedFactors = [](auto make) {
        std::vector<DuplicateFactor> factors;
        for (auto [value, position] : {std::pair{1, ArrangementFactor::min}, {2, ArrangementFactor::mid}, {3, ArrangementFactor::max}}) {
            auto factor = make(value);
            factor.setArrangementFactor(position);
            factors.push_back(factor);
        }
        return factors;
    };
    // Both lists run from min to max: sizes 10, 20 and 30, and ratings 1, 2 and 3. Index 0 is
    // therefore the lowest and index 1 the middle one in each.
    const auto bySize = positionedFactors([](int side) { return DuplicateFactor::imageSize(ImageSize{10 * side, 10 * side}); });
    const auto byRating = positionedFactors([](int stars) { return DuplicateFactor::rating(static_cast<float>(stars)); });
    change({imagesBySize()[1]});
    for (int i = 0; i < 4; ++i) change({group(byRating)[1]});
    for (int i = 0; i < 4; ++i) change({imagesBySize()[1]});
    // Each copy carries a size and a rating at the same index, so selecting both[0] supports both
    // rules and meets the mandatory case of each.
    const auto both = groupOf({{bySize[0], byRating[0]}, {bySize[1], byRating[1]}, {bySize[2], byRating[2]}});
    change({both[0]});

    struct Expected {
        SmartSelectionRule rule;
        std::int64_t plausible;
        std::int64_t mandatory;
    };
    // Size gets 1 from the latest change and 4 from the size changes after the ratings; reaching
    // the oldest change would make it 6. Rating gets 1 from the latest change, nothing from the
    // size changes and 4 from the rating changes. The comparison goes by index, so the order of
    // the rules is checked too.
    const std::vector<Expected> expected{{kNonBiggest, 5, 1}, {SmartSelectionRule::simple(Kind::nonHighestRating), 5, 1}};
    const auto counters = suggestions();
    ASSERT_EQ(counters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(counters[i].rule, expected[i].rule) << i;
        EXPECT_EQ(counters[i].plausibleCounter.value, expected[i].plausible) << i;
        EXPECT_EQ(counters[i].mandatoryCounter.value, expected[i].mandatory) << i;
        EXPECT_TRUE(counters[i].shouldSuggest()) << i;
    }
}

// Five agreeing changes are enough for a suggestion, and the sixth selects a smallest image as
// well. Only its interaction or its strategy differs from a direct manual change, so that alone
// must empty the result.
TEST_F(SmartRuleSuggestionsTests, AnUndoneRedoneOrNonManualLatestChangeGivesNothing) {
    struct Case {
        Interaction interaction;
        SelectionStrategy strategy;
    };
    for (const auto& c : {Case{Interaction::Undo, SelectionStrategy::manual}, Case{Interaction::Redo, SelectionStrategy::manual},
                          Case{Interaction::Direct, SelectionStrategy::newer}}) {
        log_.clear();
        agreeingChanges(5);
        const auto images = imagesBySize();
        change({images[0]}, {}, c.interaction, c.strategy);
        EXPECT_TRUE(suggestions().empty()) << QNActivityLogItem::rawValue(c.interaction);
    }
}

TEST_F(SmartRuleSuggestionsTests, TheUsersOwnRuleOrAnEnabledOppositeIsNeverSuggested) {
    agreeingChanges(5);
    struct Case {
        Kind kind;
        bool enabled;
        bool suggested;
    };
    // The user's own rule blocks the suggestion even when disabled, while the opposite rule blocks
    // it only when enabled.
    for (const auto& c : {Case{Kind::nonBiggestImageDimension, false, false}, Case{Kind::nonSmallestImageDimension, true, false},
                          Case{Kind::nonSmallestImageDimension, false, true}}) {
        // userRule() appends, so without this the rule of one case would still be in force in the
        // next.
        rules_->setSmartSelectionRuleInfos({});
        userRule(c.kind, c.enabled);
        EXPECT_EQ(suggestions().size(), c.suggested ? 1u : 0u) << static_cast<int>(c.kind) << " enabled " << c.enabled;
    }
}

TEST_F(SmartRuleSuggestionsTests, ARuleIsACandidateOnlyWhenTheChangeSelectedMoreThanItDeselected) {
    std::vector<DuplicateFactor> factors;
    for (int side = 10; side <= 50; side += 10) {
        auto factor = DuplicateFactor::imageSize(ImageSize{side, side});
        // Side 10 is the min and side 50 the max; 20, 30 and 40 share the middle position. Indexes
        // 1 to 3 are therefore all middle images.
        factor.setArrangementFactor(side == 50 ? ArrangementFactor::max : side == 10 ? ArrangementFactor::min : ArrangementFactor::mid);
        factors.push_back(factor);
    }
    const auto images = group(factors);
    const auto suggestsNonBiggest = [&] {
        const auto rules = rulesOf(suggestions());
        return std::find(rules.begin(), rules.end(), kNonBiggest) != rules.end();
    };
    change({images[1], images[2]}, {images[3]});
    EXPECT_TRUE(suggestsNonBiggest()) << "1 is fewer than 2";
    // Empties the log so that the second change is judged without the first, which concerns the
    // same group.
    log_.clear();
    change({images[1], images[2]}, {images[3], images[0]});
    EXPECT_FALSE(suggestsNonBiggest()) << "2 is not fewer than 2";
}

TEST_F(SmartRuleSuggestionsTests, AGroupWhereTheUserKeptTheRulesChoiceSelectedCountsForNothing) {
    // The oldest change selected the biggest and the middle image of a group; nothing deselected
    // the biggest later, so that group contradicts the rule and its middle image does not count.
    const auto contradicting = imagesBySize();
    // Index 2 is the biggest image, so this selection goes against the rule. The middle image
    // beside it would otherwise have been the fifth plausible case; as it is, only the four
    // agreeing changes count.
    change({contradicting[2], contradicting[1]});
    agreeingChanges(4);
    auto counters = suggestions();
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].plausibleCounter.value, 4);
    EXPECT_FALSE(counters[0].shouldSuggest());

    // Deselecting the biggest image again lifts the contradiction.
    log_.insert(log_.begin() + 1, nullptr);
    // change() can only append, so the null entry holds the place right after the oldest change
    // until the new item is moved there from the end. The null is gone before suggestions() reads
    // the log. The deselection now follows the contradicting selection, and the count becomes 1 +
    // 4 = 5.
    change({}, {contradicting[2]});
    log_[1] = log_.back();
    log_.pop_back();
    counters = suggestions();
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].plausibleCounter.value, 5);
    EXPECT_TRUE(counters[0].shouldSuggest());
}

TEST_F(SmartRuleSuggestionsTests, TypeRulesComeOneForEachTypeInTextOrderOnEveryRun) {
    const auto png = DuplicateFactor::utiType("public.png");
    const auto jpeg = DuplicateFactor::utiType("public.jpeg");
    const auto images = group({png, jpeg, png});
    // Selects one copy of each type and leaves the second png alone, so both types become rules.
    // The png copy comes first in the group, yet jpeg is expected first, which shows that text
    // order decides.
    change({images[0], images[1]});
    const auto first = rulesOf(suggestions());
    EXPECT_EQ(first, (std::vector{SmartSelectionRule::sameUTIType("public.jpeg"), SmartSelectionRule::sameUTIType("public.png")}));
    EXPECT_EQ(rulesOf(suggestions()), first);

    const auto oneType = group({png, png});
    // The earlier change with two types is still in the log, but this newer one supplies the
    // candidates, so the result is empty.
    change({oneType[0]});
    EXPECT_TRUE(suggestions().empty()) << "a single type gives no type rule";
}

// With no latest change there is nothing to take candidates from, and the result must be an empty
// list.
TEST_F(SmartRuleSuggestionsTests, AnEmptyLogGivesNothing) {
    EXPECT_TRUE(suggestions().empty());
}
