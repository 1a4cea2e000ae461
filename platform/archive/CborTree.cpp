#include "platform/archive/CborTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace quorin::archive {

// The start is kept in the padding after the kind and the boolean: parsed values are many, and a
// larger one costs every parse.
static_assert(sizeof(CborTree::Value) == 40);

namespace {

Error notCbor() { return archiveError(kMalformed, "Malformed archive: not valid CBOR or truncated"); }

// The tables of finished trees, kept per thread for the next parse: archives are parsed by the
// hundred thousand, and a fresh table of a few kilobytes each time costs more than reading the
// archive. Tables of large archives are freed instead of kept.
constexpr std::size_t kLargestSpareBytes = 64 * 1024;

template <typename T>
struct SpareTables {
    std::vector<std::vector<T>> tables;

    std::vector<T> take() {
        if (tables.empty()) return {};
        std::vector<T> table = std::move(tables.back());
        tables.pop_back();
        return table;
    }
    void give(std::vector<T>& table) {
        if (table.capacity() == 0 || table.capacity() * sizeof(T) > kLargestSpareBytes || tables.size() >= 8) return;
        table.clear();
        tables.push_back(std::move(table));
    }
};

template <typename T>
SpareTables<T>& spareTables() {
    thread_local SpareTables<T> spares;
    return spares;
}

// The three kinds of argument that follow an initial byte.
enum class Argument { value, indefinite, invalid };

}  // namespace

class CborTree::Parser {
public:
    // The stack of the open maps' entries comes from the spares too: one per parse was an
    // allocation for every stored value read.
    Parser(CborTree& tree, const Bytes& data, std::size_t maxDepth, std::span<const ParsedRun> runs)
        : tree_(tree), begin_(data.data()), next_(data.data()), end_(data.data() + data.size()), maxDepth_(maxDepth),
          runs_(runs), pending_(spareTables<Entry>().take()) {
        pending_.reserve(32);
    }
    ~Parser() { spareTables<Entry>().give(pending_); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    Result<void> parseDocument() {
        if (!parseValue()) return failure();
        if (next_ != end_) return notCbor();
        return {};
    }

private:
    Result<void> failure() const {
        if (tooDeep_) return archiveError(kTooDeep, "CBOR nests deeper than " + std::to_string(maxDepth_));
        return notCbor();
    }

    bool readByte(std::uint8_t& byte) {
        if (next_ == end_) return false;
        byte = *next_++;
        return true;
    }

    bool readBigEndian(std::size_t width, std::uint64_t& out) {
        if (static_cast<std::size_t>(end_ - next_) < width) return false;
        out = 0;
        for (std::size_t i = 0; i < width; ++i) out = (out << 8) | next_[i];
        next_ += width;
        return true;
    }

    Argument readArgument(std::uint8_t info, std::uint64_t& out) {
        if (info < 24) {
            out = info;
            return Argument::value;
        }
        if (info <= 27) return readBigEndian(std::size_t{1} << (info - 24), out) ? Argument::value : Argument::invalid;
        return info == 31 ? Argument::indefinite : Argument::invalid;
    }

    Index push(Value value) {
        value.start = start_;
        tree_.values_.push_back(value);
        return tree_.values_.size() - 1;
    }

    // A value with nothing inside: it ends where the next one begins.
    void pushLeaf(Value value) {
        value.start = start_;
        value.end = tree_.values_.size() + 1;
        tree_.values_.push_back(value);
    }

    bool parseValue() {
        const bool mayHoldRuns = std::exchange(nextMayHoldRuns_, false);
        start_ = static_cast<std::uint32_t>(next_ - begin_);
        std::uint8_t initial = 0;
        if (!readByte(initial)) return false;
        const std::uint8_t major = initial >> 5;
        const std::uint8_t info = initial & 0x1F;
        std::uint64_t argument = 0;
        if (major == 7) return parseSimple(info);
        const Argument shape = readArgument(info, argument);
        if (shape == Argument::invalid) return false;
        switch (major) {
            case 0:
            case 1: {
                if (shape == Argument::indefinite) return false;
                Value value;
                value.kind = major == 0 ? Kind::unsignedInteger : Kind::negativeInteger;
                value.number = argument;
                pushLeaf(value);
                return true;
            }
            case 2:
            case 3: {
                Value value;
                value.kind = major == 2 ? Kind::bytes : Kind::text;
                if (!readString(major, shape, argument, value)) return false;
                pushLeaf(value);
                return true;
            }
            case 4:
                return parseArray(shape, argument, mayHoldRuns);
            case 5:
                return parseMap(shape, argument);
            default:  // tags
                return false;
        }
    }

    bool parseSimple(std::uint8_t info) {
        Value value;
        switch (info) {
            case 20:
            case 21:
                value.kind = Kind::boolean;
                value.boolean = info == 21;
                break;
            case 22:
                value.kind = Kind::null;
                break;
            case 25: {
                std::uint64_t half = 0;
                if (!readBigEndian(2, half)) return false;
                value.kind = Kind::floating;
                value.number = std::bit_cast<std::uint64_t>(halfToDouble(static_cast<unsigned>(half)));
                break;
            }
            case 26: {
                std::uint64_t single = 0;
                if (!readBigEndian(4, single)) return false;
                value.kind = Kind::floating;
                value.number = std::bit_cast<std::uint64_t>(
                    static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(single))));
                break;
            }
            case 27:
                value.kind = Kind::floating;
                if (!readBigEndian(8, value.number)) return false;
                break;
            default:  // other simple values, and a break outside an indefinite container
                return false;
        }
        pushLeaf(value);
        return true;
    }

    static double halfToDouble(unsigned half) {
        const int exponent = static_cast<int>((half >> 10) & 0x1F);
        const unsigned mantissa = half & 0x3FF;
        double magnitude = 0;
        if (exponent == 0) {
            magnitude = std::ldexp(mantissa, -24);
        } else if (exponent == 31) {
            magnitude = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
        } else {
            magnitude = std::ldexp(mantissa + 1024, exponent - 25);
        }
        return (half & 0x8000) ? -magnitude : magnitude;
    }

    // A definite string points into the input; an indefinite one joins its chunks, each a definite
    // string of the same major type.
    bool readString(std::uint8_t major, Argument shape, std::uint64_t length, Value& value) {
        if (shape == Argument::value) {
            if (length > static_cast<std::uint64_t>(end_ - next_)) return false;
            value.data = next_;
            value.size = static_cast<std::size_t>(length);
            next_ += length;
            return true;
        }
        std::string joined;
        for (;;) {
            std::uint8_t initial = 0;
            if (!readByte(initial)) return false;
            if (initial == 0xFF) break;
            std::uint64_t chunkLength = 0;
            if ((initial >> 5) != major || readArgument(initial & 0x1F, chunkLength) != Argument::value) return false;
            if (chunkLength > static_cast<std::uint64_t>(end_ - next_)) return false;
            joined.append(reinterpret_cast<const char*>(next_), static_cast<std::size_t>(chunkLength));
            next_ += chunkLength;
        }
        const auto& kept = tree_.chunked_.emplace_front(std::move(joined));
        value.data = reinterpret_cast<const std::uint8_t*>(kept.data());
        value.size = kept.size();
        return true;
    }

    // A map key: a text. Keys are short and sent whole, and are read here without the general path.
    bool readKey(std::string_view& key) {
        std::uint8_t initial = 0;
        if (!readByte(initial)) return false;
        if ((initial >> 5) != 3) return false;
        const std::uint8_t info = initial & 0x1F;
        if (info < 24) {
            if (info > end_ - next_) return false;
            key = std::string_view(reinterpret_cast<const char*>(next_), info);
            next_ += info;
            return true;
        }
        std::uint64_t length = 0;
        const Argument shape = readArgument(info, length);
        Value text;
        if (shape == Argument::invalid || !readString(3, shape, length, text)) return false;
        key = std::string_view(reinterpret_cast<const char*>(text.data), text.size);
        return true;
    }

    bool enter() {
        if (++depth_ > maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }

    enum class Member { next, end, broken };
    // Whether a container has a next member: a definite one after `count` of them, an indefinite
    // one before its break.
    Member nextMember(Argument shape, std::uint64_t count, std::uint64_t read) {
        if (shape == Argument::value) return read < count ? Member::next : Member::end;
        if (next_ == end_) return Member::broken;
        if (*next_ != 0xFF) return Member::next;
        ++next_;
        return Member::end;
    }

    // `mayHoldRuns`: the array is the value of a key of the top map that runs were read under.
    bool parseArray(Argument shape, std::uint64_t count, bool mayHoldRuns) {
        if (!enter()) return false;
        Value value;
        value.kind = Kind::array;
        const Index index = push(value);
        const std::string_view key = runKey_;
        std::uint64_t read = 0;
        for (;;) {
            const Member member = nextMember(shape, count, read);
            if (member == Member::broken) return false;
            if (member == Member::end) break;
            if (mayHoldRuns) {
                const std::uint64_t room = shape == Argument::value ? count - read : std::numeric_limits<std::uint64_t>::max();
                if (const std::size_t copied = copyRunAt(key, read, room)) {
                    read += copied;
                    continue;
                }
            }
            if (!parseValue()) return false;
            ++read;
        }
        --depth_;
        tree_.values_[index].size = static_cast<std::size_t>(read);
        tree_.values_[index].end = tree_.values_.size();
        return true;
    }

    bool parseMap(Argument shape, std::uint64_t count) {
        if (!enter()) return false;
        Value value;
        value.kind = Kind::map;
        const Index index = push(value);
        const std::size_t base = pending_.size();
        std::uint64_t read = 0;
        for (;;) {
            const Member next = nextMember(shape, count, read);
            if (next == Member::broken) return false;
            if (next == Member::end) break;
            std::string_view key;
            if (!readKey(key)) return false;
            const Index member = tree_.values_.size();
            if (depth_ == 1 && hasRunsUnder(key)) {
                nextMayHoldRuns_ = true;
                runKey_ = key;
            }
            if (!parseValue()) return false;
            pending_.push_back(Entry{key, member});
            ++read;
        }
        --depth_;
        settleEntries(index, base);
        tree_.values_[index].end = tree_.values_.size();
        return true;
    }

    bool hasRunsUnder(std::string_view key) const {
        return std::any_of(runs_.begin(), runs_.end(), [key](const ParsedRun& run) { return run.arrayKey() == key; });
    }

    // How many elements a run gave from element `element` of the array under `key` on; 0 when
    // none did. A definite array has `room` elements left, and a run must fit in them.
    std::size_t copyRunAt(std::string_view key, std::uint64_t element, std::uint64_t room) {
        for (const ParsedRun& run : runs_) {
            if (run.firstElement() == element && run.elementCount() <= room && run.arrayKey() == key && copyRun(run)) {
                return run.elementCount();
            }
        }
        return 0;
    }

    // Appends the values of `run` as read from the next bytes, when those are the run's bytes and
    // the limit is the one it was read under (its array stands where the run's stood: under a key of
    // the top map, at the same depth).
    bool copyRun(const ParsedRun& run) {
        const auto& bytes = run.bytes_;
        if (run.maxDepth_ != maxDepth_ || bytes.size() > static_cast<std::size_t>(end_ - next_) ||
            std::memcmp(next_, bytes.data(), bytes.size()) != 0) {
            return false;
        }
        const auto start = static_cast<std::uint32_t>(next_ - begin_);
        const Index valueBase = tree_.values_.size();
        const std::size_t entryBase = tree_.entries_.size();
        const std::uint8_t* runBytes = bytes.data();
        // Copied whole, then moved to their places: one copy of the table instead of a push per value.
        tree_.values_.insert(tree_.values_.end(), run.values_.begin(), run.values_.end());
        for (auto value = tree_.values_.begin() + static_cast<std::ptrdiff_t>(valueBase); value != tree_.values_.end(); ++value) {
            value->start += start;
            value->end += valueBase;
            if (value->kind == Kind::map) value->number += entryBase;
            if (value->kind == Kind::text || value->kind == Kind::bytes) value->data = next_ + (value->data - runBytes);
        }
        tree_.entries_.insert(tree_.entries_.end(), run.entries_.begin(), run.entries_.end());
        const auto* keys = reinterpret_cast<const char*>(next_);
        const auto* runKeys = reinterpret_cast<const char*>(runBytes);
        for (auto entry = tree_.entries_.begin() + static_cast<std::ptrdiff_t>(entryBase); entry != tree_.entries_.end(); ++entry) {
            entry->key = std::string_view(keys + (entry->key.data() - runKeys), entry->key.size());
            entry->value += valueBase;
        }
        next_ += bytes.size();
        ++tree_.runsReused_;
        return true;
    }

    // Moves a finished map's entries from the pending stack to the tree, sorted, one per key.
    void settleEntries(Index map, std::size_t base) {
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(base);
        Value& value = tree_.values_[map];
        value.number = tree_.entries_.size();
        // Written maps come sorted with one entry per key, and are taken as they are; one comparison
        // of each neighbouring pair tells.
        if (std::adjacent_find(first, pending_.end(), [](const Entry& a, const Entry& b) { return keyOrder(a.key, b.key) >= 0; }) ==
            pending_.end()) {
            tree_.entries_.insert(tree_.entries_.end(), first, pending_.end());
        } else {
            // The stable sort keeps the order of entries with the same key: the last one sent wins.
            std::stable_sort(first, pending_.end(), [](const Entry& a, const Entry& b) { return keyOrder(a.key, b.key) < 0; });
            for (auto it = first; it != pending_.end(); ++it) {
                const bool laterHasSameKey = it + 1 != pending_.end() && (it + 1)->key == it->key;
                if (!laterHasSameKey) tree_.entries_.push_back(*it);
            }
        }
        value.size = tree_.entries_.size() - static_cast<std::size_t>(value.number);
        pending_.resize(base);
    }

    // The order of std::string_view's comparison (bytes as unsigned, then length), for the keys of
    // a map, a few bytes long and mostly told apart by their first: byte by byte in place, where
    // the library's comparison calls memcmp for every pair.
    static int keyOrder(std::string_view a, std::string_view b) {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[i]);
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }

    CborTree& tree_;
    const std::uint8_t* begin_;
    // Where the value being read starts; past 4 GiB it wraps, and the tree then gives no encodings.
    std::uint32_t start_ = 0;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
    std::span<const ParsedRun> runs_;
    // Set from a key of the top map that runs were read under to the start of its value.
    bool nextMayHoldRuns_ = false;
    std::string_view runKey_;
    std::vector<Entry> pending_;
};

CborTree::~CborTree() { recycle(); }

CborTree& CborTree::operator=(CborTree&& other) noexcept {
    recycle();
    values_ = std::move(other.values_);
    entries_ = std::move(other.entries_);
    runsReused_ = other.runsReused_;
    maxDepth_ = other.maxDepth_;
    input_ = other.input_;
    inputSize_ = other.inputSize_;
    chunked_ = std::move(other.chunked_);
    return *this;
}

void CborTree::recycle() {
    spareTables<Value>().give(values_);
    spareTables<Entry>().give(entries_);
}

Result<CborTree> CborTree::parse(const Bytes& data, std::size_t maxDepth, std::span<const ParsedRun> runs) {
    CborTree tree;
    tree.values_ = spareTables<Value>().take();
    tree.entries_ = spareTables<Entry>().take();
    // About one value per eight bytes, and about one map entry per twelve bytes, in the archives written here.
    tree.values_.reserve(data.size() / 8 + 4);
    tree.entries_.reserve(data.size() / 12 + 4);
    tree.input_ = data.data();
    tree.inputSize_ = data.size();
    tree.maxDepth_ = maxDepth;
    Parser parser(tree, data, maxDepth, runs);
    auto parsed = parser.parseDocument();
    if (!parsed.ok()) return parsed.error();
    return tree;
}

std::string_view CborTree::text(Index index) const {
    const Value& value = values_[index];
    return {reinterpret_cast<const char*>(value.data), value.size};
}

std::span<const std::uint8_t> CborTree::bytes(Index index) const {
    const Value& value = values_[index];
    return {value.data, value.size};
}

bool CborTree::isInteger(Index index) const {
    const Kind k = values_[index].kind;
    return k == Kind::unsignedInteger || k == Kind::negativeInteger;
}

std::int64_t CborTree::signedValue(Index index) const {
    const Value& value = values_[index];
    if (value.kind == Kind::negativeInteger) return static_cast<std::int64_t>(~value.number);
    return static_cast<std::int64_t>(value.number);
}

double CborTree::doubleValue(Index index) const {
    const Value& value = values_[index];
    switch (value.kind) {
        case Kind::unsignedInteger:
            return static_cast<double>(value.number);
        case Kind::negativeInteger:
            return static_cast<double>(signedValue(index));
        case Kind::floating:
            return std::bit_cast<double>(value.number);
        default:
            return 0;
    }
}

std::optional<std::span<const std::uint8_t>> CborTree::encodingOf(Index first, Index last) const {
    if (inputSize_ > std::numeric_limits<std::uint32_t>::max() || last < first) return std::nullopt;
    const Index after = values_[last].end;
    const std::size_t end = after < values_.size() ? values_[after].start : inputSize_;
    const std::size_t begin = values_[first].start;
    return std::span<const std::uint8_t>(input_ + begin, end - begin);
}

std::span<const CborTree::Entry> CborTree::entries(Index map) const {
    const Value& value = values_[map];
    return {entries_.data() + value.number, value.size};
}

namespace {

template <typename Word>
Word wordAt(const char* bytes) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Two keys of one length are equal. Keys are a few bytes to a few dozen long and many of one length
// begin alike ("dateOfCreation", "dateOfAccess"): compared a word at a time in place, the last word
// overlapping the one before it, where a call of memcmp cost more than the rest of the search.
bool sameKeyBytes(std::string_view a, std::string_view b) {
    const std::size_t size = a.size();
    const char* x = a.data();
    const char* y = b.data();
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            if (wordAt<std::uint64_t>(x + at) != wordAt<std::uint64_t>(y + at)) return false;
        }
        return wordAt<std::uint64_t>(x + size - 8) == wordAt<std::uint64_t>(y + size - 8);
    }
    if (size >= 4) {
        return wordAt<std::uint32_t>(x) == wordAt<std::uint32_t>(y) && wordAt<std::uint32_t>(x + size - 4) == wordAt<std::uint32_t>(y + size - 4);
    }
    for (std::size_t at = 0; at < size; ++at) {
        if (x[at] != y[at]) return false;
    }
    return true;
}

}  // namespace

std::optional<CborTree::Index> CborTree::find(Index map, std::string_view key) const {
    const auto all = entries(map);
    // The maps of an archive (objects, references, an object's keys) hold a few dozen entries at
    // most: comparing each key's length passes over most entries in a few instructions and compares
    // bytes only for keys of the length asked for, where the ordered search compares bytes at every
    // step. Keys are unique, so both find the same entry.
    constexpr std::size_t kLongestScanned = 32;
    if (all.size() <= kLongestScanned) {
        for (const Entry& entry : all) {
            if (entry.key.size() == key.size() && sameKeyBytes(entry.key, key)) return entry.value;
        }
        return std::nullopt;
    }
    const auto found = std::lower_bound(all.begin(), all.end(), key, [](const Entry& e, std::string_view k) { return e.key < k; });
    if (found == all.end() || found->key != key) return std::nullopt;
    return found->value;
}

}  // namespace quorin::archive
