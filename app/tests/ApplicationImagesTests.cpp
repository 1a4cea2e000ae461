/*
 * Checks that the images the scan workflow asks for by name can be found, both in the
 * application's image collection and through the lookup function given to the workflow.
 */
#include <gtest/gtest.h>

#include <future>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Utility/FilteringCriterionTexts.h"
#include "app/Sources/Application/ApplicationImages.h"

using namespace quorin;
using namespace quorin::app;

TEST(ApplicationImagesTests, EveryImageTheWorkflowNamesIsThereAndItsOwnComeFromItsBundle) {
    const NamedImages& images = applicationNamedImages();
    std::vector<std::string> names{FileSystemScanLocationDisplayProvider::kFolderImageName, "GenericDocumentIcon", "AppIcon"};
    // Walks the criteria by raw value from 0 until the conversion yields nothing, so the raw
    // values must have no gaps: a gap would end the loop early and leave later icons unchecked.
    for (int raw = 0; auto criterion = filteringCriterionFromRawValue(raw); ++raw) {
        if (auto name = sidebarIconName(*criterion)) names.push_back(*name);
        if (auto name = diagramIconName(*criterion)) names.push_back(*name);
    }
    for (int i = 0; i < 13; ++i) names.push_back("icon_animation_sprite_" + std::to_string(i));
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const auto image = images.image(name, 2);
        ASSERT_TRUE(image);
        EXPECT_FALSE(image->image.isNull());
        const auto* entry = images.entry(name);
        ASSERT_NE(entry, nullptr) << "listed in the manifest";
        // Only entries marked as bundled are held to the bundle; other images may come from
        // another source.
        if (entry->bundled) EXPECT_EQ(image->source, NamedImage::Source::bundle);
    }
}

TEST(ApplicationImagesTests, TheWorkflowsLookupAnswersOnAnyThread) {
    const auto lookup = workflowNamedImageLookup(2);
    // std::launch::async forces a separate thread. The lambda borrows the lookup by reference,
    // which is fine because get() waits for it to finish.
    auto fromPool = std::async(std::launch::async, [&] { return lookup(FileSystemScanLocationDisplayProvider::kFolderImageName); });
    const auto folder = fromPool.get();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->size(), QSize(128, 128));
    EXPECT_TRUE(lookup("SuggestedSpacesMusicIcon"));
    EXPECT_FALSE(lookup("DocumentsFilteringCriterionIcon")) << "the workflow reads its own images from its bundle";
    EXPECT_FALSE(lookup("NoSuchImage"));
}
