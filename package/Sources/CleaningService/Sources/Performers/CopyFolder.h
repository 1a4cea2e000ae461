#pragma once
// Where a clean and a put back reach a copy: its folder, opened beneath the scan location the copy
// was found in, without following any link below the location (fs::FileOps::openFolderBeneath).
// A folder on the copy's path that was swapped for a link, or renamed so that the path leads
// elsewhere, after the scan fails that copy alone: nothing outside the location is ever checked,
// moved, linked, removed or made in the copy's name. The location itself is resolved by its path,
// as the scan resolved it.

#include <filesystem>
#include <optional>

#include "CleaningService/Sources/Model/CleaningError.h"
#include "platform/fs/FileOps.h"

namespace quorin {

// The folder holding `copy`, opened beneath `location`; EXDEV without a location.
Result<fs::Descriptor> openCopyFolder(const fs::FileOps& ops, const std::optional<std::filesystem::path>& location,
                                      const std::filesystem::path& copy);
// The same, making the missing folders on the way (`mode` less the umask); the copy's own folder,
// when it is made below the location, with `ownFolderMode` (less the umask) when given, so a stop
// before its mode is set again leaves it no more open than that.
Result<fs::FileOps::MadeFolders> makeCopyFolder(const fs::FileOps& ops, const std::optional<std::filesystem::path>& location,
                                                const std::filesystem::path& copy, mode_t mode,
                                                std::optional<mode_t> ownFolderMode = std::nullopt);

// What a failure to open a copy's folder means for the copy: missing when a folder on its path is
// gone, else no longer the copy scanned (its path leads through a link or out of its location).
CleaningError copyFolderFailure(const Error& error);

}  // namespace quorin
