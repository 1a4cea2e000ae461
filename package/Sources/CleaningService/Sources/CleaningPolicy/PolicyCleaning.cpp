// Cleaning one group: the default policy volume by volume, and the policies whose cleaning cannot
// be done here.

#include <algorithm>
#include <map>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/CleaningPolicy/OptionLevelError.h"
#include "CleaningService/Sources/CleaningPolicy/PolicySteps.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"

namespace quorin {

void sendPolicyReport(CleaningContext& context, SessionReport::Kind kind, const std::shared_ptr<CleaningItem>& item) {
    context.reportsWriter()(SessionReport{kind, item, nullptr, context.session()});
}

void sendPolicyReports(CleaningContext& context, const std::shared_ptr<CleaningItem>& item) {
    sendPolicyReport(context, SessionReport::Kind::reportOfCleaningItem, item);
    sendPolicyReport(context, SessionReport::Kind::saveCleaningResultsForItem, item);
}

void recordCleanedItem(const std::shared_ptr<CleaningItem>& item, CleaningContext& context) {
    const auto record = [&] { sendPolicyReports(context, item); };
    // The note shown is the note stored: both name the folder the item's move emptied.
    if (context.session()->rules()->removeEmptyDirectories()) {
        context.cleanEmptyDirectoriesIfShould(*item, record);
    } else {
        record();
    }
}

std::optional<FileUrl> photosExportFolder(const CleaningSession& session) {
    const auto option = session.rules()->cleaningOption()->boxed();
    if (option.kind() != FileCleaningOption::Kind::moveToFolder) return std::nullopt;
    return option.url();
}

const QNPhotosLibraryItemNode* photosItemNode(const CleaningItem& item) {
    return dynamic_cast<const QNPhotosLibraryItemNode*>(item.node().get());
}

bool triesHardLinks(const CleaningRules& rules) {
    return rules.cleaningOption()->boxed().kind() != FileCleaningOption::Kind::removePermanently &&
           rules.shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal();
}

namespace {

const Error* failureOf(const CleaningItem& item) {
    const auto* failed = std::get_if<CleaningItem::Failed>(&item.state());
    return failed ? &failed->error : nullptr;
}

struct DurableRun {
    std::string volume;  // the mount path the per-volume options key by; empty for no volume
    std::vector<std::shared_ptr<CleaningItem>> items;
};

// Only moves into the Trash share their syncs: any other option records each copy as soon as it
// is done, so a long copy to another volume shows its progress and a stop withdraws nothing.
std::size_t runLengthOf(const std::vector<std::shared_ptr<CleaningItem>>& group, CleaningContext& context) {
    const auto& session = *context.session();
    if (group.empty() || session.isFakeRemove()) return 1;
    const auto option = session.rules()->cleaningOptionForURL(group.front()->sourceURL(), context.volumeLookup())->boxed();
    if (option.kind() != FileCleaningOption::Kind::moveToTrash) return 1;
    return context.itemsPerDurableRun().value_or(DefaultCleaningPolicy::kItemsPerDurableRun);
}

// Volumes in the order of their mount paths, each cut into runs.
std::vector<DurableRun> durableRuns(const std::map<std::string, std::vector<std::shared_ptr<CleaningItem>>>& byVolume,
                                    CleaningContext& context) {
    std::vector<DurableRun> runs;
    for (const auto& [volume, group] : byVolume) {
        const std::size_t runLength = runLengthOf(group, context);
        for (std::size_t first = 0; first < group.size(); first += runLength) {
            const auto begin = group.begin() + static_cast<std::ptrdiff_t>(first);
            runs.push_back({volume, {begin, begin + static_cast<std::ptrdiff_t>(std::min(runLength, group.size() - first))}});
        }
    }
    return runs;
}

void actOnItem(CleaningItem& item, CleaningContext& context) {
    if (context.reconcile(item)) return;
    context.applyCleaningOption(item);
    if (triesHardLinks(*context.session()->rules())) context.applyHardLinkReplacement(item);
}

// An item of a run that the clean was told to stop before recording (cancelled, or the store
// failing) is put back, as if the run had stopped before it; what cannot be put back (a
// permanent removal, or an undo that failed) is recorded and counted as done.
void withdrawOrRecord(const std::shared_ptr<CleaningItem>& item, CleaningContext& context) {
    if (const auto* failed = std::get_if<CleaningItem::Failed>(&item->state())) {
        if (!failed->actionsInEffect.empty()) recordCleanedItem(item, context);
        return;
    }
    auto inEffect = context.revertActions(item->actions(), *item);
    if (inEffect.empty()) return;
    item->setState(CleaningItem::Succeeded{std::move(inEffect)});
    recordCleanedItem(item, context);
}

}  // namespace

std::optional<FileUrl> CleaningPolicy::clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const {
    for (const auto& item : items) {
        if (!context.canContinueBlock()()) break;
        context.failItem(*item, CleaningError(CleaningError::undefined).toError());
        sendPolicyReports(context, item);
    }
    return std::nullopt;
}

std::optional<FileUrl> DefaultCleaningPolicy::clean(const std::vector<std::shared_ptr<CleaningItem>>& items,
                                                    CleaningContext& context) const {
    // One reading of the volumes for the whole group, keyed as the per-volume options are; a copy
    // that vanished still has the volume its path lies on, and fails on its own. Volumes are
    // taken in the order of their mount paths; a copy no mount holds is tried under no volume.
    const auto& volumeOf = context.volumeLookup();
    std::map<std::string, std::vector<std::shared_ptr<CleaningItem>>> byVolume;
    for (const auto& item : items) {
        const auto volume = volumeOf(item->sourceURL());
        byVolume[volume ? volume->string() : std::string()].push_back(item);
    }
    const auto& overrides = context.session()->rules()->overridenCleaningOptionByVolumePath();
    const auto runs = durableRuns(byVolume, context);
    if (runs.empty() || !context.canContinueBlock()()) return std::nullopt;
    // The flush that makes a run durable also makes the next run's preparation durable: the next
    // run is prepared before the run's items are saved, whenever the clean goes on to it.
    context.prepareItems(runs.front().items);
    for (std::size_t index = 0;; ++index) {
        const auto& [volume, run] = runs[index];
        std::vector<std::shared_ptr<CleaningItem>> done;
        bool stopped = false;
        bool volumeRefused = false;
        for (const auto& item : run) {
            if (!context.canContinueBlock()()) {
                stopped = true;
                break;
            }
            actOnItem(*item, context);
            done.push_back(item);
            const Error* failure = failureOf(*item);
            // Only a volume that cannot take the option stops the run, and only until the user
            // has chosen an option for it.
            if (failure && isOptionLevelError(*failure) && !volume.empty() && !overrides.contains(volume)) {
                volumeRefused = true;
                break;
            }
        }
        const bool goesOn = !stopped && !volumeRefused && index + 1 < runs.size() && context.canContinueBlock()();
        if (goesOn) {
            context.prepareItems(runs[index + 1].items);
        } else {
            context.settleItems();
        }
        for (const auto& item : done) {
            if (context.canContinueBlock()()) {
                recordCleanedItem(item, context);
            } else {
                withdrawOrRecord(item, context);
            }
        }
        if (volumeRefused) return FileUrl(std::filesystem::path(volume), true);
        if (!goesOn) return std::nullopt;
        if (!context.canContinueBlock()()) {
            // The next run was prepared and none of it moves: its preparation is dropped.
            context.settleItems();
            return std::nullopt;
        }
    }
}

}  // namespace quorin
