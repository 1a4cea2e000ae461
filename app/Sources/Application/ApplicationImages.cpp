#include "app/Sources/Application/ApplicationImages.h"

#include <map>
#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"

namespace quorin::app {

namespace {

// Named images the workflow hands out that are not its own module's: a suggested place carries one
// as its custom image.
constexpr const char* kSuggestedPlaceImages[] = {"SuggestedSpacesHomeIcon", "SuggestedSpacesPicturesIcon", "SuggestedSpacesMusicIcon"};

}  // namespace

NamedImages& applicationNamedImages() {
    static NamedImages images({DuplicatesDetectionWorkflowModule::instance().bundle().root() + QStringLiteral("/Images")});
    return images;
}

FileSystemScanLocationDisplayProvider::NamedImageLookup workflowNamedImageLookup(double pixelRatio) {
    auto drawn = std::make_shared<std::map<std::string, QImage, std::less<>>>();
    const NamedImages& images = applicationNamedImages();
    auto add = [&](const std::string& name) {
        if (auto image = images.image(name, pixelRatio)) drawn->emplace(name, image->image);
    };
    for (const auto& entry : images.entries()) {
        if (entry.module == "DuplicatesDetectionWorkflow" && !entry.bundled) add(entry.name);
    }
    for (const char* name : kSuggestedPlaceImages) add(name);
    // Never changed after this: readers on any thread share the images.
    return [drawn = std::shared_ptr<const std::map<std::string, QImage, std::less<>>>(std::move(drawn))](const std::string& name)
               -> std::optional<QImage> {
        auto found = drawn->find(name);
        if (found == drawn->end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace quorin::app
