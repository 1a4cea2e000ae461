#pragma once
// KQQuarantine: the download events database, if the user names one, and the origin attribute
// of downloaded files.
//
// Linux keeps no system-wide record of downloads, so there is no database unless the setting
// kEventsDatabaseKey names one (an absolute path; empty by default). A browser's own history is
// never read on a guess. The database is opened as another program's file (ForeignDatabase: never
// created or written, no side files beside it) and closed again within each entries() call; at
// most kMaximumRows events are read. Table "LSQuarantineEvent": column 0 the event identifier, 3 the agent name, 4 the
// download URL, each as UTF-8 text.
//
// Failures are never reported to the caller: a database that cannot be opened or queried has no
// entries, and the reason goes to the system log. Used by one thread at a time.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "SpecificTools/Sources/Analytics/InstallSource/KQQuarantineEntry.h"

namespace quorin {

class KQQuarantine {
public:
    static constexpr const char* kEventsDatabaseKey = "InstallSourceEventsDatabase";
    static constexpr std::size_t kMaximumRows = 10000;
    // Longer download URLs are no URLs a download could have had; such rows are skipped.
    static constexpr std::size_t kMaximumURLBytes = 8 * 1024;

    // On the database the setting names, read now.
    static KQQuarantine systemQuarantine();
    // The setting's path: none when it is unset, empty, not text or not absolute.
    static std::optional<std::filesystem::path> configuredDatabasePath();

    explicit KQQuarantine(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}

    const std::optional<std::filesystem::path>& path() const { return path_; }

    // Every usable event, in the database's row order: rows without a download URL, or with one
    // that is not UTF-8 or too long, are skipped. The entries carry timestamp 0 and type 0.
    std::vector<KQQuarantineEntry> entries() const;

    // The download URL recorded on a file (its origin attribute), without user information;
    // none when the file has none or it is no absolute URL.
    static std::optional<std::string> originURLForPath(const std::filesystem::path& path);

private:
    std::optional<std::filesystem::path> path_;
};

}  // namespace quorin
