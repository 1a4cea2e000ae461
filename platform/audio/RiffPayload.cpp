// WAV, RF64, BW64 (the `data` chunk) and AIFF, AIFC (the samples of `SSND` after its offset).
// Tags live in other chunks (LIST, id3, bext, ...) before or after these.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <set>
#include <span>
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

// Walks the chunks after the form header and hands each to `visit` with whether it fits in the
// file, up to the end of the file, the first chunk that does not fit, or an error of `visit`. The
// chunk sizes are those stored, padded to an even length.
template <typename ReadSize, typename Visit>
Result<void> walkChunks(ByteInput& in, const char* formName, ReadSize readSize, Visit visit) {
    std::uint64_t offset = kFormHeaderSize;
    for (int count = 0; count < kMaxBoxesOrChunks; ++count) {
        std::array<std::uint8_t, kChunkHeaderSize> header{};
        auto got = in.readSome(offset, header);
        if (!got) return got.error();
        if (*got < header.size()) return {};
        const Chunk chunk{offset + kChunkHeaderSize, readSize(header.data() + 4)};
        const bool fits = fitsWithin(chunk.bodyOffset, chunk.size, in.size());
        if (auto r = visit(header.data(), chunk, fits); !r) return r;
        if (!fits) return {};
        offset = chunk.bodyOffset + std::uint64_t{chunk.size} + (chunk.size & 1);
    }
    return malformed(std::string("too many chunks in the ") + formName + " file");
}

bool isId3Chunk(const std::uint8_t* id) { return equalsText(id, "ID3 ") || equalsText(id, "id3 "); }

// Far more chunk starts than the readings of a real file give: each odd chunk end adds a reading
// that mostly ends at its first chunk.
constexpr int kMaxChunkStartsChecked = 4 * kMaxBoxesOrChunks;

// Checks with checkId3v2ChapterNesting the ID3v2 tag of every `id3 `/`ID3 ` chunk the tag library
// may reach, also after the audio data. Where a chunk ends at an odd offset, or has an odd size,
// readers differ on the pad byte: one skips it only when it is zero, another always, another never.
// So both the padded and the unpadded end are walked on, and a chunk start reached by either is
// checked once.
template <typename ReadSize>
Result<void> checkId3ChunksOnEveryReading(ByteInput& in, ReadSize readSize) {
    std::set<std::uint64_t> starts{kFormHeaderSize};
    for (int checked = 0; !starts.empty(); ++checked) {
        if (checked == kMaxChunkStartsChecked) return malformed("too many chunks to check for ID3v2 tags");
        const std::uint64_t offset = *starts.begin();
        starts.erase(starts.begin());
        std::array<std::uint8_t, kChunkHeaderSize> header{};
        auto got = in.readSome(offset, header);
        if (!got) return got.error();
        if (*got < header.size()) continue;
        const Chunk chunk{offset + kChunkHeaderSize, readSize(header.data() + 4)};
        if (isId3Chunk(header.data())) {
            if (auto r = checkId3v2ChapterNesting(in, chunk.bodyOffset); !r) return r;
        }
        if (!fitsWithin(chunk.bodyOffset, chunk.size, in.size())) continue;
        const std::uint64_t end = chunk.bodyOffset + std::uint64_t{chunk.size};
        starts.insert(end);
        if (((end | chunk.size) & 1) != 0) starts.insert(end + 1);
    }
    return {};
}

// The audio data from `offset`, `length` bytes long as stored, cut at the end of the file: a
// streaming writer fills in the size before it has written the samples, and a cut recording
// stops short of it. The samples that are there are the file's content.
std::uint64_t lengthWithinFile(const ByteInput& in, std::uint64_t offset, std::uint64_t length) {
    return offset >= in.size() ? 0 : std::min(length, in.size() - offset);
}

// The payload once a chunk gave it; the checks every chunk passes.
class FormPayload {
public:
    FormPayload(ByteInput& in, const char* formName) : in_(in), formName_(formName) {}

    // Checks a chunk that holds no payload: before the payload, that it fits.
    Result<void> checkOther(bool fits) const {
        if (!fits && !ranges_) return malformed(std::string(formName_) + " chunk runs past the end of the file");
        return {};
    }

    bool found() const { return ranges_.has_value(); }

    Result<void> take(std::uint64_t offset, std::uint64_t length) {
        length = lengthWithinFile(in_, offset, length);
        if (length == 0) return audioError(AudioError::emptyPayload, std::string("The ") + formName_ + " audio data is empty.");
        ranges_ = Ranges{{offset, length}};
        return {};
    }

    template <typename ReadSize>
    Result<Ranges> result(const Result<void>& walked, ReadSize readSize) {
        if (!walked) return walked.error();
        if (!ranges_) return malformed(std::string("no audio data chunk in the ") + formName_ + " file");
        if (auto r = checkId3ChunksOnEveryReading(in_, readSize); !r) return r.error();
        return std::move(*ranges_);
    }

private:
    ByteInput& in_;
    const char* formName_;
    std::optional<Ranges> ranges_;
};

constexpr std::uint64_t kWaveFormatFields = 16;  // tag, channels, rate, byte rate, block align, bits
constexpr std::uint64_t kAiffCommonFields = 18;   // channels, frames, bits, 80-bit rate
constexpr std::uint64_t kAifcCompressionEnd = 22;

// Integer PCM, IEEE float, and the extensible form (which carries one of them).
bool isUncompressedWaveFormat(std::uint32_t tag) { return tag == 1 || tag == 3 || tag == 0xFFFE; }

// A sample rate no real file exceeds; a larger or odd one makes the layout unusable.
constexpr double kMaxSampleRate = 10'000'000;

std::optional<PcmLayout> usableLayout(double sampleRate, std::uint64_t bytesPerFrame) {
    if (!(sampleRate >= 1 && sampleRate <= kMaxSampleRate) || bytesPerFrame == 0 || bytesPerFrame > 0xFFFF) return std::nullopt;
    return PcmLayout{sampleRate, static_cast<std::uint32_t>(bytesPerFrame)};
}

Result<std::optional<PcmLayout>> readWaveLayout(ByteInput& in, const Chunk& chunk) {
    if (chunk.size < kWaveFormatFields) return std::optional<PcmLayout>();
    std::array<std::uint8_t, kWaveFormatFields> fields{};
    if (auto r = in.readExact(chunk.bodyOffset, fields, "WAVE format chunk"); !r) return r.error();
    if (!isUncompressedWaveFormat(fields[0] | fields[1] << 8)) return std::optional<PcmLayout>();
    const std::uint32_t blockAlign = fields[12] | fields[13] << 8;
    return usableLayout(le32(fields.data() + 4), blockAlign);
}

// The 80-bit extended float AIFF stores its sample rate in.
double extendedFloat(const std::uint8_t* p) {
    const int exponent = static_cast<int>(be16(p) & 0x7FFF);
    const double value = std::ldexp(static_cast<double>(be64(p + 2)), exponent - 16383 - 63);
    return (p[0] & 0x80) ? -value : value;
}

Result<std::optional<PcmLayout>> readAiffLayout(ByteInput& in, const Chunk& chunk, bool aifc) {
    if (chunk.size < kAiffCommonFields) return std::optional<PcmLayout>();
    std::array<std::uint8_t, kAifcCompressionEnd> fields{};
    const auto length = aifc && chunk.size >= kAifcCompressionEnd ? kAifcCompressionEnd : kAiffCommonFields;
    if (auto r = in.readExact(chunk.bodyOffset, std::span(fields).first(length), "AIFF common chunk"); !r) return r.error();
    if (aifc) {
        const bool uncompressed = length == kAifcCompressionEnd &&
                                  (equalsText(fields.data() + 18, "NONE") || equalsText(fields.data() + 18, "sowt"));
        if (!uncompressed) return std::optional<PcmLayout>();
    }
    const std::uint64_t channels = be16(fields.data());
    const std::uint64_t bits = be16(fields.data() + 6);
    return usableLayout(extendedFloat(fields.data() + 8), channels * ((bits + 7) / 8));
}

}  // namespace

Result<Ranges> locateWavePayload(ByteInput& in, std::optional<PcmLayout>& layout) {
    std::array<std::uint8_t, kFormHeaderSize> form{};
    if (auto r = in.readExact(0, form, "WAVE header"); !r) return r.error();
    const bool sixtyFour = !equalsText(form.data(), "RIFF");  // RF64, BW64
    std::optional<std::uint64_t> ds64DataSize;
    FormPayload payload(in, "WAVE");

    auto walked = walkChunks(in, "WAVE", le32, [&](const std::uint8_t* id, const Chunk& chunk, bool fits) -> Result<void> {
        if (payload.found()) return payload.checkOther(fits);
        if (sixtyFour && equalsText(id, "ds64")) {
            if (chunk.size < kDs64MinimumLength) return malformed("ds64 chunk smaller than its fields");
            std::array<std::uint8_t, 8> dataSize{};
            if (auto r = in.readExact(chunk.bodyOffset + 8, dataSize, "ds64 chunk"); !r) return r.error();
            ds64DataSize = le64(dataSize.data());
            return {};
        }
        if (equalsText(id, "fmt ")) {
            if (!fits) return payload.checkOther(fits);
            auto read = readWaveLayout(in, chunk);
            if (!read) return read.error();
            layout = *read;
            return {};
        }
        if (!equalsText(id, "data")) return payload.checkOther(fits);
        std::uint64_t length = chunk.size;
        if (sixtyFour && chunk.size == kSizeInDs64) {
            if (!ds64DataSize) return malformed("64-bit WAVE data chunk without a ds64 chunk before it");
            length = *ds64DataSize;
        }
        return payload.take(chunk.bodyOffset, length);
    });
    return payload.result(walked, le32);
}

Result<Ranges> locateAiffPayload(ByteInput& in, std::optional<PcmLayout>& layout) {
    std::array<std::uint8_t, kFormHeaderSize> form{};
    if (auto r = in.readExact(0, form, "AIFF header"); !r) return r.error();
    const bool aifc = equalsText(form.data() + 8, "AIFC");
    FormPayload payload(in, "AIFF");
    auto walked = walkChunks(in, "AIFF", be32, [&](const std::uint8_t* id, const Chunk& chunk, bool fits) -> Result<void> {
        if (!payload.found() && fits && equalsText(id, "COMM")) {
            auto read = readAiffLayout(in, chunk, aifc);
            if (!read) return read.error();
            layout = *read;
            return {};
        }
        if (payload.found() || !equalsText(id, "SSND")) return payload.checkOther(fits);
        if (chunk.size < kSoundHeaderSize) return malformed("SSND chunk smaller than its header");
        const std::uint64_t size = lengthWithinFile(in, chunk.bodyOffset, chunk.size);
        if (size < kSoundHeaderSize) return malformed("SSND chunk header cut off by the end of the file");
        std::array<std::uint8_t, 4> offsetField{};
        if (auto r = in.readExact(chunk.bodyOffset, offsetField, "SSND header"); !r) return r.error();
        const std::uint32_t dataOffset = be32(offsetField.data());
        if (dataOffset > chunk.size - kSoundHeaderSize) return malformed("SSND offset past the end of its chunk");
        const std::uint64_t samplesInFile = size > kSoundHeaderSize + dataOffset ? size - kSoundHeaderSize - dataOffset : 0;
        return payload.take(chunk.bodyOffset + kSoundHeaderSize + dataOffset, samplesInFile);
    });
    return payload.result(walked, be32);
}

}  // namespace quorin::audio::detail
