#pragma once
// CustomMetricsHolder: the scratch record in which a sender collects the numeric custom metrics of
// one event; a template then says which of them go with it. A member's metric index is its place
// in the list below, from 1. Sizes are whole decimal megabytes (mbFileSize of
// SpecificToolsModule.h), durations whole seconds. Used by one thread, for one event.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "AnalyticsTracking/Sources/Notes/AnalyticsDeliveryPreference.h"
#include "SpecificTools/Sources/Analytics/AnalyticsDocumentParser.h"

namespace quorin {

class CustomMetricsHolder {
public:
    using Metric = std::optional<std::int64_t>;
    static constexpr std::size_t kMetricCount = 29;

    Metric sizeOfFoundOrCleaned;      // 1
    Metric timeOfScanOrClean;         // 2
    Metric sizeOfSmartSelected;       // 3
    Metric sizeOfScannedFiles;        // 4
    Metric numberOfScannedFiles;      // 5
    Metric imagesSize;                // 6
    Metric audioSize;                 // 7
    Metric foldersSize;               // 8
    Metric videoSize;                 // 9
    Metric appSize;                   // 10
    Metric archivesSize;              // 11
    Metric documentsSize;             // 12
    Metric otherSize;                 // 13
    Metric imagesNumber;              // 14
    Metric audioNumber;               // 15
    Metric foldersNumber;             // 16
    Metric videoNumber;               // 17
    Metric appNumber;                 // 18
    Metric archivesNumber;            // 19
    Metric documentsNumber;           // 20
    Metric otherNumber;               // 21
    Metric locatedInDocumentsNumber;  // 22
    Metric locatedOnDesktopNumber;    // 23
    Metric locatedInDownloadsNumber;  // 24
    Metric locatedInOtherNumber;      // 25
    Metric locatedInDocumentsSize;    // 26
    Metric locatedOnDesktopSize;      // 27
    Metric locatedInDownloadsSize;    // 28
    Metric locatedInOtherSize;        // 29

    // Index → value for each index of the set that is 1 to 29 and whose member is present.
    CustomMetrics customMetrics(const AnalyticsDocumentParser::IndexSet& indexes) const;
    // The same for the "cm" indexes of a template; pieces of other families select nothing.
    CustomMetrics customMetrics(std::string_view templateText) const;

private:
    static const std::array<Metric CustomMetricsHolder::*, kMetricCount>& membersByIndex();
};

}  // namespace quorin
