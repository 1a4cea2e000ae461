#pragma once
// The answer of a router's validation for one action, and the transformers that let bindings use it
// for enabled and hidden states. Bindings carry the answer as a number (its raw value).

#include <optional>

#include "platform/kv/ValueTransformer.h"

namespace quorin {

enum class RouterValidationResult : int { hidden = 0, disabled = 1, enabled = 2 };

std::optional<RouterValidationResult> routerValidationResultFromRawValue(long long rawValue);
bool isEnabled(RouterValidationResult result);
bool isHidden(RouterValidationResult result);
bool isHiddenInTouchBar(RouterValidationResult result);

// Forward: a number 0, 1 or 2 (or a RouterValidationResult) gives a bool; anything else, none.
class ValidationResultToStateValueTransformer : public kv::ValueTransformer {
public:
    kv::AnyValue transformedValue(const kv::AnyValue& value) const override;

protected:
    virtual bool state(RouterValidationResult result) const = 0;
};

class ValidationResultToEnabledStateValueTransformer final : public ValidationResultToStateValueTransformer {
public:
    static constexpr const char* kRuntimeName = "QNValidationResultToEnabledStateValueTransformer";

protected:
    bool state(RouterValidationResult result) const override { return isEnabled(result); }
};

class ValidationResultToHiddenStateValueTransformer final : public ValidationResultToStateValueTransformer {
public:
    static constexpr const char* kRuntimeName = "QNValidationResultToHiddenStateValueTransformer";

protected:
    bool state(RouterValidationResult result) const override { return isHidden(result); }
};

class QNValidationResultToHiddenInTouchBarStateValueTransformer final : public ValidationResultToStateValueTransformer {
public:
    static constexpr const char* kRuntimeName = "QNValidationResultToHiddenInTouchBarStateValueTransformer";

protected:
    bool state(RouterValidationResult result) const override { return isHiddenInTouchBar(result); }
};

}  // namespace quorin
