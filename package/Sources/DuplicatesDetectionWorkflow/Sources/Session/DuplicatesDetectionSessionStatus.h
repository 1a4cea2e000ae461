#pragma once
// Where a detection session stands, saved with its state: choosing scan locations, scanning, or
// reviewing (and cleaning) the results of a scan. Immutable once made.
//
// Archived by class name alone, except a reviewing status, which keeps its results store's state
// under "resultsState". A scanning status has no archived form: the state file stores a selecting
// status in its place (the partly scanned work is not kept), and an archive that names the
// scanning class is refused as damaged.
//
// Each status makes the results a session starts with: none, except a reviewing status, which
// reopens the results store ("duplicates.db"), or, in a review of the duplicates monitor's
// findings, opens the monitor's own store.

#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"
#include "platform/archive/Encoder.h"
#include "platform/dispatch/Future.h"

namespace quorin {

class DuplicatesDetection;

class DuplicatesDetectionSessionStatus : public archive::Codable {
public:
    using ResultsPtr = std::shared_ptr<DuplicatesDetectionResults>;
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.DuplicatesDetectionSession.Status";

    DuplicatesDetectionSessionStatus() = default;

    virtual bool isValid() const { return true; }
    // Main thread. Succeeds with no results unless the status reviews results.
    virtual dispatch::Future<ResultsPtr> makeResults(const DuplicatesDetectionSpecPtr& spec,
                                                     const std::vector<ScanLocationPtr>& scanLocations) const;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<DuplicatesDetectionSessionStatus>> decode(archive::Decoder& decoder);

    // The status classes a state file may hold (the scanning status is not among them).
    static const archive::AllowedClasses& archivedClassNames();
    static void registerArchiveClasses(archive::ClassRegistry& registry);
};

using DuplicatesDetectionSessionStatusPtr = std::shared_ptr<const DuplicatesDetectionSessionStatus>;

class SelectingLocationsStatus final : public DuplicatesDetectionSessionStatus {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.DuplicatesDetectionSession.SelectingLocationsStatus";

    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<SelectingLocationsStatus>> decode(archive::Decoder& decoder);
};

class DetectingStatus final : public DuplicatesDetectionSessionStatus {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.DuplicatesDetectionSession.DetectingStatus";

    explicit DetectingStatus(std::shared_ptr<DuplicatesDetection> detection) : detection_(std::move(detection)) {}

    const std::shared_ptr<DuplicatesDetection>& detection() const { return detection_; }

    std::string archiveClassName() const override { return kArchiveClassName; }
    // Fails: the archive stores a selecting status in this one's place (archivingReplacement).
    Result<void> encode(archive::Encoder& encoder) const override;

    // What the state file stores for `object`: a new selecting status for a scanning one, the
    // object itself for anything else.
    static archive::CodablePtr archivingReplacement(const archive::CodablePtr& object);

private:
    const std::shared_ptr<DuplicatesDetection> detection_;
};

class ReviewingStatus final : public DuplicatesDetectionSessionStatus {
public:
    static constexpr const char* kArchiveClassName = "DuplicatesDetectionWorkflow.DuplicatesDetectionSession.ReviewingStatus";
    static constexpr const char* kResultsStateKey = "resultsState";

    explicit ReviewingStatus(DuplicatesDetectionResultsStatePtr resultsState) : resultsState_(std::move(resultsState)) {}

    const DuplicatesDetectionResultsStatePtr& resultsState() const { return resultsState_; }

    // A review of the monitor's findings opens the monitor's store; any other reopens the
    // session's own store (-27007 when it cannot be opened).
    dispatch::Future<ResultsPtr> makeResults(const DuplicatesDetectionSpecPtr& spec,
                                             const std::vector<ScanLocationPtr>& scanLocations) const override;
    // The monitor's store, edited directly through the monitor's own context; -27005 when that
    // context has no store.
    dispatch::Future<ResultsPtr> makeReviewResults(const DuplicatesDetectionSpecPtr& spec) const;

    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    // Fails without a results state: a reviewing status is made only with one.
    static Result<std::shared_ptr<ReviewingStatus>> decode(archive::Decoder& decoder);

private:
    const DuplicatesDetectionResultsStatePtr resultsState_;
};

}  // namespace quorin
