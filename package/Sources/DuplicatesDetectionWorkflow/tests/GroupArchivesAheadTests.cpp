/*
 * Compares two ways of filling a results store from one scan result. The first store is filled
 * group by group in a single context and saved once, the second by the regular write; both are
 * then reopened and their values read into maps. A third store, never saved, gives access to the
 * archives made ahead, which are taken group by group and held against the first store's values.
 * The first store is thus the reference for both comparisons.
 */
#include <gtest/gtest.h>

#include <map>

#include "DuplicatesDetectionWorkflow/Sources/Results/GroupArchivesAhead.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"

using namespace detectiontest;

namespace {

// Each stored value of a store's copies (by identifier) and groups (by unique identifier).
struct StoredValues {
    std::map<std::int64_t, objectstore::Value> nodes;
    // The inner map goes from attribute key to value.
    std::map<std::int64_t, std::map<std::string, objectstore::Value>> configurations;
};

// The initial configuration is compared between the two written stores only; the check of the
// archives themselves covers the available and the current one.
const std::vector<std::string> kConfigurationKeys = {QNEquivalence::kAvailableSelectionConfigurationsKey,
                                                     QNEquivalence::kCurrentSelectionConfigurationKey,
                                                     QNEquivalence::kInitialSelectionConfigurationKey};

StoredValues storedValuesAt(const std::filesystem::path& url) {
    StoredValues values;
    auto coordinator = openResultsStore(url);
    if (!coordinator) {
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded and the values so far are returned, here none.
        ADD_FAILURE() << coordinator.error().description();
        return values;
    }
    auto context = objectstore::ManagedObjectContext::create(*coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
    auto copies = context->fetch<QNDuplicate>(objectstore::FetchRequest{});
    auto groups = context->fetch<QNEquivalence>(objectstore::FetchRequest{});
    EXPECT_TRUE(copies.ok() && groups.ok());
    if (!copies.ok() || !groups.ok()) return values;
    // The stored value is taken as it is, without unarchiving, so archives that differ in their
    // bytes count as different.
    for (const auto& copy : *copies) values.nodes[copy->identifier()] = copy->valueReference(QNDuplicate::kNodeDataKey);
    for (const auto& group : *groups) {
        for (const auto& key : kConfigurationKeys) values.configurations[group->uniqueIdentifier()][key] = group->valueReference(key);
    }
    return values;
}

// Groups of two to four copies, enough of them for several chunks.
std::vector<std::vector<std::string>> manyGroups() {
    std::vector<std::vector<std::string>> groups;
    for (int g = 0; g < 300; ++g) {
        std::vector<std::string> names;
        // Group 0 gets 2 copies, group 1 gets 3, group 2 gets 4, then it starts over: 300 groups
        // make 100 × (2 + 3 + 4) = 900 copies, each with its own name.
        for (int c = 0; c < 2 + g % 3; ++c) names.push_back("g" + std::to_string(g) + " copy " + std::to_string(c) + ".mp3");
        groups.push_back(std::move(names));
    }
    return groups;
}

}  // namespace

// Writing archives each group's values on pool workers ahead of the writer; the store must hold the
// bytes that archiving them while inserting gives, value for value.
TEST(GroupArchivesAheadTests, AStoreWrittenWithArchivesMadeAheadHoldsWhatArchivingOnInsertionGives) {
    SpecFolder folder;
    const auto request = requestWith(folder.locator->extendedPreferences());
    const auto result = scanResultOf(manyGroups(), request);
    const auto sequentialURL = folder.folder.path() / "sequential.db";
    {
        auto fresh = openFreshResultsStore(sequentialURL);
        ASSERT_TRUE(fresh.ok()) << fresh.error().description();
        auto writer = objectstore::ManagedObjectContext::create(*fresh, std::make_shared<objectstore::ManualContextQueue>(false));
        ResultsStoreContext(*writer).setScanLocations({testScanLocation()});
        // No archives are passed in, so each group's values are archived as it is inserted.
        for (const auto& detected : result.detectionResults) ASSERT_TRUE(detected.buildModelOfDetectionResult(*writer).ok());
        ASSERT_TRUE(writer->save().ok());
        (*fresh)->removePersistentStore();
    }
    const auto spec = folder.spec();
    auto written = writeNow(*spec, request, result);
    ASSERT_TRUE(written.ok()) << written.error().description();
    // The result still holds the new store's coordinator; it is let go before the file is opened
    // again for reading.
    written->coordinator.reset();

    const auto sequential = storedValuesAt(sequentialURL);
    const auto ahead = storedValuesAt(spec->urlOfStateDB());
    // Guards the comparisons below: a store that could not be read gives empty maps, and two empty
    // maps would be equal. Copies sharing an identifier would also show here, as they fall
    // together in the map.
    EXPECT_EQ(static_cast<std::int64_t>(sequential.nodes.size()), result.scannedNodesCount);
    EXPECT_EQ(sequential.configurations.size(), result.detectionResults.size());
    EXPECT_TRUE(sequential.nodes == ahead.nodes);
    EXPECT_TRUE(sequential.configurations == ahead.configurations);

    // The archives made ahead are those bytes themselves, none left to be made on insertion.
    auto fresh = openFreshResultsStore(folder.folder.path() / "unsaved.db");
    ASSERT_TRUE(fresh.ok()) << fresh.error().description();
    auto writer = objectstore::ManagedObjectContext::create(*fresh, std::make_shared<objectstore::ManualContextQueue>(false));
    // Set before archiving, as it was before inserting into the first store, so both start from
    // the same scan locations.
    ResultsStoreContext(*writer).setScanLocations({testScanLocation()});
    auto archives = archiveGroupsAhead(*writer, result);
    ASSERT_NE(archives, nullptr);
    for (std::size_t index = 0; index < result.detectionResults.size(); ++index) {
        const auto& detected = result.detectionResults[index];
        const auto archived = archives->take(index);
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(archived.nodes.size(), detected.equivalence.duplicates.size());
        for (std::size_t copy = 0; copy < archived.nodes.size(); ++copy) {
            const auto identifier = detected.equivalence.duplicates[copy].identifier;
            ASSERT_TRUE(archived.nodes[copy]) << identifier;
            EXPECT_TRUE(objectstore::Value(*archived.nodes[copy]) == sequential.nodes.at(identifier)) << identifier;
        }
        // A group is stored under the identifier of its first copy, which is how it is found
        // again; at() throws if no such group was stored.
        const auto& stored = sequential.configurations.at(detected.equivalence.duplicates.front().identifier);
        ASSERT_TRUE(archived.availableSelectionConfigurations && archived.currentSelectionConfiguration) << index;
        EXPECT_TRUE(objectstore::Value(*archived.availableSelectionConfigurations) ==
                    stored.at(QNEquivalence::kAvailableSelectionConfigurationsKey));
        EXPECT_TRUE(objectstore::Value(*archived.currentSelectionConfiguration) ==
                    stored.at(QNEquivalence::kCurrentSelectionConfigurationKey));
    }
}
