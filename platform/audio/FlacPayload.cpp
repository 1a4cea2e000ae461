// FLAC: the frames after the last metadata block, up to any tag appended after them. Comments and
// padding are metadata blocks, so editing tags moves the frames but does not change them.

#include <array>

#include "platform/audio/PayloadParsers.h"

namespace quorin::audio::detail {
namespace {

constexpr std::uint8_t kLastBlockFlag = 0x80;
constexpr std::uint8_t kStreamInfo = 0;
constexpr std::uint8_t kInvalidBlockType = 127;
constexpr std::uint32_t kStreamInfoLength = 34;

}  // namespace

Result<Ranges> locateFlacPayload(ByteInput& in, std::uint64_t markerOffset) {
    std::uint64_t offset = markerOffset + 4;  // past "fLaC"
    for (int count = 0;; ++count) {
        if (count == kMaxBoxesOrChunks) return malformed("too many FLAC metadata blocks");
        std::array<std::uint8_t, 4> header{};
        if (auto r = in.readExact(offset, header, "FLAC metadata block header"); !r) return r.error();
        const std::uint8_t type = header[0] & ~kLastBlockFlag;
        const std::uint32_t length = be24(header.data() + 1);
        if (type == kInvalidBlockType) return malformed("FLAC metadata block of the invalid type");
        if (count == 0 && (type != kStreamInfo || length != kStreamInfoLength)) {
            return malformed("FLAC stream without its stream info block first");
        }
        if (!fitsWithin(offset + 4, length, in.size())) return malformed("FLAC metadata block runs past the end");
        offset += 4 + length;
        if ((header[0] & kLastBlockFlag) != 0) break;
    }

    auto end = stripTrailingTags(in, offset, in.size());
    if (!end) return end.error();
    if (*end <= offset) return audioError(AudioError::emptyPayload, "The FLAC file holds no frames.");
    std::array<std::uint8_t, 2> sync{};
    if (auto r = in.readExact(offset, sync, "FLAC frame header"); !r) return r.error();
    if (sync[0] != 0xFF || (sync[1] & 0xFE) != 0xF8) return malformed("no FLAC frame after the metadata blocks");
    return Ranges{{offset, *end - offset}};
}

}  // namespace quorin::audio::detail
