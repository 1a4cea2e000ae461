// Put back: the undo of each action on files (FileActionPerformers.h).

#include <cerrno>

#include "CleaningService/Sources/Performers/FileActionPerformers.h"
#include "CleaningService/Sources/Performers/ReturnedNode.h"

namespace quorin {

namespace {

class RevertAccess {
public:
    explicit RevertAccess(FileUrl url) : url_(std::move(url)), granted_(url_.beginAccessingSecurityScopedResource()) {}
    ~RevertAccess() {
        if (granted_) url_.endAccessingSecurityScopedResource();
    }
    RevertAccess(const RevertAccess&) = delete;
    RevertAccess& operator=(const RevertAccess&) = delete;
    bool granted() const { return granted_; }

private:
    FileUrl url_;
    bool granted_;
};

Error revertError(CleaningError::Code code) { return CleaningError(code).toError(); }

bool isGone(const Error& error) {
    return error.domain() == "NSPOSIXErrorDomain" && (error.code() == ENOENT || error.code() == ENOTDIR);
}

}  // namespace

Result<void> FileActionPerformers::revert(const CleaningAction& action, CleanableItem& item, CleaningContext& context) {
    if (const auto* moved = dynamic_cast<const CleaningMovedAction*>(&action)) return revertMove(*moved, item, *context.session());
    if (const auto* replaced = dynamic_cast<const CleaningReplacedWithHardlinkAction*>(&action)) return revertHardLink(*replaced);
    if (const auto* deleted = dynamic_cast<const CleaningDeletedITunesItemAction*>(&action)) {
        return revertDeletedITunesItem(*deleted, item, context);
    }
    return {};
}

Result<void> FileActionPerformers::revertMove(const CleaningMovedAction& action, CleanableItem& item,
                                              const CleaningSession& session) {
    const auto& destination = action.destination();
    if (!destination) return revertError(CleaningError::sourceURLIsInvalid);
    // Without the entry's device and inode nothing tells the moved copy from a later file of its name.
    const auto& recorded = action.destinationFileID();
    if (!recorded) return revertError(CleaningError::sourceURLIsInvalid);
    RevertAccess from(*destination);
    if (!from.granted()) return revertError(CleaningError::sourceURLIsUnaccessible);
    RevertAccess to(item.sourceURL());
    if (!to.granted()) return revertError(CleaningError::destinationURLIsUnaccessible);

    auto now = environment_.ops.stat(destination->path());
    if (!now.ok()) return isGone(now.error()) ? revertError(CleaningError::sourceURLIsMissing) : now.error();
    if (now->identity.device != recorded->device || now->identity.inode != recorded->inode) {
        return revertError(CleaningError::sourceURLIsInvalid);
    }
    const FileUrl parent = item.sourceURL().deletingLastPathComponent();
    if (auto made = environment_.ops.createFolders(parent.path()); !made.ok()) return made.error();
    // A stopped put back's copy at the item's path would otherwise send this one to a free name.
    constexpr const char* kJob = "Putting back";
    if (auto discarded = discardUnfinishedCrossing(destination->path(), kJob, session); !discarded.ok()) return discarded.error();
    const auto& journal = environment_.crossingJournal;
    auto moved = moveToFreeName(destination->path(), item.sourceURL(), parent, journal ? journal->observer() : fs::CrossingObserver{});
    if (!moved.ok()) {
        (void)discardUnfinishedCrossing(destination->path(), kJob, session);
        return moved.error();
    }
    // Back under another name, or as a new file from another device: the record follows the file.
    if (moved->first.path() != item.sourceURL().path() || moved->second.identity.device != recorded->device ||
        moved->second.identity.inode != recorded->inode) {
        if (auto node = nodeAtReturnedPlace(*item.node(), moved->first, moved->second)) item.setUpdatedNode(std::move(node));
    }

    if (dynamic_cast<const CleaningMovedToTrashAction*>(&action) && environment_.trash) {
        // The copy is back; an info file left behind only shows a stale entry in the Trash.
        if (auto dropped = environment_.trash->removeInfo(destination->path(), item.sourceURL().path()); !dropped.ok()) {
            session.logError(dropped.error(), std::optional<std::string>(kJob), item.sourceURL().path());
        }
    }
    return {};
}

Result<void> FileActionPerformers::revertHardLink(const CleaningReplacedAction& action) {
    const auto& destination = action.destinationURL();
    if (!destination) return revertError(CleaningError::destinationURLIsInvalid);
    RevertAccess access(*destination);
    if (!access.granted()) return revertError(CleaningError::destinationURLIsUnaccessible);
    auto now = environment_.ops.stat(destination->path());
    if (!now.ok()) return isGone(now.error()) ? Result<void>() : Result<void>(now.error());
    const auto& kept = action.destinationFileID();
    // Only the link the clean made goes; a file the user put at that name stays, and the copy
    // comes back beside it under a free name.
    const bool isTheLink = kept && now->kind == fs::EntryKind::regular && now->identity.device == kept->device &&
                           now->identity.inode == kept->inode && now->hardLinks > 1;
    if (!isTheLink) return {};
    return environment_.ops.remove(destination->path());
}

}  // namespace quorin
