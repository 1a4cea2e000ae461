/*
 * Checks the ten equivalence kinds against a hand-written table, and how the kind of a stored
 * duplicate or equivalence is worked out. A stored string decides first; without one the class of
 * an archived legacy info does; and when neither names a kind, the answer is exactHash. Each store
 * test starts with makeStore, which registers the archive classes and creates the two objects. The
 * tests then set the string and the legacy attribute separately to see which one wins.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/CoreData/TransformableAttributes.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/Equivalence/QNEquivalenceInfo.h"
#include "platform/archive/Encoder.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/ManualContextQueue.h"

using namespace quorin;

namespace {

struct KindRow {
    EquivalenceKind kind;
    const char* rawValue;
    // A second vocabulary with its own lookup: exactSize, for instance, has the raw value
    // "exactSize" but the old type "size".
    const char* oldType;
    // The rows fill these four by position, so swapping two of them still compiles and quietly
    // changes what the table expects.
    bool similar, publicate, accumulatable, hardLinks;
    const char* legacyClass;  // nullptr: none
};

// The order of the rows is checked too: row i is compared with allValues()[i], so a new kind has
// to be added at the same place in both.
const KindRow kRows[] = {
    {EquivalenceKind::exactHash, "exactHash", "exact hash", false, true, true, true, "QNExactHashEquivalenceInfo"},
    {EquivalenceKind::exactAudioHash, "exactAudioHash", "exact audio hash", false, true, true, true, "QNExactAudioHashEquivalenceInfo"},
    {EquivalenceKind::exactApp, "exactApp", "application-exact", false, true, true, false, "QNExactApplicationEquivalenceInfo"},
    {EquivalenceKind::similarImage, "similarImage", "perceptual-image", true, true, false, false, "QNPerceptualImageEquivalenceInfo"},
    {EquivalenceKind::similarAudio, "similarAudio", "audio-metadata", true, true, false, false, "QNMetadataAudioEquivalenceInfo"},
    {EquivalenceKind::similarApp, "similarApp", "application-similar", true, true, false, false, "QNSimilarApplicationEquivalenceInfo"},
    {EquivalenceKind::exactSize, "exactSize", "size", false, false, false, false, nullptr},
    {EquivalenceKind::exactAudioSize, "exactAudioSize", "audio content size", false, false, false, false, nullptr},
    {EquivalenceKind::symlinkTargetPath, "symlinkTargetPath", "symlink target path", false, false, false, false, "QNSymlinkTargetPathEquivalenceInfo"},
    {EquivalenceKind::directory, "directory", "directory", false, true, false, false, "QNDirectoryEquivalenceInfo"},
};

// An archived object of the given class with no keys, as earlier versions wrote the infos.
class EmptyArchivedObject final : public archive::Codable {
public:
    // With no keys written, the class name is the one thing a reader can tell the kind from.
    explicit EmptyArchivedObject(std::string className) : className_(std::move(className)) {}
    std::string archiveClassName() const override { return className_; }
    Result<void> encode(archive::Encoder&) const override { return {}; }

private:
    std::string className_;
};

struct Store {
    std::shared_ptr<objectstore::ManagedObjectContext> context;
    std::shared_ptr<QNDuplicate> duplicate;
    std::shared_ptr<QNEquivalence> equivalence;
};

Store makeStore() {
    registerEquivalenceInfoArchiveClasses();
    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    // An ASSERT would not compile here, since it returns without a value and this function returns
    // a Store.
    EXPECT_TRUE(coordinator->addPersistentStore(objectstore::StoreType::inMemory, std::nullopt,
                                                objectstore::StoreOptions::defaultOptions()).ok());
    Store store;
    store.context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(true));
    store.duplicate = store.context->insertNewObject<QNDuplicate>();
    store.equivalence = store.context->insertNewObject<QNEquivalence>();
    return store;
}

// A failing ASSERT leaves just this helper; the failure is recorded and the calling test carries
// on.
void storeLegacyInfo(objectstore::ManagedObject& object, const std::string& className) {
    const archive::CodablePtr info = std::make_shared<EmptyArchivedObject>(className);
    ASSERT_TRUE(setTransformableValue(object, "privateEquivalenceInfo", info).ok());
}

}  // namespace

TEST(EquivalenceKindTests, TableOfKindsInOrder) {
    // Stops the test when the counts differ, so that the loop does not index past the end of
    // allValues().
    ASSERT_EQ(EquivalenceKind::allValues().size(), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const auto& row = kRows[i];
        SCOPED_TRACE(row.rawValue);
        const EquivalenceKind kind = EquivalenceKind::allValues()[i];
        EXPECT_EQ(kind, row.kind);
        EXPECT_EQ(kind.rawValue(), row.rawValue);
        EXPECT_EQ(kind.oldType(), row.oldType);
        EXPECT_EQ(kind.isSimilar(), row.similar);
        EXPECT_EQ(kind.shouldPublicateCandidates(), row.publicate);
        EXPECT_EQ(kind.duplicatesHaveAccumulatableSize(), row.accumulatable);
        EXPECT_EQ(kind.allowsReplacementWithHardLinks(), row.hardLinks);
        EXPECT_EQ(EquivalenceKind::fromRawValue(row.rawValue), row.kind);
        EXPECT_EQ(EquivalenceKind::fromOldType(row.oldType), row.kind);
        // The null pointer is tested before a string is made from it, since building a std::string
        // from null is undefined. The two size kinds are the rows that expect no class name.
        EXPECT_EQ(QNEquivalenceInfo::legacyClassName(kind), row.legacyClass ? std::optional<std::string>(row.legacyClass) : std::nullopt);
    }
}

TEST(EquivalenceKindTests, OtherTextsNameNoKind) {
    EXPECT_FALSE(EquivalenceKind::fromRawValue("ExactHash"));
    // The two vocabularies must not be mixed: "exact hash" is an old type and no raw value, and
    // "exactHash" is a raw value and no old type. Both lookups also mind upper and lower case.
    EXPECT_FALSE(EquivalenceKind::fromRawValue("exact hash"));
    EXPECT_FALSE(EquivalenceKind::fromRawValue(""));
    EXPECT_FALSE(EquivalenceKind::fromOldType("exactHash"));
    EXPECT_FALSE(EquivalenceKind::fromOldType("Size"));
}

TEST(EquivalenceKindTests, StoredStringWinsAndUnknownStringsReadAsExactHash) {
    auto store = makeStore();
    // Both entities go through the same functions for a plain ManagedObject; the casts give the
    // two pointers the one type the list needs.
    for (objectstore::ManagedObject* object : {static_cast<objectstore::ManagedObject*>(store.duplicate.get()),
                                                static_cast<objectstore::ManagedObject*>(store.equivalence.get())}) {
        SCOPED_TRACE(object->entity().name());
        EXPECT_EQ(equivalenceKind(*object), EquivalenceKind::exactHash) << "nothing stored";

        // The steps build on each other: the legacy info stays in place while strings are written
        // over it, which shows what outranks what.
        storeLegacyInfo(*object, "QNPerceptualImageEquivalenceInfo");
        EXPECT_EQ(equivalenceKind(*object), EquivalenceKind::similarImage) << "the legacy info's kind";

        object->setValue("privateEquivalenceKind", std::string("similarAudio"));
        EXPECT_EQ(equivalenceKind(*object), EquivalenceKind::similarAudio);

        // An unknown string does not fall back to the legacy info, which still says similarImage
        // at this point. "audio-metadata" is the old type of similarAudio and is not understood in
        // this attribute either.
        for (const char* unknown : {"SimilarAudio", "audio-metadata", ""}) {
            object->setValue("privateEquivalenceKind", std::string(unknown));
            EXPECT_EQ(equivalenceKind(*object), EquivalenceKind::exactHash) << unknown;
        }
    }
}

TEST(EquivalenceKindTests, WrittenKindReadsBackOverALegacyInfo) {
    auto store = makeStore();
    storeLegacyInfo(*store.duplicate, "QNExactHashEquivalenceInfo");
    // The kind differs from the legacy info's exactHash on purpose, so reading the wrong
    // attribute, or falling back to the default, would show.
    setEquivalenceKind(*store.duplicate, EquivalenceKind::directory);
    ASSERT_TRUE(store.context->save().ok());
    EXPECT_EQ(equivalenceKind(*store.duplicate), EquivalenceKind::directory);
    EXPECT_EQ(store.duplicate->get<std::string>("privateEquivalenceKind"), "directory");
    EXPECT_FALSE(transformableValue(*store.duplicate, "privateEquivalenceInfo").isNone()) << "the legacy value stays";
}

TEST(EquivalenceKindTests, EveryLegacyClassDecodesToItsKind) {
    auto store = makeStore();
    for (const auto& row : kRows) {
        if (!row.legacyClass) continue;
        SCOPED_TRACE(row.legacyClass);
        // One object serves for each row, as storing an info replaces the one before. This works
        // because no kind string is set, which would win over them.
        storeLegacyInfo(*store.equivalence, row.legacyClass);
        EXPECT_EQ(equivalenceKind(*store.equivalence), row.kind);
    }
}

TEST(EquivalenceKindTests, LegacyAttributeOfAnotherClassOrUndecodableReadsAsExactHash) {
    auto store = makeStore();
    storeLegacyInfo(*store.duplicate, "QNScanLocation");
    EXPECT_EQ(equivalenceKind(*store.duplicate), EquivalenceKind::exactHash);
    // Unlike the class before it, this one belongs to the infos by name but cannot be decoded;
    // both end in the same default, without an error reaching the caller.
    storeLegacyInfo(*store.duplicate, "QNEquivalenceInfo");  // the abstract base has no decoder
    EXPECT_EQ(equivalenceKind(*store.duplicate), EquivalenceKind::exactHash);
    // The bytes are set directly, past the archiving in storeLegacyInfo, so the attribute holds
    // something that is no archive.
    store.duplicate->setValue("privateEquivalenceInfo", objectstore::Bytes{0xff, 0x00, 0x13});
    EXPECT_EQ(equivalenceKind(*store.duplicate), EquivalenceKind::exactHash);
}
