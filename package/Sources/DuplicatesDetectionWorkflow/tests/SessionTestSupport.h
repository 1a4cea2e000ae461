#pragma once
// Fixtures of the session tests: a persistent-content folder under a test XDG root, scanning and
// cleaning services whose tasks are handed out but never started (so a scan or a clean "runs" for
// as long as a test needs), a virtual clock for the delayed state writes, and readers of the state
// file as it is on disk.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModelDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "DuplicatesDetectionWorkflow/tests/DetectionTestSupport.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "ScanningService/Sources/Task/ScanningService.h"
#include "platform/dispatch/tests/ManualExecutor.h"
#include "platform/xdg/Directories.h"

namespace sessiontest {

using namespace quorin;
using namespace detectiontest;

inline std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Each write of the state file puts a new file in place, so a new inode number means a new write.
inline ino_t inodeOf(const std::filesystem::path& file) {
    struct stat facts {};
    return ::stat(file.c_str(), &facts) == 0 ? facts.st_ino : 0;
}

// Each copy's path and what its note says ("cleaned", "tried" or "untouched").
inline std::map<std::string, std::string> copiesAndNotes(DuplicatesDetectionSession& session) {
    std::map<std::string, std::string> found;
    auto groups = session.results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
    EXPECT_TRUE(groups.ok());
    if (!groups.ok()) return found;
    for (const auto& group : *groups) {
        for (const auto& duplicate : group->duplicates()) {
            auto node = duplicate->node();
            const auto url = node ? node->url() : std::nullopt;
            const std::string note = isCleaned(*duplicate) ? "cleaned" : didTryToClean(*duplicate) ? "tried" : "untouched";
            found[url ? url->path().string() : "?"] = note;
        }
    }
    return found;
}

inline std::shared_ptr<QNDuplicate> firstCleanedDuplicate(DuplicatesDetectionSession& session) {
    auto groups = session.results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
    EXPECT_TRUE(groups.ok());
    if (!groups.ok()) return nullptr;
    for (const auto& group : *groups) {
        for (const auto& duplicate : group->duplicates()) {
            if (isCleaned(*duplicate)) return duplicate;
        }
    }
    return nullptr;
}

struct SessionFixture : ::testing::Test {
    quorin::testing::TempDir root;
    std::filesystem::path container;
    std::filesystem::path scanned;
    SpecFolder locatorFolder;  // registers the archive classes and holds the services locator
    std::shared_ptr<dispatch::VirtualClock> clock = std::make_shared<dispatch::VirtualClock>();
    dispatch::TimerService timers{clock};
    std::shared_ptr<dispatch::testing::ManualExecutor> taskStarts = std::make_shared<dispatch::testing::ManualExecutor>();
    std::shared_ptr<ScanningService> scanningService = std::make_shared<ScanningService>(nullptr, ScanningTask::Options{}, taskStarts);
    std::shared_ptr<CleaningService> cleaningService = std::make_shared<CleaningService>(nullptr, nullptr, CleaningTaskOptions{}, taskStarts);
    // The workflow's router: the view models of the results are made with it.
    std::shared_ptr<DuplicatesDetectionRouter> router = std::make_shared<DuplicatesDetectionRouter>();

    SessionFixture() {
        xdg::Directories::setCurrent(xdg::Directories::underRoot(root.path() / "xdg"));
        container = xdg::Directories::current()->dataHome() / "Quorin 2";
        scanned = root.path() / "Pictures";
        std::filesystem::create_directories(container);
        std::filesystem::create_directories(scanned);
    }
    ~SessionFixture() override { xdg::Directories::setCurrent(xdg::Directories::fromEnvironment()); }

    DuplicatesDetectionSpecPtr makeSpec(std::optional<DuplicatesMonitorReviewSpec> review = std::nullopt) const {
        return std::make_shared<const DuplicatesDetectionSpec>(container, scanningService, cleaningService, nullptr, router, nullptr,
                                                               locatorFolder.locator, std::move(review));
    }
    std::filesystem::path stateFile() const { return container / DuplicatesDetectionSpec::kStateFileName; }
    static void writeFile(const std::filesystem::path& path, const std::string& bytes) {
        std::filesystem::create_directories(path.parent_path());
        writeBytes(path, bytes);
    }

    template <typename T>
    Result<T> wait(const dispatch::Future<T>& future) {
        return waitOnMainLoop(future);
    }
    // Moves the virtual clock on while the services' threads work, until `done` or 30 s of real time.
    bool runUntilAdvancing(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            advance(std::chrono::milliseconds(100));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    DuplicatesDetectionSession::SessionPtr freshSession(const DuplicatesDetectionSpecPtr& spec) {
        auto made = wait(DuplicatesDetectionSession::makeFreshSession(spec, timers));
        EXPECT_TRUE(made.ok()) << (made.ok() ? std::string() : made.error().description());
        return made.ok() ? *made : nullptr;
    }
    void advance(dispatch::Duration by) {
        clock->advance(by);
        dispatch::MainLoop::shared().runUntilIdle();
    }
    // The user's choice: in each group every copy but the first.
    static void selectAllButTheFirst(DuplicatesDetectionSession& session) {
        auto groups = session.results()->managedObjectContext()->fetch<QNEquivalence>(objectstore::FetchRequest{});
        ASSERT_TRUE(groups.ok());
        for (const auto& group : *groups) {
            const auto duplicates = group->duplicates();
            ASSERT_GE(duplicates.size(), 2u);
            SelectionConfiguration::IdentifierSet selected;
            for (std::size_t i = 1; i < duplicates.size(); ++i) selected.insert(duplicates[i]->identifier());
            group->setCurrentSelectionConfiguration(
                std::make_shared<SelectionConfiguration>(SelectionStrategy::manual, duplicates.front()->identifier(), selected));
        }
    }
    // A fresh session over the scanned folder.
    DuplicatesDetectionSession::SessionPtr sessionWithLocation() {
        auto session = freshSession(makeSpec());
        if (session) session->addScanLocations({ScanLocationInput{FileUrl(scanned, true), {}, std::nullopt, std::nullopt}});
        return session;
    }
    // A session reviewing a stored scan of the given groups, its results open.
    DuplicatesDetectionSession::SessionPtr reviewingSession(const std::vector<std::vector<std::string>>& groups) {
        const auto request = requestWith(locatorFolder.locator->extendedPreferences());
        return reviewingSession(scanResultOf(groups, request), makeSpec());
    }
    // The same over a scan result of the test's own, with `spec` (its locator, its review).
    DuplicatesDetectionSession::SessionPtr reviewingSession(const ScanningServiceResult& scanResult, const DuplicatesDetectionSpecPtr& spec) {
        const auto request = requestWith(locatorFolder.locator->extendedPreferences());
        auto written = writeNow(*spec, request, scanResult);
        EXPECT_TRUE(written.ok());
        if (!written.ok()) return nullptr;
        auto resultsState = DuplicatesDetectionResultsState::make();
        auto results = DuplicatesDetectionResults::make(resultsState, spec, nullptr, std::nullopt, written->coordinator,
                                                        DuplicatesDetectionResults::makeMainContext(written->coordinator));
        auto state = DuplicatesDetectionSessionState::make();
        state->setScanLocations({std::make_shared<QNScanLocationViewModel>(
            std::make_shared<const ScanLocationSpecification>(testScanLocation(), ScanLocationFilters{}))});
        state->setStatus(std::make_shared<const ReviewingStatus>(resultsState));
        auto session = DuplicatesDetectionSession::make(state, PresentersState::make(), spec, timers);
        session->setResults(results);
        dispatch::MainLoop::shared().runUntilIdle();
        return session;
    }
};

// The workflow as the presentation model sees it: only its first load matters here.
class LoadingWorkflowStandIn final : public PresentationModelDelegate {
public:
    void startOverWorkflowWithPresentationModel(PresentationModel&, std::function<void()>) override {}
    void startReviewWithPresentationModel(PresentationModel&, const DuplicatesMonitorReviewSpec&) override {}
    void finishReviewWithPresentationModel(PresentationModel&, std::function<void()>) override {}
    const dispatch::Future<void>& loadingFuture() const override { return loadingFuture_; }

    dispatch::Promise<void> loading;

private:
    dispatch::Future<void> loadingFuture_ = loading.future();
};

}  // namespace sessiontest
