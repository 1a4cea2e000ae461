/*
 * Gathers the context's scan locations and the store's library nodes, then either returns the kept
 * stamp or hashes a byte description of both lists. The description is built in a fixed order,
 * locations before nodes, and the hash depends on that order.
 */
#include "FileServices/Sources/ResultsStore/NodeDecodingStamp.h"

#include <optional>
#include <string>

#include "FileModel/Sources/CoreData/NodeCountingFacts.h"
#include "FileServices/Sources/ResultsStore/RawDataStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ScanLocationSubstitution.h"

namespace quorin {

namespace {

// Appends a present value's length and bytes, or a mark for an absent one, so that no two lists
// of values describe alike.
void describe(objectstore::Bytes& described, const std::optional<std::string>& value) {
    if (!value) {
        described.push_back(0);
        return;
    }
    // The text "ab" becomes the byte 1, eight length bytes with the lowest first (2, then seven
    // zeros), and two letters. An empty text still takes nine bytes, so it differs from an absent
    // value's single 0.
    described.push_back(1);
    const std::uint64_t length = value->size();
    for (int shift = 0; shift < 64; shift += 8) described.push_back(static_cast<std::uint8_t>(length >> shift));
    described.insert(described.end(), value->begin(), value->end());
}

}  // namespace

std::uint64_t NodeDecodingStamp::of(RawDataStorage& storage) {
    std::vector<ScanLocationPtr> locations;
    if (auto context = storage.managedObjectContext()) locations = ResultsStoreContext(*context).scanLocations();
    std::vector<archive::CodablePtr> libraryNodes;
    // Stops at the first index without a record, so library nodes must be numbered from 0 without
    // gaps.
    for (std::int64_t index = 0; storage.rawData(index, RawDataKind::MediaLibraryNode); ++index) {
        libraryNodes.push_back(storage.model(index, RawDataKind::MediaLibraryNode));
    }
    // Without made_, a first call with both lists empty would match the empty members and return
    // the initial 0.
    if (made_ && locations == locations_ && libraryNodes == libraryNodes_) return stamp_;

    objectstore::Bytes described;
    // The count marks where locations end: one location "a" with no nodes must not describe like
    // no locations and one node "a".
    describe(described, std::to_string(locations.size()));
    for (const auto& location : locations) {
        describe(described, location ? std::optional<std::string>(ScanLocationSubstitution::checkValueOf(*location)) : std::nullopt);
    }
    for (const auto& node : libraryNodes) {
        describe(described, node ? substitutionCheckValueOf(RawDataKind::MediaLibraryNode, *node) : std::nullopt);
    }
    stamp_ = hashOfArchive(described);
    locations_ = std::move(locations);
    libraryNodes_ = std::move(libraryNodes);
    made_ = true;
    return stamp_;
}

}  // namespace quorin
