#pragma once
// Opening the preferences store. A missing file, an empty one or a database without tables is a new
// store. A file whose contents are damaged (corrupt, or not a database) is set aside as
// "<name>.damaged-<UTC time>" with its side files and a new store is made in its place. A store
// that is locked by another process, cannot be migrated or cannot be read is left untouched: the
// application runs on a store in memory, writes nothing to the file, and says why in the log.
// Either way the store counts as new, so the defaults document fills it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/objectstore/PersistentStoreCoordinator.h"

namespace quorin {

struct OpenedPreferencesStore {
    std::shared_ptr<objectstore::PersistentStoreCoordinator> coordinator;
    bool isNew = false;
    // What happened to the file, for the log; none when it opened as it was.
    std::optional<std::string> notice;
};

// Without a URL, a store in memory.
OpenedPreferencesStore openPreferencesStore(const std::optional<std::filesystem::path>& url);

}  // namespace quorin
