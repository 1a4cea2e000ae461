// Folder walk throughput on a generated tree of 200,000 files in 20,100 folders (made once per run,
// removed at exit): the tree walk and the matching-nodes walk (a matching node per entry, one
// operation per node) at width 1 and 8, a single-threaded getdents64 + statx loop, and
// find -printf '%s'. Reports nodes/s, statx calls per entry and the peak RSS.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileServices/Sources/Matching/MatchingNodesFactory.h"
#include "FileServices/Sources/Walk/FileSystemFastEnumeration.h"
#include "platform/dispatch/OperationQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/ThreadPool.h"
#include "platform/fs/EntryStat.h"
#include "platform/fs/SystemCalls.h"
#include "platform/fs/TreeWalk.h"

namespace {

constexpr int kTopFolders = 100;
constexpr int kFoldersEach = 200;
constexpr int kFilesEach = 10;
// The leading 1 is the root. With the values above that is 1 + 100 + 100 * 200 * 11 = 220,101
// nodes, the count each walk must reach in an iteration. The constructor below has to create
// exactly this shape, so change both together.
constexpr long kTreeNodes = 1 + kTopFolders + static_cast<long>(kTopFolders) * kFoldersEach * (1 + kFilesEach);

class GeneratedTree {
public:
    GeneratedTree() {
        const char* base = std::getenv("QUORIN_TEST_TMP");
        // An unset or empty variable falls back to the system's temporary folder.
        std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / "walk-bench-XXXXXX").string();
        // mkdtemp replaces the six X's inside the string itself, so root_ can be set from pattern
        // only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        for (int top = 0; top < kTopFolders; ++top) {
            const auto topPath = root_ / ("d" + std::to_string(top));
            ::mkdir(topPath.c_str(), 0755);
            for (int sub = 0; sub < kFoldersEach; ++sub) {
                const auto subPath = topPath / ("e" + std::to_string(sub));
                ::mkdir(subPath.c_str(), 0755);
                for (int file = 0; file < kFilesEach; ++file) {
                    const auto filePath = subPath / ("file-" + std::to_string(file) + ".dat");
                    const int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    if (fd < 0) throw std::runtime_error("cannot create " + filePath.native());
                    // Writes the first 1 to 4 bytes of "data", so sizes vary by file number: file
                    // 0 gets 1 byte, file 3 gets 4, file 9 gets 2.
                    if (::write(fd, "data", static_cast<std::size_t>(file % 4) + 1) < 0) throw std::runtime_error("write failed");
                    ::close(fd);
                }
            }
        }
    }
    ~GeneratedTree() {
        // With an error code remove_all reports failure through it instead of throwing a
        // filesystem error out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

const GeneratedTree& tree() {
    // Built by the first caller and shared by every benchmark after it. Each benchmark calls
    // tree() before its timing loop, so creating the files is never part of a measured iteration.
    static const GeneratedTree generated;
    return generated;
}

class StatxCounter : public quorin::fs::SystemCalls {
public:
    int statx(int dirFd, const char* path, int flags, unsigned mask, struct statx* out) const override {
        // Counts the attempt before forwarding it, so failed calls are included. Relaxed order is
        // enough because only the total matters.
        calls.fetch_add(1, std::memory_order_relaxed);
        return SystemCalls::statx(dirFd, path, flags, mask, out);
    }
    // Mutable because the overridden statx is const.
    mutable std::atomic<long> calls{0};
};

// Linux gives ru_maxrss in KiB, hence the division. It is a high-water mark that does not fall, so
// for RUSAGE_SELF a benchmark also shows any higher peak left by one that ran earlier in the same
// process.
double peakRssMiB(int who) {
    struct rusage usage {};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// nodes and statxCalls are totals over all iterations. The first counter divides by the iterations
// to give nodes per walk, while kIsRate divides the total by the measured time. A negative
// statxCalls means the number is unknown and leaves that counter out.
void report(benchmark::State& state, long nodes, long statxCalls, int rssWho) {
    state.counters["nodes"] = static_cast<double>(nodes) / static_cast<double>(state.iterations());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
    if (statxCalls >= 0) state.counters["statx/entry"] = static_cast<double>(statxCalls) / static_cast<double>(nodes);
    state.counters["peakRSS_MiB"] = peakRssMiB(rssWho);
}

void BM_TreeWalk(benchmark::State& state) {
    const auto width = static_cast<std::size_t>(state.range(0));
    const auto& root = tree().root();
    quorin::dispatch::ThreadPool pool("walk-bench", width);
    // Shared by all iterations, like nodes, so that both totals cover the same walks and their
    // ratio holds.
    auto counter = std::make_shared<StatxCounter>();
    std::atomic<long> nodes{0};
    for (auto _ : state) {
        quorin::fs::TreeWalkOptions options;
        options.width = width;
        options.systemCalls = counter;
        quorin::fs::TreeWalkCallbacks callbacks;
        // Atomic because the walk is given a pool of up to 8 threads. The lambdas capture locals
        // by reference, so the walk must be finished before these go out of scope.
        callbacks.visit = [&](const quorin::fs::WalkEntry&) { nodes.fetch_add(1, std::memory_order_relaxed); };
        callbacks.problem = [&](const quorin::Error& error) { state.SkipWithError(quorin::describe(error).c_str()); };
        auto walk = quorin::fs::TreeWalk::create(pool.executor(), options, callbacks);
        walk->addRoot(root);
        walk->wait();
    }
    // Compares the sum over all iterations: with 3 iterations it must be 660,303. Extra nodes fail
    // the check as well as missing ones.
    if (nodes.load() != kTreeNodes * static_cast<long>(state.iterations())) state.SkipWithError("walk missed nodes");
    report(state, nodes.load(), counter->calls.load(), RUSAGE_SELF);
}
// Real time is used because the walk is handed to pool threads, whose CPU time is not part of the
// benchmark thread's own.
BENCHMARK(BM_TreeWalk)->Arg(1)->Arg(8)->ArgName("width")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_MatchingNodesWalk(benchmark::State& state) {
    const auto width = static_cast<std::size_t>(state.range(0));
    const auto& root = tree().root();
    quorin::dispatch::ThreadPool pool("walk-bench", width);
    auto queue = std::make_shared<quorin::PlatformEnumerationOperationQueue>(
        std::make_shared<quorin::dispatch::OperationQueue>("walk-bench", width, pool.executor()));
    auto counter = std::make_shared<StatxCounter>();
    // No log file: a failure shows as missed nodes.
    quorin::Logger logger(quorin::Logger::Options{std::nullopt, [] { return std::chrono::system_clock::now(); }, [](std::string_view) {}});
    const auto scanLocation = std::make_shared<const quorin::ScanLocation>(quorin::FileUrl(root, true), quorin::archive::Bytes{1}, root.native());
    std::atomic<long> nodes{0};
    for (auto _ : state) {
        // The factory and its serial queue are made anew for each iteration, whereas the operation
        // queue, logger and scan location are reused.
        auto factory = std::make_shared<quorin::MatchingNodesFactory>(quorin::ExtendedScanRules::make(), quorin::TZURLResolver::shared(),
                                                                      quorin::dispatch::SerialQueue::create("walk-bench-factory"), false,
                                                                      quorin::MatchingNodesFactory::Readers{});
        quorin::FastEnumerationOptions options;
        options.systemCalls = counter;
        options.mediaFolderTest = std::make_shared<const quorin::MediaFolderTest>(std::nullopt);
        // Passed as a plain pointer, so the logger is declared outside the loop and outlives each
        // walk.
        options.logger = &logger;
        auto walk = quorin::FileSystemFastEnumeration::create(
            factory, true, queue,
            [&](const quorin::MatchingNodePtr&, const quorin::EnumerationFilterPredicate&) { nodes.fetch_add(1, std::memory_order_relaxed); },
            options);
        walk->enumerate({quorin::EnumerationSpecification{quorin::FileUrl(root, true), scanLocation, nullptr}}, true,
                        [] { return quorin::FileSystemEnumerationStatus::allowed; });
        // Waits on the queue inside the loop, so the operations it holds count towards the
        // iteration's time.
        queue->waitUntilAllOperationsAreFinished();
    }
    if (nodes.load() != kTreeNodes * static_cast<long>(state.iterations())) state.SkipWithError("walk missed nodes");
    report(state, nodes.load(), counter->calls.load(), RUSAGE_SELF);
}
BENCHMARK(BM_MatchingNodesWalk)->Arg(1)->Arg(8)->ArgName("width")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The least a walk can do: one getdents64 loop and one statx per entry, depth first, one thread.
long listByHand(int folderFd, std::vector<char>& buffer, long& statxCalls) {
    // Entries below folderFd only; the folder itself is left for the caller to count.
    long nodes = 0;
    while (true) {
        const long count = ::syscall(SYS_getdents64, folderFd, buffer.data(), buffer.size());
        // Zero marks the end of the folder and a negative value an error; both end the listing
        // with what was counted so far.
        if (count <= 0) return nodes;
        for (long offset = 0; offset < count;) {
            const char* record = buffer.data() + offset;
            unsigned short length = 0;
            // In a linux_dirent64 record the 2-byte length is at offset 16, after two 8-byte
            // fields, and the name starts at 19, after the one-byte type. memcpy reads the length
            // without an alignment or aliasing assumption.
            std::memcpy(&length, record + 16, sizeof length);
            const char* name = record + 19;
            // Advances before the checks below, since each continue would otherwise read the same
            // record again.
            offset += length;
            // Skips only "." and "..", which would make the recursion endless or climb out of the
            // tree. Other names with a leading dot are counted.
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            struct statx raw {};
            ++statxCalls;
            // An entry that cannot be read adds to statxCalls but not to nodes.
            if (::statx(folderFd, name, quorin::fs::entryStatFlags(), quorin::fs::entryStatMask(), &raw) != 0) continue;
            ++nodes;
            if (S_ISDIR(raw.stx_mode)) {
                const int child = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child < 0) continue;
                // Each level needs its own buffer, because the caller still has unread records in
                // its own. In this tree at most three are alive at once: the root's, a "d"
                // folder's and an "e" folder's.
                std::vector<char> childBuffer(buffer.size());
                nodes += listByHand(child, childBuffer, statxCalls);
                ::close(child);
            }
        }
    }
}

void BM_GetdentsStatxBaseline(benchmark::State& state) {
    const auto& root = tree().root();
    long nodes = 0;
    long statxCalls = 0;
    for (auto _ : state) {
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<char> buffer(256 * 1024);
        // The 1 is the root, which listByHand does not count: 1 + 220,100 gives the same 220,101
        // as the other walks.
        nodes += 1 + listByHand(fd, buffer, statxCalls);
        ++statxCalls;  // the root, as the walk counts it
        ::close(fd);
    }
    report(state, nodes, statxCalls, RUSAGE_SELF);
}
BENCHMARK(BM_GetdentsStatxBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FindPrintfSize(benchmark::State& state) {
    // The doubled backslash leaves \n for find to expand, giving one line per entry, so counting
    // lines counts nodes. A size is far shorter than the 256-byte buffer, so one fgets takes one
    // line.
    const std::string command = "find '" + tree().root().native() + "' -printf '%s\\n'";
    long nodes = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("cannot run find");
            return;
        }
        char line[256];
        while (std::fgets(line, sizeof line, pipe) != nullptr) ++nodes;
        ::pclose(pipe);
    }
    // find runs as a child process, so its statx calls are unknown here and its memory is read
    // from RUSAGE_CHILDREN. That covers only children already waited for, which pclose has done by
    // now.
    report(state, nodes, -1, RUSAGE_CHILDREN);
}
BENCHMARK(BM_FindPrintfSize)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
