#pragma once
// Property lists found on scanned disks (a bundle's Info.plist, a Photos library's version file),
// read as hostile input: the file size, the nesting depth and the number of objects are capped
// before the parser sees the bytes, and XML is refused when it declares entities, so nothing is
// fetched or expanded. Binary ("bplist00") and XML property lists are parsed by libplist.
//
// The result is a Value: dictionaries become objects, arrays arrays, strings strings, integers
// integers, reals floating numbers and booleans booleans. Dates and data have no JSON kind and read
// as null; a reader that needs them must not use this.
//
// A file is opened read-only, without following a symbolic link in its last component and without
// blocking, and must be a regular file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "Tools/Sources/Value.h"
#include "platform/error/Result.h"
#include "platform/fs/EntryStat.h"

namespace quorin {

struct PropertyListLimits {
    std::size_t maxBytes = 1u << 20;
    std::size_t maxDepth = 32;      // containers inside containers
    std::size_t maxObjects = 20000;  // every value, counted as often as it is referenced
};

inline constexpr const char* kPropertyListErrorDomain = "FileModel.PropertyListError";
enum class PropertyListError : std::int64_t {
    unreadable = 1,  // the file could not be opened or read; the cause is the underlying error
    tooLarge = 2,    // over the byte, depth or object limit
    malformed = 3,   // not a property list, or one libplist refuses
    entities = 4,    // XML that declares entities
};

Result<Value> parsePropertyList(std::span<const std::uint8_t> bytes, const PropertyListLimits& limits = {});
// `scanRoot`: the scan root the file lies below, which it is opened beneath (see fileio::ReadOnlyFile);
// `rootIdentity`, when given, the folder the walk opened there, which the root must still be.
Result<Value> readPropertyListFile(const std::filesystem::path& file, const PropertyListLimits& limits = {},
                                   const std::filesystem::path& scanRoot = {},
                                   const std::optional<fs::FileIdentity>& rootIdentity = std::nullopt);

// The whole of a small file, opened as above; fails when it is longer than `maxBytes`.
Result<std::vector<std::uint8_t>> readBoundedFile(const std::filesystem::path& file, std::size_t maxBytes,
                                                  const std::filesystem::path& scanRoot = {},
                                                  const std::optional<fs::FileIdentity>& rootIdentity = std::nullopt);

}  // namespace quorin
