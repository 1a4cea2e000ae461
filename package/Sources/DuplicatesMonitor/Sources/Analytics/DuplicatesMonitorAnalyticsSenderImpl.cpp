/*
 * Condenses the findings into tallies of bytes and counts, one set by file type and one by
 * location, and sends them as two events. Both sets go through the same steps: pick a tally, add
 * to it, then copy it into one metrics holder that serves both events. The tallies live only for
 * the call, so nothing carries over from one report to the next.
 */
#include "DuplicatesMonitor/Sources/Analytics/DuplicatesMonitorAnalyticsSenderImpl.h"

#include "SpecificTools/Sources/Analytics/CustomDimensionsHolder.h"
#include "SpecificTools/Sources/Analytics/CustomMetricsHolder.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"

namespace quorin {

namespace {

struct Tally {
    std::int64_t bytes = 0;
    std::int64_t count = 0;
};

// The count decides, not the bytes: two empty files of a kind are still reported, with number 2,
// while a kind with no finding leaves both metrics unset.
void write(const Tally& tally, CustomMetricsHolder::Metric& size, CustomMetricsHolder::Metric& number) {
    if (tally.count == 0) return;
    size = mbFileSize(tally.bytes);
    number = tally.count;
}

}  // namespace

DuplicatesMonitorAnalyticsSenderImpl::DuplicatesMonitorAnalyticsSenderImpl(std::shared_ptr<AnalyticsTracker> tracker)
    : CommonAnalyticsSender(std::move(tracker)) {}

void DuplicatesMonitorAnalyticsSenderImpl::trackFoundDuplicatesInfo(
    std::int64_t totalSizeInMegabytes, std::int64_t totalNumber, const std::vector<std::pair<NodeType, std::int64_t>>& typeSizes,
    const std::vector<std::pair<AnalyticsNodeLocation, std::int64_t>>& locationSizes) {
    Tally images, audio, video, apps, archives, documents, other;
    for (const auto& [type, bytes] : typeSizes) {
        // Stays null for a type that is not reported, which the check after the switch skips.
        Tally* tally = nullptr;
        switch (type) {
            case NodeType::image: tally = &images; break;
            case NodeType::audio: tally = &audio; break;
            case NodeType::video: tally = &video; break;
            // Both kinds of application share one tally: one of each, with 5 and 7 bytes, gives 12
            // bytes and a count of 2.
            case NodeType::macApplication:
            case NodeType::mobileApplication: tally = &apps; break;
            case NodeType::archive: tally = &archives; break;
            case NodeType::document: tally = &documents; break;
            case NodeType::other: tally = &other; break;
            default: break;  // folders and libraries are not reported
        }
        if (tally == nullptr) continue;
        tally->bytes += bytes;
        ++tally->count;
    }
    // Locations are tallied on their own pass, so a finding whose type was skipped above still
    // counts where it lives. The location counts can therefore add up to more than the type
    // counts.
    Tally inDocuments, onDesktop, inDownloads, elsewhere;
    for (const auto& [location, bytes] : locationSizes) {
        Tally* tally = nullptr;
        switch (location) {
            case AnalyticsNodeLocation::documents: tally = &inDocuments; break;
            case AnalyticsNodeLocation::desktop: tally = &onDesktop; break;
            case AnalyticsNodeLocation::downloads: tally = &inDownloads; break;
            case AnalyticsNodeLocation::other: tally = &elsewhere; break;
        }
        // Every named location has a case, so only a value outside the enum gets here as null.
        if (tally == nullptr) continue;
        tally->bytes += bytes;
        ++tally->count;
    }
    CustomMetricsHolder holder;
    write(images, holder.imagesSize, holder.imagesNumber);
    write(audio, holder.audioSize, holder.audioNumber);
    write(video, holder.videoSize, holder.videoNumber);
    write(apps, holder.appSize, holder.appNumber);
    write(archives, holder.archivesSize, holder.archivesNumber);
    write(documents, holder.documentsSize, holder.documentsNumber);
    write(other, holder.otherSize, holder.otherNumber);
    write(inDocuments, holder.locatedInDocumentsSize, holder.locatedInDocumentsNumber);
    write(onDesktop, holder.locatedOnDesktopSize, holder.locatedOnDesktopNumber);
    write(inDownloads, holder.locatedInDownloadsSize, holder.locatedInDownloadsNumber);
    write(elsewhere, holder.locatedInOtherSize, holder.locatedInOtherNumber);

    constexpr const char* kDimensions = "cd11-12, cd19-22, cd30";
    // The totals are sent as the caller gave them and are not checked against the tallies.
    trackEvent("Found Duplicates Info", "Total Size", totalSizeInMegabytes, CustomDimensionsHolder::customDimensions(kDimensions),
               holder.customMetrics("cm6-13, cm26-29"));
    trackEvent("Found Duplicates Info", "Total Number", totalNumber, CustomDimensionsHolder::customDimensions(kDimensions),
               holder.customMetrics("cm14-cm21, cm22-25"));
}

}  // namespace quorin
