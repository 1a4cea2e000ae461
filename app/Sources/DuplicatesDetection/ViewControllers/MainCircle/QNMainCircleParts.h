#pragma once
// What the main circle's layers share.

#include <string>
#include <vector>

namespace quorin {

// The geometry the circle's layers set themselves and never animate by setAnimated.
inline const std::vector<std::string>& mainCircleFixedGeometryKeys() {
    static const std::vector<std::string> keys{"frame", "bounds", "position", "transform"};
    return keys;
}

}  // namespace quorin
