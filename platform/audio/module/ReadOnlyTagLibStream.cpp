/*
 * Answers TagLib's reads from a file already open, keeping a length and a cursor of its own. A
 * seek only moves the cursor; a read is cut to the bytes left after it, goes to the file by
 * absolute offset, then advances it. Failed or short reads set a flag that the stream's owner has
 * to check once TagLib is done.
 */
#include "platform/audio/module/ReadOnlyTagLibStream.h"

#include <algorithm>
#include <limits>

namespace quorin::audio {

ReadOnlyTagLibStream::ReadOnlyTagLibStream(const fileio::ReadOnlyFile& file)
    : file_(file),
      length_(static_cast<long>(std::min<std::int64_t>(file.identity().size, std::numeric_limits<long>::max()))) {}

TagLib::FileName ReadOnlyTagLibStream::name() const {
    return file_.path().c_str();
}

TagLib::ByteVector ReadOnlyTagLibStream::readBlock(unsigned long length) {
    // TagLib asks for lengths it read from the file: never allocate more than the file still holds.
    const long remaining = position_ < length_ ? length_ - position_ : 0;
    // At position 900 of 1000, a request for 4096 bytes becomes 100; at or past the end it becomes
    // 0 and the file is not touched.
    const auto wanted = static_cast<unsigned int>(
        std::min<unsigned long>({length, static_cast<unsigned long>(remaining), std::numeric_limits<unsigned int>::max()}));
    if (wanted == 0) return {};
    TagLib::ByteVector block(wanted, '\0');
    auto got = file_.readAt(static_cast<std::uint64_t>(position_),
                            std::as_writable_bytes(std::span(block.data(), block.size())));
    if (!got.ok()) {
        readFailed_ = true;
        return {};
    }
    // Fewer bytes than the length promised: the file shrank since it was opened.
    if (*got != wanted) readFailed_ = true;
    block.resize(static_cast<unsigned int>(*got));
    // Advances by the bytes received, so after a short read tell() still matches the data handed
    // out.
    position_ += static_cast<long>(*got);
    return block;
}

void ReadOnlyTagLibStream::writeBlock(const TagLib::ByteVector&) { ++refusedWrites_; }

void ReadOnlyTagLibStream::insert(const TagLib::ByteVector&, unsigned long, unsigned long) { ++refusedWrites_; }

void ReadOnlyTagLibStream::removeBlock(unsigned long, unsigned long) { ++refusedWrites_; }

void ReadOnlyTagLibStream::truncate(long) { ++refusedWrites_; }

void ReadOnlyTagLibStream::seek(long offset, Position position) {
    long base = 0;
    switch (position) {
        case Beginning: base = 0; break;
        case Current: base = position_; break;
        case End: base = length_; break;
    }
    // Targets past the end are accepted; readBlock then returns an empty block.
    long target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) return;  // as a failed fseek: stay put
    position_ = target;
}

}  // namespace quorin::audio
