#pragma once
// Turns a byte count into a flag for interface bindings: true exactly when the value is a number
// whose 64-bit integer value is 0. No reverse transformation.

#include <QVariant>

namespace quorin {

struct FileSizeIsZeroValueTransformer {
    static constexpr bool allowsReverseTransformation = false;
    static bool transformedValue(const QVariant& value);
};

}  // namespace quorin
