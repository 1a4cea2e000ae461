/*
 * Sets a store and its side files aside under a new name, then removes older copies by their
 * names. The entry point first looks for a file of the store, hands the move to the coordinator,
 * and walks the folder only once that has succeeded. The order matters: a failed move returns
 * before anything is unlinked.
 */
#include "DuplicatesMonitor/Sources/Storage/MonitorStoreFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>


namespace quorin {

namespace {

// lstat looks at the name itself, so a symbolic link whose target is gone still counts as present.
bool isPresent(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool anyStoreFileIsPresent(const std::filesystem::path& store) {
    // The main file is not required: a "-wal" left on its own also answers true and gets moved.
    if (isPresent(store)) return true;
    for (const char* suffix : MonitorStoreFiles::kSideFileSuffixes) {
        auto side = store;
        side += suffix;
        if (isPresent(side)) return true;
    }
    return false;
}

bool belongsToCopy(const std::string& name, const std::string& copy) {
    if (name == copy) return true;
    for (const char* suffix : MonitorStoreFiles::kSideFileSuffixes) {
        if (name == copy + suffix) return true;
    }
    return false;
}

// Every earlier copy's file; folders of that name are left alone (nothing here makes them).
void removeCopiesBefore(const std::filesystem::path& folder, const std::filesystem::path& newest) {
    const std::string prefix = std::string(MonitorStoreFiles::kStoreName) + objectstore::PersistentStoreCoordinator::kSetAsideInfix;
    const std::string keep = newest.filename().string();
    std::error_code ec;
    for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        const std::string name = entry->path().filename().string();
        // With "monitor.db.damaged-T2" as the newest, its own "-wal" stays while
        // "monitor.db.damaged-T1-wal" goes.
        if (name.compare(0, prefix.size(), prefix) != 0 || belongsToCopy(name, keep)) continue;
        struct stat info {};
        if (::lstat(entry->path().c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        (void)::unlink(entry->path().c_str());
    }
}

}  // namespace

Result<std::optional<std::filesystem::path>> MonitorStoreFiles::setAside(const std::filesystem::path& folder) {
    const auto store = storeURL(folder);
    if (!anyStoreFileIsPresent(store)) return std::optional<std::filesystem::path>();
    auto aside = objectstore::PersistentStoreCoordinator::setAsidePersistentStore(store);
    if (!aside) return aside.error();
    removeCopiesBefore(folder, *aside);
    return std::optional<std::filesystem::path>(*aside);
}

}  // namespace quorin
