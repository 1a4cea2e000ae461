#pragma once
// Reads one archive: bounded parsing of the bytes, then objects decoded on demand through the class
// registry, each at most once. Internal to the archive layer.

#include <string_view>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/archive/CborTree.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/Item.h"

namespace quorin::archive {

class ArchiveReader {
public:
    using Index = CborTree::Index;

    explicit ArchiveReader(const DecodeOptions& options);

    // `data` must outlive the reader: the parsed document points into it.
    Result<CodablePtr> read(const Bytes& data);
    // The same for bytes already parsed with parseBoundedCbor under this reader's limits.
    Result<CodablePtr> read(CborTree document);

    const CborTree& document() const { return document_; }
    Result<Item> itemOf(Index value, const AllowedClasses& allowed);
    // How a reference to an object still being decoded reads: a cycle error, or nullptr.
    enum class Containing { isCycle, readsAsNull };
    Result<CodablePtr> objectAt(Index reference, const AllowedClasses& allowed, Containing containing = Containing::isCycle);
    const std::any& context() const { return options_.context; }

private:
    struct Slot {
        std::string_view className;
        Index keys = 0;
        CodablePtr object;
        bool decoded = false;
        bool inProgress = false;
    };

    Result<CodablePtr> decodeObject(std::size_t index, const AllowedClasses& allowed, Containing containing);
    Result<void> checkEnvelope();
    bool isMapWithOnly(Index value, std::string_view key) const;
    Result<nlohmann::ordered_json> jsonOf(Index value) const;

    const DecodeOptions& options_;
    const ClassRegistry& registry_;
    CborTree document_;
    std::vector<Slot> slots_;
    std::size_t depth_ = 0;
};

// Parses CBOR with the size and nesting limits; never throws.
Result<CborTree> parseBoundedCbor(const Bytes& data, const Limits& limits);

}  // namespace quorin::archive
