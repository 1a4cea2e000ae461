/*
 * Keeps a rule's row in step with its latest counter: the counter is stored, then three texts are
 * rebuilt from it and each is assigned under its own key. The property table reads those stored
 * texts, but builds the name from the rule at each read.
 */
#include "DuplicatesDetectionWorkflow/Sources/ActivityTracking/SmartSelectionRuleCounterModel.h"

#include <utility>

namespace quorin {

SmartSelectionRuleCounterModel::SmartSelectionRuleCounterModel(SmartSelectionRule rule) : rule_(std::move(rule)) {}

const kv::PropertyTable& SmartSelectionRuleCounterModel::table() {
    using M = SmartSelectionRuleCounterModel;
    // The entries are given getters only; the texts change through setCounter.
    static const auto t = kv::PropertyTableBuilder<M>()
                              .computed<std::string>(kNameKey, [](const M& m) { return m.name(); })
                              .computed<std::string>(kPlausibleValueKey, [](const M& m) { return m.plausibleValue_; })
                              .computed<std::string>(kMandatoryValueKey, [](const M& m) { return m.mandatoryValue_; })
                              .computed<std::string>(kNodeTypesValueKey, [](const M& m) { return m.nodeTypesValue_; })
                              .build();
    return t;
}

void SmartSelectionRuleCounterModel::setCounter(std::optional<SmartSelectionRuleCounter> counter) {
    // Stored first, because updateValues reads the member and takes no argument.
    counter_ = std::move(counter);
    updateValues();
}

void SmartSelectionRuleCounterModel::updateValues() {
    // Calls `describe` only when a counter is held, so an empty optional is not dereferenced.
    const auto textOf = [this](auto describe) { return counter_ ? describe(*counter_) : std::string(kMissingText); };
    assign(kPlausibleValueKey, plausibleValue_, textOf([](const SmartSelectionRuleCounter& c) { return c.plausibleCounter.description(); }));
    assign(kMandatoryValueKey, mandatoryValue_, textOf([](const SmartSelectionRuleCounter& c) { return c.mandatoryCounter.description(); }));
    assign(kNodeTypesValueKey, nodeTypesValue_, textOf([](const SmartSelectionRuleCounter& c) { return c.nodeTypesCounter.description(); }));
}

}  // namespace quorin
