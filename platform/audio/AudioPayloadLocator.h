#pragma once
// AudioPayloadLocator: where the audio data of an audio file lies, as the ordered byte ranges that
// editing its tags leaves unchanged. Two files holding the same recording under different tags
// give ranges with the same bytes, which is what the exact audio digest and the content size stand
// on.
//
// Guarantees:
// - The container is recognised by content; a file name plays no part.
// - Ranges are in file order, non-empty, non-overlapping, and lie within the reader's size.
// - Everything read is treated as hostile: sizes are checked for 64-bit overflow and against the
//   file's length (a structure claiming bytes past the end is an error, never a read past it;
//   only the audio data of WAV and AIFF, the last thing a streaming writer or a cut recording
//   leaves, is cut at the end of the file instead),
//   sizes smaller than their own header are errors, loops over boxes, chunks, blocks and tags are
//   capped, and no size read from the file decides an allocation.
// - Structures the tag library reads by recursion (ID3v2 chapter frames within chapter frames, in
//   any ID3v2 tag it would read: leading, in a WAVE or AIFF chunk, or found before the first MPEG
//   frame; the MP4 boxes it descends into) are walked first, as it would read them: a file nested
//   deeper than a small bound is malformed, so the tag library never overflows its stack on it.
// - Containers whose audio bytes change with their tags (Ogg, Opus, WMA, Monkey's Audio,
//   Musepack, WavPack) are recognised and answered with no ranges: "no payload" is a result, not
//   an error.
// Understood: MPEG audio (MP1/MP2/MP3) and ADTS AAC with any mix of leading ID3v2 tags (also with
// the footer), and trailing ID3v1, enhanced "TAG+", APEv2, Lyrics3v2 and appended ID3v2 tags;
// MP4/M4A/M4B (the top-level `mdat` boxes); FLAC (the frames after the metadata blocks, without
// trailing tags); WAV, RF64 and BW64 (the `data` chunk, its size from `ds64` when needed); AIFF and
// AIFC (the `SSND` samples after its offset).
// Errors: domain "audio.AudioError" (AudioError.h): unreadable, unsupportedFormat,
// malformedStructure, emptyPayload.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/audio/AudioContainer.h"
#include "platform/audio/RandomAccessReader.h"
#include "platform/error/Result.h"

namespace quorin::audio {

struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    std::uint64_t end() const { return offset + length; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// How uncompressed samples are laid out: frames per second and bytes per frame.
struct PcmLayout {
    double sampleRate = 0;
    std::uint32_t bytesPerFrame = 0;
};

struct PayloadLocation {
    AudioContainer container = AudioContainer::mpegAudio;
    // Absent when the container has no tag-invariant payload; otherwise at least one range.
    std::optional<std::vector<ByteRange>> ranges;
    // WAV and AIFF with uncompressed samples: the layout their format chunk (`fmt `, `COMM`)
    // before the audio data gives; absent for other containers and compressed samples.
    std::optional<PcmLayout> pcmLayout;

    // The payload's byte count; absent with the ranges.
    std::optional<std::uint64_t> size() const;
    // How long the payload's whole frames last; absent without a PCM layout.
    std::optional<double> pcmDurationSeconds() const;
};

class AudioPayloadLocator {
public:
    // The container and its payload ranges. Reads small headers a bounded number of times and, to
    // check the tags the tag library would read, those tags (and, in MPEG audio without a leading
    // tag, the bytes before the first frame) in small fixed chunks.
    static Result<PayloadLocation> locate(RandomAccessReader& reader);
};

}  // namespace quorin::audio
