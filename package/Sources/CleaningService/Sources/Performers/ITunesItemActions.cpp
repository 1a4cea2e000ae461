// Deleting a Music/iTunes track through the context's agent, and putting it back
// (FileActionPerformers.h).

#include <optional>
#include <tuple>
#include <utility>

#include "CleaningService/Sources/Performers/FileActionPerformers.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"
#include "platform/dispatch/Future.h"

namespace quorin {

namespace {

constexpr const char* kDeleteJob = "Removing from iTunes";
constexpr const char* kPutBackJob = "Putting back iTunes";

Error iTunesActionError(CleaningError::Code code) { return CleaningError(code).toError(); }

// What the item fails with when the agent did not do its part: the agent's error when it is a
// cleaning error, else `undefined` with the agent's error beneath it (so the log says why).
Error agentFailure(const std::optional<Error>& reported) {
    if (reported) {
        if (const auto mapped = mappedCleaningError(*reported)) return mapped->toError();
    }
    Error failure = iTunesActionError(CleaningError::undefined);
    if (reported) failure.setUnderlying(*reported);
    return failure;
}

const QNITunesLibraryItemNode* trackNodeOf(const CleanableItem& item) {
    return dynamic_cast<const QNITunesLibraryItemNode*>(item.node().get());
}

}  // namespace

Result<CleaningActionPtr> FileActionPerformers::performDeleteITunesItem(CleaningItem& item, CleaningContext& context) {
    const auto agent = context.iTunesAgent();
    if (!agent) return iTunesActionError(CleaningError::undefined);
    const auto* node = trackNodeOf(item);
    if (!node || !node->iTunesItemInfo()) return iTunesActionError(CleaningError::sourceURLIsInvalid);
    const CleaningSession& session = *context.session();
    const auto action = std::make_shared<CleaningDeletedITunesItemAction>(node->iTunesItemInfo());
    if (session.isFakeRemove()) {
        fakeWait(session);
        return CleaningActionPtr(action);
    }
    if (!node->mediaItemIdentifier()) return iTunesActionError(CleaningError::sourceURLIsInvalid);

    using Answer = std::pair<bool, std::optional<Error>>;
    dispatch::Promise<Answer> answered;
    agent->deleteTrack(node->mediaItemIdentifier()->uniqueIdentifier(),
                       [answered](bool deleted, std::optional<Error> error) { answered.succeed(Answer{deleted, std::move(error)}); });
    const auto answer = answered.future();
    const auto& canContinue = context.canContinueBlock();
    while (!answer.isCompleted() && (!canContinue || canContinue())) (void)answer.waitFor(environment_.agentWaitSlice);

    // A stop before the answer fails the item even when the agent deletes the track afterwards.
    const auto outcome = answer.result();
    if (outcome && outcome->ok() && outcome->value().first) return CleaningActionPtr(action);
    const std::optional<Error> reported = outcome && outcome->ok() ? outcome->value().second : std::nullopt;
    const Error failure = agentFailure(reported);
    session.logError(failure, std::optional<std::string>(kDeleteJob), item.sourceURL().path());
    return failure;
}

Result<void> FileActionPerformers::revertDeletedITunesItem(const CleaningDeletedITunesItemAction& action, CleanableItem& item,
                                                           const CleaningContext& context) {
    const auto agent = context.iTunesAgent();
    if (!agent) return iTunesActionError(CleaningError::unableToGetITunesAgent);
    const CleaningSession& session = *context.session();

    using Answer = std::pair<ConvertedITunesFileTrackPtr, std::optional<Error>>;
    dispatch::Promise<Answer> answered;
    agent->putBackTrack(item.sourceURL(), action.iTunesItemInfo(), [answered](ConvertedITunesFileTrackPtr added, std::optional<Error> error) {
        answered.succeed(Answer{std::move(added), std::move(error)});
    });
    // No stop here: the agent may be adding the file this moment.
    const auto answer = answered.future();
    while (!answer.isCompleted()) (void)answer.waitFor(environment_.agentWaitSlice);
    ConvertedITunesFileTrackPtr track;
    std::optional<Error> reported;
    // An agent gone without answering leaves the promise failed: no track.
    if (const auto outcome = answer.result(); outcome->ok()) std::tie(track, reported) = outcome->value();
    if (!track) {
        const Error failure = agentFailure(reported);
        session.logError(failure, std::optional<std::string>(kPutBackJob), item.sourceURL().path());
        return failure;
    }
    // The new node names the re-added track; a file outside the node's scan location gets none.
    if (const auto* node = trackNodeOf(item)) {
        if (auto updated = node->makeNode(track->uniqueIdentifier(), track->itemInfo(), track->url(), track->nodeAttributes())) {
            item.setUpdatedNode(std::move(updated));
        }
    }
    return {};
}

}  // namespace quorin
