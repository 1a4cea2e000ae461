/*
 * Checks that the texts and images the workflow asks for by name are really present in the
 * module's resource bundle. A missing resource would otherwise surface only as a null image or an
 * untranslated key while the program runs.
 */
#include <gtest/gtest.h>

#include <string>

#include <QFile>
#include <QImage>

#include <nlohmann/json.hpp>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"

namespace quorin {
namespace {

// In the English table each key is its own text, and the module's lookup has to agree with the
// file.
TEST(WorkflowResourcesTests, TheEnglishTableListsTheWorkflowTextsAsThemselves) {
    QFile table(DuplicatesDetectionWorkflowModule::instance().bundle().root() + "/en.lproj/Localizable.json");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const auto bytes = table.readAll();
    // The last argument turns exceptions off, so malformed JSON gives a discarded value, which is
    // no object and fails the next assertion.
    const auto json = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    ASSERT_TRUE(json.is_object());
    for (const char* key : {"Select Duplicates", "Unselect Duplicates", "Change Selection Configuration", "No name", "Stop Scan"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(json.contains(key));
        EXPECT_EQ(json[key], key);
        EXPECT_EQ(DuplicatesDetectionWorkflowModule::localized(key), key);
    }
}

TEST(WorkflowResourcesTests, TheMissingIconComesFromTheModuleBundleOnce) {
    EXPECT_EQ(missingIconURL().toString().toStdString(),
              "qrc:/quorin-package_DuplicatesDetectionWorkflow.bundle/Images/GenericDocumentIcon.png");
    const QImage& icon = missingIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(64, 64));
    // The same address on a second call shows that the image is kept, not loaded again.
    EXPECT_EQ(&missingIcon(), &icon);
    // Qt opens a resource by ":" plus its path, so the "qrc:" URL is converted before loading.
    EXPECT_EQ(QImage(":" + missingIconURL().path()), icon);
}

TEST(WorkflowResourcesTests, EveryCriterionImageShipsWithTheModule) {
    for (const char* name : {"ApplicationsFilteringCriterionIcon", "ArchivesFilteringCriterionIcon", "DocumentsFilteringCriterionIcon",
                             "MusicFilteringCriterionIcon", "PicturesFilteringCriterionIcon", "FoldersFilteringCriterionIcon",
                             "MoviesFilteringCriterionIcon", "OtherFilteringCriterionIcon", "SimilarFilteringCriterionIcon"}) {
        SCOPED_TRACE(name);
        const QImage image(workflowImagePath(name));
        EXPECT_FALSE(image.isNull());
        // A placeholder icon would pass the null check, hence the comparison.
        EXPECT_NE(image, missingIcon());
    }
    // An unknown name gives a null image, so the check above can fail.
    EXPECT_TRUE(QImage(workflowImagePath("NoSuchImage")).isNull());
}

}  // namespace
}  // namespace quorin
