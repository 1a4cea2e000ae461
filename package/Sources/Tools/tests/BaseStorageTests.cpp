/*
 * Covers the life of a storage whose listed properties are read and written by key: defaults,
 * change notices, copying, JSON, archiving, migration and restoring. Storages form a tree, Root
 * holding Preferences holding Rules, and a change in a child is announced again by its ancestors.
 * Input of the wrong kind leaves a property at its default and is logged. NoticeRecorder and
 * LogRecorder collect those two side channels; a NoticeRecorder hears storages in general, so it
 * is created after the setup whose notices a test does not want to count.
 */
#include "Tools/Sources/BaseStorage.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <algorithm>

#include "StorageFixtures.h"
#include "platform/archive/Archive.h"

using namespace storagetest;
using kv::AnyValue;

namespace {

// Records every change notice of the storages: "<class>.<key>=<value>".
class NoticeRecorder {
public:
    // The null sender means no particular storage is singled out, which lets one recorder hear a
    // child and its parents together. The callback captures this, so the recorder has to stay at
    // its address while subscribed.
    NoticeRecorder()
        : token_(kv::NotificationCenter::defaultCenter().addObserver(
              BaseStorage::Constants::propertyValuesChangedNotification, nullptr, [this](const kv::Notification& n) {
                  auto* storage = dynamic_cast<BaseStorage*>(n.sender);
                  ASSERT_NE(storage, nullptr);
                  ASSERT_EQ(n.userInfo.count("value"), 1u);
                  notices.push_back(storage->archiveClassName() + "." + n.info("key").description() + "=" +
                                    (storageIn(n.info("value")) ? "<storage>" : n.info("value").description()));
              })) {}
    std::vector<std::string> notices;

private:
    // Declared after notices on purpose of order: members are built top down and destroyed bottom
    // up, so the list exists before the observer is registered and outlives the token.
    kv::Subscription token_;
};

struct LogRecorder {
    LogRecorder() {
        // The sink is set through a static function and captures this, so the destructor has to
        // reset it; otherwise a later log line would reach a destroyed recorder.
        ObjectAcceptingMissingKeyPaths::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogRecorder() { ObjectAcceptingMissingKeyPaths::setLogSink(nullptr); }
    std::vector<std::string> lines;
};

archive::DecodeOptions decodeOptions() {
    // A static initialised by a lambda registers the three classes on the first call and skips
    // that on later ones, so a test can ask for options as often as it likes.
    static const bool registered = [] {
        Rules::registerArchiveClass();
        Preferences::registerArchiveClass();
        Root::registerArchiveClass();
        return true;
    }();
    (void)registered;
    archive::DecodeOptions options;
    options.allowedClasses = {"Test.Preferences", "Test.Root", "Test.Rules"};
    return options;
}

}  // namespace

TEST(BaseStorageTests, DefaultsAreDeepClonedFromTheSharedObjects) {
    auto preferences = Preferences::buildStorageOfDefaultValues();
    ASSERT_NE(preferences->rules, nullptr);
    EXPECT_NE(preferences->rules, Rules::sharedDefault());
    EXPECT_EQ(preferences->rules->limit, 10);
    // Writing 99 into the clone and still finding 10 in the shared object proves more than the
    // differing pointers do: the value itself is not shared either.
    ASSERT_TRUE(preferences->rules->setValueForKey("limit", 99).ok());
    EXPECT_EQ(Rules::sharedDefault()->limit, 10);
    EXPECT_FALSE(preferences->isRestored());
    EXPECT_EQ(preferences->windowSize, QSizeF(800, 600));
}

TEST(BaseStorageTests, OnlyRealChangesPostOneNoticeEach) {
    auto rules = Rules::buildStorageOfDefaultValues();
    NoticeRecorder recorder;
    // Four writes yield two notices. The first equals the current 10 and the last falls back to
    // the value already there, which leaves limit=11 and title=nil.
    ASSERT_TRUE(rules->setValueForKey("limit", 10).ok());  // equal: nothing
    ASSERT_TRUE(rules->setValueForKey("limit", 11).ok());
    ASSERT_TRUE(rules->setValueForKey("title", AnyValue()).ok());
    ASSERT_TRUE(rules->setValueForKey("enabled", AnyValue()).ok());  // none on a scalar: its default, no change
    EXPECT_EQ(recorder.notices, (std::vector<std::string>{"Test.Rules.limit=11", "Test.Rules.title=nil"}));
}

TEST(BaseStorageTests, ChangesBubbleUpToEveryAncestor) {
    auto root = Root::make();
    auto preferences = Preferences::buildStorageOfDefaultValues();
    // The tree is joined before the recorder starts, so attaching the preferences adds no notice
    // to the three expected below.
    ASSERT_TRUE(root->setValueForKey("preferences", preferences).ok());
    auto rules = preferences->rules;
    NoticeRecorder recorder;
    ASSERT_TRUE(rules->setValueForKey("limit", 3).ok());
    // One notice per level, each naming its own property. The parents hear the child before the
    // recorder does, so their notices nest inside the child's: the order is not part of the contract.
    std::sort(recorder.notices.begin(), recorder.notices.end());
    EXPECT_EQ(recorder.notices, (std::vector<std::string>{"Test.Preferences.rules=<storage>",
                                                          "Test.Root.preferences=<storage>", "Test.Rules.limit=3"}));
}

TEST(BaseStorageTests, AReplacedSubstorageIsUnsubscribed) {
    auto preferences = Preferences::buildStorageOfDefaultValues();
    auto oldRules = preferences->rules;
    auto newRules = Rules::buildStorageOfDefaultValues();
    ASSERT_TRUE(preferences->setValueForKey("rules", newRules).ok());
    NoticeRecorder recorder;
    // The detached rules still announce their own change, but no "rules" notice of the preferences
    // follows it. The new rules produce two, their own and the parent's, which makes three in
    // total.
    ASSERT_TRUE(oldRules->setValueForKey("limit", 1).ok());
    ASSERT_TRUE(newRules->setValueForKey("limit", 2).ok());
    std::sort(recorder.notices.begin(), recorder.notices.end());
    EXPECT_EQ(recorder.notices,
              (std::vector<std::string>{"Test.Preferences.rules=<storage>", "Test.Rules.limit=1", "Test.Rules.limit=2"}));
    recorder.notices.clear();
    // Clearing the property is itself a change, announced as rules=nil. After that the preferences
    // no longer follow newRules, so limit=5 stands alone.
    ASSERT_TRUE(preferences->setValueForKey("rules", AnyValue()).ok());
    ASSERT_TRUE(newRules->setValueForKey("limit", 5).ok());
    EXPECT_EQ(recorder.notices, (std::vector<std::string>{"Test.Preferences.rules=nil", "Test.Rules.limit=5"}));
}

TEST(BaseStorageTests, CopiesShareTheirObjects) {
    auto preferences = Preferences::buildStorageOfDefaultValues();
    auto copy = std::dynamic_pointer_cast<Preferences>(preferences->copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, preferences);
    // A plain copy is a new storage pointing at the same rules object, so one write to those rules
    // is announced by the original and by the copy.
    EXPECT_EQ(copy->rules, preferences->rules);
    NoticeRecorder recorder;
    ASSERT_TRUE(preferences->rules->setValueForKey("limit", 4).ok());
    EXPECT_EQ(recorder.notices.size(), 3u);  // the rules and both parents

    auto deep = std::dynamic_pointer_cast<Preferences>(preferences->deepCopy());
    EXPECT_NE(deep->rules, preferences->rules);
    // The deep copy is taken after the write, so it carries the 4 over into a rules object of its
    // own.
    EXPECT_EQ(deep->rules->limit, 4);
}

TEST(BaseStorageTests, JsonExportLeavesNoneOutAndImportGivesDefaults) {
    // The window size is exported as text, "{800, 600}". Fixing the default locale keeps the
    // expected string independent of the number format set on the machine.
    QLocale::setDefault(QLocale::c());
    auto preferences = Preferences::buildStorageOfDefaultValues();
    ASSERT_TRUE(preferences->setValueForKey("launches", 7).ok());
    auto json = preferences->exportJSON();
    ASSERT_TRUE(json.ok());
    // In list order; "note" is none and left out; the substorage is its own object.
    EXPECT_EQ(json->dump(), R"({"developerMode":false,"rules":{"enabled":true,"limit":10,"title":"untitled"},)"
                            R"("windowSize":"{800, 600}","launches":7})");

    // The unknown member is passed over without failing the import, and the members left out take
    // their defaults. The nested rules follow the same rule: limit is read as 2 while title is
    // filled in.
    auto imported = Preferences::fromJSON(*Value::parse(R"({"launches":3,"unknown":1,"rules":{"limit":2}})"));
    ASSERT_TRUE(imported.ok());
    auto& p = **imported;
    EXPECT_TRUE(p.isRestored());
    EXPECT_EQ(p.launches, 3);
    EXPECT_EQ(p.developerMode, false);
    EXPECT_EQ(p.windowSize, QSizeF(800, 600));
    EXPECT_FALSE(p.note.has_value());
    ASSERT_NE(p.rules, nullptr);
    EXPECT_EQ(p.rules->limit, 2);
    EXPECT_EQ(p.rules->title, "untitled");  // absent one level down: the default too
}

TEST(BaseStorageTests, JsonOfTheWrongKindKeepsThatPropertysDefault) {
    LogRecorder log;
    auto imported = Preferences::fromJSON(
        *Value::parse(R"({"developerMode":1,"launches":"many","note":5,"rules":[1],"windowSize":"{1, 2}"})"));
    ASSERT_TRUE(imported.ok());
    auto& p = **imported;
    EXPECT_EQ(p.developerMode, false);  // a number is no Boolean
    EXPECT_EQ(p.launches, 0);
    EXPECT_FALSE(p.note.has_value());
    ASSERT_NE(p.rules, nullptr);
    // The fallback has to be a clone as well. Handing out the shared default here would let a
    // later write to these preferences change the defaults of others.
    EXPECT_NE(p.rules, Rules::sharedDefault());
    EXPECT_EQ(p.windowSize, QSizeF(1, 2));  // the one good member
    // Four of the five members have the wrong kind, hence at least four log lines; the lower bound
    // leaves room for further lines about the same member.
    EXPECT_GE(log.lines.size(), 4u);

    // These texts are valid JSON but no objects, so there are no members to read. The import is
    // refused as a whole instead of returning a storage full of defaults, and the error carries
    // the refused value as text.
    for (const char* text : {"[1,2]", "\"text\"", "null", "3"}) {
        auto refused = Preferences::fromJSON(*Value::parse(text));
        ASSERT_FALSE(refused.ok()) << text;
        EXPECT_EQ(refused.error().domain(), "Tools.JSONError");
        EXPECT_EQ(refused.error().code(), 5);
        EXPECT_EQ(refused.error().infoString("value"), text);
    }
}

TEST(BaseStorageTests, ArchiveRoundTrip) {
    auto preferences = Preferences::buildStorageOfDefaultValues();
    ASSERT_TRUE(preferences->setValueForKey("developerMode", true).ok());
    ASSERT_TRUE(preferences->rules->setValueForKey("title", AnyValue()).ok());  // archived as nil
    ASSERT_TRUE(preferences->setValueForKey("windowSize", QSizeF(1024, 768)).ok());
    auto bytes = archive::archive(preferences);
    ASSERT_TRUE(bytes.ok()) << describe(bytes.error());

    auto decoded = archive::unarchiveAs<Preferences>(*bytes, decodeOptions());
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    const auto& p = **decoded;
    EXPECT_TRUE(p.isRestored());
    EXPECT_EQ(p.developerMode, true);
    EXPECT_EQ(p.windowSize, QSizeF(1024, 768));
    ASSERT_NE(p.rules, nullptr);
    EXPECT_EQ(p.rules->title, "untitled");  // nil reads back as the default

    // A decoded storage observes its substorage like any other.
    NoticeRecorder recorder;
    ASSERT_TRUE(p.rules->setValueForKey("limit", 1).ok());
    // One notice comes from the rules for limit and one from the preferences for rules, which
    // shows that decoding connected the two.
    EXPECT_EQ(recorder.notices.size(), 2u);
}

TEST(BaseStorageTests, SubstorageWithAJsonTransformerIsArchivedAsJson) {
    auto root = Root::make();
    ASSERT_TRUE(root->setValueForKey("preferences", Preferences::buildStorageOfDefaultValues()).ok());
    auto bytes = archive::archive(root);
    ASSERT_TRUE(bytes.ok());
    auto document = nlohmann::json::from_cbor(*bytes);
    ASSERT_EQ(document["$objects"].size(), 1u);  // no object for the preferences: a JSON member
    EXPECT_TRUE(document["$objects"][0]["$keys"]["preferences"].contains("$json"));
    auto decoded = archive::unarchiveAs<Root>(*bytes, decodeOptions());
    ASSERT_TRUE(decoded.ok());
    ASSERT_NE((*decoded)->preferences, nullptr);
    // The rules sit inside the preferences, so finding limit at 10 shows that the JSON member
    // carried the nested storage along as well.
    EXPECT_EQ((*decoded)->preferences->rules->limit, 10);
}

TEST(BaseStorageTests, ArchivedValuesOfTheWrongKindKeepThatPropertysDefault) {
    // A hand-made archive: rules holding an object of a class not allowed there, and a bad limit.
    using nlohmann::json;
    // The top refers to object 0, whose rules refer to object 1, another Test.Preferences. The
    // decode options do allow that class, so the refusal has to come from what the rules property
    // itself accepts.
    json document = {
        {"$archiver", "QuorinKeyedArchive"},
        {"$version", 1},
        {"$top", {{"$ref", 0}}},
        {"$objects",
         {{{"$class", "Test.Preferences"},
           {"$keys", {{"developerMode", true}, {"rules", {{"$ref", 1}}}, {"launches", "many"}, {"note", "kept"}}}},
          {{"$class", "Test.Preferences"}, {"$keys", json::object()}}}},
    };
    LogRecorder log;
    auto decoded = archive::unarchiveAs<Preferences>(json::to_cbor(document), decodeOptions());
    ASSERT_TRUE(decoded.ok()) << describe(decoded.error());
    const auto& p = **decoded;
    EXPECT_EQ(p.developerMode, true);
    EXPECT_EQ(p.note, "kept");
    EXPECT_EQ(p.launches, 0);
    ASSERT_NE(p.rules, nullptr);
    EXPECT_EQ(p.rules->limit, 10);
    // One line for launches and one for rules; the two valid members, developerMode and note, log
    // nothing.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(BaseStorageTests, MigrationCopiesOnlyEnabledAndPresentProperties) {
    auto source = Preferences::buildStorageOfDefaultValues();
    ASSERT_TRUE(source->setValueForKey("developerMode", true).ok());
    ASSERT_TRUE(source->setValueForKey("launches", 9).ok());  // migration disabled
    auto target = Preferences::buildStorageOfDefaultValues();
    // The two writes to the source differ in whether their property takes part in migration:
    // developerMode arrives, while launches stays at 0 although the source holds 9. The rules
    // arrive as the very same object.
    target->migrate(*source);
    EXPECT_EQ(target->developerMode, true);
    EXPECT_EQ(target->launches, 0);
    EXPECT_EQ(target->rules, source->rules);  // no transformer, no copy

    auto fromDictionary = Preferences::buildStorageOfDefaultValues();
    ASSERT_TRUE(fromDictionary->setValueForKey("note", "mine").ok());
    fromDictionary->migrate(std::map<std::string, AnyValue>{{"developerMode", true}, {"launches", 4}});
    EXPECT_EQ(fromDictionary->developerMode, true);
    EXPECT_EQ(fromDictionary->launches, 0);
    // A key absent from the dictionary leaves the target untouched, so "mine" survives; absence
    // does not count as none or as a reset to the default.
    EXPECT_EQ(fromDictionary->note, "mine");
}

TEST(BaseStorageTests, RestoringDefaults) {
    auto preferences = Preferences::buildStorageOfDefaultValues();
    ASSERT_TRUE(preferences->setValueForKey("developerMode", true).ok());
    ASSERT_TRUE(preferences->setValueForKey("note", "x").ok());
    preferences->restoreDefaultValueForKey("developerMode");
    EXPECT_EQ(preferences->developerMode, false);
    preferences->restoreAllDefaultValues();
    EXPECT_FALSE(preferences->note.has_value());

    LogRecorder log;
    preferences->restoreDefaultValueForKey("unlisted");
    ASSERT_EQ(log.lines.size(), 1u);
    // rfind with position 0 compared to 0 is a test for a prefix. The text after the "#" is left
    // open, so the expectation does not depend on which object was logged.
    EXPECT_EQ(log.lines[0].rfind("Did fail to set value nil for key unlisted for <Test.Preferences #", 0), 0u);
    // Reading an unlisted key gives none and a second log line, so a caller cannot tell it from a
    // listed property holding none by the value alone.
    EXPECT_TRUE(preferences->valueForKey("unlisted").isNone());
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(log.lines[1].rfind("Did fail to get value for key unlisted for ", 0), 0u);
}

TEST(BaseStorageTests, DebugDescription) {
    auto rules = Rules::buildStorageOfDefaultValues();
    ASSERT_TRUE(rules->setValueForKey("title", AnyValue()).ok());
    // The listing starts with the storage's own description, then gives one tab-indented line per
    // property, with none written as nil.
    EXPECT_EQ(rules->debugDescription(),
              rules->description() + " {\n\tenabled = true\n\tlimit = 10\n\ttitle = nil\n}");
}
