#pragma once
// What a scanned item is on disk. Only these three kinds become nodes: FIFOs, sockets and devices
// are never opened and get no attributes. The raw values are the stored ones.

#include <cstdint>
#include <optional>

namespace quorin {

enum class VNodeType : std::int32_t {
    regular = 1,
    directory = 2,
    symbolicLink = 5,
};

// The kind of a stored raw value; none for any other number.
std::optional<VNodeType> vnodeTypeFromRawValue(std::int64_t rawValue);

}  // namespace quorin
