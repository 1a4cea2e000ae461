/*
 * Ties three transformer names to functions that make the instances, so registering builds none of
 * them. Those functions go through make(), which also stores the new instance under the same name.
 */
#include "SpecificTools/UI/Bindings/BindingValueTransformers.h"

#include "SpecificTools/UI/Bindings/ArrayIsEmptyTransformer.h"
#include "SpecificTools/UI/Bindings/ArrayIsNotEmptyTransformer.h"
#include "SpecificTools/UI/Bindings/ExtensionNameValueTransformer.h"

namespace quorin {

void registerBindingValueTransformers() {
    kv::ValueTransformer::registerClass(ArrayIsNotEmptyTransformer::kName, [] { return ArrayIsNotEmptyTransformer::make(); });
    kv::ValueTransformer::registerClass(ArrayIsEmptyTransformer::kName, [] { return ArrayIsEmptyTransformer::make(); });
    kv::ValueTransformer::registerClass(ExtensionNameValueTransformer::kName, [] { return ExtensionNameValueTransformer::make(); });
}

}  // namespace quorin
