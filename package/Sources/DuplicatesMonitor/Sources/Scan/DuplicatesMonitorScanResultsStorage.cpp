/*
 * Forwards the scan side's reads and writes to the state store. Reads and candidate saves go
 * straight through, while the removal of vanished files is queued as a block that owns its list of
 * places and keeps the store alive, so the caller does not wait for it.
 */
#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanResultsStorage.h"

#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"

namespace quorin {

std::vector<ScanLocationPtr> StateStorageScanResults::scanLocations() const { return storage_->scanLocations(); }

std::int64_t StateStorageScanResults::automaticThresholdSize() const { return storage_->automaticThresholdSize(); }

void StateStorageScanResults::saveCandidates(std::vector<CandidatePtr> candidates, bool canGenerateRecentDuplicates,
                                             Completion completion) {
    storage_->saveCandidates(std::move(candidates), canGenerateRecentDuplicates, std::move(completion));
}

void StateStorageScanResults::removeVanishedDuplicates(std::vector<FileUrl> urls) {
    // perform() counts the block as one monitor operation, so a crash inside it is recognised.
    storage_->perform(Execution::async, [storage = storage_, urls = std::move(urls)] { storage->removeDuplicates(urls); });
}

}  // namespace quorin
