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

// What one run reads of the log, read once: every candidate rule walks the whole log, and reading
// an item's copies or a copy's differences builds new values on each read.
class LogFacts {
public:
    struct Change {
        std::shared_ptr<QNEquivalence> group;  // none when the group is gone
        Copies newlySelected;
        Copies newlyDeselected;
    };

    // The manual changes, newest first.
    explicit LogFacts(const ActivityLog& log) {
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            const auto& item = **it;
            if (!isManualItem(item)) continue;
            auto group = item.equivalence();
            if (!group) continue;
            manualChanges_.push_back({std::move(group), item.newlySelectedDuplicates(), item.newlyDeselectedDuplicates()});
        }
    }

    const std::vector<Change>& manualChangesNewestFirst() const { return manualChanges_; }

    EquivalenceKind kind(QNDuplicate& copy) const { return copyFacts(copy).kind; }
    const DuplicateDifferences& differencesOf(QNDuplicate& copy) const { return copyFacts(copy).differences; }
    const std::shared_ptr<QNEquivalence>& groupOf(QNDuplicate& copy) const { return copyFacts(copy).group; }
    const EquivalenceDifferencesInfo& infoOf(QNEquivalence& group) const {
        auto found = groupInfos_.find(&group);
        if (found == groupInfos_.end()) found = groupInfos_.emplace(&group, differencesInfo(group)).first;
        return found->second;
    }

private:
    struct CopyFacts {
        EquivalenceKind kind;
        DuplicateDifferences differences;
        std::shared_ptr<QNEquivalence> group;
    };
    const CopyFacts& copyFacts(QNDuplicate& copy) const {
        auto found = copies_.find(&copy);
        if (found == copies_.end()) found = copies_.emplace(&copy, CopyFacts{equivalenceKind(copy), differences(copy), copy.equivalence()}).first;
        return found->second;
    }

    std::vector<Change> manualChanges_;
    // Keyed by address: the context holds every object read here for the whole run.
    mutable std::unordered_map<const QNDuplicate*, CopyFacts> copies_;
    mutable std::unordered_map<const QNEquivalence*, EquivalenceDifferencesInfo> groupInfos_;
};

// The rule tests of one copy, each judged against the differences info of the group a change was made in.
class CopyJudge {
public:
    CopyJudge(const SmartSelectionRule& rule, const LogFacts& facts) : rule_(rule), facts_(facts) {}

    bool isPlausible(QNDuplicate& copy, QNEquivalence& group) const {
        return isPlausibleSelection(facts_.kind(copy), facts_.differencesOf(copy), facts_.infoOf(group), rule_);
    }
    bool isMandatory(QNDuplicate& copy, QNEquivalence& group) const {
        return isMandatorySelection(facts_.kind(copy), facts_.differencesOf(copy), facts_.infoOf(group), rule_);
    }
    bool isKept(QNDuplicate& copy, QNEquivalence& group) const {
        return isKeptByRule(facts_.differencesOf(copy), facts_.infoOf(group), rule_);
    }

private:
    const SmartSelectionRule& rule_;
    const LogFacts& facts_;
};

// The groups where the user's manual changes kept, net, a copy the rule keeps.
Bag<const QNEquivalence*> contradictedEquivalences(const LogFacts& facts, const CopyJudge& judge) {
    Bag<const QNEquivalence*> contradicted;
    for (const auto& change : facts.manualChangesNewestFirst()) {
        for (const auto& copy : change.newlySelected) {
            if (judge.isKept(*copy, *change.group)) contradicted.updateCounter(facts.groupOf(*copy).get(), 1);
        }
        for (const auto& copy : change.newlyDeselected) {
            if (judge.isKept(*copy, *change.group)) contradicted.updateCounter(facts.groupOf(*copy).get(), -1);
        }
    }
    return contradicted;
}

class RuleEvaluation {
public:
    RuleEvaluation(const ActivityLog& log, const ExtendedAutoselectionRules& rules)
        : rules_(rules), lastItem_(*log.back()), lastGroup_(lastItem_.equivalence()), facts_(log) {}

    std::vector<SmartSelectionRuleCounter> evaluateRules(const std::vector<SmartSelectionRule>& rules) const {
        std::vector<SmartSelectionRuleCounter> counters;
        for (const auto& rule : rules) {
            if (isCandidate(rule)) counters.push_back(counterForRule(rule));
        }
        return counters;
    }

    std::vector<SmartSelectionRuleCounter> evaluateValueRules(const ValueExtractor& extract,
                                                              SmartSelectionRule (*makeRule)(std::string)) const {
        if (!lastGroup_) return {};
        std::set<std::string> values;
        for (const auto& copy : lastGroup_->duplicates()) {
            if (auto value = extract(facts_.differencesOf(*copy))) values.insert(std::move(*value));
        }
        if (values.size() < 2) return {};
        std::vector<SmartSelectionRule> rules;
        for (const auto& value : values) rules.push_back(makeRule(value));
        return evaluateRules(rules);
    }

private:
    bool isCandidate(const SmartSelectionRule& rule) const {
        if (lastItem_.interactionType() != QNActivityLogItem::InteractionType::Direct) return false;
        if (!rule.canSuggest(rules_.smartSelectionRuleInfos())) return false;
        if (!isManualItem(lastItem_) || !lastGroup_) return false;
        const CopyJudge judge(rule, facts_);
        const auto plausibleAmong = [&](const Copies& copies) {
            std::size_t count = 0;
            for (const auto& copy : copies) count += judge.isPlausible(*copy, *lastGroup_) ? 1 : 0;
            return count;
        };
        return plausibleAmong(lastItem_.newlyDeselectedDuplicates()) < plausibleAmong(lastItem_.newlySelectedDuplicates());
    }

    SmartSelectionRuleCounter counterForRule(const SmartSelectionRule& rule) const {
        const auto shown = selectedDifference(*lastGroup_);
        const auto& basedOn = basedOnDifferences(rule);
        const bool preferred = shown && std::find(basedOn.begin(), basedOn.end(), *shown) != basedOn.end();
        SmartSelectionRuleCounter counter(rule, preferred);
        const CopyJudge judge(rule, facts_);
        const auto contradicted = contradictedEquivalences(facts_, judge);

        for (const auto& change : facts_.manualChangesNewestFirst()) {
            const auto countChanges = [&](const Copies& copies, std::int64_t weight) {
                for (const auto& copy : copies) {
                    const auto& copyGroup = facts_.groupOf(*copy);
                    if (contradicted.contains(copyGroup.get())) continue;
                    if (copyGroup == lastGroup_ && judge.isMandatory(*copy, *change.group)) {
                        counter.mandatoryCounter.value += weight;
                        // A copy whose node does not decode has no kind to count.
                        if (const auto node = copy->node()) counter.nodeTypesCounter.updateCounterForInstance(node->type(), weight);
                    }
                    if (judge.isPlausible(*copy, *change.group)) counter.plausibleCounter.value += weight;
                }
            };
            countChanges(change.newlySelected, +1);
            countChanges(change.newlyDeselected, -1);
            if (counter.shouldSuggest()) break;
        }
        return counter;
    }

    const ExtendedAutoselectionRules& rules_;
    const QNActivityLogItem& lastItem_;
    const std::shared_ptr<QNEquivalence> lastGroup_;
    const LogFacts facts_;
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
    if (activityLog.empty()) return {};
    const RuleEvaluation evaluation(activityLog, autoselectionRules);
    auto counters = evaluation.evaluateRules(SmartSelectionRule::simpleRules());
    for (auto& counter : evaluation.evaluateValueRules(processableUTIType, &SmartSelectionRule::sameUTIType)) {
        counters.push_back(std::move(counter));
    }
    for (auto& counter : evaluation.evaluateValueRules(softwareName, &SmartSelectionRule::sameSoftware)) {
        counters.push_back(std::move(counter));
    }
    return counters;
}

}  // namespace quorin
