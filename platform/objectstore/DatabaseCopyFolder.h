#pragma once
// A private folder (mode 0700) that holds one copy of a database we do not own, below a root shared
// by all such copies. The owner holds an exclusive lock on a file inside it for the folder's life,
// so a folder whose lock can be taken was left by a process that ended without removing it.

#include <filesystem>
#include <memory>

#include "platform/error/Result.h"

namespace quorin::objectstore {

class DatabaseCopyFolder {
public:
    // Creates the root when missing (0700), removes folders left by ended processes, then makes a
    // new folder of this process below the root.
    static Result<std::unique_ptr<DatabaseCopyFolder>> create(const std::filesystem::path& root);

    // Removes the folder with its contents, then lets go of the lock.
    ~DatabaseCopyFolder();
    DatabaseCopyFolder(const DatabaseCopyFolder&) = delete;
    DatabaseCopyFolder& operator=(const DatabaseCopyFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Copies `source` into the folder under `name` (a new file, 0600). Disk full is told apart.
    Result<void> copyIn(const std::filesystem::path& source, const std::string& name) const;

    // Removes the folders below `root` whose owner has ended.
    static void sweep(const std::filesystem::path& root);

private:
    DatabaseCopyFolder(std::filesystem::path path, int lockDescriptor) : path_(std::move(path)), lockDescriptor_(lockDescriptor) {}

    std::filesystem::path path_;
    int lockDescriptor_;
};

}  // namespace quorin::objectstore
