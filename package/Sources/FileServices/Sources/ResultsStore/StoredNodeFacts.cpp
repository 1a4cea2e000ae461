#include "FileServices/Sources/ResultsStore/StoredNodeFacts.h"

#include "FileModel/Sources/CoreData/QNDuplicate.h"

namespace quorin {

namespace {

// A node known by nothing: the differences detection finds it not accessible.
class NodeWithoutFacts final : public DuplicateNodeFacts {
public:
    std::optional<TrackInfo> iTunesItemInfo() const override { return std::nullopt; }
    std::optional<PhotosItemInfo> photosItemInfo() const override { return std::nullopt; }
    std::optional<AudioInfo> audioInfo() const override { return std::nullopt; }
    std::optional<BundleInfo> bundleInfo() const override { return std::nullopt; }
    std::optional<ImageInfo> imageInfo() const override { return std::nullopt; }
    std::optional<Date> dateOfAccess() const override { return std::nullopt; }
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

}  // namespace

std::shared_ptr<const DuplicateNodeFacts> storedNodeFacts(QNDuplicate& /*duplicate*/) {
    return std::make_shared<NodeWithoutFacts>();
}

}  // namespace quorin
