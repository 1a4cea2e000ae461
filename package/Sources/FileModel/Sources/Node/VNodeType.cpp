/*
 * Maps a stored number to a node kind by exact 64-bit match, so 4294967297 gives none instead of
 * being narrowed to 1, regular.
 */
#include "FileModel/Sources/Node/VNodeType.h"

namespace quorin {

std::optional<VNodeType> vnodeTypeFromRawValue(std::int64_t rawValue) {
    switch (rawValue) {
        case static_cast<std::int64_t>(VNodeType::regular): return VNodeType::regular;
        case static_cast<std::int64_t>(VNodeType::directory): return VNodeType::directory;
        case static_cast<std::int64_t>(VNodeType::symbolicLink): return VNodeType::symbolicLink;
        default: return std::nullopt;
    }
}

}  // namespace quorin
