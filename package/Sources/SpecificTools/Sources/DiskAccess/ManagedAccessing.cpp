/*
 * Forwards every request to the shared disk access manager at utility quality of service, so
 * callers choose the timeout, volume and security scope but not the lane.
 */
#include "SpecificTools/Sources/DiskAccess/ManagedAccessing.h"

namespace quorin {

std::unique_ptr<DiskAccessManager::DiskAccessingSession> beginManagedAccessing(
    const FileUrl& url, const std::string& propose, bool enableSecureScopedAccess,
    std::optional<DiskAccessManager::Seconds> accessWaitingTimeout, std::optional<FileUrl> volumeURL) {
    return DiskAccessManager::shared().beginAccessingURL(url, propose, dispatch::QoS::utility, enableSecureScopedAccess,
                                                         accessWaitingTimeout, std::move(volumeURL));
}

}  // namespace quorin
