#pragma once
// Which accumulator serves which kind. Every accumulator is made with the provider as its delegate
// and may keep the provider's finishing-ready group for work it moves to queues of its own.
//
//   exactHash, exactAudioHash, symlinkTargetPath   ExactEquivalenceCandidatesAccumulator
//   exactApp, similarApp                           ApplicationsEquivalenceCandidatesAccumulator
//   exactSize                                      SizeEquivalenceCandidatesAccumulator
//   exactAudioSize                                 AudioContentSizeEquivalenceCandidatesAccumulator
//   similarImage                                   SimilarImagesEquivalenceCandidatesAccumulator
//   similarAudio                                   MetadataAudioEquivalenceCandidatesAccumulator
//   directory                                      DirectoryEquivalenceCandidatesAccumulator
//
// Thresholds are read from the scan rules here, once.

#include <functional>
#include <memory>

#include "EquivalenceAccumulation/Sources/Accumulation/EquivalenceCandidatesAccumulator.h"
#include "FileModel/Sources/Preferences/ExtendedScanRules.h"
#include "platform/dispatch/DispatchGroup.h"

namespace quorin {

struct EquivalenceCandidatesAccumulatorEnvironment {
    std::shared_ptr<const ExtendedScanRules> scanRules;
    std::weak_ptr<EquivalenceCandidatesAccumulatorDelegate> delegate;
    dispatch::DispatchGroup finishingReadyGroup;
};

// Null for a kind no accumulator serves.
EquivalenceCandidatesAccumulatorBridgePtr makeEquivalenceCandidatesAccumulator(
    EquivalenceKind kind, const EquivalenceCandidatesAccumulatorEnvironment& environment);

// How a provider makes its accumulators: makeEquivalenceCandidatesAccumulator unless told otherwise.
using EquivalenceCandidatesAccumulatorMaker = std::function<EquivalenceCandidatesAccumulatorBridgePtr(
    EquivalenceKind, const EquivalenceCandidatesAccumulatorEnvironment&)>;

}  // namespace quorin
