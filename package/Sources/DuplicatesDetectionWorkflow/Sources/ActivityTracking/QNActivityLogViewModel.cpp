/*
 * Turns each new set of rule counters into a sorted list of row objects, and publishes that list,
 * the suggestions and the tracking model's log as key-value properties. An update runs from the
 * counter setter through row lookup, which makes the rows still lacking, to the emptying of rows
 * not counted this time, and ends in assigning a sorted copy under its key. The map by rule and
 * the list in making order share the same row objects and must grow together.
 */
#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/QNActivityLogViewModel.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quorin {

QNActivityLogViewModel::QNActivityLogViewModel(std::shared_ptr<ActivityTrackingModel> activityTrackingModel)
    : activityTrackingModel_(std::move(activityTrackingModel)) {}

const kv::PropertyTable& QNActivityLogViewModel::table() {
    using M = QNActivityLogViewModel;
    static const auto t =
        kv::PropertyTableBuilder<M>()
            .computed<std::shared_ptr<ActivityTrackingModel>>(kActivityTrackingModelKey, [](const M& m) { return m.activityTrackingModel_; })
            .computed<ActivityLogView>(kActivityLogKey, [](const M& m) { return m.activityTrackingModel_->activityLogView(); })
            .computed<Suggestions>(kSuggestionsLogKey, [](const M& m) { return m.suggestionsLog_; },
                                   [](M& m, Suggestions suggestions) { m.setSuggestionsLog(std::move(suggestions)); })
            .computed<CounterModels>(kSmartSelectionRuleCounterModelsKey, [](const M& m) { return m.smartSelectionRuleCounterModels_; })
            .dependent(kActivityLogKey, {std::string(kActivityTrackingModelKey) + "." + ActivityTrackingModel::kActivityLogKey})
            .build();
    return t;
}

void QNActivityLogViewModel::setSuggestionsLog(Suggestions suggestions) { assign(kSuggestionsLogKey, suggestionsLog_, std::move(suggestions)); }

void QNActivityLogViewModel::addSuggestions(const Suggestions& suggestions) {
    auto extended = suggestionsLog_;
    extended.insert(extended.end(), suggestions.begin(), suggestions.end());
    setSuggestionsLog(std::move(extended));
}

void QNActivityLogViewModel::setSmartSelectionRuleCounters(std::vector<SmartSelectionRuleCounter> counters) {
    smartSelectionRuleCounters_ = std::move(counters);
    updateSmartSelectionRuleCounters();
}

SmartSelectionRuleCounterModelPtr QNActivityLogViewModel::counterModelFor(const SmartSelectionRule& rule) {
    // Indexing inserts a null pointer for a rule not met before, and the reference lets the new
    // row be written straight into the map.
    auto& model = smartSelectionRuleCounterModelsByRule_[rule];
    if (!model) {
        model = std::make_shared<SmartSelectionRuleCounterModel>(rule);
        counterModelsInMakingOrder_.push_back(model);
    }
    return model;
}

void QNActivityLogViewModel::updateSmartSelectionRuleCounters() {
    std::unordered_set<SmartSelectionRule> seen;
    // When two counters carry the same rule, both reach one row and the later one stays.
    for (const auto& counter : smartSelectionRuleCounters_) {
        seen.insert(counter.rule);
        counterModelFor(counter.rule)->setCounter(counter);
    }
    // With rows for rules A and B and a counter for B alone, A's row is set to none here and B's
    // keeps what it just got.
    for (const auto& model : counterModelsInMakingOrder_) {
        if (!seen.count(model->rule())) model->setCounter(std::nullopt);
    }
    // Sorts a copy, since the stable sort breaks ties by making order and that order must survive
    // for the next update.
    auto sorted = counterModelsInMakingOrder_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return *a < *b; });
    assign(kSmartSelectionRuleCounterModelsKey, smartSelectionRuleCounterModels_, std::move(sorted));
}

}  // namespace quorin
