#pragma once
// The record of a copy moved to a folder or to the Trash: where it went (CleaningAction.h), and the
// folder the move left empty when the clean removed it: its mode and owner, so a put back makes it
// again as it was ("removedFolderMode", "removedFolderOwner", "removedFolderGroup"; absent when no
// folder was removed, and read as absent when they hold no mode or id).

#include "CleaningService/Sources/Model/Actions/BookmarkedLocation.h"
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/FileIdentity.h"

namespace quorin {

class CleaningMovedAction : public CleaningAction {
public:
    static constexpr const char* kArchiveClassName = "CleaningMovedAction";
    static constexpr const char* kDestinationKey = "destination";
    static constexpr const char* kDestinationFileIDKey = "destinationFileID";
    static constexpr const char* kRemovedFolderModeKey = "removedFolderMode";
    static constexpr const char* kRemovedFolderOwnerKey = "removedFolderOwner";
    static constexpr const char* kRemovedFolderGroupKey = "removedFolderGroup";

    // What the folder the copy lay in was when the clean removed it, emptied by the move.
    struct RemovedFolder {
        std::uint32_t mode = 0;  // permission bits, set-id and sticky bits included
        std::uint32_t owner = 0;
        std::uint32_t group = 0;

        friend bool operator==(const RemovedFolder&, const RemovedFolder&) = default;
    };

    CleaningMovedAction(const std::optional<FileUrl>& destination, std::optional<FileID> destinationFileID)
        : destination_(BookmarkedLocation::ofURL(destination)), destinationFileID_(destinationFileID) {}
    CleaningMovedAction(BookmarkedLocation destination, std::optional<FileID> destinationFileID)
        : destination_(std::move(destination)), destinationFileID_(destinationFileID) {}

    const std::optional<FileUrl>& destination() const { return destination_.url(); }
    // The bookmark as stored, also when it does not resolve now.
    const std::optional<archive::Bytes>& destinationData() const { return destination_.data(); }
    // Where the copy went as recorded, also when nothing stands there now.
    std::optional<std::filesystem::path> recordedDestinationPath() const { return destination_.recordedPath(); }
    const std::optional<FileID>& destinationFileID() const { return destinationFileID_; }
    const std::optional<RemovedFolder>& removedFolder() const { return removedFolder_; }
    // The same move, with the folder it left empty removed.
    virtual std::shared_ptr<const CleaningMovedAction> withRemovedFolder(RemovedFolder folder) const;

    // The first free place for `url` in `folder`: its own name, else "name 2", "name 3", ... with
    // the extension kept last ("archive.tar 2.gz"). Free means nothing stands there, not even a
    // dangling link. A leading dot starts a name, not an extension (".profile 2").
    static FileUrl availableDestinationURL(const FileUrl& url, const FileUrl& folder);

    bool canRevert() const override { return destination().has_value(); }
    std::optional<FileUrl> currentDuplicateURL() const override { return destination(); }
    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<CleaningMovedAction>> decode(archive::Decoder& decoder);

protected:
    struct Decoded {
        BookmarkedLocation destination;
        std::optional<FileID> destinationFileID;
        std::optional<RemovedFolder> removedFolder;
    };
    static Result<Decoded> decodeFields(const archive::Decoder& decoder);
    explicit CleaningMovedAction(Decoded decoded)
        : destination_(std::move(decoded.destination)),
          destinationFileID_(decoded.destinationFileID),
          removedFolder_(decoded.removedFolder) {}
    Decoded fields() const { return {destination_, destinationFileID_, removedFolder_}; }

private:
    BookmarkedLocation destination_;
    std::optional<FileID> destinationFileID_;
    std::optional<RemovedFolder> removedFolder_;
};

class CleaningMovedToTrashAction final : public CleaningMovedAction {
public:
    static constexpr const char* kArchiveClassName = "CleaningMovedToTrashAction";
    using CleaningMovedAction::CleaningMovedAction;

    std::string archiveClassName() const override { return kArchiveClassName; }
    std::shared_ptr<const CleaningMovedAction> withRemovedFolder(RemovedFolder folder) const override;
    static Result<std::shared_ptr<CleaningMovedToTrashAction>> decode(archive::Decoder& decoder);

private:
    explicit CleaningMovedToTrashAction(Decoded decoded) : CleaningMovedAction(std::move(decoded)) {}
};

// Reads and writes "destinationFileID" for the moved and the replaced actions.
void encodeDestinationFileID(archive::Encoder& encoder, const std::optional<FileID>& fileID);
Result<std::optional<FileID>> decodeDestinationFileID(const archive::Decoder& decoder);

}  // namespace quorin
