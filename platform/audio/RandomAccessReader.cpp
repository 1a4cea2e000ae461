#include "platform/audio/RandomAccessReader.h"

#include <algorithm>
#include <cstring>

namespace quorin::audio {

Result<std::size_t> MemoryReader::readAt(std::uint64_t offset, std::span<std::byte> buffer) {
    if (offset >= bytes_.size()) return std::size_t{0};
    const auto count = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
    std::memcpy(buffer.data(), bytes_.data() + offset, count);
    return static_cast<std::size_t>(count);
}

}  // namespace quorin::audio
