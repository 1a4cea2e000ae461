/*
 * Packs the sizes, links, identifier, type and bundle flag of a node into one block of bytes,
 * optionally followed by its path, and reads them back. The block carries a hash of the archived
 * node and a decoding stamp, and both must match before anything is returned. Writing goes from a
 * node through `of` to `storedWith`; reading goes through `holdingShapeOf`, which proves that the
 * lengths fit the block before `readStored` or `readStoredPath` takes bytes out of it. The offsets
 * are plain numbers repeated in writer and reader, so the two sides have to change together.
 */
#include "FileModel/Sources/CoreData/NodeCountingFacts.h"

#include <bit>

#include "FileModel/Sources/CoreData/LittleEndianWords.h"
#include "FileModel/Sources/Node/QNBaseNode.h"

namespace quorin {

namespace {

// The first stored byte tells the two layouts apart. The reader refuses other numbers, so a block
// whose bytes move needs a new number here, or old blocks would be read at the wrong offsets.
constexpr std::uint8_t kCountingFactsLayout = 1;
constexpr std::uint8_t kLayoutWithPath = 2;
constexpr std::size_t kPathLengthSize = 4;
constexpr std::uint8_t kBundleFlag = 1;
constexpr std::uint8_t kResourceIDFlag = 2;
// Four single bytes and six words of eight: 4 + 6 * 8 = 52. The identifier starts right here.
constexpr std::size_t kFixedSize = 52;
// The identifier's length is stored in one byte, which holds no more than 255.
constexpr std::size_t kLongestResourceID = 255;

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

std::uint64_t load64(const std::uint8_t* at) { return loadLittleEndian<std::uint64_t>(at); }

void store64(std::uint8_t* at, std::uint64_t word) { storeLittleEndian(at, word); }

// Where the path of stored facts lies; none for layout 1.
struct StoredPathPlace {
    // Counted from the start of the stored bytes, not from the end of the identifier.
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The checked shape of stored facts that hold for the archive and stamp: whether they are sound,
// and where their path lies.
struct StoredShape {
    std::size_t identifierSize = 0;
    // Empty for layout 1; for layout 2 it is set even when the path has length 0.
    std::optional<StoredPathPlace> path;
};

std::optional<StoredShape> holdingShapeOf(std::span<const std::uint8_t> stored, std::uint64_t archiveHash, std::uint64_t decodingStamp);

// One mixing step, used both for the lanes and for folding a single word into the hash. Unsigned
// arithmetic wraps at 64 bits, and the result depends on that.
std::uint64_t mixed(std::uint64_t lane, std::uint64_t word) { return std::rotl(lane + word * kPrime2, 31) * kPrime1; }

}  // namespace

// Takes 32 bytes at a time through four lanes, then whole words, then single bytes: 45 bytes make
// one block of 32, one word of 8 and 5 single bytes. Blocks already stored hold its results, so a
// change to a constant, a rotation or the order of steps makes them read as none. An empty archive
// skips the loops and still gets a fixed value from the final mix.
std::uint64_t hashOfArchive(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    std::uint64_t hash = kPrime5;
    if (bytes.size() >= 32) {
        std::uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
        for (; end - at >= 32; at += 32) {
            for (int lane = 0; lane < 4; ++lane) lanes[lane] = mixed(lanes[lane], load64(at + 8 * lane));
        }
        // The lanes are joined with different rotations, so that swapping the contents of two
        // lanes changes the result.
        hash = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) + std::rotl(lanes[3], 18);
        for (auto lane : lanes) hash = (hash ^ mixed(0, lane)) * kPrime1 + kPrime4;
    }
    // Adding the length lets archives that differ in size start the tail from different values.
    hash += bytes.size();
    for (; end - at >= 8; at += 8) hash = std::rotl(hash ^ mixed(0, load64(at)), 27) * kPrime1 + kPrime4;
    for (; at < end; ++at) hash = std::rotl(hash ^ (*at * kPrime5), 11) * kPrime1;
    // The final shifts and multiplications spread the last bytes read over the whole word.
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    return hash ^ (hash >> 32);
}

// The values are matched to the fields by position, so this order must follow the declaration. The
// first three are all 64-bit integers, and swapping two of them would still compile.
NodeCountingFacts NodeCountingFacts::of(const QNBaseNode& node) {
    return NodeCountingFacts{node.diskSize(),       node.exactSize(), node.numberOfHardlinks(),
                             node.fileResourceID(), node.type(),      node.attributes().hasBundle()};
}

std::optional<objectstore::Bytes> NodeCountingFacts::storedWith(std::span<const std::uint8_t> archivedNode, std::uint64_t decodingStamp,
                                                                std::optional<std::string_view> path) const {
    const std::size_t identifierSize = fileResourceID ? fileResourceID->size() : 0;
    // Checked before anything is written: cast to one byte, a length of 256 would be stored as 0.
    if (identifierSize > kLongestResourceID) return std::nullopt;
    // A path that is given but empty still takes its four length bytes, which keeps it apart from
    // no path at all.
    const std::size_t pathSize = path ? kPathLengthSize + path->size() : 0;
    // Sized exactly, because the reader refuses a block with bytes left over. An identifier of 8
    // bytes and a path of 10 give 52 + 8 + 4 + 10 = 74.
    objectstore::Bytes stored(kFixedSize + identifierSize + pathSize);
    stored[0] = path ? kLayoutWithPath : kCountingFactsLayout;
    stored[1] = static_cast<std::uint8_t>(static_cast<NodeType::Case>(type));
    // Presence has its own flag, so an identifier of length 0 reads back as present and empty, not
    // as none.
    stored[2] = static_cast<std::uint8_t>((hasBundle ? kBundleFlag : 0) | (fileResourceID ? kResourceIDFlag : 0));
    stored[3] = static_cast<std::uint8_t>(identifierSize);
    store64(&stored[4], archivedNode.size());
    store64(&stored[12], hashOfArchive(archivedNode));
    store64(&stored[20], decodingStamp);
    // The cast keeps the bits of a signed number, and the reader's cast back restores it, negative
    // values included.
    store64(&stored[28], static_cast<std::uint64_t>(diskSize));
    store64(&stored[36], static_cast<std::uint64_t>(exactSize));
    store64(&stored[44], static_cast<std::uint64_t>(numberOfHardlinks));
    if (fileResourceID) std::copy(fileResourceID->begin(), fileResourceID->end(), stored.begin() + kFixedSize);
    if (path) {
        auto* at = &stored[kFixedSize + identifierSize];
        storeLittleEndian(at, static_cast<std::uint32_t>(path->size()));
        std::copy(path->begin(), path->end(), at + kPathLengthSize);
    }
    return stored;
}

std::optional<NodeCountingFacts> NodeCountingFacts::readStored(std::span<const std::uint8_t> stored,
                                                               std::span<const std::uint8_t> archivedNode, std::uint64_t decodingStamp) {
    // Facts of other bytes describe another node: the length rules most out without hashing.
    if (stored.size() >= kFixedSize && load64(&stored[4]) != archivedNode.size()) return std::nullopt;
    // Blocks shorter than the fixed part arrive here too, and the shape check turns them away.
    return readStored(stored, hashOfArchive(archivedNode), decodingStamp);
}

namespace {

std::optional<StoredShape> holdingShapeOf(std::span<const std::uint8_t> stored, std::uint64_t archiveHash, std::uint64_t decodingStamp) {
    // The size is tested first, as the bytes after it may be read only once the fixed part is
    // known to be there. The type is bounded here because `readStored` casts it to a case without
    // looking again.
    if (stored.size() < kFixedSize || (stored[0] != kCountingFactsLayout && stored[0] != kLayoutWithPath) || stored[1] >= NodeType::kCount) {
        return std::nullopt;
    }
    const std::uint8_t flags = stored[2];
    StoredShape shape;
    shape.identifierSize = stored[3];
    // Unknown flag bits are refused, and so is a length without the identifier flag. The flag with
    // length 0 passes, as the writer can produce it.
    if ((flags & ~(kBundleFlag | kResourceIDFlag)) != 0 || (!(flags & kResourceIDFlag) && shape.identifierSize != 0)) return std::nullopt;
    const std::size_t factsEnd = kFixedSize + shape.identifierSize;
    if (stored[0] == kCountingFactsLayout) {
        if (stored.size() != factsEnd) return std::nullopt;
    } else {
        // The four length bytes must lie inside the block before they are loaded.
        if (stored.size() < factsEnd + kPathLengthSize) return std::nullopt;
        const std::size_t pathLength = loadLittleEndian<std::uint32_t>(&stored[factsEnd]);
        // The check above keeps this subtraction from going below zero. With 74 bytes and an
        // identifier of 8, the facts end at 60 and 74 - 60 - 4 leaves 10, which the stored path
        // length must equal.
        if (stored.size() - factsEnd - kPathLengthSize != pathLength) return std::nullopt;
        shape.path = StoredPathPlace{factsEnd + kPathLengthSize, pathLength};
    }
    if (load64(&stored[20]) != decodingStamp || load64(&stored[12]) != archiveHash) return std::nullopt;
    return shape;
}

}  // namespace

std::optional<NodeCountingFacts> NodeCountingFacts::readStored(std::span<const std::uint8_t> stored, std::uint64_t archiveHash,
                                                               std::uint64_t decodingStamp) {
    const auto shape = holdingShapeOf(stored, archiveHash, decodingStamp);
    if (!shape) return std::nullopt;
    const std::uint8_t flags = stored[2];
    NodeCountingFacts facts;
    facts.type = static_cast<NodeType::Case>(stored[1]);
    facts.hasBundle = (flags & kBundleFlag) != 0;
    facts.diskSize = static_cast<std::int64_t>(load64(&stored[28]));
    facts.exactSize = static_cast<std::int64_t>(load64(&stored[36]));
    facts.numberOfHardlinks = static_cast<std::int64_t>(load64(&stored[44]));
    if (flags & kResourceIDFlag) {
        // In range because the shape check has compared this size with the length of the block.
        facts.fileResourceID = archive::Bytes(stored.begin() + kFixedSize, stored.begin() + kFixedSize + shape->identifierSize);
    }
    return facts;
}

// An empty stored path gives an empty string, while facts without a path give none. The string is
// a copy, so it may outlive `stored`.
std::optional<std::string> NodeCountingFacts::readStoredPath(std::span<const std::uint8_t> stored, std::uint64_t archiveHash,
                                                             std::uint64_t decodingStamp) {
    const auto shape = holdingShapeOf(stored, archiveHash, decodingStamp);
    if (!shape || !shape->path) return std::nullopt;
    const auto* at = stored.data() + shape->path->offset;
    return std::string(reinterpret_cast<const char*>(at), shape->path->length);
}

}  // namespace quorin
