#pragma once
// The request of a clean and what it ends with.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "CleaningService/Sources/Model/CleaningProgress.h"
#include "CleaningService/Sources/Model/SharedFileUrlSet.h"
#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "Tools/Sources/CoreData/TZManagedObjectContextSpecification.h"
#include "Tools/Sources/TZURLResolver.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

// A clean of the copies marked with `cleanID`, in a context of its own on the results store.
struct CleaningRequest {
    std::shared_ptr<const TZManagedObjectContextSpecification> managedObjectContextSpecification;
    std::vector<ScanLocationPtr> scanLocations;
    std::shared_ptr<const CleaningRules> cleaningRules;
    std::int64_t cleanID = 0;
    std::shared_ptr<const ExtendedAutoselectionRules> autoselectionRules;
    std::shared_ptr<const TZURLResolver> resolver;
    // Only records what a stopped run of this clean ID already did, as a launch after a crash asks
    // (InterruptedWork.h): no copy is moved or removed, a replacement left half done is set back,
    // and copies still in place keep no note.
    bool reconcileOnly = false;
};

struct CleaningResult {
    CleaningProgress progress;
    std::shared_ptr<const CleaningRules> cleaningRules = CleaningRules::defaultRules();
    CleaningStatistics statistics;
    bool didCleanPhotosItems = false;
    bool didCancel = false;
    // A volume whose items the current option could not handle: the user is asked for another.
    std::optional<FileUrl> volumeURLToChangeCleaningOption;
    // Where the removed copies were before the clean.
    SharedFileUrlSet cleanedURLs;

    CleaningResult() = default;
    CleaningResult(CleaningProgress progress, std::shared_ptr<const CleaningRules> cleaningRules)
        : progress(progress), cleaningRules(std::move(cleaningRules)) {}

    // Progress and statistics merged; the other's rules and cancel flag; either's Photos flag; the
    // union of the URLs; the receiver's volume URL, which the caller is still answering.
    void merge(const CleaningResult& other);
    CleaningResult merged(const CleaningResult& other) const;
};

}  // namespace quorin
