#pragma once
// A number for each distinct type identifier, and one copy of its text: a scan gives its many files
// few distinct identifiers, and each file's attributes keep one, as its two-byte number.
//
// Numbers are handed out in order of first use and never change or go away, so a number read once
// stays good, and its text in place, for the life of the table. Number kNone stands for no
// identifier. Past kCapacity numbers no number is given: the caller keeps the text itself. The
// table holds at most kCapacity texts: identifiers are named after kinds of files, of which a
// system knows a few thousand.
//
// Threads: safe from any thread. Numbering a text takes the table's mutex once (amortised
// O(length of the text)); reading a number's text takes no lock.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorin {

class TypeIdentifierTable {
public:
    using Number = std::uint16_t;
    static constexpr Number kNone = 0;
    // Numbers there are, kNone's included.
    static constexpr std::size_t kCapacity = std::size_t{1} << 16;

    // The process's table.
    static TypeIdentifierTable& shared();

    TypeIdentifierTable();
    ~TypeIdentifierTable();
    TypeIdentifierTable(const TypeIdentifierTable&) = delete;
    TypeIdentifierTable& operator=(const TypeIdentifierTable&) = delete;

    // The number of the text holding exactly these bytes (any bytes, not only UTF-8), given to it now
    // if it has none and there is room; none when the table is full without it.
    std::optional<Number> numberOf(std::string_view text);
    // The text of a number numberOf() gave; none for kNone.
    const std::optional<std::string>& text(Number number) const {
        return (*blocks_[number / kBlockSize].load(std::memory_order_acquire))[number % kBlockSize];
    }
    // Numbers given, kNone's included.
    std::size_t size() const { return count_.load(std::memory_order_acquire); }

private:
    // Texts are kept in blocks that never move, made as the numbers reach them, so a text stays
    // where it is while others are added.
    static constexpr std::size_t kBlockSize = 256;
    using Block = std::array<std::optional<std::string>, kBlockSize>;

    std::mutex mutex_;
    // Each key views the text in its block.
    std::unordered_map<std::string_view, Number> numbers_;
    std::array<std::atomic<Block*>, kCapacity / kBlockSize> blocks_{};
    // Numbers below it hold their text: written before the count that covers them is published.
    std::atomic<std::size_t> count_{1};
};

}  // namespace quorin
