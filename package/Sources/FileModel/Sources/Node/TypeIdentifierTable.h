#pragma once
// One immutable copy of each distinct type identifier, shared by all that hold it: a scan gives its
// many files few distinct identifiers, and each file's attributes keep one.
//
// Held weakly: an identifier nobody holds any more is forgotten. Expired entries are dropped when
// the table has doubled since it last dropped them, so it stays within twice the identifiers in use
// (at least kSweepFloor entries). Interning is amortised O(length of the text).
//
// Threads: safe from any thread; each call takes the table's mutex once.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorin {

// The interned text in the form attributes answer it; never null.
using InternedTypeIdentifier = std::shared_ptr<const std::optional<std::string>>;

class TypeIdentifierTable {
public:
    static constexpr std::size_t kSweepFloor = 64;

    // The process's table.
    static TypeIdentifierTable& shared();

    // The one live copy holding exactly these bytes (any bytes, not only UTF-8).
    InternedTypeIdentifier intern(std::string_view text);
    // Entries held, live or not yet dropped.
    std::size_t size() const;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    void dropExpired();

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::weak_ptr<const std::optional<std::string>>, TextHash, std::equal_to<>> entries_;
    std::size_t sweepAt_ = kSweepFloor;
};

}  // namespace quorin
