#pragma once
// Reads one archive: bounded parsing of the bytes, then objects decoded on demand through the class
// registry, each at most once. Internal to the archive layer.

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/archive/Archive.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Item.h"

namespace quorin::archive {

class ArchiveReader {
public:
    explicit ArchiveReader(const DecodeOptions& options);

    Result<CodablePtr> read(const Bytes& data);

    Result<Item> itemOf(const nlohmann::json& value, const AllowedClasses& allowed);
    // How a reference to an object still being decoded reads: a cycle error, or nullptr.
    enum class Containing { isCycle, readsAsNull };
    Result<CodablePtr> objectAt(const nlohmann::json& reference, const AllowedClasses& allowed,
                                Containing containing = Containing::isCycle);
    const std::any& context() const { return options_.context; }

private:
    struct Slot {
        CodablePtr object;
        bool decoded = false;
        bool inProgress = false;
    };

    Result<CodablePtr> decodeObject(std::size_t index, const AllowedClasses& allowed, Containing containing);
    Result<void> checkEnvelope();

    const DecodeOptions& options_;
    const ClassRegistry& registry_;
    nlohmann::json document_;
    std::vector<Slot> slots_;
    std::size_t depth_ = 0;
};

// Parses CBOR with the size and nesting limits; never throws.
Result<nlohmann::json> parseBoundedCbor(const Bytes& data, const Limits& limits);

}  // namespace quorin::archive
