#pragma once
// The scan locations a scan was given but could not walk (unreadable, gone, on a pseudo
// filesystem), and the failure of a scan that could walk none of them: a scan that read nothing it
// was given never reports "no duplicates".

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/error/Error.h"

namespace quorin {

inline constexpr const char* kUnscannedLocationsErrorDomain = "ScanningService.UnscannedLocations";

struct UnscannedLocation {
    std::filesystem::path path;  // as the walk was given it
    Error reason;                // names the path
};

// Collects the locations the walk reports, from any thread.
class UnscannedLocationsRecord {
public:
    void add(const std::filesystem::path& path, const Error& reason);
    std::vector<UnscannedLocation> locations() const;
    // Whether every one of `given` was reported (none given: false).
    bool coversAll(const std::vector<std::filesystem::path>& given) const;

private:
    mutable std::mutex mutex_;
    std::vector<UnscannedLocation> locations_;
};

// A reason in words for the one who reads it: its description and, when a system call failed, what
// the system said.
std::string reasonInWords(const Error& reason);

// The failure of a scan that walked none of its locations: code 1, every location named in the
// description, the first one's reason as the underlying error and its path as the file path.
Error noLocationScannedError(const std::vector<UnscannedLocation>& locations);

}  // namespace quorin
