#include "FileServices/Sources/Suggestions/SmartRuleSuggestions.h"

#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"

using namespace resultsstoretest;
using Kind = SmartSelectionRule::Kind;
using Interaction = QNActivityLogItem::InteractionType;

namespace {

using Copies = std::vector<std::shared_ptr<QNDuplicate>>;

// Groups of similar images in a results store, with hand-made differences, and a log of changes.
class SmartRuleSuggestionsTests : public ::testing::Test {
protected:
    void SetUp() override {
        registerResultsStoreNodeCoder();
        ResultsStoreContext(*store_.context).setScanLocations({scanLocation_});
    }

    // A group of similar images, one copy per factor, in order.
    Copies group(const std::vector<DuplicateFactor>& factors) {
        std::vector<std::vector<DuplicateFactor>> copiesFactors;
        for (const auto& factor : factors) copiesFactors.push_back({factor});
        return groupOf(copiesFactors);
    }
    // A group of similar images differing in the differences of the factors; one copy per list.
    Copies groupOf(const std::vector<std::vector<DuplicateFactor>>& copiesFactors) {
        auto equivalence = store_.context->insertNewObject<QNEquivalence>();
        setEquivalenceKind(*equivalence, EquivalenceKind::similarImage);
        Copies copies;
        EquivalenceDifferenceSet differing;
        for (const auto& factors : copiesFactors) {
            filemodeltest::NodeFixture fixture;
            fixture.scanLocation = scanLocation_;
            fixture.type = NodeType::image;
            fixture.relative = {"image" + std::to_string(++copyCount_) + ".jpg"};
            auto copy = store_.context->insertNewObject<QNDuplicate>();
            copy->setIdentifier(copyCount_);
            copy->setEquivalence(equivalence);
            setEquivalenceKind(*copy, EquivalenceKind::similarImage);
            EXPECT_TRUE(copy->setNode(std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture))).ok());
            DuplicateDifferences differences({}, {}, {});
            for (const auto& factor : factors) {
                differences.setFactor(factor.equivalenceDifference(), factor);
                differing.insert(factor.equivalenceDifference());
            }
            setDifferences(*copy, differences);
            copies.push_back(copy);
        }
        setDifferencesInfo(*equivalence, EquivalenceDifferencesInfo(differing));
        return copies;
    }
    // Three images: the smallest, a middle one and the biggest.
    Copies imagesBySize() {
        std::vector<DuplicateFactor> factors;
        for (auto [side, position] : {std::pair{10, ArrangementFactor::min}, {20, ArrangementFactor::mid}, {30, ArrangementFactor::max}}) {
            auto factor = DuplicateFactor::imageSize(ImageSize{side, side});
            factor.setArrangementFactor(position);
            factors.push_back(factor);
        }
        return group(factors);
    }

    void change(const Copies& selected, const Copies& deselected = {}, Interaction interaction = Interaction::Direct,
                SelectionStrategy strategy = SelectionStrategy::manual) {
        const auto& any = selected.empty() ? deselected.front() : selected.front();
        auto item = store_.context->insertNewObject<QNActivityLogItem>();
        item->setEquivalence(any->equivalence());
        item->setInteractionType(interaction);
        EXPECT_TRUE(item->setCurrentSelectionConfiguration(std::make_shared<SelectionConfiguration>(strategy, 0, SelectionConfiguration::IdentifierSet{})).ok());
        item->setNewlySelectedDuplicates(selected);
        item->setNewlyDeselectedDuplicates(deselected);
        log_.push_back(item);
    }
    // `count` changes in groups of their own, each selecting a middle image, the latest the smallest.
    void agreeingChanges(int count) {
        for (int i = 0; i < count; ++i) {
            const auto images = imagesBySize();
            change({images[i + 1 == count ? 0 : 1]});
        }
    }

    std::vector<SmartSelectionRuleCounter> suggestions() const { return processSmartRuleSuggestions(log_, {}, *rules_); }
    static std::vector<SmartSelectionRule> rulesOf(const std::vector<SmartSelectionRuleCounter>& counters) {
        std::vector<SmartSelectionRule> rules;
        for (const auto& counter : counters) rules.push_back(counter.rule);
        return rules;
    }
    void userRule(Kind kind, bool enabled) {
        auto infos = rules_->smartSelectionRuleInfos();
        infos.push_back(std::make_shared<SmartSelectionRuleInfo>(SmartSelectionRule::simple(kind), enabled));
        rules_->setSmartSelectionRuleInfos(infos);
    }

    StoreFile file_;
    StoreFile::Opened store_ = file_.open();
    const ScanLocationPtr scanLocation_ = location("/Volumes/Data");
    std::shared_ptr<ExtendedAutoselectionRules> rules_ = ExtendedAutoselectionRules::make();
    ActivityLog log_;
    std::int64_t copyCount_ = 0;
};

const SmartSelectionRule kNonBiggest = SmartSelectionRule::simple(Kind::nonBiggestImageDimension);

}  // namespace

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
    const auto bySize = positionedFactors([](int side) { return DuplicateFactor::imageSize(ImageSize{10 * side, 10 * side}); });
    const auto byRating = positionedFactors([](int stars) { return DuplicateFactor::rating(static_cast<float>(stars)); });
    change({imagesBySize()[1]});
    for (int i = 0; i < 4; ++i) change({group(byRating)[1]});
    for (int i = 0; i < 4; ++i) change({imagesBySize()[1]});
    const auto both = groupOf({{bySize[0], byRating[0]}, {bySize[1], byRating[1]}, {bySize[2], byRating[2]}});
    change({both[0]});

    struct Expected {
        SmartSelectionRule rule;
        std::int64_t plausible;
        std::int64_t mandatory;
    };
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
    for (const auto& c : {Case{Kind::nonBiggestImageDimension, false, false}, Case{Kind::nonSmallestImageDimension, true, false},
                          Case{Kind::nonSmallestImageDimension, false, true}}) {
        rules_->setSmartSelectionRuleInfos({});
        userRule(c.kind, c.enabled);
        EXPECT_EQ(suggestions().size(), c.suggested ? 1u : 0u) << static_cast<int>(c.kind) << " enabled " << c.enabled;
    }
}

TEST_F(SmartRuleSuggestionsTests, ARuleIsACandidateOnlyWhenTheChangeSelectedMoreThanItDeselected) {
    std::vector<DuplicateFactor> factors;
    for (int side = 10; side <= 50; side += 10) {
        auto factor = DuplicateFactor::imageSize(ImageSize{side, side});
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
    log_.clear();
    change({images[1], images[2]}, {images[3], images[0]});
    EXPECT_FALSE(suggestsNonBiggest()) << "2 is not fewer than 2";
}

TEST_F(SmartRuleSuggestionsTests, AGroupWhereTheUserKeptTheRulesChoiceSelectedCountsForNothing) {
    // The oldest change selected the biggest and the middle image of a group; nothing deselected
    // the biggest later, so that group contradicts the rule and its middle image does not count.
    const auto contradicting = imagesBySize();
    change({contradicting[2], contradicting[1]});
    agreeingChanges(4);
    auto counters = suggestions();
    ASSERT_EQ(counters.size(), 1u);
    EXPECT_EQ(counters[0].plausibleCounter.value, 4);
    EXPECT_FALSE(counters[0].shouldSuggest());

    // Deselecting the biggest image again lifts the contradiction.
    log_.insert(log_.begin() + 1, nullptr);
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
    change({images[0], images[1]});
    const auto first = rulesOf(suggestions());
    EXPECT_EQ(first, (std::vector{SmartSelectionRule::sameUTIType("public.jpeg"), SmartSelectionRule::sameUTIType("public.png")}));
    EXPECT_EQ(rulesOf(suggestions()), first);

    const auto oneType = group({png, png});
    change({oneType[0]});
    EXPECT_TRUE(suggestions().empty()) << "a single type gives no type rule";
}

TEST_F(SmartRuleSuggestionsTests, AnEmptyLogGivesNothing) {
    EXPECT_TRUE(suggestions().empty());
}
