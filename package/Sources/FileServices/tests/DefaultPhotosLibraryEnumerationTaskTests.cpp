// A Photos library in a scan becomes item nodes through the agent and the library's files.

#include "FileServices/Sources/MediaLibraryEnumeration/DefaultPhotosLibraryEnumerationTask.h"

#include <gtest/gtest.h>

#include "FileServices/Sources/AppAgents/PhotosLibraryScripting.h"
#include "FileServices/Sources/FileServicesError.h"
#include "FileServices/Sources/MediaLibraryEnumeration/MediaLibraryEnumerationError.h"
#include "FileServices/tests/PhotosLibraryTestSupport.h"
#include "FileServices/tests/PhotosScriptingDouble.h"
#include "SpecificTools/tests/DiskAccessTestDoubles.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/dispatch/tests/ManualExecutor.h"

using namespace quorin;
using namespace photostest;
using PhotosReport = PhotosLibraryEnumerationReport;

namespace {

// Hands out agents over one scripting side, or refuses them; counts both directions.
class CountingPhotosProvider final : public PhotosApplicationAgentProvider {
public:
    // Given to each agent this provider makes, so a test sets it before starting a task.
    std::shared_ptr<PhotosScripting> app;
    // When set, a request is still counted in asked but ends in this error, and no agent is handed
    // out.
    std::optional<Error> refusal;
    // Both counters are atomic because the task may call the provider from other threads than the
    // one that reads them.
    std::atomic<int> asked{0};
    std::atomic<int> finished{0};
    dispatch::TimerService timers{std::make_shared<dispatch::VirtualClock>()};

    dispatch::Future<AgentPtr> applicationAgent(const FileUrl&, AppAgentAction action, std::function<bool()>) override {
        ++asked;
        EXPECT_EQ(action, AppAgentAction::scan);
        if (refusal) return dispatch::makeFailedFuture<AgentPtr>(*refusal);
        return dispatch::makeSucceededFuture(
            std::make_shared<QNPhotosApplicationAgent>(app, PhotosAgentEnvironment{std::make_shared<PhotosLibraryLocation>(), &timers}));
    }
    void didFinishUsingApplicationAgent(const AgentPtr&) override { ++finished; }
};

// What one run left behind: the reports in the order they arrived, and the final result.
struct PhotosTaskOutcome {
    std::vector<PhotosReport> reports;
    Result<PhotosLibraryEnumerationResult> result;

    // Picks the reports of one kind by testing the variant with get_if. Arrival order is kept, and
    // a kind that was never reported gives an empty vector.
    template <typename Kind>
    std::vector<Kind> all() const {
        std::vector<Kind> found;
        for (const auto& report : reports) {
            if (const auto* kind = std::get_if<Kind>(&report.value)) found.push_back(*kind);
        }
        return found;
    }
};

class DefaultPhotosLibraryEnumerationTaskTests : public ::testing::Test {
protected:
    // Builds a task without starting it. The provider is taken from the fixture at this moment, so
    // a test that swaps the provider must do so before calling this. The executor is a parameter
    // so that a test can hold the work back.
    std::shared_ptr<DefaultPhotosLibraryEnumerationTask> task(const MatchingDirectoryNodePtr& library, dispatch::ExecutorPtr work) {
        PhotosLibraryTaskOptions options;
        options.logger = &fixture.walk.log.logger();
        options.files.database.copiesRoot = cache.path() / "copies";
        return DefaultPhotosLibraryEnumerationTask::create(PhotosLibraryEnumerationRequest(library), provider, dispatch::SerialQueue::create("service"),
                                                           std::move(work), options);
    }
    // Runs a task to its end and returns what it reported. It blocks on completion, so it suits
    // executors that run jobs by themselves; with a manual one nobody would run the queued work.
    PhotosTaskOutcome run(const std::shared_ptr<DefaultPhotosLibraryEnumerationTask>& started, bool cancelFirst = false) {
        auto collect = dispatch::SerialQueue::create("reports");
        PhotosTaskOutcome outcome{{}, Error()};
        // Subscribed before the start so that early reports are collected too. The handler writes
        // into the local outcome by reference, which is why the queue is drained before returning.
        started->resultContainer().onUpdate(collect, [&outcome](const PhotosReport& report) { outcome.reports.push_back(report); });
        if (cancelFirst) started->cancel(CancellationMode::stopAllActivities);
        started->start();
        outcome.result = started->resultContainer().completion().wait();
        // The queue is serial, so an empty synchronous job returns after the reports queued ahead
        // of it have been stored. Without it the outcome could be read while a handler is still
        // appending.
        EXPECT_TRUE(collect->sync([] {}).ok());
        return outcome;
    }
    // Opens the library's own files as the scripting side, so the library must be written first.
    // If opening fails, the failure is recorded and null is returned.
    std::shared_ptr<PhotosLibraryScripting> standIn() {
        objectstore::ForeignDatabaseOptions database;
        database.copiesRoot = cache.path() / "copies";
        auto opened = PhotosLibraryScripting::open(fixture.library, std::make_shared<PhotosLibraryLocation>(), database);
        EXPECT_TRUE(opened.ok()) << describe(opened.error());
        return opened ? *opened : nullptr;
    }

    // Members are destroyed in reverse order, so the provider and its scripting side go before the
    // cache folder and the library they may read from.
    PhotosLibraryFixture fixture;
    xdg::TemporaryFolder cache{"photos-cache"};
    std::shared_ptr<CountingPhotosProvider> provider = std::make_shared<CountingPhotosProvider>();
    dispatch::ExecutorPtr pool = dispatch::backgroundExecutor();
};

}  // namespace

TEST_F(DefaultPhotosLibraryEnumerationTaskTests, AFixtureLibraryBecomesOneNodePerItemWithItsReports) {
    // The database folder is tried in both spellings, and each pass must give the same nodes and
    // reports.
    for (const char* folder : {"database", "Database"}) {
        SCOPED_TRACE(folder);
        // Removes the library of the previous pass, so the second spelling is not helped by a
        // database left under the first.
        std::filesystem::remove_all(fixture.library);
        PhotosDatabaseRows rows;
        rows.item("V1", "2019/IMG_1.jpg", "Sunset");
        rows.item("V2", "2019/IMG_2.jpg", "Beach");
        rows.item("V3", "2019/IMG_3.jpg", "In the trash");
        // Index 2 is V3, the third row added. It must appear neither among the nodes nor in the
        // counts, which leaves two of three.
        rows.versions[2].trashed = true;
        fixture.writeLibrary(rows, folder);
        provider->app = standIn();
        // The provider is shared by both passes, so its counters start again at zero for the exact
        // checks at the end.
        provider->asked = 0;
        provider->finished = 0;

        const auto outcome = run(task(fixture.libraryNode(2059), pool));
        ASSERT_TRUE(outcome.result.ok()) << describe(outcome.result.error());
        // The order of the nodes is not part of the check, so identifier and relative path are
        // joined into one string and compared as a set.
        std::set<std::string> nodes;
        for (const auto& node : outcome.result->nodes) {
            nodes.insert(node->photosIdentifier() + " " + std::filesystem::relative(node->masterNode()->url()->path(), fixture.library).string());
        }
        EXPECT_EQ(nodes, (std::set<std::string>{"V1 Masters/2019/IMG_1.jpg", "V2 Masters/2019/IMG_2.jpg"}));

        const auto counted = outcome.all<PhotosReport::DidDetectNumberOfItems>();
        ASSERT_EQ(counted.size(), 1u);
        EXPECT_EQ(counted.front().count, 2);
        std::set<std::string> fetched;
        for (const auto& report : outcome.all<PhotosReport::DidFetchItem>()) fetched.insert(report.url->path().string());
        // The fetch report names an item by the library folder plus its name, not by its file: V1
        // is reported as Sunset in the library folder, while its node points to
        // Masters/2019/IMG_1.jpg.
        EXPECT_EQ(fetched, (std::set<std::string>{(fixture.library / "Sunset").string(), (fixture.library / "Beach").string()}));
        const auto nodeCount = outcome.all<PhotosReport::DidDetectNumberOfNodes>();
        ASSERT_EQ(nodeCount.size(), 1u);
        EXPECT_EQ(nodeCount.front().count, 2);
        // A multiset keeps duplicates, so two reports for one node and none for the other would
        // not match. A plain set would hide a repeated report.
        std::multiset<const MatchingNode*> prefetched;
        for (const auto& report : outcome.all<PhotosReport::DidPrefetchDataForNode>()) prefetched.insert(report.node.get());
        std::multiset<const MatchingNode*> expected;
        for (const auto& node : outcome.result->nodes) expected.insert(node.get());
        EXPECT_EQ(prefetched, expected) << "one prefetch report per node";
        EXPECT_EQ(provider->asked.load(), 1);
        EXPECT_EQ(provider->finished.load(), 1);
    }
}

TEST_F(DefaultPhotosLibraryEnumerationTaskTests, TheProviderHearsOnceOnEveryPathAndFailuresFailTheTask) {
    PhotosDatabaseRows rows;
    rows.item("item-0", "a.jpg");
    fixture.writeLibrary(rows);
    struct Case {
        const char* what;
        std::function<void(CountingPhotosProvider&, InMemoryPhotosScripting&)> arrange;
        std::function<bool(const Error&)> expectedError;  // none: success
        // How often the provider must hear that an agent is no longer in use. It is 0 for a
        // refusal, because no agent was handed out, and 1 once an agent was given, even if the
        // listing then fails.
        int finished;
    };
    const Case cases[] = {
        {"success", [](CountingPhotosProvider&, InMemoryPhotosScripting&) {}, nullptr, 1},
        {"agent refused", [](CountingPhotosProvider& p, InMemoryPhotosScripting&) { p.refusal = makeError(FileServicesError::photosNotAllowedToUse); },
         [](const Error& e) { return e == makeError(FileServicesError::photosNotAllowedToUse); }, 0},
        {"listing fails", [](CountingPhotosProvider&, InMemoryPhotosScripting& app) { app.failingPropertiesCall = 1; },
         [](const Error& e) { return e == makeError(FileServicesError::photosRequestFailed); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, since a refusal and the counters would otherwise carry over. It
        // must be replaced before the task is created.
        provider = std::make_shared<CountingPhotosProvider>();
        auto app = std::make_shared<InMemoryPhotosScripting>();
        app->items.push_back(itemProperties("item-0", "a.jpg"));
        provider->app = app;
        // Runs after the working set-up is complete, so each case changes just the one thing it
        // names.
        c.arrange(*provider, *app);
        const auto outcome = run(task(fixture.libraryNode(2059), pool));
        // An empty function converts to false, so the nullptr of the success case leads to the
        // other branch.
        if (c.expectedError) {
            ASSERT_FALSE(outcome.result.ok());
            EXPECT_TRUE(c.expectedError(outcome.result.error())) << describe(outcome.result.error());
        } else {
            ASSERT_TRUE(outcome.result.ok()) << describe(outcome.result.error());
            EXPECT_EQ(outcome.result->nodes.size(), 1u);
        }
        // One request in each case, so a failure does not lead to a second attempt.
        EXPECT_EQ(provider->asked.load(), 1);
        EXPECT_EQ(provider->finished.load(), c.finished);
    }

    // A database that cannot be read fails the task; an empty library it is not.
    std::ofstream(fixture.database(), std::ios::trunc) << std::string(4096, 'x');
    // The scripting side answers normally here and merely has no items, so the error has to come
    // from the overwritten database file.
    provider = std::make_shared<CountingPhotosProvider>();
    provider->app = std::make_shared<InMemoryPhotosScripting>();
    const auto damaged = run(task(fixture.libraryNode(2059), pool));
    EXPECT_FALSE(damaged.result.ok());
    // The agent had already been handed out, so it is given back although the reading of the files
    // failed.
    EXPECT_EQ(provider->finished.load(), 1);
}

TEST_F(DefaultPhotosLibraryEnumerationTaskTests, CancellationBeforeStartAsksForNothingAndWithoutAURLTheTaskFails) {
    provider->app = std::make_shared<InMemoryPhotosScripting>();
    // No library is written for this test. The cancelled task ends before it asks for an agent and
    // sends no reports.
    const auto cancelled = run(task(fixture.libraryNode(2059), pool), true);
    ASSERT_FALSE(cancelled.result.ok());
    // Cancellation arrives as an error, not as a successful result with no nodes.
    EXPECT_TRUE(dispatch::isCancellation(cancelled.result.error()));
    EXPECT_TRUE(cancelled.reports.empty());
    EXPECT_EQ(provider->asked.load(), 0);

    matchingtest::FakeFactory factory;
    // A directory node whose scan location has an empty URL and no path components, so no library
    // URL can be derived from it.
    const auto noURL = std::make_shared<MatchingDirectoryNode>(
        factory,
        std::make_shared<const NodeLocation>(std::make_shared<const ScanLocation>(FileUrl(), archive::Bytes{1}, ""),
                                             NodeLocation::Components{}, NodeLocation::Components{}),
        matchingtest::folderAttributes(), nullptr);
    const auto failed = run(task(noURL, pool));
    ASSERT_FALSE(failed.result.ok());
    EXPECT_EQ(failed.result.error(), makeError(MediaLibraryEnumerationError::invalidLibraryURL));
    // The missing URL is noticed before the provider is involved, so no agent is requested.
    EXPECT_EQ(provider->asked.load(), 0);
}

TEST_F(DefaultPhotosLibraryEnumerationTaskTests, APrefetchReportComesForEveryNodeAlsoAfterCancellation) {
    PhotosDatabaseRows rows;
    auto app = std::make_shared<InMemoryPhotosScripting>();
    for (int i = 0; i < 5; ++i) {
        const auto id = "V" + std::to_string(i);
        // Each identifier goes into both the database and the scripting side, so the join finds
        // five pairs and makes five nodes.
        rows.item(id, id + ".jpg");
        app->items.push_back(itemProperties(id));
    }
    fixture.writeLibrary(rows);
    provider->app = app;
    // Jobs stay queued until runAll is called, which lets the test stop the task exactly between
    // the join and the prefetching.
    const auto work = std::make_shared<dispatch::testing::ManualExecutor>();
    const auto running = task(fixture.libraryNode(2059), work);
    auto collect = dispatch::SerialQueue::create("reports");
    std::vector<PhotosReport> reports;
    running->resultContainer().onUpdate(collect, [&reports](const PhotosReport& report) { reports.push_back(report); });
    running->start();
    // The file listing is the one job before the join; the join queues one prefetch job per node.
    ASSERT_TRUE(doubles::eventually([&] { return work->pending() == 1; }));
    // Runs the file listing. The prefetch jobs may be queued from another thread afterwards, so
    // the test polls for five pending jobs instead of checking at once.
    work->runAll();
    ASSERT_TRUE(doubles::eventually([&] { return work->pending() == 5; }));
    // The five prefetch jobs are queued but none has run. Each must still send its report when it
    // runs, or someone counting reports against nodes would wait forever.
    running->cancel(CancellationMode::stopAllActivities);
    work->runAll();
    const auto result = running->resultContainer().completion().wait();
    // Drains the report queue before the vector is read, since the handler appends to it on that
    // queue.
    ASSERT_TRUE(collect->sync([] {}).ok());
    ASSERT_TRUE(result.ok()) << "a cancellation after the join lets the result through";
    EXPECT_EQ(result->nodes.size(), 5u);
    std::size_t prefetched = 0;
    // The test for the kind yields a bool, which adds 1 for a match and 0 otherwise.
    for (const auto& report : reports) prefetched += std::holds_alternative<PhotosReport::DidPrefetchDataForNode>(report.value);
    EXPECT_EQ(prefetched, 5u);
    for (const auto& node : result->nodes) EXPECT_FALSE(node->masterNode()->imageHash().has_value()) << "nothing was fetched";
    EXPECT_EQ(provider->finished.load(), 1);
}
