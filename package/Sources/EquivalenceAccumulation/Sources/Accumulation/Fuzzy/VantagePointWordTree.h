#pragma once
// The words of perceptual hashes in a vantage-point tree under the Hamming distance, from which
// entries are taken out as a search reaches them: a breadth-first search over "some word of one
// entry within the radius of some word of the other" finds each connected component while
// looking only at entries no search has reached yet.
//
// Each inner node is a word (the vantage) over a range of the words: the nearer half lies in its
// inner subtree with the greatest distance from the vantage recorded, the farther half in its
// outer subtree with the least distance recorded; a range of a few words is a leaf, scanned
// whole. By the triangle inequality a subtree is entered only when a query word could lie within
// the radius of one of its words, and a subtree whose words are all taken is never entered again.
// Large radii, where nearly every word is reached, empty the tree in a few searches; small ones
// prune most subtrees.
//
// Cost: building O(words log words) distances; a search visits at most the words still present
// (far fewer where the distances prune); taking an entry out costs O(log words) per word.
// Memory: about 23 bytes per word (16 more while building) and 5 per entry.

#include <cstdint>
#include <span>
#include <vector>

namespace quorin {

struct WordOfEntry {
    std::uint64_t word;
    std::uint32_t entry;
};

class VantagePointWordTree {
public:
    // Entries are numbered below `entryCount`; an entry may have several words, and one word may
    // belong to several entries.
    VantagePointWordTree(std::vector<WordOfEntry> words, std::size_t entryCount);

    bool isTaken(std::uint32_t entry) const { return entryTaken_[entry] != 0; }
    // Takes all words of the entry out.
    void take(std::uint32_t entry);

    // Takes out every entry with a word within `radius` of one of `queryWords`, appending each to
    // `reached`.
    void takeEntriesWithin(std::span<const std::uint64_t> queryWords, unsigned radius, std::vector<std::uint32_t>& reached);

    struct Range {
        std::uint32_t begin;
        std::uint32_t end;
    };

private:
    friend class VantagePointSearch;

    void takePlace(std::uint32_t place);

    std::vector<std::uint64_t> words_;
    std::vector<std::uint32_t> entryOfPlace_;
    std::vector<std::uint8_t> placeTaken_;
    // Per node (at its range's first place): the words of its subtree not taken yet, and for an
    // inner node the distance bounds of its two subtrees.
    std::vector<std::uint32_t> presentInSubtree_;
    std::vector<std::uint8_t> innerFarthest_;
    std::vector<std::uint8_t> outerNearest_;
    std::vector<std::uint8_t> entryTaken_;
    // The places of each entry's words: placesOfEntry_[placeOffsets_[e] .. placeOffsets_[e + 1]).
    std::vector<std::uint32_t> placeOffsets_;
    std::vector<std::uint32_t> placesOfEntry_;
    std::vector<Range> pending_;
    bool hasPopCountInstruction_;
};

}  // namespace quorin
