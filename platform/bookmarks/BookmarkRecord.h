#pragma once
// The bookmark record: what is remembered of a location so that it can be found again.
//
// Frozen encoding, version 1 (all integers little-endian, all lengths in bytes):
//   "QZBM"                magic
//   u16 version           1
//   u32 n, n bytes        absolute, lexically normalised path (raw bytes, any encoding)
//   u64 device            st_dev when the bookmark was made
//   u64 inode             st_ino when the bookmark was made
//   u32 n, n bytes        filesystem UUID ("" when the filesystem has none that we can see)
//   u32 n, n bytes        the path inside that filesystem, from its root ("/" for the root)
// Nothing may follow. A record of a later version does not decode (unsupportedVersion); decoding
// never reads past the end of the data and caps every length.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/error/Result.h"

namespace quorin::bookmarks {

struct BookmarkRecord {
    static constexpr std::uint16_t kFormatVersion = 1;
    static constexpr const char* kErrorDomain = "Bookmarks.BookmarkRecord";
    enum ErrorCode { malformed = 1, unsupportedVersion = 2 };

    std::filesystem::path path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string volumeUuid;
    std::filesystem::path pathInVolume;

    std::vector<std::uint8_t> encode() const;
    static Result<BookmarkRecord> decode(std::span<const std::uint8_t> data);

    friend bool operator==(const BookmarkRecord&, const BookmarkRecord&) = default;
};

}  // namespace quorin::bookmarks
