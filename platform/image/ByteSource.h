#pragma once
// Read-only positional access to the bytes of an image: a file opened as fileio::ReadOnlyFile opens
// it (never through a symbolic link, non-blocking, checked to be a regular file, beneath the scan
// root when one is given) or a buffer in memory.
// The size is fixed when the source is made; a file that shrinks afterwards reads short, which the
// decoders report as an incomplete image. Copies share the same descriptor; one source may be read
// from several threads at once (pread keeps no shared offset).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/error/Result.h"
#include "platform/fileio/ReadOnlyFile.h"

namespace quorin::image {

// What the scan saw of a file (and the root it was found below); a reopened file that differs is
// refused.
using FileIdentity = fileio::ExpectedIdentity;

class ByteSource {
public:
    static Result<ByteSource> openFile(const std::filesystem::path& path,
                                       const std::optional<FileIdentity>& expected = std::nullopt);
    static ByteSource fromBytes(std::vector<std::uint8_t> bytes);

    std::int64_t size() const { return size_; }

    // Reads up to `length` bytes at `offset`; fewer only where the data ends. Errors are I/O errors.
    Result<std::size_t> readAt(std::int64_t offset, void* buffer, std::size_t length) const;
    // Exactly `length` bytes at `offset`, or kInvalidImage when the data ends first.
    Result<std::vector<std::uint8_t>> readRange(std::int64_t offset, std::size_t length) const;

private:
    struct Storage;
    ByteSource(std::shared_ptr<const Storage> storage, std::int64_t size);

    std::shared_ptr<const Storage> storage_;
    std::int64_t size_ = 0;
};

// Reads a source forward one byte at a time through a buffer; for the marker and chunk walks.
class ByteCursor {
public:
    ByteCursor(const ByteSource& source, std::int64_t offset);

    // The next byte, or -1 at the end of the data or on a read error (see failed()).
    int next();
    std::int64_t position() const { return position_; }
    void seek(std::int64_t offset);
    bool failed() const { return failed_; }

private:
    const ByteSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t bufferStart_ = 0;
    std::size_t bufferLength_ = 0;
    std::int64_t position_ = 0;
    bool failed_ = false;
};

}  // namespace quorin::image
