#pragma once
// The stamp of what decoding a stored node reads of its context besides the node's bytes: the
// objects a node's stand-ins can name (RawDataStorage.h), which are the context's scan locations
// and the store's media-library folder nodes, each by position, present or not, with its check
// value. A stand-in resolves exactly when the object at its position has its check value, so two
// states of a context with one stamp decode the same bytes alike, and facts stored beside a node
// under that stamp (NodeCountingFacts.h) answer as the decoded node would.
//
// Kept with the objects it was worked out from: while the same objects stand at the same positions
// it answers without reading a check value (objects are immutable); otherwise it is worked out
// again, O(objects). Used on the storage's queue, like the storage.

#include <cstdint>
#include <vector>

#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "platform/archive/Archive.h"

namespace quorin {

class RawDataStorage;

class NodeDecodingStamp {
public:
    std::uint64_t of(RawDataStorage& storage);

private:
    // The objects the stamp was worked out from, held so that none of them is freed and another
    // object takes its address.
    std::vector<ScanLocationPtr> locations_;
    std::vector<archive::CodablePtr> libraryNodes_;
    std::uint64_t stamp_ = 0;
    bool made_ = false;
};

}  // namespace quorin
