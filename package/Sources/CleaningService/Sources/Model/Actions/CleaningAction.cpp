/*
 * Writes the cleaning actions to an archive and reads them back. Moved and replaced actions share
 * the helpers for the destination's file id, and each family has one decodeFields that its
 * subclass reuses, so a move to the Trash differs from a plain move by class and not by stored
 * fields. An unreadable destination or file id fails the whole action, while an unusable
 * removed-folder record is merely dropped.
 */
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"

#include <cstdint>

#include "CleaningService/Sources/Model/Actions/CleaningMovedAction.h"
#include "CleaningService/Sources/Model/Actions/CleaningReplacedAction.h"
#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

// Built on the first call and shared from then on; initialization of a local static is safe across
// threads. Each name must also be registered in registerCleaningClasses.
const archive::AllowedClasses& CleaningAction::classNames() {
    static const archive::AllowedClasses names = {
        CleaningAddedToTrashPhotosAction::kArchiveClassName, CleaningDeletedITunesItemAction::kArchiveClassName,
        CleaningMovedAction::kArchiveClassName,              CleaningMovedToTrashAction::kArchiveClassName,
        CleaningRemovedAction::kArchiveClassName,            CleaningReplacedAction::kArchiveClassName,
        CleaningReplacedWithHardlinkAction::kArchiveClassName,
    };
    return names;
}

// The action has no fields: its class alone says what happened, so the decoder is not read.
Result<std::shared_ptr<CleaningAddedToTrashPhotosAction>> CleaningAddedToTrashPhotosAction::decode(archive::Decoder&) {
    return std::make_shared<CleaningAddedToTrashPhotosAction>();
}

Result<void> CleaningDeletedITunesItemAction::encode(archive::Encoder& encoder) const {
    encoder.encodeObject(kITunesItemInfoKey, iTunesItemInfo_);
    return {};
}

Result<std::shared_ptr<CleaningDeletedITunesItemAction>> CleaningDeletedITunesItemAction::decode(archive::Decoder& decoder) {
    auto info = tzDecodeObject<ITunesItemInfo>(decoder, kITunesItemInfoKey);
    // The item info is the whole content of this action, so failing to read it fails the action.
    if (!info.ok()) return info.error();
    return std::make_shared<CleaningDeletedITunesItemAction>(*info);
}

Result<std::shared_ptr<CleaningRemovedAction>> CleaningRemovedAction::decode(archive::Decoder&) {
    return std::make_shared<CleaningRemovedAction>();
}

// --- moved actions

void encodeDestinationFileID(archive::Encoder& encoder, const std::optional<FileID>& fileID) {
    // No id writes no key, which decodeDestinationFileID reads back as no id.
    if (fileID) encoder.encodeData(CleaningMovedAction::kDestinationFileIDKey, fileID->bytes());
}

// Tells three cases apart: a missing key is a valid action without an id, data of the wrong size
// is an error, and anything else gives the id. Moved and replaced actions use the same key.
Result<std::optional<FileID>> decodeDestinationFileID(const archive::Decoder& decoder) {
    auto data = decoder.decodeData(CleaningMovedAction::kDestinationFileIDKey);
    if (!data.ok()) return data.error();
    if (!*data) return std::optional<FileID>();
    auto fileID = FileID::fromBytes(**data);
    if (!fileID) return archive::archiveError(archive::kTypeMismatch, "destinationFileID is not 16 bytes");
    return fileID;
}

namespace {

// A removed folder's record; none when absent or when a value is no mode or id: without it a put
// back makes the folder open to its owner only, and the move stays on record.
std::optional<CleaningMovedAction::RemovedFolder> decodeRemovedFolder(const archive::Decoder& decoder) {
    // The mode key stands for the whole record, since encode writes the three keys together or not
    // at all.
    if (!decoder.contains(CleaningMovedAction::kRemovedFolderModeKey)) return std::nullopt;
    auto mode = decoder.decodeInt64(CleaningMovedAction::kRemovedFolderModeKey);
    auto owner = decoder.decodeInt64(CleaningMovedAction::kRemovedFolderOwnerKey);
    auto group = decoder.decodeInt64(CleaningMovedAction::kRemovedFolderGroupKey);
    // The range check comes before the casts below, so narrowing to 32 bits cannot turn a bad
    // value into another user's id: -1 is refused instead of becoming 4294967295.
    const auto isID = [](const Result<std::int64_t>& value) { return value.ok() && *value >= 0 && *value <= UINT32_MAX; };
    // 07777 covers the permission bits with set-user-ID, set-group-ID and sticky. Mode 0755 (493)
    // passes; 040755 (16877), which still carries the directory type bits, is over the limit of
    // 4095 and drops the record.
    if (!mode.ok() || *mode < 0 || *mode > 07777 || !isID(owner) || !isID(group)) return std::nullopt;
    return CleaningMovedAction::RemovedFolder{static_cast<std::uint32_t>(*mode), static_cast<std::uint32_t>(*owner),
                                              static_cast<std::uint32_t>(*group)};
}

}  // namespace

Result<void> CleaningMovedAction::encode(archive::Encoder& encoder) const {
    destination_.encode(encoder, kDestinationKey);
    encodeDestinationFileID(encoder, destinationFileID_);
    if (removedFolder_) {
        encoder.encodeInt64(kRemovedFolderModeKey, removedFolder_->mode);
        encoder.encodeInt64(kRemovedFolderOwnerKey, removedFolder_->owner);
        encoder.encodeInt64(kRemovedFolderGroupKey, removedFolder_->group);
    }
    return {};
}

// Destination and file id pass their errors on; the removed folder comes as an optional and cannot
// fail the decoding.
Result<CleaningMovedAction::Decoded> CleaningMovedAction::decodeFields(const archive::Decoder& decoder) {
    auto destination = BookmarkedLocation::decode(decoder, kDestinationKey);
    if (!destination.ok()) return destination.error();
    auto fileID = decodeDestinationFileID(decoder);
    if (!fileID.ok()) return fileID.error();
    return Decoded{std::move(*destination), *fileID, decodeRemovedFolder(decoder)};
}

// This action stays as it is: its fields are copied, the folder is set in the copy, and a new
// action is built from it. Holders of the old pointer see no change.
std::shared_ptr<const CleaningMovedAction> CleaningMovedAction::withRemovedFolder(RemovedFolder folder) const {
    auto decoded = fields();
    decoded.removedFolder = folder;
    return std::shared_ptr<const CleaningMovedAction>(new CleaningMovedAction(std::move(decoded)));
}

// Needed beside the base version, which would build a plain CleaningMovedAction and so lose the
// fact that the file went to the Trash.
std::shared_ptr<const CleaningMovedAction> CleaningMovedToTrashAction::withRemovedFolder(RemovedFolder folder) const {
    auto decoded = fields();
    decoded.removedFolder = folder;
    return std::shared_ptr<const CleaningMovedAction>(new CleaningMovedToTrashAction(std::move(decoded)));
}

Result<std::shared_ptr<CleaningMovedAction>> CleaningMovedAction::decode(archive::Decoder& decoder) {
    auto fields = decodeFields(decoder);
    if (!fields.ok()) return fields.error();
    return std::shared_ptr<CleaningMovedAction>(new CleaningMovedAction(std::move(*fields)));
}

// Reads the same fields as a plain move; only the class built from them differs.
Result<std::shared_ptr<CleaningMovedToTrashAction>> CleaningMovedToTrashAction::decode(archive::Decoder& decoder) {
    auto fields = decodeFields(decoder);
    if (!fields.ok()) return fields.error();
    return std::shared_ptr<CleaningMovedToTrashAction>(new CleaningMovedToTrashAction(std::move(*fields)));
}

// --- replaced actions

Result<void> CleaningReplacedAction::encode(archive::Encoder& encoder) const {
    encoder.encodeInt64(kIdentifierOfDuplicateReplacedWithKey, identifierOfDuplicateReplacedWith_);
    // The destination has a key of its own here, different from the moved actions'
    // kDestinationKey, although the file id key is shared. Swapping the keys would leave stored
    // actions without their destination.
    destinationURL_.encode(encoder, kDestinationURLDataKey);
    encodeDestinationFileID(encoder, destinationFileID_);
    return {};
}

// Stops at the first field that cannot be read, so a replaced action is never built from part of
// its record. Unlike a move, it has no removed folder to read.
Result<CleaningReplacedAction::Decoded> CleaningReplacedAction::decodeFields(const archive::Decoder& decoder) {
    auto identifier = decoder.decodeInt64(kIdentifierOfDuplicateReplacedWithKey);
    if (!identifier.ok()) return identifier.error();
    auto destination = BookmarkedLocation::decode(decoder, kDestinationURLDataKey);
    if (!destination.ok()) return destination.error();
    auto fileID = decodeDestinationFileID(decoder);
    if (!fileID.ok()) return fileID.error();
    return Decoded{*identifier, std::move(*destination), *fileID};
}

Result<std::shared_ptr<CleaningReplacedAction>> CleaningReplacedAction::decode(archive::Decoder& decoder) {
    auto fields = decodeFields(decoder);
    if (!fields.ok()) return fields.error();
    return std::shared_ptr<CleaningReplacedAction>(new CleaningReplacedAction(std::move(*fields)));
}

// Same fields as CleaningReplacedAction; the class name in the archive is what marks the copy as
// replaced by a hard link.
Result<std::shared_ptr<CleaningReplacedWithHardlinkAction>> CleaningReplacedWithHardlinkAction::decode(archive::Decoder& decoder) {
    auto fields = decodeFields(decoder);
    if (!fields.ok()) return fields.error();
    return std::shared_ptr<CleaningReplacedWithHardlinkAction>(new CleaningReplacedWithHardlinkAction(std::move(*fields)));
}

}  // namespace quorin
