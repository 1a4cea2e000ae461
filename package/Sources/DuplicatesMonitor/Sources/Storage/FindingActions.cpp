// What the user does with one finding from the monitor's popovers: remove its copy to the Trash,
// put it back, ignore it or stop ignoring it.

#include <sys/random.h>

#include <random>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Model/FileIdentity.h"
#include "CleaningService/Sources/Performers/ScannedItemCheck.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "DuplicatesMonitor/Sources/Actions/DuplicatesMonitorAppsAgentProvider.h"
#include "DuplicatesMonitor/Sources/Candidates/StoredCandidateInfos.h"
#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "FileModel/Sources/Preferences/CleaningRules.h"
#include "Tools/Sources/CoreData/TZManagedObjectContextSpecification.h"
#include "Tools/Sources/TZURLResolver.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/fs/FileOps.h"
#include "platform/objectstore/ObjectCast.h"

namespace quorin {

namespace {

// Never 0: that is the mark of every copy no clean was asked for, and a clean takes every copy
// that bears its ID.
std::int64_t freshCleanID() {
    std::uint64_t bits = 0;
    while (bits == 0) {
        if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
            std::random_device device;
            bits = (static_cast<std::uint64_t>(device()) << 32) | device();
        }
    }
    return static_cast<std::int64_t>(bits);
}

void completeOnMain(const StorageActionsHandler::FindingCompletion& completion, Result<RecentDuplicatePtr> outcome) {
    if (!completion) return;
    dispatch::mainExecutor()->execute([completion, outcome = std::move(outcome)] { completion(outcome); });
}

std::optional<std::filesystem::path> pathOf(const QNBaseNode& node) {
    if (auto url = node.url()) return url->path();
    return std::filesystem::path(node.location().path());
}

enum class Presence { inPlace, changed, gone };

// Whether the file of a stored copy is still the one stored: type, device, inode, size and
// modification time (what a kept copy must show the cleaning service too).
Presence presenceOf(QNDuplicate& duplicate) {
    auto node = duplicate.node();
    if (!node) return Presence::changed;
    const auto path = pathOf(*node);
    const auto identity = FileIdentity::ofNode(*node);
    auto stat = fs::FileOps(fs::liveSystemCalls()).stat(*path);
    // Only a name that is not there is gone: a copy behind a folder without access or on a mount
    // that does not answer still exists, and its record stays.
    if (!stat) return isGone(stat.error()) ? Presence::gone : Presence::changed;
    if (!identity) return Presence::changed;
    return showsScannedFile(*stat, node->attributes().vnodeType(), *identity, false) ? Presence::inPlace : Presence::changed;
}

// The finding's copy; none, with the completion told, when the finding or its copy is gone.
std::shared_ptr<QNDuplicate> copyOrNotFound(const std::shared_ptr<QNRecentDuplicate>& record,
                                            const StorageActionsHandler::FindingCompletion& completion) {
    auto duplicate = record ? record->duplicate() : nullptr;
    if (!duplicate) completeOnMain(completion, makeStorageActionError(StorageActionError::duplicateNotFound));
    return duplicate;
}

}  // namespace

const std::shared_ptr<CleaningService>& DuplicatesMonitorStateStorage::cleaningService() {
    requireOnPrivateQueue("cleaningService");
    if (!cleaningService_) {
        cleaningService_ = std::make_shared<CleaningService>(std::make_shared<DuplicatesMonitorAppsAgentProvider>(), fallbackCleaningPolicyHolder_,
                                                             cleaningTaskOptions_ ? *cleaningTaskOptions_ : CleaningTaskOptions{});
    }
    return cleaningService_;
}

const std::shared_ptr<const CleaningRules>& DuplicatesMonitorStateStorage::cleaningRules() {
    requireOnPrivateQueue("cleaningRules");
    if (!cleaningRules_) {
        auto rules = CleaningRules::makeCopy(*CleaningRules::defaultRules());
        rules->setCleaningOption(FileCleaningOptionBox::moveToTrashBox());
        rules->setRemoveEmptyDirectories(false);
        cleaningRules_ = std::move(rules);
    }
    return cleaningRules_;
}

std::shared_ptr<QNRecentDuplicate> DuplicatesMonitorStateStorage::existingRecentDuplicate(const objectstore::ObjectID& id) {
    if (!id.isValid()) return nullptr;
    auto object = context_->existingObject(id);
    return object ? objectstore::objectAs<QNRecentDuplicate>(std::move(*object)) : nullptr;
}

void DuplicatesMonitorStateStorage::clean(const RecentDuplicate& recentDuplicate, FindingCompletion completion) {
    perform(Execution::async, [this, id = recentDuplicate.id(), completion = std::move(completion)] {
        auto record = existingRecentDuplicate(id);
        auto duplicate = copyOrNotFound(record, completion);
        if (!duplicate) return;
        // The group's other copies are what the store knew of them, which may be stale: removing
        // this one must leave one of them where it was stored.
        bool keeps = false;
        std::vector<FileUrl> vanished;
        const auto ownNode = duplicate->node();
        const auto ownPath = ownNode ? pathOf(*ownNode) : std::nullopt;
        if (auto equivalence = duplicate->equivalence()) {
            for (const auto& other : equivalence->duplicates()) {
                if (other == duplicate || other->isDeleted() || other->ignored() || isCleaned(*other)) continue;
                // A second record of this very file is no other copy of it.
                if (auto otherNode = other->node(); otherNode && ownPath && pathOf(*otherNode) == ownPath) continue;
                const auto presence = presenceOf(*other);
                if (presence == Presence::inPlace) {
                    keeps = true;
                    break;
                }
                auto node = other->node();
                if (presence == Presence::gone && node) vanished.emplace_back(*pathOf(*node), false);
            }
        }
        if (!keeps) {
            completeOnMain(completion, makeStorageActionError(StorageActionError::duplicateNotFound));
            if (!vanished.empty()) removeDuplicates(vanished);
            return;
        }
        const auto cleanID = freshCleanID();
        duplicate->setCleanID(cleanID);
        perform(Execution::immediate, [this] { saveChanges(); });
        CleaningRequest request{TZManagedObjectContextSpecification::specificationWithManagedObjectContextToUse(context_),
                                {},
                                cleaningRules(),
                                cleanID,
                                autoselectionRules(),
                                TZURLResolver::shared()};
        answerWhenDone(*cleaningService()->perform(std::move(request)), id, std::move(completion), false);
    });
}

void DuplicatesMonitorStateStorage::putBack(const RecentDuplicate& recentDuplicate, FindingCompletion completion) {
    perform(Execution::async, [this, id = recentDuplicate.id(), completion = std::move(completion)] {
        auto duplicate = copyOrNotFound(fetchRecentDuplicate(id), completion);
        if (!duplicate) return;
        RevertingRequest request{TZManagedObjectContextSpecification::specificationWithManagedObjectContextToUse(context_),
                                 {},
                                 {duplicate->objectID()},
                                 autoselectionRules(),
                                 TZURLResolver::shared()};
        answerWhenDone(*cleaningService()->perform(std::move(request)), id, std::move(completion), true);
    });
}

template <typename Task>
void DuplicatesMonitorStateStorage::answerWhenDone(Task& task, const objectstore::ObjectID& id, FindingCompletion completion, bool reverting) {
    // Held weakly: a storage let go before the service answers has nobody left to tell.
    task.resultContainer().onComplete(dispatch::backgroundExecutor(), [weak = weak_from_this(), id, completion = std::move(completion),
                                                                       reverting](const auto& result) {
        auto self = weak.lock();
        if (!self) return;
        std::optional<Error> failed;
        if (!result.ok()) failed = result.error();
        self->perform(Execution::async, [self = self.get(), id, failed, completion, reverting] {
            completeOnMain(completion, self->findingOutcome(id, failed, reverting));
        });
    });
}

Result<RecentDuplicatePtr> DuplicatesMonitorStateStorage::findingOutcome(const objectstore::ObjectID& id,
                                                                         const std::optional<Error>& channelError, bool reverting) {
    requireOnPrivateQueue("findingOutcome");
    if (channelError) return *channelError;
    auto record = existingRecentDuplicate(id);
    auto duplicate = record ? record->duplicate() : nullptr;
    if (!duplicate) return makeStorageActionError(StorageActionError::duplicateNotFound);
    if (auto error = reverting ? revertingError(*duplicate) : cleaningError(*duplicate)) return *error;
    if (reverting) {
        if (auto equivalence = duplicate->equivalence()) resetIsActive(*equivalence);
    }
    auto value = recentDuplicateValue(*record);
    refreshRecentDuplicates();
    return value;
}

void DuplicatesMonitorStateStorage::ignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) {
    setIgnored(recentDuplicate, true, std::move(completion));
}

void DuplicatesMonitorStateStorage::unignore(const RecentDuplicate& recentDuplicate, FindingCompletion completion) {
    setIgnored(recentDuplicate, false, std::move(completion));
}

void DuplicatesMonitorStateStorage::setIgnored(const RecentDuplicate& recentDuplicate, bool ignored, FindingCompletion completion) {
    perform(Execution::async, [this, id = recentDuplicate.id(), ignored, completion = std::move(completion)] {
        auto record = existingRecentDuplicate(id);
        auto duplicate = copyOrNotFound(record, completion);
        if (!duplicate) return;
        duplicate->setIgnored(ignored);
        if (auto equivalence = duplicate->equivalence()) resetIsActive(*equivalence);
        // The user's choice is kept even when the program ends before the next save.
        perform(Execution::immediate, [this] { saveChanges(); });
        auto value = recentDuplicateValue(*record);
        // First, so that what the completion reads of the summary already counts the change.
        refreshRecentDuplicates();
        completeOnMain(completion, std::move(value));
    });
}

}  // namespace quorin
