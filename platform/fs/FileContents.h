#pragma once
// Writing whole contents to files: every byte or an error, and replacing a file of the program's own
// (settings, saved state, an export written where the user chose) so that a reader or a crash finds
// the old contents or the new, never a mix. Never used on the files a scan found: those are moved,
// linked or copied by FileOps, which replaces nothing.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error/Result.h"
#include "platform/fs/SystemCalls.h"

namespace quorin::fs {

// Writes all of `contents` to `fd`, going on after interrupted and short writes. The error names
// `path`; a write that takes no byte fails with EIO rather than looping.
Result<void> writeAll(const SystemCalls& calls, int fd, std::string_view contents, const std::filesystem::path& path);

// Writes `contents` to a new file beside `file` (mode 0600), flushes it, renames it over `file` and
// flushes the folder so the rename survives a power cut. On a failure before the rename the new file
// is removed and `file` is left as it was; a failure to flush the folder after it (an I/O error)
// leaves `file` replaced but perhaps not durable, and is reported. A folder the file system cannot
// flush (EINVAL, ENOTSUP) is no failure. The folder must exist.
Result<void> replaceFileContents(const std::filesystem::path& file, std::string_view contents,
                                 std::shared_ptr<const SystemCalls> calls = liveSystemCalls());

// Renames `file` out of the way inside its folder, to `name` or, when that is taken, "<name>-2" up to
// "<name>-100", never replacing anything (a damaged state file kept for a later look); gives where
// it went.
Result<std::filesystem::path> setFileAside(const std::filesystem::path& file, const std::string& name,
                                           std::shared_ptr<const SystemCalls> calls = liveSystemCalls());

// Removes the new files that replaceFileContents of `file` left beside it when it was stopped
// before its rename (a crash, a kill): only names of its own pattern, never `file` itself. Gives how
// many went. A replacement under way in another process at that moment loses its new file and
// fails, which leaves `file` as it was.
Result<std::size_t> removeStaleReplacementFiles(const std::filesystem::path& file,
                                                std::shared_ptr<const SystemCalls> calls = liveSystemCalls());

}  // namespace quorin::fs
