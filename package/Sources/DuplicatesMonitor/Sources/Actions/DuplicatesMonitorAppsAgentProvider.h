#pragma once
// The monitor's stand-in for the Music/iTunes and Photos agents: the monitor never opens those
// applications, so a library item cleaned from the monitor fails with the monitor's action errors
// 8 (iTunes agent unavailable) and 9 (Photos agent unavailable). Every request fails at once.

#include <memory>

#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"

namespace quorin {

inline constexpr const char* kDuplicatesMonitorActionErrorDomain = "DuplicatesMonitorActionError";
inline constexpr int kITunesAgentUnavailable = 8;
inline constexpr int kPhotosAgentUnavailable = 9;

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
