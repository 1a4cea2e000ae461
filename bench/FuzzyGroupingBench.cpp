// Finishing the similarity groupings: similar images at 10k, 100k and 1M images (unrelated
// pictures, bursts of ten near copies, and copies of one picture) under the default thresholds
// (raw 3, precise 1, refinement from five images), a few at raw thresholds 10 to 30 (where nearly
// every unrelated picture links, at 30), and similar audio at 50k tracks spread over ten minutes
// of durations or all of one duration. Each run reports the finish time and the process's peak RSS from just before the
// adds to the end of the finish (the generated input, 32 bytes per image, is included).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarAudioGrouping.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarImagesGrouping.h"
#include "EquivalenceAccumulation/tests/FuzzyTestSupport.h"

namespace {

using namespace quorin;

// Hands freed memory back and resets the kernel's high-water mark of this process's RSS, so each
// run measures its own peak.
void resetPeakRss() {
    ::malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double statusMiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return -1;
}

enum class Shape { random, clustered, identical, randomAndClustered };

std::vector<PerceptualHashWords> hashesOf(Shape shape, std::size_t count) {
    switch (shape) {
    case Shape::random: return fuzzytest::randomHashes(count, 1);
    case Shape::clustered: return fuzzytest::clusteredHashes(count, 10, 2, 2);
    case Shape::identical: return fuzzytest::identicalHashes(count, 3);
    case Shape::randomAndClustered: return fuzzytest::randomAndClusteredHashes(count, 4);
    }
    return {};
}

void BM_SimilarImagesFinish(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    SimilarImagesSettings settings;
    settings.threshold = static_cast<std::uint8_t>(state.range(2));
    const auto hashes = hashesOf(shape, count);
    const std::optional<double> proportions[] = {0.75, 0.5625, 0.125, 1.0};
    std::size_t groups = 0;
    double peak = 0;
    double beforeFinish = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakRss();
        SimilarImagesGrouping grouping(settings);
        for (const auto& words : hashes) grouping.add(words);
        beforeFinish = statusMiB("VmRSS");
        state.ResumeTiming();
        const auto result = grouping.finish([](std::size_t member) { return member % 50 == 0; },
                                            [&](std::size_t member) { return proportions[member % 4]; });
        state.PauseTiming();
        groups = result.size();
        peak = statusMiB("VmHWM");
        state.ResumeTiming();
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["rssBeforeFinish_MiB"] = beforeFinish;
    state.counters["peakRSS_MiB"] = peak;
}

std::vector<AudioTags> audioLibrary(std::size_t count, bool oneDuration, GraphemeTokens& tokens) {
    std::mt19937_64 random(7);
    const auto word = [&](std::size_t length) {
        std::string text(length, ' ');
        for (auto& c : text) c = static_cast<char>('a' + random() % 26);
        return text;
    };
    std::vector<std::string> artists(count / 40 + 1);
    std::vector<std::string> albums(count / 12 + 1);
    for (auto& artist : artists) artist = word(6 + random() % 12);
    for (auto& album : albums) album = word(8 + random() % 16);
    std::vector<AudioTags> tracks;
    tracks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string title = word(8 + random() % 24);
        double duration = 60.0 + static_cast<double>(random() % 540'000) / 1000.0;
        // One track in ten is another copy of an earlier one, retagged slightly.
        if (i > 0 && random() % 10 == 0) {
            const auto& earlier = tracks[random() % i];
            tracks.push_back(earlier);
            tracks.back().duration = earlier.duration + static_cast<double>(random() % 2000) / 1000.0;
            if (tracks.back().title && !tracks.back().title->empty()) tracks.back().title->back() = tokens.tokenOf("!");
            continue;
        }
        tracks.push_back(AudioTags{tokens.textOfCodePoints(artists[random() % artists.size()]),
                                   tokens.textOfCodePoints(albums[random() % albums.size()]), tokens.textOfCodePoints(title),
                                   duration});
    }
    if (oneDuration) {
        for (auto& track : tracks) track.duration = 180.0;
    }
    return tracks;
}

void BM_SimilarAudioFinish(benchmark::State& state) {
    GraphemeTokens tokens;
    const auto tracks = audioLibrary(static_cast<std::size_t>(state.range(0)), state.range(1) != 0, tokens);
    std::size_t groups = 0;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakRss();
        SimilarAudioGrouping grouping(0.1);
        for (const auto& tags : tracks) grouping.add(tags);
        state.ResumeTiming();
        const auto result = grouping.finish([](std::size_t member) { return member % 50 == 0; });
        state.PauseTiming();
        groups = result.size();
        peak = statusMiB("VmHWM");
        state.ResumeTiming();
    }
    state.counters["groups"] = static_cast<double>(groups);
    state.counters["peakRSS_MiB"] = peak;
}

void imageArguments(benchmark::internal::Benchmark* bench) {
    for (const int shape : {0, 1, 2}) {
        for (const int count : {10'000, 100'000, 1'000'000}) bench->Args({shape, count, 3});
    }
    for (const int shape : {0, 1}) bench->Args({shape, 100'000, 10});
    for (const int threshold : {12, 16, 20, 30}) bench->Args({3, 100'000, threshold});
}

}  // namespace

BENCHMARK(BM_SimilarImagesFinish)->ArgNames({"shape", "images", "threshold"})->Apply(imageArguments)
    ->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SimilarAudioFinish)->ArgNames({"tracks", "oneDuration"})->Args({50'000, 0})->Args({50'000, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
