/*
 * Carries out the cleaning of one item at a time: its option moves it to the trash or a folder or
 * removes it, after a hard link to the kept copy has taken its place where the rules ask for that.
 * performCleaningOption chooses the path; the perform methods check the item and then hand an open
 * folder to the entry methods, which change the disk. prepareItems and settleItems enclose the
 * trash moves of a group through a shared batch. performHardLink must follow performCleaningOption
 * for the same item, as it reports the link left in replacedLinks_.
 */
#include "CleaningService/Sources/Performers/FileActionPerformers.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "CleaningService/Sources/CleaningPolicy/PolicySteps.h"
#include "CleaningService/Sources/Performers/CopyFolder.h"
#include "CleaningService/Sources/Performers/ReturnedNode.h"
#include "CleaningService/Sources/Performers/ScannedItemCheck.h"
#include "SpecificTools/Sources/Globals.h"
#include "platform/fileio/ReadOnlyFile.h"
#include "platform/xdg/Directories.h"

namespace quorin {

namespace {

// A free name taken by someone else between the look and the move is looked for again, this often.
constexpr int kFreeNameAttempts = 16;

// Holds access to a location for as long as the object lives. Access that was refused is not
// ended, and copying is barred so that one grant is not ended twice.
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
    // Must stay declared before granted_: members are initialised in this order, and granted_ gets
    // its value by calling url_.
    FileUrl url_;
    bool granted_;
};

Error actionError(CleaningError::Code code) { return CleaningError(code).toError(); }

// The domain is compared as well as the number, since the same number in another domain is another
// error.
bool isPosixError(const Error& error, int errnoValue) {
    return error.domain() == "NSPOSIXErrorDomain" && error.code() == errnoValue;
}

// A failed move concerns the source when the source is gone, or when the copy may not be moved
// (immutable, busy, or its own folder not writable): the destination folder was found writable
// before the move. Anything else concerns the destination.
FileSide sideOfMoveFailure(const Error& error) {
    // For example, EACCES is laid to the source, while ENOSPC is not in the list and is laid to
    // the destination. An EEXIST left after the last free name attempt also falls to the
    // destination.
    for (const int copysOwn : {ENOENT, ENOTDIR, EACCES, EPERM, ETXTBSY}) {
        if (isPosixError(error, copysOwn)) return FileSide::source;
    }
    return FileSide::destination;
}

Error mappedActionError(const Error& error, FileOperation operation, FileSide side) {
    // An error with no cleaning code of its own is passed on unchanged, so its domain and number
    // are kept.
    const auto code = mappedCleaningError(error, operation, side);
    return code ? code->toError() : error;
}

// Gives the error back so that a failing step can log and return in one statement. Callers pass
// the item's own URL even while the copy stands under a hidden name, so the log names the path the
// item is known by.
Error loggedActionError(const CleaningSession& session, const char* job, const FileUrl& location, Error error) {
    session.logError(error, std::optional<std::string>(job), location.path());
    return error;
}

FileID fileIDOf(const fs::EntryStat& stat) { return FileID{stat.identity.device, stat.identity.inode}; }

// A scanned file as a reader opens it: beneath its scan location, the file the scan saw.
struct ScannedFile {
    std::filesystem::path path;
    // Borrowed, not copied: the kept copy or item that holds this identity must outlive the
    // ScannedFile.
    const FileIdentity& scanned;
    std::optional<std::filesystem::path> location;
};

// Both files hold the same bytes.
Result<bool> sameContent(const ScannedFile& a, const ScannedFile& b) {
    auto open = [](const ScannedFile& file) {
        const auto& identity = file.scanned;
        // The device, inode, size and modification time from the scan go along as what the reader
        // is to expect, so the comparison is tied to the scanned files and not just to their
        // paths. Without a scan location an empty path is passed.
        return fileio::ReadOnlyFile::open(file.path, fileio::ExpectedIdentity{identity.fileID.device, identity.fileID.inode, identity.size,
                                                                              identity.modificationTime, std::nullopt,
                                                                              file.location.value_or(std::filesystem::path())});
    };
    auto first = open(a);
    if (!first.ok()) return first.error();
    auto second = open(b);
    if (!second.ok()) return second.error();
    if (first->identity().size != second->identity().size) return false;
    std::vector<std::byte> left(1 << 20), right(1 << 20);
    // Both files are read at the same offset, which advances by the count both reads gave. The
    // loop ends with true when both give 0 in the same round; differing counts end it with false
    // before any bytes are compared.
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

// The callbacks capture this object by pointer, so it must outlive the performers it gives out and
// must not be moved while they are in use. They also share its state: the trash batch, the volume
// lookup and the replaced links.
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
    performers.folderOps = environment_.ops;
    performers.revertReplacement = [this](const CleaningMovedAction& moved, const CleaningReplacedAction& replaced, CleanableItem& item,
                                          CleaningContext& context) { return revertReplaced(moved, replaced, item, context); };
    performers.agentWait = AgentAnswerWait{environment_.agentWaitSlice, environment_.agentTimers};
    performers.prepareItems = [this](const std::vector<std::shared_ptr<CleaningItem>>& items, CleaningContext& context) {
        prepareItems(items, *context.session());
    };
    performers.settleItems = [this](CleaningContext& context) { settleItems(*context.session()); };
    return performers;
}

void FileActionPerformers::fakeWait(const CleaningSession& session) const {
    // Without a wait function in the environment a fake run goes on at once.
    if (environment_.wait) environment_.wait(session.fakeRemoveTimeout());
}

FileCleaningOption FileActionPerformers::optionFor(const CleaningItem& item, const CleaningSession& session) {
    if (!environment_.volumeLookup) {
        // One reading of the mount table for the whole group; without one every item takes the
        // global option.
        auto mounts = fs::MountTable::read(fs::SystemRoots::live());
        // The lookup is stored in the environment and reused by later calls, so a volume mounted
        // after this reading is not in its table. A failed reading is stored too, as an empty
        // table, and is not tried again for the next item.
        environment_.volumeLookup =
            CleaningRules::volumeLookup(std::make_shared<const fs::MountTable>(mounts.ok() ? std::move(*mounts) : fs::MountTable()));
    }
    return session.rules()->cleaningOptionForURL(item.sourceURL(), environment_.volumeLookup)->boxed();
}

void FileActionPerformers::prepareItems(const std::vector<std::shared_ptr<CleaningItem>>& items, const CleaningSession& session) {
    // A fake run moves nothing, so it needs no records in the trash.
    if (session.isFakeRemove() || !environment_.trash) return;
    std::vector<std::filesystem::path> toTrash;
    for (const auto& item : items) {
        if (optionFor(*item, session).kind() == FileCleaningOption::Kind::moveToTrash) toTrash.push_back(item->sourceURL().path());
    }
    // Nothing moved before and nothing to prepare: nothing to make durable.
    if (toTrash.empty() && !trashBatch_) return;
    // The batch is kept from one group to the next. A later group with nothing for the trash still
    // calls prepare, with an empty list, because moves of an earlier group may still have to be
    // made durable.
    if (!trashBatch_) trashBatch_ = std::make_unique<fs::TrashBatch>(environment_.trash);
    // Items without a record are moved one by one, each with its own syncs; the moves before are
    // done and stay done.
    if (auto prepared = trashBatch_->prepare(toTrash); !prepared.ok()) {
        session.logError(prepared.error(), std::optional<std::string>("Moving to trash"),
                         toTrash.empty() ? std::nullopt : std::optional<std::filesystem::path>(toTrash.front()));
    }
}

void FileActionPerformers::settleItems(const CleaningSession& session) {
    // No batch means that no group had an item for the trash. An existing batch stays in place
    // after finish, so later trash moves still go through it.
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
    // Linking needs a real run, rules that try hard links, a kept copy and a scan location with a
    // URL. displaceWithHardLink dereferences the kept copy and that URL without testing them, so
    // this condition is its precondition.
    const bool linking = !session.isFakeRemove() && triesHardLinks(*session.rules()) && item.original() && location && location->url();
    if (!linking) {
        // Without a link these methods do their own access and item checks. In the linking case
        // below, the entry methods are called directly, as the copy no longer stands at the path
        // those checks look at.
        switch (option.kind()) {
        case FileCleaningOption::Kind::moveToFolder: return performMoveToFolder(item, *option.url(), session);
        case FileCleaningOption::Kind::moveToTrash: return performMoveToTrash(item, session);
        case FileCleaningOption::Kind::removePermanently: return performRemove(item, session);
        }
        return actionError(CleaningError::undefined);
    }

    // The copy's name takes the kept copy's second name in one exchange, so it always holds one of
    // the two; the copy, now under the hidden name, then goes where the option sends it, recorded
    // for its own path. A replacement a stopped run began is taken up where it stopped.
    auto link = halfDoneReplacement(item);
    // The half-done case has to be looked for first: the path then already holds the link, so the
    // scanned item check in displaceWithHardLink would not find the copy there.
    if (!link) {
        auto displaced = displaceWithHardLink(item);
        if (!displaced.ok()) return loggedActionError(session, "Replace with hard link", item.sourceURL(), displaced.error());
        link = *displaced;
    }
    // From here the copy stands under the hidden name and its own path holds the link. An action
    // given only the item's path would move or remove the link instead of the copy.
    const auto standingAt = link->folder / link->hiddenName;
    const int copyFolder = link->folderFd->get();
    Result<CleaningActionPtr> done = [&]() -> Result<CleaningActionPtr> {
        switch (option.kind()) {
        case FileCleaningOption::Kind::moveToFolder: {
            // The destination is checked only now, with the copy already displaced. A refusal
            // comes back through the same result as a failed move, so the displacement is undone
            // for both.
            if (auto checked = checkFolderDestination(item, *option.url(), session, copyFolder); !checked.ok()) return checked.error();
            return moveEntryToFolder(item, *option.url(), session, copyFolder, standingAt);
        }
        case FileCleaningOption::Kind::moveToTrash: return trashEntry(item, session, copyFolder, standingAt);
        case FileCleaningOption::Kind::removePermanently: return removeEntry(item, session, copyFolder, standingAt);
        }
        return actionError(CleaningError::undefined);
    }();
    if (!done.ok()) {
        // The copy did not leave, so it gets its name back before the error is returned. Nothing
        // is stored in replacedLinks_, and a later performHardLink for this item gives an empty
        // action.
        undoDisplacement(*link, item);
        return done;
    }
    // Keyed by the item's address, so the item must stay where it is in memory until
    // performHardLink takes the entry out.
    replacedLinks_[&item] = *link;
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
    // The check also gives the open folder of the item. The move goes through that descriptor, so
    // it acts in the folder that was checked even if the path comes to lead elsewhere meanwhile.
    auto scanned = checkScannedItem(environment_.ops, item);
    if (!scanned.ok()) return loggedActionError(session, kJob, item.sourceURL(), scanned.error());
    // This check comes before the first change to the disk, so when it fails the copy stays at its
    // path.
    if (auto kept = checkKeptCopyExists(environment_.ops, item, *scanned); !kept.ok()) {
        return loggedActionError(session, kJob, item.sourceURL(), kept.error());
    }
    return trashEntry(item, session, scanned->folder.get(), std::nullopt);
}

// Shared by the plain and the linking path. An empty standingAt means that the copy is at its own
// path; otherwise it is at the hidden one. The item's own path is passed in both cases, so the
// trash knows the copy by that and not by the hidden name.
Result<CleaningActionPtr> FileActionPerformers::trashEntry(CleaningItem& item, const CleaningSession& session, int copyFolder,
                                                           const std::optional<std::filesystem::path>& standingAt) {
    const auto path = item.sourceURL().path();
    // With a batch the moves go through it, prepared or not; before any group was prepared there
    // is none, and the trash is used directly.
    auto trashed = trashBatch_ ? trashBatch_->trashItem(copyFolder, path, standingAt)
                               : environment_.trash->trashItem(copyFolder, path, standingAt);
    if (!trashed.ok()) return loggedActionError(session, "Moving to trash", item.sourceURL(), trashed.error());
    auto destination = BookmarkedLocation::recordedPlace(FileUrl(trashed->filePath, trashed->stat.isDirectory()));
    // The file ID comes from the stat the trash returned after the move, so it is that of the
    // entry in the trash, not the one the scan saw.
    return CleaningActionPtr(std::make_shared<CleaningMovedToTrashAction>(std::move(destination), fileIDOf(trashed->stat)));
}

Result<std::pair<FileUrl, fs::EntryStat>> FileActionPerformers::moveToFreeName(int fromDir, const std::filesystem::path& from,
                                                                               const FileUrl& name, int toDir, const FileUrl& folder,
                                                                               const fs::CrossingObserver& observer) {
    // Each round asks for a free name afresh, and only EEXIST leads to another round. If the name
    // is taken between the look and the move 15 times, the 16th attempt can still succeed; if that
    // one fails too, its EEXIST is returned. Other errors are returned at once, as a new name
    // would not help.
    for (int attempt = 1;; ++attempt) {
        const FileUrl target = CleaningMovedAction::availableDestinationURL(name, folder);
        auto moved = environment_.ops.move(fromDir, from, toDir, target.path(), observer);
        if (moved.ok()) return std::make_pair(target, *moved);
        if (!isPosixError(moved.error(), EEXIST) || attempt == kFreeNameAttempts) return moved.error();
    }
}

Result<CleaningActionPtr> FileActionPerformers::performMoveToFolder(CleaningItem& item, const FileUrl& folder,
                                                                    const CleaningSession& session) {
    constexpr const char* kJob = "Moving to folder";
    // Handled before access is asked for or anything is checked, so a fake run succeeds even for
    // an item that is gone. Its action carries no file ID, as no entry was moved.
    if (session.isFakeRemove()) {
        fakeWait(session);
        return CleaningActionPtr(std::make_shared<CleaningMovedAction>(Globals::fakeTrashURL(), std::nullopt));
    }
    ScopedAccess source(item.sourceURL());
    if (!source.granted()) return loggedActionError(session, kJob, item.sourceURL(), actionError(CleaningError::sourceURLIsUnaccessible));
    auto scanned = checkScannedItem(environment_.ops, item);
    if (!scanned.ok()) return loggedActionError(session, kJob, item.sourceURL(), scanned.error());
    if (auto kept = checkKeptCopyExists(environment_.ops, item, *scanned); !kept.ok()) {
        return loggedActionError(session, kJob, item.sourceURL(), kept.error());
    }
    // The destination is looked at last, after the item and its kept copy have passed.
    // checkFolderDestination logs its own failures, so the error is returned here without being
    // logged again.
    if (auto checked = checkFolderDestination(item, folder, session, scanned->folder.get()); !checked.ok()) return checked.error();
    return moveEntryToFolder(item, folder, session, scanned->folder.get(), std::nullopt);
}

// Runs before the copy is moved to the folder, so a refusal leaves the copy where it stands.
// copyFolder is the open folder the copy is in; only its device is of interest here.
Result<void> FileActionPerformers::checkFolderDestination(const CleaningItem& item, const FileUrl& folder, const CleaningSession& session,
                                                          int copyFolder) {
    constexpr const char* kJob = "Moving to folder";
    ScopedAccess destination(folder);
    if (!destination.granted()) {
        return loggedActionError(session, kJob, item.sourceURL(), actionError(CleaningError::destinationURLIsUnaccessible));
    }
    auto folderFd = environment_.ops.openFolder(folder.path());
    if (!folderFd.ok()) return loggedActionError(session, kJob, item.sourceURL(), mappedActionError(folderFd.error(), FileOperation::move, FileSide::destination));
    auto folderStat = environment_.ops.statOpen(folderFd->get());
    if (!folderStat.ok()) return loggedActionError(session, kJob, item.sourceURL(), mappedActionError(folderStat.error(), FileOperation::move, FileSide::destination));
    // A folder that cannot be written refuses every copy: the option's fault, found before any copy's.
    if (auto writable = environment_.ops.checkWritableFolder(folderFd->get()); !writable.ok()) {
        // Whatever the reason the folder cannot be written, the same code is reported, so the
        // destination is blamed and not this copy.
        return loggedActionError(session, kJob, item.sourceURL(), actionError(CleaningError::destinationURLIsUnaccessible));
    }
    auto source = environment_.ops.statOpen(copyFolder);
    // A rename takes no room; only a copy to another volume needs the space.
    if (source.ok() && folderStat->identity.device != source->identity.device) {
        auto available = environment_.ops.availableBytes(folderFd->get());
        // For an item of 5,000,000 bytes, 4,000,000 available bytes are refused and exactly
        // 5,000,000 are accepted. A negative disk size counts as 0; cast directly, -1 would become
        // the largest 64-bit number and refuse every volume. When the free space cannot be read,
        // the move is tried anyway.
        if (available.ok() && *available < static_cast<std::uint64_t>(std::max<std::int64_t>(item.node()->diskSize(), 0))) {
            return loggedActionError(session, kJob, item.sourceURL(), actionError(CleaningError::notEnoughCapacity));
        }
    }
    return {};
}

Result<CleaningActionPtr> FileActionPerformers::moveEntryToFolder(CleaningItem& item, const FileUrl& folder, const CleaningSession& session,
                                                                  int copyFolder, const std::optional<std::filesystem::path>& standingAt) {
    constexpr const char* kJob = "Moving to folder";
    // The copy is taken from here, but its new name is made from the item's own URL in the call
    // below, so a copy moved from a hidden name does not arrive under that name.
    const auto from = standingAt ? *standingAt : item.sourceURL().path();
    const auto& journal = environment_.crossingJournal;
    auto destination = environment_.ops.openFolder(folder.path());
    if (!destination.ok()) {
        return loggedActionError(session, kJob, item.sourceURL(), mappedActionError(destination.error(), FileOperation::move, FileSide::destination));
    }
    auto moved = moveToFreeName(copyFolder, from, item.sourceURL(), destination->get(), folder,
                                journal ? journal->observer() : fs::CrossingObserver{});
    // What a broken copy across volumes left at the destination is cleared first. The outcome of
    // that is ignored here because it is logged on its own, and the caller needs the error of the
    // move.
    if (!moved.ok()) {
        (void)discardUnfinishedCrossing(from, kJob, session);
        return loggedActionError(session, kJob, item.sourceURL(), mappedActionError(moved.error(), FileOperation::move, sideOfMoveFailure(moved.error())));
    }
    return CleaningActionPtr(std::make_shared<CleaningMovedAction>(BookmarkedLocation::recordedPlace(moved->first), fileIDOf(moved->second)));
}

// Looks the record up by the path the move started from, which for a displaced copy is the hidden
// one. No journal or no record counts as success, as a move within one volume leaves nothing to
// discard. A failure is both logged and returned, so callers can choose to stop on it.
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
    // As with the moves, the removal works in the folder this check opened. The item and its kept
    // copy must both pass first, since a removal cannot be undone from here.
    auto scanned = checkScannedItem(environment_.ops, item);
    if (!scanned.ok()) return loggedActionError(session, kJob, item.sourceURL(), scanned.error());
    if (auto kept = checkKeptCopyExists(environment_.ops, item, *scanned); !kept.ok()) {
        return loggedActionError(session, kJob, item.sourceURL(), kept.error());
    }
    return removeEntry(item, session, scanned->folder.get(), std::nullopt);
}

Result<CleaningActionPtr> FileActionPerformers::removeEntry(CleaningItem& item, const CleaningSession& session, int copyFolder,
                                                            const std::optional<std::filesystem::path>& standingAt) {
    const auto entry = standingAt ? *standingAt : item.sourceURL().path();
    // Only the last part of the path is used, inside the open folder. With standingAt this is the
    // hidden name, so the copy goes and the link at the item's path stays.
    if (auto removed = environment_.ops.remove(copyFolder, entry.filename().native()); !removed.ok()) {
        return loggedActionError(session, "Removing permanently", item.sourceURL(),
                                 mappedActionError(removed.error(), FileOperation::remove, FileSide::source));
    }
    return CleaningActionPtr(std::make_shared<CleaningRemovedAction>());
}

// Links the kept copy under a hidden name in the copy's folder, then exchanges that name with the
// copy's. On success the path holds the link and the hidden name the copy. Up to the exchange a
// failure just unlinks the hidden name; after it that name holds the copy, so a failure must go
// through restoreDisplaced instead.
Result<FileActionPerformers::PreparedLink> FileActionPerformers::displaceWithHardLink(const CleaningItem& item) {
    const KeptCopy& kept = *item.original();
    ScopedAccess keptAccess(kept.url);
    if (!keptAccess.granted()) return actionError(CleaningError::sourceURLIsUnaccessible);
    ScopedAccess locationAccess(*item.node()->scanLocation()->url());
    if (!locationAccess.granted()) return actionError(CleaningError::destinationURLIsUnaccessible);

    // Both scanned identities are needed: the kept copy is matched against one, and the entry
    // displaced by the exchange against the other.
    if (!kept.identity || !item.identity()) return actionError(CleaningError::sourceURLIsInvalid);
    auto keptNow = statKeptCopy(environment_.ops, kept);
    if (!keptNow.ok() || !showsScannedFile(keptNow->stat, VNodeType::regular, *kept.identity, false)) {
        return actionError(CleaningError::sourceURLIsInvalid);
    }
    auto scanned = checkScannedItem(environment_.ops, item);
    if (!scanned.ok()) return scanned.error();
    // The bytes are compared again now because the item's path will show the kept copy's content
    // once the link is in place. A file that cannot be read counts as different, so nothing is
    // replaced unless equality was shown.
    auto equal = sameContent({kept.url.path(), *kept.identity, kept.location},
                             {item.sourceURL().path(), *item.identity(), scanLocationPath(*item.node())});
    if (!equal.ok() || !*equal) return actionError(CleaningError::sourceURLIsInvalid);

    const std::string keptName = kept.url.path().filename().native();
    const auto folder = item.sourceURL().path().parent_path();
    const std::string name = item.sourceURL().path().filename().native();
    const int keptFolder = keptNow->folder.get();
    const int copyFolder = scanned->folder.get();
    const std::string hidden = fs::randomName(kHiddenLinkPrefix);
    // A hard link cannot cross file systems, so a kept copy on another volume fails here with the
    // copy untouched. Putting the link in the copy's own folder lets the exchange work on two
    // names in one folder.
    if (auto linked = environment_.ops.link(keptFolder, keptName, copyFolder, hidden); !linked.ok()) {
        return mappedActionError(linked.error(), FileOperation::link, FileSide::destination);
    }
    auto linkStat = environment_.ops.stat(copyFolder, hidden);
    if (!linkStat.ok() || linkStat->kind != fs::EntryKind::regular || linkStat->identity != keptNow->stat.identity) {
        // The kept copy was swapped between its check and the link: the link is not one to keep.
        (void)environment_.ops.unlinkFile(copyFolder, hidden);
        return actionError(CleaningError::sourceURLIsInvalid);
    }
    if (auto exchanged = environment_.ops.exchange(copyFolder, hidden, name); !exchanged.ok()) {
        (void)environment_.ops.unlinkFile(copyFolder, hidden);
        return mappedActionError(exchanged.error(), FileOperation::link, FileSide::destination);
    }
    // The link takes over the folder's descriptor, so it stays open for the move, the undo and the
    // sync that come later. copyFolder remains usable below as long as the link lives.
    const PreparedLink link{folder, name, hidden, keptNow->stat.identity,
                            std::make_shared<const fs::Descriptor>(std::move(scanned->folder))};
    // Whatever now stands under the hidden name is what the exchange took from the path. Looking
    // afterwards catches a file put there after the check, which a look before the exchange could
    // miss.
    auto displaced = environment_.ops.stat(copyFolder, hidden);
    const auto& copyID = item.identity()->fileID;
    if (!displaced.ok() || displaced->identity.device != copyID.device || displaced->identity.inode != copyID.inode) {
        // Something else took the copy's name since its check: it goes back there.
        restoreDisplaced(link);
        return actionError(CleaningError::sourceURLIsInvalid);
    }
    // The exchange is on disk before the copy moves on from the hidden name.
    if (auto synced = environment_.ops.syncFolder(copyFolder); !synced.ok()) {
        restoreDisplaced(link);
        return synced.error();
    }
    return link;
}

// Recognises a stopped replacement by what stands in the folder. With the kept copy at inode 100
// and the scanned copy at 200 on one device, the path must show 100 and a hidden name 200. A path
// that still shows 200 gives no result. Failures give none either; the caller then starts a new
// replacement, whose own checks report what is wrong.
std::optional<FileActionPerformers::PreparedLink> FileActionPerformers::halfDoneReplacement(const CleaningItem& item) const {
    const auto& original = item.original();
    const auto& scanned = item.identity();
    if (!original || !original->identity || !scanned) return std::nullopt;
    const auto path = item.sourceURL().path();
    auto opened = openCopyFolder(environment_.ops, scanLocationPath(*item.node()), path);
    if (!opened.ok()) return std::nullopt;
    auto atPath = environment_.ops.stat(opened->get(), path.filename().native());
    const auto& keptID = original->identity->fileID;
    if (!atPath.ok() || atPath->kind != fs::EntryKind::regular || atPath->identity.device != keptID.device ||
        atPath->identity.inode != keptID.inode) {
        return std::nullopt;
    }
    // Only while the kept copy still is what the scan saw: the link at the path is a copy of it.
    auto keptNow = statKeptCopy(environment_.ops, *original);
    if (!keptNow.ok() || !showsScannedFile(keptNow->stat, VNodeType::regular, *original->identity, false)) return std::nullopt;
    auto names = fs::listNames(*environment_.ops.calls(), opened->get());
    if (!names.ok()) return std::nullopt;
    for (const auto& name : *names) {
        // Searching from position 0 backwards finds the prefix only at the very start of the name.
        if (name.rfind(kHiddenLinkPrefix, 0) != 0) continue;
        auto hidden = environment_.ops.stat(opened->get(), name);
        // The prefix alone is not enough: a hidden name is accepted only when it shows the file
        // the scan saw for this item, so hidden names of other items are passed over.
        if (hidden.ok() && showsScannedFile(*hidden, VNodeType::regular, *scanned, false)) {
            // The open folder moves into the result, which is returned at once, so the loop does
            // not go on with an emptied descriptor.
            return PreparedLink{path.parent_path(), path.filename().native(), name, atPath->identity,
                                std::make_shared<const fs::Descriptor>(std::move(*opened))};
        }
    }
    return std::nullopt;
}

// Works from what each name holds now, so it serves a failure just after the exchange as well as a
// failed move later. With the kept copy at inode 100 and the displaced one at 200, a hidden name
// showing 200 is swapped, then shows 100 and is unlinked. If the hidden name is gone, neither step
// applies and the link stays at the path.
void FileActionPerformers::restoreDisplaced(const PreparedLink& link) const {
    const int folderFd = link.folderFd->get();
    const std::string name = link.hiddenName;
    auto atHidden = environment_.ops.stat(folderFd, name);
    // The copy is still under the hidden name: the two names swap back, so the copy's own name
    // holds the copy again and the hidden one the link.
    if (atHidden.ok() && atHidden->identity != link.keptIdentity) {
        // If the names cannot be swapped back, both are left as they are: the hidden name is then
        // the one that holds the copy and must not be unlinked.
        if (!environment_.ops.exchange(folderFd, name, link.name).ok()) return;
    }
    auto now = environment_.ops.stat(folderFd, name);
    // Only while the hidden name is the kept copy's: anything else there is not ours.
    if (now.ok() && now->identity == link.keptIdentity) (void)environment_.ops.unlinkFile(folderFd, name);
    (void)environment_.ops.syncFolder(folderFd);
}

void FileActionPerformers::undoDisplacement(const PreparedLink& link, CleaningItem& item) const {
    restoreDisplaced(link);
    const auto& scanned = item.identity();
    auto now = environment_.ops.stat(link.folderFd->get(), link.name);
    // The item gets a new node only when its path shows the scanned file again. If the swap back
    // failed, or something else stands there, the item keeps the node it had.
    if (!scanned || !now.ok() || !showsScannedFile(*now, VNodeType::regular, *scanned, false)) return;
    if (auto node = nodeAtReturnedPlace(*item.node(), item.sourceURL(), *now)) item.setUpdatedNode(std::move(node));
}

// Does nothing on disk: the link was made by performCleaningOption, and this turns the stored
// entry into an action. A fake run or an item without a stored link gives success with an empty
// pointer, so callers must test the action before using it.
Result<CleaningActionPtr> FileActionPerformers::performHardLink(CleaningItem& item, const CleaningSession& session) {
    if (session.isFakeRemove()) return CleaningActionPtr();
    const auto found = replacedLinks_.find(&item);
    if (found == replacedLinks_.end()) return CleaningActionPtr();
    // Copied before the erase, which destroys the stored value. Taking the entry out also means
    // that a second call for the same item reports no second link.
    const PreparedLink link = found->second;
    replacedLinks_.erase(found);
    // The file ID is that of the kept copy, because a hard link shares its device and inode; the
    // recorded place is the item's own path, where the link now stands.
    return CleaningActionPtr(std::make_shared<CleaningReplacedWithHardlinkAction>(
        item.original()->identifier, BookmarkedLocation::recordedPlace(item.sourceURL()), FileID{link.keptIdentity.device, link.keptIdentity.inode}));
}

}  // namespace quorin
