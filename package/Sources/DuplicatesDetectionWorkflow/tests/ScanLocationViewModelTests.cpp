/*
 * Checks what the view model of a scan location gives as name, image and relative path while its
 * display read is pending, answered, failed or impossible. The fixture makes a real Pictures
 * folder and installs the fake provider, so name() or image() can start a read that stays open
 * until deliver() completes its promise and runs the main loop. An accessor therefore has to come
 * before deliver(), which asserts that a read is there. States that only an archive can bring are
 * written field by field and decoded with unarchivedAs().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowArchiveClasses.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNScanLocationViewModel.h"
#include "DuplicatesDetectionWorkflow/tests/ScanLocationDisplayTestSupport.h"
#include "FileModel/tests/FileModelTestSupport.h"
#include "FileModel/Sources/Archiving/StringArrayCoding.h"
#include "platform/archive/Encoder.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {
namespace {

using filemodeltest::HandWritten;
using scanlocationtest::FakeDisplayProvider;
using scanlocationtest::filledImage;
using scanlocationtest::InstalledDisplayProvider;

// Takes the object through real archive bytes, so a HandWritten that encodes under T's class name
// comes back as a genuine T. An encoding error is returned before any decoding is tried.
template <typename T>
Result<std::shared_ptr<const T>> unarchivedAs(const archive::CodablePtr& object) {
    registerDuplicatesDetectionWorkflowArchiveClasses();
    auto bytes = archive::archive(object);
    if (!bytes.ok()) return bytes.error();
    archive::DecodeOptions options;
    options.allowedClasses = {T::kArchiveClassName};
    return archive::unarchiveAs<T>(*bytes, options);
}

// View models of a real folder, with the process's name and icon provider replaced by a fake.
class ScanLocationViewModelTests : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(temp.path() / "Pictures");
        pictures = ScanLocation::make(FileUrl(temp.path() / "Pictures", true), "~/Pictures");
        ASSERT_TRUE(pictures);
    }

    // Builds a new specification and view model on each call, so custom names and fetched values
    // of one case cannot reach the next.
    std::shared_ptr<QNScanLocationViewModel> viewModelOf(const ScanLocationPtr& location) const {
        return std::make_shared<QNScanLocationViewModel>(std::make_shared<ScanLocationSpecification>(location, ScanLocationFilters{}));
    }

    // A location whose bookmark no longer resolves: it has no URL.
    ScanLocationPtr unresolvedLocation() const {
        auto decoded = unarchivedAs<ScanLocation>(std::make_shared<HandWritten>(ScanLocation::kArchiveClassName, [](archive::Encoder& e) {
            e.encodeString("abbreviatedPath", "/somewhere/Gone");
            e.encodeData("urlData", {9, 9, 9});
            // The path components stay readable although the URL does not, and the last one, Gone,
            // is what such a location shows as its name.
            encodeStringArray(e, {"/", "somewhere", "Gone"}, "pathComponents");
        }));
        EXPECT_TRUE(decoded.ok());
        EXPECT_FALSE((*decoded)->url());
        return *decoded;
    }

    // The read argument is an index into pendingReads, so 0 is the oldest read since the list was
    // last cleared. Running the main loop until idle lets the work queued by the answer finish
    // before the test looks at the view model again. A failed ASSERT_LT leaves only this helper,
    // not the calling test.
    void deliver(const Result<ScanLocationDisplayValues>& outcome, std::size_t read = 0) {
        ASSERT_LT(read, provider->pendingReads.size());
        provider->pendingReads[read].complete(outcome);
        dispatch::MainLoop::shared().runUntilIdle();
    }

    filemodeltest::TempDir temp;
    ScanLocationPtr pictures;
    // Has to be declared before installed, whose initializer reads it. Members are destroyed in
    // reverse order, so the provider is uninstalled before the fixture lets go of it.
    std::shared_ptr<FakeDisplayProvider> provider = std::make_shared<FakeDisplayProvider>();
    InstalledDisplayProvider installed{provider};
};

// The name is the custom one, else the fetched one, else the folder's own name. The image follows
// the same order with one difference: a custom image name that finds nothing gives no image at
// all, and neither the fetched icon nor the missing image takes its place.
TEST_F(ScanLocationViewModelTests, NameAndImageComeFromCustomValuesThenTheReadThenTheFallbacks) {
    const QImage fetchedIcon = filledImage(Qt::blue);
    const QImage customImage = filledImage(Qt::red);
    provider->images["SuggestedIcon"] = customImage;
    struct Case {
        const char* name;
        std::optional<std::string> customLocationName, customImageName;
        std::optional<ScanLocationDisplayValues> delivered;  // none: the read has not answered
        std::optional<std::string> expectedName;
        std::optional<QImage> expectedImage;
    } cases[] = {
        {"before the read answers", {}, {}, {}, "Pictures", provider->missing},
        {"read answered", {}, {}, ScanLocationDisplayValues{"Bilder", fetchedIcon}, "Bilder", fetchedIcon},
        {"read answered without an icon", {}, {}, ScanLocationDisplayValues{"Bilder", std::nullopt}, "Bilder", provider->missing},
        {"read answered without a name", {}, {}, ScanLocationDisplayValues{std::nullopt, fetchedIcon}, "Pictures", fetchedIcon},
        {"custom name, fetched icon", "Holiday", {}, ScanLocationDisplayValues{"Bilder", fetchedIcon}, "Holiday", fetchedIcon},
        {"custom image", {}, "SuggestedIcon", ScanLocationDisplayValues{"Bilder", fetchedIcon}, "Bilder", customImage},
        {"custom image name without an image", {}, "NoSuchIcon", ScanLocationDisplayValues{"Bilder", fetchedIcon}, "Bilder", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // deliver() completes index 0, so promises of earlier cases must go first, including the
        // one that the first case leaves unanswered. Otherwise the answer would reach an older
        // view model.
        provider->pendingReads.clear();
        auto viewModel = viewModelOf(pictures);
        viewModel->setCustomLocationName(c.customLocationName);
        viewModel->setCustomImageName(c.customImageName);
        (void)viewModel->name();
        (void)viewModel->image();
        // Both accessors are called above because either one may be the one that needs the read:
        // with the custom name Holiday only image() asks for it, and with a custom image it is
        // name() that does.
        if (c.delivered) deliver(*c.delivered);
        EXPECT_EQ(viewModel->name(), c.expectedName);
        EXPECT_EQ(viewModel->image(), c.expectedImage);
        // Reading through the key must give the same value as the accessor, since observers and
        // bindings go by the key.
        EXPECT_EQ(viewModel->valueForKey(QNScanLocationViewModel::kNameKey).as<std::string>(), c.expectedName);
    }
}

// The name is checked first, while the list of requested URLs is still empty. The single entry
// found afterwards can then only come from image().
TEST_F(ScanLocationViewModelTests, ACustomNameNeedsNoReadButTheIconStillStartsOne) {
    auto viewModel = viewModelOf(pictures);
    viewModel->setCustomLocationName("Holiday");
    EXPECT_EQ(viewModel->name(), "Holiday");
    EXPECT_TRUE(provider->requestedURLs.empty());
    (void)viewModel->image();
    ASSERT_EQ(provider->requestedURLs.size(), 1u);
    EXPECT_EQ(provider->requestedURLs[0].path(), temp.path() / "Pictures");
}

TEST_F(ScanLocationViewModelTests, ACustomImageNameThatReachesIntoFoldersNamesNoImage) {
    // An image called Icon does exist, so cutting ../Icon down to its last component would find it
    // and the test would notice.
    provider->images["Icon"] = filledImage(Qt::red);
    for (const std::string name : {"../Icon", "Images/Icon", "/usr/share/icons/Icon", "..", ""}) {
        SCOPED_TRACE(name);
        // As a saved session state would bring it back.
        const auto written = std::make_shared<HandWritten>(QNScanLocationViewModel::kArchiveClassName, [&](archive::Encoder& e) {
            e.encodeObject("scanLocationSpecification", std::make_shared<ScanLocationSpecification>(pictures, ScanLocationFilters{}));
            e.encodeString("customImageName", name);
        });
        auto decoded = unarchivedAs<QNScanLocationViewModel>(written);
        ASSERT_TRUE(decoded.ok());
        // Decoding keeps the name as it was written, and the refusal comes only when the image is
        // asked for. An empty name counts as set too: it gives no image, not the missing image.
        EXPECT_EQ((*decoded)->customImageName(), name);
        EXPECT_EQ((*decoded)->image(), std::nullopt);
    }
    // The names are turned down before the provider is asked, so no lookup ever sees a path.
    EXPECT_TRUE(provider->requestedImageNames.empty());
}

// Until the answer comes, further calls join the read already under way and return the fallbacks
// without any notice.
TEST_F(ScanLocationViewModelTests, TwoReadsBeforeTheAnswerStartOneReadAndTheAnswerIsOneGroupedNotice) {
    auto viewModel = viewModelOf(pictures);
    std::vector<std::string> notices;
    auto record = [&](const kv::Change& change) { notices.push_back((change.isPrior ? "will " : "did ") + change.keyPath); };
    auto nameObservation = viewModel->observe(QNScanLocationViewModel::kNameKey, kv::kObservePrior, record);
    auto imageObservation = viewModel->observe(QNScanLocationViewModel::kImageKey, kv::kObservePrior, record);

    EXPECT_EQ(viewModel->name(), "Pictures");
    EXPECT_EQ(viewModel->name(), "Pictures");
    EXPECT_EQ(viewModel->image(), provider->missing);
    EXPECT_EQ(provider->requestedURLs.size(), 1u);
    EXPECT_TRUE(viewModel->isFetchingURLData());
    EXPECT_TRUE(notices.empty());

    deliver(ScanLocationDisplayValues{"Bilder", filledImage(Qt::blue)});
    // Both will notices come before the first did, and the did notices run in reverse order, so
    // the two changes are nested. An observer of either key never sees the new name announced as
    // done while the image is yet to be announced.
    EXPECT_EQ(notices, (std::vector<std::string>{"will image", "will name", "did name", "did image"}));
    EXPECT_FALSE(viewModel->isFetchingURLData());
    EXPECT_EQ(viewModel->name(), "Bilder");
    EXPECT_EQ(provider->requestedURLs.size(), 1u);
}

// The escaping is for the printed line only: \x1b, the newline and \xff come out as \x1B, \x0A and
// \xFF, while name() goes on returning the raw bytes.
TEST_F(ScanLocationViewModelTests, AFailedReadIsPrintedEscapedAndFinal) {
    // A name that would clear the terminal and forge a second line, and a byte that is not UTF-8.
    const std::string hostile = "Pic\x1b[2Jtures\n\xff";
    std::filesystem::create_directories(temp.path() / hostile);
    auto viewModel = viewModelOf(ScanLocation::make(FileUrl(temp.path() / hostile, true), "~/" + hostile));
    std::vector<std::string> notices;
    auto observation = viewModel->observe(QNScanLocationViewModel::kNameKey, {}, [&](const kv::Change& c) { notices.push_back(c.keyPath); });
    (void)viewModel->name();
    ::testing::internal::CaptureStdout();
    // The message is printed while deliver() runs the main loop, so the capture of standard output
    // has to be started before this call.
    deliver(Error("Test.Display", 7, "unreadable"));
    const auto printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "did fail to fetch data for url " + temp.path().string() + "/Pic\\x1B[2Jtures\\x0A\\xFF with error Test.Display(7): unreadable\n");
    EXPECT_EQ(notices, std::vector<std::string>{"name"});
    // A failure counts as the answer. The observers are told once, the fallbacks stay, and the two
    // accessor calls here start no second read, so the count below remains 1.
    EXPECT_EQ(viewModel->name(), hostile);
    EXPECT_EQ(viewModel->image(), provider->missing);
    EXPECT_EQ(provider->requestedURLs.size(), 1u);
    EXPECT_FALSE(viewModel->isFetchingURLData());
}

// With no URL there is nothing to read and nothing to match a path against, so relativePath()
// gives no value instead of returning the path unchanged.
TEST_F(ScanLocationViewModelTests, ALocationWithoutURLShowsItsLastComponentAndTheMissingImageWithoutARead) {
    auto viewModel = viewModelOf(unresolvedLocation());
    std::vector<std::string> notices;
    auto observation = viewModel->observe(QNScanLocationViewModel::kImageKey, kv::kObservePrior,
                                          [&](const kv::Change& c) { notices.push_back(c.isPrior ? "will" : "did"); });
    EXPECT_EQ(viewModel->name(), "Gone");
    EXPECT_EQ(viewModel->image(), provider->missing);
    // The pair arrives without any deliver() call: the accessors above settle the image on the
    // spot, where a location with a URL would stay silent until its answer.
    EXPECT_EQ(notices, (std::vector<std::string>{"will", "did"}));
    EXPECT_TRUE(provider->requestedURLs.empty());
    EXPECT_FALSE(viewModel->isFetchingURLData());
    EXPECT_EQ(viewModel->relativePath("/somewhere/Gone/a.jpg"), std::nullopt);
}

TEST_F(ScanLocationViewModelTests, AnAnswerForAViewModelThatIsGoneIsDropped) {
    auto viewModel = viewModelOf(pictures);
    (void)viewModel->name();
    // The promise lives on in pendingReads, so the answer below arrives with no view model behind
    // it and must not touch the destroyed one.
    viewModel.reset();
    deliver(ScanLocationDisplayValues{"Bilder", filledImage(Qt::blue)});
    EXPECT_EQ(provider->requestedURLs.size(), 1u);
}

TEST_F(ScanLocationViewModelTests, LastResortNameIsComputedOnceAndCanBeReplaced) {
    auto viewModel = viewModelOf(pictures);
    EXPECT_EQ(viewModel->lastResortName(), "Pictures");
    viewModel->setLastResortName("Elsewhere");
    // The replaced value shows through because there is no custom name and the read started here
    // has not been answered.
    EXPECT_EQ(viewModel->name(), "Elsewhere");
}

// Paths are compared by whole components after doubled slashes and single dots are dropped, so
// Pictures2 is not inside Pictures. A path that is outside, relative, or leaves through .. comes
// back exactly as given.
TEST_F(ScanLocationViewModelTests, RelativePathsStartWithTheNameOnlyInsideTheLocation) {
    const std::string base = (temp.path() / "Pictures").string();
    const std::string parent = temp.path().string();
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {base + "/2019/a.jpg", "Pictures/2019/a.jpg"},
        {base, "Pictures"},
        {base + "/", "Pictures"},
        {base + "//2019/./a.jpg", "Pictures/2019/a.jpg"},
        {base + "/Pictures/a.jpg", "Pictures/Pictures/a.jpg"},  // the location's path is replaced once
        {parent + "/Pictures2/a.jpg", parent + "/Pictures2/a.jpg"},
        {parent + "/pictures/a.jpg", parent + "/pictures/a.jpg"},  // case-sensitive
        {base + "/../Music/a.mp3", base + "/../Music/a.mp3"},
        {"Pictures/a.jpg", "Pictures/a.jpg"},
        {parent + "/Music/" + base + "/a.jpg", parent + "/Music/" + base + "/a.jpg"},
    };
    auto viewModel = viewModelOf(pictures);
    // Setting a custom name keeps the expected prefix independent of any read.
    viewModel->setCustomLocationName("Pictures");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(viewModel->relativePath(c.path), c.expected);
    }
}

// The root's own name is a slash, so joining it to usr/share/a.png with another separator would
// give two. With the name System the separator is needed, and //usr/./share/ becomes
// System/usr/share, without the trailing slash. The relative usr/share is not under the root and
// stays as it is.
TEST_F(ScanLocationViewModelTests, RelativePathsUnderTheRootKeepOneSlash) {
    auto root = ScanLocation::make(FileUrl("/", true), "/");
    ASSERT_TRUE(root);
    auto unnamed = viewModelOf(root);
    EXPECT_EQ(unnamed->relativePath("/usr/share/a.png"), "/usr/share/a.png");
    EXPECT_EQ(unnamed->relativePath("/"), "/");
    auto named = viewModelOf(root);
    named->setCustomLocationName("System");
    EXPECT_EQ(named->relativePath("/usr/share/a.png"), "System/usr/share/a.png");
    EXPECT_EQ(named->relativePath("//usr/./share/"), "System/usr/share");
    EXPECT_EQ(named->relativePath("usr/share"), "usr/share");
}

}  // namespace
}  // namespace quorin
