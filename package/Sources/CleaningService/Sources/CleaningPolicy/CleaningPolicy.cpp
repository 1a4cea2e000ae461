/*
 * Chooses the policy for a node, compares and hashes policies, and carries them into and out of an
 * archive. cleaningPolicy() builds a library policy from the item's library node and falls back to
 * the default one for plain nodes. encode() and decodeLibrary() share the same two keys, so a
 * change to one has to be made in the other. Equality and hash must also stay in step, since
 * policies serve as grouping keys.
 */
#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"

#include "FileModel/Sources/Node/QNDirectoryNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"
#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

// The set is built on the first call and lives as long as the program, so the reference stays
// valid. A new policy class must be listed here to be admitted when a session is decoded.
const archive::AllowedClasses& CleaningPolicy::classNames() {
    static const archive::AllowedClasses names = {
        DefaultCleaningPolicy::kArchiveClassName,
        ITunesCleaningPolicy::kArchiveClassName,
        PhotosCleaningPolicy::kArchiveClassName,
        PhotosKitCleaningPolicy::kArchiveClassName,
    };
    return names;
}

Result<std::shared_ptr<DefaultCleaningPolicy>> DefaultCleaningPolicy::decode(archive::Decoder&) {
    return std::make_shared<DefaultCleaningPolicy>();
}

// The asset library is not archived, so the restored policy has none and its clean() takes the
// base class's road.
Result<std::shared_ptr<PhotosKitCleaningPolicy>> PhotosKitCleaningPolicy::decode(archive::Decoder&) {
    return std::make_shared<PhotosKitCleaningPolicy>();
}

bool MediaLibraryCleaningPolicy::isEqual(const CleaningPolicy& other) const {
    // The base compares identifiers, so an "iTunes" and a "photos" policy over one URL differ. The
    // library info is not compared: two policies that differ only in it are equal.
    if (!CleaningPolicy::isEqual(other)) return false;
    const auto* library = dynamic_cast<const MediaLibraryCleaningPolicy*>(&other);
    return library && library->urlOfLibrary_ == urlOfLibrary_;
}

std::size_t MediaLibraryCleaningPolicy::hash() const {
    // Mixes in only what isEqual() compares. Adding the library info here alone would give equal
    // policies different hashes.
    return CleaningPolicy::hash() ^ std::hash<std::string>()(urlOfLibrary_.path().native());
}

Result<void> MediaLibraryCleaningPolicy::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, std::optional<FileUrl>(urlOfLibrary_), kURLOfLibraryKey);
    encoder.encodeObject(kMediaLibraryInfoKey, mediaLibraryInfo_);
    return {};
}

template <typename Policy>
Result<std::shared_ptr<Policy>> MediaLibraryCleaningPolicy::decodeLibrary(archive::Decoder& decoder) {
    auto url = tzDecodeURL(decoder, kURLOfLibraryKey);
    if (!url.ok()) return url.error();
    auto info = decoder.decodeObjectOf<MediaLibraryInfo>(kMediaLibraryInfoKey, QNDirectoryNode::mediaLibraryInfoClassNames());
    if (!info.ok()) return info.error();
    // A successful decode can still hold null; the info is required, so that becomes an error too.
    if (!*info) return tzMissingValueError(decoder, kMediaLibraryInfoKey);
    return std::make_shared<Policy>(std::move(*url), std::move(*info));
}

bool ITunesCleaningPolicy::shouldFakeRemove() const {
    // Missing info, or info of another type, makes the cast null and so gives true: removal is
    // real only when the info confirms the default library.
    const auto* info = dynamic_cast<const ITunesLibraryInfo*>(mediaLibraryInfo().get());
    return !(info && info->isDefault());
}

Result<std::shared_ptr<ITunesCleaningPolicy>> ITunesCleaningPolicy::decode(archive::Decoder& decoder) {
    return decodeLibrary<ITunesCleaningPolicy>(decoder);
}

Result<std::shared_ptr<PhotosCleaningPolicy>> PhotosCleaningPolicy::decode(archive::Decoder& decoder) {
    return decodeLibrary<PhotosCleaningPolicy>(decoder);
}

namespace {

template <typename Policy>
CleaningPolicyPtr libraryPolicy(const QNDirectoryNodePtr& libraryNode) {
    // A library item without a usable library gets no policy instead of the default one, which
    // would treat it as a plain file.
    if (!libraryNode) return nullptr;
    auto url = libraryNode->url();
    const auto& info = libraryNode->mediaLibraryInfo();
    if (!url || !info) return nullptr;
    return std::make_shared<Policy>(std::move(*url), info);
}

}  // namespace

CleaningPolicyPtr cleaningPolicy(const QNBaseNode& node) {
    if (const auto* track = dynamic_cast<const QNITunesLibraryItemNode*>(&node)) {
        return libraryPolicy<ITunesCleaningPolicy>(track->mediaLibraryNode());
    }
    if (const auto* photo = dynamic_cast<const QNPhotosLibraryItemNode*>(&node)) {
        return libraryPolicy<PhotosCleaningPolicy>(photo->mediaLibraryNode());
    }
    return std::make_shared<DefaultCleaningPolicy>();
}

}  // namespace quorin
