#pragma once
// Security-scoped access to a list of locations for as long as the object holds it: begun for each
// location with a URL when made, ended for exactly those when replaced or destroyed, so that
// every begin has its end whatever the order of notices, pauses and resumes. Begins that fail
// are not ended. Move-only.

#include <vector>

#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "base/Sources/TZURLsAccessController.h"

namespace quorin {

class ScopedLocationsAccess {
public:
    ScopedLocationsAccess() = default;
    ScopedLocationsAccess(const std::vector<ScanLocationPtr>& locations, TZURLsAccessController& controller);
    ~ScopedLocationsAccess() { release(); }
    ScopedLocationsAccess(ScopedLocationsAccess&& other) noexcept;
    ScopedLocationsAccess& operator=(ScopedLocationsAccess&& other) noexcept;
    ScopedLocationsAccess(const ScopedLocationsAccess&) = delete;
    ScopedLocationsAccess& operator=(const ScopedLocationsAccess&) = delete;

    const std::vector<FileUrl>& urls() const { return urls_; }
    void release();

private:
    TZURLsAccessController* controller_ = nullptr;
    std::vector<FileUrl> urls_;
};

}  // namespace quorin
