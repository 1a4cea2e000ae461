#include "FileServices/Sources/Suggestions/SmartRuleLearning.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Autoselection/SmartSelectionRulePredicates.h"
#include "FileServices/Sources/Differences/SelectedDifference.h"

namespace quorin {

namespace {

using CopyFacts = SuggestionLogFacts::CopyFacts;

// Only a direct manual change of a group that still exists can make a rule a candidate.
bool canMakeSuggestionCandidates(const QNActivityLogItem& lastItem) {
    return lastItem.interactionType() == QNActivityLogItem::InteractionType::Direct && isManualSuggestionItem(lastItem) &&
           lastItem.equivalence();
}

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

// The rules the latest change makes candidates, in the order they are counted.
class SuggestionCandidates {
public:
    SuggestionCandidates(SuggestionLogFacts& facts, const SuggestionLogFacts::Change& lastChange, const ExtendedAutoselectionRules& rules)
        : facts_(facts), lastChange_(lastChange), rules_(rules) {}

    // The candidates among `rules`, in order.
    void consider(const std::vector<SmartSelectionRule>& rules) {
        for (const auto& rule : rules) {
            if (isCandidate(rule)) candidates_.push_back(rule);
        }
    }
    // One rule per distinct value `extract` gives for the latest group's copies, in text order;
    // none when fewer than two values.
    template <typename Extract>
    std::vector<SmartSelectionRule> valueRules(Extract extract, SmartSelectionRule (*makeRule)(std::string)) {
        std::set<std::string> values;
        for (const auto& copy : lastChange_.group->duplicates()) {
            if (auto value = extract(facts_.copyFacts(copy).differences)) values.insert(std::move(*value));
        }
        if (values.size() < 2) return {};
        std::vector<SmartSelectionRule> rules;
        for (const auto& value : values) rules.push_back(makeRule(value));
        return rules;
    }
    const std::vector<SmartSelectionRule>& candidates() const { return candidates_; }

private:
    bool isCandidate(const SmartSelectionRule& rule) const {
        if (!rule.canSuggest(rules_.smartSelectionRuleInfos())) return false;
        const auto plausibleAmong = [&](const std::vector<const CopyFacts*>& copies) {
            return std::count_if(copies.begin(), copies.end(), [&](const CopyFacts* copy) {
                return isPlausibleSelection(copy->kind, copy->differences, *lastChange_.info, rule);
            });
        };
        return plausibleAmong(lastChange_.newlyDeselected) < plausibleAmong(lastChange_.newlySelected);
    }

    SuggestionLogFacts& facts_;
    const SuggestionLogFacts::Change& lastChange_;
    const ExtendedAutoselectionRules& rules_;
    std::vector<SmartSelectionRule> candidates_;
};

}  // namespace

std::vector<SmartSelectionRuleCounter> SmartRuleLearning::counters(const ActivityLog& log, const ExtendedAutoselectionRules& autoselectionRules) {
    if (log.empty() || !canMakeSuggestionCandidates(*log.back())) return {};
    ++run_;
    const auto keptEntries = facts_.update(log);
    std::erase_if(judgementsByRule_, [&](const auto& entry) { return entry.second.judgedEntries() > keptEntries; });
    const auto& entries = facts_.entries();
    // The same reading as canMakeSuggestionCandidates: the latest entry is a change.
    const auto& lastChange = *entries.back().change;

    SuggestionCandidates candidates(facts_, lastChange, autoselectionRules);
    candidates.consider(SmartSelectionRule::simpleRules());
    candidates.consider(candidates.valueRules(processableUTIType, &SmartSelectionRule::sameUTIType));
    candidates.consider(candidates.valueRules(softwareName, &SmartSelectionRule::sameSoftware));

    const auto shownDifference = selectedDifference(*lastChange.group);
    std::vector<SmartSelectionRuleCounter> counters;
    counters.reserve(candidates.candidates().size());
    for (const auto& rule : candidates.candidates()) {
        const auto& basedOn = basedOnDifferences(rule);
        const bool preferred = shownDifference && std::find(basedOn.begin(), basedOn.end(), *shownDifference) != basedOn.end();
        auto& judgements = judgementsFor(rule);
        judgements.judge(entries, facts_.copyGroupCount());
        counters.push_back(judgements.count(entries, lastChange.group.get(), preferred));
    }
    forgetLeastRecentlyUsedRules();
    return counters;
}

void SmartRuleLearning::clear() {
    judgementsByRule_.clear();
    facts_.clear();
}

SmartRuleLearning::RuleJudgements& SmartRuleLearning::judgementsFor(const SmartSelectionRule& rule) {
    auto& judgements = judgementsByRule_.try_emplace(rule, rule).first->second;
    judgements.lastUsedRun = run_;
    return judgements;
}

void SmartRuleLearning::forgetLeastRecentlyUsedRules() {
    while (judgementsByRule_.size() > kKeptRuleJudgements) {
        const auto oldest = std::min_element(judgementsByRule_.begin(), judgementsByRule_.end(), [](const auto& a, const auto& b) {
            return a.second.lastUsedRun < b.second.lastUsedRun;
        });
        // The rules of this run stay, however many there are.
        if (oldest->second.lastUsedRun == run_) return;
        judgementsByRule_.erase(oldest);
    }
}

void SmartRuleLearning::RuleJudgements::judge(const Entries& entries, std::size_t groupCount) {
    keptCopiesByGroup_.resize(groupCount);
    for (std::size_t i = ends_.size(); i < entries.size(); ++i) {
        if (const auto& change = entries[i].change) {
            judgeCopies(change->newlySelected, *change->info, +1);
            judgeCopies(change->newlyDeselected, *change->info, -1);
        }
        ends_.push_back(plausibleCopies_.size());
    }
}

void SmartRuleLearning::RuleJudgements::judgeCopies(const std::vector<const CopyFacts*>& copies, const EquivalenceDifferencesInfo& info,
                                                    std::int8_t weight) {
    for (const auto* copy : copies) {
        if (isKeptByRule(copy->differences, info, rule_)) keptCopiesByGroup_[copy->groupIndex] += weight;
        if (isPlausibleSelection(copy->kind, copy->differences, info, rule_)) plausibleCopies_.push_back({copy, weight});
    }
}

SmartSelectionRuleCounter SmartRuleLearning::RuleJudgements::count(const Entries& entries, const QNEquivalence* lastGroup,
                                                                   bool preferred) const {
    SmartSelectionRuleCounter counter(rule_, preferred);
    const auto countMandatory = [&](const std::vector<const CopyFacts*>& copies, const EquivalenceDifferencesInfo& info, std::int64_t weight) {
        for (const auto* copy : copies) {
            if (copy->group.get() != lastGroup || keptCopiesByGroup_[copy->groupIndex] > 0) continue;
            if (!isMandatorySelection(copy->kind, copy->differences, info, rule_)) continue;
            counter.mandatoryCounter.value += weight;
            // A copy whose node does not decode has no kind to count.
            if (const auto node = copy->copy->node()) counter.nodeTypesCounter.updateCounterForInstance(node->type(), weight);
        }
    };
    for (std::size_t entry = ends_.size(); entry-- > 0;) {
        const auto& change = entries[entry].change;
        if (!change) continue;
        countMandatory(change->newlySelected, *change->info, +1);
        countMandatory(change->newlyDeselected, *change->info, -1);
        for (std::size_t i = entry ? ends_[entry - 1] : 0; i < ends_[entry]; ++i) {
            const auto& judged = plausibleCopies_[i];
            if (keptCopiesByGroup_[judged.copy->groupIndex] <= 0) counter.plausibleCounter.value += judged.weight;
        }
        if (counter.shouldSuggest()) break;
    }
    return counter;
}

}  // namespace quorin
