// MP4, M4A, M4B: the payloads of the top-level `mdat` boxes, in file order. Tags live in `moov`
// (or in `free` space beside it), which an editor may move before or after the media data.

#include <array>

#include "platform/audio/PayloadParsers.h"

namespace quorin::audio::detail {

Result<Ranges> locateMp4Payload(ByteInput& in) {
    if (auto r = checkMp4BoxNesting(in); !r) return r.error();
    Ranges ranges;
    bool sawMediaData = false;
    std::uint64_t offset = 0;
    for (int count = 0; offset < in.size(); ++count) {
        if (count == kMaxBoxesOrChunks) return malformed("too many top-level MP4 boxes");
        std::array<std::uint8_t, 16> header{};
        if (auto r = in.readExact(offset, std::span(header).first(8), "MP4 box header"); !r) return r.error();
        const std::uint32_t size32 = be32(header.data());
        const bool mediaData = equalsText(header.data() + 4, "mdat");
        std::uint64_t headerSize = 8;
        std::uint64_t boxSize = size32;
        if (size32 == 1) {
            if (auto r = in.readExact(offset + 8, std::span(header).subspan(8, 8), "MP4 box size"); !r) {
                return r.error();
            }
            headerSize = 16;
            boxSize = be64(header.data() + 8);
        } else if (size32 == 0) {
            boxSize = in.size() - offset;  // the box runs to the end of the file
        }
        if (boxSize < headerSize) return malformed("MP4 box smaller than its header");
        if (!fitsWithin(offset, boxSize, in.size())) return malformed("MP4 box runs past the end of the file");
        if (mediaData) {
            sawMediaData = true;
            if (boxSize > headerSize) ranges.push_back({offset + headerSize, boxSize - headerSize});
        }
        offset += boxSize;
    }
    if (!sawMediaData) return malformed("no MP4 media data box");
    if (ranges.empty()) return audioError(AudioError::emptyPayload, "The MP4 media data boxes are empty.");
    return ranges;
}

}  // namespace quorin::audio::detail
