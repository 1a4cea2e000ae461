#pragma once
// Smart-rule learning over a log that grows between runs: the answer of processSmartRuleSuggestions
// (SmartRuleSuggestions.h) for the log handed in, with what earlier runs read and judged kept.
//
// Two things are kept. The facts of each logged change (SuggestionLogFacts), and for each of the
// recently counted rules its judgement of every change: which changed copies the rule keeps (the
// groups that contradict it, as running net counts) and which it prefers to select. A run reads
// and judges only the changes logged since the last one, plus every change for a rule new to it;
// it then walks each candidate's judgements from the newest change back, as the plain counting
// does. An earlier entry that no longer reads the same (an item removed or replaced, a group or a
// copy deleted, another log) drops the judgements of the rules that judged it, so the answer is
// always that of counting anew.
//
// clear() forgets everything: call it when the log is replaced, since a copy's differences are
// kept only for one scan's results. Used on the queue of the items' context.
//
// Cost of a run after one change: one reading of each item's group and copies (SuggestionLogFacts)
// and, per candidate, a walk over its judgements, with no differences read and no predicate
// evaluated except for the new change and the copies of the latest group.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileServices/Sources/Suggestions/SmartSelectionRuleCounter.h"
#include "FileServices/Sources/Suggestions/SuggestionLogFacts.h"

namespace quorin {

class SmartRuleLearning {
public:
    // One counter per candidate rule, in the order processSmartRuleSuggestions gives them.
    std::vector<SmartSelectionRuleCounter> counters(const ActivityLog& log, const ExtendedAutoselectionRules& autoselectionRules);
    void clear();

    // How many rules' judgements are kept at most: each rule whose value comes from the latest
    // group (one per type, one per application) is a rule of its own.
    static constexpr std::size_t kKeptRuleJudgements = 64;

private:
    using Entries = std::vector<SuggestionLogFacts::Entry>;

    // One rule's judgement of the changes, oldest first.
    class RuleJudgements {
    public:
        explicit RuleJudgements(SmartSelectionRule rule) : rule_(std::move(rule)) {}

        std::size_t judgedEntries() const { return ends_.size(); }
        // Judges the entries after the judged ones; `groupCount` bounds their copies' group indices.
        void judge(const Entries& entries, std::size_t groupCount);
        // The counter of the rule: its judgements walked from the newest change back, manual
        // changes only, until every limit is reached.
        SmartSelectionRuleCounter count(const Entries& entries, const QNEquivalence* lastGroup, bool preferred) const;

        std::uint64_t lastUsedRun = 0;

    private:
        struct WeightedCopy {
            const SuggestionLogFacts::CopyFacts* copy;
            std::int64_t weight;
        };
        void judgeCopies(const std::vector<const SuggestionLogFacts::CopyFacts*>& copies, const EquivalenceDifferencesInfo& info,
                         std::int8_t weight);

        const SmartSelectionRule rule_;
        // The changed copies the rule prefers to select; ends_[i] is one past entry i's last. Whether
        // the rule selects a copy as mandatory matters only in the latest group, which each run
        // may change, so it is judged while counting.
        std::vector<WeightedCopy> plausibleCopies_;
        std::vector<std::size_t> ends_;
        // Per group index, the net number of copies the rule keeps that the changes selected: the
        // group contradicts the rule when positive.
        std::vector<std::int64_t> keptCopiesByGroup_;
    };

    RuleJudgements& judgementsFor(const SmartSelectionRule& rule);
    void forgetLeastRecentlyUsedRules();

    SuggestionLogFacts facts_;
    std::unordered_map<SmartSelectionRule, RuleJudgements> judgementsByRule_;
    std::uint64_t run_ = 0;
};

}  // namespace quorin
