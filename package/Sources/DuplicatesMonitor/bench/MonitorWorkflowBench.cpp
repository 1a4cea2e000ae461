// The monitor engine under a burst: files created at once in a watched folder, from the first
// write to the last finding in the store's summary (the real watcher, store, crash guard and the
// 2 s delays on the system clock), with the process's peak resident memory; then the folder
// selector over a tree of nodes built in memory.
//
//   quorin-monitor-workflow-bench <folder> [files=50000] [selectorNodes=300000] [selectorRuns=5]
//
// Writes below <folder> (left for the caller to delete): the store, the guard file and the watched
// tree, of 100 folders with pairs of equal files (each pair's content its own, about 1 KiB).
// Prints the burst's figures and the selector's median.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "DuplicatesMonitor/Sources/CrashGuard/QNDuplicatesMonitorCrashHandler.h"
#include "DuplicatesMonitor/Sources/Workflow/DuplicatesMonitorWorkflow.h"
#include "DuplicatesMonitor/tests/MonitorWorkflowTestSupport.h"
#include "FileServices/tests/MatchingTestSupport.h"

using namespace quorin;
using Clock = std::chrono::steady_clock;

namespace {

long peakRSSKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::int64_t findings(const DuplicatesMonitorWorkflow& workflow) {
    const auto info = workflow.recentDuplicatesInfo();
    return info ? info->totalCount() : 0;
}

int burst(const std::filesystem::path& root, std::int64_t files) {
    const auto watched = root / "watched";
    const auto persistent = root / "data";
    const auto guardFolder = root / "state";
    for (const auto& folder : {watched, persistent, guardFolder}) std::filesystem::create_directories(folder);
    QNDuplicatesMonitorCrashHandler::Options guardOptions;
    guardOptions.guardFolder = guardFolder;
    auto guard = std::make_shared<QNDuplicatesMonitorCrashHandler>(guardOptions);
    guard->handleRegularLaunch();
    (void)guard->hasProcessedCrash().waitFor(std::chrono::seconds(30));

    DuplicatesMonitorWorkflow::Options options;
    options.directories = std::make_shared<const xdg::Directories>(xdg::Directories::underRoot(root / "xdg"));
    options.isDebugMode = [] { return false; };
    auto made = DuplicatesMonitorWorkflow::makeWorkflow(std::make_shared<monitorworkflowtest::TestLocator>(persistent, guard), nullptr, options)
                    .waitFor(std::chrono::seconds(60));
    if (!made.ok()) {
        std::fprintf(stderr, "the store did not open\n");
        return 1;
    }
    auto workflow = *made;
    workflow->start();
    std::promise<void> stored;
    workflow->add({ScanLocation::make(FileUrl(watched, true), watched.string())}, nullptr, std::nullopt, true,
                  [&stored] { stored.set_value(); });
    stored.get_future().wait();
    // The empty folder's first scan and folder choice.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long rssBefore = peakRSSKiB();

    const std::int64_t pairs = files / 2;
    const auto started = Clock::now();
    for (std::int64_t pair = 0; pair < pairs; ++pair) {
        const auto folder = watched / ("d" + std::to_string(pair % 100));
        if (pair < 100) std::filesystem::create_directories(folder);
        std::string content(1024 + static_cast<std::size_t>(pair % 512), 'x');
        const auto tag = std::to_string(pair);
        content.replace(0, tag.size(), tag);
        for (const char* side : {"a", "b"}) std::ofstream(folder / (tag + side), std::ios::binary) << content;
    }
    const auto written = Clock::now();
    const auto deadline = started + std::chrono::minutes(10);
    while (findings(*workflow) < pairs && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto found = Clock::now();
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    std::printf("burst: %lld files written in %.2f s; %lld of %lld findings after %.2f s; peak RSS %ld MiB (%ld MiB before)\n",
                static_cast<long long>(pairs * 2), seconds(written - started), static_cast<long long>(findings(*workflow)),
                static_cast<long long>(pairs), seconds(found - started), peakRSSKiB() / 1024, rssBefore / 1024);
    workflow->close();
    return findings(*workflow) >= pairs ? 0 : 2;
}

void selector(std::int64_t nodes, int runs) {
    auto factory = std::make_shared<matchingtest::FakeFactory>();
    NodeByPath byPath;
    std::unordered_set<std::string> junk;
    const std::int64_t perFolder = 999;
    for (std::int64_t folderIndex = 0; static_cast<std::int64_t>(byPath.size()) < nodes; ++folderIndex) {
        NodeAttributes::Fields fields;
        fields.vnodeType = VNodeType::directory;
        fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'700'000'000 - (folderIndex % 97) * 3600, Qt::UTC);
        fields.dateOfModification = fields.dateOfCreation;
        const auto name = "d" + std::to_string(folderIndex);
        auto folder = factory->node<MatchingDirectoryNode>(name, std::make_shared<NodeAttributes>(std::move(fields)));
        byPath[folder->location().path()] = folder;
        const std::int64_t count = perFolder - (folderIndex % 500);
        for (std::int64_t file = 0; file < count && static_cast<std::int64_t>(byPath.size()) < nodes; ++file) {
            auto node = factory->node(name + "/f" + std::to_string(file), matchingtest::fileAttributes(), folder);
            if (file % 7 == folderIndex % 7) junk.insert(node->location().path());
            byPath[node->location().path()] = node;
        }
    }
    std::vector<double> times;
    std::size_t chosen = 0;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        chosen = AdaptiveMonitorURLSelectorImpl::shared().selectPaths(byPath, junk).size();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("selector: %zu nodes, %zu junk paths, %zu folders chosen; median %.1f ms of %d runs (min %.1f, max %.1f)\n",
                byPath.size(), junk.size(), chosen, times[times.size() / 2], runs, times.front(), times.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [files=50000] [selectorNodes=300000] [selectorRuns=5]\n", argv[0]);
        return 1;
    }
    const std::filesystem::path root = argv[1];
    // Logs and settings stay below the folder too.
    xdg::Directories::setCurrent(xdg::Directories::underRoot(root / "xdg"));
    const std::int64_t files = argc > 2 ? std::atoll(argv[2]) : 50000;
    const std::int64_t nodes = argc > 3 ? std::atoll(argv[3]) : 300000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    int status = 0;
    if (files > 0) status = burst(root, files);
    if (nodes > 0) selector(nodes, runs);
    return status;
}

// Measured 2026-12-19, release build, `taskset -c 2,3`, on a shared 15-core machine with other builds
// running, three processes (medians): 50000 files (25000 pairs in 100 new folders) written in
// 2.3-4.4 s, all 25000 findings 26.3 s after the first write (25.9, 26.3, 27.7), peak RSS 377 MiB
// (376-388; 17 MiB before the burst); the selector over 300000 nodes (368 folders) 296 ms
// (medians of 5: 258, 298, 296).
