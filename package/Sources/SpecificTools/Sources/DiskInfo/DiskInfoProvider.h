#pragma once
// Where the disk access manager learns the machine's disks and which volume holds a file. The system
// provider reads the live machine; tests give a fake one.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "SpecificTools/Sources/DiskInfo/QNDiskInfo.h"
#include "platform/error/Error.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/SystemRoots.h"

namespace quorin {

class DiskInfoProvider {
public:
    virtual ~DiskInfoProvider() = default;

    // The disks and volumes as they are now. May be slow (it reads sysfs); called off the hot path.
    virtual std::vector<QNDiskInfo> allDiskInfos() = 0;

    // The mount point of the volume holding `file`, or none when no mounted volume holds it. Called
    // for every session from many threads at once: cheap and thread-safe.
    virtual std::optional<std::filesystem::path> volumeURLForFile(const std::filesystem::path& file) = 0;
};

class SystemDiskInfoProvider final : public DiskInfoProvider {
public:
    explicit SystemDiskInfoProvider(fs::SystemRoots roots = fs::SystemRoots::live(),
                                    std::function<void(const Error&)> reportError = {});

    // Re-reads the mount table as well, so volume look-ups follow every disk update.
    std::vector<QNDiskInfo> allDiskInfos() override;
    std::optional<std::filesystem::path> volumeURLForFile(const std::filesystem::path& file) override;

private:
    std::shared_ptr<const fs::MountTable> currentMounts();

    const fs::SystemRoots roots_;
    const std::function<void(const Error&)> reportError_;
    std::mutex mutex_;
    std::shared_ptr<const fs::MountTable> mounts_;
};

}  // namespace quorin
