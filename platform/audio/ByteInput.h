#pragma once
// Internal to the payload parsers: small fixed-size reads from a RandomAccessReader, and the integer
// forms the containers use. Every read names the bytes it wants; none is sized by a value read from
// the file beyond a few bytes, so hostile sizes never reach an allocation.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/audio/AudioError.h"
#include "platform/audio/RandomAccessReader.h"
#include "platform/error/Result.h"

namespace quorin::audio::detail {

class ByteInput {
public:
    explicit ByteInput(RandomAccessReader& reader) : reader_(reader), size_(reader.size()) {}

    std::uint64_t size() const { return size_; }

    // Exactly out.size() bytes at offset; bytes past the end are a malformed structure (`what` says
    // which structure), a failed read is unreadable.
    Result<void> readExact(std::uint64_t offset, std::span<std::uint8_t> out, std::string_view what);

    // Up to out.size() bytes at offset: all of them, or as many as lie before the end of the file.
    // Fewer than that is unreadable (the file shrank).
    Result<std::size_t> readSome(std::uint64_t offset, std::span<std::uint8_t> out);

    // True when the bytes at offset equal `magic`; false when they differ or lie past the end.
    Result<bool> hasMagic(std::uint64_t offset, std::string_view magic);

private:
    RandomAccessReader& reader_;
    std::uint64_t size_;
};

Error malformed(std::string_view what);

// True when [offset, offset + length) lies within [0, limit), without overflowing.
constexpr bool fitsWithin(std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset <= limit && length <= limit - offset;
}

constexpr std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }
constexpr std::uint32_t be24(const std::uint8_t* p) { return std::uint32_t{p[0]} << 16 | be16(p + 1); }
constexpr std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t{p[0]} << 24 | be24(p + 1); }
constexpr std::uint64_t be64(const std::uint8_t* p) { return std::uint64_t{be32(p)} << 32 | be32(p + 4); }
constexpr std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}
constexpr std::uint64_t le64(const std::uint8_t* p) { return std::uint64_t{le32(p + 4)} << 32 | le32(p); }

bool equalsText(const std::uint8_t* p, std::string_view text);

}  // namespace quorin::audio::detail
