// Opening a large monitor store the way a launch does: the file opened (schema, indexes, a read of
// every page), the state record and findings read, both indexes built, the last identifier found
// and the findings' nodes decoded, until the storage's future succeeds. The store is written once
// beforehand: `copies` copies in `groups` exact-hash groups in one watched folder, a finding for
// every tenth group. Goal: under 2 s for 100,000 copies in 30,000 groups.
//
//   quorin-monitor-store-opening-bench [copies=100000] [groups=30000] [runs=5]
//
// Prints each run's wall time and the median; the first run after writing finds the file's pages
// in the page cache, as a launch soon after the last run would.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QTimeZone>

#include "DuplicatesMonitor/Sources/Storage/DuplicatesMonitorStateStorage.h"
#include "DuplicatesMonitor/Sources/Storage/MonitorStoreFiles.h"
#include "DuplicatesMonitor/tests/CountingCrashHandler.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "platform/xdg/TemporaryFolder.h"

namespace {

using namespace quorin;
using Clock = std::chrono::steady_clock;

Logger& silentLogger() {
    static Logger logger(Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); }, [](std::string_view) {}});
    return logger;
}

Result<DuplicatesMonitorStateStorage::Pointer> open(const std::filesystem::path& url) {
    return DuplicatesMonitorStateStorage::create(url, true, std::make_shared<monitorstoretest::CountingCrashHandler>(),
                                                 std::make_shared<FallbackCleaningPolicyHolder>([] { return false; }), &silentLogger())
        .wait();
}

std::shared_ptr<QNBaseNode> nodeAt(const ScanLocationPtr& location, std::int64_t identifier, std::int64_t group) {
    NodeAttributes::Fields fields;
    fields.vnodeType = VNodeType::regular;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(1'600'000'000 + identifier, QTimeZone::utc());
    fields.dateOfModification = fields.dateOfCreation;
    fields.diskSize = fields.exactSize = 4096 + group;
    fields.wasWritable = true;
    const std::string name = "photo-" + std::to_string(identifier) + ".jpg";
    const std::string folder = "album-" + std::to_string(group % 500);
    auto abbreviated = location->pathComponents();
    abbreviated.insert(abbreviated.end(), {folder, name});
    QNBaseNode::Parts parts;
    parts.location = std::make_shared<const NodeLocation>(location, NodeLocation::Components{folder, name}, abbreviated);
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = NodeType::image;
    auto node = std::make_shared<QNFileNode>(std::move(parts));
    const std::string digest = "digest-of-group-" + std::to_string(group);
    node->setExactFileHashData(archive::Bytes(digest.begin(), digest.end()));
    return node;
}

bool writeStore(const std::filesystem::path& url, const std::filesystem::path& watched, std::int64_t copies, std::int64_t groups) {
    auto storage = open(url);
    if (!storage) return false;
    auto& store = **storage;
    auto location = ScanLocation::make(FileUrl(watched, true), watched.string());
    if (!location) return false;
    bool written = true;
    store.perform(Execution::sync, [&] {
        store.addMonitoredLocations({location}, false);
        auto& context = *store.privateManagedObjectContext();
        std::int64_t identifier = 0;
        std::vector<std::shared_ptr<QNDuplicate>> found;
        for (std::int64_t group = 0; group < groups; ++group) {
            // The copies spread over the groups as evenly as they go: 3 or 4 each for the defaults.
            const std::int64_t members = copies / groups + (group < copies % groups ? 1 : 0);
            auto equivalence = context.insertNewObject<QNEquivalence>();
            equivalence->setUniqueIdentifier(identifier);
            setEquivalenceKind(*equivalence, EquivalenceKind::exactHash);
            equivalence->setDuplicatesMonitorState(store.managedState());
            for (std::int64_t member = 0; member < members; ++member, ++identifier) {
                auto copy = context.insertNewObject<QNDuplicate>();
                copy->setIdentifier(identifier);
                setEquivalenceKind(*copy, EquivalenceKind::exactHash);
                copy->setEquivalence(equivalence);
                written &= copy->setNode(nodeAt(location, identifier, group)).ok();
                if (member == 1 && group % 10 == 0) found.push_back(copy);
            }
            if (group % 2000 == 1999) written &= store.saveChanges();
        }
        store.addRecentDuplicates(found);
        store.saveChanges();
    });
    store.close();
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t copies = argc > 1 ? std::atoll(argv[1]) : 100'000;
    const std::int64_t groups = argc > 2 ? std::atoll(argv[2]) : 30'000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    if (copies < 2 || groups < 1 || groups * 2 > copies || runs < 1) {
        std::fprintf(stderr, "usage: %s [copies] [groups, at most copies/2] [runs]\n", argv[0]);
        return 2;
    }
    xdg::TemporaryFolder folder("quorin-monitor-store-bench");
    const auto url = MonitorStoreFiles::storeURL(folder.path());
    const auto watched = folder.path() / "watched";
    std::filesystem::create_directories(watched);

    const auto writing = Clock::now();
    if (!writeStore(url, watched, copies, groups)) {
        std::fprintf(stderr, "the store could not be written\n");
        return 1;
    }
    std::printf("wrote %lld copies in %lld groups: %.2f s, %.1f MiB\n", static_cast<long long>(copies), static_cast<long long>(groups),
                std::chrono::duration<double>(Clock::now() - writing).count(),
                static_cast<double>(std::filesystem::file_size(url)) / (1024.0 * 1024.0));

    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        auto storage = open(url);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (!storage) {
            std::fprintf(stderr, "the store did not open: %s\n", describe(storage.error()).c_str());
            return 1;
        }
        std::size_t indexed = 0;
        std::size_t criteria = 0;
        (*storage)->perform(Execution::sync, [&] {
            indexed = (*storage)->duplicatesByPath().size();
            criteria = (*storage)->equivalenceByCriterion().size();
        });
        if (indexed != static_cast<std::size_t>(copies) || criteria != static_cast<std::size_t>(groups) ||
            (*storage)->lastIdentifier() != copies - 1 || (*storage)->recentDuplicatesInfo()->totalCount() != (groups + 9) / 10) {
            std::fprintf(stderr, "the opened store is not the one written: %zu paths, %zu criteria, last identifier %lld, %lld findings\n",
                         indexed, criteria, static_cast<long long>((*storage)->lastIdentifier()),
                         static_cast<long long>((*storage)->recentDuplicatesInfo()->totalCount()));
            return 1;
        }
        (*storage)->close();
        seconds.push_back(elapsed);
        std::printf("run %d: opened and indexed in %.3f s\n", run + 1, elapsed);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median: %.3f s\n", seconds[seconds.size() / 2]);
    return 0;
}

// Measured on the shared 15-core AMD EPYC build machine (load 5-9 from other builds), release
// build, pinned to two cores, 100,000 copies in 30,000 groups (a 137 MiB store, 3,000 findings),
// page cache warm: medians of five runs 1.07, 1.07, 1.14 and 1.15 s over four runs of the program,
// single runs 1.0-1.2 s, with outliers of 2.4-3.8 s while other builds were reading the disk; half
// an hour later, with another build's compiler sharing the pinned cores (load 5-10), medians of
// 1.48-1.79 s (single runs 1.2-2.3 s), the same for the code of the first figures. Of
// a run, about 0.1 s is the opening (schema, indexes, the read of every page), 0.2 s the state and
// the findings, and 0.8 s the indexes, most of it decoding one node per group for its criterion
// (each copy's node bytes are read on their own, as a fault of the row's left-out value).
