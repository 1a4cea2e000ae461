#pragma once
// Strings files ("InfoPlist.strings" in a bundle's localisation folders): lines of
//   "key" = "value";
// with /* */ and // comments, keys and values quoted or bare, in UTF-8 or UTF-16 (by its byte-order
// mark). A strings file compiled to a property list (binary or XML) is read as one. Read with the
// same caps as property lists; the result is an object of strings.

#include <cstdint>
#include <filesystem>
#include <span>

#include "FileModel/Sources/PropertyList/BoundedPropertyList.h"

namespace quorin {

Result<Value> parseStringsFile(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits = {});
Result<Value> readStringsFile(const std::filesystem::path& file, const PropertyListLimits& limits = {},
                              const std::filesystem::path& scanRoot = {},
                              const std::optional<fs::FileIdentity>& rootIdentity = std::nullopt);

}  // namespace quorin
