#pragma once
// PhotoKitLibraryItemsBuilder: the items of the system Photos library and the files standing for
// each (its original, and one derivative: a preview from resources/derivatives/<directory>, else a
// thumbnail from resources/derivatives/masters/<directory>). The assets and their facts come from
// a PhotoAssetSource.
//
// Linux has no system Photos library and no PhotoKit: no source exists outside the tests, and the
// Photos enumeration never takes this road here (DefaultPhotosLibraryEnumerationTask::
// systemLibraryOnlyMode() is false). The builder is kept so the road stays whole for a source
// that stands in for PhotoKit.
//
// Per asset, in fetch order, after asking `stop` (true ends the enumeration): no file name or no
// directory → no item (a line on the standard output); the original is the main file when it
// exists; the derivative is the first file in listing order, in the first of the two folders that
// has one, whose resource key (file name without extension, cut at the first "_") is the asset's
// resource identifier (its thumbnail identifier, else the first "/"-separated piece of its local
// identifier); the item name is the original file name, else the resource identifier. Each folder
// is listed once per builder; an unreadable folder counts as empty. Not synchronised; the callbacks
// run on the caller's thread between assets.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorin {

// One asset's facts, as PhotoKit answers them by key; a fact the asset lacks is absent.
struct PhotoAsset {
    std::string localIdentifier;
    std::optional<std::string> filename;
    std::optional<std::string> directory;
    std::optional<std::filesystem::path> mainFileURL;
    std::optional<std::string> originalFilename;
    std::optional<std::string> thumbnailIdentifier;
};

class PhotoAssetSource {
public:
    virtual ~PhotoAssetSource() = default;
    // The system library's package; none when it is unknown.
    virtual std::optional<std::filesystem::path> systemLibraryURL() const = 0;
    // The image and video assets, hidden ones excluded and bursts reduced to their representative.
    virtual std::vector<PhotoAsset> fetchAssets() const = 0;
};

struct PhotoKitLibraryItem {
    PhotoAsset asset;
    std::string filename;
    std::string itemName;
    std::optional<std::filesystem::path> originalURL;
    std::optional<std::vector<std::string>> previewRelativeComponents;
    std::optional<std::vector<std::string>> thumbnailRelativeComponents;
};

class PhotoKitLibraryItemsBuilder {
public:
    using OnItemBuilt = std::function<void(const PhotoKitLibraryItem&)>;
    using Stop = std::function<bool()>;

    // None when the source knows no system library.
    static std::optional<PhotoKitLibraryItemsBuilder> make(const PhotoAssetSource& source, OnItemBuilt onItemBuilt, Stop stop);

    const std::filesystem::path& libraryURL() const { return libraryURL_; }
    // Replaces any earlier fetch; the count is what the enumeration reports as its number of items.
    std::size_t fetchAssets();
    std::vector<PhotoKitLibraryItem> buildItems();

    // "A1B2_1_105_c.jpeg" → "A1B2".
    static std::string resourceKey(const std::filesystem::path& file);
    static std::string resourceIdentifier(const PhotoAsset& asset);

private:
    using FolderContent = std::map<std::string, std::vector<std::filesystem::path>>;

    PhotoKitLibraryItemsBuilder(const PhotoAssetSource& source, std::filesystem::path libraryURL, OnItemBuilt onItemBuilt, Stop stop)
        : source_(&source), libraryURL_(std::move(libraryURL)), onItemBuilt_(std::move(onItemBuilt)), stop_(std::move(stop)) {}

    std::optional<PhotoKitLibraryItem> buildItem(const PhotoAsset& asset);
    std::optional<std::string> resourceFileName(const PhotoAsset& asset, const std::vector<std::string>& components);
    const FolderContent& folderContent(const std::vector<std::string>& components);

    const PhotoAssetSource* source_;
    std::filesystem::path libraryURL_;
    OnItemBuilt onItemBuilt_;
    Stop stop_;
    std::optional<std::vector<PhotoAsset>> assets_;
    std::map<std::string, FolderContent> folderContentCache_;
};

}  // namespace quorin
