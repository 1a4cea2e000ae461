/*
 * Tests attributes whose bytes a fetch leaves out and the first read brings in. The main context
 * fetches an object, its row is then altered behind its back, and what the object answers shows
 * when its values were taken. The alteration is either a save by the background context, which
 * gives the row a newer version, or a direct SQL update, which keeps the version. The order of
 * fetch, alteration and read therefore carries the meaning of these tests. The model test apart
 * from the fixture checks which attributes may be declared this way.
 */
#include <gtest/gtest.h>

#include <functional>

#include "TestModel.h"
#include "TwoContextsTest.h"
#include "platform/objectstore/SqlConnection.h"
#include "platform/objectstore/StoreError.h"

using namespace testmodel;
using quorin::Result;
using quorin::describe;

namespace {

// The copies' "nodeData" loads on first read, with a fingerprint (TestModel.h).
class LoadedOnFirstReadTest : public TwoContextsTest {
protected:
    // The base's set-up comes first, as the writer needs its coordinator and queue. A fatal
    // failure here keeps the test body from running, so the tests can count on the row with
    // identifier 7.
    void SetUp() override {
        TwoContextsTest::SetUp();
        // Saved by a context of its own, so that main reads the copy from its row.
        auto writer = ManagedObjectContext::create(coordinator, mainQueue);
        auto copy = writer->insertNewObject("Duplicate");
        copy->setValue("identifier", std::int64_t(7));
        copy->setValue("nodeData", kStored);
        copy->setValue("privateEquivalenceKind", std::string("exact"));
        ASSERT_TRUE(writer->save().ok());
    }
    // Null stands for a failed fetch, for no match or several, and for an object of another class,
    // so a null alone does not tell which of these happened.
    static std::shared_ptr<QNDuplicate> fetchCopy(ManagedObjectContext& context, std::int64_t identifier = 7) {
        FetchRequest request;
        request.entityName = "Duplicate";
        request.predicate = Key("identifier") == identifier;
        auto found = context.execute(request);
        return found.ok() && found->size() == 1 ? std::dynamic_pointer_cast<QNDuplicate>(found->front()) : nullptr;
    }
    // A save by the background context: `change` is applied to its copy of `identifier`.
    void saveInBackground(const std::function<void(ManagedObject&)>& change, std::int64_t identifier = 7) {
        // The call waits, so `change` and the captured references outlive the block and the row is
        // saved on return. An ASSERT in the block leaves only the block: the failure is recorded,
        // but the calling test goes on.
        background->performAndWait([&] {
            background->reset();  // reads the row as it is now
            auto theirs = fetchCopy(*background, identifier);
            ASSERT_TRUE(theirs);
            change(*theirs);
            auto saved = background->save();
            ASSERT_TRUE(saved.ok()) << describe(saved.error());
        });
    }
    // Writes the stored bytes under the row's version, as no save does: what a read then answers
    // shows whether the bytes were taken at the fetch or at the read.
    void overwriteStoredBytesKeepingTheVersion(const Bytes& bytes) {
        // The update has no WHERE: it rewrites the bytes of every Duplicate row, which matters to
        // a test that stores several.
        ASSERT_TRUE(coordinator->withConnection([&](SqlConnection& connection) -> Result<void> {
            auto stmt = connection.prepare("UPDATE \"Duplicate\" SET \"nodeData\" = ?");
            if (!stmt) return stmt.error();
            (*stmt)->bind(1, bytes);
            return (*stmt)->run();
        }).ok());
    }

    // The bytes written later in the tests differ from these, so a comparison tells which write an
    // answer came from.
    const Bytes kStored{1, 2, 3, 4};
};

}  // namespace

// The declaring calls are chained and report nothing themselves; a wrong declaration comes to
// light in finish(), as invalidModel. The name must already be declared when loadedOnFirstRead is
// called, so the same two calls pass in one order and fail in the other.
TEST(LoadedOnFirstReadModelTests, OnlyBytesDeclaredEarlyEnoughLoadOnFirstRead) {
    struct Case {
        const char* name;
        std::function<void(EntityDescription&)> declare;
        bool accepted;
    };
    const Case cases[] = {
        {"binary", [](EntityDescription& e) { e.attribute("data", AttributeType::binary).loadedOnFirstRead("data"); }, true},
        {"transformable", [](EntityDescription& e) { e.transformable("archive", "T").loadedOnFirstRead("archive", testFingerprint); }, true},
        {"text", [](EntityDescription& e) { e.attribute("name", AttributeType::string).loadedOnFirstRead("name"); }, false},
        {"unknown name", [](EntityDescription& e) { e.attribute("data", AttributeType::binary).loadedOnFirstRead("other"); }, false},
        {"declared after", [](EntityDescription& e) { e.loadedOnFirstRead("data").attribute("data", AttributeType::binary); }, false},
        {"beyond the first attributes",
         [](EntityDescription& e) {
             // Takes up every position within the limit, so "data" is the first attribute past it.
             // The limit goes by position, not by how many attributes load on first read: only one
             // is marked here, and it is still refused.
             for (std::size_t i = 0; i < EntityDescription::kMostAttributesLoadedOnFirstRead; ++i) {
                 e.attribute("n" + std::to_string(i), AttributeType::integer64);
             }
             e.attribute("data", AttributeType::binary).loadedOnFirstRead("data");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model model("M");
        c.declare(model.entity("Thing"));
        auto finished = model.finish();
        EXPECT_EQ(finished.ok(), c.accepted);
        if (!c.accepted) {
            // The EXPECT above lets the test go on, so this stops it before error() is asked of a
            // model that was wrongly accepted.
            ASSERT_FALSE(finished.ok());
            EXPECT_TRUE(isStoreError(finished.error(), StoreErrorCode::invalidModel)) << describe(finished.error());
        }
    }
}

TEST_F(LoadedOnFirstReadTest, BytesComeFromTheRowAtTheirFirstReadAndTheirFingerprintFromTheFetch) {
    auto copy = fetchCopy(*main);
    ASSERT_TRUE(copy);
    // The row now holds {9, 9} under the version the copy was fetched with, so the later read
    // takes the bytes without seeing a newer row.
    overwriteStoredBytesKeepingTheVersion(Bytes{9, 9});
    // Has to be asked before the bytes: reading them replaces the fingerprint of {1, 2, 3, 4} with
    // that of {9, 9}.
    EXPECT_EQ(copy->fingerprint("nodeData"), testFingerprint(kStored));
    EXPECT_EQ(copy->get<Bytes>("nodeData"), (Bytes{9, 9}));
    // Once loaded, the fingerprint is that of the bytes held.
    EXPECT_EQ(copy->fingerprint("nodeData"), testFingerprint(Bytes{9, 9}));
    // The row moves on to {8} while the copy keeps {9, 9}: bytes once loaded are held and not read
    // again.
    overwriteStoredBytesKeepingTheVersion(Bytes{8});
    EXPECT_EQ(copy->get<Bytes>("nodeData"), (Bytes{9, 9}));
    // Loading is not an edit: it leaves nothing to save and tells of no changed key.
    EXPECT_FALSE(copy->hasChanges());
    EXPECT_TRUE(copy->changedValues().empty());
    EXPECT_TRUE(copy->changedKeys.empty());

    // A fault reads its row anew, bytes left out again.
    main->refresh(copy, false);
    // The SQL update wrote nothing but the bytes, yet the fingerprint is that of {8}: it follows
    // the bytes in the row, not something an earlier save worked out.
    EXPECT_EQ(copy->fingerprint("nodeData"), testFingerprint(Bytes{8}));
    EXPECT_EQ(copy->get<Bytes>("nodeData"), Bytes{8});
    // An attribute without a fingerprint, or with none stored, has none.
    EXPECT_EQ(copy->fingerprint("privateEquivalenceKind"), std::nullopt);
    copy->setValue("nodeData", Value());
    ASSERT_TRUE(main->save().ok());
    main->refresh(copy, false);
    EXPECT_EQ(copy->fingerprint("nodeData"), std::nullopt);
    EXPECT_TRUE(isNull(copy->value("nodeData")));
}

TEST_F(LoadedOnFirstReadTest, AChangeOfBytesLeftOutKeepsTheStoredOnesAsCommittedAndForUndo) {
    auto copy = fetchCopy(*main);
    ASSERT_TRUE(copy);
    copy->setValue("privateEquivalenceKind", std::string("mine"));  // a committed snapshot first
    // The old bytes have not been read at this point, yet they are needed as the committed value
    // and for undo, so they must still be obtained from the row.
    copy->setValue("nodeData", Bytes{5});
    EXPECT_EQ(copy->committedValue("nodeData"), Value(kStored));
    const auto changed = copy->changedValues();
    ASSERT_EQ(changed.count("nodeData"), 1u);
    EXPECT_EQ(changed.at("nodeData"), Value(Bytes{5}));
    // Keys stand in the order they were set, once each: bringing in the old bytes adds no entry of
    // its own.
    EXPECT_EQ(copy->changedKeys, (std::vector<std::string>{"privateEquivalenceKind", "nodeData"}));

    // Both changes belong to the turn that ends here, so a single undo() takes back the text and
    // the bytes together.
    mainQueue->endTurn();
    undo->undo();
    EXPECT_EQ(copy->get<Bytes>("nodeData"), kStored);
    EXPECT_EQ(copy->get<std::string>("privateEquivalenceKind"), "exact");
    undo->redo();
    ASSERT_TRUE(main->save().ok());
    EXPECT_EQ(fetchCopy(*background)->get<Bytes>("nodeData"), Bytes{5});
}

TEST_F(LoadedOnFirstReadTest, ARowSavedElsewhereSinceTheFetchIsTakenWholeBeforeItsBytesAreRead) {
    struct Case {
        const char* name;
        std::function<void(ManagedObject&)> theirChange;
        Bytes expectedBytes;
    };
    const Case cases[] = {
        {"their bytes and text", [](ManagedObject& o) {
             o.setValue("nodeData", Bytes{6});
             o.setValue("privateEquivalenceKind", std::string("theirs"));
         }, Bytes{6}},
        {"their text alone", [](ManagedObject& o) { o.setValue("privateEquivalenceKind", std::string("theirs")); }, Bytes{1, 2, 3, 4}},
    };
    // Raised for each case, to 101 and then 102, because each case ends by saving it: the same
    // number again would already be in the row and would not be a change.
    std::int64_t mine = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the object of the case before, whose bytes are loaded, so that the fetch gives one
        // with its bytes left out.
        main->reset();
        auto copy = fetchCopy(*main);
        ASSERT_TRUE(copy);
        copy->setValue("cleanID", ++mine);  // unsaved: stays over the store's row
        saveInBackground([&](ManagedObject& theirs) {
            theirs.setValue("nodeData", kStored);  // each case starts from the same bytes
            c.theirChange(theirs);
        });
        std::vector<ObjectsDidChange> notices;
        auto subscription = main->onObjectsDidChange([&](const ObjectsDidChange& n) { notices.push_back(n); });
        // No merge reached main: the read finds a newer row than the object's values.
        EXPECT_EQ(copy->get<Bytes>("nodeData"), c.expectedBytes);
        EXPECT_EQ(copy->get<std::string>("privateEquivalenceKind"), "theirs");
        EXPECT_EQ(copy->get<std::int64_t>("cleanID"), mine);
        EXPECT_TRUE(copy->hasChangedValue("cleanID"));
        // What came from the newer row counts as committed; only the value main set itself is
        // still a change.
        EXPECT_FALSE(copy->hasChangedValue("nodeData"));
        // By the end of the turn one notice is due, naming the copy as refreshed although nothing
        // but a read was asked of main.
        mainQueue->endTurn();
        ASSERT_EQ(notices.size(), 1u);
        ASSERT_EQ(notices.front().refreshed.size(), 1u);
        EXPECT_EQ(notices.front().refreshed.front(), copy);
        // Its values are now those of the row's current version: a save does not conflict.
        auto saved = main->save();
        ASSERT_TRUE(saved.ok()) << describe(saved.error());
        // Puts the text back: otherwise the next fetch would already hold "theirs", and finding it
        // after the read would prove nothing.
        saveInBackground([](ManagedObject& theirs) { theirs.setValue("privateEquivalenceKind", std::string("exact")); });
    }
}

TEST_F(LoadedOnFirstReadTest, ARowDeletedElsewhereSinceTheFetchLeavesAnObjectThatCannotBeUsed) {
    auto copy = fetchCopy(*main);
    ASSERT_TRUE(copy);
    background->performAndWait([&] {
        auto theirs = fetchCopy(*background);
        ASSERT_TRUE(theirs);
        ASSERT_TRUE(background->deleteObject(theirs).ok());
        ASSERT_TRUE(background->save().ok());
    });
    // This read is what discovers the missing row, so it comes before the two checks below. It
    // answers null instead of failing, and the object leaves the context's register.
    EXPECT_TRUE(isNull(copy->value("nodeData")));
    EXPECT_FALSE(copy->canBeUsed());
    EXPECT_EQ(main->objectRegistered(copy->objectID()), nullptr);
}

TEST_F(LoadedOnFirstReadTest, ADeletionUndoneBringsBackTheBytesItNeverRead) {
    auto copy = fetchCopy(*main);
    ASSERT_TRUE(copy);
    // Deleted, not saved (nor registered for undo, which would read every value): the row is
    // still there to read.
    undo->disableUndoRegistration();
    ASSERT_TRUE(main->deleteObject(copy).ok());
    EXPECT_EQ(copy->fingerprint("nodeData"), testFingerprint(kStored));
    EXPECT_EQ(copy->get<Bytes>("nodeData"), kStored);
    // Gives up the unsaved deletion, as isDeleted() shows below, and drops the bytes just loaded,
    // so the second deletion starts with them unread again.
    main->refresh(copy, false);
    undo->enableUndoRegistration();
    ASSERT_FALSE(copy->isDeleted());

    // This deletion is registered for undo, which takes in every value while the row exists. After
    // the save there is no row left to get the bytes from.
    ASSERT_TRUE(main->deleteObject(copy).ok());
    ASSERT_TRUE(main->save().ok());
    EXPECT_EQ(fetchCopy(*background), nullptr);

    mainQueue->endTurn();
    undo->undo();
    // The undo restores the object in main; only this save gives it a row again for the background
    // context to find.
    ASSERT_TRUE(main->save().ok());
    auto back = fetchCopy(*background);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get<Bytes>("nodeData"), kStored);
    EXPECT_EQ(back->get<std::string>("privateEquivalenceKind"), "exact");
}

TEST_F(LoadedOnFirstReadTest, ARefetchTellsOfBytesLeftOutOnlyWhenTheirRowChangedThem) {
    auto copy = fetchCopy(*main);
    ASSERT_TRUE(copy);
    // With no predicate it finds the fixture's single row. The refresh flag lets the fetch bring
    // newer row values into the copy, which is already loaded.
    FetchRequest refetch;
    refetch.entityName = "Duplicate";
    refetch.shouldRefreshRefetchedObjects = true;
    struct Case {
        const char* name;
        std::function<void(ManagedObject&)> theirChange;
        std::vector<std::string> toldKeys;
    };
    // A copy with unread bytes must not report them merely because it lacks them: the first case
    // expects no key at all. In the last the row has a newer version, but its bytes are still the
    // {7} of the case before, so only the text is told.
    const Case cases[] = {
        {"same row", nullptr, {}},
        {"other bytes", [](ManagedObject& o) { o.setValue("nodeData", Bytes{7}); }, {"nodeData"}},
        {"same bytes, other text", [](ManagedObject& o) { o.setValue("privateEquivalenceKind", std::string("t")); },
         {"privateEquivalenceKind"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the copy a fault, so each case starts with unread bytes. Reading the identifier
        // then loads the row; its value, 7, also satisfies the assertion.
        main->refresh(copy, false);
        ASSERT_TRUE(copy->get<std::int64_t>("identifier"));  // loaded, bytes left out
        if (c.theirChange) saveInBackground(c.theirChange);
        // Forgets the keys told in earlier steps, so that the list holds only what the refetch
        // tells.
        copy->changedKeys.clear();
        ASSERT_TRUE(main->execute(refetch).ok());
        EXPECT_EQ(copy->changedKeys, c.toldKeys);
    }
}

TEST_F(LoadedOnFirstReadTest, AReadLoadsTheBytesOfTheNearestObjectsTooOnlyFromTheVersionsTheyRead) {
    auto writer = ManagedObjectContext::create(coordinator, mainQueue);
    // Each row's bytes equal its identifier, so an answer names the row it came from.
    for (std::uint8_t id = 1; id <= 3; ++id) {
        auto copy = writer->insertNewObject("Duplicate");
        copy->setValue("identifier", std::int64_t(id));
        copy->setValue("nodeData", Bytes{id});
    }
    ASSERT_TRUE(writer->save().ok());
    FetchRequest request;
    request.entityName = "Duplicate";
    // Keeps out the fixture's row, whose identifier is 7. With the sort below, copies[0] to
    // copies[2] are the rows 1 to 3.
    request.predicate = Key("identifier") <= std::int64_t(3);
    request.sortDescriptors = {{"identifier", true}};
    auto fetched = main->execute(request);
    ASSERT_TRUE(fetched.ok());
    ASSERT_EQ(fetched->size(), 3u);
    const auto& copies = *fetched;
    saveInBackground(
        [](ManagedObject& theirs) {
            theirs.setValue("nodeData", Bytes{20});
            theirs.setValue("privateEquivalenceKind", std::string("theirs"));
        },
        2);

    // Reading the last copy also loads the first, and this must happen before the overwrite: only
    // then does {1} below prove that the first was loaded along with it.
    EXPECT_EQ(copies[2]->get<Bytes>("nodeData"), Bytes{3});
    overwriteStoredBytesKeepingTheVersion(Bytes{9});
    // The first came with the last, from below its key; the second's row is newer than its values,
    // so it was left out of that read and is read whole when asked for.
    EXPECT_EQ(copies[0]->get<Bytes>("nodeData"), Bytes{1});
    // Asked before the bytes, since their read takes the whole newer row and turns this null into
    // "theirs". The {20} saved above does not appear, as the overwrite has replaced it with {9} by
    // then.
    EXPECT_TRUE(isNull(copies[1]->value("privateEquivalenceKind")));
    EXPECT_EQ(copies[1]->get<Bytes>("nodeData"), Bytes{9});
    EXPECT_EQ(copies[1]->get<std::string>("privateEquivalenceKind"), "theirs");
}

TEST_F(LoadedOnFirstReadTest, BytesWithoutAFingerprintAreLeftOutExactlyWhenTheRowHoldsSome) {
    // A group's configuration loads on first read and keeps no fingerprint: the fetch tells only
    // whether there are bytes. Bytes written afterwards under the same version show which were
    // left out (read from the row later) and which were taken as none at the fetch.
    struct Case {
        const char* name;
        Value stored;
        Value readAfterOverwrite;
    };
    const Bytes kLater{5, 6};
    const std::vector<Case> cases = {
        {"bytes", Bytes{1, 2, 3}, kLater},
        {"empty bytes, which a save stores as none", Bytes{}, Value()},
        {"none", Value(), Value()},
    };
    // Gives each case a row of its own, from 101 on, so the predicate finds exactly one although
    // earlier rows stay in the store.
    std::int64_t identifier = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++identifier;
        auto writer = ManagedObjectContext::create(coordinator, mainQueue);
        auto group = writer->insertNewObject("Equivalence");
        group->setValue("uniqueIdentifier", identifier);
        group->setValue("currentSelectionConfiguration", c.stored);
        ASSERT_TRUE(writer->save().ok());

        // The fetch must precede the update. With the update first, all three cases would have
        // bytes in the row when fetched and would answer {5, 6}.
        FetchRequest request;
        request.entityName = "Equivalence";
        request.predicate = Key("uniqueIdentifier") == identifier;
        auto found = main->execute(request);
        ASSERT_TRUE(found.ok()) << describe(found.error());
        ASSERT_EQ(found->size(), 1u);
        ASSERT_TRUE(coordinator->withConnection([&](SqlConnection& connection) -> Result<void> {
            auto stmt = connection.prepare("UPDATE \"Equivalence\" SET \"currentSelectionConfiguration\" = ? WHERE \"uniqueIdentifier\" = ?");
            if (!stmt) return stmt.error();
            (*stmt)->bind(1, kLater);
            (*stmt)->bind(2, identifier);
            return (*stmt)->run();
        }).ok());
        EXPECT_EQ(found->front()->value("currentSelectionConfiguration"), c.readAfterOverwrite);
        // Holds for both outcomes: neither bytes loaded late nor an absence settled at the fetch
        // makes the object look edited.
        EXPECT_FALSE(found->front()->hasChanges());
    }
}
