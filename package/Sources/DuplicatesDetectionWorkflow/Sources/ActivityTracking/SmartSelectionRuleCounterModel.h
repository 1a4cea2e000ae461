#pragma once
// One row of the activity log window's rule table (runtime name "SmartSelectionRuleCounterModel"):
// a smart-selection rule and the texts of its latest evidence counters, "missing" while the latest
// counters hold none for the rule. The texts follow every change of the counter at once.
//
// Rows are ordered by `name`, the rule's analytics identifier, compared byte by byte (case
// sensitive, not localised); the order compares names only.
// Main thread only. Key-value keys: "name" (derived), "plausibleValue", "mandatoryValue",
// "nodeTypesValue".

#include <memory>
#include <optional>
#include <string>

#include "FileModel/Sources/Preferences/SmartSelectionRule.h"
#include "FileServices/Sources/Suggestions/SmartSelectionRuleCounter.h"
#include "platform/kv/Object.h"

namespace quorin {

class SmartSelectionRuleCounterModel final : public kv::Object {
public:
    static constexpr const char* kRuntimeName = "SmartSelectionRuleCounterModel";
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kPlausibleValueKey = "plausibleValue";
    static constexpr const char* kMandatoryValueKey = "mandatoryValue";
    static constexpr const char* kNodeTypesValueKey = "nodeTypesValue";
    static constexpr const char* kMissingText = "missing";

    explicit SmartSelectionRuleCounterModel(SmartSelectionRule rule);

    const SmartSelectionRule& rule() const { return rule_; }
    const std::optional<SmartSelectionRuleCounter>& counter() const { return counter_; }
    // Sets the counter (none: the rule is missing from the latest counters) and recomputes the texts.
    void setCounter(std::optional<SmartSelectionRuleCounter> counter);

    std::string name() const { return rule_.analyticsIdentifier(); }
    const std::string& plausibleValue() const { return plausibleValue_; }
    const std::string& mandatoryValue() const { return mandatoryValue_; }
    const std::string& nodeTypesValue() const { return nodeTypesValue_; }

    friend bool operator<(const SmartSelectionRuleCounterModel& a, const SmartSelectionRuleCounterModel& b) { return a.name() < b.name(); }
    friend bool operator<=(const SmartSelectionRuleCounterModel& a, const SmartSelectionRuleCounterModel& b) { return !(b < a); }
    friend bool operator>(const SmartSelectionRuleCounterModel& a, const SmartSelectionRuleCounterModel& b) { return b < a; }
    friend bool operator>=(const SmartSelectionRuleCounterModel& a, const SmartSelectionRuleCounterModel& b) { return !(a < b); }

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

private:
    // Each text through its observable setter, in the order plausible, mandatory, node types.
    void updateValues();

    const SmartSelectionRule rule_;
    std::optional<SmartSelectionRuleCounter> counter_;
    std::string plausibleValue_ = kMissingText;
    std::string mandatoryValue_ = kMissingText;
    std::string nodeTypesValue_ = kMissingText;
};

using SmartSelectionRuleCounterModelPtr = std::shared_ptr<SmartSelectionRuleCounterModel>;

}  // namespace quorin
