#pragma once
// The monitor store as the scan service and its tasks see it: the watched locations, the automatic
// size threshold, and the two writes incremental matching makes (changed groups, vanished files).
// The store adopts it through StateStorageScanResults; tests give a recording store.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/CandidateBridges.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class DuplicatesMonitorStateStorage;

class DuplicatesMonitorScanResultsStorage {
public:
    using CandidatePtr = std::shared_ptr<const EquivalenceCandidateInfo>;
    using Completion = std::function<void()>;

    virtual ~DuplicatesMonitorScanResultsStorage() = default;

    // In their stored order.
    virtual std::vector<ScanLocationPtr> scanLocations() const = 0;
    virtual std::int64_t automaticThresholdSize() const = 0;
    // Any thread; returns at once; `completion` runs once the store is done, on a thread of its own.
    virtual void saveCandidates(std::vector<CandidatePtr> candidates, bool canGenerateRecentDuplicates,
                                Completion completion) = 0;
    // Any thread; returns at once: the copies stored at those places are forgotten, as one monitor
    // operation of the crash guard.
    virtual void removeVanishedDuplicates(std::vector<FileUrl> urls) = 0;
};

// The real store behind the protocol.
class StateStorageScanResults final : public DuplicatesMonitorScanResultsStorage {
public:
    explicit StateStorageScanResults(std::shared_ptr<DuplicatesMonitorStateStorage> storage) : storage_(std::move(storage)) {}

    std::vector<ScanLocationPtr> scanLocations() const override;
    std::int64_t automaticThresholdSize() const override;
    void saveCandidates(std::vector<CandidatePtr> candidates, bool canGenerateRecentDuplicates, Completion completion) override;
    void removeVanishedDuplicates(std::vector<FileUrl> urls) override;

private:
    std::shared_ptr<DuplicatesMonitorStateStorage> storage_;
};

}  // namespace quorin
