#include "ScanningService/Sources/Status/ScanningStatus.h"

#include <algorithm>
#include <cmath>

namespace quorin {

double MutableScanningStatus::estimatedCompletionFraction() const {
    const double fraction = (numberOfMatchedNodes + numberOfAccumulatedItems) / (numberOfNodesToMatch + numberOfItemsToAccumulate);
    return std::isnan(fraction) ? fraction : std::clamp(fraction, 0.0, 1.0);
}

ScanningPhase MutableScanningStatus::phase() const {
    if (dateOfFinishScan) return ScanningPhase::finished;
    if (dateOfAccumulationFinish) return ScanningPhase::differencesDetectionAndAutoselection;
    if (dateOfEnumerationFinish) return ScanningPhase::matchingAndAccumulating;
    if (dateOfStartScan) return ScanningPhase::enumerating;
    return ScanningPhase::initial;
}

std::shared_ptr<const ConstantScanningStatus> MutableScanningStatus::constantCopy() const {
    return std::shared_ptr<const ConstantScanningStatus>(new ConstantScanningStatus(*this));
}

namespace {
std::optional<FileUrl> ownCopy(const std::optional<FileUrl>& url) {
    if (!url) return std::nullopt;
    return url->filePathUrlWithCopyingCustomProperties();
}
}  // namespace

ConstantScanningStatus::ConstantScanningStatus(const MutableScanningStatus& status)
    : estimatedCompletionFraction_(status.estimatedCompletionFraction()),
      phase_(status.phase()),
      canKeepResults_(status.canKeepResults()),
      latestProcessedURL_(ownCopy(status.latestProcessedURL())),
      estimatedSizeOfFoundDuplicates_(status.estimatedSizeOfFoundDuplicates()) {}

}  // namespace quorin
