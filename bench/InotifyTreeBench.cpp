// quorin-inotify-tree-bench: the tree watcher over a large tree of folders.
// 1. arming: a new watcher started on a tree of FOLDERS folders, timed until every folder is
//    watched (median of RUNS), with the watches it holds and the process's memory before and after
//    the first arming (the kernel's own memory for the watches and the inodes they pin is not in
//    it);
// 2. creations: CREATIONS empty files made as fast as one thread can below the armed tree, each
//    created and closed after writing (two events), while the watcher hands every batch to a
//    handler that only counts. Every creation must be reported, or the loss reported as an
//    overflow (kOverflowed on the root): a creation neither reported nor covered is silently lost,
//    which fails the run;
// 3. held: the same with the hub's reader held until the last creation is made, so the kernel's
//    queue overflows (at least enough creations are made for that): the loss must be reported,
//    and the time until it is (the walk of every folder again) is measured.
//
//   quorin-inotify-tree-bench TREE-FOLDER [FOLDERS [CREATIONS [RUNS]]]   (default 100000 100000 5)
//
// The tree is made in a new folder below TREE-FOLDER, removed at the end. The watch
// budget is set to FOLDERS + 100: the default, half of fs.inotify.max_user_watches, may be lower.
// Exit status 1 when a step failed or a creation was lost, never because of a time.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/inotify/InotifyTreeWatcher.h"
#include "support/ProcessMemory.h"

namespace {

using namespace quorin;
using namespace quorin::inotify;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::size_t readProcNumber(const char* path) {
    std::ifstream in(path);
    std::size_t value = 0;
    in >> value;
    return value;
}

// Returns once the hub ran what was posted before, and what that posted in turn.
void settle(InotifyHub& hub) {
    std::promise<void> done;
    auto ran = done.get_future();
    hub.post([&] { hub.post([&] { hub.post([&] { done.set_value(); }); }); });
    ran.wait();
}

// FOLDERS folders in three levels below the root: as many top folders as there are middle
// folders in each, then leaves; returns the folders made, the root included, and the leaves.
std::size_t makeTree(const std::filesystem::path& root, std::size_t folders, std::vector<std::filesystem::path>& leaves) {
    std::filesystem::create_directories(root);
    std::size_t made = 1;
    std::size_t fanOut = 1;
    while (fanOut * fanOut * fanOut < folders) ++fanOut;
    for (std::size_t top = 0; top < fanOut && made < folders; ++top) {
        const auto topPath = root / ("t" + std::to_string(top));
        std::filesystem::create_directory(topPath);
        ++made;
        for (std::size_t middle = 0; middle < fanOut && made < folders; ++middle) {
            const auto middlePath = topPath / ("m" + std::to_string(middle));
            std::filesystem::create_directory(middlePath);
            ++made;
            for (std::size_t leaf = 0; leaf < fanOut && made < folders; ++leaf) {
                const auto leafPath = middlePath / ("l" + std::to_string(leaf));
                std::filesystem::create_directory(leafPath);
                leaves.push_back(leafPath);
                ++made;
            }
        }
    }
    return made;
}

struct Counts {
    std::atomic<std::size_t> fileCreations{0};
    std::atomic<std::size_t> overflows{0};
    std::atomic<std::size_t> events{0};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREE-FOLDER [FOLDERS [CREATIONS [RUNS]]]\n", argv[0]);
        return 2;
    }
    const std::size_t folders = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100'000;
    const std::size_t creations = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100'000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    std::error_code ignoredError;
    std::filesystem::create_directories(argv[1], ignoredError);
    std::string pattern = (std::filesystem::path(argv[1]) / "inotify-tree-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "cannot make a folder below %s\n", argv[1]);
        return 2;
    }
    const std::filesystem::path base = pattern;
    const auto root = base / "tree";
    std::vector<std::filesystem::path> leaves;
    const auto making = Clock::now();
    const std::size_t made = makeTree(root, folders, leaves);
    std::printf("tree: %zu folders (%zu leaves) made in %.2f s; fs.inotify.max_user_watches %zu, max_queued_events %zu\n",
                made, leaves.size(), secondsSince(making), readProcNumber("/proc/sys/fs/inotify/max_user_watches"),
                readProcNumber("/proc/sys/fs/inotify/max_queued_events"));

    auto hub = InotifyHub::create();
    if (!hub) {
        std::fprintf(stderr, "no inotify hub: %s\n", describe(hub.error()).c_str());
        return 1;
    }
    bool right = true;
    Counts counts;
    TreeWatcherOptions options;
    options.hub = *hub;
    options.watchBudget = made + 100;
    const auto handler = [&counts, &root](const std::vector<TreeEvent>& batch) {
        for (const auto& event : batch) {
            counts.events.fetch_add(1, std::memory_order_relaxed);
            if (event.flags == (TreeFlag::kIsFile | TreeFlag::kCreated)) {
                counts.fileCreations.fetch_add(1, std::memory_order_relaxed);
            } else if (event.flags == TreeFlag::kOverflowed && event.path == root) {
                counts.overflows.fetch_add(1, std::memory_order_relaxed);
            }
        }
    };

    // 1. Arming.
    std::vector<double> armSeconds;
    std::unique_ptr<InotifyTreeWatcher> watcher;
    auto memoryBefore = bench::currentMemoryFigures();
    decltype(memoryBefore) memoryAfter = memoryBefore;
    TreeWatcherStats armed;
    for (int run = 0; run < runs; ++run) {
        watcher.reset();
        settle(**hub);  // the previous watcher's watches are let go before the clock starts
        while (true) {
            settle(**hub);
            if ((*hub).use_count() <= 2) break;  // only `hub` and `options` hold it: the last watcher is gone
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        auto created = InotifyTreeWatcher::create(handler, options);
        if (!created) {
            std::fprintf(stderr, "no watcher: %s\n", describe(created.error()).c_str());
            return 1;
        }
        watcher = std::move(*created);
        const auto arming = Clock::now();
        watcher->start({root});
        settle(**hub);
        armSeconds.push_back(secondsSince(arming));
        armed = watcher->stats();
        if (run == 0) memoryAfter = bench::currentMemoryFigures();
    }
    const bool allWatched = armed.watchedFolders == made && armed.refusedByKernel == 0 && armed.overBudget == 0;
    right = right && allWatched;
    std::printf("arming %zu folders: %.3f s median of %d (%.3f-%.3f); %zu watched, %zu refused by the kernel, %zu over budget (%s)\n",
                made, median(armSeconds), runs, *std::min_element(armSeconds.begin(), armSeconds.end()),
                *std::max_element(armSeconds.begin(), armSeconds.end()), armed.watchedFolders, armed.refusedByKernel,
                armed.overBudget, allWatched ? "all watched" : "NOT ALL WATCHED");
    if (memoryBefore && memoryAfter) {
        const double watched = static_cast<double>(std::max<std::size_t>(armed.watchedFolders, 1));
        const auto perFolder = [&](std::size_t after, std::size_t before) {
            return (static_cast<double>(after) - static_cast<double>(before)) / watched;
        };
        std::printf("memory before the first arming: %s\nmemory after it: %s\n  per watched folder: %.0f bytes of heap, %.0f resident\n",
                    bench::describe(*memoryBefore).c_str(), bench::describe(*memoryAfter).c_str(),
                    perFolder(memoryAfter->heapInUse, memoryBefore->heapInUse),
                    perFolder(memoryAfter->resident, memoryBefore->resident));
    }

    // 2. Creations below the armed tree, several runs of new names.
    std::vector<double> createSeconds;
    std::vector<double> deliveredSeconds;
    for (int run = 0; run < runs && !leaves.empty(); ++run) {
        const std::size_t creationsBefore = counts.fileCreations.load();
        const std::size_t overflowsBefore = counts.overflows.load();
        const auto creating = Clock::now();
        std::thread writer([&] {
            int folderFd = -1;
            std::size_t folderIndex = SIZE_MAX;
            for (std::size_t i = 0; i < creations; ++i) {
                const std::size_t index = i % leaves.size();
                if (index != folderIndex) {
                    if (folderFd >= 0) ::close(folderFd);
                    folderFd = ::open(leaves[index].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    folderIndex = index;
                }
                const std::string name = "r" + std::to_string(run) + "-" + std::to_string(i);
                const int fd = ::openat(folderFd, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0) ::close(fd);
            }
            if (folderFd >= 0) ::close(folderFd);
        });
        writer.join();
        const double created = secondsSince(creating);
        // Everything the kernel queued is read once the hub has read after the last creation.
        settle(**hub);
        settle(**hub);
        const double delivered = secondsSince(creating);
        const std::size_t reported = counts.fileCreations.load() - creationsBefore;
        const std::size_t overflowed = counts.overflows.load() - overflowsBefore;
        const bool accounted = reported == creations || overflowed > 0;
        right = right && accounted && reported <= creations;
        createSeconds.push_back(created);
        deliveredSeconds.push_back(delivered);
        std::printf("creations run %d: %zu made in %.3f s, all delivered after %.3f s: %zu reported, %zu overflows reported (%s)\n",
                    run, creations, created, delivered, reported, overflowed,
                    reported == creations ? "every creation reported"
                                          : (overflowed > 0 ? "the loss reported as an overflow" : "LOST SILENTLY"));
    }
    if (!createSeconds.empty()) {
        std::printf("creations: %.3f s to make, %.3f s until delivered, medians of %d; %.0f creations per second delivered\n",
                    median(createSeconds), median(deliveredSeconds), runs,
                    static_cast<double>(creations) / median(deliveredSeconds));
    }

    // 3. Held: the kernel's queue overflows.
    if (!leaves.empty()) {
        const std::size_t creationsBefore = counts.fileCreations.load();
        const std::size_t overflowsBefore = counts.overflows.load();
        std::promise<void> release;
        std::promise<void> held;
        (*hub)->post([&, released = release.get_future().share()] {
            held.set_value();
            released.wait();
        });
        held.get_future().wait();
        const std::size_t heldCreations =
            std::max(creations, readProcNumber("/proc/sys/fs/inotify/max_queued_events") / 2 + 100);
        for (std::size_t i = 0; i < heldCreations; ++i) {
            const std::string name = "held-" + std::to_string(i);
            const int fd = ::openat(AT_FDCWD, (leaves[i % leaves.size()] / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0) ::close(fd);
        }
        const auto released = Clock::now();
        release.set_value();
        while (counts.overflows.load() == overflowsBefore && secondsSince(released) < 120) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double reportedAfter = secondsSince(released);
        settle(**hub);
        const std::size_t reported = counts.fileCreations.load() - creationsBefore;
        const std::size_t overflowed = counts.overflows.load() - overflowsBefore;
        const auto stats = watcher->stats();
        const bool accounted = overflowed == 1 && stats.watchedFolders == made;
        right = right && accounted;
        std::printf("held reader: %zu creations, %zu reported before the overflow; the overflow reported %zu time(s), %.3f s after "
                    "the reader went on (every folder walked again); %zu folders watched after (%s)\n",
                    heldCreations, reported, overflowed, reportedAfter, stats.watchedFolders,
                    accounted ? "the loss reported" : "WRONG");
    }
    watcher.reset();
    std::filesystem::remove_all(base, ignoredError);
    return right ? 0 : 1;
}

// Measured on the shared 15-core AMD EPYC build machine (load 11-27 from other builds and a CI
// run), release build, pinned to two cores (the bench's thread and the hub's reader share them),
// ext4, fs.inotify.max_user_watches 192,496 and max_queued_events 16,384 (not changed), two
// sessions of 5 runs each: arming 100,000 folders 1.71 s and 2.10 s (medians; 1.68-2.74 s), every
// folder watched; 665 bytes of heap (670 resident) per watched folder, the hub's share included;
// 100,000 creations made by one thread in 3.2 s and 7.7 s (medians; the load varied), every one
// reported as soon as the writer finished, no overflow; with the reader held, 8,192 reported, the
// overflow reported once, 3.3 s and 3.9 s after the reader went on, every folder watched again.

