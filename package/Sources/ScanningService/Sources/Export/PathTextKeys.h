#pragma once
// How the export compares and orders location paths: as Unicode text, whatever their bytes.

#include <string>
#include <string_view>

namespace quorin {

// The path in lower case, for the case-insensitive equality of exported copies. Bytes that are not
// UTF-8 stay distinct (they are lowered in their escaped export form).
std::string lowercasedPathKey(std::string_view path);
// The canonical (NFC) form of a UTF-8 path, so canonically equivalent paths order together; the
// bytes themselves for a path that is not UTF-8.
std::string canonicalOrderKey(std::string_view path);

}  // namespace quorin
