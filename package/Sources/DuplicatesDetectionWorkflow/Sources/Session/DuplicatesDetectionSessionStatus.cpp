/*
 * Archives the session statuses and turns a restored status back into results. The base class
 * supplies what suits a status without data: no results, an empty encoding and a decode that makes
 * a new object. DetectingStatus refuses encoding and offers a replacement for the archive instead.
 * ReviewingStatus carries a results state through encode and decode, and its makeResults opens
 * either the session's store or, in a monitor review, the store behind the monitor's context.
 */
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSessionStatus.h"

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowError.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/PersistentStoreCoordinator.h"

namespace quorin {

// Succeeds with a null pointer, so a caller must tell "no results" from a failure.
dispatch::Future<DuplicatesDetectionSessionStatus::ResultsPtr> DuplicatesDetectionSessionStatus::makeResults(
    const DuplicatesDetectionSpecPtr&, const std::vector<ScanLocationPtr>&) const {
    return dispatch::makeSucceededFuture(ResultsPtr());
}

// SelectingLocationsStatus inherits this; neither decode looks for any keys.
Result<void> DuplicatesDetectionSessionStatus::encode(archive::Encoder&) const { return {}; }

Result<std::shared_ptr<DuplicatesDetectionSessionStatus>> DuplicatesDetectionSessionStatus::decode(archive::Decoder&) {
    return std::make_shared<DuplicatesDetectionSessionStatus>();
}

// The session state's decode and its metainfos both use this list. A new status class that is to
// be stored belongs here and in registerArchiveClasses.
const archive::AllowedClasses& DuplicatesDetectionSessionStatus::archivedClassNames() {
    static const archive::AllowedClasses names{kArchiveClassName, SelectingLocationsStatus::kArchiveClassName,
                                               ReviewingStatus::kArchiveClassName};
    return names;
}

void DuplicatesDetectionSessionStatus::registerArchiveClasses(archive::ClassRegistry& registry) {
    registry.add<DuplicatesDetectionSessionStatus>(kArchiveClassName);
    registry.add<SelectingLocationsStatus>(SelectingLocationsStatus::kArchiveClassName);
    registry.add<ReviewingStatus>(ReviewingStatus::kArchiveClassName);
}

Result<std::shared_ptr<SelectingLocationsStatus>> SelectingLocationsStatus::decode(archive::Decoder&) {
    return std::make_shared<SelectingLocationsStatus>();
}

// Reached when a scanning status is archived without the substitution that
// DuplicatesDetectionSessionStateFile::write sets up.
Result<void> DetectingStatus::encode(archive::Encoder&) const {
    return archive::archiveError(archive::kEncodingFailed, "A scanning status is stored as a selecting status");
}

// Leaves `object` itself unchanged. A null pointer fails the cast and is returned as it is.
archive::CodablePtr DetectingStatus::archivingReplacement(const archive::CodablePtr& object) {
    if (std::dynamic_pointer_cast<const DetectingStatus>(object)) return std::make_shared<const SelectingLocationsStatus>();
    return object;
}

dispatch::Future<DuplicatesDetectionSessionStatus::ResultsPtr> ReviewingStatus::makeResults(
    const DuplicatesDetectionSpecPtr& spec, const std::vector<ScanLocationPtr>& scanLocations) const {
    // The scan locations play no part in a monitor review; only the branch below uses them.
    if (spec->duplicatesMonitorReviewSpec()) return makeReviewResults(spec);
    return DuplicatesDetectionResults::create(resultsState_, scanLocations, spec, nullptr, std::nullopt);
}

dispatch::Future<DuplicatesDetectionSessionStatus::ResultsPtr> ReviewingStatus::makeReviewResults(const DuplicatesDetectionSpecPtr& spec) const {
    const auto invalid = [] {
        return dispatch::makeFailedFuture<ResultsPtr>(
            DuplicatesDetectionWorkflowError::make(DuplicatesDetectionWorkflowError::invalidDuplicatesDetectionSessionState));
    };
    const auto& review = spec->duplicatesMonitorReviewSpec();
    // Checked again because this method is public and can be called without makeResults. A missing
    // spec, context, coordinator or store all end in the same error.
    if (!review || !review->context) return invalid();
    auto* coordinator = review->context->persistentStoreCoordinator();
    if (!coordinator || !coordinator->hasPersistentStore()) return invalid();
    // The context yields a plain pointer; shared_from_this gives the results a share in the
    // coordinator's ownership, which requires that a shared_ptr already owns it.
    return dispatch::makeSucceededFuture(DuplicatesDetectionResults::make(resultsState_, spec, nullptr, std::nullopt,
                                                                          coordinator->shared_from_this(), review->context));
}

Result<void> ReviewingStatus::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kResultsStateKey, resultsState_);
    return {};
}

Result<std::shared_ptr<ReviewingStatus>> ReviewingStatus::decode(archive::Decoder& decoder) {
    auto state = decoder.decodeObjectOf<DuplicatesDetectionResultsState>(kResultsStateKey, {DuplicatesDetectionResultsState::kArchiveClassName});
    if (!state.ok()) return state.error();
    // A decode without an error can still yield null. Refusing it here means that a status read
    // from an archive has a results state for makeResults to use.
    if (!*state) return archive::archiveError(archive::kMissingValue, "A reviewing status without its results state");
    return std::make_shared<ReviewingStatus>(std::const_pointer_cast<DuplicatesDetectionResultsState>(*state));
}

}  // namespace quorin
