#pragma once
// Where the application keeps what it writes besides settings and logs: the persistent-content
// folder (stores and state files) and the cached-content folder. StandardDirectoriesProvider puts
// them below the XDG homes, one per edition like the settings file and the logs:
// "<data home>/<base identifier>" and "<cache home>/<base identifier>", each made with mode 0700.

#include <filesystem>

#include "platform/error/Result.h"

namespace quorin {

class QNDirectoriesProvider {
public:
    virtual ~QNDirectoriesProvider() = default;
    virtual std::filesystem::path URLForPersistentContent() const = 0;
    virtual std::filesystem::path URLForCachedContent() const = 0;
};

class StandardDirectoriesProvider final : public QNDirectoriesProvider {
public:
    // The folders of the current XDG homes and base identifier; nothing is created.
    StandardDirectoriesProvider();

    std::filesystem::path URLForPersistentContent() const override { return persistentContent_; }
    std::filesystem::path URLForCachedContent() const override { return cachedContent_; }

    // Creates both folders (and missing parents) with mode 0700; existing folders are kept.
    Result<void> makeContentDirectories() const;

private:
    std::filesystem::path persistentContent_;
    std::filesystem::path cachedContent_;
};

}  // namespace quorin
