#include <gtest/gtest.h>

#include "FileServices/Sources/ResultsStore/RawDataSubstitution.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/ScanLocationSubstitution.h"
#include "FileServices/tests/ResultsStoreTestSupport.h"

using namespace resultsstoretest;

namespace {

const archive::AllowedClasses kNodeClasses{StandInNode::kArchiveClassName};

// Either member may be left null, so a test can look at the location or the session alone.
std::shared_ptr<StandInNode> node(ScanLocationPtr location, archive::CodablePtr session = nullptr) {
    auto made = std::make_shared<StandInNode>();
    made->location = std::move(location);
    made->session = std::move(session);
    return made;
}

class NodeSubstitutionTests : public ::testing::Test {
protected:
    std::shared_ptr<const StandInNode> decoded(RawDataStorage& storage, const archive::Bytes& data) {
        auto object = storage.unarchiveNode(data, kNodeClasses);
        EXPECT_TRUE(object.ok()) << describe(object.error());
        // A decoded object of another class also gives null, so callers check the pointer before
        // using it.
        return object.ok() ? std::dynamic_pointer_cast<const StandInNode>(*object) : nullptr;
    }
    // The decoded node, or none when a stand-in it holds did not resolve (then either the node's
    // decode fails or the member is absent: never another object).
    std::shared_ptr<const StandInNode> decodedOrNone(RawDataStorage& storage, const archive::Bytes& data) {
        auto object = storage.unarchiveNode(data, kNodeClasses);
        // Unlike decoded(), a failed decode is an accepted outcome here and raises no test
        // failure.
        return object.ok() ? std::dynamic_pointer_cast<const StandInNode>(*object) : nullptr;
    }
    ScanLocationPtr decodedLocation(RawDataStorage& storage, const archive::Bytes& data) {
        auto node = decodedOrNone(storage, data);
        return node ? node->location : nullptr;
    }
    archive::Bytes archived(RawDataStorage& storage, const archive::CodablePtr& object) {
        auto data = storage.archivedData(object);
        EXPECT_TRUE(data.ok()) << describe(data.error());
        // After a failure the test continues with empty bytes, and the expectation above has
        // already recorded the error.
        return data.ok() ? *data : archive::Bytes();
    }
    // Stores sessions as CleaningSession records, as the cleaning service does.
    void storeSessions(RawDataStorage& storage, ManagedObjectContext& context, const std::vector<std::string>& names) {
        // Begins with the records already stored, so a second call would append to the list and
        // not restart its numbering.
        RawDataStorage::Records records = storage.rawCleaningSessions();
        for (const auto& name : names) {
            auto session = std::make_shared<StandInSession>(name);
            auto record = context.insertNewObject<QNRawData>();
            setKind(*record, RawDataKind::CleaningSession);
            record->setIndex(static_cast<std::int64_t>(records.size()));
            record->setData(*archive::archive(session));
            records.push_back(record);
        }
        storage.setRawCleaningSessions(records);
        // The save lets contexts opened afterwards read the records. A failed ASSERT only leaves
        // this helper.
        ASSERT_TRUE(context.save().ok());
    }

    StoreFile file_;
    // Members are initialised in this order and each needs the one before: the file opens the
    // store, whose context the results object is built on.
    StoreFile::Opened store_ = file_.open();
    ResultsStoreContext results_{*store_.context};
};

}  // namespace

TEST(SubstitutionRecordTests, EqualityAndArchiveForm) {
    EXPECT_EQ(RawDataSubstitution(1, RawDataKind::MediaLibraryNode), RawDataSubstitution(1, RawDataKind::MediaLibraryNode, "/x"));
    EXPECT_FALSE(RawDataSubstitution(1, RawDataKind::MediaLibraryNode) == RawDataSubstitution(1, RawDataKind::CleaningSession));
    EXPECT_FALSE(RawDataSubstitution(1, RawDataKind::MediaLibraryNode) == RawDataSubstitution(2, RawDataKind::MediaLibraryNode));
    EXPECT_EQ(ScanLocationSubstitution(3), ScanLocationSubstitution(3, "/y"));
    EXPECT_FALSE(ScanLocationSubstitution(3) == ScanLocationSubstitution(4));
    EXPECT_EQ(ScanLocationSubstitution(3).hash(), ScanLocationSubstitution(3, "/y").hash());

    registerClasses();
    archive::DecodeOptions options;
    options.allowedClasses = {RawDataSubstitution::kArchiveClassName};
    auto bytes = archive::archive(std::make_shared<RawDataSubstitution>(2, RawDataKind::CleaningSession, "check"));
    ASSERT_TRUE(bytes.ok());
    auto decoded = archive::unarchiveAs<RawDataSubstitution>(*bytes, options);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->index(), 2);
    EXPECT_EQ((*decoded)->kind(), RawDataKind::CleaningSession);
    // Equality would not notice a lost check value, so the round trip compares each part by
    // itself.
    EXPECT_EQ((*decoded)->checkValue(), "check");

    bytes = archive::archive(std::make_shared<RawDataSubstitution>(0, std::nullopt));
    decoded = archive::unarchiveAs<RawDataSubstitution>(*bytes, options);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ((*decoded)->kind(), std::nullopt);  // written as "unknown"
}

TEST_F(NodeSubstitutionTests, NodesOfAContextShareItsScanLocations) {
    const auto a = location("/scan/a");
    const auto b = location("/scan/b");
    results_.setScanLocations({a, b});
    auto storage = results_.rawDataStorage();
    const auto first = archived(*storage, node(location("/scan/b")));  // an equal location, another object
    const auto second = archived(*storage, node(b));
    EXPECT_LT(first.size(), archive::archive(node(b))->size());  // the location is not archived in full

    auto reopened = file_.open();
    ResultsStoreContext later(*reopened.context);
    // Kept in a variable because the checks below compare pointers: both nodes must hold this very
    // object from the later list, not an equal copy.
    const auto laterB = location("/scan/b");
    later.setScanLocations({location("/scan/a"), laterB});
    auto laterStorage = later.rawDataStorage();
    auto one = decoded(*laterStorage, first);
    auto two = decoded(*laterStorage, second);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->location, laterB);
    EXPECT_EQ(two->location, laterB);
}

TEST_F(NodeSubstitutionTests, AChangedScanLocationListGivesAbsentLocationsNeverWrongOnes) {
    results_.setScanLocations({location("/scan/a"), location("/scan/b")});
    // The node refers to the second entry of the list, and the lists below each disturb that
    // position.
    const auto data = archived(*results_.rawDataStorage(), node(location("/scan/b")));

    // In the first two lists the second position holds "/scan/a" or "/scan/c", which the check
    // must refuse; in the last two there is no second position at all.
    const std::vector<std::pair<const char*, std::vector<ScanLocationPtr>>> lists = {
        {"reordered", {location("/scan/b"), location("/scan/a")}},
        {"another folder at the position", {location("/scan/a"), location("/scan/c")}},
        {"shortened", {location("/scan/a")}},
        {"empty", {}},
    };
    for (const auto& [name, list] : lists) {
        // A new context over the same coordinator for each list, so no list bound for an earlier
        // case is still in effect.
        auto context = StoreFile::newContext(store_.coordinator);
        ResultsStoreContext results(*context);
        results.setScanLocations(list);
        EXPECT_EQ(decodedLocation(*results.rawDataStorage(), data), nullptr) << name;
    }
}

TEST_F(NodeSubstitutionTests, LocationsOutsideTheListAreArchivedInFull) {
    results_.setScanLocations({location("/scan/a")});
    const auto data = archived(*results_.rawDataStorage(), node(location("/elsewhere")));
    // The second context is given no list at all, so the location can only come from the node's
    // own bytes.
    auto context = StoreFile::newContext(store_.coordinator);
    auto decodedNode = decoded(*ResultsStoreContext(*context).rawDataStorage(), data);
    ASSERT_TRUE(decodedNode && decodedNode->location);
    EXPECT_EQ(decodedNode->location->abbreviatedPath(), "/elsewhere");
}

TEST_F(NodeSubstitutionTests, AdoptersAreStoredOnceAndResolvedByPositionAndCheckValue) {
    auto storage = results_.rawDataStorage();
    storeSessions(*storage, *store_.context, {"first", "second"});
    // Equal to the stored "second" but another object, so it is found by value and referred to by
    // position 1.
    const auto data = archived(*storage, node(nullptr, std::make_shared<StandInSession>("second")));
    const auto unknown = archived(*storage, node(nullptr, std::make_shared<StandInSession>("not stored")));

    auto reopened = file_.open();
    // The results object is a temporary that ends with this statement; the storage goes on
    // resolving because the managed context in reopened stays alive.
    auto laterStorage = ResultsStoreContext(*reopened.context).rawDataStorage();
    auto one = decoded(*laterStorage, data);
    auto two = decoded(*laterStorage, data);
    ASSERT_TRUE(one && two && one->session);
    EXPECT_EQ(std::dynamic_pointer_cast<const StandInSession>(one->session)->name, "second");
    EXPECT_EQ(one->session, two->session);  // the record's one decoded object
    auto full = decoded(*laterStorage, unknown);
    ASSERT_TRUE(full && full->session);
    EXPECT_EQ(std::dynamic_pointer_cast<const StandInSession>(full->session)->name, "not stored");

    // The records renumbered so that another session stands at that position: absent.
    auto context = StoreFile::newContext(store_.coordinator);
    auto swapped = ResultsStoreContext(*context).rawDataStorage();
    auto records = swapped->rawCleaningSessions();
    ASSERT_EQ(records.size(), 2u);
    records[0]->setIndex(1);
    records[1]->setIndex(0);
    ASSERT_TRUE(context->save().ok());
    // Comes after the save so that the storage takes up the new numbering before the old bytes are
    // decoded.
    swapped->reload();
    auto moved = decodedOrNone(*swapped, data);
    // Either result is accepted, a node that fails to decode or one without a session; a node
    // holding "first" would fail the test.
    EXPECT_TRUE(!moved || !moved->session);
}

TEST_F(NodeSubstitutionTests, StandInsThatDoNotFitReadAsAbsent) {
    auto storage = results_.rawDataStorage();
    storage->setURLResolver(std::make_shared<const TZURLResolver>(FileUrl("/home/s", true), FileUrl("/", true)));
    storeSessions(*storage, *store_.context, {"only"});
    const archive::AllowedClasses resolverClasses{kArchivedURLResolverClassName};
    const archive::AllowedClasses sessionClasses{StandInSession::kArchiveClassName};

    struct Case {
        const char* name;
        std::shared_ptr<RawDataSubstitution> standIn;
        // Points at one of the two sets above, which therefore have to outlive the table.
        const archive::AllowedClasses* allowed;
        bool resolves;
    };
    // The two cases that resolve show that the stored objects can be reached; each refused case
    // then differs from one of them in a single respect, such as index, check value, kind or
    // allowed class.
    const Case cases[] = {
        {"the stored resolver", std::make_shared<RawDataSubstitution>(0, RawDataKind::URLResolver), &resolverClasses, true},
        {"a single kind past index 0", std::make_shared<RawDataSubstitution>(1, RawDataKind::URLResolver), &resolverClasses, false},
        {"the stored session", std::make_shared<RawDataSubstitution>(0, RawDataKind::CleaningSession, "only"), &sessionClasses, true},
        {"past the list's end", std::make_shared<RawDataSubstitution>(1, RawDataKind::CleaningSession, "only"), &sessionClasses, false},
        {"a negative index", std::make_shared<RawDataSubstitution>(-1, RawDataKind::CleaningSession, "only"), &sessionClasses, false},
        {"another check value", std::make_shared<RawDataSubstitution>(0, RawDataKind::CleaningSession, "other"), &sessionClasses, false},
        {"no check value", std::make_shared<RawDataSubstitution>(0, RawDataKind::CleaningSession), &sessionClasses, false},
        {"an unknown kind", std::make_shared<RawDataSubstitution>(0, std::nullopt), &sessionClasses, false},
        {"a class not allowed there", std::make_shared<RawDataSubstitution>(0, RawDataKind::URLResolver), &sessionClasses, false},
        {"nothing stored of the kind", std::make_shared<RawDataSubstitution>(0, RawDataKind::ScanRules), &sessionClasses, false},
    };
    for (const auto& c : cases) {
        auto data = archive::archive(c.standIn);
        ASSERT_TRUE(data.ok());
        auto object = storage->unarchiveNode(*data, *c.allowed);
        // A failed decode and a successful one that yields null both count as absent.
        EXPECT_EQ(object.ok() && *object, c.resolves) << c.name;
    }
    // Uses the first case by index, so that entry has to stay at the head of the table.
    auto resolver = tzURLResolverOfArchivedObject(*storage->unarchiveNode(*archive::archive(cases[0].standIn), resolverClasses));
    ASSERT_NE(resolver, nullptr);
    // The resolver was stored with the home "/home/s", so a last component of "s" shows that the
    // stored one came back.
    EXPECT_EQ(resolver->homeURLPathComponents().back(), "s");
}

TEST_F(NodeSubstitutionTests, ScanLocationsResolveOnlyWhileTheContextLives) {
    results_.setScanLocations({location("/scan/a")});
    auto storage = results_.rawDataStorage();
    const auto data = archived(*storage, node(location("/scan/a")));
    // Shows that the bytes do resolve while the context lives, so the null after the reset can be
    // put down to the reset.
    EXPECT_NE(decoded(*storage, data)->location, nullptr);

    // The storage was obtained beforehand and outlives the context. Decoding old bytes must then
    // give no location, and archiving must still work.
    store_.context.reset();
    EXPECT_EQ(decodedLocation(*storage, data), nullptr);
    // Without its context nothing is substituted: the location is archived in full.
    auto full = decoded(*storage, archived(*storage, node(location("/scan/a"))));
    ASSERT_TRUE(full && full->location);
    EXPECT_EQ(full->location->abbreviatedPath(), "/scan/a");
}

// Results outlive the session that wrote them: a later session opens the store with another
// preferences list (one location removed), and the nodes still find their own locations, through
// the list stored with the store and each location's bookmark. A location whose folder is gone
// leaves its nodes without a location, never with another one.
TEST_F(NodeSubstitutionTests, AReopenedStoreBindsItsNodesToTheLocationsItWasWrittenWith) {
    // Real folders are needed here, because the locations are found again through bookmarks of
    // what is on disk.
    quorin::testing::TempDir folders;
    std::vector<ScanLocationPtr> scanned;
    for (const char* name : {"photos", "music", "papers"}) {
        std::filesystem::create_directories(folders.path() / name);
        // The abbreviated path is given by hand, for example "~/photos", although the folder lies
        // in a temporary directory. The later check on it therefore shows that the stored text is
        // kept and not worked out anew.
        scanned.push_back(ScanLocation::make(FileUrl(folders.path() / name, true), std::string("~/") + name));
        ASSERT_TRUE(scanned.back() && scanned.back()->url());
    }
    results_.setScanLocations(scanned);
    std::vector<archive::Bytes> nodes;
    for (const auto& location : scanned) nodes.push_back(archived(*results_.rawDataStorage(), node(location)));

    // The preferences now list "photos" and "papers" only; the later session does not bind them.
    auto later = file_.open();
    ResultsStoreContext laterResults(*later.context);
    auto laterStorage = laterResults.rawDataStorage();
    // Nodes were archived in the order of scanned, so the same index pairs each node with the
    // location it must get back.
    for (std::size_t i = 0; i < scanned.size(); ++i) {
        const auto location = decodedLocation(*laterStorage, nodes[i]);
        ASSERT_NE(location, nullptr) << scanned[i]->path();
        EXPECT_EQ(location->path(), scanned[i]->path());
        EXPECT_EQ(location->abbreviatedPath(), scanned[i]->abbreviatedPath());
    }

    // The folder is empty, so a plain remove is enough.
    std::filesystem::remove(folders.path() / "music");
    // Opened after the removal, so its lookups meet the changed disk and don't use locations the
    // earlier session had resolved.
    auto afterRemoval = file_.open();
    auto removalStorage = ResultsStoreContext(*afterRemoval.context).rawDataStorage();
    EXPECT_EQ(decodedLocation(*removalStorage, nodes[1]), nullptr);
    // The neighbours on both sides of the removed folder must keep their own locations: its
    // absence may not shift the positions of the others.
    EXPECT_EQ(decodedLocation(*removalStorage, nodes[0])->path(), scanned[0]->path());
    EXPECT_EQ(decodedLocation(*removalStorage, nodes[2])->path(), scanned[2]->path());
}
