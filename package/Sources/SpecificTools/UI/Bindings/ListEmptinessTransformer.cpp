/*
 * Compares the list's count with zero and picks the configured answer or its opposite.
 */
#include "SpecificTools/UI/Bindings/ListEmptinessTransformer.h"

namespace quorin {

kv::AnyValue ListEmptinessTransformer::transformedValue(const kv::AnyValue& value) const {
    const auto count = value.listCount();
    if (!count) return {};
    return *count == 0 ? answerWhenEmpty_ : !answerWhenEmpty_;
}

}  // namespace quorin
