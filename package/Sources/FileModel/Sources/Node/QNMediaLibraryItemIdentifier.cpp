/*
 * Archives and rebuilds the identifiers of media library items, and makes Photos ones from file
 * paths. Each encode here writes the keys that its own class's decode reads back, and a decode
 * passes on the first read error instead of building a partial object. Photos identifiers from a
 * path and from an archive meet in one constructor, so both compare by group alike.
 */
#include "FileModel/Sources/Node/QNMediaLibraryItemIdentifier.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

// Reads nothing, as the base writes no keys. The new object is equal only to itself, so it does
// not equal the identifier that was archived.
Result<std::shared_ptr<QNMediaLibraryItemIdentifier>> QNMediaLibraryItemIdentifier::decode(archive::Decoder&) {
    return std::make_shared<QNMediaLibraryItemIdentifier>();
}

Result<void> QNITunesLibraryItemIdentifier::encode(archive::Encoder& encoder) const {
    tzEncodeInt64(encoder, uniqueIdentifier_, kUniqueIdentifierKey);
    return {};
}

Result<std::shared_ptr<QNITunesLibraryItemIdentifier>> QNITunesLibraryItemIdentifier::decode(archive::Decoder& decoder) {
    auto identifier = tzDecodeInt64(decoder, kUniqueIdentifierKey);
    if (!identifier) return identifier.error();
    return std::make_shared<QNITunesLibraryItemIdentifier>(*identifier);
}

std::shared_ptr<const QNPhotosLibraryItemIdentifier> QNPhotosLibraryItemIdentifier::make(
    const std::vector<std::string>& pathComponents) {
    constexpr std::size_t kGroupIndex = 3;
    constexpr std::size_t kUniqueIndex = 4;
    // For a/b/c/G/U/f.jpg the group is G and the unique identifier U; for a/b/c/G/f.jpg index 4 is
    // the file name, so only G is taken.
    switch (pathComponents.size()) {
        case 6:
            return std::make_shared<const QNPhotosLibraryItemIdentifier>(pathComponents[kUniqueIndex],
                                                                         pathComponents[kGroupIndex]);
        case 5:
            return std::make_shared<const QNPhotosLibraryItemIdentifier>(std::nullopt, pathComponents[kGroupIndex]);
        default:
            return nullptr;
    }
}

bool QNPhotosLibraryItemIdentifier::isEqual(const QNMediaLibraryItemIdentifier& other) const {
    const auto* photos = dynamic_cast<const QNPhotosLibraryItemIdentifier*>(&other);
    return photos && *photos == *this;
}

Result<void> QNPhotosLibraryItemIdentifier::encode(archive::Encoder& encoder) const {
    tzEncodeObject(encoder, uniqueIdentifier_, kUniqueIdentifierKey);
    tzEncodeObject(encoder, groupIdentifier_, kGroupIdentifierKey);
    return {};
}

Result<std::shared_ptr<QNPhotosLibraryItemIdentifier>> QNPhotosLibraryItemIdentifier::decode(archive::Decoder& decoder) {
    auto unique = tzDecodeOptionalString(decoder, kUniqueIdentifierKey);
    // Tests the read, not the value: an empty optional inside a successful result goes on to the
    // constructor.
    if (!unique) return unique.error();
    auto group = tzDecodeString(decoder, kGroupIdentifierKey);
    if (!group) return group.error();
    return std::make_shared<QNPhotosLibraryItemIdentifier>(std::move(*unique), std::move(*group));
}

}  // namespace quorin
