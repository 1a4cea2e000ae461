// The cost of exact digests: SHA-256 throughput (MB/s) of full file digests on one thread and on
// every core at once, and the bytes a size group of large files costs with and without the sampled
// prefilter. Files are written once to a temporary folder; after the first pass they are served from
// the page cache, so the throughput is that of digesting, not of a disk.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EquivalenceAccumulation/Sources/Hashing/ExactHashCalculator.h"
#include "EquivalenceAccumulation/Sources/Hashing/SampledDigestPrefilter.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/Executor.h"

namespace {

using quorin::ExactHashCalculator;
using quorin::ExactHashingSubject;
using quorin::HashKind;

constexpr std::int64_t kMiB = 1 << 20;
constexpr std::int64_t kThroughputFileSize = 256 * kMiB;
constexpr std::int64_t kGroupFileSize = 64 * kMiB;
constexpr int kGroupSize = 8;
// The sample of a 64 MiB file reads mebibytes 0, 21, 42 and 63; this one lies between them.
constexpr std::int64_t kUnsampledOffset = 10 * kMiB;

ExactHashingSubject subjectOf(const std::filesystem::path& path) {
    const auto identity = quorin::fileio::ReadOnlyFile::open(path).value().identity();
    ExactHashingSubject subject;
    subject.url = quorin::FileUrl(path);
    subject.exactSize = identity.size;
    subject.identity = quorin::fileio::ExpectedIdentity::of(identity);
    return subject;
}

class Fixtures {
public:
    static Fixtures& shared() {
        static Fixtures instance;
        return instance;
    }
    ~Fixtures() { std::filesystem::remove_all(directory_); }

    // One file per thread, so threads do not share a file's pages.
    const ExactHashingSubject& throughputFile(int thread) {
        std::lock_guard lock(mutex_);
        auto& subject = throughputFiles_[thread];
        if (!subject.url) subject = subjectOf(write("throughput-" + std::to_string(thread), kThroughputFileSize, thread, false));
        return subject;
    }
    // Same size, different content: different everywhere (so their samples differ), or in one byte
    // between the sampled chunks only (the prefilter's worst case: every sample agrees).
    const std::vector<ExactHashingSubject>& group(bool differOutsideTheSample) {
        std::lock_guard lock(mutex_);
        auto& files = groups_[differOutsideTheSample];
        for (int i = int(files.size()); i < kGroupSize; ++i) {
            const std::string name = std::string(differOutsideTheSample ? "unsampled-" : "everywhere-") + std::to_string(i);
            files.push_back(subjectOf(differOutsideTheSample ? write(name, kGroupFileSize, 0, i) : write(name, kGroupFileSize, 100 + i, -1)));
        }
        return files;
    }

private:
    Fixtures() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hashing-bench-XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
    }
    // Pseudo-random bytes from `seed`; with `marker` ≥ 0 the byte at kUnsampledOffset is set to it.
    std::filesystem::path write(const std::string& name, std::int64_t size, int seed, int marker) {
        const auto path = directory_ / name;
        std::ofstream out(path, std::ios::binary);
        std::vector<std::uint64_t> block(kMiB / 8);
        std::uint64_t state = 0x9E3779B97F4A7C15ull * std::uint64_t(seed + 1);
        for (std::int64_t written = 0; written < size; written += kMiB) {
            for (auto& word : block) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                word = state;
            }
            if (marker >= 0 && written == kUnsampledOffset) reinterpret_cast<char*>(block.data())[0] = char(marker);
            out.write(reinterpret_cast<const char*>(block.data()), kMiB);
        }
        return path;
    }

    std::filesystem::path directory_;
    std::mutex mutex_;
    std::map<int, ExactHashingSubject> throughputFiles_;
    std::map<bool, std::vector<ExactHashingSubject>> groups_;
};

// Full digests of a 256 MiB file, one file per thread; bytes per second is the digest throughput.
void BM_FullDigestThroughput(benchmark::State& state) {
    const auto& subject = Fixtures::shared().throughputFile(state.thread_index());
    for (auto _ : state) {
        auto hash = ExactHashCalculator::createExactFileHash(subject, std::nullopt, HashKind::exact);
        if (!hash) state.SkipWithError("digest failed");
        benchmark::DoNotOptimize(hash);
    }
    state.SetBytesProcessed(state.iterations() * kThroughputFileSize);
}
BENCHMARK(BM_FullDigestThroughput)->Threads(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullDigestThroughput)->Threads(int(std::max(1u, std::thread::hardware_concurrency())))->UseRealTime()->Unit(benchmark::kMillisecond);

// A size group of eight 64 MiB files that are all different. Without the prefilter every member
// is read whole; with it each is sampled, and read whole only when its sample is shared.
// Arguments: prefilter on or off; the files differing everywhere or only outside the sample.
void BM_SizeGroupBytesRead(benchmark::State& state) {
    const bool withPrefilter = state.range(0) != 0;
    const bool differOutsideTheSample = state.range(1) != 0;
    const auto& files = Fixtures::shared().group(differOutsideTheSample);
    std::int64_t bytesRead = 0;
    for (auto _ : state) {
        bytesRead = 0;
        if (withPrefilter) {
            quorin::dispatch::DispatchGroup group;
            quorin::SampledDigestPrefilter prefilter(quorin::dispatch::immediateExecutor(), group);
            for (const auto& subject : files) {
                quorin::SampledDigestPrefilter::Request request{*subject.url, subject, std::nullopt, HashKind::exact, {}};
                benchmark::DoNotOptimize(prefilter.digest(std::move(request)));
            }
            group.wait();
            const auto statistics = prefilter.statistics();
            bytesRead = statistics.sampledBytes + statistics.fullBytes;
        } else {
            for (const auto& subject : files) {
                auto hash = ExactHashCalculator::createExactFileHash(subject, std::nullopt, HashKind::exact);
                if (hash) bytesRead += hash->size;
                benchmark::DoNotOptimize(hash);
            }
        }
    }
    state.counters["MiB_read_per_group"] = double(bytesRead) / double(kMiB);
    state.counters["MiB_in_group"] = double(kGroupSize * kGroupFileSize) / double(kMiB);
}
BENCHMARK(BM_SizeGroupBytesRead)
    ->ArgNames({"prefilter", "unsampledDifference"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
