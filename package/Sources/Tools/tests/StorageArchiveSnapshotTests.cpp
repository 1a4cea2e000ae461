/*
 * Checks that a snapshot of a storage archives to exactly the same bytes as the storage itself,
 * and that it keeps the values of the moment it was taken. The first test runs over a table of
 * storages that differ in how their values enter the archive; the second changes a storage after
 * its snapshot and compares both archives.
 */
#include "Tools/Sources/StorageArchiveSnapshot.h"

#include <gtest/gtest.h>

#include <functional>

#include "StorageFixtures.h"
#include "platform/archive/Archive.h"

using namespace storagetest;
using kv::AnyValue;

namespace {

struct SnapshotCase {
    const char* name;
    // A function and not a finished storage, so each call gives a fresh one and its checks run
    // inside the calling test.
    std::function<std::shared_ptr<BaseStorage>()> make;
};

// Storages whose values take each way into an archive: plain values, a nil, a value through a
// transformer, a substorage as an object, and a substorage as JSON.
const std::vector<SnapshotCase>& snapshotCases() {
    static const std::vector<SnapshotCase> cases{
        {"plain values as made", [] { return std::shared_ptr<BaseStorage>(Rules::make()); }},
        {"defaults and a nil",
         [] {
             // EXPECT and not ASSERT, because a fatal assertion returns without a value and so
             // cannot stand in a function that returns one.
             auto rules = Rules::buildStorageOfDefaultValues();
             EXPECT_TRUE(rules->setValueForKey("title", AnyValue()).ok());
             EXPECT_TRUE(rules->setValueForKey("limit", 42).ok());
             return std::shared_ptr<BaseStorage>(rules);
         }},
        {"a transformer and a substorage",
         [] {
             auto preferences = Preferences::buildStorageOfDefaultValues();
             EXPECT_TRUE(preferences->setValueForKey("windowSize", QSizeF(1024, 768)).ok());
             EXPECT_TRUE(preferences->setValueForKey("note", std::string("kept")).ok());
             return std::shared_ptr<BaseStorage>(preferences);
         }},
        {"a substorage as JSON",
         [] {
             // A root is made without preferences, so they must be set here for the JSON route to
             // have anything to carry.
             auto root = Root::make();
             EXPECT_TRUE(root->setValueForKey("preferences", Preferences::buildStorageOfDefaultValues()).ok());
             return std::shared_ptr<BaseStorage>(root);
         }},
    };
    return cases;
}

TEST(StorageArchiveSnapshotTests, ASnapshotArchivesTheBytesItsStorageArchives) {
    for (const auto& testCase : snapshotCases()) {
        SCOPED_TRACE(testCase.name);
        const auto storage = testCase.make();
        const auto expected = archive::archive(storage);
        ASSERT_TRUE(expected.ok()) << describe(expected.error());
        const auto snapshot = StorageArchiveSnapshot::of(*storage);
        ASSERT_TRUE(snapshot.ok()) << describe(snapshot.error());
        EXPECT_EQ((*snapshot)->archiveClassName(), storage->archiveClassName());
        // Archiving twice shows that the first pass neither uses up the snapshot nor changes it.
        for (int time = 0; time < 2; ++time) {
            const auto archived = archive::archive(*snapshot);
            ASSERT_TRUE(archived.ok()) << describe(archived.error());
            EXPECT_EQ(*archived, *expected) << "archived " << time + 1 << " times";
        }
    }
}

TEST(StorageArchiveSnapshotTests, ASnapshotKeepsTheValuesOfWhenItWasTaken) {
    auto rules = Rules::buildStorageOfDefaultValues();
    const auto before = archive::archive(rules);
    ASSERT_TRUE(before.ok());
    const auto snapshot = StorageArchiveSnapshot::of(*rules);
    ASSERT_TRUE(snapshot.ok());
    // The default limit is 10, so this is a real change, made after the snapshot was taken.
    ASSERT_TRUE(rules->setValueForKey("limit", 7).ok());
    const auto after = archive::archive(rules);
    ASSERT_TRUE(after.ok());
    // Guards the test itself: if the new limit did not alter the bytes, the comparison at the end
    // would prove nothing.
    ASSERT_NE(*after, *before);
    const auto archived = archive::archive(*snapshot);
    ASSERT_TRUE(archived.ok());
    EXPECT_EQ(*archived, *before);
}

}  // namespace
