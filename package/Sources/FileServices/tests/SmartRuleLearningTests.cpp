/*
 * Runs one SmartRuleLearning again and again over a log of selection changes while the log, the
 * user's rules or the stored differences change between runs. Tests read their numbers through
 * learned(), which counts the log both with the kept learning and from scratch and expects equal
 * results. A first run before an edit matters, since only then does the learning hold anything
 * that could go stale.
 */
#include "FileServices/Sources/Suggestions/SmartRuleLearning.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "FileServices/tests/SmartRuleSuggestionsTestSupport.h"

using namespace suggestionstest;

namespace {

using Values = std::pair<std::int64_t, std::int64_t>;

// Learning kept between runs, each answer checked against counting the same log anew: a kept fact
// or judgement that went stale shows as a difference.
class SmartRuleLearningTests : public SmartRuleSuggestionsFixture {
protected:
    // Turns each counter into one line of text, so that a mismatch in rule, counts, types or
    // preference is readable in the failure output. The lines keep the order of the counters, so a
    // different order also counts as a mismatch.
    static std::vector<std::string> described(const std::vector<SmartSelectionRuleCounter>& counters) {
        std::vector<std::string> lines;
        for (const auto& counter : counters) {
            lines.push_back(counter.rule.analyticsIdentifier() + " plausible " + counter.plausibleCounter.description() + " mandatory " +
                            counter.mandatoryCounter.description() + " types " + counter.nodeTypesCounter.description() +
                            (counter.preferred ? " preferred" : ""));
        }
        return lines;
    }
    // Every call advances learning_ to the present log, so where a test calls it decides which
    // changes the next run finds new.
    std::vector<SmartSelectionRuleCounter> learned() {
        auto counters = learning_.counters(log_, *rules_);
        EXPECT_EQ(described(counters), described(suggestions()));
        return counters;
    }
    // The plausible and mandatory values of the "not the biggest" rule, or -1 when it is no candidate.
    Values nonBiggestValues() {
        for (const auto& counter : learned()) {
            if (counter.rule == kNonBiggest) return {counter.plausibleCounter.value, counter.mandatoryCounter.value};
        }
        return {-1, -1};
    }
    // Finds the copy by the position stored in its differences, not by comparing sizes. When no
    // copy is marked max it records a failure and returns null.
    static std::shared_ptr<QNDuplicate> biggestOf(QNEquivalence& group) {
        for (const auto& copy : group.duplicates()) {
            if (differences(*copy).arrangementFactor(EquivalenceDifference::imageSize) == ArrangementFactor::max) return copy;
        }
        ADD_FAILURE() << "no biggest image";
        return nullptr;
    }
    // A change selecting the middle image of a group of its own.
    void middleChange() { change({imagesBySize()[1]}); }
    // A change selecting the smallest image of a group of its own: the rule's mandatory case.
    void smallestChange() { change({imagesBySize()[0]}); }

    SmartRuleLearning learning_;
};

}  // namespace

// The steps share one log, so the counts add up: 1, then 1 + 2 = 3, then the undone change and a
// direct one make 5. The mandatory value stays at 1 although two of the changes select a smallest
// image.
TEST_F(SmartRuleLearningTests, EachRunCountsTheChangesLoggedSinceTheLast) {
    struct Step {
        const char* name;
        std::function<void()> changes;
        std::int64_t plausible;
        std::int64_t mandatory;
    };
    const std::vector<Step> steps{
        {"one change", [&] { middleChange(); }, 1, 0},
        {"two changes in one turn",
         [&] {
             middleChange();
             smallestChange();
         },
         3, 1},
        {"a change learned from by no run: the latest is an undo",
         [&] {
             change({imagesBySize()[1]}, {}, Interaction::Undo);
             EXPECT_TRUE(learned().empty());
         },
         -1, -1},
        {"the undone change counts once a direct one follows", [&] { smallestChange(); }, 5, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.changes();
        // A negative count marks the step that has already made its own check inside changes().
        if (step.plausible < 0) continue;
        EXPECT_EQ(nonBiggestValues(), Values(step.plausible, step.mandatory));
    }
}

// Each case starts from five agreeing changes, of which the first four select a middle image and
// the last the smallest. Most edits take away the support of one of the five, which leaves 4.
TEST_F(SmartRuleLearningTests, AnEarlierItemChangedInTheLogIsReadAgain) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::int64_t plausible;
    };
    const std::vector<Case> cases{
        {"an item removed", [&] { log_.erase(log_.begin() + 1); }, 4},
        {"an item inserted that selects the biggest image of a counted group",
         [&] {
             // Selects the biggest image of the group that log_[1] counted, then moves the new
             // item from the end to index 2. That group now contradicts the rule, so 5 drops to 4.
             change({biggestOf(*log_[1]->equivalence())});
             log_.insert(log_.begin() + 2, log_.back());
             log_.pop_back();
         },
         4},
        {"an item replaced by a change of another group",
         [&] {
             // Selecting the biggest image of a new group gives the rule no support, so putting
             // this change in place of log_[2] leaves four that count.
             change({imagesBySize()[2]}, {});
             log_[2] = log_.back();
             log_.pop_back();
         },
         4},
        {"a copy deleted", [&] { ASSERT_TRUE(store_.context->deleteObject(log_[3]->newlySelectedDuplicates().front()).ok()); }, 4},
        {"a group deleted", [&] { ASSERT_TRUE(store_.context->deleteObject(log_[3]->equivalence()).ok()); }, 4},
        {"the log cleared and made anew",
         [&] {
             log_.clear();
             agreeingChanges(3);
         },
         3},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        log_.clear();
        agreeingChanges(5);
        // This run fills the learning with facts about the unedited log; without it the edit would
        // have nothing to make stale.
        ASSERT_EQ(nonBiggestValues(), Values(5, 1));
        test.edit();
        EXPECT_EQ(nonBiggestValues().first, test.plausible);
    }
}

// The rule has counted three changes when the user's own rule takes it out of the candidates. One
// change is logged while it is out and one after it returns, so it must reach 3 + 1 + 1 = 5 and
// not miss the fourth.
TEST_F(SmartRuleLearningTests, ARuleLeftOutOfARunCatchesUpWithTheChangesLoggedMeanwhile) {
    middleChange();
    middleChange();
    middleChange();
    EXPECT_EQ(nonBiggestValues(), Values(3, 0));

    userRule(Kind::nonBiggestImageDimension, false);
    middleChange();
    EXPECT_EQ(nonBiggestValues().first, -1) << "the user's own rule is no candidate";

    rules_->setSmartSelectionRuleInfos({});
    smallestChange();
    EXPECT_EQ(nonBiggestValues(), Values(5, 1));
}

TEST_F(SmartRuleLearningTests, RulesBeyondThoseKeptAreJudgedAgainWhenTheyComeBack) {
    // Groups of more types than the learning keeps rules for, each type a rule of its own.
    const auto manyTypes = [&](const std::string& prefix) {
        std::vector<DuplicateFactor> factors;
        for (std::size_t i = 0; i < SmartRuleLearning::kKeptRuleJudgements + 6; ++i) {
            factors.push_back(DuplicateFactor::utiType(prefix + std::to_string(i)));
        }
        return group(factors);
    };
    const auto first = manyTypes("public.first-");
    const auto second = manyTypes("public.second-");
    // Leaves one copy unselected, so a group of kKeptRuleJudgements + 6 types yields one rule
    // fewer than it has types, still five more than are kept.
    const auto allButTheFirst = [](const Copies& copies) { return Copies(copies.begin() + 1, copies.end()); };
    // The two groups share no type, so the second brings only new rules before the first group's
    // rules return in the third round.
    for (const auto& copies : {first, second, first}) {
        change(allButTheFirst(copies));
        EXPECT_EQ(learned().size(), SmartRuleLearning::kKeptRuleJudgements + 5);
    }
}

TEST_F(SmartRuleLearningTests, ClearingForgetsTheCopiesDifferences) {
    agreeingChanges(5);
    EXPECT_EQ(nonBiggestValues(), Values(5, 1));

    // The middle image an earlier change selected is found to be the biggest: its group now
    // contradicts the rule.
    const auto copy = log_[1]->newlySelectedDuplicates().front();
    // Only the stored differences of the copy change here; the log keeps the same five items.
    auto differences = quorin::differences(*copy);
    auto size = DuplicateFactor::imageSize(ImageSize{40, 40});
    size.setArrangementFactor(ArrangementFactor::max);
    differences.setFactor(EquivalenceDifference::imageSize, size);
    setDifferences(*copy, differences);

    learning_.clear();
    EXPECT_EQ(nonBiggestValues().first, 4);
}
