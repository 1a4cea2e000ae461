#pragma once
// The records of what was done to one copy while it was removed, in the order it was done; a
// success note keeps them (CleaningNote.h). Immutable.
//
// | class                              | archived keys                                   | canRevert          | currentDuplicateURL |
// | CleaningAddedToTrashPhotosAction   | none                                            | false              | none                |
// | CleaningDeletedITunesItemAction    | "iTunesItemInfo" (required)                     | true               | none                |
// | CleaningMovedAction                | "destination", "destinationFileID"              | destination known  | destination         |
// | CleaningMovedToTrashAction         | as the moved action                             | as the moved action| destination         |
// | CleaningRemovedAction              | none                                            | false              | none                |
// | CleaningReplacedAction             | "identifierOfDuplicateReplacedWith",            | destination known  | destinationURL      |
// |                                    | "destinationURLData", "destinationFileID"       |                    |                     |
// | CleaningReplacedWithHardlinkAction | as the replaced action                          | as replaced        | destinationURL      |
//
// The places are bookmark data (BookmarkedLocation.h). "destinationFileID" is the device and inode
// of the entry at the place right after the action (FileIdentity.h), so a put back can tell that
// the entry there is still the one the clean left; absent when it was not known.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileModel/Sources/ItemInfo/ITunesItemInfo.h"
#include "base/Sources/FileUrl.h"
#include "platform/archive/Archive.h"
#include "platform/archive/Decoder.h"

namespace quorin {

class CleaningAction : public archive::Codable {
public:
    virtual bool canRevert() const = 0;
    virtual std::optional<FileUrl> currentDuplicateURL() const { return std::nullopt; }
    Result<void> encode(archive::Encoder&) const override { return {}; }

    // The archive names of every action class: what a list of actions admits.
    static const archive::AllowedClasses& classNames();
};

using CleaningActionPtr = std::shared_ptr<const CleaningAction>;
using CleaningActions = std::vector<CleaningActionPtr>;

class CleaningAddedToTrashPhotosAction final : public CleaningAction {
public:
    static constexpr const char* kArchiveClassName = "CleaningAddedToTrashPhotosAction";
    bool canRevert() const override { return false; }
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<CleaningAddedToTrashPhotosAction>> decode(archive::Decoder&);
};

class CleaningDeletedITunesItemAction final : public CleaningAction {
public:
    static constexpr const char* kArchiveClassName = "CleaningDeletedITunesItemAction";
    static constexpr const char* kITunesItemInfoKey = "iTunesItemInfo";

    explicit CleaningDeletedITunesItemAction(ITunesItemInfoPtr iTunesItemInfo) : iTunesItemInfo_(std::move(iTunesItemInfo)) {}
    const ITunesItemInfoPtr& iTunesItemInfo() const { return iTunesItemInfo_; }

    bool canRevert() const override { return true; }
    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<CleaningDeletedITunesItemAction>> decode(archive::Decoder& decoder);

private:
    ITunesItemInfoPtr iTunesItemInfo_;
};

class CleaningRemovedAction : public CleaningAction {
public:
    static constexpr const char* kArchiveClassName = "CleaningRemovedAction";
    bool canRevert() const override { return false; }
    std::string archiveClassName() const override { return kArchiveClassName; }
    static Result<std::shared_ptr<CleaningRemovedAction>> decode(archive::Decoder&);
};

}  // namespace quorin
