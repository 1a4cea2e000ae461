/*
 * Decides which sizes are worth a digest result, wraps hashes in the info of their kind, and
 * defines identity for application criteria. Equality and std::hash below must change together,
 * since both compare text by Unicode canonical equivalence; childHash follows from that same hash.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"

#include <utility>

#include "FileModel/Sources/Text/UnicodeText.h"

namespace quorin {

bool isDigestOfSizeModelable(std::int64_t size, const ScanRules& scanRules) {
    // Without an option the threshold is 0, so this test is what keeps empty files out.
    if (size <= 0) return false;
    // The automatic option counts as 0 here: it is settled later, on the whole result.
    const auto& option = scanRules.sizeThresholdOption();
    const std::int64_t threshold = option ? option->size() : 0;
    // The bound is inclusive: with a threshold of 1000, a size of 1000 passes and 999 does not.
    return size >= threshold;
}

EquivalenceInfoPtr fileHashEquivalenceInfo(HashKind kind, ExactFileHash hash) {
    // Every kind other than exactAudioContent falls through to the exact hash info, so a new
    // HashKind needs its own branch here.
    if (kind == HashKind::exactAudioContent) return ExactAudioHashEquivalenceInfo::make(std::move(hash));
    return ExactHashEquivalenceInfo::make(std::move(hash));
}

bool operator==(const ExactApplicationEquivalenceCriterion& a, const ExactApplicationEquivalenceCriterion& b) {
    // Comparing the integers first spares the text comparisons when the sizes differ.
    return a.diskSize == b.diskSize && canonicallyEqual(a.bundleIdentifier, b.bundleIdentifier) &&
           canonicallyEqual(a.versionString, b.versionString);
}

ExactApplicationEquivalenceInfo::ExactApplicationEquivalenceInfo(std::string bundleIdentifier, std::string versionString,
                                                                 std::int64_t diskSize)
    : criterion_{std::move(bundleIdentifier), std::move(versionString), diskSize} {}

std::shared_ptr<const ExactApplicationEquivalenceInfo> ExactApplicationEquivalenceInfo::make(std::string bundleIdentifier,
                                                                                             std::string versionString,
                                                                                             std::int64_t diskSize) {
    return std::make_shared<const ExactApplicationEquivalenceInfo>(std::move(bundleIdentifier), std::move(versionString),
                                                                   diskSize);
}

std::int64_t ExactApplicationEquivalenceInfo::childHash() const {
    // The cast to a signed type can turn a large hash negative.
    return static_cast<std::int64_t>(std::hash<ExactApplicationEquivalenceCriterion>{}(criterion_));
}

}  // namespace quorin

std::size_t std::hash<quorin::ExactApplicationEquivalenceCriterion>::operator()(
    const quorin::ExactApplicationEquivalenceCriterion& criterion) const noexcept {
    // Hashing by canonical form keeps equal criteria in one bucket: an é stored as one code point
    // or as e plus an accent must give the same seed.
    std::size_t seed = quorin::canonicalHash(criterion.bundleIdentifier);
    seed = quorin::hashMix(seed, quorin::canonicalHash(criterion.versionString));
    return quorin::hashMix(seed, std::hash<std::int64_t>{}(criterion.diskSize));
}
