/*
 * Walks the top-level box headers of a file until it meets 'meta', loads that one box into memory
 * and does the remaining work on views into that buffer. childBoxes splits a payload into Box
 * entries, first for 'meta', then for 'iprp' and 'ipco' inside it. The primary item's id selects
 * its property indices, and the rotations and mirrors among those are folded, in file order, into
 * one Transform. That matrix is then looked up in the table of eight EXIF orientations. The Box
 * entries point into the loaded buffer, so it has to outlive them.
 */
#include "platform/image/HeifTransforms.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

namespace quorin::image {
namespace {

// Bounds the one allocation whose size comes from the file; a larger 'meta' box gives no
// orientation.
constexpr std::int64_t kMaxMetaBytes = 16 << 20;

// A view of boxes inside a buffer; every read is bounds-checked.
struct BoxReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;

    // Subtracting instead of adding keeps a huge count from wrapping round; this relies on
    // position never passing size.
    bool has(std::size_t count) const { return count <= size - position; }
    // Big-endian, at most 4 bytes. It does not check the range itself, so a has() covering the
    // bytes must come first.
    std::uint32_t read(int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = (value << 8) | data[position++];
        return value;
    }
};

// Type and payload point into the parsed buffer and own nothing; length leaves out the box header.
struct Box {
    std::string_view type;
    const std::uint8_t* payload = nullptr;
    std::size_t length = 0;
};

// The boxes directly inside [data, data + size); stops at the first malformed header.
std::vector<Box> childBoxes(const std::uint8_t* data, std::size_t size) {
    std::vector<Box> boxes;
    BoxReader reader{data, size};
    // A tail shorter than a minimal 8-byte header ends the walk quietly.
    while (reader.has(8)) {
        const std::size_t start = reader.position;
        std::uint64_t boxSize = reader.read(4);
        const std::string_view type(reinterpret_cast<const char*>(data + reader.position), 4);
        reader.position += 4;
        // Size 1 announces a 64-bit size after the type, which makes the header 16 bytes long.
        if (boxSize == 1) {
            if (!reader.has(8)) break;
            boxSize = (std::uint64_t{reader.read(4)} << 32) | reader.read(4);
        } else if (boxSize == 0) {
            // Size 0 means the box runs to the end of its enclosing data.
            boxSize = size - start;
        }
        const std::size_t header = reader.position - start;
        // A size below the header length would make the payload length wrap, and one beyond the
        // remaining bytes would let later readers leave the buffer. The boxes found so far are
        // kept.
        if (boxSize < header || boxSize > size - start) break;
        boxes.push_back(Box{type, data + reader.position, static_cast<std::size_t>(boxSize) - header});
        reader.position = start + static_cast<std::size_t>(boxSize);
    }
    return boxes;
}

// Returns the first match or null; the pointer stays valid only while the vector lives unchanged.
const Box* findBox(const std::vector<Box>& boxes, std::string_view type) {
    for (const Box& box : boxes) {
        if (box.type == type) return &box;
    }
    return nullptr;
}

// Where the stored pixel at (x, y), centred and y pointing down, is shown: a signed permutation.
struct Transform {
    // Shown x is xx·x + xy·y and shown y is yx·x + yy·y; the defaults leave the image as it is.
    int xx = 1, xy = 0, yx = 0, yy = 1;

    // The matrix product next × this, so this transform applies first. Order matters: a
    // counter-clockwise quarter turn then a left-right mirror gives {0, -1, -1, 0}, orientation 7,
    // while the mirror first gives {0, 1, 1, 0}, orientation 5.
    Transform then(const Transform& next) const {
        return {next.xx * xx + next.xy * yx, next.xx * xy + next.xy * yy, next.yx * xx + next.yy * yx,
                next.yx * xy + next.yy * yy};
    }
    friend bool operator==(const Transform&, const Transform&) = default;
};

// With y pointing down, the right edge (1, 0) lands on (0, -1), the top.
constexpr Transform kQuarterCounterClockwise{0, 1, -1, 0};
constexpr Transform kMirrorLeftRight{-1, 0, 0, 1};
constexpr Transform kMirrorTopBottom{1, 0, 0, -1};

// EXIF orientations 1 to 8 as transforms of the stored image.
constexpr std::array<Transform, 8> kExifOrientations = {{
    {1, 0, 0, 1},    // 1
    {-1, 0, 0, 1},   // 2 mirrored left-right
    {-1, 0, 0, -1},  // 3 turned 180°
    {1, 0, 0, -1},   // 4 mirrored top-bottom
    {0, 1, 1, 0},    // 5 transposed
    {0, -1, 1, 0},   // 6 turned 90° clockwise
    {0, -1, -1, 0},  // 7 transversed
    {0, 1, -1, 0},   // 8 turned 90° counter-clockwise
}};

std::optional<std::uint32_t> primaryItem(const std::vector<Box>& metaChildren) {
    const Box* pitm = findBox(metaChildren, "pitm");
    if (pitm == nullptr) return std::nullopt;
    BoxReader reader{pitm->payload, pitm->length};
    if (!reader.has(4)) return std::nullopt;
    const std::uint32_t version = reader.read(4) >> 24;
    // Version 0 stores a 16-bit item id, later versions a 32-bit one.
    const int idBytes = version == 0 ? 2 : 4;
    if (!reader.has(static_cast<std::size_t>(idBytes))) return std::nullopt;
    return reader.read(idBytes);
}

// The 1-based property indices associated with `item`, in their order, from every ipma box.
std::vector<std::uint32_t> associatedProperties(const std::vector<Box>& iprpChildren, std::uint32_t item) {
    std::vector<std::uint32_t> indices;
    for (const Box& box : iprpChildren) {
        if (box.type != "ipma") continue;
        BoxReader reader{box.payload, box.length};
        if (!reader.has(8)) continue;
        const std::uint32_t versionAndFlags = reader.read(4);
        const int idBytes = (versionAndFlags >> 24) < 1 ? 2 : 4;
        // The lowest flag bit selects two-byte property indices.
        const int indexBytes = (versionAndFlags & 1) ? 2 : 1;
        const std::uint32_t entries = reader.read(4);
        for (std::uint32_t e = 0; e < entries; ++e) {
            // The entry count comes from the file and may be far too large; this check ends the
            // loop once the data runs out, keeping the indices already collected.
            if (!reader.has(static_cast<std::size_t>(idBytes) + 1)) return indices;
            const std::uint32_t id = reader.read(idBytes);
            const std::uint32_t count = reader.read(1);
            for (std::uint32_t a = 0; a < count; ++a) {
                if (!reader.has(static_cast<std::size_t>(indexBytes))) return indices;
                // Read for other items too, since the reader has to step over their indices to
                // reach the next entry.
                const std::uint32_t value = reader.read(indexBytes);
                // The top bit marks a property as essential and is not part of the index: 0x83 in
                // one byte is index 3.
                if (id == item) indices.push_back(value & (indexBytes == 2 ? 0x7FFFu : 0x7Fu));
            }
        }
    }
    return indices;
}

}  // namespace

std::optional<std::int64_t> readHeifOrientation(const ByteSource& source) {
    // Find the top-level 'meta' box by its header, without reading anything else.
    std::int64_t offset = 0;
    std::optional<std::vector<std::uint8_t>> meta;
    while (offset + 8 <= source.size()) {
        std::array<std::uint8_t, 16> header{};
        auto got = source.readAt(offset, header.data(), header.size());
        // Sixteen bytes are asked for to cover the long header, but a small last box may leave
        // only 8, which is enough for the short one.
        if (!got || *got < 8) return std::nullopt;
        std::uint64_t boxSize = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                (std::uint32_t{header[2]} << 8) | header[3];
        std::int64_t headerLength = 8;
        if (boxSize == 1) {
            if (*got < 16) return std::nullopt;
            boxSize = 0;
            for (int i = 8; i < 16; ++i) boxSize = (boxSize << 8) | header[static_cast<std::size_t>(i)];
            headerLength = 16;
        } else if (boxSize == 0) {
            boxSize = static_cast<std::uint64_t>(source.size() - offset);
        }
        // The lower bound guarantees that offset advances on each pass; the upper bound keeps the
        // box inside the file and the later signed casts in range.
        if (boxSize < static_cast<std::uint64_t>(headerLength) || boxSize > static_cast<std::uint64_t>(source.size() - offset)) {
            return std::nullopt;
        }
        if (std::memcmp(header.data() + 4, "meta", 4) == 0) {
            const std::int64_t payload = static_cast<std::int64_t>(boxSize) - headerLength;
            // Fewer than 4 bytes cannot hold the version and flags, and the size minus 4 below
            // would wrap.
            if (payload < 4 || payload > kMaxMetaBytes) return std::nullopt;
            auto bytes = source.readRange(offset + headerLength, static_cast<std::size_t>(payload));
            if (!bytes) return std::nullopt;
            meta = std::move(bytes).value();
            break;
        }
        offset += static_cast<std::int64_t>(boxSize);
    }
    if (!meta) return std::nullopt;

    // 'meta' is a full box: its children follow the version and flags.
    const auto metaChildren = childBoxes(meta->data() + 4, meta->size() - 4);
    const auto item = primaryItem(metaChildren);
    const Box* iprp = findBox(metaChildren, "iprp");
    if (!item || iprp == nullptr) return std::nullopt;
    const auto iprpChildren = childBoxes(iprp->payload, iprp->length);
    const Box* ipco = findBox(iprpChildren, "ipco");
    if (ipco == nullptr) return std::nullopt;
    const auto properties = childBoxes(ipco->payload, ipco->length);

    Transform transform;
    for (std::uint32_t index : associatedProperties(iprpChildren, *item)) {
        // Index 0 stands for no property. Indices count every box in 'ipco', so boxes of unknown
        // types must stay in the list.
        if (index == 0 || index > properties.size()) continue;
        const Box& property = properties[index - 1];
        if (property.length < 1) continue;
        if (property.type == "irot") {
            // The low two bits count counter-clockwise quarter turns: 3 of them give {0, -1, 1,
            // 0}, which is orientation 6.
            for (int turn = 0; turn < (property.payload[0] & 3); ++turn) transform = transform.then(kQuarterCounterClockwise);
        } else if (property.type == "imir") {
            transform = transform.then((property.payload[0] & 1) ? kMirrorTopBottom : kMirrorLeftRight);
        }
    }
    // Quarter turns and mirrors only combine into these eight matrices, so one entry matches; its
    // position plus one is the EXIF value.
    for (std::size_t i = 0; i < kExifOrientations.size(); ++i) {
        if (kExifOrientations[i] == transform) return static_cast<std::int64_t>(i + 1);
    }
    return std::nullopt;
}

}  // namespace quorin::image
