#pragma once
// Similar images, grouped in time and memory near linear in the number of images.
//
// The groups are those of single-linkage over the pairs whose set-of-words distance is at most the
// raw threshold, after the images already claimed by an exact or folder group are taken out: every
// connected component of two or more images. A component of at least
// `limitOfCandidatesForPreciseMatch` images is refined: its images are cut by aspect proportion
// (gaps greater than `preciseProprtionMatchThreshold`), and within each proportion cluster linked
// again under `preciseMatchThreshold`; the components of two or more images of that second linking
// are the groups, and images without a partner are in none.
//
// Images with the same set of hash words form one class (a clique), and links between classes are
// found by an exact Hamming index, then joined into disjoint sets; no link is stored. A class
// whose images are all claimed is dropped; one with any unclaimed image stands for its unclaimed
// images. The refinement uses classes and the index again inside each proportion cluster.
//
// Cost: adding is amortised O(1) and keeps one class index per image and one word block per
// class; finishing is O(images) plus the index's search over the classes (see
// HammingNeighbourJoin.h) plus O(n log n) sorting by proportion in refined components.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/MembersBySet.h"
#include "EquivalenceAccumulation/Sources/Accumulation/Fuzzy/PerceptualHashClasses.h"

namespace quorin {

struct SimilarImagesSettings {
    std::uint8_t threshold = 3;
    bool isPreciseMatchEnabled = true;
    std::int64_t limitOfCandidatesForPreciseMatch = 5;
    std::uint8_t preciseMatchThreshold = 1;
    double preciseProprtionMatchThreshold = 0.1;
};

// min(height / width, width / height) in double precision: the same for a picture and its copy
// turned by a quarter turn. Not finite when both sides are 0.
double aspectProportion(std::int64_t width, std::int64_t height);

class SimilarImagesGrouping {
public:
    using IsClaimed = std::function<bool(std::size_t member)>;
    // The aspect proportion of a member, or nothing when its image facts cannot be had. Asked only
    // for the members of refined components.
    using ProportionOf = std::function<std::optional<double>(std::size_t member)>;

    explicit SimilarImagesGrouping(const SimilarImagesSettings& settings) : settings_(settings) {}

    const SimilarImagesSettings& settings() const { return settings_; }

    // Adds the next member (members are numbered from 0 in the order of the adds).
    std::size_t add(const PerceptualHashWords& hashes);
    std::size_t size() const { return classOfMember_.size(); }

    // The groups of the members added so far, each ascending; empties the grouping. A member
    // whose proportion is not finite is left out of refinement like one without image facts.
    MemberGroups finish(const IsClaimed& isClaimed, const ProportionOf& proportionOf);

private:
    SimilarImagesSettings settings_;
    PerceptualHashClasses classes_;
    std::vector<std::uint32_t> classOfMember_;
};

}  // namespace quorin
