#pragma once
// The base library's defaults lookup over the process's standard defaults store: each read asks
// the store that is standard at that moment, so replacing the store needs no new reader.

#include "base/Sources/TZDefaultsReader.h"

namespace quorin::app {

class StandardDefaultsReader final : public TZDefaultsReader {
public:
    // Booleans, integers, floating values and text as themselves; any other kind (and an integer
    // beyond 64-bit signed range) as TZOtherDefaultsValue.
    std::optional<TZDefaultsValue> objectForKey(const std::string& key) const override;
};

}  // namespace quorin::app
