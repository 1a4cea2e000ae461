#include "ScanningService/Sources/Results/UnreadFiles.h"

namespace quorin {

void UnreadFilesRecord::add(const std::filesystem::path& path, const Error& reason) {
    std::lock_guard lock(mutex_);
    ++count_;
    if (listed_.size() < kMaxUnreadFilesListed) listed_.push_back({path, reason});
}

std::int64_t UnreadFilesRecord::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::vector<UnreadFile> UnreadFilesRecord::listed() const {
    std::lock_guard lock(mutex_);
    return listed_;
}

}  // namespace quorin
