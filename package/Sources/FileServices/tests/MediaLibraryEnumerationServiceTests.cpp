/*
 * Checks the scripted enumeration service that other tests rely on: tasks run one after another,
 * reports arrive before the outcome, and a failed task doesn't block the next. A test scripts its
 * libraries before calling `perform`, because the task takes its copy of the script there. Gates
 * hold a started task still, so that the test can look at the queue or subscribe first. Outcomes
 * are then awaited on the test thread through standard futures.
 */
#include <gtest/gtest.h>

#include <future>

#include "FileServices/tests/MatchingTestSupport.h"
#include "FileServices/tests/MediaLibraryEnumerationFake.h"
#include "SpecificTools/tests/DiskAccessTestDoubles.h"

using namespace quorin;

namespace {

using Fake = quorin::testing::FakeMediaLibraryEnumerationService;
using ITunesReport = ITunesLibraryEnumerationReport;
using PhotosReport = PhotosLibraryEnumerationReport;

// Turns a channel's completion into a future the test can block on. `Success` can't be deduced
// from the argument, so callers name both types. The promise is shared because the callback runs
// after this function has returned, on a background executor and not on the task's queue.
template <typename Channel, typename Success>
std::future<Result<Success>> outcomeOf(const Channel& channel) {
    auto promise = std::make_shared<std::promise<Result<Success>>>();
    channel.onComplete(dispatch::backgroundExecutor(), [promise](const Result<Success>& result) { promise->set_value(result); });
    return promise->get_future();
}

class MediaLibraryEnumerationServiceTests : public ::testing::Test {
protected:
    // The node's URL is "/home/u/scan/" plus the name, and scripts are keyed by that path.
    MatchingDirectoryNodePtr library(const std::string& name) { return factory_->folder(name); }

    std::shared_ptr<matchingtest::FakeFactory> factory_ = std::make_shared<matchingtest::FakeFactory>();
};

TEST_F(MediaLibraryEnumerationServiceTests, AMusicAndThenAPhotosLibraryRunOneAfterTheOther) {
    Fake service;
    const auto music = library("Music Library.musiclibrary");
    const auto photos = library("Photos Library.photoslibrary");
    dispatch::Promise<void> musicMayFinish;
    // No reports and an empty result, but a gate: the task records its start and then waits for
    // `musicMayFinish`.
    service.script(music->url()->path(), Fake::ITunesScript{{}, {}, std::nullopt, musicMayFinish.future()});

    const auto musicTask = service.perform(ITunesLibraryEnumerationRequest(music));
    const auto photosTask = service.perform(PhotosLibraryEnumerationRequest(photos));
    auto musicOutcome = outcomeOf<decltype(musicTask->resultContainer()), ITunesLibraryEnumerationResult>(musicTask->resultContainer());
    auto photosOutcome = outcomeOf<decltype(photosTask->resultContainer()), PhotosLibraryEnumerationResult>(photosTask->resultContainer());
    EXPECT_EQ(musicTask->request().libraryNode(), music);

    // The Music task has started and holds its result: the Photos task waits for it.
    ASSERT_TRUE(doubles::eventually([&] { return service.started().size() == 1; }));
    // The Photos task has no gate or script, so it would finish almost at once if the queue let it
    // start; a timeout here shows that it is held back.
    EXPECT_EQ(photosOutcome.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // Tells a task that hasn't started from one that started but hasn't finished.
    EXPECT_EQ(service.started().size(), 1u);

    musicMayFinish.succeed();
    EXPECT_TRUE(musicOutcome.get().ok());
    EXPECT_TRUE(photosOutcome.get().ok());
    EXPECT_EQ(service.started(), (std::vector<std::filesystem::path>{music->url()->path(), photos->url()->path()}));
}

TEST_F(MediaLibraryEnumerationServiceTests, ReportsComeInOrderBeforeTheResultOrTheFailure) {
    Fake service;
    const auto photos = library("Photos Library.photoslibrary");
    const auto music = library("iTunes");
    // Updates are not kept for late subscribers: the task plays once the test listens.
    dispatch::Promise<void> subscribed;
    service.script(photos->url()->path(),
                   Fake::PhotosScript{{PhotosReport{PhotosReport::DidDetectNumberOfItems{2}}, PhotosReport{PhotosReport::DidFetchItem{std::nullopt}},
                                       PhotosReport{PhotosReport::DidDetectNumberOfNodes{0}}},
                                      {},
                                      std::nullopt,
                                      subscribed.future()});
    // The failure takes the place of the empty result, and with no gate the task plays as soon as
    // its turn comes.
    service.script(music->url()->path(), Fake::ITunesScript{{ITunesReport{ITunesReport::DidDetectNumberOfTracks{3}}}, {}, Error("Test", 9), std::nullopt});

    const auto photosTask = service.perform(PhotosLibraryEnumerationRequest(photos));
    std::mutex mutex;
    std::vector<std::size_t> seen;
    // The callback runs on the task's own queue, which is what lets the later empty `sync` on that
    // queue wait until the reports handed to it have been recorded.
    photosTask->resultContainer().onUpdate(photosTask->executionContext(), [&](const PhotosReport& report) {
        std::lock_guard lock(mutex);
        seen.push_back(report.value.index());
    });
    // Opening the gate before `onUpdate` is registered could lose reports.
    subscribed.succeed();
    const auto musicTask = service.perform(ITunesLibraryEnumerationRequest(music));
    auto musicOutcome = outcomeOf<decltype(musicTask->resultContainer()), ITunesLibraryEnumerationResult>(musicTask->resultContainer());
    const auto failed = musicOutcome.get();
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().is("Test", 9));
    // The Photos task completed before the Music one started; its reports were handed to its queue.
    ASSERT_TRUE(photosTask->internalQueue()->sync([] {}).ok());
    std::lock_guard lock(mutex);
    // These are the variant indices of the three scripted reports: 0 for the number of items, 1
    // for the fetched item and 2 for the number of nodes.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
}

TEST_F(MediaLibraryEnumerationServiceTests, ALibraryWithoutAURLFailsAndTheNextTaskStillRuns) {
    Fake service(true);
    EXPECT_TRUE(service.systemPhotoLibraryOnlyMode());
    // Built by hand because `folder()` places its nodes below the scan location and so gives them
    // a URL; here the scan location's URL and the components are empty.
    const auto noURL = std::make_shared<MatchingDirectoryNode>(
        *factory_,
        std::make_shared<const NodeLocation>(std::make_shared<const ScanLocation>(FileUrl(), archive::Bytes{1}, ""),
                                             NodeLocation::Components{}, NodeLocation::Components{}),
        matchingtest::folderAttributes(), nullptr);
    const auto task = service.perform(PhotosLibraryEnumerationRequest(noURL));
    // Queued behind the failing task and left without a script, so it succeeds with an empty
    // result if the queue moves on.
    const auto next = service.perform(ITunesLibraryEnumerationRequest(library("Music")));
    auto outcome = outcomeOf<decltype(task->resultContainer()), PhotosLibraryEnumerationResult>(task->resultContainer());
    auto nextOutcome = outcomeOf<decltype(next->resultContainer()), ITunesLibraryEnumerationResult>(next->resultContainer());
    const auto result = outcome.get();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain(), kMediaLibraryEnumerationErrorDomain);
    EXPECT_TRUE(nextOutcome.get().ok());
    // Requests are counted in `perform`, before the URL is looked at, so the library without one
    // counts too.
    EXPECT_EQ(service.performed(), 2u);
}

}  // namespace
