/*
 * Checks how found duplicates are recorded as recent findings, summed up in a published summary,
 * moved through their statuses and reported to an analytics sender. The fixture stores one group
 * of copies and records five of them a second apart on a virtual clock. The tests then change
 * findings or copies on the storage's queue and fetch the summary again, since one fetched earlier
 * does not follow later changes. The last tests cover how a path is matched to the user's folders
 * for the report.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "DuplicatesMonitor/tests/MonitorStoreTestSupport.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"
#include "SpecificTools/Sources/SpecificToolsModule.h"

using namespace quorin;
using namespace quorin::monitorstoretest;

namespace {

// Keeps the reports in the order they came, so a test can check how many were sent as well as what
// they held.
class RecordingAnalyticsSender final : public DuplicatesMonitorAnalyticsSender {
public:
    struct Event {
        // A whole number for the full report, while the lists below carry the unrounded sizes: a
        // single finding of 2'500'000 gives 2 here and 2'500'000 there.
        std::int64_t megabytes;
        std::int64_t number;
        std::vector<std::pair<NodeType, std::int64_t>> types;
        std::vector<std::pair<AnalyticsNodeLocation, std::int64_t>> locations;
    };
    void trackFoundDuplicatesInfo(std::int64_t megabytes, std::int64_t number, const std::vector<std::pair<NodeType, std::int64_t>>& types,
                                  const std::vector<std::pair<AnalyticsNodeLocation, std::int64_t>>& locations) override {
        events.push_back({megabytes, number, types, locations});
    }
    std::vector<Event> events;  // written and read on the storage's queue
};

class RecentDuplicates : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        location = folder.location("found");
        onQueue(store(), [&] {
            store().addMonitoredLocations({location}, false);
            // The original 0, then five copies found one after another.
            copies = insertGroup(store(), location, {{"original"}, {"c1"}, {"c2"}, {"c3"}, {"c4"}, {"c5"}}, "digest", 0).copies;
            ASSERT_TRUE(store().saveChanges());
            // Starts at 1 because the original is no finding. Each copy gets its own call and its
            // own second, so the findings have different dates and c5 is the newest.
            for (std::size_t i = 1; i < copies.size(); ++i) {
                store().addRecentDuplicates({copies[i]});
                clock->advance(std::chrono::seconds(1));
            }
        });
    }
    // The copies belong to the store that was open before, so a test that reopens cannot use them
    // afterwards. The new store gets the same clock object, and time goes on from where it stood.
    void opened() override {
        copies.clear();  // objects of the store before
        store().setClock(clock);
    }
    static std::vector<std::string> names(const std::vector<RecentDuplicatePtr>& values) {
        std::vector<std::string> out;
        for (const auto& value : values) out.push_back(value->name());
        return out;
    }
    // Looks only through the short list of the newest findings. A miss is recorded as a failure
    // but does not stop the test, so null comes back and the caller has to assert on it if it
    // needs to stop.
    RecentDuplicatePtr latestNamed(const std::string& name) {
        for (const auto& value : store().recentDuplicatesInfo()->latest()) {
            if (value->name() == name) return value;
        }
        ADD_FAILURE() << name << " is not among the latest";
        return nullptr;
    }

    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    ScanLocationPtr location;
    // Index 0 is the original and index i is the copy named "c" plus i.
    std::vector<std::shared_ptr<QNDuplicate>> copies;
};

TEST_F(RecentDuplicates, FiveNewFindingsGiveTheThreeNewestAndAllFiveAsNew) {
    const auto info = store().recentDuplicatesInfo();
    // The newest come first. The latest list stops at three, while the list of new findings holds
    // all five.
    EXPECT_EQ(names(info->latest()), (std::vector<std::string>{"c5", "c4", "c3"}));
    EXPECT_EQ(names(info->newDuplicates()), (std::vector<std::string>{"c5", "c4", "c3", "c2", "c1"}));
    EXPECT_EQ(info->newCount(), 5);
    // Each copy counts 1000, and only the five findings are summed: the original would have made
    // it 6000.
    EXPECT_EQ(info->newSize(), 5 * 1000);
    EXPECT_EQ(info->newIDs().size(), 5u);
    EXPECT_EQ(info->notViewedCount(), 5);
    EXPECT_EQ(info->totalCount(), 5);
    EXPECT_EQ(info->totalSize(), 5 * 1000);
    const auto& c5 = *info->latest().front();
    EXPECT_EQ(c5.path(), folder.filesFolder("found") / "c5");
    EXPECT_EQ(c5.abbreviatedPath(), (folder.filesFolder("found") / "c5").string());
    EXPECT_TRUE(c5.isActive());
    EXPECT_FALSE(c5.isIgnored() || c5.isCleaned());
    EXPECT_EQ(c5.fileType(), NodeType::image);
    EXPECT_EQ(c5.size(), 1000);
    ASSERT_TRUE(c5.bookmarkedURL());
    EXPECT_EQ(c5.bookmarkedURL()->path(), c5.path());
    // The summary carries an id that is already permanent, which the later lookups and the
    // comparison after a refresh rely on.
    EXPECT_FALSE(c5.id().isTemporary());
    EXPECT_EQ(store().recentDuplicatesInfo()->valueForKey(RecentDuplicatesInfo::kNotViewedCountKey).as<std::int64_t>(), 5);
    EXPECT_EQ(store().valueForKeyPath("recentDuplicatesInfo.newCount").as<std::int64_t>(), 5) << "reachable by key path";

    // The summary has to be built again from the stored findings, with the same order and the same
    // status.
    reopen();
    EXPECT_EQ(names(store().recentDuplicatesInfo()->latest()), (std::vector<std::string>{"c5", "c4", "c3"})) << "as the store keeps them";
    EXPECT_EQ(store().recentDuplicatesInfo()->newCount(), 5);
}

TEST_F(RecentDuplicates, FindingsOfOneMomentAreOrderedByTheirCopies) {
    onQueue(store(), [&] {
        auto group = insertGroup(store(), location, {{"x0"}, {"x1"}, {"x2"}}, "other digest", 100);
        // Both findings are recorded in one call, so they share a date and the later copy, x2,
        // comes first. The clock had moved on a second after c5, so both are newer than it, and c4
        // falls out of the three.
        store().addRecentDuplicates({group.copies[1], group.copies[2]});
    });
    EXPECT_EQ(names(store().recentDuplicatesInfo()->latest()), (std::vector<std::string>{"x2", "x1", "c5"}));
}

TEST_F(RecentDuplicates, StatusesOnlyRiseFromTheGivenFindingToTheOldest) {
    int notices = 0;
    auto subscription = store().observe(DuplicatesMonitorStateStorage::kRecentDuplicatesInfoKey, 0, [&](const kv::Change&) { ++notices; });
    // With null the update covers every finding. All five change in one call, and that gives a
    // single notice.
    onQueue(store(), [&] { store().updateStatus(QNRecentDuplicateStatus::notified, nullptr); });
    auto info = store().recentDuplicatesInfo();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(info->newCount(), 0);
    EXPECT_TRUE(info->newDuplicates().empty());
    EXPECT_EQ(info->notViewedCount(), 5);
    // The ids still number five while the list of new findings is empty: they follow what has not
    // been viewed, not what has not been notified.
    EXPECT_EQ(info->newIDs().size(), 5u);

    const auto c4 = latestNamed("c4");
    ASSERT_TRUE(c4);
    // Given a pointer, the update runs from c4 down to the oldest. Four of the five become viewed
    // and only c5 is left.
    onQueue(store(), [&] { store().updateStatus(QNRecentDuplicateStatus::viewed, c4.get()); });
    EXPECT_EQ(store().recentDuplicatesInfo()->notViewedCount(), 1) << "c4 and the three older ones";

    const auto c3 = latestNamed("c3");
    // This call and the next ask for less than the findings already have: c3 is viewed, and none
    // of the five is still merely found. Both must leave the statuses alone.
    onQueue(store(), [&] { store().updateStatus(QNRecentDuplicateStatus::notified, *c3); });
    onQueue(store(), [&] { store().updateStatus(QNRecentDuplicateStatus::found, nullptr); });
    const auto c5 = latestNamed("c5");
    // Raises c5, the last one not viewed. The statuses are then read after a reopening, so they
    // come from the file.
    onQueue(store(), [&] { store().updateStatus(QNRecentDuplicateStatus::viewed, *c5); });
    reopen();
    onQueue(store(), [&] {
        std::map<std::string, QNRecentDuplicateStatus> statuses;
        for (const auto& finding : store().recentDuplicates()) statuses[finding->duplicate()->node()->location().relativeName().data()] = finding->status();
        EXPECT_EQ(statuses, (std::map<std::string, QNRecentDuplicateStatus>{{"c1", QNRecentDuplicateStatus::viewed},
                                                                             {"c2", QNRecentDuplicateStatus::viewed},
                                                                             {"c3", QNRecentDuplicateStatus::viewed},
                                                                             {"c4", QNRecentDuplicateStatus::viewed},
                                                                             {"c5", QNRecentDuplicateStatus::viewed}}))
            << "viewed stays viewed; a lower status changes nothing";
    });
    EXPECT_EQ(store().recentDuplicatesInfo()->notViewedCount(), 0);
}

TEST_F(RecentDuplicates, UpdatingAFindingThatIsNotThereChangesNothing) {
    // Its default id belongs to no stored finding.
    const RecentDuplicate stranger(objectstore::ObjectID(), "x", "/x", "/x", {}, true, false, false, std::nullopt, NodeType::other, 1);
    const auto before = store().recentDuplicatesInfo();
    onQueue(store(), [&] {
        store().updateStatus(QNRecentDuplicateStatus::viewed, stranger);
        // An unknown finding given by pointer must not be treated like null, which would raise
        // every finding.
        store().updateStatus(QNRecentDuplicateStatus::viewed, &stranger);
        EXPECT_EQ(store().fetchRecentDuplicate(objectstore::ObjectID()), nullptr);
        // This id does belong to a stored object, but of another kind, so finding an object is not
        // enough for the lookup.
        EXPECT_EQ(store().fetchRecentDuplicate(copies[0]->objectID()), nullptr) << "a copy is no finding";
        EXPECT_NE(store().fetchRecentDuplicate(latestNamed("c5")->id()), nullptr);
    });
    // Compares the summary object itself: it was not replaced even by an equal one.
    EXPECT_EQ(store().recentDuplicatesInfo(), before) << "no new summary";
}

TEST_F(RecentDuplicates, AnIgnoredCopyLeavesTheFindingsAndComesBackWithItsDateAndStatus) {
    const auto c4 = latestNamed("c4");
    // Given a reference, the update marks c4 alone, where the pointer form would go on to the
    // older ones. That is why four findings remain not viewed below: c5, c3, c2 and c1.
    onQueue(store(), [&] { store().updateStatus(QNRecentDuplicateStatus::viewed, *c4); });
    onQueue(store(), [&] {
        copies[4]->setIgnored(true);
        // The flag is set directly on the copy, so the findings follow only when they are
        // refreshed.
        store().refreshRecentDuplicates();
    });
    auto info = store().recentDuplicatesInfo();
    // c2 moves up into the free place, so the three are chosen from the findings that still count.
    EXPECT_EQ(names(info->latest()), (std::vector<std::string>{"c5", "c3", "c2"}));
    EXPECT_EQ(info->totalCount(), 4);
    EXPECT_EQ(info->notViewedCount(), 4);
    EXPECT_EQ(info->totalSize(), 4 * 1000);
    onQueue(store(), [&] {
        copies[4]->setIgnored(false);
        store().refreshRecentDuplicates();
    });
    info = store().recentDuplicatesInfo();
    EXPECT_EQ(names(info->latest()), (std::vector<std::string>{"c5", "c4", "c3"}));
    const auto back = latestNamed("c4");
    // The finding was kept, not made again. c4 was found three seconds after c1 and the clock now
    // stands at five, so a new finding would have a later date as well as another id.
    EXPECT_EQ(back->foundDate(), c4->foundDate());
    EXPECT_EQ(back->id(), c4->id());
    EXPECT_EQ(info->notViewedCount(), 4) << "still viewed";
    EXPECT_EQ(info->totalCount(), 5);
}

TEST_F(RecentDuplicates, ACleanedCopyStopsCountingInTheCachedSize) {
    onQueue(store(), [&] {
        ASSERT_TRUE(setCleaningNote(*copies[2], cleanedNote()).ok());
        store().refreshRecentDuplicates();
        // Read inside the same block: the refresh itself brings the stored sum up to date, from
        // 5000 to 4000.
        EXPECT_EQ(store().managedState()->cachedRecentDuplicatesSize(), 4 * 1000);
    });
    EXPECT_EQ(store().recentDuplicatesInfo()->totalSize(), 4 * 1000);
    EXPECT_EQ(store().recentDuplicatesInfo()->totalCount(), 4);
    // The original and every finding but one go: no group is left, and nothing is current.
    onQueue(store(), [&] {
        // Copy 2 was cleaned above, so c5 is the only one left. It is untouched, but a copy with
        // no other beside it is no duplicate and stops counting.
        for (std::size_t i : {0, 1, 3, 4}) copies[i]->setIgnored(true);
        store().refreshRecentDuplicates();
    });
    EXPECT_EQ(store().recentDuplicatesInfo()->totalCount(), 0);
    EXPECT_EQ(store().recentDuplicatesInfo()->totalSize(), 0);
}

TEST_F(RecentDuplicates, AFindingWhoseValueCannotBeMadeIsCountedButNotListed) {
    onQueue(store(), [&] {
        // Bytes that cannot be decoded into a node: the finding stays in the store, but no value
        // can be built for it.
        copies[5]->setNodeData({9, 9, 9});
        store().refreshRecentDuplicates();
    });
    const auto info = store().recentDuplicatesInfo();
    // The three newest are picked first and the broken one is dropped afterwards, so c2 does not
    // take the place of c5.
    EXPECT_EQ(names(info->latest()), (std::vector<std::string>{"c4", "c3"})) << "the three newest, one of them left out";
    // The count of new findings covers only those whose value could be built. The not viewed
    // count, the ids and the total go by the stored findings and still say 5.
    EXPECT_EQ(info->newCount(), 4);
    EXPECT_EQ(info->notViewedCount(), 5);
    EXPECT_EQ(info->newIDs().size(), 5u);
    EXPECT_EQ(info->totalCount(), 5);
}

TEST_F(RecentDuplicates, NewFindingsAreReportedOnlyToASenderAndOnlyWhenNew) {
    auto sender = std::make_shared<RecordingAnalyticsSender>();
    store().setAnalyticsSender(sender);
    // Set and taken away again at once. The test keeps the object alive, so its empty list shows
    // that it was not called, not that it was gone.
    store().setAnalyticsSender(nullptr);
    onQueue(store(), [&] {
        auto group = insertGroup(store(), location, {{"z0"}, {"z1"}}, "unreported", 150);
        store().addRecentDuplicates({group.copies[1]});
    });
    EXPECT_EQ(store().recentDuplicatesInfo()->newCount(), 6) << "recorded without a sender";
    EXPECT_TRUE(sender->events.empty()) << "a sender no longer set hears nothing";
    store().setAnalyticsSender(sender);
    // Raises the six findings so far out of the new state. A report covers what is new, and
    // otherwise they would be part of the one checked below.
    onQueue(store(), [&] { store().updateStatus(QNRecentDuplicateStatus::notified, nullptr); });
    onQueue(store(), [&] {
        store().addRecentDuplicates({});
        EXPECT_TRUE(sender->events.empty()) << "no finding is new";
        auto group = insertGroup(store(), location, {{"y0"}, {"y1", false, false, 2'500'000, NodeType::video}}, "big", 200);
        store().addRecentDuplicates({group.copies[1]});
        ASSERT_EQ(sender->events.size(), 1u);
        const auto& event = sender->events.front();
        EXPECT_EQ(event.megabytes, 2);
        EXPECT_EQ(event.number, 1);
        EXPECT_EQ(event.types, (std::vector<std::pair<NodeType, std::int64_t>>{{NodeType::video, 2'500'000}}));
        // The folder "found" lies in none of the user folders, so its whole size goes to the
        // remaining place.
        EXPECT_EQ(event.locations, (std::vector<std::pair<AnalyticsNodeLocation, std::int64_t>>{{AnalyticsNodeLocation::other, 2'500'000}}));
    });
}

// The user folders of a home of the test's own; the process's folders again afterwards.
class UserFoldersOf {
public:
    UserFoldersOf(const std::filesystem::path& documents, const std::filesystem::path& desktop, const std::filesystem::path& download)
        : previous_(*xdg::Directories::current()) {
        // The folders are worked out twice: here only to learn where the settings file belongs,
        // and again below, once the file is there to be read.
        const auto config = xdg::Directories::underRoot(root_.path()).configHome();
        std::filesystem::create_directories(config);
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // the folders are read again.
        std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << documents.string() << "\"\n"
                                                 << "XDG_DESKTOP_DIR=\"" << desktop.string() << "\"\n"
                                                 << "XDG_DOWNLOAD_DIR=\"" << download.string() << "\"\n";
        xdg::Directories::setCurrent(xdg::Directories::underRoot(root_.path()));
    }
    // The body runs before the members are destroyed, so the old folders are current again before
    // the temporary root goes away.
    ~UserFoldersOf() { xdg::Directories::setCurrent(previous_); }

private:
    xdg::TemporaryFolder root_{"quorin-user-folders"};
    // Copied before the constructor body replaces the current folders, which the whole process
    // shares.
    xdg::Directories previous_;
};

TEST_F(RecentDuplicates, FindingsAreLocatedInTheUserFoldersByWholeComponents) {
    // Needs a name: an unnamed temporary would give the old folders back at the end of this line,
    // before anything is reported.
    const UserFoldersOf folders(folder.filesFolder("Documents"), folder.filesFolder("Desktop"), folder.filesFolder("Download"));
    auto sender = std::make_shared<RecordingAnalyticsSender>();
    store().setAnalyticsSender(sender);
    // The fixture's five findings are raised first, so only the four made here are reported.
    onQueue(store(), [&] { store().updateStatus(QNRecentDuplicateStatus::notified, nullptr); });
    std::vector<std::shared_ptr<QNDuplicate>> found;
    const std::vector<std::string> places = {"Documents", "Desktop", "Download", "Documents2"};
    for (const auto& place : places) {
        const auto placeLocation = folder.location(place);
        onQueue(store(), [&] {
            store().addMonitoredLocations({placeLocation}, false);
            // Each place gets its own digest text, so the four pairs are separate groups. The
            // number grows with the findings so far: 300, 310, 320 and 330.
            auto group = insertGroup(store(), placeLocation, {{"kept"}, {"found", false, false, 1'000'000}}, "in " + place, 300 + 10 * static_cast<std::int64_t>(found.size()));
            found.push_back(group.copies[1]);
        });
    }
    // All four go in with one call and therefore make one report, of four findings and 4 megabytes
    // together.
    onQueue(store(), [&] { store().addRecentDuplicates(found); });
    onQueue(store(), [&] {
        ASSERT_EQ(sender->events.size(), 1u);
        const auto& event = sender->events.front();
        EXPECT_EQ(event.number, 4);
        EXPECT_EQ(event.megabytes, 4);
        // Counted by location, so the order of the entries in the report does not matter.
        std::map<AnalyticsNodeLocation, int> counted;
        for (const auto& [where, size] : event.locations) {
            ++counted[where];
            EXPECT_EQ(size, 1'000'000);
        }
        EXPECT_EQ(counted, (std::map<AnalyticsNodeLocation, int>{{AnalyticsNodeLocation::documents, 1},
                                                                 {AnalyticsNodeLocation::desktop, 1},
                                                                 {AnalyticsNodeLocation::downloads, 1},
                                                                 {AnalyticsNodeLocation::other, 1}}))
            << "Documents2 is no Documents";
    });
}

TEST(AnalyticsNodeLocations, TheFirstUserFolderHoldingThePathGivesItsLocation) {
    xdg::TemporaryFolder root("quorin-locations");
    const auto config = xdg::Directories::underRoot(root.path()).configHome();
    std::filesystem::create_directories(config);
    // Desktop is placed inside Documents to make two folders hold the same path, and Download
    // names the home folder itself.
    std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DESKTOP_DIR=\"$HOME/Documents/Desk\"\n"
                                                "XDG_DOWNLOAD_DIR=\"$HOME\"\n";
    // Built again after the file was written, so that its settings are taken in.
    const auto directories = xdg::Directories::underRoot(root.path());
    const auto home = directories.home();
    struct Case {
        std::filesystem::path path;
        AnalyticsNodeLocation location;
    };
    // A folder counts as holding itself. A path below Desk lies in both Documents and Desktop and
    // goes to the one looked at first. Documents2 only shares the beginning of a name, so it
    // matches nothing.
    const Case cases[] = {
        {home / "Documents" / "a", AnalyticsNodeLocation::documents},
        {home / "Documents", AnalyticsNodeLocation::documents},
        {home / "Documents" / "Desk" / "b", AnalyticsNodeLocation::documents},  // Documents is looked at first
        {home / "Documents2" / "a", AnalyticsNodeLocation::other},
        {home / "Download" / "a", AnalyticsNodeLocation::other},  // switched off: it named the home folder
        {"/elsewhere/a", AnalyticsNodeLocation::other},
    };
    for (const auto& c : cases) EXPECT_EQ(analyticsNodeLocation(c.path, directories), c.location) << c.path;
    // Only Documents and Desktop are in the table: Download has no entry, so a path in the home
    // folder is not taken for a download.
    EXPECT_EQ(analyticsLocationTable(directories).size(), 2u);
}

}  // namespace
