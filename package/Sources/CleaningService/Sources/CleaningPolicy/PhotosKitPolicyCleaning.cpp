// Cleaning one group of Photos items through the photo library (CleaningPolicy.h).

#include <map>

#include "CleaningService/Sources/CleaningPolicy/CleaningPolicy.h"
#include "CleaningService/Sources/CleaningPolicy/PhotoExportFile.h"
#include "CleaningService/Sources/CleaningPolicy/PolicySteps.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "FileModel/Sources/Node/QNPhotosLibraryItemNode.h"

namespace quorin {

// Handles the group as one batch: the identifiers are collected, narrowed to the exported ones if
// there is a folder, deleted in a single call, and the outcomes recorded for all items together.
// The context is asked whether to go on just once, before any of this.
std::optional<FileUrl> PhotosKitCleaningPolicy::clean(const std::vector<std::shared_ptr<CleaningItem>>& items,
                                                      CleaningContext& context) const {
    if (!assets_) return CleaningPolicy::clean(items, context);
    const auto folder = photosExportFolder(*context.session());
    if (!context.canContinueBlock()()) return std::nullopt;
    // Checked before exporting and deleting, so a fake session neither writes files nor reaches
    // the photo library.
    if (context.session()->isFakeRemove()) {
        recordFakePhotosRemoval(items, context);
        return std::nullopt;
    }
    std::set<std::string> identifiers;
    for (const auto& item : items) {
        // A set, so two items with the same identifier ask for one deletion.
        if (const auto* photo = photosItemNode(*item)) identifiers.insert(photo->photosIdentifier());
    }
    // Only what was written out is deleted.
    if (folder) identifiers = exportAssets(items, *folder);
    std::set<std::string> deleted;
    // The completion runs before deleteAssets() returns, so capturing the local by reference is
    // valid and the set is filled when the outcomes are recorded.
    deleteAssets(identifiers, [&](std::set<std::string> answer) { deleted = std::move(answer); });
    recordPhotosOutcomes(items, deleted, context);
    return std::nullopt;
}

std::set<std::string> PhotosKitCleaningPolicy::exportAssets(const std::vector<std::shared_ptr<CleaningItem>>& items,
                                                            const FileUrl& folder) const {
    std::set<std::string> exported;
    if (!assets_) return exported;
    // The first item of an identifier names its file.
    std::map<std::string, const QNPhotosLibraryItemNode*> nodes;
    std::set<std::string> identifiers;
    for (const auto& item : items) {
        const auto* photo = photosItemNode(*item);
        if (!photo) continue;
        nodes.try_emplace(photo->photosIdentifier(), photo);
        identifiers.insert(photo->photosIdentifier());
    }
    // Identifiers the library does not find are not returned here and so never count as exported.
    // With a folder they therefore stay out of the deletion, while without one deleteAssets()
    // counts them as deleted.
    for (const auto& identifier : assets_->fetchAssets(identifiers)) {
        const auto node = nodes.find(identifier);
        if (node == nodes.end()) continue;
        const auto name = photoExportName(node->second->relativeName());
        if (!name) {
            log("Not exporting a photo whose name cannot be a file name in the export folder: " + identifier);
            continue;
        }
        const auto data = assets_->requestImageData(identifier);
        // A photo without data, like one with a refused name or a failed write, is skipped alone;
        // the loop goes on with the rest.
        if (!data) continue;
        auto written = writePhotoExport(folder.path(), *name, *data);
        if (!written.ok()) {
            logError(written.error(), std::optional<std::string>("Exporting a photo"), folder.path());
            continue;
        }
        // Reached only after the file has its final name, because membership in this set is what
        // permits deletion.
        exported.insert(identifier);
    }
    return exported;
}

void PhotosKitCleaningPolicy::deleteAssets(const std::set<std::string>& identifiers,
                                           const std::function<void(std::set<std::string>)>& completion) const {
    // Without a library nothing is found either, but the missing library is tested first below, so
    // this ends as an error and not as an empty success.
    const auto found = assets_ ? assets_->fetchAssets(identifiers) : std::vector<std::string>{};
    log("PhotlosKitCleaningPolicy - starting to delete " + std::to_string(found.size()) + " photos");
    // Nothing left to delete needs no confirmation from the user.
    const auto deleted = !assets_       ? Result<void>(CleaningError(CleaningError::undefined).toError())
                         : found.empty() ? Result<void>()
                                         : assets_->deleteAssets(found);
    if (deleted.ok()) {
        log("PhotosKitCleaningPolicy - delete succeeded");
        // Identifiers no asset answered to are gone already: they count as deleted.
        completion(identifiers);
        return;
    }
    log("PhotosKitCleaningPolicy - delete failed: " + deleted.error().description());
    // The library's answer covers the whole batch, so after a refusal or failure no identifier is
    // reported as deleted.
    completion({});
}

}  // namespace quorin
