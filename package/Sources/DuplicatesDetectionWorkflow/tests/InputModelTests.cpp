// The input model against a real temporary tree: which offered folders may become scan locations,
// and additions that wait for the workflow's first load before they reach the session.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModelDelegate.h"
#include "DuplicatesDetectionWorkflow/tests/SessionTestSupport.h"
#include "platform/fs/tests/ChildProcess.h"

using namespace sessiontest;
namespace fsys = std::filesystem;

namespace {

// An input model whose log entries are kept for the test, and whose file-system answer can be
// replaced by a failure.
class LogKeepingInputModel final : public InputModel {
public:
    // The entry callback captures `this` and appends to `entries` even while the logger is being
    // built. That works because `entries` is declared before `logger_`, so it is built earlier and
    // destroyed later.
    explicit LogKeepingInputModel(ProcessModelDelegate& delegate)
        : InputModel(delegate), logger_(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); },
                                                         [this](std::string_view entry) { entries.emplace_back(entry); }}) {
        // The logger's own word that it keeps no file is not an entry of the model.
        entries.clear();
    }

    Logger& logger() const override { return logger_; }

    std::vector<std::string> entries;
    // While this is empty the real file system answers; once set, each request for facts fails
    // with this error.
    std::optional<Error> factsFailure;

protected:
    Result<ScanLocationCandidateFacts> candidateFacts(const FileUrl& url) const override {
        if (factsFailure) return *factsFailure;
        return InputModel::candidateFacts(url);
    }

private:
    // Mutable because logger() is const but hands out a logger that can be written to.
    mutable Logger logger_;
};

// Puts the log-keeping model in place of the usual one and keeps a shared pointer so tests can
// reach it. That pointer is a second owner: resetting the presentation model alone does not
// destroy the input model.
class LogKeepingModelsMaker final : public ProcessModelsMaker {
public:
    std::shared_ptr<InputModel> makeInputModel(ProcessModelDelegate& delegate) const override {
        return input = std::make_shared<LogKeepingInputModel>(delegate);
    }
    mutable std::shared_ptr<LogKeepingInputModel> input;
};

class InputModelTest : public SessionFixture {
protected:
    // The library and the application are both plain directories on disk, so only their names tell
    // them apart.
    InputModelTest() {
        fsys::create_directories(scanned / "Inside");
        fsys::create_directories(root.path() / "Pictures2");
        fsys::create_directories(root.path() / "Photos.photoslibrary");
        fsys::create_directories(root.path() / "Tool.app");
        writeFile(root.path() / "notes.txt", "text");
        fsys::create_directory_symlink(scanned, root.path() / "PicturesLink");
    }

    FileUrl at(const std::string& relative) const { return FileUrl(root.path().string() + "/" + relative); }
    LogKeepingInputModel& input() { return *maker.input; }

    // The fixture's scanned folder becomes the one location of the session shown.
    void showSessionWithLocation() {
        session = sessionWithLocation();
        ASSERT_TRUE(session);
        ASSERT_EQ(session->scanLocations().size(), 1u);
        ASSERT_TRUE(wait(model->switchSession(session)).ok());
    }
    // Reads the session held by the test, not the input model, so it still answers after the model
    // is detached or destroyed.
    std::vector<std::string> locationPaths() const {
        std::vector<std::string> paths;
        if (!session) return paths;
        for (const auto& location : session->scanLocations()) paths.push_back(location->scanLocation()->path());
        return paths;
    }

    // Must stay declared before `model`, whose initialiser already uses it to build the input
    // model.
    LogKeepingModelsMaker maker;
    PresentationModelPtr model = PresentationModel::make({}, maker);
    DuplicatesDetectionSession::SessionPtr session;
};

TEST_F(InputModelTest, OnlyFoldersAndPackagesThatAreNotApplicationsAreAcceptable) {
    struct Case {
        std::string offered;
        bool acceptable;
    };
    const std::vector<Case> cases{
        {"Pictures2", true},
        {"Pictures2/", true},
        {"Photos.photoslibrary", true},
        {"Tool.app", false},
        {"notes.txt", false},
        // Described as itself, a link is not a folder.
        {"PicturesLink", false},
        {"Missing", false},
    };
    for (const auto& c : cases) {
        // Each name is offered alone, so a size of 1 or 0 is the verdict on that name.
        EXPECT_EQ(input().acceptableURLs({at(c.offered)}, false).size(), c.acceptable ? 1u : 0u) << c.offered;
    }
    // Refusing an unsuitable or missing item is an ordinary answer and leaves no log entry.
    EXPECT_TRUE(input().entries.empty());
}

TEST_F(InputModelTest, TheAcceptedAreAnsweredInTheirOrder) {
    const std::vector<FileUrl> offered{at("Photos.photoslibrary"), at("notes.txt"), at("Pictures2"), at("Tool.app"), at("Pictures")};
    const std::vector<FileUrl> expected{at("Photos.photoslibrary"), at("Pictures2"), at("Pictures")};
    EXPECT_EQ(input().acceptableURLs(offered, false), expected);
    EXPECT_TRUE(input().acceptableURLs({}, true).empty());
}

TEST_F(InputModelTest, ALocationWrittenAnyWayIsRefusedWhileFoldersBesideInsideAndAroundItAreNot) {
    showSessionWithLocation();
    const std::string base = root.path().string();
    // Spelling makes no difference: extra slashes, a dot and a detour through Pictures2/.. all
    // lead to the same location. Passing true rules out unreadability as the reason for refusal.
    for (const auto& sameFolder : {base + "/Pictures", base + "/Pictures/", base + "//./Pictures//", base + "/Pictures2/../Pictures"}) {
        EXPECT_TRUE(input().acceptableURLs({FileUrl(sameFolder)}, true).empty()) << sameFolder;
    }
    // A sibling whose name starts the same, a folder inside and the parent are all accepted, so a
    // match on part of the path is not enough to refuse.
    const std::vector<FileUrl> neighbours{at("Pictures2"), at("Pictures/Inside"), FileUrl(root.path())};
    EXPECT_EQ(input().acceptableURLs(neighbours, false), neighbours);
}

// The same Pictures folder is refused in the test above, where it is a location of the session
// shown.
TEST_F(InputModelTest, WithoutASessionThereAreNoLocationsToRefuse) {
    EXPECT_TRUE(input().scanLocations().empty());
    EXPECT_EQ(input().acceptableURLs({at("Pictures")}, false).size(), 1u);
}

TEST_F(InputModelTest, AFolderDeletedAfterItWasChosenIsRefusedWithoutALogEntry) {
    const auto chosen = at("Chosen");
    fsys::create_directories(chosen.path());
    fsys::remove(chosen.path());
    EXPECT_TRUE(input().acceptableURLs({chosen}, true).empty());
    EXPECT_TRUE(input().entries.empty());
}

// Allowing unreadable folders does not help when the facts themselves fail. Unlike a missing
// folder, this leaves one entry, with the error text directly after the model's message.
TEST_F(InputModelTest, FactsThatCannotBeReadRefuseTheFolderAndAreLoggedUnderTheSubModelsAuthor) {
    input().factsFailure = posixError(EACCES, "No way in");
    EXPECT_TRUE(input().acceptableURLs({at("Pictures2")}, true).empty());
    ASSERT_EQ(input().entries.size(), 1u);
    const auto& entry = input().entries.front();
    EXPECT_NE(entry.find(std::string(InputModel::kUnreadableLocationMessage) + "No way in"), std::string::npos) << entry;
    EXPECT_NE(entry.find("ProcessModel"), std::string::npos) << entry;
}

TEST_F(InputModelTest, AFolderTheUserCannotEnterIsAcceptedOnlyWhenUnreadableOnesAreAllowed) {
    constexpr const char* kInputSkip = "SKIP:";
    constexpr uid_t kInputNobody = 65534;
    // Both folders get mode 0644 below, which lacks the execute bit needed to enter a directory.
    // The root folder gets 0755 so that another user can reach them at all.
    fsys::create_directories(root.path() / "Locked");
    fsys::create_directories(root.path() / "Locked.photoslibrary");
    ::chmod((root.path() / "Locked").c_str(), 0644);
    ::chmod((root.path() / "Locked.photoslibrary").c_str(), 0644);
    ::chmod(root.path().c_str(), 0755);
    const std::vector<FileUrl> offered{at("Locked"), at("Locked.photoslibrary"), at("Pictures2")};
    // The shared type registry is made before the fork, not in a child that may hold no thread.
    ASSERT_EQ(input().acceptableURLs(offered, true), offered);

    // Root is not held back by these modes, so the question is asked in a child process that gives
    // up its rights while the test process keeps its own.
    const auto outcome = fs::testing::runInChild([&]() -> std::string {
        // The group must change first: once the user id is dropped, the process may no longer
        // change its group.
        if (::setresgid(kInputNobody, kInputNobody, kInputNobody) != 0 || ::setresuid(kInputNobody, kInputNobody, kInputNobody) != 0) {
            return std::string(kInputSkip) + "cannot switch to an unprivileged user: " + std::strerror(errno);
        }
        // A folder above the test folder may shut this user out, and then the answers would say
        // nothing about the modes set here.
        if (::access(root.path().c_str(), X_OK) != 0) return std::string(kInputSkip) + "the test folder is not reachable";
        std::string answer;
        for (const bool allowsUnreadable : {false, true}) {
            answer += allowsUnreadable ? "allowing:" : "refusing:";
            for (const auto& url : input().acceptableURLs(offered, allowsUnreadable)) answer += " " + url.lastPathComponent();
            answer += "\n";
        }
        return answer;
    });
    ASSERT_TRUE(outcome.exitedCleanly);
    // The child can only hand back text, so its reason to skip arrives as output with this prefix
    // and becomes a skip here.
    if (outcome.output.rfind(kInputSkip, 0) == 0) GTEST_SKIP() << outcome.output;
    // Locked appears only when unreadable folders are allowed, while the package with the same
    // mode is accepted both times.
    EXPECT_EQ(outcome.output,
              "refusing: Locked.photoslibrary Pictures2\n"
              "allowing: Locked Locked.photoslibrary Pictures2\n");
}

TEST_F(InputModelTest, ScanLocationsFollowTheAttachedSession) {
    std::vector<std::size_t> seenCounts;
    auto subscription = input().observe(InputModel::kScanLocationsKey, kv::kObserveNew, [&](const kv::Change&) {
        seenCounts.push_back(input().scanLocations().size());
    });
    showSessionWithLocation();
    // Added straight to the session, so the input model can learn of it only by following the
    // session.
    session->addScanLocations({ScanLocationInput{at("Pictures2"), {}, std::nullopt, std::nullopt}});
    EXPECT_EQ(input().scanLocations(), session->scanLocations());
    ASSERT_FALSE(seenCounts.empty());
    // Only the last value is checked, so the test does not depend on how many notifications
    // arrive.
    EXPECT_EQ(seenCounts.back(), 2u);
    ASSERT_TRUE(wait(model->switchSession(nullptr)).ok());
    EXPECT_TRUE(input().scanLocations().empty());
    EXPECT_EQ(seenCounts.back(), 0u);
}

// Gives the model a workflow whose first load stays open until the test calls succeed or fail on
// it.
class InputModelAddingTest : public InputModelTest {
protected:
    InputModelAddingTest() { model->setDelegate(workflow); }

    std::shared_ptr<LoadingWorkflowStandIn> workflow = std::make_shared<LoadingWorkflowStandIn>();
};

TEST_F(InputModelAddingTest, AdditionsMadeWhileASessionIsRestoredLandInTheRestoredSession) {
    input().addScanLocationURLs({at("Pictures2")});
    input().addScanLocationInputs({ScanLocationInput{at("Photos.photoslibrary"), {}, std::string("custom-image"), std::string("Library")}});
    showSessionWithLocation();
    dispatch::MainLoop::shared().runUntilIdle();
    // The load is still open, so even an idle main loop leaves the session with its own location
    // only.
    EXPECT_EQ(locationPaths().size(), 1u);

    workflow->loading.succeed();
    dispatch::MainLoop::shared().runUntilIdle();
    // The session's own location comes first, then the additions in the order they were made,
    // although they were made before this session was shown.
    const std::vector<std::string> expected{scanned.string(), at("Pictures2").native(), at("Photos.photoslibrary").native()};
    EXPECT_EQ(locationPaths(), expected);
    const auto& added = session->scanLocations().back();
    EXPECT_EQ(added->customImageName(), std::optional<std::string>("custom-image"));
    EXPECT_EQ(added->customLocationName(), std::optional<std::string>("Library"));
    EXPECT_EQ(session->scanLocations()[1]->customLocationName(), std::nullopt);
}

// Even with the load finished, an addition is not made within the call: the count is still 1 right
// after it and 2 once the main loop has run.
TEST_F(InputModelAddingTest, AfterTheLoadAnAdditionReachesTheSessionOnTheNextTurnOfTheMainLoop) {
    workflow->loading.succeed();
    showSessionWithLocation();
    input().addScanLocationURLs({at("Pictures2")});
    EXPECT_EQ(locationPaths().size(), 1u);
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(locationPaths().size(), 2u);
}

TEST_F(InputModelAddingTest, AdditionsAreDroppedWhenTheLoadFailsOrNoSessionIsAttached) {
    showSessionWithLocation();
    input().addScanLocationURLs({at("Pictures2")});
    workflow->loading.fail(posixError(EIO, "load failed"));
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(locationPaths().size(), 1u);

    auto succeeded = std::make_shared<LoadingWorkflowStandIn>();
    model->setDelegate(succeeded);
    ASSERT_TRUE(wait(model->switchSession(nullptr)).ok());
    input().addScanLocationURLs({at("Pictures2")});
    succeeded->loading.succeed();
    dispatch::MainLoop::shared().runUntilIdle();
    // The test still holds the detached session, and its count of 1 shows that the addition did
    // not reach it.
    EXPECT_EQ(locationPaths().size(), 1u);
}

TEST_F(InputModelAddingTest, AdditionsAreDroppedWithoutAWorkflowOrOnceTheModelHasGone) {
    showSessionWithLocation();
    // Without a workflow there is no load to wait for, and the addition is dropped.
    model->setDelegate({});
    input().addScanLocationURLs({at("Pictures2")});
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(locationPaths().size(), 1u);

    model->setDelegate(workflow);
    input().addScanLocationURLs({at("Pictures2")});
    // Both owners have to let go, the maker here and the presentation model next, for the input
    // model to be destroyed.
    maker.input.reset();
    model.reset();
    // The load ends after the model has gone, so the waiting addition must neither use the model
    // nor reach the session.
    workflow->loading.succeed();
    dispatch::MainLoop::shared().runUntilIdle();
    EXPECT_EQ(locationPaths().size(), 1u);
}

}  // namespace
