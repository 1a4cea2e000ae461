// Cleaning one group of Photos items through the Photos application (CleaningPolicy.h).

#include <mutex>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/CleaningPolicy/PolicySteps.h"
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"
#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"
#include "FileServices/Sources/FileServicesModule.h"
#include "platform/dispatch/DispatchGroup.h"

namespace quorin {

namespace {

// FileServicesLocalizedString looks this text up in clean(), so the album name handed to the agent
// is the localized one.
constexpr const char* kPhotosAlbumKey = "Quorin Duplicates";

// The application's answer, written by its callback on the agent's queue; shared so that a
// callback coming after the wait has ended writes into a box no one reads any more.
struct PhotosAlbumAnswerBox {
    // Guards `added`: the callback may be storing its answer while addItems, having given up
    // waiting, copies the set out.
    std::mutex mutex;
    std::set<std::string> added;
};

}  // namespace

// Matching goes by identifier, not by item, so two items for the same photo share one outcome.
// With items A, A, B and `handled` holding only A, both A items get the action and B fails.
void recordPhotosOutcomes(const std::vector<std::shared_ptr<CleaningItem>>& items, const std::set<std::string>& handled,
                          CleaningContext& context) {
    for (const auto& item : items) {
        const auto* photo = photosItemNode(*item);
        // An item that had already failed gets no action even when its identifier is in `handled`;
        // it takes the failing branch with the others.
        if (photo && handled.contains(photo->photosIdentifier()) && !item->hasFailed()) {
            context.appendAction(std::make_shared<CleaningAddedToTrashPhotosAction>(), *item);
        } else {
            context.failItem(*item, CleaningError(CleaningError::undefined).toError());
        }
        sendPolicyReports(context, item);
    }
}

// Collects the identifiers a real run would hope to get back and sends them through
// recordPhotosOutcomes, so a dry run records its items just as a real one does. Items that are not
// Photos items never enter the set and therefore fail.
void recordFakePhotosRemoval(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) {
    std::set<std::string> identifiers;
    for (const auto& item : items) {
        if (const auto* photo = photosItemNode(*item)) {
            // The delay is taken once per Photos item and before any outcome is recorded: three
            // photos wait three times, then the reports follow together.
            context.wait(context.session()->fakeRemoveTimeout());
            identifiers.insert(photo->photosIdentifier());
        }
    }
    recordPhotosOutcomes(items, identifiers, context);
}

// Returns no folder on any path. DefaultCleaningPolicy uses that result to name a volume that
// refused its option, and no volume is involved here.
std::optional<FileUrl> PhotosCleaningPolicy::clean(const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) const {
    const auto agent = context.photosAgent();
    if (!agent) {
        // Without the agent nothing can be handed over, so each item is failed and reported here,
        // with no check for a stop in between. This comes before the dry-run test, so a dry run
        // needs the agent too.
        for (const auto& item : items) {
            context.failItem(*item, CleaningError(CleaningError::unableToGetPhotosAgent).toError());
            sendPolicyReports(context, item);
        }
        return std::nullopt;
    }
    const auto folder = photosExportFolder(*context.session());
    // Last point at which a stop leaves the group untouched: nothing has been sent to the agent
    // and no item is recorded.
    if (!context.canContinueBlock()()) return std::nullopt;
    if (context.session()->isFakeRemove()) {
        recordFakePhotosRemoval(items, context);
        return std::nullopt;
    }
    const auto added = addItems(items, FileServicesLocalizedString(kPhotosAlbumKey, std::nullopt, ""), folder, *agent, context);
    recordPhotosOutcomes(items, added, context);
    return std::nullopt;
}

std::set<std::string> PhotosCleaningPolicy::addItems(const std::vector<std::shared_ptr<CleaningItem>>& items, const std::string& albumName,
                                                     const std::optional<FileUrl>& exportFolder, QNPhotosApplicationAgent& agent,
                                                     CleaningContext& context) const {
    std::vector<std::string> identifiers;
    std::set<std::string> seen;
    for (const auto& item : items) {
        const auto* photo = photosItemNode(*item);
        // insert().second is true only for the first sighting, so the agent gets each photo once,
        // in the order of the items: A, B, A is sent as A, B.
        if (photo && seen.insert(photo->photosIdentifier()).second) identifiers.push_back(photo->photosIdentifier());
    }
    auto box = std::make_shared<PhotosAlbumAnswerBox>();
    const dispatch::DispatchGroup answered;
    // Entered before the request goes out; otherwise a wait starting ahead of the callback would
    // find the group empty and end at once.
    answered.enter();
    std::optional<std::filesystem::path> folder;
    if (exportFolder) folder = exportFolder->path();
    // The callback holds its own box, group and session, not references to this frame, because it
    // may run after addItems has returned.
    agent.addMediaItems(std::move(identifiers), albumName, std::move(folder),
                        [box, answered, session = context.session()](std::set<std::string> added, std::optional<Error> error) {
                            {
                                std::lock_guard lock(box->mutex);
                                box->added = std::move(added);
                            }
                            // An error is only logged. Whatever the agent did add is already
                            // stored, so those items still count as handled.
                            if (error) session->logError(*error, {LoggingContextTag::underlyingError(*error)});
                            // Leaving comes last, after the set is stored and the lock released,
                            // so a wait ended by the answer finds the set complete.
                            answered.leave();
                        });
    const auto& canContinue = context.canContinueBlock();
    // Answered or given up: the box holds what the agent has added so far.
    if (canContinue()) context.agentWait().waitUntilEmpty(answered, canContinue);
    std::lock_guard lock(box->mutex);
    return box->added;
}

}  // namespace quorin
