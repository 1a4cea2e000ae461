// A clean of 100,000 small files to the Trash through the cleaning service, with a results store on
// disk and one save per item, as the application runs it: the files and the store lie in a folder
// of their own on the machine's disk, the Trash in that folder's data home, the folder a clean
// moves into beside them. The main thread only folds the reports as the workflow does, while a
// probe measures how long it was kept from running other work. Prints items per second (goal:
// 2,000 or more) and the main executor's longest stall.
//
//   bench_cleaning_service [copies [trash|folder|delete]]    (100000 to the Trash when not given)

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>

#include <QDateTime>
#include <QTimeZone>

#include "CleaningService/Sources/CleaningServiceArchiveClasses.h"
#include "CleaningService/Sources/Model/FileIdentity.h"
#include "CleaningService/Sources/Service/CleaningService.h"
#include "FileModel/Sources/CoreData/FileModelSchema.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/FileModelArchiveClasses.h"
#include "FileModel/Sources/FileModelModule.h"
#include "FileModel/Sources/Node/QNFileNode.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreArchiveClasses.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "Tools/Sources/CoreData/TZPersistentStoreSpecification.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/fs/EntryStat.h"
#include "platform/objectstore/ManualContextQueue.h"
#include "platform/xdg/Directories.h"

namespace {

using namespace quorin;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kCleanID = 5;
constexpr int kCopiesPerGroup = 10;  // and one kept file

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// CPU time used so far (user and system) by the whole process or by the calling thread: figures
// the machine's load hardly moves, unlike the wall times.
double cpuSeconds(int who) {
    rusage usage {};
    ::getrusage(who, &usage);
    auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A node as a scan records the file now: its device, inode, size and times.
QNBaseNodePtr scannedNode(const ScanLocationPtr& location, const std::vector<std::string>& relative) {
    std::filesystem::path path = location->url()->path();
    for (const auto& name : relative) path /= name;
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) std::abort();
    NodeAttributes::Fields fields;
    fields.dateOfCreation = QDateTime::fromSecsSinceEpoch(facts.st_mtim.tv_sec, QTimeZone::utc());
    fields.dateOfModification = fields.dateOfCreation;
    fields.diskSize = facts.st_blocks * 512;
    fields.exactSize = facts.st_size;
    fields.fileResourceID = FileID{facts.st_dev, facts.st_ino}.bytes();
    fields.modificationTime = fs::nanosecondsSinceEpoch(fs::timestampOf(facts.st_mtim));
    fields.statusChangeTime = fs::nanosecondsSinceEpoch(fs::timestampOf(facts.st_ctim));
    fields.wasWritable = true;
    auto abbreviated = location->url()->pathComponents();
    abbreviated.insert(abbreviated.end(), relative.begin(), relative.end());
    QNBaseNode::Parts parts;
    parts.location = std::make_shared<const NodeLocation>(location, relative, abbreviated);
    parts.attributes = std::make_shared<NodeAttributes>(fields);
    parts.content = std::make_shared<NodeContent>(nullptr, nullptr, nullptr, std::nullopt);
    parts.type = NodeType::other;
    return std::make_shared<QNFileNode>(parts);
}

// The option the bench was asked for; the folder one is made and granted as the user's pick is.
FileCleaningOptionBoxPtr cleaningOptionNamed(std::string_view option, const std::filesystem::path& removedFolder) {
    if (option == "delete") return FileCleaningOptionBox::removePermanentlyBox();
    if (option == "trash") return FileCleaningOptionBox::moveToTrashBox();
    std::filesystem::create_directories(removedFolder);
    FileUrl url(removedFolder, true);
    url.setSecureAccessURL(url);
    return FileCleaningOptionBox::moveToFolderBox(url);
}

}  // namespace

int main(int argc, char** argv) {
    const std::int64_t copies = argc > 1 ? std::atoll(argv[1]) : 100'000;
    const std::string_view option = argc > 2 ? argv[2] : "trash";
    if (option != "trash" && option != "folder" && option != "delete") {
        std::fprintf(stderr, "usage: bench_cleaning_service [copies [trash|folder|delete]]\n");
        return 2;
    }
    char pattern[] = "/var/tmp/cleaning-service-bench-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    xdg::Directories::setCurrent(xdg::Directories::underRoot(folder / "xdg"));
    registerFileModelArchiveClasses();
    registerResultsStoreArchiveClasses();
    registerCleaningServiceArchiveClasses();

    // The files: groups of one kept file and ten copies, 100 bytes each, every name its own (the
    // Trash looks for a free name one by one, so many equal names would measure that search).
    auto start = Clock::now();
    const std::filesystem::path root = folder / "files";
    FileUrl url(root, true);
    url.setSecureAccessURL(url);
    const auto location = std::make_shared<const ScanLocation>(url, archive::Bytes{1}, root.native());
    auto coordinator = objectstore::PersistentStoreCoordinator::create(FileModelModule::instance().managedObjectModel());
    auto storeSpecification = TZPersistentStoreSpecification::diskPeristentStore(coordinator, std::nullopt, folder / "duplicates.db",
                                                                                 TZPersistentStoreSpecification::defaultOptions());
    if (!buildFileModelPersistentStore(*storeSpecification)) std::abort();
    auto context = objectstore::ManagedObjectContext::create(coordinator, std::make_shared<objectstore::ManualContextQueue>(false));
    ResultsStoreContext(*context).setScanLocations({location});
    const std::int64_t groups = (copies + kCopiesPerGroup - 1) / kCopiesPerGroup;
    std::int64_t made = 0;
    for (std::int64_t group = 0; group < groups; ++group) {
        const std::string folderName = "g" + std::to_string(group);
        std::filesystem::create_directories(root / folderName);
        const std::string text = "content of group " + std::to_string(group) + std::string(80, '.');
        auto equivalence = context->insertNewObject<QNEquivalence>();
        equivalence->setUniqueIdentifier(group + 1);
        setEquivalenceKind(*equivalence, EquivalenceKind::exactHash);
        std::set<std::int64_t> selected;
        const std::int64_t copiesHere = std::min<std::int64_t>(kCopiesPerGroup, copies - made);
        for (std::int64_t member = 0; member <= copiesHere; ++member) {
            const std::string name = folderName + "-" + std::to_string(member) + ".dat";
            std::ofstream(root / folderName / name, std::ios::binary) << text;
            auto duplicate = context->insertNewObject<QNDuplicate>();
            duplicate->setIdentifier(member + 1);
            duplicate->setEquivalence(equivalence);
            setEquivalenceKind(*duplicate, EquivalenceKind::exactHash);
            (void)duplicate->setNode(std::const_pointer_cast<QNBaseNode>(scannedNode(location, {folderName, name})));
            if (member > 0) {
                duplicate->setCleanID(kCleanID);
                selected.insert(member + 1);
                ++made;
            }
        }
        equivalence->setCurrentSelectionConfiguration(std::make_shared<const SelectionConfiguration>(SelectionStrategy::manual, 1, selected));
    }
    if (!context->save()) std::abort();
    std::printf("set-up: %lld copies in %lld groups, %.1f s\n", static_cast<long long>(made), static_cast<long long>(groups), secondsSince(start));

    // The clean, with the main thread folding the reports and a probe posting to it every 2 ms.
    auto rules = CleaningRules::makeCopy(*CleaningRules::defaultRules());
    rules->setCleaningOption(cleaningOptionNamed(option, folder / "removed"));
    rules->setRemoveEmptyDirectories(false);
    CleaningService service(nullptr, nullptr);
    const double processCPUAtStart = cpuSeconds(RUSAGE_SELF);
    const double mainCPUAtStart = cpuSeconds(RUSAGE_THREAD);
    start = Clock::now();
    auto task = service.perform(CleaningRequest{TZManagedObjectContextSpecification::specificationWithPersistentStoreCoordinator(coordinator),
                                                {location}, rules, kCleanID, ExtendedAutoselectionRules::make(),
                                                std::make_shared<const TZURLResolver>(FileUrl(root, true), FileUrl("/", true))});
    CleaningProgress folded;
    std::atomic<Clock::time_point::rep> firstSave{0};
    task->resultContainer().onUpdate(dispatch::mainExecutor(), [&](const CleaningReport& report) {
        if (const auto* progress = std::get_if<CleaningReport::ProgressChanged>(&report.value)) {
            if (firstSave.load() == 0) firstSave = Clock::now().time_since_epoch().count();
            folded = progress->progress;
        }
    });
    std::atomic<bool> done{false};
    std::atomic<double> longestStall{0};
    // Read and written on the main thread: how far the folding was when the longest stall ended.
    std::int64_t foldedAtLongestStall = 0;
    std::thread probe([&] {
        while (!done) {
            const auto posted = Clock::now();
            dispatch::mainExecutor()->execute([posted, &longestStall, &folded, &foldedAtLongestStall] {
                const double stall = secondsSince(posted);
                if (stall <= longestStall) return;
                longestStall = stall;
                foldedAtLongestStall = folded.numberOfSuccededItems + folded.numberOfFailedItems;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    Result<CleaningResult> result = Error("Bench", 1, "not finished");
    double processCPU = 0;
    task->resultContainer().onComplete(dispatch::mainExecutor(), [&](const Result<CleaningResult>& outcome) {
        result = outcome;
        done = true;
        processCPU = cpuSeconds(RUSAGE_SELF) - processCPUAtStart;
    });
    dispatch::MainLoop::shared().runUntil([&] { return done.load(); }, std::chrono::hours(2));
    const double total = secondsSince(start);
    const double mainCPU = cpuSeconds(RUSAGE_THREAD) - mainCPUAtStart;
    probe.join();
    if (!result.ok()) {
        std::printf("clean failed: %s\n", describe(result.error()).c_str());
        return 1;
    }
    const double cleaning = std::chrono::duration<double>(Clock::now().time_since_epoch() - Clock::duration(firstSave.load())).count();
    const auto succeeded = result->progress.numberOfSuccededItems;
    std::printf("%.*s: cleaned %lld of %lld (failed %lld) in %.1f s: %.0f items/s overall, %.0f items/s from the first save on\n",
                static_cast<int>(option.size()), option.data(), static_cast<long long>(succeeded),
                static_cast<long long>(result->progress.numberOfItems),
                static_cast<long long>(result->progress.numberOfFailedItems), total, succeeded / total, succeeded / cleaning);
    std::printf("main executor's longest stall while reports arrived: %.1f ms (ended with %lld items folded; last folded: %lld done)\n",
                longestStall.load() * 1000, static_cast<long long>(foldedAtLongestStall),
                static_cast<long long>(folded.numberOfSuccededItems));
    std::printf("CPU until the completion was handled: %.2f s for the process (%.1f ms per 1,000 items), %.3f s on the main thread\n",
                processCPU, processCPU * 1e6 / static_cast<double>(std::max<std::int64_t>(succeeded, 1)), mainCPU);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return succeeded == copies ? 0 : 1;
}
