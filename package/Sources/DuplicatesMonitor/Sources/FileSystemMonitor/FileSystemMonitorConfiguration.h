#pragma once
// What a FileSystemMonitor watches. Only `latency` and `monitoredPaths` reach the watcher; the
// change sets and the ignored paths are kept and handed back but filter nothing: every event
// below a monitored path reaches the observers, whatever its kind.

#include <filesystem>
#include <optional>
#include <vector>

#include "DuplicatesMonitor/Sources/FileSystemMonitor/FileSystemChange.h"

namespace quorin {

struct FileSystemMonitorConfiguration {
    // Seconds a change may wait to be delivered with the ones after it; 0 delivers each batch the
    // watcher reports as it comes.
    double latency = 0.0;
    std::vector<std::filesystem::path> monitoredPaths;  // watched recursively
    std::optional<FileSystemChange> monitoredChanges;
    std::vector<std::filesystem::path> ignoredPaths;
    std::optional<FileSystemChange> ignoredChanges;

    // Latency 0, no paths, no change sets; made once.
    static const FileSystemMonitorConfiguration& defaultConfiguration();

    friend bool operator==(const FileSystemMonitorConfiguration&, const FileSystemMonitorConfiguration&) = default;
};

}  // namespace quorin
