/*
 * Checks the type first, because toLongLong also gives 0 for values it cannot convert.
 */
#include "SpecificTools/Sources/FileSizeIsZeroValueTransformer.h"

#include "Tools/Sources/VariantNumber.h"

namespace quorin {

bool FileSizeIsZeroValueTransformer::transformedValue(const QVariant& value) {
    return isNumber(value) && value.toLongLong() == 0;
}

}  // namespace quorin
