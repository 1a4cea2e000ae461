// The library policies' agents, the Photos application's album and the photo library's export and
// deletion, over the Photos agent's in-memory scripting and an in-memory asset library.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "CleaningService/Sources/CleaningPolicy/PhotoExportFile.h"
#include "CleaningService/Sources/Model/CleaningContext.h"
#include "CleaningService/tests/CleaningTestSupport.h"
#include "FileServices/Sources/AppAgents/AppAgentsProvider.h"
#include "FileServices/Sources/AppAgents/QNITunesApplicationAgent.h"
#include "FileServices/Sources/AppAgents/QNPhotosApplicationAgent.h"
#include "FileServices/tests/MusicLibraryTestSupport.h"
#include "FileServices/tests/PhotosScriptingDouble.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerService.h"

using namespace cleaningtest;
using photostest::InMemoryPhotosScripting;

namespace {

// Hands out the agents it was given and counts what comes back.
template <typename Agent>
class CountingAgentProvider final : public ApplicationAgentProvider<Agent> {
public:
    using AgentPtr = std::shared_ptr<Agent>;
    AgentPtr agent;  // none: every request fails
    std::vector<AppAgentAction> asked;
    std::vector<FileUrl> libraries;
    std::vector<AgentPtr> handedBack;

    // The promise is settled before its future is handed out, so the caller gets an answer without
    // waiting and the stop check passed in goes unused. The request is noted before the outcome is
    // chosen, so a refused one is recorded too.
    dispatch::Future<AgentPtr> applicationAgent(const FileUrl& libraryURL, AppAgentAction action, std::function<bool()>) override {
        asked.push_back(action);
        libraries.push_back(libraryURL);
        dispatch::Promise<AgentPtr> answer;
        if (agent) {
            answer.succeed(agent);
        } else {
            answer.fail(CleaningError(CleaningError::undefined).toError());
        }
        return answer.future();
    }
    // An agent returned twice is listed twice, which is how a test tells one hand back from two.
    void didFinishUsingApplicationAgent(const AgentPtr& received) override { handedBack.push_back(received); }
};

// Both getters return the same counting provider at every call, so what a policy asks for in
// prepare and returns in tearDown adds up in one place the test can read.
class TestAgentsProvider final : public AppAgentsProvider {
public:
    std::shared_ptr<CountingAgentProvider<QNITunesApplicationAgent>> music = std::make_shared<CountingAgentProvider<QNITunesApplicationAgent>>();
    std::shared_ptr<CountingAgentProvider<QNPhotosApplicationAgent>> photos = std::make_shared<CountingAgentProvider<QNPhotosApplicationAgent>>();
    std::shared_ptr<ITunesApplicationAgentProvider> iTunesAgentProvider() override { return music; }
    std::shared_ptr<PhotosApplicationAgentProvider> photosAgentProvider() override { return photos; }
};

// The in-memory Photos application, whose album command can be held until the test lets it go.
class GatedPhotosScripting final : public PhotosScripting {
public:
    InMemoryPhotosScripting inner;
    // add reads this without taking the mutex, so it must be set before any call that can reach
    // add from another thread.
    bool isHolding = false;

    // The flag stays set once raised: a release that comes before the command is not lost, and
    // later commands pass straight through.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Returns at once if the command has already arrived. With isHolding false nothing raises
    // held_, and this would block for good.
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }

    bool isRunning() const override { return true; }
    std::vector<std::string> mediaItemIDs() const override { return inner.mediaItemIDs(); }
    std::vector<PropertyDictionary> propertiesOfMediaItems(const std::vector<std::string>& ids) const override {
        return inner.propertiesOfMediaItems(ids);
    }
    bool answersAlbums() const override { return inner.answersAlbums(); }
    std::vector<PhotosScriptingContainer> albums() const override { return inner.albums(); }
    std::vector<PhotosScriptingContainer> containers() const override { return inner.containers(); }
    std::vector<std::string> mediaItemIDsOfContainer(const PhotosScriptingContainer& container) const override {
        return inner.mediaItemIDsOfContainer(container);
    }
    bool hasMediaItemWithID(const std::string& id) const override { return inner.hasMediaItemWithID(id); }
    void open(const FileUrl& library) override { inner.open(library); }
    std::optional<PhotosScriptingContainer> createAlbum(const std::string& name) override { return inner.createAlbum(name); }
    // When holding, the call first announces that it has arrived and then sleeps until release.
    // The inner application is changed after that, so inner.added stays empty for as long as the
    // command is held.
    void add(const std::vector<std::string>& ids, const PhotosScriptingContainer& album) override {
        if (isHolding) {
            std::unique_lock lock(mutex_);
            held_ = true;
            // One condition variable serves both directions, the test waiting for held_ and this
            // call waiting for released_. Each side therefore rechecks its own flag when woken.
            changed_.notify_all();
            // Waiting gives up the mutex, without which release could not take it to set the flag.
            changed_.wait(lock, [&] { return released_; });
        }
        inner.add(ids, album);
    }
    void exportItems(const std::vector<std::string>& ids, const std::filesystem::path& folder, bool usingOriginals) override {
        inner.exportItems(ids, folder, usingOriginals);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// An asset library in memory: the assets with their image data (none: the data cannot be had).
class InMemoryAssetLibrary final : public PhotoAssetLibrary {
public:
    // A vector and not a map, so a test sets the order in which fetchAssets returns the assets.
    std::vector<std::pair<std::string, std::optional<std::string>>> assets;
    bool refusesDeletion = false;
    std::vector<std::vector<std::string>> deletions;

    // The answer follows the order of the library, not that of the request, and leaves out IDs it
    // does not hold: with A alone in the library, asking for A and gone gives just A.
    std::vector<std::string> fetchAssets(const std::set<std::string>& ids) const override {
        std::vector<std::string> found;
        for (const auto& [id, data] : assets) {
            if (ids.contains(id)) found.push_back(id);
        }
        return found;
    }
    // An unknown ID and a known asset without data give the same empty answer, so a caller cannot
    // tell them apart here.
    std::optional<std::string> requestImageData(const std::string& id) const override {
        for (const auto& [known, data] : assets) {
            if (known == id) return data;
        }
        return std::nullopt;
    }
    // The request is recorded even when it is refused, and assets is left as it was in both cases,
    // so the same asset can be fetched and deleted again later in a test.
    Result<void> deleteAssets(const std::vector<std::string>& ids) override {
        deletions.push_back(ids);
        if (refusesDeletion) return posixError(ECANCELED);
        return {};
    }
};

// A file that cannot be opened reads as empty text, so comparing with a text that is not empty
// also shows that the file exists.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LibraryPoliciesTests : public ::testing::Test {
protected:
    void SetUp() override { registerCleaningServiceArchiveClasses(); }

    QNDirectoryNodePtr photosLibrary() const {
        return libraryNode(location, "Photos Library.photoslibrary",
                           std::make_shared<const PhotosLibraryInfo>(std::nullopt, true));
    }
    // The ID names the asset and its file below originals, while filename is kept apart in the
    // item's info and is the name an export goes by. For example B with IMG.jpg lies at
    // originals/B.jpg, yet is exported under a name made from IMG.jpg.
    CleaningItemPtr photoItem(const std::string& id, const std::string& filename) const {
        auto info = std::make_shared<const PhotosItemInfo>(id, std::nullopt, QDateTime(), false, 1, 1, filename, nullptr);
        FileSpec spec;
        spec.relative = {"Photos Library.photoslibrary", "originals", id + ".jpg"};
        QNBaseNodePtr node = std::make_shared<QNPhotosLibraryItemNode>(id, std::move(info), photosLibrary(), fileParts(location, spec),
                                                                       QNPhotosLibraryItemNode::Files{});
        return itemOf(node);
    }
    // The node must have a URL, since it is dereferenced unchecked. The object IDs are empty and
    // there are no kept copies, so these items stand for nothing in a store.
    static CleaningItemPtr itemOf(const QNBaseNodePtr& node) {
        return std::make_shared<CleaningItem>(node, EquivalenceKind::exactHash, objectstore::ObjectID(), objectstore::ObjectID(),
                                              std::nullopt, *node->url(), std::vector<KeptCopy>{});
    }

    CleaningSessionPtr sessionFor(CleaningPolicyPtr policy, bool fake, std::optional<std::filesystem::path> exportFolder = {}) const {
        // A copy is changed, so that the folder option set for one test does not reach the shared
        // default rules.
        auto made = CleaningRules::makeCopy(*CleaningRules::defaultRules());
        if (exportFolder) made->setCleaningOption(FileCleaningOptionBox::moveToFolderBox(FileUrl(*exportFolder, true)));
        return std::make_shared<CleaningSession>(made, std::move(policy), fake);
    }

    // Builds the context the policies work in, with the performers a test does not supply filled
    // in. The fixture owns the context and holds one at a time: the next call destroys the last,
    // and a reference from an earlier call must not be used after it.
    CleaningContext& contextFor(CleaningSessionPtr session, CleaningPerformers performers = {}) {
        // Pauses are noted and not slept, so the tests run at once and can check how long a policy
        // meant to wait.
        performers.wait = [this](double seconds) { waits.push_back(seconds); };
        // A test that does not care about reverting gets one that succeeds and does nothing. One
        // that a test has set is kept.
        if (!performers.revert) performers.revert = [](const CleaningAction&, CleanableItem&, CleaningContext&) -> Result<void> { return {}; };
        // The one second is measured by timers on the virtual clock, so it runs out when a test
        // advances that clock, however long the test really takes.
        performers.agentWait = AgentAnswerWait{std::chrono::seconds(1), &timers};
        context = std::make_unique<CleaningContext>(
            [this](const SessionReport& report) {
                // A clean may run on another thread, as in the test of a stop during the album
                // wait, so the list is guarded while it grows.
                std::lock_guard lock(reportsMutex);
                reports.emplace_back(report.kind, report.cleaningItem);
            },
            std::move(session), [this] { return !stopped.load(); }, std::move(performers));
        return *context;
    }

    // Holds for an item with exactly one action, the Photos one. An item that was also removed as
    // a file would not pass.
    static bool gotPhotosAction(const CleaningItem& item) {
        return !item.hasFailed() && item.actions().size() == 1 &&
               dynamic_cast<const CleaningAddedToTrashPhotosAction*>(item.actions().front().get());
    }
    // Gives nothing for an item that has not failed, so comparing with a code also checks that it
    // did. The number comes without the kind of error it belongs to: EACCES and a CleaningError
    // code are compared alike.
    static std::optional<std::int64_t> failureCode(const CleaningItem& item) {
        const auto* failed = std::get_if<CleaningItem::Failed>(&item.state());
        if (!failed) return std::nullopt;
        return failed->error.code();
    }

    ScanLocationPtr location = resultsstoretest::location("/data");
    // Must be declared before timers, which is built from it.
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    // Atomic because a test raises it on its own thread while a clean on another thread reads it
    // through the context's check.
    std::atomic<bool> stopped{false};
    // Shared by all contexts of one test and not cleared between them.
    std::vector<double> waits;
    std::mutex reportsMutex;
    std::vector<std::pair<SessionReport::Kind, CleaningItemPtr>> reports;
    // Declared after the timers, the stop flag and the reports its callbacks use, so it is
    // destroyed before them.
    std::unique_ptr<CleaningContext> context;
    quorin::testing::TempDir folder;
};

}  // namespace

// Follows an agent from provider to context and back, for both kinds of library. The agent lives
// in the context, which is why the same policy can be used again with a new context further down.
TEST_F(LibraryPoliciesTests, TearDownHandsBackEachAgentReceivedOnceAndEmptiesTheContext) {
    TestAgentsProvider provider;
    provider.music->agent = std::make_shared<QNITunesApplicationAgent>(std::make_shared<musictest::InMemoryMusicScripting>());
    provider.photos->agent = std::make_shared<QNPhotosApplicationAgent>(std::make_shared<InMemoryPhotosScripting>());
    const auto library = photosLibrary();
    const auto musicPolicy = std::make_shared<ITunesCleaningPolicy>(FileUrl("/data/Music", true), library->mediaLibraryInfo());
    const auto photosPolicy = std::make_shared<PhotosCleaningPolicy>(*library->url(), library->mediaLibraryInfo());

    auto& music = contextFor(sessionFor(musicPolicy, false));
    // Prepared for a revert here and for a clean below. The provider must be asked with the action
    // given and with the library's own URL.
    musicPolicy->prepare(music, &provider, AppAgentAction::revert);
    EXPECT_EQ(music.iTunesAgent(), provider.music->agent);
    EXPECT_EQ(provider.music->asked, std::vector<AppAgentAction>{AppAgentAction::revert});
    EXPECT_EQ(provider.music->libraries, std::vector<FileUrl>{FileUrl("/data/Music", true)});
    musicPolicy->tearDown(music, &provider, AppAgentAction::revert);
    // The first tearDown took the agent out of the context, so the second has none to return and
    // the count stays at one.
    musicPolicy->tearDown(music, &provider, AppAgentAction::revert);
    EXPECT_FALSE(music.iTunesAgent());
    EXPECT_EQ(provider.music->handedBack.size(), 1u);

    auto& photos = contextFor(sessionFor(photosPolicy, false));
    photosPolicy->prepare(photos, &provider, AppAgentAction::clean);
    EXPECT_EQ(photos.photosAgent(), provider.photos->agent);
    photosPolicy->tearDown(photos, &provider, AppAgentAction::clean);
    photosPolicy->tearDown(photos, &provider, AppAgentAction::clean);
    EXPECT_FALSE(photos.photosAgent());
    EXPECT_EQ(provider.photos->handedBack, std::vector<std::shared_ptr<QNPhotosApplicationAgent>>{provider.photos->agent});

    // A refused agent is neither kept nor handed back, and every item then fails for want of it.
    provider.photos->agent = nullptr;
    auto& refused = contextFor(sessionFor(photosPolicy, false));
    photosPolicy->prepare(refused, &provider, AppAgentAction::clean);
    EXPECT_FALSE(refused.photosAgent());
    const auto item = photoItem("A", "a.jpg");
    photosPolicy->clean({item}, refused);
    EXPECT_EQ(failureCode(*item), CleaningError::unableToGetPhotosAgent);
    photosPolicy->tearDown(refused, &provider, AppAgentAction::clean);
    // Still the one hand back from the earlier context: tearing down after a refusal adds none.
    EXPECT_EQ(provider.photos->handedBack.size(), 1u);
}

TEST_F(LibraryPoliciesTests, TracksLeaveTheLibraryAndOnlyFilesInsideItsFolderAreRemoved) {
    const auto info = std::make_shared<const ITunesLibraryInfo>(true, std::nullopt, true);
    const auto library = libraryNode(location, "Music", info);
    const auto policy = std::make_shared<ITunesCleaningPolicy>(*library->url(), info);
    auto trackItem = [&](std::vector<std::string> relative) {
        FileSpec spec;
        spec.relative = std::move(relative);
        return itemOf(trackNode(location, library, spec));
    };
    const auto inside = trackItem({"Music", "Media", "inside.mp3"});
    const auto outside = trackItem({"Elsewhere", "outside.mp3"});
    const auto refused = trackItem({"Music", "Media", "refused.mp3"});
    // One action object serves all the tracks, so the checks can compare pointers to see that this
    // very deletion was kept or reverted.
    const auto deleted = std::make_shared<CleaningDeletedITunesItemAction>(nullptr);
    std::vector<CleaningItem*> removedFiles;
    std::vector<const CleaningAction*> reverted;
    CleaningPerformers performers;
    performers.iTunesItemDeletion = [&](CleaningItem&, CleaningContext&) { return Result<CleaningActionPtr>(CleaningActionPtr(deleted)); };
    // Notes the item before it refuses, so a failed removal counts as tried. That is why refused
    // appears in removedFiles while outside, whose file is not below Music, does not.
    performers.cleaningOption = [&](CleaningItem& item, CleaningContext&) -> Result<CleaningActionPtr> {
        removedFiles.push_back(&item);
        if (&item == refused.get()) return posixError(EACCES);
        return CleaningActionPtr(std::make_shared<CleaningRemovedAction>());
    };
    performers.revert = [&](const CleaningAction& action, CleanableItem&, CleaningContext&) -> Result<void> {
        reverted.push_back(&action);
        return {};
    };
    auto& cleaning = contextFor(sessionFor(policy, false), std::move(performers));

    EXPECT_FALSE(policy->clean({inside, outside, refused}, cleaning));

    EXPECT_EQ(removedFiles, (std::vector<CleaningItem*>{inside.get(), refused.get()}));
    // The track's deletion and the file's removal. For outside, the deletion alone is a full
    // success.
    EXPECT_EQ(inside->actions().size(), 2u);
    EXPECT_EQ(outside->actions(), CleaningActions{deleted});
    // The file that could not be removed puts its track back.
    EXPECT_EQ(failureCode(*refused), EACCES);
    // One revert for three deletions: the tracks of inside and outside stay deleted although
    // another item in the same clean failed.
    EXPECT_EQ(reverted, std::vector<const CleaningAction*>{deleted.get()});
    // Two reports for an item, three items.
    EXPECT_EQ(reports.size(), 6u);

    // Without a deletion to run (no agent side at all) and after a stop, nothing more is done.
    auto& bare = contextFor(sessionFor(policy, false));
    const auto lone = trackItem({"Music", "lone.mp3"});
    policy->clean({lone}, bare);
    EXPECT_EQ(failureCode(*lone), CleaningError::undefined);
    // The context reads this flag through the fixture, so the stop reaches the context that
    // already exists.
    stopped = true;
    const auto untouched = trackItem({"Music", "untouched.mp3"});
    policy->clean({untouched}, bare);
    // An item not reached before a stop is neither failed nor cleaned, so it remains as it was.
    EXPECT_FALSE(untouched->hasFailed());
    EXPECT_TRUE(untouched->actions().empty());
}

// Mixes two photos the application has with a plain file and a photo it lacks, to show that the
// bad items fail on their own without holding back the good ones.
TEST_F(LibraryPoliciesTests, PhotosItemsGoIntoTheAlbumAndWhatTheApplicationLacksFails) {
    auto app = std::make_shared<InMemoryPhotosScripting>();
    app->items = {photostest::itemProperties("A"), photostest::itemProperties("B")};
    auto agent = std::make_shared<QNPhotosApplicationAgent>(app);
    const auto library = photosLibrary();
    const auto policy = std::make_shared<PhotosCleaningPolicy>(*library->url(), library->mediaLibraryInfo());
    auto& cleaning = contextFor(sessionFor(policy, false));
    // The agent is set directly, so no provider or prepare is needed here.
    cleaning.setPhotosAgent(agent);
    const auto a = photoItem("A", "a.jpg");
    const auto b = photoItem("B", "b.jpg");
    // C is a proper Photos item, but it is not among the application's items.
    const auto gone = photoItem("C", "c.jpg");
    FileSpec plainSpec;
    plainSpec.relative = {"plain.jpg"};
    const auto plain = itemOf(fileNode(location, plainSpec));

    EXPECT_FALSE(policy->clean({a, plain, gone, b}, cleaning));

    ASSERT_EQ(app->added.size(), 1u);
    // Both photos go in one command, in the order given, although two failing items were listed
    // between them.
    EXPECT_EQ(app->added.front().first, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(app->added.front().second, "Quorin Duplicates");
    EXPECT_TRUE(gotPhotosAction(*a));
    EXPECT_TRUE(gotPhotosAction(*b));
    EXPECT_EQ(failureCode(*plain), CleaningError::undefined);
    EXPECT_EQ(failureCode(*gone), CleaningError::undefined);
    // Each item is reported, then saved, in the order given.
    ASSERT_EQ(reports.size(), 8u);
    // The item at position i has reports 2i and 2i + 1. The plain file is at position 1, so its
    // reports are 2 and 3.
    EXPECT_EQ(reports[2], std::make_pair(SessionReport::Kind::reportOfCleaningItem, plain));
    EXPECT_EQ(reports[3], std::make_pair(SessionReport::Kind::saveCleaningResultsForItem, plain));
}

// Both photo policies must give an item the same result in a fake session as in a real one while
// leaving the application, the asset library and the folder alone. The photo is present in each,
// so an untouched library is not due to a missing item.
TEST_F(LibraryPoliciesTests, AFakeSessionNeverAsksForTheAlbumNorDeletesPhotos) {
    auto app = std::make_shared<InMemoryPhotosScripting>();
    app->items = {photostest::itemProperties("A")};
    const auto library = photosLibrary();
    const auto photosPolicy = std::make_shared<PhotosCleaningPolicy>(*library->url(), library->mediaLibraryInfo());
    // The export folder is set so that a real session would have somewhere to export to. An empty
    // folder at the end then means something.
    auto& cleaning = contextFor(sessionFor(photosPolicy, true, folder.path()));
    cleaning.setPhotosAgent(std::make_shared<QNPhotosApplicationAgent>(app));
    const auto item = photoItem("A", "a.jpg");
    photosPolicy->clean({item}, cleaning);
    EXPECT_TRUE(gotPhotosAction(*item));
    EXPECT_TRUE(app->containerList.empty());
    EXPECT_TRUE(app->added.empty());
    EXPECT_TRUE(app->exports.empty());

    auto assets = std::make_shared<InMemoryAssetLibrary>();
    assets->assets = {{"A", std::string("data")}};
    const auto kitPolicy = std::make_shared<PhotosKitCleaningPolicy>(assets);
    auto& kit = contextFor(sessionFor(kitPolicy, true, folder.path()));
    const auto kitItem = photoItem("A", "a.jpg");
    kitPolicy->clean({kitItem}, kit);
    EXPECT_TRUE(gotPhotosAction(*kitItem));
    EXPECT_TRUE(assets->deletions.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    // The list spans both contexts, each of which cleaned one item, so two pauses of 0.3 seconds
    // are expected.
    EXPECT_EQ(waits, (std::vector<double>{0.3, 0.3}));
}

// Covers a stop that comes after the album command has been sent but before it is answered. The
// clean must return without the answer, and the answer must change nothing when it does come.
TEST_F(LibraryPoliciesTests, AStopDuringTheAlbumWaitFailsTheItemsAndTheLateAnswerIsHarmless) {
    auto app = std::make_shared<GatedPhotosScripting>();
    app->inner.items = {photostest::itemProperties("A")};
    app->isHolding = true;
    auto agent = std::make_shared<QNPhotosApplicationAgent>(app);
    const auto library = photosLibrary();
    const auto policy = std::make_shared<PhotosCleaningPolicy>(*library->url(), library->mediaLibraryInfo());
    auto& cleaning = contextFor(sessionFor(policy, false));
    cleaning.setPhotosAgent(agent);
    const auto item = photoItem("A", "a.jpg");

    // Runs on its own thread because clean blocks until the album command is answered, the wait
    // runs out or the stop is seen.
    auto cleaned = std::async(std::launch::async, [&] { policy->clean({item}, cleaning); });
    // Without this the stop could come before the command was sent, and the test would not reach
    // the wait it is about.
    app->waitUntilHeld();
    stopped = true;
    // The wait ends at the end of a slice on the virtual clock; no real time needs to pass.
    while (cleaned.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) clock->advance(std::chrono::seconds(1));
    // Passes on any exception thrown by the clean, and from here on the other thread no longer
    // touches the item or the reports.
    cleaned.get();
    EXPECT_EQ(failureCode(*item), CleaningError::undefined);

    // The application answers after all: its answer goes into a box no one reads.
    app->release();
    dispatch::Promise<bool> drained;
    // Queued behind the held command. The checks below rely on the queue running its work in
    // order, so that this promise is kept once the late command has finished.
    agent->internalQueue()->execute([drained] { drained.succeed(true); });
    ASSERT_TRUE(drained.future().wait().ok());
    // The photo does reach the album in the end, yet the item keeps the failure it was given at
    // the stop.
    EXPECT_EQ(app->inner.added.size(), 1u);
    EXPECT_EQ(failureCode(*item), CleaningError::undefined);
    // The two reports of the one item from the stopped clean. The late answer brings no more.
    EXPECT_EQ(reports.size(), 2u);
}

// Exports four photos into a folder that already holds a file of the wanted name. A photo may be
// deleted once its data has been written, so the one without data must stay in the library.
TEST_F(LibraryPoliciesTests, ExportedPhotosTakeFreeNamesInsideTheFolderAndOnlyExportedOnesAreDeleted) {
    const auto exportFolder = folder.path() / "export";
    std::filesystem::create_directory(exportFolder);
    std::ofstream(exportFolder / "IMG.jpg") << "already there";
    auto assets = std::make_shared<InMemoryAssetLibrary>();
    assets->assets = {{"A", std::string("first")}, {"B", std::string("second")}, {"C", std::string("climber")},
                      {"D", std::nullopt}};
    const auto policy = std::make_shared<PhotosKitCleaningPolicy>(assets);
    auto& cleaning = contextFor(sessionFor(policy, false, exportFolder));
    const auto a = photoItem("A", "IMG.jpg");
    const auto b = photoItem("B", "IMG.jpg");
    // A name that tries to climb out of the folder is cut to its last component, x, and written
    // inside it.
    const auto c = photoItem("C", "../x");
    const auto d = photoItem("D", "nodata.jpg");

    policy->clean({a, b, c, d}, cleaning);

    EXPECT_EQ(fileText(exportFolder / "IMG.jpg"), "already there");
    // The plain name counts as the first, so numbering starts at 2. The second photo then finds
    // both IMG.jpg and IMG 2.jpg taken and gets 3.
    EXPECT_EQ(fileText(exportFolder / "IMG 2.jpg"), "first");
    EXPECT_EQ(fileText(exportFolder / "IMG 3.jpg"), "second");
    EXPECT_EQ(fileText(exportFolder / "x"), "climber");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x"));
    // The file that was there, two numbered photos and x. Nothing is left behind for the photo
    // without data.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(exportFolder), {}), 4);
    ASSERT_EQ(assets->deletions.size(), 1u);
    // One request for the whole batch, made of the photos that were exported.
    EXPECT_EQ(assets->deletions.front(), (std::vector<std::string>{"A", "B", "C"}));
    for (const auto& item : {a, b, c}) EXPECT_TRUE(gotPhotosAction(*item));
    EXPECT_EQ(failureCode(*d), CleaningError::undefined);
}

// Calls deleteAssets directly. The answer is the set of IDs that may be counted as deleted, which
// is not the same as the IDs the library was asked to delete.
TEST_F(LibraryPoliciesTests, ARefusedDeletionFailsEveryItemAndVanishedAssetsCountAsDeleted) {
    auto assets = std::make_shared<InMemoryAssetLibrary>();
    assets->assets = {{"A", std::string("a")}};
    const auto policy = std::make_shared<PhotosKitCleaningPolicy>(assets);

    // Starts with a value no call would give, so an empty set afterwards proves that the callback
    // ran.
    std::set<std::string> answer = {"unset"};
    assets->refusesDeletion = true;
    // The callback writes to a local and is checked on the next line, so the test needs it to run
    // before deleteAssets returns. A refusal gives an empty set, leaving out even the asset that
    // is no longer there.
    policy->deleteAssets({"A", "gone"}, [&](std::set<std::string> deleted) { answer = std::move(deleted); });
    EXPECT_TRUE(answer.empty());

    assets->refusesDeletion = false;
    policy->deleteAssets({"A", "gone"}, [&](std::set<std::string> deleted) { answer = std::move(deleted); });
    EXPECT_EQ(answer, (std::set<std::string>{"A", "gone"}));
    // The library is asked for A alone, while gone is counted as deleted because there is nothing
    // left of it to delete.
    EXPECT_EQ(assets->deletions.back(), std::vector<std::string>{"A"});

    // A stored session's policy has no library: its items fail and nothing is deleted.
    const auto stored = std::make_shared<PhotosKitCleaningPolicy>();
    auto& cleaning = contextFor(sessionFor(stored, false));
    const auto item = photoItem("A", "a.jpg");
    stored->clean({item}, cleaning);
    EXPECT_EQ(failureCode(*item), CleaningError::undefined);
}

TEST(PhotoExportNameTests, OneSafeComponentIsKept) {
    // The part after the last slash is what counts: a/b/c.png gives c.png. If that part is empty,
    // as for folder/, the name becomes photo. A dot, two dots or a name with a null byte gives no
    // name at all, also after a slash as in a/.. here. The null byte case passes its length, since
    // the literal alone would end at a.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"IMG.jpg", "IMG.jpg"},   {"../x", "x"},     {"a/b/c.png", "c.png"}, {"", "photo"},
        {"folder/", "photo"},     {"..", std::nullopt}, {".", std::nullopt},  {"a/..", std::nullopt},
        {std::string("a\0b", 3), std::nullopt}, {".hidden", ".hidden"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(photoExportName(name), expected) << name;
}

// Both names are taken beforehand, one with an extension and one without, so each write has to
// find a new one.
TEST(PhotoExportNameTests, AWriteNeverReplacesAndNumbersBeforeTheExtension) {
    quorin::testing::TempDir folder;
    std::ofstream(folder.path() / "a.jpg") << "kept";
    std::ofstream(folder.path() / "noext") << "kept";
    auto first = writePhotoExport(folder.path(), "a.jpg", "new");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, folder.path() / "a 2.jpg");
    auto bare = writePhotoExport(folder.path(), "noext", "new");
    ASSERT_TRUE(bare.ok());
    // With no extension to put the number before, it goes at the end.
    EXPECT_EQ(*bare, folder.path() / "noext 2");
    EXPECT_EQ(fileText(folder.path() / "a.jpg"), "kept");
    EXPECT_EQ(fileText(folder.path() / "a 2.jpg"), "new");
    // A folder that does not exist makes the write fail, and the caller gets an error in place of
    // a path.
    EXPECT_FALSE(writePhotoExport(folder.path() / "missing", "a.jpg", "new").ok());
}
