#include "CleaningService/Sources/Performers/FileActionPerformers.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "CleaningService/Sources/Performers/ScannedItemCheck.h"
#include "SpecificTools/Sources/Globals.h"
#include "platform/fileio/ReadOnlyFile.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

// A free name taken by someone else between the look and the move is looked for again, this often.
constexpr int kFreeNameAttempts = 16;

class ScopedAccess {
public:
    explicit ScopedAccess(FileUrl url) : url_(std::move(url)), granted_(url_.beginAccessingSecurityScopedResource()) {}
    ~ScopedAccess() {
        if (granted_) url_.endAccessingSecurityScopedResource();
    }
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;
    bool granted() const { return granted_; }

private:
    FileUrl url_;
    bool granted_;
};

Error actionError(CleaningError::Code code) { return CleaningError(code).toError(); }

bool isPosixError(const Error& error, int errnoValue) {
    return error.domain() == "NSPOSIXErrorDomain" && error.code() == errnoValue;
}

// A failed move concerns the source when the source is gone, the destination otherwise.
FileSide sideOfMoveFailure(const Error& error) {
    return isPosixError(error, ENOENT) || isPosixError(error, ENOTDIR) ? FileSide::source : FileSide::destination;
}

Error mappedActionError(const Error& error, FileOperation operation, FileSide side) {
    const auto code = mappedCleaningError(error, operation, side);
    return code ? code->toError() : error;
}

Error loggedActionError(const CleaningSession& session, const char* job, const FileUrl& location, Error error) {
    session.logError(error, std::optional<std::string>(job), location.path());
    return error;
}

FileID fileIDOf(const fs::EntryStat& stat) { return FileID{stat.identity.device, stat.identity.inode}; }

// Both files hold the same bytes; each is opened as the file the scan saw.
Result<bool> sameContent(const std::filesystem::path& a, const FileIdentity& aScanned, const std::filesystem::path& b,
                         const FileIdentity& bScanned) {
    auto expected = [](const FileIdentity& identity) {
        return fileio::ExpectedIdentity{identity.fileID.device, identity.fileID.inode, identity.size,
                                        identity.modificationTime, std::nullopt, {}};
    };
    auto first = fileio::ReadOnlyFile::open(a, expected(aScanned));
    if (!first.ok()) return first.error();
    auto second = fileio::ReadOnlyFile::open(b, expected(bScanned));
    if (!second.ok()) return second.error();
    if (first->identity().size != second->identity().size) return false;
    std::vector<std::byte> left(1 << 20), right(1 << 20);
    for (std::uint64_t offset = 0;;) {
        auto got = first->readAt(offset, left);
        if (!got.ok()) return got.error();
        auto other = second->readAt(offset, right);
        if (!other.ok()) return other.error();
        if (*got != *other) return false;
        if (*got == 0) return true;
        if (std::memcmp(left.data(), right.data(), *got) != 0) return false;
        offset += *got;
    }
}

}  // namespace

FileActionEnvironment FileActionEnvironment::live() {
    FileActionEnvironment environment;
    environment.trash = std::make_shared<fs::Trash>(xdg::Directories::current()->dataHome() / "Trash");
    environment.wait = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    return environment;
}

FileActionPerformers::FileActionPerformers(FileActionEnvironment environment) : environment_(std::move(environment)) {}

CleaningPerformers FileActionPerformers::performers() {
    CleaningPerformers performers{
        [this](CleaningItem& item, CleaningContext& context) { return performCleaningOption(item, context); },
        [this](CleaningItem& item, CleaningContext& context) { return performDeleteITunesItem(item, context); },
        [this](CleaningItem& item, CleaningContext& context) { return performHardLink(item, *context.session()); },
        [this](const CleaningAction& action, CleanableItem& item, CleaningContext& context) {
            return revert(action, item, context);
        },
        environment_.wait,
    };
    performers.agentWait = AgentAnswerWait{environment_.agentWaitSlice, environment_.agentTimers};
    performers.prepareItems = [this](const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) {
        prepareItems(items, *context.session());
    };
    performers.settleItems = [this](CleaningContext& context) { settleItems(*context.session()); };
    return performers;
}

void FileActionPerformers::fakeWait(const CleaningSession& session) const {
    if (environment_.wait) environment_.wait(session.fakeRemoveTimeout());
}

FileCleaningOption FileActionPerformers::optionFor(const CleaningItem& item, const CleaningSession& session) {
    if (!environment_.volumeLookup) {
        // One reading of the mount table for the whole group; without one every item takes the
        // global option.
        auto mounts = fs::MountTable::read(fs::SystemRoots::live());
        environment_.volumeLookup =
            CleaningRules::volumeLookup(std::make_shared<const fs::MountTable>(mounts.ok() ? std::move(*mounts) : fs::MountTable()));
    }
    return session.rules()->cleaningOptionForURL(item.sourceURL(), environment_.volumeLookup)->boxed();
}

void FileActionPerformers::prepareItems(const std::vector<std::shared_ptr<CleaningItem>>& items, const CleaningSession& session) {
    if (session.isFakeRemove() || !environment_.trash) return;
    std::vector<std::filesystem::path> toTrash;
    for (const auto& item : items) {
        if (optionFor(*item, session).kind() == FileCleaningOption::Kind::moveToTrash) toTrash.push_back(item->sourceURL().path());
    }
    // Nothing moved before and nothing to prepare: nothing to make durable.
    if (toTrash.empty() && !trashBatch_) return;
    if (!trashBatch_) trashBatch_ = std::make_unique<fs::TrashBatch>(environment_.trash);
    // Items without a record are moved one by one, each with its own syncs; the moves before are
    // done and stay done.
    if (auto prepared = trashBatch_->prepare(toTrash); !prepared.ok()) {
        session.logError(prepared.error(), std::optional<std::string>("Moving to trash"),
                         toTrash.empty() ? std::nullopt : std::optional<std::filesystem::path>(toTrash.front()));
    }
}

void FileActionPerformers::settleItems(const CleaningSession& session) {
    if (!trashBatch_) return;
    // The moves are done and stay done; a failed sync is logged as nothing else can be done about it.
    if (auto settled = trashBatch_->finish(); !settled.ok()) {
        session.logError(settled.error(), std::optional<std::string>("Moving to trash"), std::nullopt);
    }
}

Result<CleaningActionPtr> FileActionPerformers::performCleaningOption(CleaningItem& item, CleaningContext& context) {
    const CleaningSession& session = *context.session();
    const auto option = optionFor(item, session);

    const auto& location = item.node()->scanLocation();
    const bool linking = !session.isFakeRemove() && session.rules()->shouldTryToReplaceRemovedDuplicatesWithHardLinkToOriginal() &&
                         item.original() && location && location->url();
    if (linking) {
        auto prepared = prepareHardLink(item);
        if (!prepared.ok()) return loggedActionError(session, "Replace with hard link", item.sourceURL(), prepared.error());
        preparedLinks_[&item] = std::move(*prepared);
    }

    Result<CleaningActionPtr> done = [&]() -> Result<CleaningActionPtr> {
        switch (option.kind()) {
        case FileCleaningOption::Kind::moveToFolder: return performMoveToFolder(item, *option.url(), session);
        case FileCleaningOption::Kind::moveToTrash: return performMoveToTrash(item, session);
        case FileCleaningOption::Kind::removePermanently: return performRemove(item, session);
        }
        return actionError(CleaningError::undefined);
    }();
    if (!done.ok()) dropPreparedLink(item);
    return done;
}

Result<CleaningActionPtr> FileActionPerformers::performMoveToTrash(CleaningItem& item, const CleaningSession& session) {
    constexpr const char* kJob = "Moving to trash";
    ScopedAccess source(item.sourceURL());
    if (!source.granted()) return actionError(CleaningError::sourceURLIsUnaccessible);
    if (session.isFakeRemove()) {
        fakeWait(session);
        return CleaningActionPtr(std::make_shared<CleaningMovedToTrashAction>(Globals::fakeTrashURL(), std::nullopt));
    }
    auto scanned = checkScannedItem(environment_.ops, item);
    if (!scanned.ok()) return loggedActionError(session, kJob, item.sourceURL(), scanned.error());
    if (auto kept = checkKeptCopyExists(environment_.ops, item); !kept.ok()) return loggedActionError(session, kJob, item.sourceURL(), kept.error());
    auto trashed = trashBatch_ ? trashBatch_->trashItem(item.sourceURL().path()) : environment_.trash->trashItem(item.sourceURL().path());
    if (!trashed.ok()) return loggedActionError(session, kJob, item.sourceURL(), trashed.error());
    auto destination = BookmarkedLocation::recordedPlace(FileUrl(trashed->filePath, trashed->stat.isDirectory()));
    return CleaningActionPtr(std::make_shared<CleaningMovedToTrashAction>(std::move(destination), fileIDOf(trashed->stat)));
}

Result<std::pair<FileUrl, fs::EntryStat>> FileActionPerformers::moveToFreeName(const std::filesystem::path& from, const FileUrl& name,
                                                                               const FileUrl& folder,
                                                                               const fs::CrossingObserver& observer) {
    for (int attempt = 1;; ++attempt) {
        const FileUrl target = CleaningMovedAction::availableDestinationURL(name, folder);
        auto moved = environment_.ops.move(from, target.path(), observer);
        if (moved.ok()) return std::make_pair(target, *moved);
        if (!isPosixError(moved.error(), EEXIST) || attempt == kFreeNameAttempts) return moved.error();
    }
}

Result<CleaningActionPtr> FileActionPerformers::performMoveToFolder(CleaningItem& item, const FileUrl& folder,
                                                                    const CleaningSession& session) {
    constexpr const char* kJob = "Moving to folder";
    if (session.isFakeRemove()) {
        fakeWait(session);
        return CleaningActionPtr(std::make_shared<CleaningMovedAction>(Globals::fakeTrashURL(), std::nullopt));
    }
    ScopedAccess source(item.sourceURL());
    if (!source.granted()) return loggedActionError(session, kJob, item.sourceURL(), actionError(CleaningError::sourceURLIsUnaccessible));
    ScopedAccess destination(folder);
    if (!destination.granted()) {
        return loggedActionError(session, kJob, item.sourceURL(), actionError(CleaningError::destinationURLIsUnaccessible));
    }
    auto scanned = checkScannedItem(environment_.ops, item);
    if (!scanned.ok()) return loggedActionError(session, kJob, item.sourceURL(), scanned.error());
    if (auto kept = checkKeptCopyExists(environment_.ops, item); !kept.ok()) return loggedActionError(session, kJob, item.sourceURL(), kept.error());

    auto folderFd = environment_.ops.openFolder(folder.path());
    if (!folderFd.ok()) return loggedActionError(session, kJob, item.sourceURL(), mappedActionError(folderFd.error(), FileOperation::move, FileSide::destination));
    auto folderStat = environment_.ops.statOpen(folderFd->get());
    if (!folderStat.ok()) return loggedActionError(session, kJob, item.sourceURL(), mappedActionError(folderStat.error(), FileOperation::move, FileSide::destination));
    // A rename takes no room; only a copy to another volume needs the space.
    if (folderStat->identity.device != scanned->identity.device) {
        auto available = environment_.ops.availableBytes(folderFd->get());
        if (available.ok() && *available < static_cast<std::uint64_t>(std::max<std::int64_t>(item.node()->diskSize(), 0))) {
            return loggedActionError(session, kJob, item.sourceURL(), actionError(CleaningError::notEnoughCapacity));
        }
    }
    const auto& journal = environment_.crossingJournal;
    auto moved = moveToFreeName(item.sourceURL().path(), item.sourceURL(), folder, journal ? journal->observer() : fs::CrossingObserver{});
    if (!moved.ok()) {
        (void)discardUnfinishedCrossing(item.sourceURL().path(), kJob, session);
        return loggedActionError(session, kJob, item.sourceURL(), mappedActionError(moved.error(), FileOperation::move, sideOfMoveFailure(moved.error())));
    }
    return CleaningActionPtr(std::make_shared<CleaningMovedAction>(BookmarkedLocation::recordedPlace(moved->first), fileIDOf(moved->second)));
}

Result<void> FileActionPerformers::discardUnfinishedCrossing(const std::filesystem::path& source, const char* job,
                                                             const CleaningSession& session) const {
    const auto& journal = environment_.crossingJournal;
    if (!journal) return {};
    const auto record = journal->recordFor(source);
    if (!record) return {};
    auto discarded = journal->discardUnfinished(*record);
    if (!discarded.ok()) session.logError(discarded.error(), std::optional<std::string>(job), source);
    return discarded;
}

Result<CleaningActionPtr> FileActionPerformers::performRemove(CleaningItem& item, const CleaningSession& session) {
    constexpr const char* kJob = "Removing permanently";
    if (session.isFakeRemove()) {
        fakeWait(session);
        return CleaningActionPtr(std::make_shared<CleaningRemovedAction>());
    }
    ScopedAccess source(item.sourceURL());
    if (!source.granted()) return loggedActionError(session, kJob, item.sourceURL(), actionError(CleaningError::sourceURLIsUnaccessible));
    auto scanned = checkScannedItem(environment_.ops, item, ScannedItemCheckDepth::beforePermanentRemoval);
    if (!scanned.ok()) return loggedActionError(session, kJob, item.sourceURL(), scanned.error());
    if (auto kept = checkKeptCopyExists(environment_.ops, item); !kept.ok()) return loggedActionError(session, kJob, item.sourceURL(), kept.error());
    if (auto removed = environment_.ops.remove(item.sourceURL().path()); !removed.ok()) {
        return loggedActionError(session, kJob, item.sourceURL(), mappedActionError(removed.error(), FileOperation::remove, FileSide::source));
    }
    return CleaningActionPtr(std::make_shared<CleaningRemovedAction>());
}

Result<FileActionPerformers::PreparedLink> FileActionPerformers::prepareHardLink(const CleaningItem& item) {
    const KeptCopy& kept = *item.original();
    ScopedAccess keptAccess(kept.url);
    if (!keptAccess.granted()) return actionError(CleaningError::sourceURLIsUnaccessible);
    ScopedAccess locationAccess(*item.node()->scanLocation()->url());
    if (!locationAccess.granted()) return actionError(CleaningError::destinationURLIsUnaccessible);

    if (!kept.identity || !item.identity()) return actionError(CleaningError::sourceURLIsInvalid);
    auto keptStat = environment_.ops.stat(kept.url.path());
    if (!keptStat.ok() || !showsScannedFile(*keptStat, VNodeType::regular, *kept.identity, false)) {
        return actionError(CleaningError::sourceURLIsInvalid);
    }
    auto scanned = checkScannedItem(environment_.ops, item);
    if (!scanned.ok()) return scanned.error();
    auto equal = sameContent(kept.url.path(), *kept.identity, item.sourceURL().path(), *item.identity());
    if (!equal.ok() || !*equal) return actionError(CleaningError::sourceURLIsInvalid);

    const auto keptPath = kept.url.path();
    const auto folder = item.sourceURL().path().parent_path();
    auto keptFolder = environment_.ops.openFolder(keptPath.parent_path());
    if (!keptFolder.ok()) return mappedActionError(keptFolder.error(), FileOperation::link, FileSide::source);
    auto copyFolder = environment_.ops.openFolder(folder);
    if (!copyFolder.ok()) return mappedActionError(copyFolder.error(), FileOperation::link, FileSide::destination);
    const std::string hidden = fs::randomName(kHiddenLinkPrefix);
    if (auto linked = environment_.ops.link(keptFolder->get(), keptPath.filename().native(), copyFolder->get(), hidden); !linked.ok()) {
        return linked.error();
    }
    auto linkStat = environment_.ops.stat(copyFolder->get(), hidden);
    if (!linkStat.ok() || linkStat->kind != fs::EntryKind::regular || linkStat->identity != keptStat->identity) {
        // The kept copy was swapped between its check and the link: the link is not one to keep.
        (void)environment_.ops.unlinkFile(copyFolder->get(), hidden);
        return actionError(CleaningError::sourceURLIsInvalid);
    }
    return PreparedLink{folder, hidden, keptStat->identity};
}

FileActionPerformers::~FileActionPerformers() {
    for (const auto& [item, link] : preparedLinks_) dropPreparedLink(link);
}

void FileActionPerformers::dropPreparedLink(const CleaningItem& item) {
    const auto found = preparedLinks_.find(&item);
    if (found == preparedLinks_.end()) return;
    const PreparedLink link = found->second;
    preparedLinks_.erase(found);
    dropPreparedLink(link);
}

void FileActionPerformers::dropPreparedLink(const PreparedLink& link) const {
    // Only while the hidden name is still the kept copy's: anything else there is not ours.
    auto folder = environment_.ops.openFolder(link.folder);
    if (!folder.ok()) return;
    auto now = environment_.ops.stat(folder->get(), link.hiddenName);
    if (now.ok() && now->identity == link.keptIdentity) (void)environment_.ops.unlinkFile(folder->get(), link.hiddenName);
}

Result<CleaningActionPtr> FileActionPerformers::performHardLink(CleaningItem& item, const CleaningSession& session) {
    constexpr const char* kJob = "Replace with hard link";
    if (session.isFakeRemove()) return CleaningActionPtr();
    const auto found = preparedLinks_.find(&item);
    if (found == preparedLinks_.end()) return CleaningActionPtr();
    const PreparedLink link = found->second;

    auto fail = [&](const Error& error, FileOperation operation, FileSide side) -> Result<CleaningActionPtr> {
        dropPreparedLink(item);
        session.logError(mappedActionError(error, operation, side), std::optional<std::string>(kJob), item.sourceURL().path());
        return error;
    };
    auto folder = environment_.ops.openFolder(link.folder);
    if (!folder.ok()) return fail(folder.error(), FileOperation::link, FileSide::destination);
    auto now = environment_.ops.stat(folder->get(), link.hiddenName);
    if (!now.ok() || now->kind != fs::EntryKind::regular || now->identity != link.keptIdentity) {
        return fail(actionError(CleaningError::sourceURLIsInvalid), FileOperation::link, FileSide::source);
    }
    const std::string name = item.sourceURL().path().filename().native();
    if (auto renamed = environment_.ops.renameNoReplace(folder->get(), link.hiddenName, folder->get(), name); !renamed.ok()) {
        return fail(renamed.error(), FileOperation::link, FileSide::destination);
    }
    preparedLinks_.erase(&item);
    (void)environment_.ops.syncFolder(folder->get());
    return CleaningActionPtr(std::make_shared<CleaningReplacedWithHardlinkAction>(
        item.original()->identifier, BookmarkedLocation::recordedPlace(item.sourceURL()), FileID{link.keptIdentity.device, link.keptIdentity.inode}));
}

}  // namespace quorin
