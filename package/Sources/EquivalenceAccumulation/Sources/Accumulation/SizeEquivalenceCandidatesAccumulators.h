#pragma once
// The size accumulators turn a size collision into digest requests, so that a file is read only
// when another file has the same size: when a group reaches two members both are asked for, in
// order; every later member alone. A group of n members thus causes n requests, none before the
// second member. Their own groups are never handed on and lay no claims.
//
// - SizeEquivalenceCandidatesAccumulator (exactSize): per exact-match node of the member's node, a
//   regular file asks for the member node's `exact` digest, a symbolic link for its link target, a
//   folder for nothing.
// - AudioContentSizeEquivalenceCandidatesAccumulator (exactAudioSize): the member node's
//   `exactAudioContent` digest, whatever its kind.

#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"

namespace quorin {

template <typename Info>
class SizeCollisionAccumulator : public ExactEquivalenceCandidatesAccumulator<Info> {
    using Base = ExactEquivalenceCandidatesAccumulator<Info>;

public:
    using typename Base::DuplicatePtr;
    using typename Base::GroupPtr;
    using Base::Base;

protected:
    void addDuplicate(const DuplicatePtr& duplicate, const GroupPtr& group, bool notifyingDelegate) override {
        Base::addDuplicate(duplicate, group, notifyingDelegate);
        const auto& members = group->duplicates();
        if (members.size() == 2) {
            requestDigests(*members[0]);
            requestDigests(*members[1]);
        } else if (members.size() > 2) {
            requestDigests(*duplicate);
        }
    }

    virtual void requestDigests(const typename Base::Duplicate& member) = 0;
};

class SizeEquivalenceCandidatesAccumulator final : public SizeCollisionAccumulator<SizeEquivalenceInfo> {
public:
    using SizeCollisionAccumulator::SizeCollisionAccumulator;

private:
    void requestDigests(const Duplicate& member) override { requestExactHashes(member); }
    void requestExactHashes(const Duplicate& member);
};

class AudioContentSizeEquivalenceCandidatesAccumulator final : public SizeCollisionAccumulator<AudioSizeEquivalenceInfo> {
public:
    using SizeCollisionAccumulator::SizeCollisionAccumulator;

private:
    void requestDigests(const Duplicate& member) override { requestAudioContentHash(member); }
    void requestAudioContentHash(const Duplicate& member);
};

}  // namespace quorin
