/*
 * Checks the transformers that turn attribute values into archive bytes and back, first alone and
 * then behind the attributes of an in-memory store. What may be read is governed by an allow list
 * of class names, and refused or damaged bytes read as an absent value instead of raising an
 * error. The tests that use a transformer directly register the archive classes first. The store
 * test shows that the list is applied on reading, not on writing.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/Archiving/ArchivedArray.h"
#include "FileModel/Sources/CoreData/FileModelValueTransformers.h"
#include "FileModel/Sources/CoreData/FileURLSetTransformer.h"
#include "FileModel/Sources/CoreData/QNDuplicateMonitorState.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/SecureUnarchiveFromDataTransformer.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

using namespace quorin;
using filemodeltest::location;

namespace {

// Returns an empty array when the value holds no bytes, so a failed transform can be caught by
// testing for emptiness.
archive::Bytes bytesOf(const kv::AnyValue& value) {
    const auto* bytes = value.get<archive::Bytes>();
    return bytes ? *bytes : archive::Bytes();
}

}  // namespace

TEST(ValueTransformersTests, ObjectsAndListsRoundTripThroughTheAllowList) {
    filemodeltest::registerClasses();
    // The two transformers differ only in their allow list and are given the same bytes, so a
    // refusal comes from the list and not from the data.
    const SecureUnarchiveFromDataTransformer admits({ScanLocation::kArchiveClassName});
    const SecureUnarchiveFromDataTransformer refuses({"QNSomethingElse"});

    const archive::CodablePtr one = location("/a");
    auto oneBytes = bytesOf(admits.transformedValue(one));
    ASSERT_FALSE(oneBytes.empty());
    auto decodedOne = admits.reverseTransformedValue(oneBytes).as<archive::CodablePtr>();
    ASSERT_TRUE(decodedOne);
    EXPECT_EQ(*std::dynamic_pointer_cast<const ScanLocation>(*decodedOne), *location("/a"));
    EXPECT_TRUE(refuses.reverseTransformedValue(oneBytes).isNone());

    const std::vector<archive::CodablePtr> list = {location("/a"), location("/b")};
    auto listBytes = bytesOf(admits.transformedValue(list));
    // A list comes back as a vector and a single object as a pointer, although both go through the
    // same two calls; the type asked of as() has to match what was written.
    auto decodedList = admits.reverseTransformedValue(listBytes).as<std::vector<archive::CodablePtr>>();
    ASSERT_TRUE(decodedList);
    ASSERT_EQ(decodedList->size(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<const ScanLocation>((*decodedList)[1])->abbreviatedPath(), "/b");
    // A list whose elements the transformer does not admit reads as absent, not as a shorter list.
    EXPECT_TRUE(refuses.reverseTransformedValue(listBytes).isNone());

    for (const archive::Bytes& garbage : {archive::Bytes{}, archive::Bytes{0xff, 0x00, 0x13}, archive::Bytes(64, 0xa0)}) {
        EXPECT_TRUE(admits.reverseTransformedValue(garbage).isNone());
    }
    // Plain strings are not archivable objects, so the forward direction also answers with an
    // absent value.
    EXPECT_TRUE(admits.transformedValue(std::string("not an object")).isNone());
}

TEST(ValueTransformersTests, ArrayElementsNeedTheDecodesAdmission) {
    filemodeltest::registerClasses();
    auto bytes = archive::archive(std::make_shared<ArchivedArray>(std::vector<archive::CodablePtr>{location("/a")}));
    ASSERT_TRUE(bytes.ok());
    archive::DecodeOptions withoutContext;
    // Both class names are listed, yet the decode must fail. Elements of an array need an
    // admission supplied by the decode itself, which these plain options lack; the transformer in
    // the test above does read its lists.
    withoutContext.allowedClasses = {ArchivedArray::kArchiveClassName, ScanLocation::kArchiveClassName};
    EXPECT_FALSE(archive::unarchive(*bytes, withoutContext).ok());
}

TEST(ValueTransformersTests, FileURLSetsRoundTripOnceEachAndKeepNonUTF8Names) {
    filemodeltest::registerClasses();
    const FileURLSetTransformer transformer;
    // The third URL repeats the first, so three go in and two come out, in order of first
    // appearance. The lone \xe9 byte is not valid UTF-8 and must survive unchanged, which means
    // names cannot pass through a text conversion.
    const std::vector<FileUrl> urls = {FileUrl("/a", true), FileUrl("/b/caf\xe9", false), FileUrl("/a", true)};
    auto decoded = transformer.reverseTransformedValue(transformer.transformedValue(urls)).as<std::vector<FileUrl>>();
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (std::vector<FileUrl>{FileUrl("/a", true), FileUrl("/b/caf\xe9", false)}));
    EXPECT_TRUE(transformer.reverseTransformedValue(archive::Bytes{1, 2}).isNone());
}

TEST(ValueTransformersTests, TransformableAttributesUseTheTransformerTheModelNames) {
    auto& module = FileModelModule::instance();
    auto coordinator = objectstore::PersistentStoreCoordinator::create(module.managedObjectModel());
    ASSERT_TRUE(coordinator->addPersistentStore(objectstore::StoreType::inMemory, std::nullopt, objectstore::StoreOptions::defaultOptions()).ok());
    auto context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(true));

    auto state = context->insertNewObject<QNDuplicateMonitorState>();
    const std::vector<FileUrl> urls = {FileUrl("/watched", true)};
    ASSERT_TRUE(setTransformableValue(*state, "urlsToMonitor", urls).ok());
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(transformableValue(*state, "urlsToMonitor").as<std::vector<FileUrl>>(), urls);
    // Setting reports failure in two cases: an attribute that does not take such a list, and a
    // value that the attribute's transformer cannot convert.
    EXPECT_FALSE(setTransformableValue(*state, "hadScanLocations", urls).ok());
    EXPECT_FALSE(setTransformableValue(*state, "urlsToMonitor", std::string("text")).ok());

    // Selection configurations are admitted by name; other classes are not, and read as absent.
    auto group = context->insertNewObject<QNEquivalence>();
    const archive::CodablePtr stranger = location("/a");
    // The write succeeds because the class is not checked at this point. Only the read applies the
    // allow list, so a successful set does not promise that the value can be read back.
    ASSERT_TRUE(setTransformableValue(*group, "currentSelectionConfiguration", stranger).ok());
    EXPECT_TRUE(transformableValue(*group, "currentSelectionConfiguration").isNone());
    // An empty value clears the attribute to a stored null instead of archiving an empty object.
    ASSERT_TRUE(setTransformableValue(*group, "currentSelectionConfiguration", kv::AnyValue()).ok());
    EXPECT_TRUE(objectstore::isNull(group->value("currentSelectionConfiguration")));

    auto selection = kv::ValueTransformer::valueTransformerForName(kSelectionConfigurationTransformerName);
    // The cast gives access to the allow list, and it also proves that the registered name leads
    // to the checking kind of transformer.
    auto secure = std::dynamic_pointer_cast<const SecureUnarchiveFromDataTransformer>(selection);
    ASSERT_TRUE(secure);
    EXPECT_EQ(secure->allowedTopLevelClasses().count(kSelectionConfigurationClassName), 1u);
    // The array wrapper is a top-level class of its own and has to be listed beside the class of
    // its elements.
    EXPECT_EQ(secure->allowedTopLevelClasses().count(ArchivedArray::kArchiveClassName), 1u);
}
