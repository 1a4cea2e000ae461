#pragma once
// Plain absolute paths: an absolute path whose components are joined by single slashes, none
// empty, "." or "..", with no slash at the end ("/" itself is plain). Lexical normalisation leaves
// such a path as it is, and it compares and splits as bytes the way its components do: the
// component-wise forms of std::filesystem cost more than the work done with the path where a
// clean handles each copy a few times.

#include <filesystem>
#include <string_view>

namespace quorin::fs {

// Components joined by single slashes, none empty, "." or "..", and no slash at either end.
bool hasPlainComponents(std::string_view components);
bool isPlainAbsolute(std::string_view text);
// path.lexically_normal(), without the component-wise work for a plain absolute path.
std::filesystem::path lexicallyNormal(const std::filesystem::path& path);

}  // namespace quorin::fs
