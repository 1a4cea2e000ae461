#include "platform/image/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/image/ImageError.h"

namespace quorin::image {

struct ByteSource::Storage {
    int fd = -1;
    std::vector<std::uint8_t> bytes;

    ~Storage() {
        if (fd >= 0) ::close(fd);
    }
};

ByteSource::ByteSource(std::shared_ptr<const Storage> storage, std::int64_t size)
    : storage_(std::move(storage)), size_(size) {}

Result<ByteSource> ByteSource::openFile(const std::filesystem::path& path,
                                        const std::optional<FileIdentity>& expected) {
    auto storage = std::make_shared<Storage>();
    storage->fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (storage->fd < 0) {
        Error error = imageError(kInvalidImage, "The image file cannot be opened.");
        error.setInfo(Error::kFilePathKey, path);
        error.setUnderlying(posixError(errno, "open"));
        return error;
    }
    struct stat facts {};
    if (::fstat(storage->fd, &facts) != 0) {
        return imageError(kInvalidImage, "The image file cannot be examined.").setUnderlying(posixError(errno, "fstat"));
    }
    if (!S_ISREG(facts.st_mode)) {
        return imageError(kInvalidImage, "The image path is not a regular file.").setInfo(Error::kFilePathKey, path);
    }
    if (expected) {
        const bool same = facts.st_dev == expected->device && facts.st_ino == expected->inode &&
                          facts.st_size == expected->size &&
                          facts.st_mtim.tv_sec == expected->modificationTime.tv_sec &&
                          facts.st_mtim.tv_nsec == expected->modificationTime.tv_nsec;
        if (!same) {
            return imageError(kInvalidImage, "The image file changed since it was scanned.")
                .setInfo(Error::kFilePathKey, path);
        }
    }
    return ByteSource(std::move(storage), facts.st_size);
}

ByteSource ByteSource::fromBytes(std::vector<std::uint8_t> bytes) {
    auto storage = std::make_shared<Storage>();
    storage->bytes = std::move(bytes);
    const auto size = static_cast<std::int64_t>(storage->bytes.size());
    return ByteSource(std::move(storage), size);
}

Result<std::size_t> ByteSource::readAt(std::int64_t offset, void* buffer, std::size_t length) const {
    if (offset < 0 || offset >= size_ || length == 0) return std::size_t{0};
    length = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length), size_ - offset));
    if (storage_->fd < 0) {
        std::memcpy(buffer, storage_->bytes.data() + offset, length);
        return length;
    }
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (done < length) {
        const ssize_t got = ::pread(storage_->fd, out + done, length - done, offset + static_cast<std::int64_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return imageError(kInvalidImage, "The image file cannot be read.").setUnderlying(posixError(errno, "pread"));
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

Result<std::vector<std::uint8_t>> ByteSource::readRange(std::int64_t offset, std::size_t length) const {
    if (offset < 0 || offset > size_ || static_cast<std::int64_t>(length) > size_ - offset) {
        return imageError(kInvalidImage, "The image data ends early.");
    }
    std::vector<std::uint8_t> bytes(length);
    auto got = readAt(offset, bytes.data(), length);
    if (!got) return got.error();
    if (*got != length) return imageError(kInvalidImage, "The image data ends early.");
    return bytes;
}

ByteCursor::ByteCursor(const ByteSource& source, std::int64_t offset)
    : source_(source), buffer_(64 * 1024), position_(offset) {}

void ByteCursor::seek(std::int64_t offset) { position_ = offset; }

int ByteCursor::next() {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + static_cast<std::int64_t>(bufferLength_)) {
        auto got = source_.readAt(position_, buffer_.data(), buffer_.size());
        if (!got) failed_ = true;
        bufferStart_ = position_;
        bufferLength_ = got ? *got : 0;
        if (bufferLength_ == 0) return -1;
    }
    return buffer_[static_cast<std::size_t>(position_++ - bufferStart_)];
}

}  // namespace quorin::image
