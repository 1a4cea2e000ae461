/*
 * Registers one factory for each toolkit transformer class with the platform's transformer
 * registry, keyed by the name the class itself carries.
 */
#include "Tools/Sources/ToolsValueTransformers.h"

#include <memory>

#include "Tools/Sources/DateToJSONTransformer.h"
#include "Tools/Sources/RouterValidationResult.h"
#include "Tools/Sources/TZByteCountValueTransformer.h"
#include "Tools/Sources/TZGeometryValueTransformer.h"
#include "Tools/Sources/TZNilValueTransformer.h"

namespace quorin {

namespace {
// T has to offer a static kRuntimeName and a default constructor. The lambda captures nothing and
// makes a new const instance on each call, so a transformer that needs arguments cannot be
// registered this way.
template <typename T>
void add() {
    kv::ValueTransformer::registerClass(T::kRuntimeName, [] { return std::make_shared<const T>(); });
}
}  // namespace

void registerToolsValueTransformers() {
    add<TZByteCountValueTransformer>();
    add<PointValueTransformer>();
    add<SizeValueTransformer>();
    add<RectValueTransformer>();
    add<TZNilValueTransformer>();
    add<DateToJSONTransformer>();
    add<ValidationResultToEnabledStateValueTransformer>();
    add<ValidationResultToHiddenStateValueTransformer>();
    add<QNValidationResultToHiddenInTouchBarStateValueTransformer>();
}

}  // namespace quorin
