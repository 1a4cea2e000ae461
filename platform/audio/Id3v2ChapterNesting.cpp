// How deep the chapter frames of an ID3v2 tag nest. A chapter frame (CHAP) or table of contents
// (CTOC) holds frames of its own, and the tag library reads those by recursion without a bound: a
// tag of chapters nested some ten thousand deep overflows the stack of whatever thread reads it.
// The walk below reads frame headers the way the library does and refuses a tag before it gets
// there. Where the library's reading is not one answer (the two readings of a v2.4 frame size, the
// extended header's size), every answer is walked, so no reading of the tag can hide a nesting.

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "platform/audio/PayloadParsers.h"

namespace quorin::audio::detail {
namespace {

constexpr std::uint64_t kTagHeaderSize = 10;
constexpr std::uint64_t kFrameHeaderSize = 10;  // v2.3 and v2.4; v2.2 has no chapter frames
constexpr std::uint8_t kUnsynchronisedTag = 0x80;
constexpr std::uint8_t kExtendedHeader = 0x40;
constexpr std::uint64_t kChapterTimesSize = 16;  // start and end time, start and end offset
// Compression, encryption and grouping (v2.3); grouping, compression, encryption,
// unsynchronisation and data length (v2.4). Each moves or transforms the frames a chapter holds.
constexpr std::uint8_t kV3FormatFlags = 0xE0;
constexpr std::uint8_t kV4FormatFlags = 0x4F;
// Far beyond the frames of a real tag (an audiobook of a thousand chapters has a few thousand).
constexpr int kMaxFramesWalked = 1 << 16;
constexpr std::size_t kTagSearchChunk = 4096;

bool isChapterFrame(const std::uint8_t* id) { return equalsText(id, "CHAP") || equalsText(id, "CTOC"); }

bool isFrameId(const std::uint8_t* id) {
    for (int i = 0; i < 4; ++i) {
        if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9'))) return false;
    }
    return true;
}

std::uint64_t syncsafe32(const std::uint8_t* p) {
    return std::uint64_t{p[0]} << 21 | std::uint64_t{p[1]} << 14 | std::uint64_t{p[2]} << 7 | p[3];
}

// The sizes a reader may take from a size field: v2.3 stores a plain integer; v2.4 a syncsafe one,
// which writers have been known to store plain, and readers guess between the two.
struct SizeReadings {
    std::array<std::uint64_t, 2> values{};
    int count = 0;
};

SizeReadings sizeReadings(const std::uint8_t* field, int major) {
    const std::uint64_t plain = be32(field);
    const bool validSyncsafe = ((field[0] | field[1] | field[2] | field[3]) & 0x80) == 0;
    if (major == 3 || !validSyncsafe || syncsafe32(field) == plain) return {{plain, 0}, 1};
    return {{syncsafe32(field), plain}, 2};
}

class ChapterWalk {
public:
    ChapterWalk(ByteInput& in, int major) : in_(in), major_(major) {}

    // Walks the frames that may start at any of `starts` within [starts, end), `depth` chapter
    // frames deep.
    Result<void> walkFrames(std::set<std::uint64_t> starts, std::uint64_t end, int depth) {
        while (!starts.empty()) {
            const std::uint64_t at = *starts.begin();
            starts.erase(starts.begin());
            if (at >= end || end - at < kFrameHeaderSize) continue;
            if (++framesWalked_ > kMaxFramesWalked) return malformed("too many ID3v2 frames");
            std::array<std::uint8_t, kFrameHeaderSize> header{};
            if (auto r = in_.readExact(at, header, "ID3v2 frame header"); !r) return r.error();
            if (!isFrameId(header.data())) continue;  // padding or garbage: the reader stops here
            const auto sizes = sizeReadings(header.data() + 4, major_);
            for (int i = 0; i < sizes.count; ++i) {
                const std::uint64_t size = sizes.values[i];
                if (size == 0) continue;
                const std::uint64_t bodyStart = at + kFrameHeaderSize;
                // A reader parses what there is of a frame that runs past its container.
                const std::uint64_t bodyEnd = size < end - bodyStart ? bodyStart + size : end;
                if (isChapterFrame(header.data())) {
                    if (auto r = walkChapter(header.data(), bodyStart, bodyEnd, depth + 1); !r) return r;
                }
                if (bodyEnd < end) starts.insert(bodyEnd);
            }
        }
        return {};
    }

private:
    Result<void> walkChapter(const std::uint8_t* header, std::uint64_t bodyStart, std::uint64_t bodyEnd, int depth) {
        if (depth > kMaxChapterNesting) return malformed("ID3v2 chapter frames nested too deep");
        const std::uint8_t formatFlags = header[9] & (major_ == 3 ? kV3FormatFlags : kV4FormatFlags);
        if (formatFlags != 0) return malformed("ID3v2 chapter frame stored compressed, encrypted or transformed");

        // The element ID, then the times of a chapter, or the flags, the entry count and the child
        // IDs of a table of contents. A string without its terminator leaves the position where it was.
        auto position = skipString(bodyStart, bodyEnd);
        if (!position) return position.error();
        std::uint64_t at = *position;
        if (equalsText(header, "CHAP")) {
            at += kChapterTimesSize;
        } else {
            std::array<std::uint8_t, 2> flagsAndCount{};
            if (at >= bodyEnd || bodyEnd - at < flagsAndCount.size()) return {};
            if (auto r = in_.readExact(at, flagsAndCount, "ID3v2 table of contents"); !r) return r.error();
            at += flagsAndCount.size();
            for (int entry = 0; entry < flagsAndCount[1]; ++entry) {
                auto next = skipString(at, bodyEnd);
                if (!next) return next.error();
                if (*next == at) break;  // no terminator: every later entry stays here too
                at = *next;
            }
        }
        if (at >= bodyEnd) return {};
        return walkFrames({at}, bodyEnd, depth);
    }

    // Just past the zero byte that ends the Latin-1 string at `at`; `at` itself when none does
    // before `end`.
    Result<std::uint64_t> skipString(std::uint64_t at, std::uint64_t end) {
        std::array<std::uint8_t, kTagSearchChunk> chunk{};
        for (std::uint64_t from = at; from < end;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - from));
            auto got = in_.readSome(from, std::span(chunk).first(want));
            if (!got) return got.error();
            if (*got == 0) break;
            for (std::size_t i = 0; i < *got; ++i) {
                if (chunk[i] == 0) return from + i + 1;
            }
            from += *got;
        }
        return at;
    }

    ByteInput& in_;
    const int major_;
    int framesWalked_ = 0;
};

// How many times "CHAP" or "CTOC" occurs in [begin, end), up to `limit` + 1.
Result<int> countChapterIds(ByteInput& in, std::uint64_t begin, std::uint64_t end, int limit) {
    std::array<std::uint8_t, kTagSearchChunk + 3> window{};
    int count = 0;
    std::size_t carried = 0;  // the last three bytes of the previous chunk
    for (std::uint64_t from = begin; from < end;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kTagSearchChunk, end - from));
        auto got = in.readSome(from, std::span(window).subspan(carried, want));
        if (!got) return got.error();
        if (*got == 0) break;
        const std::size_t filled = carried + *got;
        for (std::size_t i = 0; i + 4 <= filled; ++i) {
            if (isChapterFrame(window.data() + i) && ++count > limit) return count;
        }
        carried = std::min<std::size_t>(3, filled);
        std::copy(window.begin() + static_cast<std::ptrdiff_t>(filled - carried), window.begin() + static_cast<std::ptrdiff_t>(filled),
                  window.begin());
        from += *got;
    }
    return count;
}

}  // namespace

Result<void> checkId3v2ChapterNesting(ByteInput& in, std::uint64_t offset) {
    std::array<std::uint8_t, kTagHeaderSize> header{};
    auto got = in.readSome(offset, header);
    if (!got) return got.error();
    if (*got < header.size()) return {};  // no tag for a reader to read
    const int major = header[3];
    if (major != 3 && major != 4) return {};
    const std::uint64_t framesStart = offset + kTagHeaderSize;
    // A reader reads what there is of a tag that claims more than the file holds.
    const std::uint64_t claimedEnd = framesStart + syncsafe32(header.data() + 6);
    const std::uint64_t end = std::min(claimedEnd, in.size());

    if ((header[5] & kUnsynchronisedTag) != 0) {
        // The frames lie in the tag's decoded bytes (v2.3), or in frames each decoded on its own
        // (v2.4). Decoding only drops a zero after 0xFF, which never forms "CHAP" or "CTOC": a
        // nesting needs as many of them in the stored bytes.
        auto count = countChapterIds(in, framesStart, end, kMaxChapterNesting);
        if (!count) return count.error();
        if (*count > kMaxChapterNesting) return malformed("unsynchronised ID3v2 tag with too many chapter frames");
        return {};
    }

    std::set<std::uint64_t> starts{framesStart};
    if ((header[5] & kExtendedHeader) != 0) {
        std::array<std::uint8_t, 4> field{};
        if (auto r = in.readExact(framesStart, field, "ID3v2 extended header"); !r) return r.error();
        // Its size is stored with or without itself, syncsafe or not, depending on the writer.
        for (const std::uint64_t size : {syncsafe32(field.data()), std::uint64_t{be32(field.data())}}) {
            starts.insert(framesStart + size);
            starts.insert(framesStart + 4 + size);
        }
    }
    return ChapterWalk(in, major).walkFrames(std::move(starts), end, 0);
}

}  // namespace quorin::audio::detail
