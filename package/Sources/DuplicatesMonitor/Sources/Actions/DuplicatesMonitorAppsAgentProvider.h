#pragma once
// The monitor's stand-in for the Music/iTunes and Photos agents: the monitor never opens those
// applications, so a library item cleaned from the monitor fails with the monitor's action errors
// 8 (iTunes agent unavailable) and 9 (Photos agent unavailable). Every request fails at once.

#include <memory>

#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorActionError.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"

namespace quorin {

inline constexpr int kITunesAgentUnavailable = static_cast<int>(DuplicatesMonitorActionError::iTunesAgentUnavailable);
inline constexpr int kPhotosAgentUnavailable = static_cast<int>(DuplicatesMonitorActionError::photosAgentUnavailable);

class DuplicatesMonitorAppsAgentProvider final : public AppAgentsProvider {
public:
    DuplicatesMonitorAppsAgentProvider();

    std::shared_ptr<ITunesApplicationAgentProvider> iTunesAgentProvider() override { return iTunes_; }
    std::shared_ptr<PhotosApplicationAgentProvider> photosAgentProvider() override { return photos_; }

private:
    const std::shared_ptr<ITunesApplicationAgentProvider> iTunes_;
    const std::shared_ptr<PhotosApplicationAgentProvider> photos_;
};

}  // namespace quorin
