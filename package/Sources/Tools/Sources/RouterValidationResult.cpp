/*
 * Turns a validation answer, held as the enum or as its raw number, into the bool a binding needs.
 * The base transformer unpacks the value and each subclass's state() picks the predicate.
 */
#include "Tools/Sources/RouterValidationResult.h"

namespace quorin {

std::optional<RouterValidationResult> routerValidationResultFromRawValue(long long rawValue) {
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<RouterValidationResult>(rawValue);
}

bool isEnabled(RouterValidationResult result) { return result == RouterValidationResult::enabled; }
bool isHidden(RouterValidationResult result) { return result == RouterValidationResult::hidden; }
// Disabled counts as hidden here, unlike in isHidden: raw value 1 gives true here and false there.
bool isHiddenInTouchBar(RouterValidationResult result) { return result != RouterValidationResult::enabled; }

kv::AnyValue ValidationResultToStateValueTransformer::transformedValue(const kv::AnyValue& value) const {
    std::optional<RouterValidationResult> result;
    if (const auto* direct = value.get<RouterValidationResult>()) {
        result = *direct;
    } else if (auto number = value.as<long long>()) {
        result = routerValidationResultFromRawValue(*number);
    }
    // An unreadable value, such as the number 3, gives none rather than false.
    if (!result) return {};
    return state(*result);
}

}  // namespace quorin
