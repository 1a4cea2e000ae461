/*
 * Recognises an audio file's container by content, then has the matching parser find its
 * tag-invariant byte ranges. Detection goes from signatures at the first byte, to signatures
 * behind leading ID3v2 tags, to a search for an MPEG or ADTS frame, which has no file signature to
 * go by. The offset where the tags end travels with the result, because the MPEG and FLAC parsers
 * start from it. Containers without a tag-invariant payload return before any parser runs.
 */
#include "platform/audio/AudioPayloadLocator.h"

#include <algorithm>
#include <array>

#include "platform/audio/PayloadParsers.h"

namespace quorin::audio {
namespace {

using detail::ByteInput;
using detail::equalsText;

constexpr std::array<std::uint8_t, 16> kAsfHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                          0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

// The defaults suit a container found at the first byte; otherwise hadLeadingTags is true exactly
// when audioStart is above zero.
struct Detection {
    AudioContainer container;
    std::uint64_t audioStart = 0;  // past leading ID3v2 tags
    bool hadLeadingTags = false;
};

// Containers that begin at the first byte of the file.
std::optional<AudioContainer> containerAtStart(const std::uint8_t* head, std::size_t length) {
    // The outer ID alone is not enough, since RIFF also wraps other content such as AVI; the form
    // type sits at byte 8, after the four-byte size.
    if (length >= 12 && (equalsText(head, "RIFF") || equalsText(head, "RF64") || equalsText(head, "BW64")) &&
        equalsText(head + 8, "WAVE")) {
        return AudioContainer::wave;
    }
    if (length >= 12 && equalsText(head, "FORM") && (equalsText(head + 8, "AIFF") || equalsText(head + 8, "AIFC"))) {
        return AudioContainer::aiff;
    }
    // An MP4 box starts with its four-byte size, so the type is compared from byte 4.
    if (length >= 8 && equalsText(head + 4, "ftyp")) return AudioContainer::mp4;
    if (length >= kAsfHeaderGuid.size() && std::equal(kAsfHeaderGuid.begin(), kAsfHeaderGuid.end(), head)) {
        return AudioContainer::asf;
    }
    if (length >= 4 && equalsText(head, "OggS")) return AudioContainer::ogg;
    return std::nullopt;
}

// Containers that may follow ID3v2 tags.
std::optional<AudioContainer> containerAfterTags(const std::uint8_t* head, std::size_t length) {
    if (length < 4) return std::nullopt;
    if (equalsText(head, "fLaC")) return AudioContainer::flac;
    if (equalsText(head, "MAC ")) return AudioContainer::monkeysAudio;
    // "MP+" compares three bytes only, so the fourth may hold anything.
    if (equalsText(head, "MPCK") || equalsText(head, "MP+")) return AudioContainer::musepack;
    if (equalsText(head, "wvpk")) return AudioContainer::wavPack;
    return std::nullopt;
}

Result<Detection> detect(ByteInput& in) {
    std::array<std::uint8_t, 16> head{};
    auto got = in.readSome(0, head);
    if (!got) return got.error();
    if (auto container = containerAtStart(head.data(), *got)) return Detection{*container};

    auto audioStart = detail::skipLeadingId3v2Tags(in);
    if (!audioStart) return audioStart.error();
    const bool hadLeadingTags = *audioStart > 0;
    if (hadLeadingTags && *audioStart == in.size()) {
        return audioError(AudioError::emptyPayload, "The file holds ID3v2 tags and no audio.");
    }
    // A short read leaves bytes of the first read in head, so only the first *got bytes count.
    got = in.readSome(*audioStart, head);
    if (!got) return got.error();
    if (auto container = containerAfterTags(head.data(), *got)) return Detection{*container, *audioStart, hadLeadingTags};

    // Untagged MPEG audio starts with a frame; after a tag, encoders and taggers leave padding.
    auto frame = detail::findFirstFrame(in, *audioStart, in.size(), hadLeadingTags);
    if (!frame) return frame.error();
    if (*frame) {
        // The search may have passed a tag lying before the frame, one the tag library would still
        // read.
        if (!hadLeadingTags) {
            if (auto r = detail::checkId3v2TagsBeforeFirstFrame(in); !r) return r.error();
        }
        // audioStart stays at the end of the tags, not at the frame found, which may lie further
        // on.
        return Detection{(*frame)->adts ? AudioContainer::adts : AudioContainer::mpegAudio, *audioStart,
                         hadLeadingTags};
    }
    // A leading tag marks the file as audio, so a missing frame means broken structure rather than
    // an unsupported format.
    if (hadLeadingTags) return detail::malformed("no audio after the ID3v2 tags");
    return audioError(AudioError::unsupportedFormat, "The file is not an audio file of a supported type.");
}

}  // namespace

std::optional<std::uint64_t> PayloadLocation::size() const {
    if (!ranges) return std::nullopt;
    std::uint64_t total = 0;
    for (const auto& range : *ranges) total += range.length;  // ranges lie within one file: no overflow
    return total;
}

std::optional<double> PayloadLocation::pcmDurationSeconds() const {
    const auto bytes = size();
    if (!pcmLayout || !bytes) return std::nullopt;
    // The integer division drops a partial last frame: 44103 bytes at 4 per frame give 11025
    // frames, or 0.25 s at 44100 Hz. Both layout fields must be nonzero.
    return static_cast<double>(*bytes / pcmLayout->bytesPerFrame) / pcmLayout->sampleRate;
}

Result<PayloadLocation> AudioPayloadLocator::locate(RandomAccessReader& reader) {
    ByteInput in(reader);
    auto detection = detect(in);
    if (!detection) return detection.error();
    const AudioContainer container = detection->container;
    if (!hasTagInvariantPayload(container)) return PayloadLocation{container, std::nullopt};

    // Starts as an error, so a container that passes the check above but has no case below fails
    // instead of yielding empty ranges.
    Result<detail::Ranges> ranges = detail::malformed("no payload parser");
    std::optional<PcmLayout> pcmLayout;
    switch (container) {
        case AudioContainer::mpegAudio:
        case AudioContainer::adts:
            ranges = detail::locateMpegPayload(in, detection->audioStart, detection->hadLeadingTags);
            break;
        case AudioContainer::mp4: ranges = detail::locateMp4Payload(in); break;
        case AudioContainer::flac: ranges = detail::locateFlacPayload(in, detection->audioStart); break;
        case AudioContainer::wave: ranges = detail::locateWavePayload(in, pcmLayout); break;
        case AudioContainer::aiff: ranges = detail::locateAiffPayload(in, pcmLayout); break;
        default: break;
    }
    if (!ranges) return ranges.error();
    return PayloadLocation{container, std::move(*ranges), pcmLayout};
}

}  // namespace quorin::audio
