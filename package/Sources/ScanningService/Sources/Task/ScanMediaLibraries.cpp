// How the scanning task reads the media libraries the walk meets. A library package is never
// walked; Music/iTunes and Photos libraries are read through the media-library enumeration service
// and their items are matched like walked files. iPhoto and Aperture libraries are skipped.
//
// Progress: a Music/iTunes library weighs 300 nodes (294 spread over its tracks, the rest over its
// item nodes), a Photos library 1000 (300 over the fetched items, 700 over the item nodes). Every
// credit goes through the library's MediaLibraryWeight, and the library's future settles what is
// left of it before it completes, so each library counts its weight exactly once.
//
// Threads: the start of a library runs on the thread that matched the library node (a thread of the
// walk); the report and completion handlers run on the internal queue. A library's cells (the item
// credit, the node progress, the items handed over) are touched by its handlers only.
#include <chrono>
#include <cmath>
#include <string>
#include <unordered_set>
#include <variant>

#include "ScanningService/Sources/Task/ScanningTask.h"
#include "SpecificTools/Sources/Logging/LoggingContextTag.h"
#include "Tools/Sources/PhotoLibraryLookups.h"

namespace quorin {

namespace {

constexpr double kITunesLibraryWeight = 300;
constexpr double kITunesTracksPart = kITunesLibraryWeight * 0.98;
constexpr double kITunesNodesPart = kITunesLibraryWeight * (1 - 0.98);
constexpr double kPhotosLibraryWeight = 1000;
constexpr double kPhotosItemsPart = 300;
constexpr double kPhotosNodesPart = 700;

template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};
// Clang 16 deduces no template arguments for an aggregate by itself.
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

std::string versionText(const MediaLibraryInfoPtr& info) {
    return info && info->version() ? info->version()->description() : "undefined";
}

}  // namespace

struct ScanningTask::LibraryScan {
    MatchingDirectoryNodePtr node;
    std::shared_ptr<MediaLibraryWeight> weight;
    // The library as the log names it.
    std::string name;
    std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
    // The credit of one track or fetched item.
    double itemCredit = 1.0;
    MediaLibraryNodeProgress nodeProgress;
    // The Photos items already handed to matching.
    std::unordered_set<MatchingNodePtr> handedOver;
};

dispatch::Future<void> ScanningTask::processMediaLibraryNode(const MatchingDirectoryNodePtr& library) {
    const NodeType type = library->type();
    switch (NodeType::Case(type)) {
        case NodeType::apertureLibrary:
            log("Processing Aperture library [version: " + versionText(library->mediaLibraryInfo()) + "] is not supported. Skipping.",
                locationTags(*library));
            return dispatch::makeSucceededFuture();
        case NodeType::iPhotoLibrary:
            log("Processing iPhoto library [version: " + versionText(library->mediaLibraryInfo()) + "] is not supported. Skipping.",
                locationTags(*library));
            return dispatch::makeSucceededFuture();
        case NodeType::iTunesLibrary:
        case NodeType::photosLibrary: {
            const bool isITunes = type == NodeType::iTunesLibrary;
            if (!mediaLibraryEnumerationService_) {
                log(std::string("Processing ") + (isITunes ? "iTunes" : "Photos") + " library [version: " +
                        versionText(library->mediaLibraryInfo()) + "] needs a media-library enumeration, and there is none. Skipping.",
                    locationTags(*library));
                return dispatch::makeSucceededFuture();
            }
            auto scan = openLibraryScan(library, isITunes ? kITunesLibraryWeight : kPhotosLibraryWeight);
            return settlingLibraryWhenDone(scan, isITunes ? processITunesLibraryNode(scan) : processPhotosLibraryNode(scan));
        }
        default:
            return dispatch::makeSucceededFuture();
    }
}

ScanningTask::LibraryScanPtr ScanningTask::openLibraryScan(const MatchingDirectoryNodePtr& library, double weight) {
    auto scan = std::make_shared<LibraryScan>();
    scan->node = library;
    scan->weight = std::make_shared<MediaLibraryWeight>(weight);
    internalQueue_->async([self = shared_from_this(), weight = scan->weight] {
        ++self->openLibraryCount_;
        self->updateStatus([&](MutableScanningStatus& status) { status.numberOfNodesToMatch += weight->weight(); });
    });
    return scan;
}

dispatch::Future<void> ScanningTask::settlingLibraryWhenDone(const LibraryScanPtr& scan, dispatch::Future<void> work) {
    dispatch::Promise<void> settled;
    work.onComplete(internalQueue_, [self = shared_from_this(), weight = scan->weight, settled](const Result<void>& outcome) {
        const double rest = weight->close();
        --self->openLibraryCount_;
        self->updateStatus([&](MutableScanningStatus& status) {
            status.numberOfMatchedNodes += rest;
            // The shares of a library are fractions whose sum drifts by rounding; with no library
            // open every count is whole, so the drift goes and a finished scan reaches exactly 1.
            if (self->openLibraryCount_ == 0) status.numberOfMatchedNodes = std::round(status.numberOfMatchedNodes);
        });
        settled.complete(outcome);
    });
    return settled.future();
}

void ScanningTask::creditLibrary(const std::shared_ptr<MediaLibraryWeight>& weight, double amount, const std::optional<FileUrl>& url) {
    const double granted = weight ? weight->credit(amount) : (std::isfinite(amount) && amount > 0 ? amount : 0);
    updateStatus([&](MutableScanningStatus& status) {
        if (url) status.latestProcessedURLValue = url;
        status.numberOfMatchedNodes += granted;
    });
}

// --- Music/iTunes

dispatch::Future<void> ScanningTask::processITunesLibraryNode(const LibraryScanPtr& scan) {
    const auto info = std::dynamic_pointer_cast<const ITunesLibraryInfo>(scan->node->mediaLibraryInfo());
    scan->name = "iTunes library [version: " + versionText(info) + "]";
    log("Starting to process " + scan->name + "." +
            (info && info->isTestedVersion() ? " This version was tested." : " This version is NOT tested yet.") +
            (info && info->isDefault() ? " This library is default." : " This library is NOT default."),
        locationTags(*scan->node));
    auto enumeration = mediaLibraryEnumerationService_->perform(ITunesLibraryEnumerationRequest(scan->node));
    internalQueue_->async([self = shared_from_this(), enumeration] { self->addEnumerationSubtask(enumeration); });
    scan->nodeProgress = {1.0, 0.0, scan->weight};

    // The handlers hold the task weakly: the task keeps the enumeration in its subtask list.
    const std::weak_ptr<ScanningTask> weak = weak_from_this();
    const auto channel = enumeration->resultContainer();
    channel.onUpdate(internalQueue_, [weak, scan](const ITunesLibraryEnumerationReport& report) {
        if (auto self = weak.lock()) self->handleITunesReport(*scan, report);
    });
    dispatch::Promise<void> done;
    channel.onComplete(internalQueue_, [weak, scan, done](const Result<ITunesLibraryEnumerationResult>& outcome) {
        auto self = weak.lock();
        if (!self) return;
        // A failed library is not listed; its failure is logged with the library node's matching.
        if (!outcome.ok()) {
            done.fail(outcome.error());
            return;
        }
        self->log("Did finish to process " + scan->name + " for " + self->logger().stringForTiming(scan->start) + ".");
        self->matchingNodesFactory_->didScanMediaLibraryNode(*scan->node);
        self->matchITunesLibraryItemNodes(outcome->nodes, scan->nodeProgress)
            .onComplete(dispatch::immediateExecutor(), [done](const Result<void>&) { done.succeed(); });
    });
    return done.future();
}

void ScanningTask::handleITunesReport(LibraryScan& scan, const ITunesLibraryEnumerationReport& report) {
    using Report = ITunesLibraryEnumerationReport;
    std::visit(Overloaded{
                   [&](const Report::DidDetectNumberOfTracks& tracks) {
                       if (tracks.count > 0) {
                           scan.itemCredit = kITunesTracksPart / static_cast<double>(tracks.count);
                       } else {
                           creditLibrary(scan.weight, kITunesTracksPart);
                       }
                   },
                   [&](const Report::DidProcessTrack& track) { creditLibrary(scan.weight, scan.itemCredit, track.url); },
                   [&](const Report::DidSkipProcessingTracks& skipped) {
                       creditLibrary(scan.weight, static_cast<double>(skipped.count) * scan.itemCredit);
                   },
                   [&](const Report::DidDetectNumberOfNodes& nodes) {
                       if (nodes.count > 0) {
                           scan.nodeProgress.progressDelta = kITunesNodesPart / static_cast<double>(nodes.count);
                       } else {
                           creditLibrary(scan.weight, kITunesLibraryWeight);
                       }
                   },
               },
               report.value);
}

dispatch::Future<void> ScanningTask::matchITunesLibraryItemNodes(const std::vector<std::shared_ptr<MatchingITunesItemNode>>& nodes,
                                                                 const MediaLibraryNodeProgress& progress) {
    dispatch::DispatchGroup pass;
    for (const auto& node : nodes) {
        pass.enter();
        // After a cancellation the item's matching fails at once; the pass goes on regardless.
        matchFoundNode(node, progress).onComplete(dispatch::immediateExecutor(), [pass](const Result<void>&) { pass.leave(); });
    }
    dispatch::Promise<void> done;
    pass.notify(internalQueue_, [done] { done.succeed(); });
    return done.future();
}

// --- Photos

dispatch::Future<void> ScanningTask::processPhotosLibraryNode(const LibraryScanPtr& scan) {
    const auto url = scan->node->url();
    if (mediaLibraryEnumerationService_->systemPhotoLibraryOnlyMode() &&
        !(url && PhotoLibraryPropertiesExtractor(url->path()).isSystemLibrary())) {
        return dispatch::makeSucceededFuture();
    }
    const auto info = scan->node->mediaLibraryInfo();
    if (!info || !info->version()) {
        const auto urlText = url ? logger().stringForFileURL(*url) : std::nullopt;
        log("Did fail to determine version of Photos library at " + urlText.value_or("undefined") +
            ". Skipping this library because it is unsafe to scan it.");
        return dispatch::makeSucceededFuture();
    }
    scan->name = "Photos library [version: " + info->version()->description() + "]";
    log("Starting to process " + scan->name + "." +
            (info->isTestedVersion() ? " This version was tested." : " This version is not tested yet."),
        locationTags(*scan->node));
    auto enumeration = mediaLibraryEnumerationService_->perform(PhotosLibraryEnumerationRequest(scan->node));
    internalQueue_->async([self = shared_from_this(), enumeration] { self->addEnumerationSubtask(enumeration); });
    scan->nodeProgress = {1.0, 0.5, scan->weight};

    const std::weak_ptr<ScanningTask> weak = weak_from_this();
    const auto channel = enumeration->resultContainer();
    channel.onUpdate(internalQueue_, [weak, scan](const PhotosLibraryEnumerationReport& report) {
        if (auto self = weak.lock()) self->handlePhotosReport(*scan, report);
    });
    dispatch::Promise<void> done;
    channel.onComplete(internalQueue_, [weak, scan, done](const Result<PhotosLibraryEnumerationResult>& outcome) {
        auto self = weak.lock();
        if (!self) return;
        self->log("Did finish to process " + scan->name + " for " + self->logger().stringForTiming(scan->start) + ".");
        self->matchingNodesFactory_->didScanMediaLibraryNode(*scan->node);
        if (!outcome.ok()) {
            done.fail(outcome.error());
            return;
        }
        // Reports sent before the task listened are not kept: an item whose report was missed is
        // matched from the result, so no item of the library goes unmatched.
        for (const auto& item : outcome->nodes) {
            if (item && !scan->handedOver.contains(MatchingNodePtr(item))) self->matchFoundNode(item, scan->nodeProgress);
        }
        done.succeed();
    });
    return done.future();
}

void ScanningTask::handlePhotosReport(LibraryScan& scan, const PhotosLibraryEnumerationReport& report) {
    using Report = PhotosLibraryEnumerationReport;
    std::visit(Overloaded{
                   [&](const Report::DidDetectNumberOfItems& items) {
                       if (items.count > 0) {
                           scan.itemCredit = kPhotosItemsPart / static_cast<double>(items.count);
                       } else {
                           creditLibrary(scan.weight, kPhotosItemsPart);
                       }
                   },
                   [&](const Report::DidFetchItem& item) { creditLibrary(scan.weight, scan.itemCredit, item.url); },
                   [&](const Report::DidDetectNumberOfNodes& nodes) {
                       if (nodes.count > 0) {
                           scan.nodeProgress.progressDelta = kPhotosNodesPart / static_cast<double>(nodes.count);
                       } else {
                           creditLibrary(scan.weight, kPhotosLibraryWeight);
                       }
                   },
                   [&](const Report::DidPrefetchDataForNode& prefetched) {
                       if (!prefetched.node) return;
                       scan.handedOver.insert(prefetched.node);
                       // Its matching keeps its own bookkeeping; the library does not wait for it.
                       matchFoundNode(prefetched.node, scan.nodeProgress);
                   },
               },
               report.value);
}

}  // namespace quorin
