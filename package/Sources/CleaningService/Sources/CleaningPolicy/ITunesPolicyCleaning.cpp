// Cleaning one group of Music/iTunes tracks (CleaningPolicy.h).

#include <algorithm>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/CleaningPolicy/PolicySteps.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"

namespace quorin {

namespace {

// Whether the track's file lies inside its library's folder, by path components.
bool trackFileIsInsideLibrary(const CleaningItem& item) {
    const auto* track = dynamic_cast<const QNMediaLibraryItemNode*>(item.node().get());
    if (!track || !track->mediaLibraryNode()) return false;
    const auto file = item.node()->pathComponents();
    const auto library = track->mediaLibraryNode()->pathComponents();
    return library.size() <= file.size() && std::equal(library.begin(), library.end(), file.begin());
}

}  // namespace

std::optional<FileUrl> ITunesCleaningPolicy::clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const {
    for (const auto& item : items) {
        if (!context.canContinueBlock()()) return std::nullopt;
        context.applyITunesItemDeletion(*item);
        sendPolicyReport(context, SessionReport::Kind::reportOfCleaningItem, item);
        // A failure here reverts the track's deletion too (CleaningContext::failItem).
        if (trackFileIsInsideLibrary(*item)) context.applyCleaningOption(*item);
        sendPolicyReport(context, SessionReport::Kind::saveCleaningResultsForItem, item);
    }
    return std::nullopt;
}

}  // namespace quorin
