#pragma once
// A smart-selection rule of the user's list (entity "SmartSelectionRule"): the rule is kept as its
// encoded data, with its enabled flag and its order. JSON form: that of its rule info.

#include <any>
#include <cstdint>

#include "FileModel/Sources/Preferences/SmartSelectionRuleInfo.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class QNSmartSelectionRule final : public objectstore::ManagedObject {
public:
    static constexpr const char* className = "QNSmartSelectionRule";

    bool isEnabled() const;
    void setIsEnabled(bool enabled) { setValue("isEnabled", enabled); }
    std::int64_t order() const;
    void setOrder(std::int64_t order) { setValue("order", order); }

    // The rule decoded from its data, with the stored flag. Data that does not decode (written by
    // something else than this class) is an error the callers skip the rule for.
    Result<SmartSelectionRuleInfoPtr> ruleInfo() const;
    Result<void> setRuleInfo(const SmartSelectionRuleInfo& info);

    std::any viewModel() const;
    void setViewModel(std::any viewModel) { setTransient("viewModel", std::move(viewModel)); }
};

}  // namespace quorin
