// MPEG audio (layers I-III) and ADTS frame headers, and the MPEG payload: from the first frame to the
// first trailing tag.

#include <algorithm>
#include <array>

#include "platform/audio/PayloadParsers.h"

namespace quorin::audio::detail {
namespace {

constexpr std::size_t kHeaderBytes = 6;  // enough for both header kinds
constexpr std::size_t kSearchChunk = 4096;

// Bit rates in kbit/s by [MPEG-1 ? 0 : 1][layer I, II, III][index]; index 0 is free format.
constexpr std::uint16_t kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
constexpr std::uint32_t kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

struct FrameHeader {
    bool adts = false;
    std::uint32_t length = 0;  // 0: free format, length unknown
};

std::optional<FrameHeader> parseMpegHeader(const std::uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (h[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layerBits = (h[1] >> 1) & 3;    // 0: reserved, 1: III, 2: II, 3: I
    const int bitrateIndex = h[2] >> 4;
    const int rateIndex = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    const int emphasis = h[3] & 3;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || emphasis == 2) {
        return std::nullopt;
    }
    const int layer = 4 - layerBits;  // 1, 2 or 3
    const bool mpeg1 = versionBits == 3;
    const std::uint32_t bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000u;
    const std::uint32_t sampleRate = kSampleRates[versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2][rateIndex];
    if (bitrate == 0) return FrameHeader{false, 0};
    std::uint32_t length = 0;
    if (layer == 1) {
        length = (12 * bitrate / sampleRate + padding) * 4;
    } else if (layer == 3 && !mpeg1) {
        length = 72 * bitrate / sampleRate + padding;
    } else {
        length = 144 * bitrate / sampleRate + padding;
    }
    return FrameHeader{false, length};
}

std::optional<FrameHeader> parseAdtsHeader(const std::uint8_t* h) {
    // Sync word, MPEG version bit free, layer always 0.
    if (h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return std::nullopt;
    const int sampleRateIndex = (h[2] >> 2) & 0x0F;
    if (sampleRateIndex >= 13) return std::nullopt;
    const std::uint32_t headerLength = (h[1] & 1) != 0 ? 7 : 9;
    const std::uint32_t length = (std::uint32_t{h[3]} & 3) << 11 | std::uint32_t{h[4]} << 3 | h[5] >> 5;
    if (length < headerLength) return std::nullopt;
    return FrameHeader{true, length};
}

std::optional<FrameHeader> parseHeader(const std::uint8_t* h) {
    if (auto adts = parseAdtsHeader(h)) return adts;
    return parseMpegHeader(h);
}

Result<std::optional<FrameHeader>> headerAt(ByteInput& in, std::uint64_t offset, std::uint64_t end) {
    std::array<std::uint8_t, kHeaderBytes> bytes{};
    if (!fitsWithin(offset, bytes.size(), end)) return std::optional<FrameHeader>{};
    if (auto r = in.readExact(offset, bytes, "frame header"); !r) return r.error();
    return parseHeader(bytes.data());
}

// A frame found by searching counts only when the frame after it starts with a header of the
// same kind, or when it ends exactly at the end of the audio: a lone 0xFF byte in padding or in
// an untagged picture is not a frame.
Result<bool> confirmedBySuccessor(ByteInput& in, std::uint64_t offset, const FrameHeader& header,
                                  std::uint64_t end) {
    if (header.length == 0) return false;
    const std::uint64_t next = offset + header.length;
    if (next == end) return true;
    auto successor = headerAt(in, next, end);
    if (!successor) return successor.error();
    return successor->has_value() && (*successor)->adts == header.adts;
}

// Whether the tag library takes the bytes at `offset` for an MPEG audio frame: a header of a known
// length whose successor repeats its sync, version, layer and sample rate. A free-format frame, an
// ADTS frame or a frame without four bytes after it is none to it.
Result<bool> isFrameToTagLibrary(ByteInput& in, std::uint64_t offset, const std::uint8_t* h) {
    constexpr std::uint32_t kRepeatedBits = 0xFFFE0C00u;
    const auto header = parseMpegHeader(h);
    if (!header || header->length == 0) return false;
    std::array<std::uint8_t, 4> next{};
    auto got = in.readSome(offset + header->length, next);
    if (!got) return got.error();
    return *got == next.size() && (be32(h) & kRepeatedBits) == (be32(next.data()) & kRepeatedBits);
}

}  // namespace

Result<void> checkId3v2TagsBeforeFirstFrame(ByteInput& in) {
    constexpr std::size_t kLookahead = 9;  // an ID3v2 header read at a chunk's last offset
    std::array<std::uint8_t, kSearchChunk + kLookahead> chunk{};
    for (std::uint64_t base = 0; base < in.size(); base += kSearchChunk) {
        auto got = in.readSome(base, chunk);
        if (!got) return got.error();
        const std::size_t offsets = std::min<std::size_t>(*got, kSearchChunk);
        for (std::size_t i = 0; i < offsets; ++i) {
            const std::uint8_t* at = chunk.data() + i;
            const std::size_t available = *got - i;
            if (available >= 10 && equalsText(at, "ID3")) {
                if (auto r = checkId3v2ChapterNesting(in, base + i); !r) return r;
            } else if (available >= 4 && at[0] == 0xFF) {
                auto frame = isFrameToTagLibrary(in, base + i, at);
                if (!frame) return frame.error();
                if (*frame) return {};
            }
        }
    }
    return {};
}

Result<std::optional<FrameStart>> findFirstFrame(ByteInput& in, std::uint64_t start, std::uint64_t end,
                                                 bool search) {
    auto first = headerAt(in, start, end);
    if (!first) return first.error();
    if (*first) return std::optional<FrameStart>(FrameStart{start, (*first)->adts});
    if (!search) return std::optional<FrameStart>{};

    const std::uint64_t limit = end - start > kMaxFrameSearch ? start + kMaxFrameSearch : end;
    std::array<std::uint8_t, kSearchChunk> chunk{};
    for (std::uint64_t base = start; base < limit; base += chunk.size()) {
        auto got = in.readSome(base, std::span(chunk).first(std::min<std::uint64_t>(chunk.size(), limit - base)));
        if (!got) return got.error();
        for (std::size_t i = 0; i < *got; ++i) {
            if (chunk[i] != 0xFF) continue;
            const std::uint64_t offset = base + i;
            auto header = headerAt(in, offset, end);
            if (!header) return header.error();
            if (!*header) continue;
            auto confirmed = confirmedBySuccessor(in, offset, **header, end);
            if (!confirmed) return confirmed.error();
            if (*confirmed) return std::optional<FrameStart>(FrameStart{offset, (*header)->adts});
        }
    }
    return std::optional<FrameStart>{};
}

Result<Ranges> locateMpegPayload(ByteInput& in, std::uint64_t audioStart, bool search) {
    auto end = stripTrailingTags(in, audioStart, in.size());
    if (!end) return end.error();
    if (*end <= audioStart) return audioError(AudioError::emptyPayload, "The MPEG audio file holds no frames.");
    auto frame = findFirstFrame(in, audioStart, *end, search);
    if (!frame) return frame.error();
    if (!*frame) return malformed("no MPEG audio frame where the audio should begin");
    return Ranges{{(*frame)->offset, *end - (*frame)->offset}};
}

}  // namespace quorin::audio::detail
