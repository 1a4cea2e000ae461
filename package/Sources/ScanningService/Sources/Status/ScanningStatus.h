#pragma once
// The progress of a scan. The task keeps one MutableScanningStatus for the whole run, on its own
// queue, and sends ConstantScanningStatus snapshots of it to everyone else.
//
// The completion fraction is (matched nodes + accumulated items) / (nodes to match + items to
// accumulate), kept within 0...1. Before the first totals arrive it is 0/0, not a number, and every
// consumer must tolerate that (never convert it to an integer unchecked).

#include <cstdint>
#include <memory>
#include <optional>

#include <QDateTime>

#include "FileServices/Sources/Service/CancellationMode.h"
#include "ScanningService/Sources/Status/ScanningPhase.h"
#include "base/Sources/FileUrl.h"

namespace quorin {

class ScanningStatus {
public:
    virtual ~ScanningStatus() = default;
    virtual double estimatedCompletionFraction() const = 0;
    virtual ScanningPhase phase() const = 0;
    // True once duplicates of more than 0 bytes were found: stopping may keep them.
    virtual bool canKeepResults() const = 0;
    virtual std::optional<FileUrl> latestProcessedURL() const = 0;
    virtual std::int64_t estimatedSizeOfFoundDuplicates() const = 0;
};

class ConstantScanningStatus;

class MutableScanningStatus final : public ScanningStatus {
public:
    std::optional<FileUrl> latestProcessedURLValue;
    std::int64_t estimatedSizeOfFoundDuplicatesValue = 0;
    std::optional<CancellationMode> cancellationMode;
    std::optional<QDateTime> dateOfStartScan;
    std::optional<QDateTime> dateOfEnumerationFinish;
    std::optional<QDateTime> dateOfAccumulationFinish;
    std::optional<QDateTime> dateOfFinishScan;
    double numberOfMatchedNodes = 0;
    double numberOfNodesToMatch = 0;
    double numberOfItemsToAccumulate = 0;
    double numberOfAccumulatedItems = 0;
    std::optional<std::int64_t> numberOfEquivalences;
    std::int64_t numberOfProcessedEquivalences = 0;

    double estimatedCompletionFraction() const override;
    // The latest date that is set decides, whatever the earlier ones.
    ScanningPhase phase() const override;
    bool canKeepResults() const override { return estimatedSizeOfFoundDuplicatesValue > 0; }
    std::optional<FileUrl> latestProcessedURL() const override { return latestProcessedURLValue; }
    std::int64_t estimatedSizeOfFoundDuplicates() const override { return estimatedSizeOfFoundDuplicatesValue; }

    std::shared_ptr<const ConstantScanningStatus> constantCopy() const;
};

class ConstantScanningStatus final : public ScanningStatus {
public:
    double estimatedCompletionFraction() const override { return estimatedCompletionFraction_; }
    ScanningPhase phase() const override { return phase_; }
    bool canKeepResults() const override { return canKeepResults_; }
    std::optional<FileUrl> latestProcessedURL() const override { return latestProcessedURL_; }
    std::int64_t estimatedSizeOfFoundDuplicates() const override { return estimatedSizeOfFoundDuplicates_; }

private:
    friend class MutableScanningStatus;
    explicit ConstantScanningStatus(const MutableScanningStatus& status);

    const double estimatedCompletionFraction_;
    const ScanningPhase phase_;
    const bool canKeepResults_;
    // A copy of its own: properties set later on the task's URL do not reach the snapshot.
    const std::optional<FileUrl> latestProcessedURL_;
    const std::int64_t estimatedSizeOfFoundDuplicates_;
};

}  // namespace quorin
