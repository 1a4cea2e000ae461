#pragma once
// NodePathKey: a node's path as a hash-table key that refers to the node's location instead of
// keeping a copy of the path's text. A location below a folder keeps only a link to the folder and
// its own name, so an index by path would otherwise hold the one full copy of every path, thousands
// of bytes for a deep file. The hash is the path's, taken once without allocating; equality compares
// the paths only when the hashes meet, without putting them together (the same location object is
// equal at once).
//
// The key does not own the location: whoever keeps the key keeps the location alive for as long
// (an index keeps it beside the node the location belongs to, and so saves a counted pointer in
// every entry).
//
// The hash and equality below are transparent: a table of these keys is also searched with a
// path's text (std::string or std::string_view), which hashes the same way.

#include <cassert>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "FileModel/Sources/Node/NodeLocation.h"

namespace quorin {

class NodePathKey {
public:
    explicit NodePathKey(const NodeLocation& location) : location_(&location), hash_(location.pathHash()) {}
    // The key of `location` with its path's hash, `location.pathHash()`, taken before: work posted to
    // another thread keeps the hash beside the node that keeps the location, and no key.
    NodePathKey(const NodeLocation& location, std::size_t pathHash) : location_(&location), hash_(pathHash) {
        assert(pathHash == location.pathHash());
    }

    std::string path() const { return location_->path(); }
    std::size_t hash() const { return hash_; }

    friend bool operator==(const NodePathKey& a, const NodePathKey& b) {
        return a.location_ == b.location_ || (a.hash_ == b.hash_ && a.location_->pathEquals(b.path()));
    }
    friend bool operator==(const NodePathKey& key, std::string_view path) {
        return key.hash_ == std::hash<std::string_view>()(path) && key.location_->pathEquals(path);
    }

private:
    const NodeLocation* location_;
    std::size_t hash_;
};

struct NodePathKeyHash {
    using is_transparent = void;
    std::size_t operator()(const NodePathKey& key) const noexcept { return key.hash(); }
    std::size_t operator()(std::string_view path) const noexcept { return std::hash<std::string_view>()(path); }
};

struct NodePathKeyEqual {
    using is_transparent = void;
    bool operator()(const NodePathKey& a, const NodePathKey& b) const { return a == b; }
    bool operator()(const NodePathKey& key, std::string_view path) const { return key == path; }
    bool operator()(std::string_view path, const NodePathKey& key) const { return key == path; }
};

}  // namespace quorin
