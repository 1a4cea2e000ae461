// The monitor's incremental matcher over a large watched folder: the first scan of the folder
// (walk, size groups, digests of the files that share a size), the memory the provider keeps per
// node, and the cost of one changed file rescanned against everything it holds.
//
//   quorin-monitor-scan-service-bench <folder> [files=300000] [runs=3]
//
// The tree is written below <folder> once (1000 files a folder, of about 4 KiB, whose sizes repeat
// every 1000 files and contents every 10000: each size is shared by ten contents, which only
// digests tell apart), reused when it is there already, and left for the caller to delete. Each run makes a new service (a new provider) and scans the tree; the
// changed file is then rewritten and rescanned 20 times. Prints each run and the medians.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DuplicatesMonitor/Sources/Scan/DuplicatesMonitorScanService.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "platform/fs/AccessRights.h"

using namespace quorin;
using Clock = std::chrono::steady_clock;

namespace {

class NullStore final : public DuplicatesMonitorScanResultsStorage {
public:
    explicit NullStore(ScanLocationPtr location) : location_(std::move(location)) {}
    std::vector<ScanLocationPtr> scanLocations() const override { return {location_}; }
    std::int64_t automaticThresholdSize() const override { return 0; }
    void saveCandidates(std::vector<CandidatePtr> candidates, bool, Completion completion) override {
        saved += candidates.size();
        if (completion) completion();
    }
    void removeVanishedDuplicates(std::vector<FileUrl>) override {}
    std::size_t saved = 0;

private:
    ScanLocationPtr location_;
};

std::string contentOf(std::int64_t file) {
    const std::size_t size = 4096 + static_cast<std::size_t>(file % 1000);
    std::string content(size, 'a');
    const auto tag = std::to_string(file % 10'000);
    content.replace(0, tag.size(), tag);
    return content;
}

void writeTree(const std::filesystem::path& root, std::int64_t files) {
    if (std::filesystem::exists(root / "done")) return;
    for (std::int64_t file = 0; file < files; ++file) {
        const auto folder = root / ("d" + std::to_string(file / 1000));
        if (file % 1000 == 0) std::filesystem::create_directories(folder);
        std::ofstream(folder / ("f" + std::to_string(file)), std::ios::binary) << contentOf(file);
    }
    std::ofstream(root / "done") << files;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [files] [runs]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path base = argv[1];
    const std::int64_t files = argc > 2 ? std::atoll(argv[2]) : 300'000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const auto root = base / "watched";
    std::filesystem::create_directories(root);
    writeTree(root, files);
    const auto location = std::make_shared<const ScanLocation>(FileUrl(root, true), std::nullopt, root.string());
    const auto changed = root / "d0" / "f1";

    std::vector<double> scanTimes, bytesPerNode, rescanTimes;
    for (int run = 0; run < runs; ++run) {
        auto store = std::make_shared<NullStore>(location);
        auto queue = dispatch::SerialQueue::create("monitor scan bench");
        const auto heapBefore = heapInUse();
        auto service = DuplicatesMonitorScanService::make(store, queue, ExtendedScanRules::make(), {}, {});
        const auto started = Clock::now();
        const auto scanned = service->scan({location}, std::nullopt, true, false, DuplicatesMonitorScanService::Priority::userInitiated);
        if (!scanned.wait().ok()) {
            std::fprintf(stderr, "scan failed\n");
            return 1;
        }
        (void)service->equivalenceCandidatesProvider()->finishingReadyGroup().waitFor(std::chrono::minutes(5));
        (void)queue->sync([] {});
        const double scanTime = seconds(started);
        const auto nodes = service->equivalenceCandidatesProvider()->nodeByPath().size();
        const double perNode = nodes ? static_cast<double>(heapInUse() - heapBefore) / static_cast<double>(nodes) : 0;

        // One changed file: rewritten with the content of a file it now copies, rescanned alone.
        std::vector<double> rescans;
        for (int change = 0; change < 20; ++change) {
            std::ofstream(changed, std::ios::binary | std::ios::trunc) << contentOf(change % 2 ? 1 : 10'001 + change);
            const auto rescanStarted = Clock::now();
            auto attributes = readNodeAttributes(changed, fs::ProcessCredentials::current());
            const auto url = FileUrl(changed, false);
            auto node = attributes.ok() ? service->makeMatchingNode(service->nodeLocation(url), *attributes) : nullptr;
            if (!node) {
                std::fprintf(stderr, "no node for the changed file\n");
                return 1;
            }
            queue->execute([task = service->rescanTask(), node] { task->process(node); });
            (void)service->equivalenceCandidatesProvider()->finishingReadyGroup().waitFor(std::chrono::minutes(1));
            (void)queue->sync([] {});
            rescans.push_back(seconds(rescanStarted));
        }
        std::printf("run %d: %zu nodes, scan %.2f s, %.0f bytes per node, one changed file %.3f ms (median of 20), %zu groups saved\n",
                    run + 1, nodes, scanTime, perNode, median(rescans) * 1000, store->saved);
        scanTimes.push_back(scanTime);
        bytesPerNode.push_back(perNode);
        rescanTimes.push_back(median(rescans));
        service->stopScanning();
        (void)queue->sync([] {});
    }
    std::printf("median: scan %.2f s, %.0f bytes per node, one changed file %.3f ms\n", median(scanTimes), median(bytesPerNode),
                median(rescanTimes) * 1000);
    return 0;
}
