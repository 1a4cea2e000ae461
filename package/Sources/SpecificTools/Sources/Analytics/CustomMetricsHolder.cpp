/*
 * Turns the metrics that are filled in into a map keyed by index. A template goes through the
 * parser with the "cm" prefix, and each resulting index picks a member through one ordered table.
 */
#include "SpecificTools/Sources/Analytics/CustomMetricsHolder.h"

namespace quorin {

const std::array<CustomMetricsHolder::Metric CustomMetricsHolder::*, CustomMetricsHolder::kMetricCount>&
CustomMetricsHolder::membersByIndex() {
    using H = CustomMetricsHolder;
    // Position defines the index, counted from 1: the fourth entry, sizeOfScannedFiles, is metric
    // 4. Reordering would send values under wrong indexes, and raising kMetricCount without adding
    // an entry would leave a null member pointer at the end.
    static const std::array<Metric H::*, kMetricCount> members = {
        &H::sizeOfFoundOrCleaned,     &H::timeOfScanOrClean,      &H::sizeOfSmartSelected,
        &H::sizeOfScannedFiles,       &H::numberOfScannedFiles,   &H::imagesSize,
        &H::audioSize,                &H::foldersSize,            &H::videoSize,
        &H::appSize,                  &H::archivesSize,           &H::documentsSize,
        &H::otherSize,                &H::imagesNumber,           &H::audioNumber,
        &H::foldersNumber,            &H::videoNumber,            &H::appNumber,
        &H::archivesNumber,           &H::documentsNumber,        &H::otherNumber,
        &H::locatedInDocumentsNumber, &H::locatedOnDesktopNumber, &H::locatedInDownloadsNumber,
        &H::locatedInOtherNumber,     &H::locatedInDocumentsSize, &H::locatedOnDesktopSize,
        &H::locatedInDownloadsSize,   &H::locatedInOtherSize,
    };
    return members;
}

CustomMetrics CustomMetricsHolder::customMetrics(const AnalyticsDocumentParser::IndexSet& indexes) const {
    CustomMetrics metrics;
    for (const std::int64_t index : indexes) {
        // Must precede the table access, as index - 1 is used unchecked.
        if (index < 1 || index > static_cast<std::int64_t>(kMetricCount)) continue;
        const Metric& member = this->*membersByIndex()[static_cast<std::size_t>(index - 1)];
        // Unset metrics are left out, unlike dimensions, which are sent as "null". The test is for
        // presence, so a stored 0 is kept.
        if (member) metrics.emplace(index, *member);
    }
    return metrics;
}

CustomMetrics CustomMetricsHolder::customMetrics(std::string_view templateText) const {
    return customMetrics(AnalyticsDocumentParser::indexes(templateText, "cm"));
}

}  // namespace quorin
