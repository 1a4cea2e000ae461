/*
 * Checks counted access to security-scoped locations and the bookmark data that turns into such
 * locations. The controller tests replace the platform's start and stop with counting callbacks,
 * to show that the first begin starts access and the last end stops it. Begins are counted by the
 * secure access URL stored on a location, so separate location objects can share a record. The
 * transformer tests make data from real temporary files and resolve it again. Tests that go
 * through the process-wide controller leave no record behind, since its state outlasts them.
 */
#include "base/Sources/TZURLsAccessController.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/Sources/TZBookmarkedURLTransformer.h"
#include "platform/defaults/tests/TemporaryFolder.h"

using quorin::FileUrl;
using quorin::TZBookmarkedURLTransformer;
using quorin::TZURLsAccessController;

namespace {

// Stands in for the platform and counts what the controller asks of it. startSucceeds is read at
// each start, so a test can flip it halfway.
struct PlatformCalls {
    int starts = 0;
    int stops = 0;
    bool startSucceeds = true;

    // The callbacks hold this, so the object has to stay in place and outlive the controller; the
    // tests declare it first for that reason.
    TZURLsAccessController::Platform platform() {
        return {[this](const FileUrl&) {
                    ++starts;
                    return startSucceeds;
                },
                [this](const FileUrl&) { ++stops; }};
    }
};

// Builds a bookmarked location without any bookmark data, by setting the mark and naming the
// location as its own secure access URL. Nothing is created on disk.
FileUrl bookmarkedLocation(const std::string& path) {
    FileUrl url(path);
    url.setStoredIsBookmarked(true);
    url.setStoredSecureAccessURL(url);
    return url;
}

}  // namespace

TEST(TZURLsAccessControllerTests, BeginsAndEndsBalanceAndStartOnce) {
    PlatformCalls calls;
    TZURLsAccessController controller(calls.platform());
    const auto url = bookmarkedLocation("/data/photos");
    const FileUrl otherObject("/data/photos/2020");  // another object with the same secure access URL
    otherObject.setStoredSecureAccessURL(url);

    EXPECT_TRUE(controller.beginAccessingSecurityScopedResourceAtURL(url, "scan"));
    // The record is found through the shared secure access URL: the count goes from 1 to 2 and the
    // platform is not asked again.
    EXPECT_TRUE(controller.beginAccessingSecurityScopedResourceAtURL(otherObject, "preview"));
    EXPECT_EQ(calls.starts, 1);
    EXPECT_EQ(controller.proposesCount(url), 2);

    controller.endAccessingSecurityScopedResource(url, "preview");  // purposes are not told apart
    EXPECT_EQ(calls.stops, 0);
    EXPECT_EQ(controller.proposesCount(url), 1);
    // This is the last end, 1 to 0, so the platform's stop runs now and the record goes.
    controller.endAccessingSecurityScopedResource(otherObject, "scan");
    EXPECT_EQ(calls.stops, 1);
    EXPECT_FALSE(controller.proposesCount(url));

    // An end without a record is logged and changes nothing.
    controller.endAccessingSecurityScopedResource(url, "extra");
    EXPECT_EQ(calls.stops, 1);
}

// A location without the bookmarked mark is refused before the platform is asked, which is why
// starts stays at 0. An end on it is ignored as well.
TEST(TZURLsAccessControllerTests, PlainLocationsCannotBegin) {
    PlatformCalls calls;
    TZURLsAccessController controller(calls.platform());
    const FileUrl plain("/data/plain");
    EXPECT_FALSE(controller.beginAccessingSecurityScopedResourceAtURL(plain, "scan"));
    controller.endAccessingSecurityScopedResource(plain, "scan");
    EXPECT_EQ(calls.starts, 0);
    EXPECT_EQ(calls.stops, 0);
    EXPECT_FALSE(controller.proposesCount(plain));

    // The block form returns false and must not run its block when access cannot begin.
    bool ran = false;
    EXPECT_FALSE(plain.accessSecurityScopedResource("read", [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

// A refused start must not be counted. If it were, the next begin would find a record, skip the
// platform and report access that was never given.
TEST(TZURLsAccessControllerTests, FailedBeginLeavesNoRecord) {
    PlatformCalls calls;
    calls.startSucceeds = false;
    TZURLsAccessController controller(calls.platform());
    const auto url = bookmarkedLocation("/data/denied");
    EXPECT_FALSE(controller.beginAccessingSecurityScopedResourceAtURL(url, "scan"));
    EXPECT_FALSE(controller.proposesCount(url));
    calls.startSucceeds = true;
    EXPECT_TRUE(controller.beginAccessingSecurityScopedResourceAtURL(url, "scan"));
    // The count is 1 and not 2, so the failed attempt added nothing.
    EXPECT_EQ(controller.proposesCount(url), 1);
}

// The location's own methods work on the default controller, so the counts are read from there.
// The path is one that no other test here uses, because records are shared across the process.
TEST(TZURLsAccessControllerTests, SharedControllerThroughLocations) {
    auto& shared = TZURLsAccessController::defaultURLsAccessController();
    const auto url = bookmarkedLocation("/data/shared-two-begins");
    EXPECT_TRUE(url.beginAccessingSecurityScopedResource("one"));
    EXPECT_TRUE(url.beginAccessingSecurityScopedResource());
    EXPECT_EQ(shared.proposesCount(url), 2);
    // An end without a purpose takes one off the count, 2 to 1, whichever begin it belongs to.
    url.endAccessingSecurityScopedResource();
    EXPECT_EQ(shared.proposesCount(url), 1);
    url.endAccessingSecurityScopedResource("one");
    EXPECT_FALSE(shared.proposesCount(url));

    int runs = 0;
    // The block form wraps its block in a begin and an end: the count is 1 inside and the record
    // is gone afterwards.
    EXPECT_TRUE(url.accessSecurityScopedResource("block", [&] {
        ++runs;
        EXPECT_EQ(shared.proposesCount(url), 1);
    }));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(shared.proposesCount(url));
}

// Four threads each make 100 pairs. Pairs that overlap share one platform start, so the number of
// starts varies from run to run and only its equality with the stops can be checked.
TEST(TZURLsAccessControllerTests, ConcurrentBeginsAndEndsBalance) {
    PlatformCalls calls;
    TZURLsAccessController controller(calls.platform());
    const auto url = bookmarkedLocation("/data/busy");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                // An end belongs only to a begin that succeeded; an unmatched one could take away
                // another thread's count.
                if (controller.beginAccessingSecurityScopedResourceAtURL(url, "work")) {
                    controller.endAccessingSecurityScopedResource(url, "work");
                }
            }
        });
    }
    // The counters are plain integers, so they are read only after every thread has joined.
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(controller.proposesCount(url));
    EXPECT_EQ(calls.starts, calls.stops);
}

TEST(TZBookmarkedURLTransformerTests, RoundTripMarksLocationsBookmarked) {
    TemporaryFolder folder;
    // The bytes 0xff and 0xfe are not valid UTF-8, so the path survives only if it is carried as
    // raw bytes and never converted as text.
    const auto file = folder.path() / "odd-\xff\xfe";
    std::ofstream(file) << "x";
    const FileUrl url(file);

    TZBookmarkedURLTransformer transformer;
    auto data = transformer.transformedValue(url);
    ASSERT_TRUE(data);
    auto resolved = transformer.reverseTransformedValue(*data);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path().native(), file.native());
    EXPECT_TRUE(resolved->isBookmarked());
    // A resolved location is its own secure access URL, which is what the begins below are counted
    // by.
    EXPECT_EQ(resolved->secureAccessURL(), resolved);

    // Begins on it balance like any bookmarked location.
    EXPECT_TRUE(resolved->beginAccessingSecurityScopedResource("a"));
    EXPECT_TRUE(resolved->beginAccessingSecurityScopedResource("b"));
    resolved->endAccessingSecurityScopedResource("a");
    resolved->endAccessingSecurityScopedResource("b");
    EXPECT_FALSE(TZURLsAccessController::defaultURLsAccessController().proposesCount(*resolved));
}

TEST(TZBookmarkedURLTransformerTests, StaleBookmarksStillResolve) {
    TemporaryFolder folder;
    const auto file = folder.path() / "doc";
    std::ofstream(file) << "1";
    auto data = TZBookmarkedURLTransformer::dataFromURL(FileUrl(file));
    ASSERT_TRUE(data);
    // Written beside the file and then renamed over it, since writing into the old file would keep
    // its inode and the data would not be stale.
    std::ofstream(folder.path() / "new") << "2";
    std::filesystem::rename(folder.path() / "new", file);  // another inode at the same path

    auto resolved = TZBookmarkedURLTransformer::URLFromData(*data);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path(), file);
    EXPECT_TRUE(resolved->isBookmarked());
}

// Covers both directions: no data for a path that does not exist, and no location from empty data,
// from bytes that are not a bookmark, or from good data whose file has gone.
TEST(TZBookmarkedURLTransformerTests, UnreachableAndBadInputGiveNothing) {
    TemporaryFolder folder;
    EXPECT_FALSE(TZBookmarkedURLTransformer::dataFromURL(FileUrl(folder.path() / "missing")));
    EXPECT_FALSE(TZBookmarkedURLTransformer::bookmarkedURLForURL(FileUrl(folder.path() / "missing")));
    EXPECT_FALSE(TZBookmarkedURLTransformer::URLFromData({}));
    const std::vector<std::uint8_t> junk = {1, 2, 3};
    EXPECT_FALSE(TZBookmarkedURLTransformer::URLFromData(junk));

    const auto file = folder.path() / "gone";
    std::ofstream(file) << "x";
    auto data = TZBookmarkedURLTransformer::dataFromURL(FileUrl(file));
    ASSERT_TRUE(data);
    // Unlike the stale case, nothing is left at the path, so there is nothing to resolve to.
    std::filesystem::remove(file);
    EXPECT_FALSE(TZBookmarkedURLTransformer::URLFromData(*data));
}

TEST(TZBookmarkedURLTransformerTests, BookmarkedURLForURL) {
    TemporaryFolder folder;
    const FileUrl plain(folder.path(), true);
    TZBookmarkedURLTransformer::Data data;
    auto bookmarked = plain.bookmarkedURL();
    ASSERT_TRUE(bookmarked);
    EXPECT_TRUE(bookmarked->isBookmarked());
    EXPECT_TRUE(bookmarked->hasDirectoryPath());
    // Bookmarking an already bookmarked location is allowed and keeps its path. The optional
    // second argument receives the data made on the way.
    auto again = TZBookmarkedURLTransformer::bookmarkedURLForURL(*bookmarked, &data);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->path(), bookmarked->path());
    EXPECT_FALSE(data.empty());
}

// The bookmarked form is the location its fresh data resolves to, for each kind of entry and for
// a location written the long way round.
TEST(TZBookmarkedURLTransformerTests, ABookmarkedURLIsWhatItsDataResolvesTo) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / "dir");
    std::ofstream(folder.path() / "dir" / "file") << "1";
    std::filesystem::create_directory_symlink(folder.path() / "dir", folder.path() / "link");
    // The flag on each location says whether it is given as a directory. One case passes false for
    // a real folder, and the bookmarked and the resolved form still have to agree on it.
    const struct {
        const char* name;
        FileUrl location;
    } cases[] = {
        {"file", FileUrl(folder.path() / "dir" / "file", false)},
        {"folder", FileUrl(folder.path() / "dir", true)},
        {"folder given as a file", FileUrl(folder.path() / "dir", false)},
        {"link to a folder", FileUrl(folder.path() / "link", true)},
        {"path through . and ..", FileUrl(folder.path() / "dir" / "." / ".." / "dir" / "file", false)},
    };
    for (const auto& [name, location] : cases) {
        // Adds the case name to any failure in this pass of the loop, since the checks look alike
        // for all cases.
        SCOPED_TRACE(name);
        TZBookmarkedURLTransformer::Data data;
        const auto bookmarked = TZBookmarkedURLTransformer::bookmarkedURLForURL(location, &data);
        ASSERT_TRUE(bookmarked);
        const auto resolved = TZBookmarkedURLTransformer::URLFromData(data, true);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(bookmarked->native(), resolved->native());
        EXPECT_EQ(bookmarked->hasDirectoryPath(), resolved->hasDirectoryPath());
        EXPECT_TRUE(bookmarked->isBookmarked());
        ASSERT_TRUE(bookmarked->secureAccessURL());
        EXPECT_EQ(bookmarked->secureAccessURL()->native(), bookmarked->native());
        // Making data again from the bookmarked form gives the same bytes, so bookmarking twice
        // changes nothing further.
        EXPECT_EQ(TZBookmarkedURLTransformer::dataFromURL(*bookmarked), data);
    }
}
