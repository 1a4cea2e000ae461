// The Photos agent over the in-memory application and over the read-only stand-in.

#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"

#include <gtest/gtest.h>

#include <future>


#include "FileServices/Sources/AppAgents/PhotosItemInfoFromProperties.h"
#include "FileServices/Sources/AppAgents/PhotosLibraryAgentProvider.h"
#include "FileServices/Sources/AppAgents/PhotosLibraryScripting.h"
#include "FileServices/Sources/FileServicesError.h"
#include "FileServices/tests/PhotosLibraryTestSupport.h"
#include "FileServices/tests/PhotosScriptingDouble.h"
#include "SpecificTools/tests/DiskAccessTestDoubles.h"
#include "platform/bookmarks/Bookmarks.h"
#include "platform/dispatch/DispatchError.h"

using namespace quorin;
using namespace photostest;

namespace {

// Records what the agent reports; stops answering yes after `budget` questions when one is set.
class PhotosBuildRecorder final : public QNPhotosApplicationAgentBuildingItemsDelegate {
public:
    std::optional<int> budget;
    // A list rather than a number, so that a count reported twice would show.
    std::vector<std::int64_t> counts;
    std::vector<std::string> fetched;
    int questions = 0;

    void agentDidCountItems(QNPhotosApplicationAgent&, std::int64_t count) override { counts.push_back(count); }
    void agentDidFetchItem(QNPhotosApplicationAgent&, const PhotosItemInfoPtr& item) override { fetched.push_back(item->identifier()); }
    bool canContinueForAgent(QNPhotosApplicationAgent&) override {
        ++questions;
        // The question is counted before the comparison, so a budget of 25 gives 25 times yes and
        // then no from the 26th on. Refused questions are counted as well.
        return !budget || questions <= *budget;
    }
};

// What one build delivers. A failed or stopped build fills `infos` with the items read so far, so
// both fields are worth checking.
struct PhotosBuilt {
    std::vector<PhotosItemInfoPtr> infos;
    std::optional<Error> error;

    // The pointer belongs to `infos` and is valid only as long as this result lives. An unknown id
    // gives null.
    const PhotosItemInfo* find(const std::string& id) const {
        for (const auto& info : infos) {
            if (info->identifier() == id) return info.get();
        }
        return nullptr;
    }
};

class QNPhotosApplicationAgentTests : public ::testing::Test {
protected:
    // Each call makes a new agent, so whatever lasts from one build to the next within a test
    // lives in the shared `app` and `location`. The agent gets a plain pointer to `timers`, which
    // therefore has to outlive its work.
    std::shared_ptr<QNPhotosApplicationAgent> agent() {
        return std::make_shared<QNPhotosApplicationAgent>(app, QNPhotosApplicationAgent::Environment{location, &timers});
    }
    // The completion refers to the local promise. Blocking on the future keeps that promise alive
    // until the result has been set.
    PhotosBuilt build(const std::shared_ptr<PhotosBuildRecorder>& delegate) {
        std::promise<PhotosBuilt> done;
        agent()->buildPhotosLibraryItemInfos(delegate, [&done](QNPhotosApplicationAgent::Infos infos, std::optional<Error> error) {
            done.set_value({std::move(infos), std::move(error)});
        });
        return done.get_future().get();
    }
    // Numbering starts at "item-0" on every call, so a second call on the same `app` would add
    // items with ids already taken.
    void items(int count) {
        for (int i = 0; i < count; ++i) app->items.push_back(itemProperties("item-" + std::to_string(i)));
    }

    // Its own `location` is left unset, so opening a library is recorded but does not make it
    // current. The test on opening does that itself.
    std::shared_ptr<InMemoryPhotosScripting> app = std::make_shared<InMemoryPhotosScripting>();
    std::shared_ptr<PhotosLibraryLocation> location = std::make_shared<PhotosLibraryLocation>();
    // Declared before `timers`, which is built from it: members are initialised in the order of
    // their declaration. Time moves only when a test advances this clock.
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
};

}  // namespace

TEST_F(QNPhotosApplicationAgentTests, FortyFiveItemsAreReadInBatchesOfTwentyTwentyAndFive) {
    items(45);
    const auto delegate = std::make_shared<PhotosBuildRecorder>();
    const auto built = build(delegate);
    EXPECT_FALSE(built.error);
    EXPECT_EQ(app->batchSizes, (std::vector<std::size_t>{20, 20, 5}));
    EXPECT_EQ(delegate->counts, std::vector<std::int64_t>{45});
    EXPECT_EQ(delegate->fetched.size(), 45u);
    EXPECT_EQ(built.infos.size(), 45u);
    // Before each of the three batches, before each item, and once before the albums.
    EXPECT_EQ(delegate->questions, 3 + 45 + 1);
}

TEST_F(QNPhotosApplicationAgentTests, AStopOrAFailedEventEndsTheListingWithTheItemsSoFar) {
    items(45);
    const auto stopping = std::make_shared<PhotosBuildRecorder>();
    stopping->budget = 1 + 20 + 1 + 3;  // the first batch, then three items of the second
    const auto stopped = build(stopping);
    EXPECT_FALSE(stopped.error);
    // The budget is 25, so question 26, which comes before item 24, is refused and 20 + 3 = 23
    // items remain. The second batch had been read whole by then, which is why two sizes are
    // recorded; the third is never requested.
    EXPECT_EQ(stopped.infos.size(), 23u);
    EXPECT_EQ(app->batchSizes, (std::vector<std::size_t>{20, 20}));

    // The length of this list is the double's call counter. Without clearing it the next call
    // would be the third, and the failure set for the second would not happen.
    app->batchSizes.clear();
    app->failingPropertiesCall = 2;
    // The album holds an item of the first batch, which is delivered, so reading albums after the
    // failure would be noticed below.
    app->addContainer("Holiday", {"item-0"});
    const auto failing = build(std::make_shared<PhotosBuildRecorder>());
    ASSERT_TRUE(failing.error.has_value());
    EXPECT_EQ(*failing.error, makeError(FileServicesError::photosRequestFailed));
    EXPECT_EQ(failing.infos.size(), 20u) << "the first batch is delivered beside the error";
    EXPECT_EQ(app->batchSizes, (std::vector<std::size_t>{20, 20})) << "the failure stops the batching at the next check";
    EXPECT_TRUE(failing.find("item-0")->albums().empty()) << "albums are not read after a failure";
}

TEST_F(QNPhotosApplicationAgentTests, AlbumsNameTheItemsTheyHold) {
    items(3);
    // "not-gathered" matches no item and has to be passed over without harm to the others.
    app->addContainer("Holiday", {"item-0", "item-1", "not-gathered"});
    app->addContainer("Family", {"item-0"});
    app->addContainer("A folder", {"item-2"}, false);
    // Both ways to the albums must agree. Without an album list the agent has to go by the
    // containers, where the folder turns up as well and must be left out.
    for (const bool hasAlbumList : {true, false}) {
        SCOPED_TRACE(hasAlbumList ? "album list" : "containers");
        app->hasAlbumList = hasAlbumList;
        const auto built = build(std::make_shared<PhotosBuildRecorder>());
        ASSERT_EQ(built.infos.size(), 3u);
        // The names come in the order of the containers, so "Holiday" precedes "Family".
        EXPECT_EQ(built.find("item-0")->albums(), (std::vector<std::string>{"Holiday", "Family"}));
        EXPECT_EQ(built.find("item-1")->albums(), std::vector<std::string>{"Holiday"});
        EXPECT_TRUE(built.find("item-2")->albums().empty()) << "a folder holds no items";
    }
    app->items.clear();
    const auto delegate = std::make_shared<PhotosBuildRecorder>();
    EXPECT_TRUE(build(delegate).infos.empty());
    // The count is reported even when there is nothing to read.
    EXPECT_EQ(delegate->counts, std::vector<std::int64_t>{0});
}

TEST(PhotosItemInfoFromPropertiesTests, EachValueCountsOnlyWithItsType) {
    PropertyDictionary full;
    full["id"] = QString("A");
    full["name"] = QString("Sunset");
    full["date"] = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    full["favorite"] = true;
    full["width"] = 4032;
    // The width is an integer and the height a double; both are accepted as numbers.
    full["height"] = 3024.0;
    full["filename"] = QString("IMG_1.HEIC");
    full["location"] = QVariantList{48.85, 2.35};
    full["altitude"] = 35.5;
    const auto info = makePhotosItemInfo(full);
    EXPECT_EQ(info->identifier(), "A");
    EXPECT_EQ(info->name(), "Sunset");
    EXPECT_EQ(info->date(), QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC));
    EXPECT_TRUE(info->isFavorite());
    EXPECT_EQ(info->size().width, 4032);
    EXPECT_EQ(info->size().height, 3024);
    EXPECT_EQ(info->filename(), "IMG_1.HEIC");
    ASSERT_NE(info->location(), nullptr);
    EXPECT_EQ(*info->location(), ImageLocation(48.85, 2.35, 35.5));

    // Several of these values could be converted, such as the text "4032" to a number or the text
    // date to a date. The expected blanks show that the type is checked and nothing is converted.
    PropertyDictionary wrong;
    wrong["id"] = 12;
    wrong["name"] = 5;
    wrong["date"] = QString("2020-01-01");
    wrong["width"] = QString("4032");
    wrong["filename"] = QVariantList{};
    // Three numbers are no coordinate pair, so the whole location is refused rather than its first
    // two values taken.
    wrong["location"] = QVariantList{1.0, 2.0, 3.0};
    const auto absent = makePhotosItemInfo(wrong);
    // A missing identifier or filename becomes an empty string, while a missing name is kept apart
    // as no value.
    EXPECT_EQ(absent->identifier(), "");
    EXPECT_EQ(absent->name(), std::nullopt);
    EXPECT_FALSE(absent->date().isValid());
    EXPECT_FALSE(absent->isFavorite());
    EXPECT_EQ(absent->size().width, 0);
    EXPECT_EQ(absent->filename(), "");
    EXPECT_EQ(absent->location(), nullptr);
}

TEST_F(QNPhotosApplicationAgentTests, OpeningWaitsOnTheClockUntilTheLibraryIsCurrent) {
    const FileUrl library(std::filesystem::path("/home/u/Pictures/Other.photoslibrary"), true);
    // Atomic because the agent's steps raise it from its queue while the test polls it.
    std::atomic<int> asked{0};
    std::promise<bool> opened;
    auto result = opened.get_future();
    // Kept in a variable, unlike in the other tests, because `stepDone` needs the queue of this
    // very agent.
    const auto opening = agent();
    opening->openURL(library, [&]() -> std::int64_t {
        // Photos switches while the agent waits for the third time.
        if (++asked == 3) location->selectLibrary("/HOME/u/Pictures/other.PHOTOSLIBRARY");
        return 0;
    }, [&opened](bool done) { opened.set_value(done); });
    // Once the step that asked is over, its one-second timer is set.
    const auto stepDone = [&](int questions) {
        // The counter rises in the middle of a step. The empty block on the agent's queue returns
        // only after that step is over; without it the clock could move before the timer is set,
        // and the timer would then fire a second too late for this test.
        return doubles::eventually([&] { return asked.load() == questions; }) && opening->internalQueue()->sync([] {}).ok();
    };
    ASSERT_TRUE(stepDone(1));
    // Question 1 comes at once, question 2 after one second and question 3, which switches the
    // library, after two. The switch is noticed only at the next step, so the result is still open
    // at the end of both rounds.
    for (int second = 1; second <= 2; ++second) {
        clock->advance(std::chrono::seconds(1));
        ASSERT_TRUE(stepDone(second + 1));
        EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    }
    clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(result.get()) << "paths compare without regard to case";
    // The command was sent once, although the agent waited three times.
    EXPECT_EQ(app->opened, std::vector<std::string>{library.path().string()});

    // -1 gives up at once; 1 sends the command again without waiting.
    std::vector<std::int64_t> answers{1, 7, -1};
    std::promise<bool> refused;
    agent()->openURL(library, [&answers]() {
        // Answers are used up in order. There are three, and a fourth question would read from an
        // empty vector, so the agent has to give up by then.
        const auto answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }, [&refused](bool done) { refused.set_value(done); });
    EXPECT_FALSE(refused.get_future().get());
    // Three in all: the one from the first opening, the first command here and the one sent again
    // after the answer 1. The clock stands still during this part.
    EXPECT_EQ(app->opened.size(), 3u);
}

TEST_F(QNPhotosApplicationAgentTests, AddingCreatesTheAlbumWhenNeededAndExportsOnlyIntoAGivenFolder) {
    items(3);
    // A container that is not an album, for the last row of the table.
    app->addContainer("Folder named Removed", {}, false);
    xdg::TemporaryFolder destination("photos-export");
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        std::string album;
        bool withFolder;
        std::set<std::string> succeeded;
        std::size_t adds;
        std::size_t exports;
    };
    // The rows share one application and build on each other, so their order matters. `adds` and
    // `exports` are running totals: the third row leaves them at 2 and 1 because it adds and
    // exports nothing.
    const Case cases[] = {
        {"new album, two known items", {"item-0", "unknown", "item-2"}, "Removed copies", true, {"item-0", "item-2"}, 1, 1},
        {"the album made before, no folder", {"item-1"}, "Removed copies", false, {"item-1"}, 2, 1},
        {"no identifiers", {}, "Another", true, {}, 2, 1},
        {"a folder of that name is found too", {"item-1"}, "Folder named Removed", false, {"item-1"}, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<std::pair<std::set<std::string>, std::optional<Error>>> done;
        agent()->addMediaItems(c.ids, c.album, c.withFolder ? std::optional(destination.path()) : std::nullopt,
                               [&done](std::set<std::string> succeeded, std::optional<Error> error) {
                                   done.set_value({std::move(succeeded), std::move(error)});
                               });
        const auto [succeeded, error] = done.get_future().get();
        EXPECT_FALSE(error);
        // An identifier the application does not know is missing from the set, but causes no
        // error.
        EXPECT_EQ(succeeded, c.succeeded);
        EXPECT_EQ(app->added.size(), c.adds);
        EXPECT_EQ(app->exports.size(), c.exports);
    }
    // "unknown" is sorted out before the command is sent, and the other two keep their order.
    EXPECT_EQ(app->added.front(), (std::pair<std::vector<std::string>, std::string>{{"item-0", "item-2"}, "Removed copies"}));
    // Copies made while adding to an album are exported as originals; the plain export in the next
    // test is not.
    EXPECT_TRUE(app->exports.front().usingOriginals);
    std::size_t albumsNamed = 0;
    for (const auto& container : app->containerList) albumsNamed += container.scripting.name == "Removed copies";
    EXPECT_EQ(albumsNamed, 1u) << "made once, then found";
    EXPECT_EQ(app->containerList.size(), 3u) << "\"Another\" was made although it got no items";

    app->createsAlbums = false;
    std::promise<std::optional<Error>> failed;
    agent()->addMediaItems({"item-0"}, "Never made", std::nullopt,
                           [&failed](std::set<std::string> succeeded, std::optional<Error> error) {
                               // Checked before the promise is set, since setting it lets the
                               // waiting test go on.
                               EXPECT_TRUE(succeeded.empty());
                               failed.set_value(std::move(error));
                           });
    const auto error = failed.get_future().get();
    ASSERT_TRUE(error.has_value());
    // A refused album turns into an error under the agent's own identifier, and no item counts as
    // added.
    EXPECT_TRUE(error->is(QNPhotosApplicationAgent::kBundleIdentifier, static_cast<std::int64_t>(FileServicesError::photosRequestFailed)));
}

TEST_F(QNPhotosApplicationAgentTests, ExportFoldersStayInsideTheDestination) {
    xdg::TemporaryFolder root("photos-export");
    const auto destination = root.path() / "destination";
    std::filesystem::create_directories(destination);
    // Leads from inside the destination back to its parent, so "link/through" would end up beside
    // the destination without containing any "..".
    std::filesystem::create_symlink(root.path(), destination / "link");
    // Each refused id leaves in its own way: ".." at the start, an absolute path that replaces the
    // destination when joined to it, "a/../../b" that comes down to "../b", and the link. The
    // empty id would name the destination itself.
    const std::vector<std::string> ids{"plain", "nested/item", "../escaped", "/absolute", "a/../../b", "link/through", ""};
    QNPhotosApplicationAgent::Infos infos;
    for (const auto& id : ids) {
        app->items.push_back(itemProperties(id));
        infos.push_back(makePhotosItemInfo(itemProperties(id)));
    }
    std::promise<std::optional<Error>> done;
    agent()->exportInfos(infos, destination, [&done](std::optional<Error> error) { done.set_value(std::move(error)); });
    // Ids that are refused are left out without an error, and the others are still exported.
    EXPECT_FALSE(done.get_future().get());

    std::vector<std::string> exported;
    for (const auto& record : app->exports) {
        EXPECT_FALSE(record.usingOriginals);
        // `relative` resolves symbolic links first, so an export through "link" would show up as a
        // path starting with "..".
        exported.push_back(std::filesystem::relative(record.folder, destination).string());
    }
    EXPECT_EQ(exported, (std::vector<std::string>{"plain", "nested/item"}));
    std::vector<std::string> rootEntries;
    for (const auto& entry : std::filesystem::directory_iterator(root.path())) rootEntries.push_back(entry.path().filename().string());
    EXPECT_EQ(rootEntries, std::vector<std::string>{"destination"}) << "nothing was made beside the destination";
}

// A stored date no date can hold (a damaged or hostile database) is no date: the item is read
// without one, and nothing converts the number out of range.
TEST(PhotosLibraryScriptingTests, AnImageDateOutOfRangeGivesNoDate) {
    PhotosLibraryFixture fixture;
    PhotosDatabaseRows rows;
    rows.item("V1", "2019/IMG_1.jpg", "Far");
    rows.item("V2", "2019/IMG_2.jpg", "Far back");
    rows.item("V3", "2019/IMG_3.jpg", "Fine");
    // Too large for any 64-bit integer, in seconds as in milliseconds. Converting such a double to
    // an integer has no defined result, so the range must be checked first.
    rows.versions[0].imageDate = 1e300;
    rows.versions[1].imageDate = -1e15;  // thirty million years back: fits the milliseconds, but is no photo's date
    // An ordinary date after the two bad ones shows that they do not spoil the items that follow.
    rows.versions[2].imageDate = 600'000'000;
    fixture.writeLibrary(rows);
    xdg::TemporaryFolder cache("photos-cache");
    objectstore::ForeignDatabaseOptions database;
    database.copiesRoot = cache.path();
    const auto clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers(clock);
    PhotosLibraryAgentProvider provider({std::make_shared<PhotosLibraryLocation>(), &timers}, database);
    auto agent = provider.applicationAgent(FileUrl(fixture.library, true), AppAgentAction::scan, [] { return true; }).wait();
    ASSERT_TRUE(agent.ok()) << describe(agent.error());
    std::promise<PhotosBuilt> done;
    (*agent)->buildPhotosLibraryItemInfos(std::make_shared<PhotosBuildRecorder>(), [&done](QNPhotosApplicationAgent::Infos infos,
                                                                                        std::optional<Error> error) {
        done.set_value({std::move(infos), std::move(error)});
    });
    const auto built = done.get_future().get();
    EXPECT_FALSE(built.error);
    ASSERT_EQ(built.infos.size(), 3u);
    EXPECT_FALSE(built.find("V1")->date().isValid());
    EXPECT_FALSE(built.find("V2")->date().isValid());
    // 978307200 is the Unix time at which 2001 begins in UTC. The stored seconds count from there,
    // so the sum, 1578307200, falls in early January 2020.
    EXPECT_EQ(built.find("V3")->date(), QDateTime::fromSecsSinceEpoch(978'307'200 + 600'000'000, Qt::UTC));
}

TEST(PhotosLibraryScriptingTests, TheStandInReadsFactsAndAlbumsFromTheDatabaseAndRefusesEdits) {
    PhotosLibraryFixture fixture;
    PhotosDatabaseRows rows;
    rows.item("V1", "2019/IMG_1.jpg", "Sunset");
    rows.item("V2", "2019/IMG_2.jpg", "Beach");
    rows.item("V3", "2019/IMG_3.jpg", "Trashed");
    rows.versions[0].imageDate = 600'000'000;  // seconds since 2001
    rows.versions[0].favorite = true;
    // Still a row of the database, but the build is expected to give two items, without this one.
    rows.versions[2].trashed = true;
    rows.albums.push_back({"Holiday", {"V1", "V2"}});
    fixture.writeLibrary(rows);
    xdg::TemporaryFolder cache("photos-cache");
    objectstore::ForeignDatabaseOptions database;
    database.copiesRoot = cache.path();
    const auto location = std::make_shared<PhotosLibraryLocation>();
    const auto clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers(clock);
    PhotosLibraryAgentProvider provider({location, &timers}, database);

    // The provider answers with a future; waiting on it gives either an agent or an error. The
    // last argument is asked whether to go on, and a no is tried at the end of this test.
    auto agent = provider.applicationAgent(FileUrl(fixture.library, true), AppAgentAction::scan, [] { return true; }).wait();
    ASSERT_TRUE(agent.ok()) << describe(agent.error());
    std::promise<PhotosBuilt> done;
    (*agent)->buildPhotosLibraryItemInfos(std::make_shared<PhotosBuildRecorder>(), [&done](QNPhotosApplicationAgent::Infos infos,
                                                                                        std::optional<Error> error) {
        done.set_value({std::move(infos), std::move(error)});
    });
    const auto built = done.get_future().get();
    EXPECT_FALSE(built.error);
    ASSERT_EQ(built.infos.size(), 2u) << "the trashed version is no item";
    const auto* first = built.find("V1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "Sunset");
    EXPECT_EQ(first->date(), QDateTime::fromSecsSinceEpoch(978'307'200 + 600'000'000, Qt::UTC));
    EXPECT_TRUE(first->isFavorite());
    EXPECT_EQ(first->filename(), "IMG_1.jpg") << "the master's file name";
    EXPECT_EQ(first->size().width, 640);
    EXPECT_EQ(first->albums(), std::vector<std::string>{"Holiday"});
    EXPECT_FALSE(built.find("V2")->isFavorite());

    // V1 and "Holiday" both exist, so the refusal concerns the edit itself and not an unknown item
    // or album.
    std::promise<std::optional<Error>> refused;
    (*agent)->addMediaItems({"V1"}, "Holiday", std::nullopt, [&refused](std::set<std::string> succeeded, std::optional<Error> error) {
        EXPECT_TRUE(succeeded.empty());
        refused.set_value(std::move(error));
    });
    const auto refusal = refused.get_future().get();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, makeError(FileServicesError::photosRequestFailed));

    EXPECT_EQ((*agent)->pathOfCurrentPhotosLibrary(), std::nullopt) << "no library is current before one is opened";
    std::promise<bool> opened;
    auto openedResult = opened.get_future();
    (*agent)->openURL(FileUrl(fixture.library, true), [] { return std::int64_t(0); }, [&opened](bool done) { opened.set_value(done); });
    // The library becomes current before the open step sets its timer on this test's service: wait
    // for the whole step, or the agent's queue could still be using the service once it is gone.
    const auto stepDone = [&] { return (*agent)->internalQueue()->sync([] {}).ok(); };
    ASSERT_TRUE(stepDone());
    // The library is current before the clock has moved, yet the open is not finished until its
    // next check a second later.
    EXPECT_EQ(location->pathOfCurrentPhotosLibrary(), fixture.library.string());
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(stepDone());
    // Asks without waiting, so that a check that never came would fail here instead of blocking in
    // `get`.
    ASSERT_EQ(openedResult.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "the check a second later ends the open";
    EXPECT_TRUE(openedResult.get());

    // Both actions would have to change the library, so no agent is handed out for them, whereas
    // the scan above gets one for the same library.
    for (const auto action : {AppAgentAction::clean, AppAgentAction::revert}) {
        auto refusedAgent = provider.applicationAgent(FileUrl(fixture.library, true), action, [] { return true; }).wait();
        ASSERT_FALSE(refusedAgent.ok());
        EXPECT_EQ(refusedAgent.error(), makeError(FileServicesError::unableToOpenPhotosBridge));
    }
    // A no to the question ends in a cancellation, which callers can tell apart from a library
    // that cannot be opened.
    auto cancelled = provider.applicationAgent(FileUrl(fixture.library, true), AppAgentAction::scan, [] { return false; }).wait();
    ASSERT_FALSE(cancelled.ok());
    EXPECT_TRUE(dispatch::isCancellation(cancelled.error()));
    // The folder exists but holds no database. It gives the same error as an action that is not
    // supported.
    auto noDatabase = provider.applicationAgent(FileUrl(fixture.tree.folder("Empty.photoslibrary"), true), AppAgentAction::scan,
                                                [] { return true; })
                          .wait();
    ASSERT_FALSE(noDatabase.ok());
    EXPECT_EQ(noDatabase.error(), makeError(FileServicesError::unableToOpenPhotosBridge));
}

TEST(PhotosLibraryLocationTests, TheSelectedLibraryElseTheStoredBookmarkIsCurrent) {
    walktest::TempTree tree;
    const auto stored = tree.folder("Pictures/Stored.photoslibrary");
    const auto store = defaults::UserDefaults::inMemory();
    const auto preferences = std::make_shared<StoredApplicationPreferences>();
    preferences->setStore(PhotosLibraryLocation::kPreferencesDomain, store);

    EXPECT_EQ(PhotosLibraryLocation().pathOfCurrentPhotosLibrary(), std::nullopt) << "no preferences by default";
    // The same object is asked again after each change to the store and gives a new answer each
    // time, so the stored value has to be read on each call and not once at construction.
    PhotosLibraryLocation location(preferences);
    EXPECT_EQ(location.pathOfCurrentPhotosLibrary(), std::nullopt) << "nothing stored";
    ASSERT_TRUE(store->set(PhotosLibraryLocation::kLibraryBookmarkKey, defaults::PropertyValue::from(std::string("not data"))));
    EXPECT_EQ(location.pathOfCurrentPhotosLibrary(), std::nullopt) << "a value of another type";
    // The bookmark is made from a folder that exists in the temporary tree, so it can be resolved
    // to the same path again.
    const auto record = bookmarks::createBookmark(stored);
    ASSERT_TRUE(record);
    ASSERT_TRUE(store->set(PhotosLibraryLocation::kLibraryBookmarkKey, defaults::PropertyValue::from(defaults::Data(record->encode()))));
    EXPECT_EQ(location.pathOfCurrentPhotosLibrary(), stored.string());

    // This path does not exist, and the bookmark is still stored. The selection wins all the same
    // and is answered as it was given.
    location.selectLibrary("/elsewhere/Chosen.photoslibrary");
    EXPECT_EQ(location.pathOfCurrentPhotosLibrary(), "/elsewhere/Chosen.photoslibrary") << "the library opened last";
}
