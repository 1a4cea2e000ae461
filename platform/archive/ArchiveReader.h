#pragma once
// Reads one archive: bounded parsing of the bytes, then objects decoded on demand through the class
// registry, each at most once. Internal to the archive layer.

#include <optional>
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
    const ClassRegistry& registry() const { return registry_; }

    // The object `reference` points to, for a caller that reads its keys in place of its class's
    // decoder: its slot when decoding it would run that decoder on those keys and hand the result on
    // unchanged (a well-formed reference to an object of class `className`, allowed here, not being
    // decoded, within the depth limit, not handed to a substitution hook). nullopt otherwise.
    std::optional<std::size_t> slotReadableInPlace(Index reference, std::string_view className, const AllowedClasses& allowed) const;
    // Marks the slot as being decoded (for the depth limit and cycles) and gives its keys; every
    // begin is followed by an end.
    Index beginInPlace(std::size_t slot);
    void endInPlace(std::size_t slot);
    // The class name the slot's object is stored with, in the document.
    std::string_view classNameAt(std::size_t slot) const { return slots_[slot].className; }

private:
    struct Slot {
        std::string_view className;
        Index keys = 0;
        CodablePtr object;
        bool decoded = false;
        bool inProgress = false;
    };

    Result<CodablePtr> decodeObject(std::size_t index, const AllowedClasses& allowed, Containing containing);
    // Whether objects of the class go through the substitution hook.
    bool substitutes(std::string_view className) const;
    // The archive's top value, once the envelope and every object entry are of the right shape.
    Result<Index> checkEnvelope();
    bool isMapWithOnly(Index value, std::string_view key) const;
    Result<nlohmann::ordered_json> jsonOf(Index value) const;

    const DecodeOptions& options_;
    const ClassRegistry& registry_;
    CborTree document_;
    std::vector<Slot> slots_;
    std::size_t depth_ = 0;
};

// Parses CBOR with the size and nesting limits; never throws.
Result<CborTree> parseBoundedCbor(const Bytes& data, const Limits& limits, std::span<const CborTree::ParsedRun> runs = {});

}  // namespace quorin::archive
