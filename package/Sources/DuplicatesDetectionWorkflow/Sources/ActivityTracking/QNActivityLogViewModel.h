#pragma once
// What the activity log window inspects of one workflow's learning of smart-selection rules
// (runtime name "QNActivityLogViewModel"): the tracking model's log of selection changes, the
// suggestions made in the session, and one counter row per rule ever counted.
//
// Rows are never removed: a rule that drops out of the latest counters keeps its row, with
// "missing" texts, and fills the same row again when it comes back. There is one row per rule
// value (rules with a text differ by their text). Each counter update reassigns the sorted rows
// with one notice, whether or not anything changed.
//
// Main thread only. Key-value keys: "activityTrackingModel", "activityLog" (derived, following
// "activityTrackingModel.activityLog"), "suggestionsLog", "smartSelectionRuleCounterModels".

#include <memory>
#include <unordered_map>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/SmartSelectionRuleCounterModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/SmartSelectionRuleSuggestion.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ActivityTrackingModel.h"

namespace quorin {

class QNActivityLogViewModel final : public kv::Object {
public:
    static constexpr const char* kRuntimeName = "QNActivityLogViewModel";
    static constexpr const char* kActivityTrackingModelKey = "activityTrackingModel";
    static constexpr const char* kActivityLogKey = "activityLog";
    static constexpr const char* kSuggestionsLogKey = "suggestionsLog";
    static constexpr const char* kSmartSelectionRuleCounterModelsKey = "smartSelectionRuleCounterModels";

    using Suggestions = std::vector<std::shared_ptr<SmartSelectionRuleSuggestion>>;
    using CounterModels = std::vector<SmartSelectionRuleCounterModelPtr>;

    explicit QNActivityLogViewModel(std::shared_ptr<ActivityTrackingModel> activityTrackingModel);

    const std::shared_ptr<ActivityTrackingModel>& activityTrackingModel() const { return activityTrackingModel_; }
    // The tracking model's log as it is now; nothing is kept here.
    const ActivityLog& activityLog() const { return activityTrackingModel_->activityLog(); }

    const Suggestions& suggestionsLog() const { return suggestionsLog_; }
    void setSuggestionsLog(Suggestions suggestions);
    // Appends in order and writes the log back: one notice, also for no suggestions.
    void addSuggestions(const Suggestions& suggestions);

    const std::vector<SmartSelectionRuleCounter>& smartSelectionRuleCounters() const { return smartSelectionRuleCounters_; }
    // Replaces the counters and updates the rows at once.
    void setSmartSelectionRuleCounters(std::vector<SmartSelectionRuleCounter> counters);

    // Sorted by name; equal names in the order their rows were made.
    const CounterModels& smartSelectionRuleCounterModels() const { return smartSelectionRuleCounterModels_; }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    void updateSmartSelectionRuleCounters();
    SmartSelectionRuleCounterModelPtr counterModelFor(const SmartSelectionRule& rule);

    const std::shared_ptr<ActivityTrackingModel> activityTrackingModel_;
    Suggestions suggestionsLog_;
    std::vector<SmartSelectionRuleCounter> smartSelectionRuleCounters_;
    // Every row ever made, by rule and in the order made.
    std::unordered_map<SmartSelectionRule, SmartSelectionRuleCounterModelPtr> smartSelectionRuleCounterModelsByRule_;
    CounterModels counterModelsInMakingOrder_;
    CounterModels smartSelectionRuleCounterModels_;
};

}  // namespace quorin
