/*
 * Translates a node's values, at the moment of each call, into the plain structures the
 * differences detection reads. Control starts in nodeFacts, which picks one of three
 * implementations: an empty one for a null node, a slim one for an ordinary node, and one with
 * library pointers for a media-library item. The slim class holds the translation and asks three
 * virtual hooks for library views; its own hooks give null, so library facts come out as none. The
 * library class overrides just the hooks. The facts object shares ownership of the node, which
 * keeps the raw library pointers valid for as long as it exists.
 */
#include "FileServices/Sources/ResultsStore/StoredNodeFacts.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileModel/Sources/Node/QNITunesLibraryItemNode.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"

namespace quorin {

namespace {

// Milliseconds are kept: a moment 1.5 seconds after the start of 1970 UTC goes through as 1500.
Date dateOf(const QDateTime& date) { return dateWithMillisecondsSince1970(date.toMSecsSinceEpoch()); }

// Turns both an absent date and a present but invalid QDateTime into none. The inner call passes a
// QDateTime, which matches the overload above exactly, so this function does not call itself.
std::optional<Date> dateOf(const std::optional<QDateTime>& date) {
    return date && date->isValid() ? std::optional<Date>(dateOf(*date)) : std::nullopt;
}

// A node known by nothing: the differences detection finds it not accessible.
class NodeWithoutFacts final : public DuplicateNodeFacts {
public:
    std::optional<TrackInfo> iTunesItemInfo() const override { return std::nullopt; }
    std::optional<PhotosItemInfo> photosItemInfo() const override { return std::nullopt; }
    std::optional<AudioInfo> audioInfo() const override { return std::nullopt; }
    std::optional<BundleInfo> bundleInfo() const override { return std::nullopt; }
    std::optional<ImageInfo> imageInfo() const override { return std::nullopt; }
    std::optional<Date> dateOfAccess() const override { return std::nullopt; }
    // The creation and modification dates are not optional in the interface, so a default Date
    // takes the place of none here, as 0 does for the sizes and an empty string for the name and
    // path.
    Date dateOfCreation() const override { return Date(); }
    Date dateOfModification() const override { return Date(); }
    std::optional<DuplicateFactor::CloudService> belongsToCloudService() const override { return std::nullopt; }
    std::optional<std::string> pathExtension() const override { return std::nullopt; }
    std::optional<DuplicateFactor::Bytes> fileResourceID() const override { return std::nullopt; }
    std::string relativeName() const override { return {}; }
    std::string path() const override { return {}; }
    std::int64_t diskSize() const override { return 0; }
    std::int64_t exactSize() const override { return 0; }
    std::optional<std::string> utiType() const override { return std::nullopt; }
    bool scanLocationHasURL() const override { return false; }
    bool wasWritable() const override { return false; }
    std::vector<std::string> abbreviatedPathComponents() const override { return {}; }
    NodeType type() const override { return NodeType::other; }
    std::optional<MediaLibrary> mediaLibraryOfItem() const override { return std::nullopt; }
    std::optional<bool> isMemberOfDefaultITunesLibrary() const override { return std::nullopt; }
};

// The facts of a stored node. Nodes are immutable apart from their digest, which no fact reads,
// so the answers are the same from any thread. Every copy in a scan's groups keeps its facts for as
// long as the result is shown, and nearly all are plain files: those keep the node alone, and only
// an item of a media library (LibraryItemNode below) keeps its library views beside it.
class StoredNode : public DuplicateNodeFacts {
public:
    // The node must not be null: the fact methods dereference node_ without a test. nodeFacts
    // keeps this rule by giving a null node to NodeWithoutFacts instead.
    explicit StoredNode(std::shared_ptr<const QNBaseNode> node) : node_(std::move(node)) {}

    // Gives none in two cases: the hook returns null because the node has no track view, or the
    // track carries no info.
    std::optional<TrackInfo> iTunesItemInfo() const override {
        const auto* item = track();
        if (!item || !item->iTunesItemInfo()) return std::nullopt;
        const auto& info = *item->iTunesItemInfo();
        // The values are matched by position, so their order has to follow TrackInfo; swapping two
        // of the same type would still compile and mix up the facts.
        return TrackInfo{info.name(),     info.artist(), info.album(),    info.playCount(), dateOf(info.playDate()),
                         info.loved(),    info.rating(), info.duration(), info.bitrate()};
    }
    std::optional<PhotosItemInfo> photosItemInfo() const override {
        const auto* item = photos();
        if (!item || !item->photosItemInfo()) return std::nullopt;
        return PhotosItemInfo{item->photosItemInfo()->identifier(), item->photosItemInfo()->isFavorite()};
    }
    // A node without audio info gives none rather than an AudioInfo with blank fields, so a caller
    // can tell the two apart.
    std::optional<AudioInfo> audioInfo() const override {
        const auto& info = node_->audioInfo();
        if (!info) return std::nullopt;
        return AudioInfo{info->bitrate(), info->duration(), info->artist(), info->album(), info->title()};
    }
    std::optional<BundleInfo> bundleInfo() const override {
        const auto& info = node_->bundleInfo();
        if (!info) return std::nullopt;
        return BundleInfo{info->arrangeVersion(), info->displayVersion()};
    }
    std::optional<ImageInfo> imageInfo() const override {
        const auto& info = node_->imageInfo();
        if (!info) return std::nullopt;
        // Camera and location are assigned only when the node has them; otherwise those fields
        // stay as ImageInfo initialises them. The remaining fields are assigned in either case.
        ImageInfo facts;
        if (const auto& camera = info->cameraInfo()) {
            facts.camera = *camera;
        }
        facts.softwareName = info->softwareName();
        facts.creationDate = dateOf(info->creationDate());
        facts.creationMsec = info->creationMsec();
        if (const auto& location = info->location()) {
            facts.location = *location;
        }
        facts.size = info->size();
        facts.iso = info->iso();
        return facts;
    }
    std::optional<Date> dateOfAccess() const override { return dateOf(node_->attributes().dateOfAccess()); }
    // The return type is a bare Date, so this method and the next need the QDateTime overload of
    // dateOf; the result of the optional one would not convert.
    Date dateOfCreation() const override { return dateOf(node_->attributes().dateOfCreation()); }
    Date dateOfModification() const override { return dateOf(node_->dateOfModification()); }
    std::optional<DuplicateFactor::CloudService> belongsToCloudService() const override {
        const auto service = node_->belongsToCloudService();
        if (!service) return std::nullopt;
        // The two enums share a name but are matched case by case, so their numeric values need
        // not agree. With no default branch, a compiler that checks switches can report an
        // enumerator added to CloudService and not mapped here.
        switch (*service) {
            case CloudService::dropbox: return DuplicateFactor::CloudService::dropbox;
            case CloudService::iCloudDrive: return DuplicateFactor::CloudService::iCloudDrive;
            case CloudService::googleDrive: return DuplicateFactor::CloudService::googleDrive;
            case CloudService::oneDrive: return DuplicateFactor::CloudService::oneDrive;
        }
        // Reached for a value outside the four cases, which then counts as no service.
        return std::nullopt;
    }
    std::optional<std::string> pathExtension() const override { return node_->pathExtension(); }
    std::optional<DuplicateFactor::Bytes> fileResourceID() const override { return node_->fileResourceID(); }
    std::string relativeName() const override { return std::string(node_->relativeName()); }
    std::string path() const override { return node_->path(); }
    std::int64_t diskSize() const override { return node_->diskSize(); }
    std::int64_t exactSize() const override { return node_->exactSize(); }
    std::optional<std::string> utiType() const override { return node_->UTIType(); }
    bool scanLocationHasURL() const override {
        // The location may be null, so it is tested before its URL is asked for; a missing
        // location and one without a URL both answer false.
        const auto& location = node_->scanLocation();
        return location && location->url().has_value();
    }
    bool wasWritable() const override { return node_->wasWritable(); }
    std::vector<std::string> abbreviatedPathComponents() const override { return node_->location().abbreviatedPathComponents(); }
    NodeType type() const override { return node_->type(); }
    // Walks from the item to its library and on to the library's info, and gives none as soon as
    // one of them is missing.
    std::optional<MediaLibrary> mediaLibraryOfItem() const override {
        const auto* item = libraryItem();
        if (!item || !item->mediaLibraryNode()) return std::nullopt;
        const auto& library = *item->mediaLibraryNode();
        if (!library.mediaLibraryInfo()) return std::nullopt;
        // The type is that of the library node, not of the item.
        return MediaLibrary{library.type(), library.mediaLibraryInfo()->isTestedVersion()};
    }
    // None means the node is not a track, which differs from false: a track outside the default
    // library.
    std::optional<bool> isMemberOfDefaultITunesLibrary() const override {
        const auto* item = track();
        return item ? std::optional<bool>(item->isMemberOfDefaultITunesLibrary()) : std::nullopt;
    }

protected:
    // The node's views as a library item; none for a node of no library.
    virtual const QNITunesLibraryItemNode* track() const { return nullptr; }
    virtual const QNPhotosLibraryItemNode* photos() const { return nullptr; }
    virtual const QNMediaLibraryItemNode* libraryItem() const { return nullptr; }

    // Protected so that LibraryItemNode can cast from it while constructing.
    std::shared_ptr<const QNBaseNode> node_;
};

// A plain file's facts are its node and nothing else.
static_assert(sizeof(StoredNode) <= sizeof(void*) + sizeof(std::shared_ptr<const QNBaseNode>));

// An item of a media library: its views are looked up once, not at every fact read.
class LibraryItemNode final : public StoredNode {
public:
    // The base is built first and takes over the node, leaving the parameter empty, so the casts
    // read node_ instead. A cast that does not fit gives null, which the fact methods treat as no
    // such view. libraryItem must point into the same node, because nothing else keeps it alive.
    LibraryItemNode(std::shared_ptr<const QNBaseNode> node, const QNMediaLibraryItemNode* libraryItem)
        : StoredNode(std::move(node)),
          track_(dynamic_cast<const QNITunesLibraryItemNode*>(node_.get())),
          photos_(dynamic_cast<const QNPhotosLibraryItemNode*>(node_.get())),
          libraryItem_(libraryItem) {}

private:
    const QNITunesLibraryItemNode* track() const override { return track_; }
    const QNPhotosLibraryItemNode* photos() const override { return photos_; }
    const QNMediaLibraryItemNode* libraryItem() const override { return libraryItem_; }

    // Borrowed pointers into the object node_ owns; they must not be deleted or handed out to
    // outlive it.
    const QNITunesLibraryItemNode* track_;
    const QNPhotosLibraryItemNode* photos_;
    const QNMediaLibraryItemNode* libraryItem_;
};

}  // namespace

std::shared_ptr<const DuplicateNodeFacts> storedNodeFacts(QNDuplicate& duplicate) { return nodeFacts(duplicate.node()); }

// The order of the tests matters: null is ruled out first, then library items, and whatever
// remains is a plain node. A node that fails the library cast gives no track or photos facts,
// since StoredNode never tries those casts.
std::shared_ptr<const DuplicateNodeFacts> nodeFacts(std::shared_ptr<const QNBaseNode> node) {
    if (!node) return std::make_shared<NodeWithoutFacts>();
    if (const auto* item = dynamic_cast<const QNMediaLibraryItemNode*>(node.get())) {
        // The cast was made before the move. Moving the shared pointer hands over ownership
        // without relocating the node, so item still points at it.
        return std::make_shared<LibraryItemNode>(std::move(node), item);
    }
    return std::make_shared<StoredNode>(std::move(node));
}

}  // namespace quorin
