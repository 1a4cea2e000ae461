/*
 * Turns an equivalence kind into a newly made accumulator. Every accumulator gets the delegate;
 * only the two fuzzy ones, for similar images and similar audio, also take the finishing-ready
 * group and values read from the scan rules. Nothing is cached or shared here, so a second call
 * for one kind makes a second, independent accumulator.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulatorFactory.h"

#include "EquivalenceAccumulation/Sources/Accumulation/ApplicationsEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/DirectoryEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MetadataAudioEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarImagesEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/SizeEquivalenceCandidatesAccumulators.h"
#include "EquivalenceAccumulation/Sources/Accumulation/SymlinkTargetPathEquivalenceInfo.h"

namespace quorin {

namespace {

// Without rules in the environment, default ones are made on each call, so callers never get null
// from that path and may dereference the result.
std::shared_ptr<const ExtendedScanRules> scanRulesOf(const EquivalenceCandidatesAccumulatorEnvironment& environment) {
    if (environment.scanRules) return environment.scanRules;
    return ExtendedScanRules::make();
}

}  // namespace

EquivalenceCandidatesAccumulatorBridgePtr makeEquivalenceCandidatesAccumulator(
    EquivalenceKind kind, const EquivalenceCandidatesAccumulatorEnvironment& environment) {
    // The delegate is a weak pointer, so an accumulator does not keep its provider alive.
    const auto& delegate = environment.delegate;
    switch (kind.value()) {
    case EquivalenceKind::exactHash:
        return std::make_shared<ExactEquivalenceCandidatesAccumulator<ExactHashEquivalenceInfo>>(delegate);
    case EquivalenceKind::exactAudioHash:
        return std::make_shared<ExactEquivalenceCandidatesAccumulator<ExactAudioHashEquivalenceInfo>>(delegate);
    case EquivalenceKind::exactApp:
        return std::make_shared<ApplicationsEquivalenceCandidatesAccumulator<ExactApplicationEquivalenceInfo>>(delegate);
    case EquivalenceKind::similarApp:
        return std::make_shared<ApplicationsEquivalenceCandidatesAccumulator<SimilarApplicationEquivalenceInfo>>(delegate);
    case EquivalenceKind::exactSize:
        return std::make_shared<SizeEquivalenceCandidatesAccumulator>(delegate);
    case EquivalenceKind::exactAudioSize:
        return std::make_shared<AudioContentSizeEquivalenceCandidatesAccumulator>(delegate);
    case EquivalenceKind::symlinkTargetPath:
        return std::make_shared<ExactEquivalenceCandidatesAccumulator<SymlinkTargetPathEquivalenceInfo>>(delegate);
    // The rules returned here may be a temporary with no other owner; it lives until the whole
    // return statement is done, long enough for the settings to be read from it.
    case EquivalenceKind::similarImage:
        return std::make_shared<SimilarImagesEquivalenceCandidatesAccumulator>(
            delegate, environment.finishingReadyGroup,
            SimilarImagesEquivalenceCandidatesAccumulator::settings(*scanRulesOf(environment)));
    // Only the threshold is passed on, not the rules, so rules supplied later have no effect on
    // this accumulator.
    case EquivalenceKind::similarAudio:
        return std::make_shared<MetadataAudioEquivalenceCandidatesAccumulator>(
            delegate, environment.finishingReadyGroup, scanRulesOf(environment)->similarAudioMetadataThreshold());
    // Takes no group, since folder matching does all its work on the provider's queue.
    case EquivalenceKind::directory:
        return std::make_shared<DirectoryEquivalenceCandidatesAccumulator>(delegate);
    }
    // Reached when no case above fits the kind; the caller has to test for null before using the
    // result.
    return nullptr;
}

}  // namespace quorin
