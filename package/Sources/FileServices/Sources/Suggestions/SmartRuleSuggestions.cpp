#include "FileServices/Sources/Suggestions/SmartRuleSuggestions.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Autoselection/SmartSelectionRulePredicates.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"

namespace quorin {

namespace {

using Copies = QNActivityLogItem::Duplicates;
using ValueExtractor = std::function<std::optional<std::string>(const DuplicateDifferences&)>;

bool isManualItem(const QNActivityLogItem& item) {
    const auto configuration = item.currentSelectionConfiguration();
    return configuration && configuration->strategy() == SelectionStrategy::manual;
}

// Only a direct manual change of a group that still exists can make a rule a candidate.
bool canMakeCandidates(const QNActivityLogItem& lastItem) {
    return lastItem.interactionType() == QNActivityLogItem::InteractionType::Direct && isManualItem(lastItem) && lastItem.equivalence();
}

// What one run reads of the log, read once: reading an item's copies or a copy's differences
// builds new values on each read, and every candidate rule judges every change.
class SuggestionLogFacts {
public:
    struct CopyFacts {
        std::shared_ptr<QNDuplicate> copy;
        EquivalenceKind kind;
        DuplicateDifferences differences;
        std::shared_ptr<QNEquivalence> group;
    };
    struct Change {
        std::shared_ptr<QNEquivalence> group;
        const EquivalenceDifferencesInfo* info;
        std::vector<const CopyFacts*> newlySelected;
        std::vector<const CopyFacts*> newlyDeselected;
    };

    // The manual changes, newest first.
    explicit SuggestionLogFacts(const ActivityLog& log) {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            const auto& item = **it;
            if (!isManualItem(item)) continue;
            auto group = item.equivalence();
            if (!group) continue;
            const auto& info = infoOf(*group);
            manualChanges_.push_back({std::move(group), &info, factsOf(item.newlySelectedDuplicates()), factsOf(item.newlyDeselectedDuplicates())});
        }
    }

    const std::vector<Change>& manualChangesNewestFirst() const { return manualChanges_; }

    const CopyFacts& copyFacts(const std::shared_ptr<QNDuplicate>& copy) {
        auto found = copies_.find(copy.get());
        if (found == copies_.end()) {
            found = copies_.emplace(copy.get(), CopyFacts{copy, equivalenceKind(*copy), differences(*copy), copy->equivalence()}).first;
        }
        return found->second;
    }
    const EquivalenceDifferencesInfo& infoOf(QNEquivalence& group) {
        auto found = groupInfos_.find(&group);
        if (found == groupInfos_.end()) found = groupInfos_.emplace(&group, differencesInfo(group)).first;
        return found->second;
    }

private:
    std::vector<const CopyFacts*> factsOf(const Copies& copies) {
        std::vector<const CopyFacts*> facts;
        facts.reserve(copies.size());
        for (const auto& copy : copies) facts.push_back(&copyFacts(copy));
        return facts;
    }

    std::vector<Change> manualChanges_;
    // Node-based maps: the changes point into them. Keyed by address: the facts hold the objects.
    std::unordered_map<const QNDuplicate*, CopyFacts> copies_;
    std::unordered_map<const QNEquivalence*, EquivalenceDifferencesInfo> groupInfos_;
};

using CopyFacts = SuggestionLogFacts::CopyFacts;
using Change = SuggestionLogFacts::Change;

// The counting of one candidate rule along the log.
class RuleTally {
public:
    RuleTally(const SmartSelectionRule& rule, bool preferred, const std::shared_ptr<QNEquivalence>& lastGroup)
        : rule_(rule), lastGroup_(lastGroup), counter_(rule, preferred) {}

    // The groups where the user's manual changes kept, net, a copy the rule keeps: a first walk
    // over every change, whatever the counting later reaches.
    void noteKeptCopies(const Change& change) {
        for (const auto* copy : change.newlySelected) {
            if (isKeptByRule(copy->differences, *change.info, rule_)) contradicted_.updateCounter(copy->group.get(), 1);
        }
        for (const auto* copy : change.newlyDeselected) {
            if (isKeptByRule(copy->differences, *change.info, rule_)) contradicted_.updateCounter(copy->group.get(), -1);
        }
    }

    // Counts the next change, older than the last one counted; the counting stops after the first
    // change that leaves the counter suggestable.
    void count(const Change& change) {
        if (stopped_) return;
        countCopies(change, change.newlySelected, +1);
        countCopies(change, change.newlyDeselected, -1);
        stopped_ = counter_.shouldSuggest();
    }
    bool hasStopped() const { return stopped_; }
    SmartSelectionRuleCounter takeCounter() { return std::move(counter_); }

private:
    void countCopies(const Change& change, const std::vector<const CopyFacts*>& copies, std::int64_t weight) {
        for (const auto* copy : copies) {
            if (contradicted_.contains(copy->group.get())) continue;
            if (copy->group == lastGroup_ && isMandatorySelection(copy->kind, copy->differences, *change.info, rule_)) {
                counter_.mandatoryCounter.value += weight;
                // A copy whose node does not decode has no kind to count.
                if (const auto node = copy->copy->node()) counter_.nodeTypesCounter.updateCounterForInstance(node->type(), weight);
            }
            if (isPlausibleSelection(copy->kind, copy->differences, *change.info, rule_)) counter_.plausibleCounter.value += weight;
        }
    }

    const SmartSelectionRule rule_;
    const std::shared_ptr<QNEquivalence> lastGroup_;
    SmartSelectionRuleCounter counter_;
    Bag<const QNEquivalence*> contradicted_;
    bool stopped_ = false;
};

class RuleEvaluation {
public:
    RuleEvaluation(const ActivityLog& log, const ExtendedAutoselectionRules& rules)
        : rules_(rules), lastItem_(*log.back()), lastGroup_(lastItem_.equivalence()), facts_(log) {
        shownDifference_ = selectedDifference(*lastGroup_);
    }

    // The candidates among `rules`, in order.
    void addCandidates(const std::vector<SmartSelectionRule>& rules) {
        for (const auto& rule : rules) {
            if (isCandidate(rule)) tallies_.emplace_back(rule, isPreferred(rule), lastGroup_);
        }
    }

    // One rule per distinct value `extract` gives for the last group's copies, in text order;
    // none when fewer than two values.
    std::vector<SmartSelectionRule> valueRules(const ValueExtractor& extract, SmartSelectionRule (*makeRule)(std::string)) {
        std::set<std::string> values;
        for (const auto& copy : lastGroup_->duplicates()) {
            if (auto value = extract(facts_.copyFacts(copy).differences)) values.insert(std::move(*value));
        }
        if (values.size() < 2) return {};
        std::vector<SmartSelectionRule> rules;
        for (const auto& value : values) rules.push_back(makeRule(value));
        return rules;
    }

    // Every candidate counted in one walk of the log (after one for the contradicted groups),
    // each stopping where it may first be suggested.
    std::vector<SmartSelectionRuleCounter> countCandidates() {
        const auto& changes = facts_.manualChangesNewestFirst();
        for (const auto& change : changes) {
            for (auto& tally : tallies_) tally.noteKeptCopies(change);
        }
        for (const auto& change : changes) {
            bool counting = false;
            for (auto& tally : tallies_) {
                tally.count(change);
                counting = counting || !tally.hasStopped();
            }
            if (!counting) break;
        }
        std::vector<SmartSelectionRuleCounter> counters;
        counters.reserve(tallies_.size());
        for (auto& tally : tallies_) counters.push_back(tally.takeCounter());
        return counters;
    }

private:
    bool isCandidate(const SmartSelectionRule& rule) {
        if (!rule.canSuggest(rules_.smartSelectionRuleInfos())) return false;
        const auto& info = facts_.infoOf(*lastGroup_);
        const auto plausibleAmong = [&](const Copies& copies) {
            std::size_t count = 0;
            for (const auto& copy : copies) {
                const auto& facts = facts_.copyFacts(copy);
                count += isPlausibleSelection(facts.kind, facts.differences, info, rule) ? 1 : 0;
            }
            return count;
        };
        return plausibleAmong(lastItem_.newlyDeselectedDuplicates()) < plausibleAmong(lastItem_.newlySelectedDuplicates());
    }
    bool isPreferred(const SmartSelectionRule& rule) const {
        const auto& basedOn = basedOnDifferences(rule);
        return shownDifference_ && std::find(basedOn.begin(), basedOn.end(), *shownDifference_) != basedOn.end();
    }

    const ExtendedAutoselectionRules& rules_;
    const QNActivityLogItem& lastItem_;
    const std::shared_ptr<QNEquivalence> lastGroup_;
    std::optional<EquivalenceDifference> shownDifference_;
    SuggestionLogFacts facts_;
    std::vector<RuleTally> tallies_;
};

std::optional<std::string> processableUTIType(const DuplicateDifferences& differences) {
    const auto factor = differences.factor(EquivalenceDifference::utiType);
    const auto* type = factor ? factor->payload<DuplicateFactor::UTIType>() : nullptr;
    if (!type) return std::nullopt;
    return type->processable;
}

// An image without a software name has the factor with the empty name, which counts as a value.
std::optional<std::string> softwareName(const DuplicateDifferences& differences) {
    const auto factor = differences.factor(EquivalenceDifference::software);
    const auto* software = factor ? factor->payload<DuplicateFactor::Software>() : nullptr;
    if (!software) return std::nullopt;
    return software->name;
}

}  // namespace

std::vector<SmartSelectionRuleCounter> processSmartRuleSuggestions(const ActivityLog& activityLog,
                                                                   const std::map<std::int64_t, ActivityLog>&,
                                                                   const ExtendedAutoselectionRules& autoselectionRules) {
    if (activityLog.empty() || !canMakeCandidates(*activityLog.back())) return {};
    RuleEvaluation evaluation(activityLog, autoselectionRules);
    evaluation.addCandidates(SmartSelectionRule::simpleRules());
    evaluation.addCandidates(evaluation.valueRules(processableUTIType, &SmartSelectionRule::sameUTIType));
    evaluation.addCandidates(evaluation.valueRules(softwareName, &SmartSelectionRule::sameSoftware));
    return evaluation.countCandidates();
}

}  // namespace quorin
