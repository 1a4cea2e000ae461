// WAV, RF64, BW64 (the `data` chunk) and AIFF, AIFC (the samples of `SSND` after its offset).
// Tags live in other chunks (LIST, id3, bext, ...) before or after these.

#include <array>
#include <string>

#include "platform/audio/PayloadParsers.h"

namespace quorin::audio::detail {
namespace {

constexpr std::uint64_t kFormHeaderSize = 12;  // "RIFF"/"FORM", size, form type
constexpr std::uint64_t kChunkHeaderSize = 8;
constexpr std::uint32_t kSizeInDs64 = 0xFFFF'FFFFu;
constexpr std::uint64_t kDs64MinimumLength = 24;  // RIFF size, data size, sample count
constexpr std::uint64_t kSoundHeaderSize = 8;    // offset, block size

struct Chunk {
    std::uint64_t bodyOffset = 0;
    std::uint32_t size = 0;
};

// Walks the chunks after the form header and hands each to `visit`, which returns a payload to stop
// the walk, or nothing to go on. The chunk sizes are those stored, padded to an even length.
template <typename ReadSize, typename Visit>
Result<Ranges> walkChunks(ByteInput& in, const char* formName, ReadSize readSize, Visit visit) {
    std::uint64_t offset = kFormHeaderSize;
    for (int count = 0; count < kMaxBoxesOrChunks; ++count) {
        std::array<std::uint8_t, kChunkHeaderSize> header{};
        auto got = in.readSome(offset, header);
        if (!got) return got.error();
        if (*got < header.size()) return malformed(std::string("no audio data chunk in the ") + formName + " file");
        const Chunk chunk{offset + kChunkHeaderSize, readSize(header.data() + 4)};
        auto found = visit(header.data(), chunk);
        if (!found) return found.error();
        if (*found) return std::move(**found);
        const std::uint64_t padded = std::uint64_t{chunk.size} + (chunk.size & 1);
        if (!fitsWithin(chunk.bodyOffset, chunk.size, in.size())) {
            return malformed(std::string(formName) + " chunk runs past the end of the file");
        }
        offset = chunk.bodyOffset + padded;
    }
    return malformed(std::string("too many chunks in the ") + formName + " file");
}

using Found = Result<std::optional<Ranges>>;

Found payloadOf(ByteInput& in, std::uint64_t offset, std::uint64_t length, const char* formName) {
    if (!fitsWithin(offset, length, in.size())) {
        return malformed(std::string(formName) + " audio data runs past the end of the file");
    }
    if (length == 0) return audioError(AudioError::emptyPayload, std::string("The ") + formName + " audio data is empty.");
    return std::optional<Ranges>(Ranges{{offset, length}});
}

}  // namespace

Result<Ranges> locateWavePayload(ByteInput& in) {
    std::array<std::uint8_t, kFormHeaderSize> form{};
    if (auto r = in.readExact(0, form, "WAVE header"); !r) return r.error();
    const bool sixtyFour = !equalsText(form.data(), "RIFF");  // RF64, BW64
    std::optional<std::uint64_t> ds64DataSize;

    return walkChunks(in, "WAVE", le32, [&](const std::uint8_t* id, const Chunk& chunk) -> Found {
        if (sixtyFour && equalsText(id, "ds64")) {
            if (chunk.size < kDs64MinimumLength) return malformed("ds64 chunk smaller than its fields");
            std::array<std::uint8_t, 8> dataSize{};
            if (auto r = in.readExact(chunk.bodyOffset + 8, dataSize, "ds64 chunk"); !r) return r.error();
            ds64DataSize = le64(dataSize.data());
            return std::optional<Ranges>{};
        }
        if (!equalsText(id, "data")) return std::optional<Ranges>{};
        std::uint64_t length = chunk.size;
        if (sixtyFour && chunk.size == kSizeInDs64) {
            if (!ds64DataSize) return malformed("64-bit WAVE data chunk without a ds64 chunk before it");
            length = *ds64DataSize;
        }
        return payloadOf(in, chunk.bodyOffset, length, "WAVE");
    });
}

Result<Ranges> locateAiffPayload(ByteInput& in) {
    return walkChunks(in, "AIFF", be32, [&](const std::uint8_t* id, const Chunk& chunk) -> Found {
        if (!equalsText(id, "SSND")) return std::optional<Ranges>{};
        if (chunk.size < kSoundHeaderSize) return malformed("SSND chunk smaller than its header");
        if (!fitsWithin(chunk.bodyOffset, chunk.size, in.size())) return malformed("SSND chunk runs past the end of the file");
        std::array<std::uint8_t, 4> offsetField{};
        if (auto r = in.readExact(chunk.bodyOffset, offsetField, "SSND header"); !r) return r.error();
        const std::uint32_t dataOffset = be32(offsetField.data());
        if (dataOffset > chunk.size - kSoundHeaderSize) return malformed("SSND offset past the end of its chunk");
        return payloadOf(in, chunk.bodyOffset + kSoundHeaderSize + dataOffset,
                         chunk.size - kSoundHeaderSize - dataOffset, "AIFF");
    });
}

}  // namespace quorin::audio::detail
