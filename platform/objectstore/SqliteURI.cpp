/*
 * Builds the URI from the resolved path, letting only ASCII-style plain characters and slashes
 * through unescaped.
 */
#include "platform/objectstore/SqliteURI.h"

#include <cctype>
#include <system_error>

namespace quorin::objectstore {

std::string sqliteFileURI(const std::filesystem::path& path, const std::string& query) {
    static const char* hex = "0123456789ABCDEF";
    std::error_code ec;
    // The weak form accepts a file that does not exist yet.
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    const auto normal = ec ? path.lexically_normal() : canonical;
    std::string uri = "file:";
    for (unsigned char c : normal.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // High half first: a space, 0x20, becomes "%20" and "?", 0x3F, becomes "%3F".
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?" + query;
}

}  // namespace quorin::objectstore
