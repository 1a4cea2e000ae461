// Where the tags around MPEG audio and FLAC frames begin and end.

#include <array>
#include <cctype>

#include "platform/audio/PayloadParsers.h"

namespace quorin::audio::detail {
namespace {

constexpr std::uint64_t kId3v2HeaderSize = 10;
constexpr std::uint64_t kId3v1Size = 128;
constexpr std::uint64_t kEnhancedId3v1Size = 227;  // "TAG+", stored just before an ID3v1 tag
constexpr std::uint64_t kApeFooterSize = 32;
constexpr std::uint32_t kApeHasHeader = 0x8000'0000u;
constexpr std::uint32_t kApeIsHeader = 0x2000'0000u;
constexpr std::uint64_t kLyrics3v2TrailerSize = 15;  // six size digits and "LYRICS200"
constexpr std::uint32_t kId3v2FooterFlag = 0x10;

// The size an ID3v2 header or footer (10 bytes) announces for the whole tag, header and footer
// included; nullopt when the bytes are not a sound header.
std::optional<std::uint64_t> id3v2TagSize(const std::uint8_t* h) {
    const bool versionOk = h[3] >= 2 && h[3] <= 4 && h[4] != 0xFF;
    const bool sizeOk = ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0;
    if (!versionOk || !sizeOk) return std::nullopt;
    const std::uint64_t body = std::uint64_t{h[6]} << 21 | std::uint64_t{h[7]} << 14 | std::uint64_t{h[8]} << 7 | h[9];
    const bool hasFooter = h[3] == 4 && (h[5] & kId3v2FooterFlag) != 0;
    return kId3v2HeaderSize + body + (hasFooter ? kId3v2HeaderSize : 0);
}

// How many bytes a tag at the end of [start, end) takes; 0 when none is there.
Result<std::uint64_t> trailingTagSize(ByteInput& in, std::uint64_t start, std::uint64_t end) {
    const std::uint64_t span = end - start;
    std::array<std::uint8_t, kApeFooterSize> tail{};

    if (span >= kId3v1Size) {
        if (auto r = in.readExact(end - kId3v1Size, std::span(tail).first(3), "ID3v1 tag"); !r) return r.error();
        if (equalsText(tail.data(), "TAG")) {
            std::uint64_t size = kId3v1Size;
            if (span >= kId3v1Size + kEnhancedId3v1Size) {
                auto enhanced = in.hasMagic(end - kId3v1Size - kEnhancedId3v1Size, "TAG+");
                if (!enhanced) return enhanced.error();
                if (*enhanced) size += kEnhancedId3v1Size;
            }
            return size;
        }
    }

    if (span >= kApeFooterSize) {
        if (auto r = in.readExact(end - kApeFooterSize, tail, "APE tag footer"); !r) return r.error();
        if (equalsText(tail.data(), "APETAGEX")) {
            const std::uint32_t size = le32(tail.data() + 12);  // items and footer, not the header
            const std::uint32_t flags = le32(tail.data() + 20);
            if ((flags & kApeIsHeader) != 0 || size < kApeFooterSize) return malformed("APE tag footer");
            const std::uint64_t total = std::uint64_t{size} + ((flags & kApeHasHeader) != 0 ? kApeFooterSize : 0);
            if (total > span) return malformed("APE tag larger than the audio it follows");
            return total;
        }
    }

    if (span >= kLyrics3v2TrailerSize) {
        if (auto r = in.readExact(end - kLyrics3v2TrailerSize, std::span(tail).first(kLyrics3v2TrailerSize),
                                  "Lyrics3 trailer");
            !r) {
            return r.error();
        }
        if (equalsText(tail.data() + 6, "LYRICS200")) {
            std::uint64_t size = 0;
            for (int i = 0; i < 6; ++i) {
                if (!std::isdigit(tail[i])) return malformed("Lyrics3 size");
                size = size * 10 + (tail[i] - '0');
            }
            const std::uint64_t total = size + kLyrics3v2TrailerSize;
            if (total > span) return malformed("Lyrics3 tag larger than the audio it follows");
            auto begins = in.hasMagic(end - total, "LYRICSBEGIN");
            if (!begins) return begins.error();
            if (!*begins) return malformed("Lyrics3 tag without its start");
            return total;
        }
    }

    if (span >= 2 * kId3v2HeaderSize) {
        if (auto r = in.readExact(end - kId3v2HeaderSize, std::span(tail).first(kId3v2HeaderSize), "ID3v2 footer");
            !r) {
            return r.error();
        }
        if (equalsText(tail.data(), "3DI")) {
            const auto total = id3v2TagSize(tail.data());
            if (!total || tail[3] != 4 || *total > span) return malformed("appended ID3v2 tag");
            auto begins = in.hasMagic(end - *total, "ID3");
            if (!begins) return begins.error();
            if (!*begins) return malformed("appended ID3v2 tag without its header");
            return *total;
        }
    }
    return std::uint64_t{0};
}

}  // namespace

Result<std::uint64_t> skipLeadingId3v2Tags(ByteInput& in) {
    std::uint64_t offset = 0;
    for (int count = 0; count <= kMaxLeadingId3v2Tags; ++count) {
        std::array<std::uint8_t, kId3v2HeaderSize> header{};
        auto got = in.readSome(offset, header);
        if (!got) return got.error();
        if (*got < 3 || !equalsText(header.data(), "ID3")) return offset;
        if (*got < header.size()) return malformed("ID3v2 header");
        const auto size = id3v2TagSize(header.data());
        if (!size) return malformed("ID3v2 header");
        if (!fitsWithin(offset, *size, in.size())) return malformed("ID3v2 tag runs past the end of the file");
        if (auto r = checkId3v2ChapterNesting(in, offset); !r) return r.error();
        offset += *size;
    }
    return malformed("too many ID3v2 tags");
}

Result<std::uint64_t> stripTrailingTags(ByteInput& in, std::uint64_t start, std::uint64_t end) {
    for (int count = 0; count <= kMaxTrailingTags; ++count) {
        auto size = trailingTagSize(in, start, end);
        if (!size) return size.error();
        if (*size == 0) return end;
        end -= *size;
    }
    return malformed("too many trailing tags");
}

}  // namespace quorin::audio::detail
