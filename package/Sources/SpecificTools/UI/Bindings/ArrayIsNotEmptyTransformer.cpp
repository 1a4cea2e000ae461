/*
 * Answers true for an empty list and false for one with elements; a value without a list count
 * gives an empty result.
 */
#include "SpecificTools/UI/Bindings/ArrayIsNotEmptyTransformer.h"

namespace quorin {

std::shared_ptr<const ArrayIsNotEmptyTransformer> ArrayIsNotEmptyTransformer::make() {
    auto made = std::make_shared<const ArrayIsNotEmptyTransformer>();
    setValueTransformer(made, kName);
    return made;
}

kv::AnyValue ArrayIsNotEmptyTransformer::transformedValue(const kv::AnyValue& value) const {
    const auto count = value.listCount();
    if (!count) return {};
    return *count == 0;
}

}  // namespace quorin
