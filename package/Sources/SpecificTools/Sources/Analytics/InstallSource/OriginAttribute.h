#pragma once
// The extended attribute in which downloaders (browsers, wget --xattr, curl --xattr) record where
// a file came from: "user.xdg.origin.url". Read through links (the running program is known by
// the link /proc/self/exe) into a buffer of at most kMaximumOriginAttributeSize bytes; a larger
// value is not read at all, since a truncated URL would name another place.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace quorin {

inline constexpr const char* kOriginURLAttributeName = "user.xdg.origin.url";
inline constexpr std::size_t kMaximumOriginAttributeSize = 8 * 1024;

// The attribute's bytes; none when the file, the attribute or support for attributes is missing,
// or the value is empty or larger than the cap.
std::optional<std::string> readOriginURLAttribute(const std::filesystem::path& path);

}  // namespace quorin
