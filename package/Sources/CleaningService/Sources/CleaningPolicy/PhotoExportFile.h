#pragma once
// Writing an exported photo into a folder without touching anything already there. The name is
// one component made from the item's relative name: its last component after "/" ("../x" gives
// "x"), "photo" when that is empty; "." and ".." and any name holding a NUL are refused. The data
// goes into an unnamed file (or, where the file system has none, a hidden partial name) that is
// synced and then linked in under the first free name: "x.jpg", "x 2.jpg", "x 3.jpg", ... A stop
// at any point leaves no partial file under a visible name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/Result.h"

namespace quorin {

// The one component an export of `relativeName` is named after; none when it is refused.
std::optional<std::string> photoExportName(std::string_view relativeName);

// Writes `data` into `folder` under the first free name for `name` (one component); gives the
// path written.
Result<std::filesystem::path> writePhotoExport(const std::filesystem::path& folder, const std::string& name, std::string_view data);

}  // namespace quorin
