/*
 * Surveys the machine's volumes for the disk list and keeps the latest mount table, from which
 * volume look-ups are answered. Tables are immutable snapshots behind shared pointers, and the
 * mutex guards only the pointer, so a look-up goes on using its table while an update installs a
 * new one.
 */
#include "SpecificTools/Sources/DiskInfo/DiskInfoProvider.h"

#include "platform/fs/VolumeSurvey.h"

namespace quorin {

SystemDiskInfoProvider::SystemDiskInfoProvider(fs::SystemRoots roots, std::function<void(const Error&)> reportError)
    : roots_(std::move(roots)), reportError_(std::move(reportError)) {}

std::vector<QNDiskInfo> SystemDiskInfoProvider::allDiskInfos() {
    auto survey = fs::surveyVolumes(roots_);
    // A failed survey leaves the earlier mount table in place, so look-ups go on with it.
    if (!survey.ok()) {
        if (reportError_) reportError_(survey.error());
        return {};
    }
    auto infos = QNDiskInfo::allDiskInfos(survey.value());
    auto mounts = std::make_shared<const fs::MountTable>(std::move(survey->mounts));
    std::lock_guard lock(mutex_);
    mounts_ = std::move(mounts);
    return infos;
}

std::shared_ptr<const fs::MountTable> SystemDiskInfoProvider::currentMounts() {
    {
        std::lock_guard lock(mutex_);
        if (mounts_) return mounts_;
    }
    auto read = fs::MountTable::read(roots_);
    if (!read.ok()) {
        if (reportError_) reportError_(read.error());
        return nullptr;
    }
    auto mounts = std::make_shared<const fs::MountTable>(std::move(read.value()));
    std::lock_guard lock(mutex_);
    // The read ran without the lock, so another thread may have stored a table meanwhile; that one
    // is kept.
    if (!mounts_) mounts_ = std::move(mounts);
    return mounts_;
}

std::optional<std::filesystem::path> SystemDiskInfoProvider::volumeURLForFile(const std::filesystem::path& file) {
    const auto mounts = currentMounts();
    if (!mounts) return std::nullopt;
    const fs::MountEntry* mount = mounts->mountContaining(file);
    if (!mount) return std::nullopt;
    return mount->mountPoint;
}

}  // namespace quorin
