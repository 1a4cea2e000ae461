// Scans of a folder holding media-library packages, read through a scripted enumeration service.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/tests/MediaLibraryEnumerationFake.h"
#include "ScanningService/tests/ScanTestSupport.h"
#include "platform/dispatch/DispatchError.h"
#include "platform/dispatch/tests/Eventually.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/fileio/tests/TempDir.h"

using namespace quorin;
using namespace quorin::scantest;

namespace {

using Fake = quorin::testing::FakeMediaLibraryEnumerationService;
using ITunesReport = ITunesLibraryEnumerationReport;
using PhotosReport = PhotosLibraryEnumerationReport;

using quorin::testing::eventually;

// Every completion fraction the task sent, in order.
class FractionRecorder {
public:
    // The callback keeps a bare pointer to this recorder, so the recorder has to stay alive for as
    // long as the task may still send updates. Attach it before the scan starts, or the earliest
    // fractions are missed.
    void attach(const ScanningTask& task) {
        task.resultContainer().onUpdate(dispatch::immediateExecutor(), [this](const ScanningStatusSnapshot& status) {
            std::lock_guard lock(mutex_);
            fractions_.push_back(status->estimatedCompletionFraction());
        });
    }
    // Returns a copy made under the lock, so a test can walk the values while a late update still
    // appends to the recorder's own list.
    std::vector<double> fractions() const {
        std::lock_guard lock(mutex_);
        return fractions_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> fractions_;
};

// The XML declaration has to be the first bytes of the file, which is why the raw string opens
// directly with it. For 6000 the result holds <integer>6000</integer>, the number the log later
// shows as "6000release".
std::string photosVersionFile(int version) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>LibrarySchemaVersion</key><integer>)" +
           std::to_string(version) + "</integer></dict></plist>\n";
}

// A folder with plain files, a Photos library package and a Music library folder. The Photos item
// and the Music track each have a plain copy outside their library; a file inside the Photos
// package copies another plain file, so a group with it would show the package was walked.
class LibraryTree {
public:
    // Equal letter and length make equal files: the two 4000-byte 'p' files match, as do the two
    // 6000-byte 't' files and the two 5000-byte 'l' files. The three pairs differ in length, so no
    // file can match across pairs, and a test can read from the groups alone which library was
    // read.
    LibraryTree() {
        write(root() / "plain.dat", pattern(4000, 'p'));
        write(root() / "lonely.dat", pattern(5000, 'l'));
        write(root() / "track-copy.mp3", pattern(6000, 't'));
        write(photos() / "database" / "DataModelVersion.plist", photosVersionFile(6000));
        write(photos() / "originals" / "IMG_0001.dat", pattern(4000, 'p'));
        write(photos() / "resources" / "lonely-copy.dat", pattern(5000, 'l'));
        // The content is a plain word, not real library data; the track reaches the scan through
        // the scripted enumeration instead.
        write(music() / "iTunes Library.itl", "library");
        write(music() / "Media" / "track.mp3", pattern(6000, 't'));
    }
    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path photos() const { return root() / "Pictures.photoslibrary"; }
    std::filesystem::path music() const { return root() / "Music"; }
    std::filesystem::path photosItem() const { return photos() / "originals" / "IMG_0001.dat"; }
    std::filesystem::path track() const { return music() / "Media" / "track.mp3"; }

    // Builds a separate request on each call. LibraryItems and the scan therefore work from
    // different requests for the same root, both with library detection switched on.
    ScanningServiceRequest request() const {
        auto request = requestFor(root());
        auto rules = rulesWithoutSizeThreshold();
        rules->setShouldDetectMediaLibraries(true);
        request.scanRules = rules;
        return request;
    }

private:
    quorin::testing::TempDir dir_;
};

// Item nodes as an enumeration makes them for a library of the tree. They come from a factory of
// their own (which outlives them) in which the library is registered, so they can be stored.
class LibraryItems {
public:
    // The member order matters: node() uses both factory_ and scanLocation_, so they are
    // initialized before the body builds the library's own node.
    LibraryItems(const ScanningServiceRequest& request, const std::filesystem::path& library, MediaLibraryInfoPtr info)
        : factory_(std::make_shared<MatchingNodesFactory>(request.scanRules, request.resolver,
                                                          dispatch::SerialQueue::create("library-items"), false,
                                                          MatchingNodesFactory::Readers{})),
          scanLocation_(request.specifications.front().scanLocation) {
        // The cast gives null unless the path is a folder on disk, so the library must exist in
        // the tree before its items are made.
        library_ = std::dynamic_pointer_cast<MatchingDirectoryNode>(node(library));
        // Registration comes before an item is built. The empty sync after it returns once the
        // work already on the factory's serial queue has run, so a registration handed to that
        // queue is complete by then.
        factory_->addMediaLibraryNode(library_, std::move(info));
        (void)factory_->internalQueue()->sync([] {});
    }

    // The item wraps a node built from the real master file, so the scan can compare its content
    // with plain files such as plain.dat. The master has to exist on disk when this is called.
    std::shared_ptr<MatchingPhotosItemNode> photosItem(const std::filesystem::path& master) {
        auto info = std::make_shared<const PhotosItemInfo>("item-1", std::nullopt, QDateTime::currentDateTimeUtc(), false, 10, 10,
                                                           master.filename().native(), nullptr);
        return factory_->buildPhotosLibraryItem(library_, info, node(master), nullptr, {});
    }
    // The file's node is built just to obtain its location and attributes, which the track node
    // then takes over. Unlike a Photos item, the track gets no separate master node.
    std::shared_ptr<MatchingITunesItemNode> track(const std::filesystem::path& file) {
        const auto built = node(file);
        return factory_->buildITunesItemNode(std::make_shared<const QNITunesLibraryItemIdentifier>(7), nullptr, built->locationPtr(),
                                             library_, built->attributesPtr());
    }

private:
    // The read can come back without attributes in two ways, as an error or as an empty value, and
    // the check covers both. The path must exist beforehand because the lines below it use the
    // attributes directly. Whether the URL denotes a folder is taken from those attributes, not
    // from the spelling of the path.
    MatchingNodePtr node(const std::filesystem::path& path) {
        auto attributes = readNodeAttributes(path, quorin::fs::ProcessCredentials::current());
        EXPECT_TRUE(attributes.ok() && *attributes) << path;
        const FileUrl url(path, (*attributes)->vnodeType() == VNodeType::directory);
        return factory_->buildNode(nullptr, factory_->location(url, scanLocation_), *attributes);
    }

    std::shared_ptr<MatchingNodesFactory> factory_;
    ScanLocationPtr scanLocation_;
    MatchingDirectoryNodePtr library_;
};

// Announces one item and one node before handing the node over, so the announced totals agree with
// what follows. The same node is in a report and in the final result, yet the tests expect it once
// in its group.
Fake::PhotosScript photosScript(const std::shared_ptr<MatchingPhotosItemNode>& item) {
    Fake::PhotosScript script;
    script.reports = {PhotosReport{PhotosReport::DidDetectNumberOfItems{1}}, PhotosReport{PhotosReport::DidFetchItem{item->url()}},
                      PhotosReport{PhotosReport::DidDetectNumberOfNodes{1}}, PhotosReport{PhotosReport::DidPrefetchDataForNode{item}}};
    script.result.nodes = {item};
    return script;
}

// The reports announce one track but then name two as processed and three as skipped, five against
// one. The node itself is handed over in the result, since no report here carries it.
Fake::ITunesScript iTunesScript(const std::shared_ptr<MatchingITunesItemNode>& track) {
    Fake::ITunesScript script;
    // More tracks processed than announced: the library still counts its weight once.
    script.reports = {ITunesReport{ITunesReport::DidDetectNumberOfTracks{1}}, ITunesReport{ITunesReport::DidProcessTrack{track->url()}},
                      ITunesReport{ITunesReport::DidProcessTrack{std::nullopt}}, ITunesReport{ITunesReport::DidSkipProcessingTracks{3}},
                      ITunesReport{ITunesReport::DidDetectNumberOfNodes{1}}};
    script.result.nodes = {track};
    return script;
}

// A scan whose start is held until its progress is observed, so a short scan cannot finish before
// the recorder sees any of it.
class HeldScanningService {
public:
    // starts_ is declared before service_ so that the executor exists when the service receives
    // it.
    explicit HeldScanningService(ScanningTask::Options options)
        : starts_(std::make_shared<dispatch::testing::ManualExecutor>()), service_(nullptr, std::move(options), starts_) {}

    // Returns the running task with its recorder already attached. The wait loop covers a start
    // that is queued from another thread after perform() returns.
    std::shared_ptr<ScanningTask> start(const LibraryTree& tree, FractionRecorder& fractions) {
        auto task = service_.perform(tree.request());
        fractions.attach(*task);
        while (starts_->pending() == 0) std::this_thread::yield();
        // Handing over before the start is queued could leave it on the manual executor, and a
        // test waiting for the scan's completion would hang.
        starts_->handAllTo(*serviceTaskExecutor());
        return task;
    }

private:
    std::shared_ptr<dispatch::testing::ManualExecutor> starts_;
    ScanningService service_;
};

// Every fraction sent lies in 0...1 (or is not yet a number), and the last one is exactly 1.
void expectProgressEndsAtOne(const FractionRecorder& recorder) {
    const auto fractions = recorder.fractions();
    // Also guards the back() call at the end, which is undefined on an empty vector.
    ASSERT_FALSE(fractions.empty());
    for (double fraction : fractions) {
        // The fraction is 0 / 0 until the first totals arrive. Comparisons with NaN are false, so
        // without this check the two range expectations would fail on a correct early update.
        if (!std::isnan(fraction)) {
            EXPECT_GE(fraction, 0.0);
            EXPECT_LE(fraction, 1.0);
        }
    }
    // Exact equality is intended: a library whose weight was not fully counted would leave the
    // last fraction below 1.
    EXPECT_EQ(fractions.back(), 1.0);
}

// Gives paths such as "Music" in a set, so the order in which libraries were found does not
// matter. relative() resolves symbolic links on both sides, so a temporary root reached through a
// link still yields these short names.
std::set<std::string> libraryPaths(const ScanningServiceResult& result, const std::filesystem::path& root) {
    std::set<std::string> paths;
    for (const auto& library : result.mediaLibraries) paths.insert(std::filesystem::relative(library->location().path(), root).native());
    return paths;
}

// The options hold a plain pointer to the logger, so the tests declare the log before the service
// and it is destroyed after it.
ScanningTask::Options optionsWith(std::shared_ptr<MediaLibraryEnumerationService> libraries, CapturedLog& log) {
    ScanningTask::Options options;
    options.mediaLibraryEnumerationService = std::move(libraries);
    options.logger = &log.logger();
    return options;
}

// GoogleTest makes a new fixture, and so a new tree, for each test. Passes of a loop inside one
// test share tree_, and what one pass deletes stays deleted for the next.
class ScanningMediaLibraries : public ::testing::Test {
protected:
    LibraryTree tree_;
};

}  // namespace

// Covers the normal path: both libraries are detected, the fake plays one item for each, and the
// items join the plain files in ordinary exact groups.
TEST_F(ScanningMediaLibraries, LibraryItemsAreGroupedWithTheirPlainCopiesAndPackagesAreNotWalked) {
    auto fake = std::make_shared<Fake>();
    LibraryItems photos(tree_.request(), tree_.photos(), std::make_shared<const PhotosLibraryInfo>(Version({6000}), true));
    LibraryItems music(tree_.request(), tree_.music(), std::make_shared<const ITunesLibraryInfo>(false, Version({13}), true));
    fake->script(tree_.photos(), photosScript(photos.photosItem(tree_.photosItem())));
    fake->script(tree_.music(), iTunesScript(music.track(tree_.track())));

    CapturedLog log_;
    HeldScanningService service(optionsWith(fake, log_));
    FractionRecorder fractions;
    auto result = service.start(tree_, fractions)->resultContainer().completion().wait();
    ASSERT_TRUE(result.ok()) << describe(result.error());

    // lonely.dat is absent from the expected groups because its twin lies in the package's
    // resources folder and no script mentions it.
    EXPECT_EQ(exactGroups(*result, tree_.root()), (Groups{{"plain.dat", "Pictures.photoslibrary/originals/IMG_0001.dat"},
                                                          {"track-copy.mp3", "Music/Media/track.mp3"}}));
    EXPECT_EQ(libraryPaths(*result, tree_.root()), (std::set<std::string>{"Pictures.photoslibrary", "Music"}));
    // One enumeration for each of the two libraries; a higher count would mean one was read twice.
    EXPECT_EQ(fake->performed(), 2u);
    expectProgressEndsAtOne(fractions);
    EXPECT_TRUE(log_.contains("Starting to process Photos library [version: 6000release]. This version was tested.")) << log_.text();
    EXPECT_TRUE(log_.contains("Starting to process iTunes library [version: 13release]")) << log_.text();
    EXPECT_TRUE(log_.contains("Did finish to process Photos library [version: 6000release] for ")) << log_.text();
}

// Both scripts start out healthy and one is then replaced, so each pass has one failing and one
// working library. When Photos fails, the track-copy.mp3 group remains; when Music fails, the
// plain.dat group does.
TEST_F(ScanningMediaLibraries, AFailedEnumerationIsLoggedAndItsWeightStillCounted) {
    struct Case {
        const char* name;
        bool photos;
        std::set<std::string> listed;  // a failed Photos library is still listed, a Music one is not
    } cases[] = {{"Photos", true, {"Pictures.photoslibrary", "Music"}}, {"Music", false, {"Pictures.photoslibrary"}}};
    for (const auto& c : cases) {
        auto fake = std::make_shared<Fake>();
        LibraryItems photos(tree_.request(), tree_.photos(), std::make_shared<const PhotosLibraryInfo>(Version({6000}), true));
        LibraryItems music(tree_.request(), tree_.music(), std::make_shared<const ITunesLibraryInfo>(false, Version({13}), true));
        auto photosLibrary = photosScript(photos.photosItem(tree_.photosItem()));
        auto musicLibrary = iTunesScript(music.track(tree_.track()));
        // The failing library fails before it hands over any item.
        const Error failure("Test.LibraryFailure", 7, "the library could not be read");
        if (c.photos) {
            // Replaces the whole script. Without reports the scan hears of no items from this
            // library, so its full weight has to be counted at the end for progress to reach 1.
            photosLibrary = Fake::PhotosScript{{}, {}, failure, std::nullopt};
        } else {
            musicLibrary = Fake::ITunesScript{{}, {}, failure, std::nullopt};
        }
        fake->script(tree_.photos(), photosLibrary);
        fake->script(tree_.music(), musicLibrary);

        CapturedLog log_;
        HeldScanningService service(optionsWith(fake, log_));
        FractionRecorder fractions;
        auto result = service.start(tree_, fractions)->resultContainer().completion().wait();
        // One unreadable library must not fail the scan, so the error is looked for in the log
        // further down.
        ASSERT_TRUE(result.ok()) << c.name << ": " << describe(result.error());
        EXPECT_EQ(libraryPaths(*result, tree_.root()), c.listed) << c.name;
        EXPECT_EQ(exactGroups(*result, tree_.root()).size(), 1u) << c.name;  // the other library's item still groups
        expectProgressEndsAtOne(fractions);
        EXPECT_TRUE(log_.contains("Test.LibraryFailure")) << c.name << ": " << log_.text();
    }
}

// Each case takes away one condition for reading the package, then expects the same outcome: no
// enumeration, no listed library, no groups, and progress that still ends at 1.
TEST_F(ScanningMediaLibraries, LibrariesThatCannotBeReadAreSkippedAndNeverWalked) {
    struct Case {
        const char* name;
        // When false, the options get no service, but the fake is still created so the count of
        // performed enumerations can be checked alike in all cases.
        bool withService;
        bool systemLibraryOnly;
        // When false, the version file is deleted. The renamed packages keep theirs, yet their
        // expected messages say "undefined", so that file does not supply a version for those two
        // kinds.
        bool withVersion;
        const char* packageName;  // the Photos package renamed to another library kind
        const char* logged;       // none: skipped silently
    } cases[] = {
        {"no enumeration service", false, false, true, nullptr,
         "Processing Photos library [version: 6000release] needs a media-library enumeration, and there is none. Skipping."},
        {"Photos library without a version", true, false, false, nullptr, "Skipping this library because it is unsafe to scan it."},
        {"only the system library may be read", true, true, true, nullptr, nullptr},
        {"Aperture library", true, false, true, "Old.aplibrary", "Processing Aperture library [version: undefined] is not supported. Skipping."},
        {"iPhoto library", true, false, true, "Old.photolibrary", "Processing iPhoto library [version: undefined] is not supported. Skipping."},
    };
    for (const auto& c : cases) {
        // The cases delete and rename parts of the tree, so each one works on a tree of its own
        // instead of the fixture's.
        LibraryTree tree;
        // This has to stay ahead of the rename, because photos() always names the original package
        // path.
        if (!c.withVersion) std::filesystem::remove(tree.photos() / "database" / "DataModelVersion.plist");
        if (c.packageName) std::filesystem::rename(tree.photos(), tree.root() / c.packageName);
        // Without the Music folder, track-copy.mp3 has no twin and no second library can be
        // enumerated or listed, so the zero counts and empty results below speak for the package
        // alone.
        std::filesystem::remove_all(tree.music());
        auto fake = std::make_shared<Fake>(c.systemLibraryOnly);
        CapturedLog log;
        ScanningTask::Options taskOptions;
        if (c.withService) taskOptions.mediaLibraryEnumerationService = fake;
        taskOptions.logger = &log.logger();
        HeldScanningService service(taskOptions);
        FractionRecorder fractions;
        auto result = service.start(tree, fractions)->resultContainer().completion().wait();
        ASSERT_TRUE(result.ok()) << c.name << ": " << describe(result.error());

        EXPECT_EQ(fake->performed(), 0u) << c.name;
        // A skipped library is left out of the result, unlike a Photos library whose enumeration
        // started and failed.
        EXPECT_TRUE(result->mediaLibraries.empty()) << c.name;
        // The copy inside the package is never found: the package was not walked.
        EXPECT_TRUE(exactGroups(*result, tree.root()).empty()) << c.name;
        expectProgressEndsAtOne(fractions);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.text();
        }
        EXPECT_FALSE(log.contains("Starting to process")) << c.name;
    }
}

// The gate holds the enumeration open while the scan is cancelled, which fixes the order:
// enumeration started, cancellation taken in, gate opened. The loop covers both ways to cancel,
// one ending with a result and one with a cancellation error.
TEST_F(ScanningMediaLibraries, CancellingTheScanCancelsTheLibraryEnumerationAndStillCountsItsWeight) {
    for (bool keepResults : {true, false}) {
        // On the second pass the folder is already gone, and remove_all accepts a missing path.
        std::filesystem::remove_all(tree_.music());
        auto fake = std::make_shared<Fake>();
        LibraryItems photos(tree_.request(), tree_.photos(), std::make_shared<const PhotosLibraryInfo>(Version({6000}), true));
        auto script = photosScript(photos.photosItem(tree_.photosItem()));
        dispatch::Promise<void> mayPlay;
        script.gate = mayPlay.future();
        fake->script(tree_.photos(), script);

        CapturedLog log_;
        HeldScanningService service(optionsWith(fake, log_));
        FractionRecorder fractions;
        auto task = service.start(tree_, fractions);
        // Cancelling earlier could stop the scan before it reaches the library, and the
        // enumeration's own cancellation would go untested.
        ASSERT_TRUE(eventually([&] { return fake->started().size() == 1; }));
        task->cancel(keepResults);
        // The library's items may play only once the scan has taken the cancellation in.
        ASSERT_TRUE(eventually([&] { return !task->canContinue(); }));
        // Opened sooner, the gate could let the item play into a scan that still runs, and
        // plain.dat would then find its copy.
        mayPlay.succeed();
        auto result = task->resultContainer().completion().wait();
        // The enumeration was cancelled with the scan: it ends without playing its items.
        ASSERT_TRUE(eventually([&] { return log_.contains("Did finish to process Photos library"); }));
        if (keepResults) {
            ASSERT_TRUE(result.ok()) << describe(result.error());
            // An item played after the cancellation would show up here as the group of plain.dat
            // and IMG_0001.dat.
            EXPECT_TRUE(exactGroups(*result, tree_.root()).empty());
            expectProgressEndsAtOne(fractions);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_TRUE(dispatch::isCancellation(result.error()));
        }
        // Test errors carry a domain that begins with "Test.", as Test.LibraryFailure does; none
        // is scripted here, so a cancelled enumeration must not be logged as such a failure.
        EXPECT_FALSE(log_.contains("Test.")) << log_.text();
    }
}

// 150 of 100 would be 1.5 and is cut to 1, while -10 of 100 would be -0.1 and is raised to 0. The
// snapshot must give the same values as the status it was copied from.
TEST(ScanningMediaLibrariesStatus, TheCompletionFractionStaysWithinZeroAndOne) {
    struct Case {
        double matched, toMatch;
        double fraction;
    } cases[] = {{150, 100, 1.0}, {50, 100, 0.5}, {-10, 100, 0.0}};
    for (const auto& c : cases) {
        MutableScanningStatus status;
        status.numberOfMatchedNodes = c.matched;
        status.numberOfNodesToMatch = c.toMatch;
        EXPECT_EQ(status.estimatedCompletionFraction(), c.fraction) << c.matched;
        EXPECT_EQ(status.constantCopy()->estimatedCompletionFraction(), c.fraction) << c.matched;
    }
    // Before any total the fraction is no number, and stays one: a consumer must not show it.
    EXPECT_TRUE(std::isnan(MutableScanningStatus().estimatedCompletionFraction()));
}

// credit() grants what is asked up to what is left, and close() hands over the remainder, so
// grants and rest add up to 300 in each case. With 250, 100 and 10 asked, the grants are 250, 50
// and 0. Infinity gets 0 and is not cut down to the remaining weight.
TEST(MediaLibraryWeight, CreditsItsWeightExactlyOnceHoweverItIsAskedFor) {
    struct Case {
        const char* name;
        std::vector<double> credits;
        // Paired with credits by index, so both lists need the same length.
        std::vector<double> granted;
        double rest;  // what close() hands over
    } cases[] = {
        {"within the weight", {100, 50}, {100, 50}, 150},
        {"beyond the weight", {250, 100, 10}, {250, 50, 0}, 0},
        {"not a positive number", {std::nan(""), -5, 0, INFINITY}, {0, 0, 0, 0}, 300},
    };
    for (const auto& c : cases) {
        MediaLibraryWeight weight(300);
        // The calls run in order on one weight, since each grant depends on the earlier ones. The
        // values are whole numbers that a double holds exactly, so plain equality works.
        for (std::size_t i = 0; i < c.credits.size(); ++i) EXPECT_EQ(weight.credit(c.credits[i]), c.granted[i]) << c.name << " " << i;
        EXPECT_EQ(weight.close(), c.rest) << c.name;
        EXPECT_EQ(weight.close(), 0) << c.name;
        // Asking after close() yields nothing, even in the cases where weight was still left when
        // it closed.
        EXPECT_EQ(weight.credit(1), 0) << c.name;
        EXPECT_TRUE(weight.isClosed());
    }
}
