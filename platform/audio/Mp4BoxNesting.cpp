// How deep the MP4 boxes nest that the tag library descends into. It reads the children of a few
// box types (moov, trak, mdia, minf, stbl, stsd, udta, meta, ilst, moof, traf) by recursion
// without a bound, and takes each box's size on trust up to the end of the file: a child may reach
// past its parent, and the parent's next child is read where the last one ended. The walk below
// follows the same reading and refuses a file nested deeper than kMaxBoxNesting before the library
// reads it. A `meta` box is a full box in MP4 and a plain one in QuickTime; both readings are walked.

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "platform/audio/PayloadParsers.h"

namespace quorin::audio::detail {
namespace {

constexpr std::uint64_t kBoxHeaderSize = 8;
constexpr std::uint64_t kLargeBoxHeaderSize = 16;
constexpr std::uint64_t kFullBoxFields = 4;        // version and flags
constexpr std::uint64_t kSampleDescriptionFields = 8;  // version, flags and entry count of `stsd`
// Far beyond the boxes of a real file (the top level alone is capped at kMaxBoxesOrChunks).
constexpr int kMaxBoxesWalked = 1 << 16;

constexpr std::array<const char*, 11> kDescendedTypes = {"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                                          "minf", "moof", "traf", "trak", "stsd"};

bool isDescended(const std::uint8_t* type) {
    for (const char* descended : kDescendedTypes) {
        if (equalsText(type, descended)) return true;
    }
    return false;
}

struct Box {
    std::uint64_t length = 0;
    std::uint64_t headerSize = kBoxHeaderSize;
    std::array<std::uint8_t, 4> type{};
};

class BoxWalk {
public:
    explicit BoxWalk(ByteInput& in) : in_(in) {}

    // The positions where reading boxes from each of `starts` while below `end` leaves off.
    Result<std::set<std::uint64_t>> walk(std::set<std::uint64_t> starts, std::uint64_t end, int depth) {
        std::set<std::uint64_t> leftOff;
        while (!starts.empty()) {
            const std::uint64_t at = *starts.begin();
            starts.erase(starts.begin());
            if (at >= end) {
                leftOff.insert(at);
                continue;
            }
            if (++boxesWalked_ > kMaxBoxesWalked) return malformed("too many MP4 boxes");
            auto box = readBox(at);
            if (!box) return box.error();
            if (!*box) {
                leftOff.insert(in_.size());  // a box that does not fit ends every reading at the end of the file
                continue;
            }
            const Box& found = **box;
            if (!isDescended(found.type.data())) {
                starts.insert(at + found.length);
                continue;
            }
            if (depth + 1 > kMaxBoxNesting) return malformed("MP4 boxes nested too deep");
            const std::uint64_t body = at + found.headerSize;
            std::set<std::uint64_t> childStarts{body};
            if (equalsText(found.type.data(), "meta")) childStarts.insert(body + kFullBoxFields);
            if (equalsText(found.type.data(), "stsd")) childStarts = {body + kSampleDescriptionFields};
            auto after = walk(std::move(childStarts), at + found.length, depth + 1);
            if (!after) return after.error();
            starts.insert(after->begin(), after->end());
        }
        return leftOff;
    }

private:
    // The box at `at`; none when its header or its size does not fit in the file.
    Result<std::optional<Box>> readBox(std::uint64_t at) {
        std::array<std::uint8_t, kLargeBoxHeaderSize> header{};
        auto got = in_.readSome(at, header);
        if (!got) return got.error();
        if (*got < kBoxHeaderSize) return std::optional<Box>();
        Box box;
        std::copy(header.begin() + 4, header.begin() + 8, box.type.begin());
        box.length = be32(header.data());
        if (box.length == 0) {
            box.length = in_.size() - at;
        } else if (box.length == 1) {
            if (*got < kLargeBoxHeaderSize) return std::optional<Box>();
            box.length = be64(header.data() + 8);
            box.headerSize = kLargeBoxHeaderSize;
        }
        if (box.length < kBoxHeaderSize || box.length > in_.size() - at) return std::optional<Box>();
        return std::optional<Box>(box);
    }

    ByteInput& in_;
    int boxesWalked_ = 0;
};

}  // namespace

Result<void> checkMp4BoxNesting(ByteInput& in) {
    auto walked = BoxWalk(in).walk({0}, in.size(), 0);
    if (!walked) return walked.error();
    return {};
}

}  // namespace quorin::audio::detail
