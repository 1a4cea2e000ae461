/*
 * Holds the record of a replacement and decides from its bookmark whether the replacement can be
 * undone. A new record is built from the kept copy's identifier, a place and a file identity; a
 * stored one comes back through decodeFields and the protected constructor. The hard-link class
 * adds no state of its own and differs in its archive name and its decoding. No method changes a
 * record once it is built.
 */
#pragma once
// The record of a copy whose path now holds a replacement: the identifier of the kept copy it was
// replaced with and the path that holds the replacement (CleaningAction.h). A replacement by a
// hard link is the one kind the cleaning service makes.

#include <cstdint>

#include "CleaningService/Sources/Model/Actions/BookmarkedLocation.h"
#include "CleaningService/Sources/Model/Actions/CleaningAction.h"
#include "CleaningService/Sources/Model/FileIdentity.h"

namespace quorin {

// Deriving from the removed action means a dynamic_cast to CleaningRemovedAction also matches a
// replacement, although that base answers false to canRevert. Code that tells the two apart must
// test for this class first or ask canRevert.
class CleaningReplacedAction : public CleaningRemovedAction {
public:
    static constexpr const char* kArchiveClassName = "CleaningReplacedAction";
    static constexpr const char* kIdentifierOfDuplicateReplacedWithKey = "identifierOfDuplicateReplacedWith";
    static constexpr const char* kDestinationURLDataKey = "destinationURLData";

    CleaningReplacedAction(std::int64_t identifierOfDuplicateReplacedWith, const std::optional<FileUrl>& destinationURL,
                           std::optional<FileID> destinationFileID)
        : identifierOfDuplicateReplacedWith_(identifierOfDuplicateReplacedWith),
          destinationURL_(BookmarkedLocation::ofURL(destinationURL)),
          destinationFileID_(destinationFileID) {}
    // Takes a place that is already bookmarked, so stored data is kept as it is instead of being
    // made anew from a URL.
    CleaningReplacedAction(std::int64_t identifierOfDuplicateReplacedWith, BookmarkedLocation destinationURL,
                           std::optional<FileID> destinationFileID)
        : identifierOfDuplicateReplacedWith_(identifierOfDuplicateReplacedWith),
          destinationURL_(std::move(destinationURL)),
          destinationFileID_(destinationFileID) {}

    std::int64_t identifierOfDuplicateReplacedWith() const { return identifierOfDuplicateReplacedWith_; }
    const std::optional<FileUrl>& destinationURL() const { return destinationURL_.url(); }
    // The bookmark as stored, also when it does not resolve now.
    const std::optional<archive::Bytes>& destinationURLData() const { return destinationURL_.data(); }
    const std::optional<FileID>& destinationFileID() const { return destinationFileID_; }

    // Depends on the bookmark giving a URL, not on stored data being there: a record can have
    // destinationURLData and still answer false. CleaningContext::revertLast then refuses the
    // action unless it was undone already.
    bool canRevert() const override { return destinationURL().has_value(); }
    std::optional<FileUrl> currentDuplicateURL() const override { return destinationURL(); }
    std::string archiveClassName() const override { return kArchiveClassName; }
    Result<void> encode(archive::Encoder& encoder) const override;
    static Result<std::shared_ptr<CleaningReplacedAction>> decode(archive::Decoder& decoder);

protected:
    // Carries the archived fields from decodeFields to the protected constructors, so a field
    // added here reaches the derived class too.
    struct Decoded {
        std::int64_t identifierOfDuplicateReplacedWith = 0;
        BookmarkedLocation destinationURL;
        std::optional<FileID> destinationFileID;
    };
    static Result<Decoded> decodeFields(const archive::Decoder& decoder);
    explicit CleaningReplacedAction(Decoded decoded)
        : identifierOfDuplicateReplacedWith_(decoded.identifierOfDuplicateReplacedWith),
          destinationURL_(std::move(decoded.destinationURL)),
          destinationFileID_(decoded.destinationFileID) {}

private:
    std::int64_t identifierOfDuplicateReplacedWith_;
    BookmarkedLocation destinationURL_;
    std::optional<FileID> destinationFileID_;
};

class CleaningReplacedWithHardlinkAction final : public CleaningReplacedAction {
public:
    static constexpr const char* kArchiveClassName = "CleaningReplacedWithHardlinkAction";
    using CleaningReplacedAction::CleaningReplacedAction;

    std::int64_t originalID() const { return identifierOfDuplicateReplacedWith(); }
    std::string archiveClassName() const override { return kArchiveClassName; }
    // Needed beside the inherited encode, because the base decode gives a CleaningReplacedAction
    // and the hard-link kind would be lost on reading.
    static Result<std::shared_ptr<CleaningReplacedWithHardlinkAction>> decode(archive::Decoder& decoder);

private:
    explicit CleaningReplacedWithHardlinkAction(Decoded decoded) : CleaningReplacedAction(std::move(decoded)) {}
};

}  // namespace quorin
