#pragma once
// Whether two entries hold the same content: for a file its bytes, for a link its target, for a
// folder the same names each with the same content, all the way down. Permissions, owners and
// times are not compared (a copy made across file systems keeps none of them but the mode).
// Nothing is followed through a link; a special file is never equal to anything.

#include <filesystem>

#include "platform/error/Result.h"
#include "platform/fs/FileOps.h"

namespace quorin {

Result<bool> sameEntryContent(const fs::FileOps& ops, const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace quorin
