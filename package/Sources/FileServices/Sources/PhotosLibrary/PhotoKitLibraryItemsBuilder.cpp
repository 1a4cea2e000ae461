/*
 * Pairs each asset of a source with its files below the library folder. Assets are fetched first
 * and then built one by one; building matches an asset's resource identifier against the keys of
 * the files listed in its derivative folders. Those listings are cached in the builder, so later
 * assets of the same folder need no new listing.
 */
#include "FileServices/Sources/PhotosLibrary/PhotoKitLibraryItemsBuilder.h"

#include <iostream>
#include <system_error>

#include "platform/error/EscapedText.h"

namespace quorin {

std::optional<PhotoKitLibraryItemsBuilder> PhotoKitLibraryItemsBuilder::make(const PhotoAssetSource& source, OnItemBuilt onItemBuilt,
                                                                           Stop stop) {
    auto library = source.systemLibraryURL();
    if (!library) return std::nullopt;
    // The source is kept as a pointer, so it must outlive the builder.
    return PhotoKitLibraryItemsBuilder(source, std::move(*library), std::move(onItemBuilt), std::move(stop));
}

std::size_t PhotoKitLibraryItemsBuilder::fetchAssets() {
    assets_ = source_->fetchAssets();
    return assets_->size();
}

std::vector<PhotoKitLibraryItem> PhotoKitLibraryItemsBuilder::buildItems() {
    std::vector<PhotoKitLibraryItem> items;
    // Without an earlier fetchAssets() the answer is empty and no callback runs.
    if (!assets_) return items;
    for (const auto& asset : *assets_) {
        // A stop keeps the items built so far.
        if (stop_()) break;
        auto item = buildItem(asset);
        if (!item) continue;
        onItemBuilt_(*item);
        items.push_back(std::move(*item));
    }
    return items;
}

std::string PhotoKitLibraryItemsBuilder::resourceKey(const std::filesystem::path& file) {
    const auto stem = file.stem().string();
    // Without a "_" find gives npos, and the whole stem is the key.
    return stem.substr(0, stem.find('_'));
}

std::string PhotoKitLibraryItemsBuilder::resourceIdentifier(const PhotoAsset& asset) {
    if (asset.thumbnailIdentifier) return *asset.thumbnailIdentifier;
    std::cout << "no thumbnailIdentifier for " << escapeLineText(asset.localIdentifier) << std::endl;
    const auto& local = asset.localIdentifier;
    // Leading slashes are skipped: both "A1B2/L0/001" and "/A1B2/L0" give "A1B2". A text that is
    // empty or only slashes comes back unchanged.
    const auto start = local.find_first_not_of('/');
    if (start == std::string::npos) return local;
    const auto end = local.find('/', start);
    return local.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

const PhotoKitLibraryItemsBuilder::FolderContent& PhotoKitLibraryItemsBuilder::folderContent(const std::vector<std::string>& components) {
    std::string key;
    for (const auto& component : components) key += component;
    if (const auto cached = folderContentCache_.find(key); cached != folderContentCache_.end()) return cached->second;
    auto folder = libraryURL_;
    for (const auto& component : components) folder /= component;
    FolderContent content;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        content[resourceKey(it->path().filename())].push_back(it->path());
    }
    // References into a std::map survive later insertions, so the returned one stays good while
    // other folders are added. A listing that failed is cached too and is not tried again.
    return folderContentCache_.emplace(std::move(key), std::move(content)).first->second;
}

std::optional<std::string> PhotoKitLibraryItemsBuilder::resourceFileName(const PhotoAsset& asset, const std::vector<std::string>& components) {
    const auto& content = folderContent(components);
    const auto group = content.find(resourceIdentifier(asset));
    if (group == content.end() || group->second.empty()) return std::nullopt;
    return group->second.front().filename().string();
}

std::optional<PhotoKitLibraryItem> PhotoKitLibraryItemsBuilder::buildItem(const PhotoAsset& asset) {
    if (!asset.filename) {
        std::cout << "no filename for " << escapeLineText(asset.localIdentifier) << std::endl;
        return std::nullopt;
    }
    if (!asset.directory) {
        std::cout << "no directory for " << escapeLineText(asset.localIdentifier) << std::endl;
        return std::nullopt;
    }
    PhotoKitLibraryItem item;
    item.asset = asset;
    item.filename = *asset.filename;
    std::error_code ec;
    // The error_code overload answers false instead of throwing when the file cannot be examined,
    // so the original is then simply absent.
    if (asset.mainFileURL && std::filesystem::exists(*asset.mainFileURL, ec)) item.originalURL = asset.mainFileURL;
    std::vector<std::string> previews{"resources", "derivatives", *asset.directory};
    std::vector<std::string> thumbnails{"resources", "derivatives", "masters", *asset.directory};
    // At most one of the two component lists is set, and the masters folder is listed only when no
    // preview matched. The file name is appended to make the list a full path relative to the
    // library.
    if (auto name = resourceFileName(asset, previews)) {
        previews.push_back(*name);
        item.previewRelativeComponents = std::move(previews);
    } else if (auto thumbnail = resourceFileName(asset, thumbnails)) {
        thumbnails.push_back(*thumbnail);
        item.thumbnailRelativeComponents = std::move(thumbnails);
    }
    if (asset.originalFilename) {
        item.itemName = *asset.originalFilename;
    } else {
        std::cout << "no originalFilename for " << escapeLineText(asset.localIdentifier) << std::endl;
        // The same identifier that picks the derivative serves as the name, so it is never
        // missing.
        item.itemName = resourceIdentifier(asset);
    }
    return item;
}

}  // namespace quorin
