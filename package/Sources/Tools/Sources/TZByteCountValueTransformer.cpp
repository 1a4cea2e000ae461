/*
 * Turns a value readable as a signed 64-bit integer into file-style size text; others give none.
 */
#include "Tools/Sources/TZByteCountValueTransformer.h"

#include "Tools/Sources/ByteCountText.h"

namespace quorin {

kv::AnyValue TZByteCountValueTransformer::transformedValue(const kv::AnyValue& value) const {
    auto count = value.as<std::int64_t>();
    if (!count) return {};
    return fileStyleByteCountText(*count);
}

}  // namespace quorin
