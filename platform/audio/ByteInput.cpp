/*
 * Bounds every read by the size taken once at construction. readSome does the reading and clips at
 * that size; readExact and hasMagic build on it, turning missing bytes into a malformed error and
 * a plain false.
 */
#include "platform/audio/ByteInput.h"

#include <array>
#include <cstring>
#include <string>

namespace quorin::audio::detail {

Error malformed(std::string_view what) {
    return audioError(AudioError::malformedStructure, "Malformed audio file: " + std::string(what) + ".");
}

// The caller must ensure that text.size() bytes are readable at p.
bool equalsText(const std::uint8_t* p, std::string_view text) {
    return std::memcmp(p, text.data(), text.size()) == 0;
}

Result<std::size_t> ByteInput::readSome(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Must come before the subtraction below, which would wrap. With size 10 and offset 8, a
    // 16-byte request is cut to 2.
    if (offset >= size_) return std::size_t{0};
    if (out.size() > size_ - offset) out = out.first(static_cast<std::size_t>(size_ - offset));
    auto got = reader_.readAt(offset, std::as_writable_bytes(out));
    if (!got.ok()) return unreadableError(got.error());
    if (*got != out.size()) {
        // The reader's size promised these bytes: the file shrank while it was read.
        return audioError(AudioError::unreadable, "The audio file became shorter while it was read.");
    }
    return *got;
}

Result<void> ByteInput::readExact(std::uint64_t offset, std::span<std::uint8_t> out, std::string_view what) {
    // After this check readSome cannot clip, so its count needs no second look.
    if (!fitsWithin(offset, out.size(), size_)) return malformed(std::string(what) + " runs past the end of the file");
    auto got = readSome(offset, out);
    if (!got.ok()) return got.error();
    return {};
}

Result<bool> ByteInput::hasMagic(std::uint64_t offset, std::string_view magic) {
    std::array<std::uint8_t, 16> bytes{};
    if (magic.size() > bytes.size()) return false;
    auto got = readSome(offset, std::span(bytes).first(magic.size()));
    if (!got.ok()) return got.error();
    return *got == magic.size() && equalsText(bytes.data(), magic);
}

}  // namespace quorin::audio::detail
