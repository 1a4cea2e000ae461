/*
 * Checks what the file model offers to the whole process: one module instance with a finished
 * model, the value transformers and archive classes found by name, and the error codes with their
 * texts. The registries are looked up after the instance has been asked for.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/FileModelValueTransformers.h"
#include "FileModel/Sources/FileModelError.h"
#include "FileModel/Sources/FileModelModule.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/kv/ValueTransformer.h"

using namespace quorin;

TEST(FileModelModuleTests, OneInstanceWithItsModelIdentifierTransformersAndClasses) {
    auto& first = FileModelModule::instance();
    // Compares addresses, so an equal copy would not pass.
    EXPECT_EQ(&first, &FileModelModule::instance());
    // The model is shared as well: a repeated call gives the same pointer and does not build a
    // second model.
    EXPECT_EQ(first.managedObjectModel(), FileModelModule::instance().managedObjectModel());
    EXPECT_TRUE(first.managedObjectModel()->isFinished());
    EXPECT_EQ(first.identifier(), "com.tervex.site.Quorin2.file-model-module");
    for (const char* name : {kSelectionConfigurationTransformerName, kMonitoredLocationInfosTransformerName,
                             kEquivalenceInfoTransformerName, kFileURLSetTransformerName}) {
        EXPECT_TRUE(kv::ValueTransformer::valueTransformerForName(name)) << name;
    }
    for (const char* name : {"QNScanLocation", "NodeLocation", "NSArray", "QNFileURLSet"}) {
        EXPECT_TRUE(archive::ClassRegistry::shared().contains(name)) << name;
    }
}

// Goes through each code in both directions, from number to error and back, and requires the log
// text and the error's description to be the same.
TEST(FileModelErrorTests, CodesDomainAndLogTexts) {
    struct Case {
        std::int64_t code;
        FileModelError error;
        const char* text;
    } cases[] = {
        {-52004, FileModelError::invalidImageDimensions, "Fetch image from url failed. Invalid image dimensions."},
        {-52003, FileModelError::invalidImageProperties, "Fetch image from url failed. Invalid image properties."},
        {-52002, FileModelError::invalidImage, "Fetch image from url failed. Invalid image."},
        {-52001, FileModelError::imageAccessFailed, "Fetch image from url failed. Access failed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(fileModelErrorFromRawValue(c.code), c.error);
        EXPECT_EQ(logDescription(c.error), c.text);
        const Error error = makeError(c.error);
        EXPECT_EQ(error.domain(), "FileModel.FileModelError");
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.description(), c.text);
    }
    // The first two values lie just outside the valid range of -52004 to -52001, one on each side;
    // they and zero give no error value.
    for (std::int64_t code : {-52005, -52000, 0}) EXPECT_FALSE(fileModelErrorFromRawValue(code)) << code;
}
