/*
 * Ties begin and end calls on the access controller to an object's lifetime by recording the URLs
 * whose begin succeeded, and passes that duty on when the object is moved.
 */
#include "DuplicatesMonitor/Sources/Workflow/ScopedLocationsAccess.h"

#include <utility>

namespace quorin {

namespace {
constexpr const char* kPurpose = "duplicates monitor";
}

// The controller is kept as a plain pointer and used again in release, so it must outlive this
// object.
ScopedLocationsAccess::ScopedLocationsAccess(const std::vector<ScanLocationPtr>& locations, TZURLsAccessController& controller)
    : controller_(&controller) {
    for (const auto& location : locations) {
        if (!location || !location->url()) continue;
        if (controller.beginAccessingSecurityScopedResourceAtURL(*location->url(), kPurpose)) urls_.push_back(*location->url());
    }
}

ScopedLocationsAccess::ScopedLocationsAccess(ScopedLocationsAccess&& other) noexcept
    : controller_(std::exchange(other.controller_, nullptr)), urls_(std::exchange(other.urls_, {})) {}

ScopedLocationsAccess& ScopedLocationsAccess::operator=(ScopedLocationsAccess&& other) noexcept {
    if (this != &other) {
        // Ends the access held so far; otherwise the assignment below would overwrite URLs that
        // still need their end call.
        release();
        controller_ = std::exchange(other.controller_, nullptr);
        urls_ = std::exchange(other.urls_, {});
    }
    return *this;
}

void ScopedLocationsAccess::release() {
    if (controller_) {
        for (const auto& url : urls_) controller_->endAccessingSecurityScopedResource(url, kPurpose);
    }
    // Clearing both members makes a second release, such as the destructor's after an explicit
    // one, do nothing.
    urls_.clear();
    controller_ = nullptr;
}

}  // namespace quorin
