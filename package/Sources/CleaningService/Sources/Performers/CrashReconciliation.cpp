/*
 * Looks on disk for file operations that were done but never saved, so that a clean or a put back
 * run again takes them as done instead of repeating them. The function wrap puts these checks in
 * front of the given performers: a clean asks actionsDone, a put back asks returnedCopy or
 * isReplacementGone, and the ordinary revert runs when they find nothing. Entries are matched by
 * device and inode, or through the crossing journal when a move between file systems gave the copy
 * new ones. The lookups also tidy leftovers they come across; a removal that fails is logged and
 * does not stop the run.
 */
#include "CleaningService/Sources/Performers/CrashReconciliation.h"

#include <cerrno>
#include <map>
#include <unordered_map>

#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "CleaningService/Sources/Model/CleaningNote.h"
#include "CleaningService/Sources/Performers/CopyFolder.h"
#include "CleaningService/Sources/Performers/FileActionPerformers.h"
#include "CleaningService/Sources/Performers/ReturnedNode.h"
#include "CleaningService/Sources/Performers/ScannedItemCheck.h"
#include "base/Sources/TZBookmarkedURLTransformer.h"

namespace quorin {

namespace {

// Compares device and inode alone, so a file whose content or times changed in place still
// matches; a copy made on another file system does not.
bool holds(const fs::EntryStat& stat, const FileID& id) { return stat.identity.device == id.device && stat.identity.inode == id.inode; }

bool showsScannedAt(const fs::FileOps& ops, const CleaningItem& item, const FileIdentity& scanned) {
    auto now = ops.stat(item.sourceURL().path());
    return now.ok() && showsScannedFile(*now, item.node()->vnodeType(), scanned, true);
}

BookmarkedLocation recordedPlaceOf(const std::filesystem::path& path, bool isDirectory) {
    return BookmarkedLocation::recordedPlace(FileUrl(path, isDirectory));
}

// ENOTDIR counts too: a folder on the path was replaced by a file, so the entry cannot be there.
// Any other failure, such as a denied permission, proves nothing about the entry and must not be
// read as gone.
bool isEntryGone(const Error& error) { return error.domain() == "NSPOSIXErrorDomain" && (error.code() == ENOENT || error.code() == ENOTDIR); }

// The copy's path still holds what the scan saw there (device and inode).
bool isInPlace(const fs::FileOps& ops, const CleanableItem& item, const FileID& id) {
    auto now = ops.stat(item.sourceURL().path());
    return now.ok() && holds(*now, id);
}

// Not in any trash: the copy is at its path, or a replacement left half done holds its path with
// the kept copy's link while the copy waits beside it.
bool isNotTrashed(const fs::FileOps& ops, const CleaningItem& item) {
    // Reads the item's identity unchecked, so callers pass only items that have one;
    // dropLoneInfoFiles filters the others out first.
    if (isInPlace(ops, item, item.identity()->fileID)) return true;
    const auto& original = item.original();
    return original && original->identity && isInPlace(ops, item, original->identity->fileID);
}

// The name a trash entry was given for a file: "photo 2.jpg" for "photo.jpg" when that was taken.
std::string trashNameStem(const std::string& name) {
    // For "photo 2.jpg" the dot is at 7 and the last space before it at 5; the one character
    // between is a digit, so "photo" and ".jpg" are joined. A leading dot starts no extension:
    // ".notes 2" gives ".notes".
    const auto dot = name.find_last_of('.');
    const std::size_t stemEnd = dot == std::string::npos || dot == 0 ? name.size() : dot;
    const auto space = name.find_last_of(' ', stemEnd);
    // No space, or nothing between the space and the extension as in "photo .jpg", means no number
    // was added and the name is returned as it is.
    if (space == std::string::npos || space + 1 >= stemEnd) return name;
    for (std::size_t i = space + 1; i < stemEnd; ++i) {
        if (name[i] < '0' || name[i] > '9') return name;
    }
    return name.substr(0, space) + name.substr(stemEnd);
}

}  // namespace

// Gives the cached trash index of the item's volume, reading the trash on the first call for that
// volume. The pointer stays valid while later volumes are added, because a std::map does not move
// its elements.
const std::multimap<std::filesystem::path, fs::TrashEntry>* CrashReconciliation::trashIndexFor(const CleaningItem& item,
                                                                                              CleaningContext& context) const {
    const auto& volumeOf = context.volumeLookup();
    const auto volume = volumeOf ? volumeOf(item.sourceURL()) : std::nullopt;
    // The slot is made before the trash is read and stays empty when the reading fails, so an
    // unreadable trash is tried once per object and not again for each item.
    auto [known, added] = trashIndexes_.try_emplace(volume ? volume->native() : std::string());
    if (added) {
        if (auto entries = trash_->entriesOnVolumeOf(item.sourceURL().path()); entries.ok()) {
            auto& index = known->second.emplace();
            // A multimap, since files trashed at different times can share one original path. The
            // key is copied out before the entry is moved from, as a pair initializes its first
            // member first.
            for (auto& entry : *entries) index.emplace(entry.originalPath, std::move(entry));
        }
    }
    return known->second ? &*known->second : nullptr;
}

// Of the entries recorded for the copy's path, takes the one with the scanned device and inode; an
// older file trashed from the same path has others and is passed over.
std::optional<CleaningActionPtr> CrashReconciliation::movedToTrash(const CleaningItem& item, const FileIdentity& scanned,
                                                                    CleaningContext& context) const {
    if (!trash_) return std::nullopt;
    const auto* index = trashIndexFor(item, context);
    if (!index) return std::nullopt;
    const auto [first, last] = index->equal_range(item.sourceURL().path().lexically_normal());
    for (auto found = first; found != last; ++found) {
        const auto& entry = found->second;
        if (!entry.identity || entry.identity->device != scanned.fileID.device || entry.identity->inode != scanned.fileID.inode) continue;
        // The index may have been read long before this item's turn, so the entry found must still
        // hold the file now. This stat also tells whether the recorded place is a folder.
        auto stat = ops_.stat(entry.filePath);
        if (!stat.ok() || !holds(*stat, scanned.fileID)) continue;
        return std::make_shared<CleaningMovedToTrashAction>(recordedPlaceOf(entry.filePath, stat->isDirectory()), scanned.fileID);
    }
    return std::nullopt;
}

std::optional<CleaningActionPtr> CrashReconciliation::movedToFolder(const CleaningItem& item, const FileIdentity& scanned,
                                                                     CleaningContext& context) const {
    // The rules are asked again for the item's option, because the stopped run left no note of it.
    // Unless they still send the copy to a folder, there is no folder to search.
    const auto option = context.session()->rules()->cleaningOptionForURL(item.sourceURL(), context.volumeLookup())->boxed();
    if (option.kind() != FileCleaningOption::Kind::moveToFolder || !option.url()) return std::nullopt;
    const auto folder = option.url()->path();
    auto opened = ops_.openFolder(folder);
    if (!opened.ok()) return std::nullopt;
    auto names = fs::listNames(*ops_.calls(), opened->get());
    if (!names.ok()) return std::nullopt;
    // Looks through the folder's direct entries by device and inode instead of by name, so a copy
    // that was given another name on arrival is found as well.
    for (const auto& name : *names) {
        auto stat = ops_.stat(opened->get(), name);
        if (!stat.ok() || !holds(*stat, scanned.fileID)) continue;
        return std::make_shared<CleaningMovedAction>(recordedPlaceOf(folder / name, stat->isDirectory()), scanned.fileID);
    }
    return std::nullopt;
}

std::optional<CleaningActionPtr> CrashReconciliation::crossedToFolder(const CleaningItem& item) const {
    if (!crossingJournal_) return std::nullopt;
    const auto& scanned = item.identity();
    // The scanned identity lets the journal find the record even when it is not filed under the
    // item's current path; without an identity the path alone decides.
    const auto record = crossingJournal_->recordFor(
        item.sourceURL().path(), scanned ? std::optional<fs::FileIdentity>(fs::FileIdentity{scanned->fileID.device, scanned->fileID.inode}) : std::nullopt);
    if (!record) return std::nullopt;
    // The action carries the device and inode of the copy at the destination, not the scanned
    // ones, because a later put back has to recognize the entry that stands there.
    if (const auto copy = crossingJournal_->finishedCopy(*record)) {
        logIfFailed(crossingJournal_->dropSetAside(*record));
        return std::make_shared<CleaningMovedAction>(recordedPlaceOf(record->destination, copy->isDirectory()),
                                                     FileID{copy->identity.device, copy->identity.inode});
    }
    // Returning none after the clearing lets the item go through the ordinary move again, with
    // nothing half made in its way. The journal itself refuses to clear when the source is no
    // longer whole.
    logIfFailed(crossingJournal_->discardUnfinished(*record));
    return std::nullopt;
}

// Nothing positive shows a permanent removal, so three things must agree: the run is at launch,
// the option for this copy is permanent removal, and its path is certainly empty. A stat that
// fails for another reason records nothing.
std::optional<CleaningActionPtr> CrashReconciliation::removedPermanently(const CleaningItem& item, CleaningContext& context) const {
    if (!atLaunch_) return std::nullopt;
    const auto option = context.session()->rules()->cleaningOptionForURL(item.sourceURL(), context.volumeLookup())->boxed();
    if (option.kind() != FileCleaningOption::Kind::removePermanently) return std::nullopt;
    auto now = ops_.stat(item.sourceURL().path());
    if (now.ok() || !isEntryGone(now.error())) return std::nullopt;
    return std::make_shared<CleaningRemovedAction>();
}

std::optional<CleaningActions> CrashReconciliation::actionsDone(const CleaningItem& item, CleaningContext& context) const {
    const auto& scanned = item.identity();
    if (!scanned) return std::nullopt;
    // The journal is asked before the path is looked at. A crossing move stopped halfway leaves
    // the scanned copy in place, so the early return below would otherwise skip the clearing of
    // what that move had made.
    auto moved = crossedToFolder(item);
    // The path showing the scanned item is enough to look no further: the step that then moves it
    // makes the full check, opening the file as a reader does.
    if (!moved && showsScannedAt(ops_, item, *scanned)) return std::nullopt;
    if (!moved) moved = movedToTrash(item, *scanned, context);
    if (!moved) moved = movedToFolder(item, *scanned, context);
    // Removal is considered last because it rests on absence alone: a copy that sits in the trash
    // or the chosen folder also leaves its path empty, and would be recorded as lost for good.
    if (!moved) {
        if (auto removed = removedPermanently(item, context)) return CleaningActions{*removed};
        return std::nullopt;
    }
    CleaningActions actions{*moved};
    // The copy's name now holding the kept copy is the hard link that replaced it.
    const auto& original = item.original();
    // Checked only after a move was found, and added behind it, so the list keeps the order in
    // which the steps were done: first moved away, then replaced by the link.
    if (original && original->identity) {
        auto now = ops_.stat(item.sourceURL().path());
        if (now.ok() && now->kind == fs::EntryKind::regular && holds(*now, original->identity->fileID)) {
            actions.push_back(std::make_shared<CleaningReplacedWithHardlinkAction>(
                original->identifier, recordedPlaceOf(item.sourceURL().path(), false), original->identity->fileID));
        }
    }
    return actions;
}

// Groups the items by volume so that each trash is searched once, then matches its lone info files
// to items by original path or, for unreadable ones, by name.
void CrashReconciliation::dropLoneInfoFiles(const std::vector<std::shared_ptr<CleaningItem>>& items,
                                            const CleaningRules::VolumeLookup& volumeOf) const {
    if (!trash_) return;
    std::map<std::string, std::vector<const CleaningItem*>> byVolume;
    for (const auto& item : items) {
        if (!item->identity()) continue;
        const auto volume = volumeOf ? volumeOf(item->sourceURL()) : std::nullopt;
        byVolume[volume ? volume->string() : std::string()].push_back(item.get());
    }
    for (const auto& [volume, onVolume] : byVolume) {
        // The first item stands for its whole group, as the trash is found from a path on the
        // volume; operator[] made the group with an item in it, so front() is valid.
        auto lone = trash_->entriesWithoutFile(onVolume.front()->sourceURL().path());
        if (!lone.ok() || lone->empty()) continue;
        std::map<std::filesystem::path, const CleaningItem*> bySource;
        std::map<std::string, const CleaningItem*> byName;
        for (const auto* item : onVolume) {
            bySource[item->sourceURL().path().lexically_normal()] = item;
            byName[item->sourceURL().path().filename().native()] = item;
        }
        for (const auto& entry : *lone) {
            if (entry.originalPath.empty()) {
                // Written in part: dropped when a copy of this run in place would have been trashed
                // under that name.
                const auto named = byName.find(trashNameStem(entry.filePath.filename().native()));
                // An unreadable info file has no path to compare, so its name decides: one for
                // "photo 2.jpg" is looked up as "photo.jpg" and dropped if that item was not
                // trashed.
                if (named != byName.end() && isNotTrashed(ops_, *named->second)) {
                    logIfFailed(trash_->removeUnreadableInfo(entry.filePath));
                }
                continue;
            }
            const auto found = bySource.find(entry.originalPath);
            // An info file naming a path outside this run stays, and so does one whose item is no
            // longer in place, since its file may have been trashed after all.
            if (found == bySource.end() || !isNotTrashed(ops_, *found->second)) continue;
            logIfFailed(trash_->removeInfo(entry.filePath, entry.originalPath));
        }
    }
}

// Collects the kept copies by folder first, so that each folder is opened and listed once however
// many items lie in it. The maps point into the items, which must stay alive and unchanged during
// the call.
void CrashReconciliation::dropHiddenLinks(const std::vector<std::shared_ptr<CleaningItem>>& items) const {
    // The kept copies linked from each folder (by its path bytes: paths compared component by
    // component cost more than the rest), by device and inode, with one copy of the folder (the
    // folder is opened beneath that copy's scan location).
    struct FolderLinks {
        const CleaningItem* copy = nullptr;
        std::map<std::pair<std::uint64_t, std::uint64_t>, const KeptCopy*> kept;
    };
    std::unordered_map<std::string, FolderLinks> keptByFolder;
    for (const auto& item : items) {
        const auto& original = item->original();
        if (!original || !original->identity) continue;
        const auto& id = original->identity->fileID;
        auto& links = keptByFolder[item->sourceURL().path().parent_path().native()];
        links.copy = item.get();
        links.kept.emplace(std::make_pair(id.device, id.inode), &*original);
    }
    const std::string prefix = kHiddenLinkPrefix;
    for (const auto& [folder, links] : keptByFolder) {
        const auto& kept = links.kept;
        auto opened = openCopyFolder(ops_, scanLocationPath(*links.copy->node()), links.copy->sourceURL().path());
        if (!opened.ok()) continue;
        auto names = fs::listNames(*ops_.calls(), opened->get());
        if (!names.ok()) continue;
        for (const auto& name : *names) {
            if (name.rfind(prefix, 0) != 0) continue;
            auto hidden = ops_.stat(opened->get(), name);
            // A hard link to a kept copy is a regular file, so a symbolic link or folder that
            // happens to carry the prefix is left alone.
            if (!hidden.ok() || hidden->kind != fs::EntryKind::regular) continue;
            const auto found = kept.find({hidden->identity.device, hidden->identity.inode});
            if (found == kept.end()) continue;
            // The kept copy is looked up afresh just before the unlink. If it was deleted or
            // replaced meanwhile, the hidden name may be the last one leading to its bytes, and it
            // stays.
            auto keptNow = statKeptCopy(ops_, *found->second);
            if (!keptNow.ok() || keptNow->stat.identity != hidden->identity) continue;
            logIfFailed(ops_.unlinkFile(opened->get(), name));
        }
    }
}

// Runs once a trashed copy is known to be back. An entry with an identity still has its file,
// perhaps another one trashed from the same path, so its info file is kept.
void CrashReconciliation::dropLoneInfoFiles(const std::filesystem::path& original) const {
    if (!trash_) return;
    auto entries = trash_->entriesWithOriginalPath(original);
    if (!entries.ok()) return;
    for (const auto& entry : *entries) {
        if (!entry.identity) logIfFailed(trash_->removeInfo(entry.filePath, original));
    }
}

void CrashReconciliation::logIfFailed(const Result<void>& removal) const {
    if (!removal.ok() && logFailure_) logFailure_(removal.error());
}

// Finds a copy that was put back beside its taken path. The caller has already looked at the path
// itself, so that name is skipped.
std::optional<CrashReconciliation::ReturnedCopy> CrashReconciliation::returnedUnderFreeName(const CleanableItem& item,
                                                                                         const FileID& id) const {
    const FileUrl folder = item.sourceURL().deletingLastPathComponent();
    const std::string name = item.sourceURL().path().filename().native();
    auto opened = ops_.openFolder(folder.path());
    if (!opened.ok()) return std::nullopt;
    auto names = fs::listNames(*ops_.calls(), opened->get());
    if (!names.ok()) return std::nullopt;
    for (const auto& candidate : *names) {
        // For "photo.jpg" the candidate "photo 2.jpg" passes and "holiday.jpg" does not, even with
        // the same inode: another hard link to the file must not pass for the returned copy.
        if (candidate == name || trashNameStem(candidate) != name) continue;
        auto stat = ops_.stat(opened->get(), candidate);
        if (!stat.ok() || !holds(*stat, id)) continue;
        return ReturnedCopy{folder.appending(candidate, stat->isDirectory()), *stat};
    }
    return std::nullopt;
}

// For a put back the journal's source is the place the clean had moved the copy to, so the record
// is looked up by that place and its destination is where the copy came back.
std::optional<CrashReconciliation::ReturnedCopy> CrashReconciliation::crossedBack(const CleaningMovedAction& action) const {
    // The moved copy is gone once it came back: its place no longer resolves.
    const auto place = action.recordedDestinationPath();
    if (!crossingJournal_ || !place) return std::nullopt;
    const auto record = crossingJournal_->recordFor(*place);
    if (!record) return std::nullopt;
    const auto copy = crossingJournal_->finishedCopy(*record);
    if (!copy) return std::nullopt;
    logIfFailed(crossingJournal_->dropSetAside(*record));
    return ReturnedCopy{FileUrl(record->destination, copy->isDirectory()), *copy};
}

// After the swap the arrived copy stands at the item's path and no longer at the record's
// destination, so finishedCopy does not recognize it. The arrival identity found at the item's
// path tells instead.
std::optional<CrashReconciliation::ReturnedCopy> CrashReconciliation::swappedBackFromAnotherFileSystem(const CleaningMovedAction& action,
                                                                                                   const CleanableItem& item) const {
    const auto place = action.recordedDestinationPath();
    if (!crossingJournal_ || !place) return std::nullopt;
    const auto record = crossingJournal_->recordFor(*place);
    if (!record || !record->arrived) return std::nullopt;
    auto atPath = ops_.stat(item.sourceURL().path());
    if (!atPath.ok() || atPath->identity != *record->arrived) return std::nullopt;
    return ReturnedCopy{item.sourceURL(), *atPath};
}

std::optional<CrashReconciliation::ReturnedCopy> CrashReconciliation::returnedCopy(const CleaningMovedAction& action,
                                                                                   const CleanableItem& item) const {
    const auto& recorded = action.destinationFileID();
    if (!recorded) return std::nullopt;
    std::optional<ReturnedCopy> back = crossedBack(action);
    if (!back) {
        // A place whose entry is gone may no longer resolve at all: its recorded device and inode
        // at the copy's path, or at the free name a taken path sent it to, tell then.
        if (const auto& destination = action.destination()) {
            // An entry still standing there has yet to be put back, and a stat that fails for
            // another reason leaves the question open; both hand the action to the ordinary
            // revert.
            auto there = ops_.stat(destination->path());
            if (there.ok() || !isEntryGone(there.error())) return std::nullopt;
        }
        if (auto atPath = ops_.stat(item.sourceURL().path()); atPath.ok() && holds(*atPath, *recorded)) {
            back = ReturnedCopy{item.sourceURL(), *atPath};
        } else if (auto swapped = swappedBackFromAnotherFileSystem(action, item)) {
            back = std::move(swapped);
        } else {
            back = returnedUnderFreeName(item, *recorded);
        }
    }
    // Other moves write no trash info. Here the file has left the trash but a put back stopped
    // early may not have removed the info file naming it.
    if (back && dynamic_cast<const CleaningMovedToTrashAction*>(&action)) dropLoneInfoFiles(item.sourceURL().path());
    return back;
}

// The first move with a recorded identity decides and later actions are not looked at. Asking can
// also tidy, because returnedCopy drops set-aside folders and lone info files when it finds the
// copy back.
bool CrashReconciliation::isOnItsWayBack(const RevertingItem& item) const {
    for (const auto& action : item.cleaningNote()->actions()) {
        const auto* moved = dynamic_cast<const CleaningMovedAction*>(action.get());
        if (!moved || !moved->destinationFileID()) continue;
        if (isInPlace(ops_, item, *moved->destinationFileID())) return true;
        return returnedCopy(*moved, item).has_value();
    }
    return false;
}

// Actions that are not moves, or have no recorded place, are passed over. What may be removed is
// left to the journal, which first checks that the copy is whole where the clean put it.
void CrashReconciliation::discardUnfinishedReturn(const RevertingItem& item) const {
    if (!crossingJournal_) return;
    for (const auto& action : item.cleaningNote()->actions()) {
        const auto* moved = dynamic_cast<const CleaningMovedAction*>(action.get());
        const auto place = moved ? moved->recordedDestinationPath() : std::nullopt;
        if (!place) continue;
        if (const auto record = crossingJournal_->recordFor(*place)) logIfFailed(crossingJournal_->discardUnfinished(*record));
    }
}

bool CrashReconciliation::isReplacementGone(const CleaningReplacedAction& action) const {
    // A place that resolves is the ordinary put back's to check.
    if (action.destinationURL() || !action.destinationURLData()) return false;
    // Reads the path stored in the data without resolving it, because the place has just failed to
    // resolve. The link counts as gone only when that path certainly holds nothing.
    const auto recorded = TZBookmarkedURLTransformer::recordedURLFromData(*action.destinationURLData());
    if (!recorded) return false;
    auto there = ops_.stat(recorded->path());
    return !there.ok() && isEntryGone(there.error());
}

// The lambdas keep a pointer to this object, so it must outlive the performers returned. The
// original revert is moved into the new one and called when no check applies.
CleaningPerformers CrashReconciliation::wrap(CleaningPerformers performers) const {
    performers.reconcile = [this](const CleaningItem& item, CleaningContext& context) { return actionsDone(item, context); };
    performers.undoneAlready = [this](const CleaningAction& action, const CleanableItem& item) {
        if (const auto* moved = dynamic_cast<const CleaningMovedAction*>(&action)) return returnedCopy(*moved, item).has_value();
        const auto* replaced = dynamic_cast<const CleaningReplacedAction*>(&action);
        return replaced && isReplacementGone(*replaced);
    };
    performers.revert = [this, revert = std::move(performers.revert)](const CleaningAction& action, CleanableItem& item,
                                                                      CleaningContext& context) -> Result<void> {
        const auto* moved = dynamic_cast<const CleaningMovedAction*>(&action);
        if (!moved) {
            const auto* replaced = dynamic_cast<const CleaningReplacedAction*>(&action);
            // Success without doing anything: the link was already removed, and the move recorded
            // before it is still undone by its own revert.
            if (replaced && isReplacementGone(*replaced)) return Result<void>();
            return revert(action, item, context);
        }
        const auto back = returnedCopy(*moved, item);
        if (!back) return revert(action, item, context);
        // The record follows the file that is back, as after a put back not stopped.
        if (auto node = nodeAtReturnedPlace(*item.node(), back->place, back->stat)) item.setUpdatedNode(std::move(node));
        return Result<void>();
    };
    return performers;
}

}  // namespace quorin
