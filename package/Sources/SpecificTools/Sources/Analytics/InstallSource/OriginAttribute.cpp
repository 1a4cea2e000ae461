/*
 * Reads one extended attribute whole or not at all, starting with a 512-byte buffer and resizing
 * it when the kernel reports that the value does not fit.
 */
#include "SpecificTools/Sources/Analytics/InstallSource/OriginAttribute.h"

#include <sys/xattr.h>

#include <cerrno>

namespace quorin {

std::optional<std::string> readOriginURLAttribute(const std::filesystem::path& path) {
    // The value may grow between asking its size and reading it (ERANGE): ask again a few times.
    std::size_t capacity = 512;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string buffer(capacity, '\0');
        const ssize_t length = ::getxattr(path.c_str(), kOriginURLAttributeName, buffer.data(), buffer.size());
        if (length > 0) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        if (length == 0 || errno != ERANGE) return std::nullopt;
        const ssize_t size = ::getxattr(path.c_str(), kOriginURLAttributeName, nullptr, 0);
        if (size <= 0) return std::nullopt;
        if (static_cast<std::size_t>(size) > kMaximumOriginAttributeSize) return std::nullopt;
        // A 700-byte value fails the first read with ERANGE, is measured here as 700, and fits on
        // the next pass unless it has grown again.
        capacity = static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

}  // namespace quorin
