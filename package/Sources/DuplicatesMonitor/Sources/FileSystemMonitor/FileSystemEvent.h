#pragma once
// FileSystemEvent: one event of the recursive watching, as a plain value: the watcher's identifier,
// the path as the watcher reported it (bytes, names need not be UTF-8) and its kinds.

#include <cstdint>
#include <filesystem>
#include <string>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemChange.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

struct FileSystemEvent {
    std::uint64_t identifier = 0;
    std::filesystem::path path;
    FileSystemChange change;

    FileSystemEvent() = default;
    FileSystemEvent(std::uint64_t identifier, std::filesystem::path path, FileSystemChange change)
        : identifier(identifier), path(std::move(path)), change(change) {}

    // Marked as a folder by the event's own bit, not by the disk: the item may be gone already.
    FileUrl url() const { return FileUrl(path, isDirectoryEvent()); }
    bool isDirectoryEvent() const { return change.contains(FileSystemChange::isDirectory); }
    bool isCreated() const { return change.contains(FileSystemChange::created); }
    bool isRemoved() const { return change.contains(FileSystemChange::removed); }
    bool isRenamed() const { return change.contains(FileSystemChange::renamed); }
    // A folder that went away from its path: removed, or moved (either side of the move).
    bool isDirectoryRemoved() const {
        return isDirectoryEvent() && change.intersects(FileSystemChange::removed | FileSystemChange::renamed);
    }
    bool shouldScanSubdirs() const { return change.contains(FileSystemChange::scanSubDirs); }

    // "<path> (<identifier>) changed: <change>", the path escaped for one line of UTF-8
    // (platform/error/EscapedText.h): a name from disk may hold any byte.
    std::string description() const;

    friend bool operator==(const FileSystemEvent&, const FileSystemEvent&) = default;
};

}  // namespace quorin
