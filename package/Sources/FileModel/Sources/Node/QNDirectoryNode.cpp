/*
 * Archives a folder node as the base keys plus one optional library info. The info may be any of
 * four classes, so decode reads it through a class list instead of naming one concrete type, then
 * joins it with the base parts in the constructor.
 */
#include "FileModel/Sources/Node/QNDirectoryNode.h"

#include "Tools/Sources/Coding.h"

namespace quorin {

// A new kind of library info must be added here, or folder nodes carrying it will not decode.
const archive::AllowedClasses& QNDirectoryNode::mediaLibraryInfoClassNames() {
    static const archive::AllowedClasses names = {ITunesLibraryInfo::kArchiveClassName, PhotosLibraryInfo::kArchiveClassName,
                                                  IPhotoLibraryInfo::kArchiveClassName, ApertureLibraryInfo::kArchiveClassName};
    return names;
}

Result<void> QNDirectoryNode::encode(archive::Encoder& encoder) const {
    auto base = QNBaseNode::encode(encoder);
    if (!base) return base;
    tzEncodeObject(encoder, mediaLibraryInfo_, kMediaLibraryInfoKey);
    return {};
}

Result<std::shared_ptr<QNDirectoryNode>> QNDirectoryNode::decode(archive::Decoder& decoder) {
    auto info = decoder.decodeObjectOf<MediaLibraryInfo>(kMediaLibraryInfoKey, mediaLibraryInfoClassNames());
    if (!info) return info.error();
    auto parts = decodeParts(decoder);
    if (!parts) return parts.error();
    return std::make_shared<QNDirectoryNode>(std::move(*parts), std::move(*info));
}

}  // namespace quorin
