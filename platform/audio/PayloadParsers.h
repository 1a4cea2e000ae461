#pragma once
// Internal to the payload locator: one parser per container family, each returning the payload
// ranges of a file already recognised as that container.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio/AudioPayloadLocator.h"
#include "platform/audio/ByteInput.h"

namespace quorin::audio::detail {

using Ranges = std::vector<ByteRange>;

// Bounds on how much of a file the parsers walk. Real files stay far below them.
inline constexpr int kMaxLeadingId3v2Tags = 64;
inline constexpr int kMaxTrailingTags = 32;
inline constexpr int kMaxBoxesOrChunks = 4096;
inline constexpr std::uint64_t kMaxFrameSearch = 1 << 20;

// How deep the structures that the tag library reads by recursion may nest: ID3v2 chapter
// frames within chapter frames, MP4 boxes within the boxes it descends into. Real files stay at
// one and about six; a crafted file nested thousands deep would overflow the reading thread's stack.
inline constexpr int kMaxChapterNesting = 4;
inline constexpr int kMaxBoxNesting = 12;

// Offset just past the ID3v2 tags at the start of the file (0 without any). Each tag must pass
// checkId3v2ChapterNesting.
Result<std::uint64_t> skipLeadingId3v2Tags(ByteInput& in);

// Refuses (malformed) the ID3v2 tag at `offset` when its chapter frames may nest deeper than
// kMaxChapterNesting, or when a chapter frame is stored in a form that hides what it holds
// (compressed, encrypted, unsynchronised). A tag of another version passes.
Result<void> checkId3v2ChapterNesting(ByteInput& in, std::uint64_t offset);

// Checks with checkId3v2ChapterNesting every ID3v2 tag the tag library may find in MPEG audio
// without leading tags: it looks for one at any offset before the first frame it takes for MPEG
// audio, which in ADTS audio may be nowhere before the end of the file.
Result<void> checkId3v2TagsBeforeFirstFrame(ByteInput& in);

// Refuses (malformed) an MP4 file whose boxes the tag library descends into nest deeper than
// kMaxBoxNesting.
Result<void> checkMp4BoxNesting(ByteInput& in);

// End of [start, end) once ID3v1, "TAG+", APEv2, Lyrics3v2 and appended ID3v2 tags at its end are
// taken off, in any order.
Result<std::uint64_t> stripTrailingTags(ByteInput& in, std::uint64_t start, std::uint64_t end);

struct FrameStart {
    std::uint64_t offset = 0;
    bool adts = false;
};
// The first MPEG audio or ADTS frame in [start, end): at `start` itself, or, when `search` is set,
// the first frame within kMaxFrameSearch bytes that the next frame header confirms.
Result<std::optional<FrameStart>> findFirstFrame(ByteInput& in, std::uint64_t start, std::uint64_t end,
                                                 bool search);

Result<Ranges> locateMpegPayload(ByteInput& in, std::uint64_t audioStart, bool search);
Result<Ranges> locateMp4Payload(ByteInput& in);
Result<Ranges> locateFlacPayload(ByteInput& in, std::uint64_t markerOffset);
// These also fill `layout` from an uncompressed format chunk met before the audio data.
Result<Ranges> locateWavePayload(ByteInput& in, std::optional<PcmLayout>& layout);
Result<Ranges> locateAiffPayload(ByteInput& in, std::optional<PcmLayout>& layout);

}  // namespace quorin::audio::detail
