#pragma once
// What the result counts read of a copy's node (its sizes, links, resource identifier, type and
// bundle flag), kept beside the archived node in the copy's "nodeFacts" so that counting a large
// store reads a few bytes per copy instead of decoding every node.
//
// The stored form is tied to the exact archive it was made with and to what decoding it read
// besides (the decoding stamp its coder gives: DuplicateNodeCoder.h): it records the archive's
// length, a 64-bit hash of it and the stamp, and reads back only against those very bytes under
// that stamp. Facts that meet other bytes (the node replaced by a path that did not write them, a
// store written before they existed, damaged facts) or another stamp (a context whose stand-ins
// would resolve otherwise) read as none, and the reader decodes the node instead.
//
// Layout, integers little-endian: [0] layout 1 or 2, [1] node type, [2] flags (1: bundle, 2:
// resource identifier present), [3] identifier length n, [4..12) archive length, [12..20) archive
// hash, [20..28) decoding stamp, [28..36) disk size, [36..44) exact size, [44..52) hard links,
// [52..52+n) identifier; layout 2 goes on with [52+n..56+n) path length p and [56+n..56+n+p) the
// node's path (its URL's path bytes), so a search of the results reads where a copy is without
// decoding its node. Reading costs one pass over the archive (the hash, under a cycle per byte) and
// no allocation beyond the identifier; the path is read only when asked for.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "FileModel/Sources/Node/NodeType.h"
#include "platform/archive/Archive.h"
#include "platform/objectstore/Value.h"

namespace quorin {

class QNBaseNode;

struct NodeCountingFacts {
    std::int64_t diskSize = 0;
    std::int64_t exactSize = 0;
    std::int64_t numberOfHardlinks = 1;
    std::optional<archive::Bytes> fileResourceID;
    NodeType type = NodeType::other;
    bool hasBundle = false;

    static NodeCountingFacts of(const QNBaseNode& node);

    // The identifier that makes copies one file: the resource identifier of a node with two or
    // more links, none otherwise.
    std::optional<archive::Bytes> hardLinkIdentity() const {
        return numberOfHardlinks >= 2 ? fileResourceID : std::nullopt;
    }

    // The stored form for the node archived as `archivedNode` under `decodingStamp`, with the
    // node's `path` when given (layout 2); none when the facts do not fit the layout (an identifier
    // longer than 255 bytes): the node is then decoded.
    std::optional<objectstore::Bytes> storedWith(std::span<const std::uint8_t> archivedNode, std::uint64_t decodingStamp,
                                                 std::optional<std::string_view> path = std::nullopt) const;
    // The facts `stored` holds when it was made with `archivedNode` under `decodingStamp`; none
    // otherwise.
    static std::optional<NodeCountingFacts> readStored(std::span<const std::uint8_t> stored,
                                                       std::span<const std::uint8_t> archivedNode, std::uint64_t decodingStamp);
    // The same for an archive known by its hash (hashOfArchive, which covers its length) alone:
    // for a reader that holds the hash its store made of the archive, and not the archive.
    static std::optional<NodeCountingFacts> readStored(std::span<const std::uint8_t> stored, std::uint64_t archiveHash,
                                                       std::uint64_t decodingStamp);
    // The node's path stored with facts that hold as readStored asks; none for facts stored
    // without one (layout 1) or that do not hold.
    static std::optional<std::string> readStoredPath(std::span<const std::uint8_t> stored, std::uint64_t archiveHash,
                                                     std::uint64_t decodingStamp);

    friend bool operator==(const NodeCountingFacts&, const NodeCountingFacts&) = default;
};

// A 64-bit hash of `bytes` (four independent lanes of eight bytes, then a final mix): fast enough
// to run on every stored archive when a store opens. Not a cryptographic digest.
std::uint64_t hashOfArchive(std::span<const std::uint8_t> bytes);

}  // namespace quorin
