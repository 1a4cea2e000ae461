#pragma once
// Streams byte ranges of an opened file into one SHA-256 through one bounded buffer, reused for
// every range: memory stays at most kDigestBufferSize whatever the file or range size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin {

// Every digesting thread keeps a buffer this large once it read a file as large: with 1 MiB, a scan
// of large files held several MiB in buffers for no faster digest (reads of 256 KiB already keep
// the disk and the digest busy).
inline constexpr std::size_t kDigestBufferSize = std::size_t{256} << 10;

struct FileByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The SHA-256 of the ranges' bytes, in the given order. A range that ends before its length (the
// file shrank) fails like a read error, with a fileio identityMismatch error.
Result<std::vector<std::uint8_t>> digestFileRanges(const fileio::ReadOnlyFile& file,
                                                   std::span<const FileByteRange> ranges);

// Fails with a fileio identityMismatch error when the file's device, inode, size, modification time
// or status change time is no longer what it was when the file was opened: the bytes just read may
// mix two versions of the file.
Result<void> verifyUnchangedSinceOpening(const fileio::ReadOnlyFile& file);

}  // namespace quorin
