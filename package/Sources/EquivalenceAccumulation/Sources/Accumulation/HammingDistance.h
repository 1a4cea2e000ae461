#pragma once
// Hamming distances between 64-bit perceptual hashes, the innermost loop of similar-image matching.
//
// Every image carries four hashes, one per orientation (turned by 0, 90, 180 and 270 degrees
// counter-clockwise, in that order), passed as a pointer to four consecutive words.
//   - Array distance: the smallest of the four distances a[i] ^ b[i] (orientation by orientation).
//   - Set distance: the smallest of the sixteen distances a[i] ^ b[j]; never greater than the array
//     distance, and small also when one image is a turned copy of the other.
//
// Two implementations give identical results: a table-driven one (`_Legacy`) for processors without
// a population-count instruction, and a bit-parallel one (`_Modern`). `QNPopCountShouldUseLegacy`
// chooses between them; callers ask it once per process and keep the chosen functions.
//
// All functions are pure, allocate nothing and may run on any thread at once. The only shared state
// is the 256-entry bit-count table, built once per process under std::call_once by the first
// table-driven call and read-only afterwards.

#include <cstdint>

namespace quorin {

// True when the processor lacks a population-count instruction (or reports no feature leaf).
bool QNPopCountShouldUseLegacy();

// Builds the bit-count table if it is not built yet. Thread-safe, idempotent.
void QNPopCountBuildDispancesIfNeeded();

// Number of one bits of `word` from the table; expects the table to be built already.
std::uint8_t QNPopCount_Legacy(std::uint64_t word);

std::uint8_t QNHammingDistanceWord_Legacy(std::uint64_t a, std::uint64_t b);
std::uint8_t QNHammingDistanceWord_Modern(std::uint64_t a, std::uint64_t b);

std::uint8_t QNHammingDistanceArrayOfWords_Legacy(const std::uint64_t* a, const std::uint64_t* b);
std::uint8_t QNHammingDistanceArrayOfWords_Modern(const std::uint64_t* a, const std::uint64_t* b);

std::uint8_t QNHammingDistanceSetOfWords_Legacy(const std::uint64_t* a, const std::uint64_t* b);
std::uint8_t QNHammingDistanceSetOfWords_Modern(const std::uint64_t* a, const std::uint64_t* b);

// The distance functions over four words, as chosen by `QNPopCountShouldUseLegacy`.
using QNHammingDistanceOfWordsFunction = std::uint8_t (*)(const std::uint64_t*, const std::uint64_t*);

// Geometric helpers offered beside the distances.
double QN_sqr(double value);
double QN_CGDistance(double x1, double y1, double x2, double y2);

}  // namespace quorin
