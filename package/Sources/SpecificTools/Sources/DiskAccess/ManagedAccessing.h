#pragma once
// How every reader begins a managed access to a file: a session of the shared disk access manager in
// the utility lane. The caller reads the file only when it gets a session and ends it when done.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "SpecificTools/Sources/DiskAccess/DiskAccessManager.h"

namespace quorin {

std::unique_ptr<DiskAccessManager::DiskAccessingSession> beginManagedAccessing(
    const FileUrl& url, const std::string& propose, bool enableSecureScopedAccess = true,
    std::optional<DiskAccessManager::Seconds> accessWaitingTimeout = std::nullopt,
    std::optional<FileUrl> volumeURL = std::nullopt);

}  // namespace quorin
