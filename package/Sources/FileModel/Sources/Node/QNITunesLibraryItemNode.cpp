/*
 * Adds the track's info, its identifier and its library node to a file node, and carries all three
 * through the archive. makeNode derives a node for the same track at another URL, replacing the
 * location and attributes while sharing the content and library node with this one. A decoded node
 * takes the same constructor as a derived one.
 */
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"

#include "Tools/Sources/Coding.h"
#include "Tools/Sources/TZURLResolver.h"

namespace quorin {

QNITunesLibraryItemNode::QNITunesLibraryItemNode(QNITunesLibraryItemIdentifierPtr mediaItemIdentifier,
                                                 ITunesItemInfoPtr iTunesItemInfo, QNDirectoryNodePtr mediaLibraryNode,
                                                 Parts parts)
    : QNFileNode(std::move(parts)),
      mediaItemIdentifier_(std::move(mediaItemIdentifier)),
      iTunesItemInfo_(std::move(iTunesItemInfo)),
      mediaLibraryNode_(std::move(mediaLibraryNode)) {}

// The cast gives null both for a folder without library info and for info of another library kind,
// so both answer false.
bool QNITunesLibraryItemNode::isMemberOfDefaultITunesLibrary() const {
    if (!mediaLibraryNode_) return false;
    const auto* info = dynamic_cast<const ITunesLibraryInfo*>(mediaLibraryNode_->mediaLibraryInfo().get());
    return info && info->isDefault();
}

std::shared_ptr<QNITunesLibraryItemNode> QNITunesLibraryItemNode::makeNode(
    QNITunesLibraryItemIdentifierPtr mediaItemIdentifier, ITunesItemInfoPtr iTunesItemInfo, const FileUrl& url,
    NodeAttributesPtr nodeAttributes, const TZURLResolver* resolver) const {
    // Parts must never hold null attributes, because attributes() dereferences them unchecked.
    if (!nodeAttributes) return nullptr;
    const TZURLResolver& abbreviator = resolver ? *resolver : *TZURLResolver::shared();
    auto abbreviated = abbreviator.abbreviatedPathComponentsForURL(url);
    if (!abbreviated) return nullptr;
    // The resolver that shortened the path is also the one handed to the location, so both work
    // from the same abbreviations.
    auto location = NodeLocation::make(scanLocation(), url, std::move(*abbreviated), &abbreviator);
    if (!location) return nullptr;
    // Copying Parts copies the shared pointers, not the objects, so a digest set through either
    // node shows in both. The explicit this-> is needed because the new local hides the method of
    // the same name.
    Parts parts = this->parts();
    parts.location = std::move(location);
    parts.attributes = std::move(nodeAttributes);
    return std::make_shared<QNITunesLibraryItemNode>(std::move(mediaItemIdentifier), std::move(iTunesItemInfo),
                                                     mediaLibraryNode_, std::move(parts));
}

Result<void> QNITunesLibraryItemNode::encode(archive::Encoder& encoder) const {
    auto base = QNFileNode::encode(encoder);
    if (!base) return base;
    tzEncodeObject(encoder, iTunesItemInfo_, kITunesItemInfoKey);
    tzEncodeObject(encoder, mediaItemIdentifier_, kMediaItemIdentifierKey);
    tzEncodeObject(encoder, mediaLibraryNode_, kMediaLibraryNodeKey);
    return {};
}

Result<std::shared_ptr<QNITunesLibraryItemNode>> QNITunesLibraryItemNode::decode(archive::Decoder& decoder) {
    auto info = tzDecodeOptionalObject<ITunesItemInfo>(decoder, kITunesItemInfoKey);
    if (!info) return info.error();
    auto identifier = tzDecodeOptionalObject<QNITunesLibraryItemIdentifier>(decoder, kMediaItemIdentifierKey);
    if (!identifier) return identifier.error();
    // A whole folder node is nested under this key, with its own library info, so
    // isMemberOfDefaultITunesLibrary can answer for a decoded node as well.
    auto library = tzDecodeObject<QNDirectoryNode>(decoder, kMediaLibraryNodeKey);
    if (!library) return library.error();
    auto parts = decodeParts(decoder);
    if (!parts) return parts.error();
    return std::make_shared<QNITunesLibraryItemNode>(std::move(*identifier), std::move(*info), std::move(*library),
                                                     std::move(*parts));
}

}  // namespace quorin
