#pragma once
// ApplicationsEquivalenceCandidatesAccumulator<Info>: equal applications (exactApp: bundle
// identifier, version and size) and similar applications (similarApp: bundle identifier). When the
// kind's copies have sizes worth adding up (exactApp), publishing adds each published bundle's
// disk size to its parent folder's child accumulator, so duplicate-folder matching sees it.

#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceCandidatesAccumulator.h"
#include "EquivalenceAccumulation/Sources/Accumulation/ExactEquivalenceInfos.h"
#include "FileServices/Sources/Matching/MatchingDirectoryNode.h"

namespace quorin {

template <typename Info>
class ApplicationsEquivalenceCandidatesAccumulator final : public ExactEquivalenceCandidatesAccumulator<Info> {
    using Base = ExactEquivalenceCandidatesAccumulator<Info>;

public:
    using Base::Base;

protected:
    std::vector<typename Base::GroupPtr> publishableCandidates() const override {
        auto copies = Base::publishableCandidates();
        if (!EquivalenceKind(Info::staticKind).duplicatesHaveAccumulatableSize()) return copies;
        for (const auto& copy : copies) {
            for (const auto& member : copy->duplicates()) {
                const auto& node = member->node();
                if (const auto& parent = node->parentNode()) {
                    parent->insert(std::nullopt, node->attributes().diskSize(), node->attributes().exactSize());
                }
            }
        }
        return copies;
    }
};

}  // namespace quorin
