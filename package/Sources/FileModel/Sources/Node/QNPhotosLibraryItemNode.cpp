/*
 * Presents the several files of one Photos item as a single node. Most answers start from
 * orderedNodes(), a list built from the files on first use or put in place by
 * setInfoOrderedNodes(), and take either the first file, the first file with the wanted fact, or
 * the largest value. That list is the only state that changes after construction, and a mutex
 * guards it; readers work on a shared snapshot outside the lock. Archiving goes by the original
 * files, so an assigned order is lost on a round trip.
 */
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"

#include <algorithm>
#include <functional>

#include "Tools/Sources/Coding.h"
#include "platform/archive/Encoder.h"

namespace quorin {

namespace {

// Returns a reference to the pointer held by the node itself, so the node must outlive the
// caller's use of it; the object keeps its current and replaced orders for that reason. Nodes must
// not be null, since each one is dereferenced.
template <typename Info, typename Member>
const std::shared_ptr<const Info>& firstPresent(const QNPhotosLibraryItemNode::Nodes& nodes, Member member) {
    // Gives the reference something to bind to when no node has the info: callers get a null
    // pointer, not a dangling reference.
    static const std::shared_ptr<const Info> none;
    for (const auto& node : nodes) {
        const auto& info = member(*node);
        if (info) return info;
    }
    return none;
}

// Takes the maximum, not the sum: files of 500, 1200 and 300 bytes give 1200. Starting from 0
// makes an empty list answer 0.
template <typename Member>
std::int64_t largest(const QNPhotosLibraryItemNode::Nodes& nodes, Member member) {
    std::int64_t result = 0;
    for (const auto& node : nodes) result = std::max(result, member(*node));
    return result;
}

// An empty list is valid, but a missing or nil one is an error, and a single bad element fails the
// whole list.
Result<QNPhotosLibraryItemNode::Nodes> decodeNodeList(const archive::Decoder& decoder, const std::string& key) {
    auto item = decoder.decodeItem(key, QNBaseNode::nodeClassNames());
    if (!item) return item.error();
    if (!*item || (*item)->isNil()) return tzMissingValueError(decoder, key);
    const auto* elements = (*item)->get<archive::ItemArray>();
    if (!elements) return archive::archiveError(archive::kTypeMismatch, "Key \"" + key + "\" does not hold a list");
    QNPhotosLibraryItemNode::Nodes nodes;
    nodes.reserve(elements->size());
    for (const auto& element : *elements) {
        const auto* object = element.get<archive::CodablePtr>();
        // A null object also ends up as a null node here, so it is refused along with objects of
        // other classes and the result holds no nulls.
        auto node = object ? std::dynamic_pointer_cast<const QNBaseNode>(*object) : nullptr;
        if (!node) return archive::archiveError(archive::kTypeMismatch, "An element of \"" + key + "\" is not a node");
        nodes.push_back(std::move(node));
    }
    return nodes;
}

}  // namespace

QNPhotosLibraryItemNode::QNPhotosLibraryItemNode(std::string photosIdentifier, PhotosItemInfoPtr photosItemInfo,
                                                 QNDirectoryNodePtr mediaLibraryNode, Parts parts, Files files)
    : QNBaseNode(std::move(parts)),
      photosIdentifier_(std::move(photosIdentifier)),
      photosItemInfo_(std::move(photosItemInfo)),
      mediaLibraryNode_(std::move(mediaLibraryNode)),
      files_(std::move(files)) {}

// The returned pointer shares ownership of the list, so a caller can go on reading it without the
// lock while another thread assigns a new order.
QNPhotosLibraryItemNode::NodesSnapshot QNPhotosLibraryItemNode::orderedNodes() const {
    std::lock_guard lock(orderedNodesMutex_);
    // Tests for a list not yet made, not for an empty one: an assigned empty order stays and is
    // not rebuilt from the files.
    if (!orderedNodes_) {
        Nodes nodes;
        if (files_.masterNode) nodes.push_back(files_.masterNode);
        if (files_.previewNode) nodes.push_back(files_.previewNode);
        nodes.insert(nodes.end(), files_.thumbnailNodes.begin(), files_.thumbnailNodes.end());
        orderedNodes_ = std::make_shared<const Nodes>(std::move(nodes));
    }
    return orderedNodes_;
}

QNPhotosLibraryItemNode::Nodes QNPhotosLibraryItemNode::infoOrderedNodes() const { return *orderedNodes(); }

void QNPhotosLibraryItemNode::setInfoOrderedNodes(Nodes nodes) {
    // Readers dereference each node without a check, so nulls must go before the list is
    // published.
    std::erase(nodes, nullptr);
    std::lock_guard lock(orderedNodesMutex_);
    // Moving the old order out leaves orderedNodes_ null until the next statement; the lock keeps
    // readers from seeing that and rebuilding the default. Each replaced order is held until this
    // object is destroyed, because audioInfo(), imageInfo() and relativeName() hand out references
    // and views into its nodes.
    if (orderedNodes_) replacedOrders_.push_back(std::move(orderedNodes_));
    orderedNodes_ = std::make_shared<const Nodes>(std::move(nodes));
}

std::optional<FileUrl> QNPhotosLibraryItemNode::previewURL() const {
    const auto nodes = orderedNodes();
    if (nodes->empty()) return std::nullopt;
    return nodes->front()->previewURL();
}

const std::shared_ptr<const AudioInfo>& QNPhotosLibraryItemNode::audioInfo() const {
    return firstPresent<AudioInfo>(*orderedNodes(), [](const QNBaseNode& node) -> const auto& { return node.audioInfo(); });
}

const ImageInfoPtr& QNPhotosLibraryItemNode::imageInfo() const {
    return firstPresent<ImageInfo>(*orderedNodes(), [](const QNBaseNode& node) -> const auto& { return node.imageInfo(); });
}

std::int64_t QNPhotosLibraryItemNode::diskSize() const { return largest(*orderedNodes(), [](const QNBaseNode& node) { return node.diskSize(); }); }

std::int64_t QNPhotosLibraryItemNode::exactSize() const { return largest(*orderedNodes(), [](const QNBaseNode& node) { return node.exactSize(); }); }

std::int64_t QNPhotosLibraryItemNode::numberOfHardlinks() const {
    const auto nodes = orderedNodes();
    return nodes->empty() ? 1 : nodes->front()->numberOfHardlinks();
}

std::optional<archive::Bytes> QNPhotosLibraryItemNode::fileResourceID() const {
    const auto nodes = orderedNodes();
    return nodes->empty() ? std::nullopt : nodes->front()->fileResourceID();
}

std::string_view QNPhotosLibraryItemNode::relativeName() const {
    if (photosItemInfo_) return photosItemInfo_->filename();
    const auto nodes = orderedNodes();
    return nodes->empty() ? location().relativeName() : nodes->front()->relativeName();
}

// Only the identifier counts: library, info and files are not compared. hash() uses the same
// field, so equal nodes hash alike; change the two together.
bool QNPhotosLibraryItemNode::isEqual(const QNBaseNode& other) const {
    const auto* photos = dynamic_cast<const QNPhotosLibraryItemNode*>(&other);
    return photos && photos->photosIdentifier_ == photosIdentifier_;
}

std::size_t QNPhotosLibraryItemNode::hash() const { return std::hash<std::string>()(photosIdentifier_); }

Result<void> QNPhotosLibraryItemNode::encode(archive::Encoder& encoder) const {
    auto base = QNBaseNode::encode(encoder);
    if (!base) return base;
    tzEncodeObject(encoder, files_.masterNode, kMasterNodeKey);
    tzEncodeObject(encoder, files_.previewNode, kPreviewNodeKey);
    // Written even when there are no thumbnails, because decodeNodeList() rejects a missing list.
    archive::ItemArray thumbnails;
    thumbnails.reserve(files_.thumbnailNodes.size());
    for (const auto& node : files_.thumbnailNodes) thumbnails.emplace_back(archive::CodablePtr(node));
    encoder.encodeItem(kThumbnailNodesKey, archive::Item(std::move(thumbnails)));
    tzEncodeObject(encoder, photosItemInfo_, kPhotosItemInfoKey);
    tzEncodeObject(encoder, photosIdentifier_, kPhotosIdentifierKey);
    tzEncodeObject(encoder, mediaLibraryNode_, kMediaLibraryNodeKey);
    return {};
}

Result<std::shared_ptr<QNPhotosLibraryItemNode>> QNPhotosLibraryItemNode::decode(archive::Decoder& decoder) {
    auto identifier = tzDecodeString(decoder, kPhotosIdentifierKey);
    if (!identifier) return identifier.error();
    auto info = tzDecodeOptionalObject<PhotosItemInfo>(decoder, kPhotosItemInfoKey);
    if (!info) return info.error();
    Files files;
    // Any node kind is admitted here. The check below is on the read alone, so a null master
    // passes and orderedNodes() later skips it; the preview works the same way.
    auto master = decoder.decodeObjectOf<QNBaseNode>(kMasterNodeKey, nodeClassNames());
    if (!master) return master.error();
    files.masterNode = std::move(*master);
    auto preview = decoder.decodeObjectOf<QNBaseNode>(kPreviewNodeKey, nodeClassNames());
    if (!preview) return preview.error();
    files.previewNode = std::move(*preview);
    auto thumbnails = decodeNodeList(decoder, kThumbnailNodesKey);
    if (!thumbnails) return thumbnails.error();
    files.thumbnailNodes = std::move(*thumbnails);
    auto library = tzDecodeObject<QNDirectoryNode>(decoder, kMediaLibraryNodeKey);
    if (!library) return library.error();
    auto parts = decodeParts(decoder);
    if (!parts) return parts.error();
    return std::make_shared<QNPhotosLibraryItemNode>(std::move(*identifier), std::move(*info), std::move(*library),
                                                     std::move(*parts), std::move(files));
}

}  // namespace quorin
