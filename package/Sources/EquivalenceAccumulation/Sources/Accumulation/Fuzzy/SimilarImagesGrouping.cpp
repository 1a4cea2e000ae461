/*
 * Groups images in two stages that share one method: number the distinct hash classes, join close
 * ones into disjoint sets, then bucket the members by set. The first stage runs over the classes
 * with an unclaimed member under the raw threshold. Components that are large enough then go
 * through the second stage, which cuts them by aspect proportion and joins again under the precise
 * threshold. The hash words stay in the class table throughout, and both stages reach them through
 * each member's class number.
 */
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/SimilarImagesGrouping.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/DisjointSets.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/HammingNeighbourJoin.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/LinearCluster.h"

namespace quorin {

namespace {

// Marks a class that has no index yet in either of the two class-to-index tables.
constexpr auto kNoClass = std::numeric_limits<std::uint32_t>::max();

struct ProportionNode {
    std::size_t member;
    double criterion;
};

// The members of one finishing, their classes and what refinement needs.
class Finishing {
public:
    // The table is sized from the member classes_, not from the moved-from parameter, so classes_
    // must stay declared before localOfClass_. The settings are held by reference and must outlive
    // this object.
    Finishing(const SimilarImagesSettings& settings, PerceptualHashClasses classes, std::vector<std::uint32_t> classOfMember)
        : settings_(settings), classes_(std::move(classes)), classOfMember_(std::move(classOfMember)),
          localOfClass_(classes_.size(), kNoClass) {}

    MemberGroups groups(const SimilarImagesGrouping::IsClaimed& isClaimed, const SimilarImagesGrouping::ProportionOf& proportionOf) {
        const auto memberCount = classOfMember_.size();
        std::vector<bool> claimed(memberCount);
        for (std::size_t member = 0; member < memberCount; ++member) claimed[member] = isClaimed(member);

        // A class stays when any of its members is unclaimed.
        std::vector<std::uint32_t> liveIndexOfClass(classes_.size(), kNoClass);
        std::vector<PerceptualHashWords> liveWords;
        for (std::size_t member = 0; member < memberCount; ++member) {
            const auto classId = classOfMember_[member];
            // The first unclaimed member brings its class in. With classes 0, 1, 0 and member 0
            // claimed, class 1 gets live index 0 and class 0 gets live index 1.
            if (claimed[member] || liveIndexOfClass[classId] != kNoClass) continue;
            liveIndexOfClass[classId] = static_cast<std::uint32_t>(liveWords.size());
            liveWords.push_back(classes_.words(classId));
        }
        DisjointSets sets(liveWords.size());
        joinHammingNeighbours(liveWords, settings_.threshold, sets);
        liveWords = {};

        const auto components = groupMembersBySet(memberCount, sets.size(), [&](std::size_t member) -> std::optional<std::uint32_t> {
            // This test must come first: a class whose members are all claimed has no live index,
            // and kNoClass is not a valid set.
            if (claimed[member]) return std::nullopt;
            return sets.find(liveIndexOfClass[classOfMember_[member]]);
        });

        MemberGroups result;
        for (const auto& component : components) {
            // With a limit of 5, four images are published as they are and five are refined. The
            // size is cast to signed so that a negative limit refines every component instead of
            // comparing as a huge number.
            if (!settings_.isPreciseMatchEnabled ||
                static_cast<std::int64_t>(component.size()) < settings_.limitOfCandidatesForPreciseMatch) {
                result.push_back(component);
                continue;
            }
            refine(component, proportionOf, result);
        }
        return result;
    }

private:
    void refine(const std::vector<std::size_t>& component, const SimilarImagesGrouping::ProportionOf& proportionOf,
                MemberGroups& result) {
        std::vector<ProportionNode> nodes;
        nodes.reserve(component.size());
        for (const auto member : component) {
            const auto proportion = proportionOf(member);
            // An image of 0 by 0 gives NaN, which has no place in an ordering by proportion, so it
            // is dropped before clustering.
            if (proportion && std::isfinite(*proportion)) nodes.push_back({member, *proportion});
        }
        const LinearCluster<ProportionNode> all(std::move(nodes));
        // With a gap limit of 0.1, proportions 0.50, 0.55 and 0.75 split into a pair and a single,
        // and the single is skipped.
        for (const auto& cluster : all.buildClusters(settings_.preciseProprtionMatchThreshold)) {
            if (cluster.nodes().size() < 2) continue;
            std::vector<std::size_t> members;
            members.reserve(cluster.nodes().size());
            for (const auto& node : cluster.nodes()) members.push_back(node.member);
            preciseGroups(members, result);
        }
    }

    // The components of two or more members under the precise threshold.
    void preciseGroups(const std::vector<std::size_t>& members, MemberGroups& result) {
        std::vector<PerceptualHashWords> words;
        for (const auto member : members) {
            const auto classId = classOfMember_[member];
            if (localOfClass_[classId] != kNoClass) continue;
            localOfClass_[classId] = static_cast<std::uint32_t>(words.size());
            words.push_back(classes_.words(classId));
        }
        DisjointSets sets(words.size());
        joinHammingNeighbours(words, settings_.preciseMatchThreshold, sets);
        auto groups = groupMembersBySet(members.size(), sets.size(), [&](std::size_t index) -> std::optional<std::uint32_t> {
            return sets.find(localOfClass_[classOfMember_[members[index]]]);
        });
        for (auto& group : groups) {
            // The buckets hold positions in `members`, which follow the cluster's node order, so
            // they are mapped back and sorted: for members 7, 2, 5 the bucket {0, 2} becomes {5,
            // 7}.
            for (auto& index : group) index = members[index];
            std::sort(group.begin(), group.end());
            result.push_back(std::move(group));
        }
        // Has to follow the bucketing, which reads these entries. Clearing just the classes
        // touched makes the table ready for the next cluster without a pass over all classes.
        for (const auto member : members) localOfClass_[classOfMember_[member]] = kNoClass;
    }

    const SimilarImagesSettings& settings_;
    PerceptualHashClasses classes_;
    std::vector<std::uint32_t> classOfMember_;
    // Scratch: a class's index among the classes of the proportion cluster being matched.
    std::vector<std::uint32_t> localOfClass_;
};

}  // namespace

// 4000 by 3000 and 3000 by 4000 both give 0.75. With one side 0 the result is 0, which is finite
// and so takes part in clustering.
double aspectProportion(std::int64_t width, std::int64_t height) {
    const auto w = static_cast<double>(width);
    const auto h = static_cast<double>(height);
    return std::min(h / w, w / h);
}

std::size_t SimilarImagesGrouping::add(const PerceptualHashWords& hashes) {
    classOfMember_.push_back(classes_.add(hashes));
    return classOfMember_.size() - 1;
}

MemberGroups SimilarImagesGrouping::finish(const IsClaimed& isClaimed, const ProportionOf& proportionOf) {
    // The exchanges leave both containers empty, so the next add starts again at member 0 and
    // class 0.
    Finishing finishing(settings_, std::exchange(classes_, {}), std::exchange(classOfMember_, {}));
    return finishing.groups(isClaimed, proportionOf);
}

}  // namespace quorin
