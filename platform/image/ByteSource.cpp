/*
 * Serves image bytes by position from an open file or from memory, behind one interface. Both
 * factories fill a Storage and fix the size; copies of a source share that storage. readAt() clips
 * each request to the size, and readRange() builds on it but turns a short read into an error.
 * ByteCursor reads through readAt() in blocks of 64 KiB and hands out single bytes.
 */
#include "platform/image/ByteSource.h"

#include <cstring>

#include "platform/image/ImageError.h"

namespace quorin::image {

// A set file marks a file source; otherwise bytes holds the data.
struct ByteSource::Storage {
    std::optional<fileio::ReadOnlyFile> file;
    std::vector<std::uint8_t> bytes;
};

ByteSource::ByteSource(std::shared_ptr<const Storage> storage, std::int64_t size)
    : storage_(std::move(storage)), size_(size) {}

Result<ByteSource> ByteSource::openFile(const std::filesystem::path& path,
                                        const std::optional<FileIdentity>& expected) {
    auto file = fileio::ReadOnlyFile::open(path, expected);
    if (!file) {
        const bool changed = file.error().is(fileio::kReadOnlyFileErrorDomain,
                                             static_cast<std::int64_t>(fileio::ReadOnlyFileError::identityMismatch));
        Error error = imageError(kInvalidImage, changed ? "The image file changed since it was scanned."
                                                        : "The image file cannot be opened.");
        error.setInfo(Error::kFilePathKey, path);
        error.setUnderlying(file.error());
        return error;
    }
    // Taken before the file is moved into the storage.
    const std::int64_t size = file->identity().size;
    auto storage = std::make_shared<Storage>();
    storage->file.emplace(std::move(*file));
    return ByteSource(std::move(storage), size);
}

ByteSource ByteSource::fromBytes(std::vector<std::uint8_t> bytes) {
    auto storage = std::make_shared<Storage>();
    storage->bytes = std::move(bytes);
    // Counted from the storage, since the parameter has been moved from.
    const auto size = static_cast<std::int64_t>(storage->bytes.size());
    return ByteSource(std::move(storage), size);
}

Result<std::size_t> ByteSource::readAt(std::int64_t offset, void* buffer, std::size_t length) const {
    if (offset < 0 || offset >= size_ || length == 0) return std::size_t{0};
    // With size 100, offset 90 and length 20, this leaves 10 bytes.
    length = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length), size_ - offset));
    if (!storage_->file) {
        std::memcpy(buffer, storage_->bytes.data() + offset, length);
        return length;
    }
    auto got = storage_->file->readAt(static_cast<std::uint64_t>(offset),
                                      {static_cast<std::byte*>(buffer), length});
    if (!got) return imageError(kInvalidImage, "The image file cannot be read.").setUnderlying(got.error());
    return *got;
}

Result<std::vector<std::uint8_t>> ByteSource::readRange(std::int64_t offset, std::size_t length) const {
    // Subtracting avoids an overflow in offset + length, and checking first means a false length
    // from a damaged file allocates nothing.
    if (offset < 0 || offset > size_ || static_cast<std::int64_t>(length) > size_ - offset) {
        return imageError(kInvalidImage, "The image data ends early.");
    }
    std::vector<std::uint8_t> bytes(length);
    auto got = readAt(offset, bytes.data(), length);
    if (!got) return got.error();
    // Reached when a file has shrunk since it was opened.
    if (*got != length) return imageError(kInvalidImage, "The image data ends early.");
    return bytes;
}

// Keeps a reference, so the source must outlive the cursor. The buffer starts empty and the first
// next() fills it.
ByteCursor::ByteCursor(const ByteSource& source, std::int64_t offset)
    : source_(source), buffer_(64 * 1024), position_(offset) {}

// Reads nothing; next() refills only if the position lies outside the buffered block.
void ByteCursor::seek(std::int64_t offset) { position_ = offset; }

int ByteCursor::next() {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + static_cast<std::int64_t>(bufferLength_)) {
        auto got = source_.readAt(position_, buffer_.data(), buffer_.size());
        // Stays set after later successful reads, so one check at the end of a walk is enough.
        if (!got) failed_ = true;
        bufferStart_ = position_;
        bufferLength_ = got ? *got : 0;
        // The position does not move, so another call tries the same place again.
        if (bufferLength_ == 0) return -1;
    }
    return buffer_[static_cast<std::size_t>(position_++ - bufferStart_)];
}

}  // namespace quorin::image
