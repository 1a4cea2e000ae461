/*
 * Stores a smart rule as encoded data beside its enabled flag, and joins the two again into a rule
 * info when it is read.
 */
#include "PreferencesWorkflow/Sources/Items/QNSmartSelectionRule.h"

#include "PreferencesWorkflow/Sources/Items/ItemAttributes.h"

namespace quorin {

bool QNSmartSelectionRule::isEnabled() const { return items::boolAttribute(*this, "isEnabled", false); }
std::int64_t QNSmartSelectionRule::order() const { return items::integerAttribute(*this, "order"); }

// The flag comes from the object's attribute, so setIsEnabled takes effect without the data being
// encoded again. Absent data is passed to the decoder as empty bytes.
Result<SmartSelectionRuleInfoPtr> QNSmartSelectionRule::ruleInfo() const {
    const auto data = get<objectstore::Bytes>("privateData").value_or(objectstore::Bytes());
    auto rule = SmartSelectionRuleInfo::ruleFromData(data);
    if (!rule) return rule.error();
    return std::make_shared<SmartSelectionRuleInfo>(std::move(*rule), isEnabled());
}

Result<void> QNSmartSelectionRule::setRuleInfo(const SmartSelectionRuleInfo& info) {
    auto data = SmartSelectionRuleInfo::dataFromRule(info.backingObject());
    // Encoding comes before both setters, so a failure leaves the old data and flag in place.
    if (!data) return data.error();
    setValue("privateData", objectstore::Bytes(data->begin(), data->end()));
    setIsEnabled(info.isEnabled());
    return {};
}

std::any QNSmartSelectionRule::viewModel() const {
    const auto* slot = transient("viewModel");
    return slot ? *slot : std::any();
}

}  // namespace quorin
