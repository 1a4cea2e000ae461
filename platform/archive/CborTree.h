#pragma once
// CborTree: a CBOR document read into one flat table of values, for the archive reader. Texts and
// byte strings point into the input bytes, which must outlive the tree; only texts and byte strings
// sent in chunks are copied. Each map's entries are kept sorted by key with one entry per key (the
// last one sent wins), so lookups, key lists and iteration need no map of strings. Each value also
// records where its encoding starts, so that a run of values can be compared as the bytes it was read
// from.
//
// What it reads is what the archive format admits, as the earlier reader did: integers, floats (half,
// single, double), texts, byte strings, arrays and maps (also of indefinite length), true, false and
// null. Tags, other simple values, map keys that are not texts, bytes after the top value, truncated
// input and containers nested deeper than the limit are errors; parsing never throws.
//
// Documents written alike (the notes of one clean) repeat long runs of the same bytes. A run of the
// elements of an array under a key of the top map, as one parse read it (ParsedRun), stands in for
// reading the same bytes again at the same place of that array: its values are copied, not parsed.
// What is read from the same bytes at the same depth under the same limit is the same, so a tree
// made with runs equals the tree made without them, whatever the runs hold.

#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/archive/Archive.h"

namespace quorin::archive {

class CborTree {
public:
    using Index = std::size_t;
    enum class Kind : std::uint8_t { null, boolean, unsignedInteger, negativeInteger, floating, text, bytes, array, map };

    struct Value {
        Kind kind = Kind::null;
        bool boolean = false;
        // Where the value's encoding starts in the input (in the space the two fields above leave
        // before the next 8-byte field; documents past 4 GiB record none: see encodingOf).
        std::uint32_t start = 0;
        // unsignedInteger: the number; negativeInteger: n of -1-n; floating: the double's bits; map:
        // the index of its first entry.
        std::uint64_t number = 0;
        const std::uint8_t* data = nullptr;  // text and bytes
        std::size_t size = 0;                // text and bytes: length; array: elements; map: entries
        Index end = 0;                       // the index after this value and everything inside it
    };
    struct Entry {
        std::string_view key;
        Index value;
    };

    class Parser;
    // Elements of the array under `arrayKey` of a top map, from the one at `firstElement` on, as
    // read from `bytes` under a depth limit of `maxDepth`. Texts and keys point into its own bytes,
    // which stay where they are when the run is moved; it is not copied.
    class ParsedRun {
    public:
        ParsedRun(ParsedRun&&) noexcept = default;
        ParsedRun& operator=(ParsedRun&&) noexcept = default;

        const std::string& arrayKey() const { return arrayKey_; }
        std::size_t firstElement() const { return firstElement_; }
        std::size_t elementCount() const { return elementCount_; }

    private:
        friend class CborTree;
        friend class CborTree::Parser;
        ParsedRun() = default;

        std::string arrayKey_;
        std::size_t firstElement_ = 0;
        std::size_t elementCount_ = 0;
        std::size_t maxDepth_ = 0;
        std::vector<std::uint8_t> bytes_;
        // Values with their ends and first entries counted from the run's first value, and their
        // starts from the run's first byte; entries with their values counted the same way.
        std::vector<Value> values_;
        std::vector<Entry> entries_;
    };

    // Reads `data`; containers may nest `maxDepth` deep. Errors: kMalformed, kTooDeep. A run whose
    // bytes stand at its place is copied instead of read; the result is the same.
    static Result<CborTree> parse(const Bytes& data, std::size_t maxDepth, std::span<const ParsedRun> runs = {});

    CborTree() = default;
    CborTree(CborTree&&) noexcept = default;
    CborTree& operator=(CborTree&&) noexcept;
    ~CborTree();

    static constexpr Index root() { return 0; }
    const Value& at(Index index) const { return values_[index]; }
    Kind kind(Index index) const { return values_[index].kind; }

    std::string_view text(Index index) const;
    std::span<const std::uint8_t> bytes(Index index) const;
    bool isInteger(Index index) const;
    // A negative integer as the earlier reader gave it: -1-n in 64-bit two's complement.
    std::int64_t signedValue(Index index) const;
    double doubleValue(Index index) const;  // any number

    // The entries of a map, sorted by key, one per key.
    std::span<const Entry> entries(Index map) const;
    std::optional<Index> find(Index map, std::string_view key) const;
    // The elements of an array: first at index + 1, each next one at the end of the one before.
    Index firstElement(Index array) const { return array + 1; }
    Index nextElement(Index element) const { return values_[element].end; }

    // The input bytes from the start of `first` to where the value that follows `last` and
    // everything inside it starts (the document's end when none does): `first` to `last` whole,
    // with what lies between them and after `last` (map keys, a container's end). Equal bytes at
    // equal places of two documents read as equal values. None for a document of 4 GiB or more, or
    // when `last` comes before `first`. O(1).
    std::optional<std::span<const std::uint8_t>> encodingOf(Index first, Index last) const;

    // Elements `first` to `last` of the array under `arrayKey` of the top map, as a run for later
    // parses under the depth limit this one was read under. None when there is no such array or
    // elements, a text or key inside them was sent in chunks, or the document is 4 GiB or more.
    // O(size of the run).
    std::optional<ParsedRun> runOf(std::string_view arrayKey, std::size_t first, std::size_t last) const;
    // How many runs this tree was made with.
    std::size_t runsReused() const { return runsReused_; }

private:
    // Hands the tables' storage back to this thread's spares for the next parse.
    void recycle();

    // Where the encoding of `value` and everything inside it ends; none for one sent in chunks.
    std::optional<std::size_t> encodingEnd(Index value) const;

    std::vector<Value> values_;
    std::vector<Entry> entries_;
    std::size_t runsReused_ = 0;
    std::size_t maxDepth_ = 0;
    const std::uint8_t* input_ = nullptr;
    std::size_t inputSize_ = 0;
    // Texts and byte strings sent in chunks, joined. A list: each stays where it is, and an empty
    // one allocates nothing, where a deque allocates when made and again when moved from, and
    // trees are made and moved by the hundred thousand with hardly ever a chunked string.
    std::forward_list<std::string> chunked_;
};

}  // namespace quorin::archive
