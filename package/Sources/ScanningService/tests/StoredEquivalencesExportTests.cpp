/*
 * Exports equivalence groups built in a temporary results store and checks the resulting JSON. The
 * fixture opens the store, registers the node coder and sets one scan location; its helpers then
 * insert groups and copies that the tests pass to the export functions. Copies without a node are
 * the main edge case, both beside ordinary copies and as the sole content of a group.
 */
#include <gtest/gtest.h>

#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileModel/tests/NodeTestSupport.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreNodeCoder.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"
#include "ScanningService/Sources/Export/StoredEquivalencesExport.h"

using namespace resultsstoretest;

namespace {

class StoredEquivalencesExportTests : public ::testing::Test {
protected:
    void SetUp() override {
        registerResultsStoreNodeCoder();
        ResultsStoreContext(*store_.context).setScanLocations({scanLocation_});
    }

    std::shared_ptr<QNEquivalence> group(EquivalenceKind kind) {
        auto equivalence = store_.context->insertNewObject<QNEquivalence>();
        setEquivalenceKind(*equivalence, kind);
        return equivalence;
    }
    // A copy at `name` below the scan location; without a name, a copy whose node is missing.
    std::shared_ptr<QNDuplicate> addCopy(const std::shared_ptr<QNEquivalence>& equivalence, std::int64_t identifier,
                                         std::optional<std::string> name) {
        auto copy = store_.context->insertNewObject<QNDuplicate>();
        copy->setIdentifier(identifier);
        copy->setEquivalence(equivalence);
        // Without a name setNode() is never called, so the copy belongs to the group but has no
        // node to take a path from.
        if (name) {
            filemodeltest::NodeFixture fixture;
            fixture.scanLocation = scanLocation_;
            fixture.scanPath = scanLocation_->abbreviatedPath();
            fixture.relative = {"Music", *name};
            EXPECT_TRUE(copy->setNode(std::make_shared<QNFileNode>(filemodeltest::nodeParts(fixture))).ok());
        }
        return copy;
    }

    // Declared before store_, whose initializer calls file_.open(); members are built in
    // declaration order, so swapping the two would use an unbuilt file_.
    StoreFile file_;
    StoreFile::Opened store_ = file_.open();
    const ScanLocationPtr scanLocation_ = location("/Volumes/Data");
};

}  // namespace

TEST_F(StoredEquivalencesExportTests, NoGroupsExportAnEmptyList) {
    auto json = exportJSON({});
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(json->dump(), R"({"equivalences":[]})");
}

TEST_F(StoredEquivalencesExportTests, CopiesCarryTheCurrentSelectionAndCopiesWithoutNodesAreLeftOut) {
    auto songs = group(EquivalenceKind::exactAudioHash);
    addCopy(songs, 1, "b.mp3");
    addCopy(songs, 2, "a.mp3");
    addCopy(songs, 3, std::nullopt);
    // Only identifier 1, the copy "b.mp3", is in the selected set, so it alone is expected to
    // export "autoselect" as true.
    songs->setCurrentSelectionConfiguration(
        std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, 2, SelectionConfiguration::IdentifierSet{1}));
    setDifferencesInfo(*songs, EquivalenceDifferencesInfo(EquivalenceDifferenceSet{EquivalenceDifference::name}));
    auto empty = group(EquivalenceKind::directory);
    addCopy(empty, 1, std::nullopt);

    const auto record = exportedEquivalence(*songs);
    EXPECT_EQ(record.equivalenceKind, EquivalenceKind::exactAudioHash);
    // Three copies were added, but the one with identifier 3 has no node, which leaves two.
    EXPECT_EQ(record.duplicates.size(), 2u);

    auto json = exportJSON({songs, empty});
    ASSERT_TRUE(json.ok());
    const auto groups = (*json)["equivalences"];
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups.at(0)["type"].stringValue(), "exact audio hash");
    EXPECT_EQ(groups.at(0)["differences"].dump(), R"(["Name"])");
    const auto copies = groups.at(0)["duplicates"];
    ASSERT_EQ(copies.size(), 2u);
    // "a.mp3" comes first although it was added second, so the expected order is not that of
    // insertion. The path is relative to the scan location, which is exported in a field of its
    // own.
    EXPECT_EQ(copies.at(0)["path"].stringValue(), "Music/a.mp3");
    EXPECT_EQ(copies.at(0)["scanLocation"].stringValue(), "/Volumes/Data");  // not a folder on this disk
    EXPECT_EQ(copies.at(0)["autoselect"].boolValue(), false);
    EXPECT_EQ(copies.at(1)["autoselect"].boolValue(), true);
    EXPECT_EQ(groups.at(1)["type"].stringValue(), "directory");
    // A group whose only copy has no node still appears in the export, with an empty list of
    // duplicates.
    EXPECT_EQ(groups.at(1)["duplicates"].size(), 0u);
}
