#include "ScanningService/Sources/Results/UnscannedLocations.h"
#include "platform/error/EscapedText.h"

#include <algorithm>
#include <set>

namespace quorin {

namespace {

// Paths compared as the walk opens them: lexically normal, without a trailing separator.
std::filesystem::path comparableLocationPath(const std::filesystem::path& path) {
    auto normal = path.lexically_normal();
    const auto& text = normal.native();
    if (text.size() > 1 && text.back() == '/') return std::filesystem::path(text.substr(0, text.size() - 1));
    return normal;
}

}  // namespace

std::string reasonInWords(const Error& reason) {
    const Error* innermost = &reason;
    while (innermost->underlying()) innermost = innermost->underlying();
    if (innermost == &reason) return reason.description();
    return reason.description() + " (" + innermost->description() + ")";
}

void UnscannedLocationsRecord::add(const std::filesystem::path& path, const Error& reason) {
    std::lock_guard lock(mutex_);
    locations_.push_back({path, reason});
}

std::vector<UnscannedLocation> UnscannedLocationsRecord::locations() const {
    std::lock_guard lock(mutex_);
    return locations_;
}

bool UnscannedLocationsRecord::coversAll(const std::vector<std::filesystem::path>& given) const {
    std::set<std::filesystem::path> unscanned;
    {
        std::lock_guard lock(mutex_);
        for (const auto& location : locations_) unscanned.insert(comparableLocationPath(location.path));
    }
    return !given.empty() && std::all_of(given.begin(), given.end(), [&](const std::filesystem::path& path) {
        return unscanned.count(comparableLocationPath(path)) != 0;
    });
}

Error noLocationScannedError(const std::vector<UnscannedLocation>& locations) {
    std::string description = "None of the scan locations could be read:";
    for (const auto& location : locations) description += "\n" + escapePath(location.path) + ": " + reasonInWords(location.reason);
    Error error(kUnscannedLocationsErrorDomain, 1, description);
    if (!locations.empty()) {
        error.setInfo(Error::kFilePathKey, locations.front().path);
        error.setUnderlying(locations.front().reason);
    }
    return error;
}

}  // namespace quorin
