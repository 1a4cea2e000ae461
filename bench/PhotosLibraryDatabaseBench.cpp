// A Photos library of the database layout listed and joined: 100,000 masters, each with a version
// and a file, read from the library's database, made into file nodes and joined with 100,000 item
// facts. The time of one listing and join, and the peak memory of the process afterwards.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileModel/Sources/ItemInfo/MediaLibraryInfo.h"
#include "FileModel/Sources/Node/NodeAttributesFromStat.h"
#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/PhotosLibrary/PhotosItemFiles.h"

namespace {

using namespace quorin;

// Spreads the files over 1,000 folders by the remainder of the index: item 1234 becomes
// 2020/234/IMG_1234.jpg. The same function names the file on disk and fills the database's
// imagePath, so the two agree.
std::string masterPath(std::int64_t i) { return "2020/" + std::to_string(i % 1000) + "/IMG_" + std::to_string(i) + ".jpg"; }

void writeLibrary(const std::filesystem::path& library, std::int64_t items) {
    for (std::int64_t i = 0; i < items; ++i) {
        const auto file = library / "Masters" / masterPath(i);
        // The first 1,000 items touch each folder once, so later items find theirs already there
        // and the call can be skipped.
        if (i < 1000) std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << i;
    }
    std::filesystem::create_directories(library / "database");
    sqlite3* db = nullptr;
    sqlite3_open((library / "database/photos.db").c_str(), &db);
    // The BEGIN at the end leaves a transaction open for all the inserts below, and the COMMIT
    // after the loop closes it. Without it SQLite would commit each of the 200,000 rows on its
    // own, which is far slower.
    sqlite3_exec(db,
                 "CREATE TABLE RKMaster (modelId INTEGER PRIMARY KEY, uuid VARCHAR, imagePath VARCHAR, isInTrash INTEGER);"
                 "CREATE TABLE RKVersion (modelId INTEGER PRIMARY KEY, uuid VARCHAR, masterUuid VARCHAR, isInTrash INTEGER);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* master = nullptr;
    sqlite3_stmt* version = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO RKMaster (uuid, imagePath, isInTrash) VALUES (?, ?, 0)", -1, &master, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO RKVersion (uuid, masterUuid, isInTrash) VALUES (?, ?, 0)", -1, &version, nullptr);
    for (std::int64_t i = 0; i < items; ++i) {
        const auto uuid = "V-" + std::to_string(i);
        // Version V-5 refers to master M-5 through masterUuid. The item facts made by the
        // benchmark carry the version's identifier, not the master's.
        const auto masterUuid = "M-" + std::to_string(i);
        const auto path = masterPath(i);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
        // depend on how long the string lives.
        sqlite3_bind_text(master, 1, masterUuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(master, 2, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(master);
        // A statement that has been stepped must be reset before new values can be bound to it for
        // the next row.
        sqlite3_reset(master);
        sqlite3_bind_text(version, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(version, 2, masterUuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(version);
        sqlite3_reset(version);
    }
    // Both statements are finalized before the close, because sqlite3_close refuses to close a
    // connection that still has statements.
    sqlite3_finalize(master);
    sqlite3_finalize(version);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Linux gives ru_maxrss in kilobytes, hence the division. The value is the highest point since the
// process started, so it also covers writing the library and building the item facts.
long peakResidentMegabytes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void listAndJoinDatabaseLibrary(benchmark::State& state) {
    const auto items = state.range(0);
    // The process id in the folder name keeps two runs at the same time from writing into each
    // other's library.
    const auto root = std::filesystem::temp_directory_path() / ("quorin-photos-bench-" + std::to_string(::getpid()));
    const auto library = root / "Photos Library.photoslibrary";
    writeLibrary(library, items);
    std::vector<PhotosItemInfoPtr> infos;
    infos.reserve(static_cast<std::size_t>(items));
    for (std::int64_t i = 0; i < items; ++i) {
        // Each fact uses the identifier of the version row with the same index, which gives the
        // join a database entry for every fact.
        infos.push_back(std::make_shared<PhotosItemInfo>("V-" + std::to_string(i), std::nullopt, QDateTime(), false, 4032, 3024,
                                                         "IMG_" + std::to_string(i) + ".jpg", nullptr));
    }
    const auto scanLocation = std::make_shared<const ScanLocation>(FileUrl(root, true), archive::Bytes{1}, root.native());
    std::size_t nodes = 0;
    for (auto _ : state) {
        // The factory, the library node and the file listing are all made anew inside the loop, so
        // their set-up counts towards the time and nothing is carried over between iterations.
        auto factory = std::make_shared<MatchingNodesFactory>(ExtendedScanRules::make(), TZURLResolver::shared(),
                                                              dispatch::SerialQueue::create("photos-bench"), false,
                                                              MatchingNodesFactory::Readers{});
        auto attributes = readNodeAttributes(library, fs::ProcessCredentials::current());
        auto libraryNode = std::dynamic_pointer_cast<MatchingDirectoryNode>(
            factory->buildNode(nullptr, factory->location(FileUrl(library, true), scanLocation), *attributes));
        libraryNode->setMediaLibraryInfo(std::make_shared<PhotosLibraryInfo>(Version({5000}), true));
        PhotosItemFilesOptions options;
        // Lies under the benchmark's root, so whatever is put there goes away with the removal at
        // the end.
        options.database.copiesRoot = root / "copies";
        PhotosItemFiles files(libraryNode, [] { return true; }, options);
        auto listed = files.fetchPhotosLibraryItemNodesBaseOnFileSystem();
        if (!listed) return state.SkipWithError("the library did not list");
        nodes = files.buildItemNodes(infos, *listed).size();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["items"] = static_cast<double>(items);
    // Reported beside the item count, so a join that yields fewer nodes than there were items
    // shows in the output.
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["peak_RSS_MB"] = static_cast<double>(peakResidentMegabytes());
    std::filesystem::remove_all(root);
}
// One iteration, so the reported peak belongs to a single listing and join.
BENCHMARK(listAndJoinDatabaseLibrary)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
