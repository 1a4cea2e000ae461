#pragma once
// Which items below a root a walk looks at. A filter judges an item from what the walk already
// read about it (its one statx and, where known, its type identifier) and never reads the disk
// again. Folders pass every filter, since nothing below a rejected folder would be reached;
// filters judge files. An item that could not be stated is rejected.
//
// Filters keep no state: the walks call them from many threads at once.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/fs/EntryStat.h"

namespace quorin {

// One item as the walk listed it.
struct EnumeratedItem {
    const std::filesystem::path& path;
    const fs::EntryStat* stat = nullptr;  // none when it could not be stated
    std::optional<std::string_view> typeIdentifier;  // when the walk knows one
};

// True: the item is looked at.
using EnumerationFilterPredicate = std::function<bool(const EnumeratedItem&)>;

class EnumerationFilter {
public:
    EnumerationFilter() = delete;

    // Folders, and files whose kind is an image or a Photos, iPhoto or Aperture library.
    static EnumerationFilterPredicate image();
    // Folders, and files larger than `size` bytes (a file of exactly `size` bytes is rejected).
    static EnumerationFilterPredicate minimumSize(std::int64_t size);
};

}  // namespace quorin
