/*
 * Answers true for a list with elements and false for an empty one; a value without a list count
 * gives an empty result.
 */
#include "SpecificTools/UI/Bindings/ArrayIsEmptyTransformer.h"

namespace quorin {

std::shared_ptr<const ArrayIsEmptyTransformer> ArrayIsEmptyTransformer::make() {
    auto made = std::make_shared<const ArrayIsEmptyTransformer>();
    setValueTransformer(made, kName);
    return made;
}

kv::AnyValue ArrayIsEmptyTransformer::transformedValue(const kv::AnyValue& value) const {
    const auto count = value.listCount();
    if (!count) return {};
    return *count != 0;
}

}  // namespace quorin
