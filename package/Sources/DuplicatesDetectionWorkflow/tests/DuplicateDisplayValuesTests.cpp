/*
 * Follows the display values of a duplicate, four images and a name, from the first read to their
 * arrival. A read of a missing value returns a placeholder and queues one fetch; the result comes
 * back through the main loop, where it is stored and announced under its key. The fixture holds
 * queued work until a test calls deliver(), so resets, refused access, replaced files and budget
 * drops can be placed exactly between a read and its result. The last tests call the work
 * functions directly, without view models or queues. The preview generator, the main loop and the
 * image budget are shared by the whole process, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayImageBudget.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayValueWork.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/GeneralError.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/EntityViewModelTestSupport.h"
#include "DuplicatesDetectionWorkflow/tests/WalkedCopiesTestSupport.h"
#include "SpecificTools/Sources/Previews/FilePreviewGenerator.h"
#include "base/Sources/TZURLsAccessController.h"

using namespace detectiontest;
using namespace entityviewmodeltest;

namespace {

constexpr int kIconPixels = 560;  // a 280-point icon at scale 2
// The first four are fetched on the fetch queue and "name" on the utility queue, hence the counts
// of four and one operations per view model below.
const std::vector<std::string> kDisplayKeys = {"image", "gridImage", "typeIcon", "gridPreview", "name"};

// Every icon is a square of the asked size, so a test tells an icon from a file's picture.
class SquareIcons final : public FileIconProvider {
public:
    QImage icon(const QMimeType&, int pixelSize) const override {
        QImage image(pixelSize, pixelSize, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        return image;
    }
};

// Holds what it is given until the test runs it, on the test's thread: a test sees exactly what
// was queued and decides when the work happens.
class HeldExecutor final : public dispatch::Executor {
public:
    void execute(dispatch::Task task) override {
        std::lock_guard lock(lock_);
        held_.push_back(std::move(task));
    }
    // Stays false even while runAll() is running a task on the calling thread.
    bool isCurrent() const override { return false; }
    const std::string& label() const override { return label_; }
    // Takes one task at a time and runs it with the lock released, so a task may call execute()
    // without deadlocking. Tasks added that way are run too before this returns.
    void runAll() {
        while (true) {
            dispatch::Task next;
            {
                std::lock_guard lock(lock_);
                if (held_.empty()) return;
                next = std::move(held_.front());
                held_.pop_front();
            }
            next();
        }
    }

private:
    std::mutex lock_;
    std::deque<dispatch::Task> held_;
    std::string label_ = "held";
};

// A missing image gives QSize(), which is invalid (-1 x -1) and so equals no real picture's size:
// the comparison fails instead of reading an empty optional.
QSize sizeOf(const std::optional<QImage>& image) { return image ? image->size() : QSize(); }

void writePicture(const std::filesystem::path& path, int width, int height, Qt::GlobalColor color) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    // A failed assertion returns from this helper only; the caller carries on with the test
    // already marked as failed.
    ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
}

// Two copies of a picture, "a.png" (40 x 30) and "b.png", found by a scan of a real folder and kept
// in a results store; view models fetch on held queues.
class DuplicateDisplayValuesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static because the generator installed here serves the whole suite and goes on using
        // this folder after the function has returned.
        static quorin::testing::TempDir emptyThumbnailCache;
        installDisplayPreviewGenerator(std::make_shared<FilePreviewGenerator>(std::make_shared<SquareIcons>(), emptyThumbnailCache.path()));
    }
    static void TearDownTestSuite() { installDisplayPreviewGenerator(nullptr); }

    // Finishes leftover work while the fixture's members still exist, so that no late delivery is
    // left in the shared main loop for the next test.
    void TearDown() override { deliver(); }

    DuplicateViewModelPtr viewModelOf(std::int64_t identifier) {
        return std::make_shared<DuplicateViewModel>(store.copies.at(identifier), router, locator, factory, fetchQueue, utilityQueue);
    }
    // Runs every queued work, then the main-thread deliveries.
    void deliver() {
        // Both executors run before the main loop because their work is what posts the deliveries.
        // Work queued during a delivery stays held until the next call.
        fetchExecutor->runAll();
        utilityExecutor->runAll();
        dispatch::MainLoop::shared().runUntilIdle();
    }
    std::optional<QImage> imageOf(DuplicateViewModel& viewModel, const std::string& key) {
        return viewModel.value<QImage>(key);
    }

    WalkedCopiesStore store{{"a.png", "b.png"}, [](const std::filesystem::path& file) { writePicture(file, 40, 30, Qt::red); },
                            NodeType::image};
    // Refers into `store`, so it must be declared after it.
    const quorin::testing::TempDir& files = store.files;
    DuplicatesDetectionRouter router;
    std::shared_ptr<LocatorWithMixedPreferences> locator = std::make_shared<LocatorWithMixedPreferences>();
    std::shared_ptr<FakeFactory> factory = std::make_shared<FakeFactory>();
    std::shared_ptr<HeldExecutor> fetchExecutor = std::make_shared<HeldExecutor>();
    std::shared_ptr<HeldExecutor> utilityExecutor = std::make_shared<HeldExecutor>();
    // The queues take the executors in their initializers, so the executors have to be declared
    // above them.
    DuplicateViewModel::OperationQueuePtr fetchQueue = std::make_shared<dispatch::OperationQueue>("fetch", 4, fetchExecutor);
    DuplicateViewModel::OperationQueuePtr utilityQueue = std::make_shared<dispatch::OperationQueue>("utility", 4, utilityExecutor);
};

}  // namespace

TEST_F(DuplicateDisplayValuesTest, EachValueIsFetchedOnceAndArrivesWithOneNoticeOfItsKey) {
    auto viewModel = viewModelOf(1);
    NoticeLog notices(*viewModel, kDisplayKeys);
    // Fifteen reads in all, yet five operations: a value whose fetch is pending is not queued a
    // second time.
    for (int read = 0; read < 3; ++read) {
        for (const char* key : {"image", "gridImage", "typeIcon", "gridPreview"}) EXPECT_EQ(imageOf(*viewModel, key), std::nullopt) << key;
        EXPECT_EQ(viewModel->name(), QString("a.png")) << "the relative name until the name arrives";
    }
    EXPECT_EQ(fetchQueue->operationCount(), 4u);
    EXPECT_EQ(utilityQueue->operationCount(), 1u);

    deliver();
    EXPECT_EQ(sizeOf(viewModel->image()), QSize(40, 30));
    EXPECT_EQ(sizeOf(viewModel->gridImage()), QSize(40, 30));
    EXPECT_EQ(sizeOf(viewModel->gridPreview()), QSize(40, 30));
    EXPECT_EQ(sizeOf(viewModel->typeIcon()), QSize(kIconPixels, kIconPixels));
    EXPECT_EQ(viewModel->name(), QString("a.png"));
    // Also covers the reads just above, which would have queued work again had the values not been
    // kept.
    EXPECT_EQ(fetchQueue->operationCount() + utilityQueue->operationCount(), 0u) << "fetched values are not fetched again";
    // A multiset keeps repeats, so a second notice would be counted, while the order in which the
    // values arrive does not matter.
    std::multiset<std::string> seen(notices.entries.begin(), notices.entries.end());
    for (const auto& key : kDisplayKeys) {
        EXPECT_EQ(seen.count("will " + key), 1u) << key;
        EXPECT_EQ(seen.count("did " + key), 1u) << key;
    }
}

TEST_F(DuplicateDisplayValuesTest, OnTheSharedQueuesTheValuesArriveFromWorkerThreads) {
    // With null queues the view model falls back to the shared ones, so deliver() has no part in
    // this test and the main loop has to wait for real threads.
    auto viewModel = std::make_shared<DuplicateViewModel>(store.copies.at(1), router, locator, factory, nullptr, nullptr);
    // Each check both asks for a value and tests for it. Since && stops at the first missing one,
    // the next image is not requested until the one before it has arrived.
    const auto arrived = [&] {
        return viewModel->image() && viewModel->gridImage() && viewModel->typeIcon() && viewModel->gridPreview() &&
               viewModel->name() == QString("a.png") && viewModel->image()->size() == QSize(40, 30);
    };
    EXPECT_TRUE(dispatch::MainLoop::shared().runUntil(arrived));
    EXPECT_EQ(sizeOf(viewModel->gridPreview()), QSize(40, 30));
}

TEST_F(DuplicateDisplayValuesTest, AThousandViewModelsReadFiveTimesQueueOneOperationPerValue) {
    std::vector<DuplicateViewModelPtr> viewModels;
    // Copies 1 and 2 alternate, so 500 view models share each copy and still queue their own work.
    // The 25,000 reads below come down to 4 x 1000 fetch and 1 x 1000 utility operations.
    for (int i = 0; i < 1000; ++i) viewModels.push_back(viewModelOf(1 + i % 2));
    for (int read = 0; read < 5; ++read) {
        for (const auto& viewModel : viewModels) {
            for (const auto& key : kDisplayKeys) (void)viewModel->valueForKey(key);
        }
    }
    EXPECT_EQ(fetchQueue->operationCount(), 4000u);
    EXPECT_EQ(utilityQueue->operationCount(), 1000u);
    // Only counted: making the five thousand values at the tear-down was nearly all of its time.
    fetchQueue->cancelAllOperations();
    utilityQueue->cancelAllOperations();
}

TEST_F(DuplicateDisplayValuesTest, RefusedAccessLeavesThePreviewEmptyUntilResetWhileTheIconArrives) {
    auto viewModel = viewModelOf(2);
    std::filesystem::remove(files.path() / "b.png");  // no bookmarked preview location: only the plain URL is left
    const auto location = viewModel->url();
    ASSERT_TRUE(location);
    // url() hands out the object that the fetch will consult, so access must be taken away before
    // the first read.
    location->setSecureAccessURL(std::nullopt);  // its scan location's bookmark did not resolve
    ASSERT_FALSE(location->secureAccessURL());

    (void)viewModel->image();
    (void)viewModel->typeIcon();
    deliver();
    EXPECT_EQ(viewModel->image(), std::nullopt);
    EXPECT_EQ(sizeOf(viewModel->typeIcon()), QSize(kIconPixels, kIconPixels));
    EXPECT_EQ(fetchQueue->operationCount(), 0u) << "a refused fetch is not tried again before a reset";
    // Would bring in an image if the read above had started another fetch despite the refusal.
    deliver();
    EXPECT_EQ(viewModel->image(), std::nullopt);

    // Granting access is not enough by itself: the refusal is remembered, and resetCache() is what
    // allows a new fetch.
    location->setSecureAccessURL(FileUrl(files.path(), true));
    viewModel->resetCache();
    (void)viewModel->image();
    deliver();
    EXPECT_EQ(sizeOf(viewModel->image()), QSize(kIconPixels, kIconPixels)) << "the missing file's type icon, once access is granted";
}

TEST_F(DuplicateDisplayValuesTest, AResultOfAFetchStartedBeforeAResetIsDropped) {
    auto viewModel = viewModelOf(1);
    (void)viewModel->image();
    // The fetch is still held at this point, so its result will belong to a cache that no longer
    // exists.
    viewModel->resetCache();
    NoticeLog notices(*viewModel, {"image"});
    deliver();  // the first fetch's late result
    EXPECT_TRUE(notices.entries.empty());
    // This read finds nothing and queues the second fetch, which the next deliver() completes.
    EXPECT_EQ(viewModel->image(), std::nullopt) << "the reset cache is fetched again, not refilled by the late result";
    deliver();
    EXPECT_EQ(sizeOf(viewModel->image()), QSize(40, 30));
}

TEST_F(DuplicateDisplayValuesTest, ResetsBeforeAndBetweenReadsLeaveEachValueFetchedOnceAfterTheLastReset) {
    auto viewModel = viewModelOf(1);
    viewModel->resetCache();  // nothing read yet: nothing to drop and nothing queued
    EXPECT_EQ(fetchQueue->operationCount() + utilityQueue->operationCount(), 0u);

    EXPECT_EQ(viewModel->name(), QString("a.png"));
    viewModel->resetCache();
    viewModel->resetCache();
    // Attached after the resets but before the held name fetch runs, so a late result that was
    // accepted would show up here.
    NoticeLog notices(*viewModel, {"name", "image"});
    deliver();  // the name fetched before the resets
    EXPECT_TRUE(notices.entries.empty()) << "a late name must not refill the emptied cache";

    EXPECT_EQ(viewModel->name(), QString("a.png"));
    EXPECT_EQ(viewModel->image(), std::nullopt);
    // The outdated operation was already run by deliver(), so the one counted here comes from the
    // read just above.
    EXPECT_EQ(utilityQueue->operationCount(), 1u) << "the reset name is fetched again";
    deliver();
    // One pair of notices per key: neither the two resets nor the discarded fetch leaves an extra
    // one.
    EXPECT_EQ(std::multiset<std::string>(notices.entries.begin(), notices.entries.end()),
              (std::multiset<std::string>{"will name", "did name", "will image", "did image"}));
    EXPECT_EQ(sizeOf(viewModel->image()), QSize(40, 30));
}

TEST_F(DuplicateDisplayValuesTest, AFileReplacedAfterTheScanShowsItsTypeIconNeverTheNewPicture) {
    struct Case {
        const char* what;
        std::int64_t copy;
        std::function<void(const std::filesystem::path&)> replace;
    };
    const std::vector<Case> cases = {
        {"another picture renamed over it", 1,
         [](const std::filesystem::path& file) {
             // Written under another name and then renamed, so the path ends up leading to a
             // different file rather than to the scanned one with new contents. At 50 x 20 the
             // picture is not square and cannot pass for an icon.
             writePicture(file.parent_path() / "new.png", 50, 20, Qt::blue);
             std::filesystem::rename(file.parent_path() / "new.png", file);
         }},
        {"a FIFO in its place", 2,
         [](const std::filesystem::path& file) {
             std::filesystem::remove(file);
             // Opening a FIFO for reading normally blocks until a writer appears, so a fetch that
             // simply opened the path would hang the test here.
             ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto viewModel = viewModelOf(c.copy);
        const auto file = viewModel->url()->path();
        c.replace(file);
        // The first reads come after the replacement, so no picture from before it can be in the
        // cache. The values returned here are still empty and serve only to queue the fetches.
        for (const char* key : {"image", "gridImage", "gridPreview"}) (void)viewModel->valueForKey(key);
        deliver();
        for (const char* key : {"image", "gridImage", "gridPreview"}) {
            const auto shown = imageOf(*viewModel, key);
            ASSERT_TRUE(shown) << key;
            EXPECT_EQ(shown->width(), shown->height()) << key << ": a square type icon, not the " << shown->width() << "x"
                                                       << shown->height() << " picture now at the path";
        }
    }
}

TEST_F(DuplicateDisplayValuesTest, ADroppedImageIsFetchedAgainOnTheNextRead) {
    auto& budget = DisplayImageBudget::shared();
    // The budget is shared by the process, so its cap is remembered here and restored below for
    // the tests that follow.
    const auto cap = budget.capBytes();
    // One byte is less than any picture needs, so the image is over the cap as soon as it is
    // admitted.
    budget.setCapBytes(1);
    auto viewModel = viewModelOf(1);
    (void)viewModel->image();
    deliver();  // delivered in one turn, kept through it, dropped when it ends
    NoticeLog notices(*viewModel, {"image"});
    EXPECT_EQ(viewModel->image(), std::nullopt);
    EXPECT_EQ(fetchQueue->operationCount(), 1u);
    EXPECT_TRUE(notices.entries.empty()) << "dropping is silent";
    // Must come before the second delivery, or the image fetched again would be dropped at the end
    // of that turn as well.
    budget.setCapBytes(cap);
    deliver();
    EXPECT_EQ(sizeOf(viewModel->image()), QSize(40, 30));
}

TEST_F(DuplicateDisplayValuesTest, WithoutAModelTheNameIsUndefined) {
    auto viewModel = viewModelOf(1);
    // The view model outlives the object it shows, so its later reads have to cope with a model
    // that is gone.
    ASSERT_TRUE(store.context->deleteObject(store.copies.at(1)).ok());
    EXPECT_EQ(viewModel->name(), QString("<undefined>"));
    deliver();
    EXPECT_EQ(viewModel->name(), QString("<undefined>")) << "a failed name fetch keeps the in-progress answer";
    EXPECT_EQ(viewModel->image(), std::nullopt) << "no URL: the fetch fails and nothing is shown";
}

TEST(DisplayValueWorkTests, TheWorkOfEachValue) {
    quorin::testing::TempDir folder;
    writePicture(folder.path() / "p.png", 40, 30, Qt::red);
    installDisplayPreviewGenerator(std::make_shared<FilePreviewGenerator>(std::make_shared<SquareIcons>(), folder.path() / "no-cache"));
    FileUrl granted(folder.path() / "p.png");
    // Access is granted through the containing folder, not the file. `granted` and `refused` name
    // the same file and differ only in this, so differing outcomes come from the access alone.
    granted.setSecureAccessURL(FileUrl(folder.path(), true));
    const FileUrl refused(folder.path() / "p.png");

    struct Case {
        const char* what;
        DisplayImageKind kind;
        DisplayImageInputs inputs;
        std::optional<QSize> size;  // none: the work fails
    };
    const QSize icon(kIconPixels, kIconPixels);
    // A type icon needs a URL but no access to it: it succeeds with `refused` and fails with no
    // URL. The other kinds fail without access, and an item of type other gets its icon even as a
    // grid image.
    const std::vector<Case> cases = {
        {"preview", DisplayImageKind::image, {granted, NodeType::image, std::nullopt}, QSize(40, 30)},
        {"grid preview", DisplayImageKind::gridPreview, {granted, NodeType::image, std::nullopt}, QSize(40, 30)},
        {"grid image", DisplayImageKind::gridImage, {granted, NodeType::image, std::nullopt}, QSize(40, 30)},
        {"grid image of an item of type other", DisplayImageKind::gridImage, {granted, NodeType::other, std::nullopt}, icon},
        {"type icon", DisplayImageKind::typeIcon, {granted, NodeType::image, std::nullopt}, icon},
        {"type icon without access", DisplayImageKind::typeIcon, {refused, NodeType::image, std::nullopt}, icon},
        {"preview without access", DisplayImageKind::image, {refused, NodeType::image, std::nullopt}, std::nullopt},
        {"grid image without access", DisplayImageKind::gridImage, {refused, NodeType::image, std::nullopt}, std::nullopt},
        {"grid preview without access", DisplayImageKind::gridPreview, {refused, NodeType::image, std::nullopt}, std::nullopt},
        {"no URL", DisplayImageKind::typeIcon, {std::nullopt, NodeType::image, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto outcome = runDisplayImageWork(c.kind, c.inputs);
        if (!c.size) {
            ASSERT_FALSE(outcome.ok()) << c.what;
            EXPECT_EQ(outcome.error().domain(), GeneralError::kDomain) << c.what;
            EXPECT_EQ(outcome.error().code(), GeneralError::invalidArgument) << c.what;
            continue;
        }
        // Two layers are checked: the work can succeed and still hold no image, which is what
        // happens below when no generator is installed.
        ASSERT_TRUE(outcome.ok() && *outcome) << c.what;
        EXPECT_EQ((*outcome)->size(), *c.size) << c.what;
    }
    // Runs after the failing cases as well as the successful ones, so a path that returned early
    // with its access still open would show here.
    EXPECT_EQ(TZURLsAccessController::defaultURLsAccessController().proposesCount(FileUrl(folder.path(), true)), std::nullopt)
        << "every access begun was ended";

    installDisplayPreviewGenerator(nullptr);
    const auto withoutGenerator = runDisplayImageWork(DisplayImageKind::image, {granted, NodeType::image, std::nullopt});
    ASSERT_TRUE(withoutGenerator.ok());
    EXPECT_EQ(*withoutGenerator, std::nullopt) << "nothing to draw with: fetch failed, the generic image is shown";
}

TEST(DisplayValueWorkTests, TheNameComesFromTheURLOnlyWhenTheNodeAllowsIt) {
    // The last path component differs from the Photos item's relative name, so the result tells
    // which of the two was used.
    FileUrl granted("/Volumes/Photos Library.photoslibrary/originals/4/4F3A.jpeg");
    granted.setSecureAccessURL(FileUrl("/Volumes", true));
    const FileUrl refused("/Volumes/Music/b.mp3");
    struct Case {
        const char* what;
        DisplayNameInputs inputs;
        std::optional<QString> name;  // none: the work fails
    };
    // The inputs are, in order: whether there is a node, its relative name, whether the name may
    // come from the URL, and the URL. "Music/b.mp3" with access therefore gives "4F3A.jpeg". The
    // relative name stands in when the URL is absent or may not be used, but not when access is
    // refused: that case fails although "b.mp3" is at hand.
    const std::vector<Case> cases = {
        {"a file", {true, "Music/b.mp3", true, granted}, QString("4F3A.jpeg")},
        {"a Photos item", {true, "IMG_0001.HEIC", false, granted}, QString("IMG_0001.HEIC")},
        {"a node without a URL", {true, "b.mp3", true, std::nullopt}, QString("b.mp3")},
        {"no access to the URL", {true, "b.mp3", true, refused}, std::nullopt},
        {"no node", {false, "", true, granted}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto outcome = runDisplayNameWork(c.inputs);
        if (!c.name) {
            ASSERT_FALSE(outcome.ok()) << c.what;
            EXPECT_EQ(outcome.error().domain(), GeneralError::kDomain) << c.what;
            continue;
        }
        ASSERT_TRUE(outcome.ok()) << c.what;
        EXPECT_EQ(*outcome, c.name) << c.what;
    }
}
