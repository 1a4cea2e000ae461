/*
 * Builds the input for the rule suggestions by hand instead of scanning files. groupOf() writes a
 * group and its copies into the store, change() appends a selection change about such copies to
 * log_, and suggestions() counts that log together with the rules in rules_. Copies must exist
 * before a change can name them, and the log runs from the oldest change to the newest, so the
 * last call of change() is the latest change.
 */
#pragma once
// Fixtures of the smart-rule suggestion tests: groups of similar images with hand-made
// differences in a results store, and a log of selection changes made of them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/Sources/Suggestions/SmartRuleSuggestions.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"

namespace suggestionstest {

using namespace resultsstoretest;
using Kind = SmartSelectionRule::Kind;
using Interaction = QNActivityLogItem::InteractionType;
using Copies = std::vector<std::shared_ptr<QNDuplicate>>;

// Groups of similar images in a results store, with hand-made differences, and a log of changes.
class SmartRuleSuggestionsFixture : public ::testing::Test {
protected:
    // Runs before any copy is made, so the node coder is registered and the store knows the scan
    // location that groupOf() gives to its nodes.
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
        // Gathers the differences of all copies. Three copies that each carry a size and a rating
        // factor leave two entries here, not six.
        EquivalenceDifferenceSet differing;
        for (const auto& factors : copiesFactors) {
            filemodeltest::NodeFixture fixture;
            fixture.scanLocation = scanLocation_;
            fixture.type = NodeType::image;
            // The counter goes up once per copy and is used again below as the identifier, so the
            // first copy is image1.jpg with identifier 1. It runs on across groups, which keeps
            // names and identifiers distinct within a test.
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
        // Written after the loop, because the set is complete only when every copy has added its
        // factors.
        setDifferencesInfo(*equivalence, EquivalenceDifferencesInfo(differing));
        return copies;
    }
    // Three images: the smallest, a middle one and the biggest.
    Copies imagesBySize() {
        std::vector<DuplicateFactor> factors;
        // Only the first pair is spelled out: it fixes the element type for the plain brace lists
        // after it.
        for (auto [side, position] : {std::pair{10, ArrangementFactor::min}, {20, ArrangementFactor::mid}, {30, ArrangementFactor::max}}) {
            auto factor = DuplicateFactor::imageSize(ImageSize{side, side});
            factor.setArrangementFactor(position);
            factors.push_back(factor);
        }
        return group(factors);
    }

    // Appends one log item. At least one of the two lists must hold a copy, because the group is
    // taken from the first selected copy or, with none selected, from the first deselected one.
    // The item records a single group, so all copies passed should belong to it.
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
            // With a count of 5, rounds 0 to 3 pick index 1, the middle image, and round 4 picks
            // index 0, the smallest.
            change({images[i + 1 == count ? 0 : 1]});
        }
    }

    // Counts the whole log anew on each call and keeps nothing in the fixture, which makes it the
    // yardstick for learning that is kept between runs.
    std::vector<SmartSelectionRuleCounter> suggestions() const { return processSmartRuleSuggestions(log_, {}, *rules_); }
    static std::vector<SmartSelectionRule> rulesOf(const std::vector<SmartSelectionRuleCounter>& counters) {
        std::vector<SmartSelectionRule> rules;
        for (const auto& counter : counters) rules.push_back(counter.rule);
        return rules;
    }
    // Adds to the rules already set, so a test that wants this rule alone must first set an empty
    // list.
    void userRule(Kind kind, bool enabled) {
        auto infos = rules_->smartSelectionRuleInfos();
        infos.push_back(std::make_shared<SmartSelectionRuleInfo>(SmartSelectionRule::simple(kind), enabled));
        rules_->setSmartSelectionRuleInfos(infos);
    }

    // Must stay ahead of store_, whose initializer calls open() on it. Destruction runs the other
    // way round, so the fixture lets go of the context and coordinator before the temporary folder
    // goes.
    StoreFile file_;
    StoreFile::Opened store_ = file_.open();
    const ScanLocationPtr scanLocation_ = location("/Volumes/Data");
    std::shared_ptr<ExtendedAutoselectionRules> rules_ = ExtendedAutoselectionRules::make();
    ActivityLog log_;
    std::int64_t copyCount_ = 0;
};

// Declared inline so that several test sources can include this header and still share one
// definition.
inline const SmartSelectionRule kNonBiggest = SmartSelectionRule::simple(Kind::nonBiggestImageDimension);

}  // namespace suggestionstest
