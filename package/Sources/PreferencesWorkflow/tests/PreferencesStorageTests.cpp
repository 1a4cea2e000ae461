/*
 * Checks how the preferences storage fills its properties from a data source and a document of
 * defaults, and how it writes them back. The tests share a fixture with an in-memory settings
 * store, a data source over it and a storage that has not been restored yet. A typical test plants
 * values as JSON, restores the storage, then looks both at the properties and at the keys left in
 * the settings store. The order of precedence under test is stored value, then document, then
 * built-in table.
 */
#include "PreferencesWorkflow/Sources/Storage/PreferencesStorage.h"

#include <gtest/gtest.h>

#include "PreferencesWorkflow/Sources/Storage/PropertyListBridge.h"

using quorin::PreferencesStorage;
using quorin::UserDefaultsPreferencesDataSource;
using quorin::Value;

namespace {

const PreferencesStorage::KeyTransformer kIdentity = [](const std::string& name) { return name; };

struct StorageFixture : ::testing::Test {
    // Declared ahead of dataSource, whose initialiser takes it; a test can therefore look at the
    // raw keys behind the data source.
    std::shared_ptr<quorin::defaults::UserDefaults> defaults = quorin::defaults::UserDefaults::inMemory();
    UserDefaultsPreferencesDataSource dataSource{defaults};
    std::shared_ptr<PreferencesStorage> storage = PreferencesStorage::make();

    // The text is JSON, so "false" stores a boolean and "[1]" an array. The qualified key is the
    // one the data source reads, so tests pass the bare property name. A failed ASSERT leaves this
    // helper only, and the calling test goes on.
    void store(const std::string& key, const char* json) {
        ASSERT_TRUE(defaults->set(UserDefaultsPreferencesDataSource::qualifiedKey(key), *quorin::propertyValueFromJSON(*Value::parse(json))).ok());
    }
};

}  // namespace

TEST_F(StorageFixture, EmptySourcesGiveTheTableDefaults) {
    // An empty document and an empty settings store leave the built-in table as the one source of
    // values.
    storage->restoreAllValues(dataSource, Value::object(), kIdentity);
    EXPECT_FALSE(storage->developerMode());
    EXPECT_TRUE(storage->analyticsSendingEnabled());
    EXPECT_FALSE(storage->loggingEventsEnabled());
    EXPECT_EQ(storage->mixedPreferences()->duplicatesMonitorNodeLimit(), 100000);
    // The storage holds its own objects: editing them leaves the shared defaults alone.
    EXPECT_NE(storage->mixedPreferences(), quorin::MixedPreferences::defaultRules());
    // Editing the object does not reach the settings store by itself; that takes a storeValue
    // call, which is why the key list below is still empty.
    storage->mixedPreferences()->set_soundsEnabled(false);
    EXPECT_TRUE(quorin::MixedPreferences::defaultRules()->soundsEnabled());
    EXPECT_TRUE(defaults->keys().empty());
}

TEST_F(StorageFixture, StoredValueWinsOverTheDocumentWhichWinsOverTheTable) {
    const auto document = *Value::parse(R"({"preference values": {"developerMode": true, "loggingEventsEnabled": true,
                                            "mixedPreferences": {"statusItemIcon": 2}}})");
    store("developerMode", "false");
    store("mixedPreferences", R"({"statusItemIcon": "two"})");  // unreadable member: its default, not the document's
    store("scanRules", "[1]");                                 // no object: the document, then the table
    storage->restoreAllValues(dataSource, document, kIdentity);
    // The stored false beats the document's true, while loggingEventsEnabled, which is not stored,
    // takes the document's true.
    EXPECT_FALSE(storage->developerMode());
    EXPECT_TRUE(storage->loggingEventsEnabled());
    // This is 0 and not the document's 2: a stored object replaces the document's object as a
    // whole, so its unreadable member falls back to that member's own default.
    EXPECT_EQ(storage->mixedPreferences()->statusItemIcon(), 0);
    EXPECT_EQ(storage->scanRules()->rawImageMatchThreshold(), quorin::ScanRules::defaultRules()->rawImageMatchThreshold());
    // Restoring wrote nothing back.
    EXPECT_EQ(defaults->keys().size(), 3u);
    // A stored false comes back as a value and not as none, which keeps "switched off" distinct
    // from "never stored".
    EXPECT_EQ(dataSource.restoreValue("developerMode", *storage), Value(false));
}

TEST_F(StorageFixture, ChangedValueIsStoredAsItsJSONUnderTheQualifiedKey) {
    storage->restoreAllValues(dataSource, Value::object(), kIdentity);
    const auto* metainfo = storage->propertyMetaInfo("mixedPreferences");
    storage->mixedPreferences()->set_soundsEnabled(false);
    ASSERT_TRUE(storage->storeValue(storage->valueForKey("mixedPreferences"), *metainfo, dataSource).ok());
    // The key is spelled out instead of built with qualifiedKey, so a change of the prefix, which
    // would cut users off from their saved settings, fails here.
    auto stored = defaults->object("preferences-workflow-module.mixedPreferences");
    ASSERT_TRUE(stored);
    EXPECT_EQ(quorin::jsonFromPropertyValue(*stored).value()["soundsEnabled"], Value(false));
    // A plain boolean is stored as a boolean, readable without going through the JSON bridge.
    ASSERT_TRUE(storage->storeValue(true, *storage->propertyMetaInfo("developerMode"), dataSource).ok());
    EXPECT_EQ(defaults->value<bool>("preferences-workflow-module.developerMode"), true);
}

TEST_F(StorageFixture, RestoringDefaultsLeavesTheSourceWithoutTheSevenKeys) {
    // "true" does not fit the properties that hold objects, so the check also covers removal of
    // keys whose stored value has the wrong type.
    for (const auto& metainfo : PreferencesStorage::metainfos()) store(metainfo.name(), "true");
    const auto document = *Value::parse(R"({"preference values": {"analyticsSendingEnabled": false}})");
    storage->restoreDefaultPropertyValues(dataSource, document);
    EXPECT_TRUE(defaults->keys().empty());
    // The document's false wins over the table's true, while developerMode, absent from the
    // document, ends at the table's false although true was stored.
    EXPECT_FALSE(storage->analyticsSendingEnabled());
    EXPECT_FALSE(storage->developerMode());
}

TEST_F(StorageFixture, KeyPrefixVariantAsksForPrefixedKeys) {
    // The two keys hold opposite values, so a true result shows that the prefixed key was the one
    // read.
    quorin::DictionaryPreferencesDataSource dictionary({{"old.developerMode", Value(true)}, {"developerMode", Value(false)}});
    storage->restoreAllValues(dictionary, Value::object(), std::string("old."));
    EXPECT_TRUE(storage->developerMode());
}

// Values the settings store never makes (a hand-edited or damaged file): each is an error, and the
// property keeps its default instead of a value made up for it.
TEST_F(StorageFixture, AStoredValueOfAnUnexpectedShapeLeavesItsPropertyAtItsDefault) {
    const struct {
        const char* name;
        // The JSON library takes a braced list of pairs that begin with a string as an object, so
        // {{"$text", "z"}} stands for {"$text": "z"}.
        nlohmann::ordered_json tagged;
    } cases[] = {
        {"malformed text bytes", {{"$text", "z"}}},
        {"text bytes that are no hex", {{"$text", "zz"}}},
        {"malformed text bytes inside a dictionary", {{"$dict", {{"statusItemIcon", {{"$text", "z"}}}}}}},
        {"malformed text bytes inside an array", nlohmann::ordered_json::array({1, {{"$text", "abc"}}})},
        {"data", {{"$data", "00ff"}}},
        {"a date", {{"$date", 0}}},
        {"an unknown tag", {{"$other", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = quorin::defaults::PropertyValue::fromTagged(c.tagged);
        EXPECT_FALSE(quorin::jsonFromPropertyValue(value).ok());
        // The same bad value goes under an object property and a boolean one, overwriting the
        // previous case's, because the two are restored differently.
        ASSERT_TRUE(defaults->set(UserDefaultsPreferencesDataSource::qualifiedKey("mixedPreferences"), value).ok());
        ASSERT_TRUE(defaults->set(UserDefaultsPreferencesDataSource::qualifiedKey("developerMode"), value).ok());
        // A new storage per case keeps a value restored in an earlier round from hiding a failure
        // in this one.
        auto restored = PreferencesStorage::make();
        restored->restoreAllValues(dataSource, Value::object(), kIdentity);
        EXPECT_FALSE(restored->developerMode());
        EXPECT_EQ(restored->mixedPreferences()->statusItemIcon(), quorin::MixedPreferences::defaultRules()->statusItemIcon());
        // The conversion error reaches callers as none, the same answer as for a key that is not
        // there.
        EXPECT_TRUE(dataSource.restoreValue("developerMode", *restored).isNone());
    }
    // Well-formed text bytes still read back byte for byte.
    const std::string latin1 = "caf\xe9";
    // The lone byte e9 is not valid UTF-8, so this text would be damaged by any step that repaired
    // or re-encoded it.
    EXPECT_EQ(quorin::jsonFromPropertyValue(quorin::defaults::PropertyValue::from(latin1)).value().stringValue(), latin1);
}
