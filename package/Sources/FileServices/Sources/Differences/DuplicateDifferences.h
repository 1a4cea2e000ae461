#pragma once
// What the differences detection found out about one copy relative to the other copies of its
// group: yes/no facts (flags), the copy's own value of each difference that applies to it
// (factors) and the copy markers in the components of its path (patterns). Held in memory only,
// by one copy at a time; after detection it may be read from several threads, never written.

#include <cstdint>
#include <optional>
#include <vector>

#include "FileServices/Sources/Autoselection/ArrangementFactor.h"
#include "FileServices/Sources/Differences/DuplicateFactor.h"
#include "FileServices/Sources/Differences/DuplicateFactorFetching.h"
#include "FileServices/Sources/Differences/PathComponentPatterns.h"

namespace quorin {

// An option set over a signed 64-bit raw value; the bit values are fixed.
class DuplicateDifferenceFlags {
public:
    enum Member : std::int64_t {
        accessible = 1,                         // the copy's scan location has a URL
        writable = 2,                           // the file was writable when scanned
        nameLooksLikeCopy = 4,                  // reserved: nothing sets it
        hasSuffixMatchingThumbnailPattern = 8,  // the copy's own name carries the thumbnail suffix
        memberOfITunesLibrary = 16,
        memberOfNonDefaultITunesLibrary = 32,
        memberOfPhotosLibrary = 64,
        memberOfNonTestedMediaLibrary = 128,    // its library's version was not tested
        lacksArtistName = 256,                  // an audio file without an artist
        lacksTrackTitle = 512,                  // an audio file without a title
        hasMaximumPlayCount = 1024,             // reserved: nothing sets it
        smartRandom = 2048,                     // the auto-selector's deterministic pick
        randomAmongEqual = 4096,                // the same pick, among equal scores
    };

    constexpr DuplicateDifferenceFlags() = default;
    constexpr explicit DuplicateDifferenceFlags(std::int64_t rawValue) : rawValue_(rawValue) {}
    constexpr DuplicateDifferenceFlags(Member member) : rawValue_(member) {}  // NOLINT(google-explicit-constructor)
    DuplicateDifferenceFlags(std::initializer_list<Member> members) {
        for (auto member : members) rawValue_ |= member;
    }

    constexpr std::int64_t rawValue() const { return rawValue_; }
    constexpr bool isEmpty() const { return rawValue_ == 0; }
    constexpr bool contains(DuplicateDifferenceFlags other) const { return (rawValue_ & other.rawValue_) == other.rawValue_; }
    constexpr bool isDisjoint(DuplicateDifferenceFlags other) const { return (rawValue_ & other.rawValue_) == 0; }
    void insert(DuplicateDifferenceFlags other) { rawValue_ |= other.rawValue_; }
    void remove(DuplicateDifferenceFlags other) { rawValue_ &= ~other.rawValue_; }
    void set(DuplicateDifferenceFlags other, bool on) { on ? insert(other) : remove(other); }

    friend constexpr DuplicateDifferenceFlags operator|(DuplicateDifferenceFlags a, DuplicateDifferenceFlags b) {
        return DuplicateDifferenceFlags(a.rawValue_ | b.rawValue_);
    }
    friend constexpr DuplicateDifferenceFlags operator|(Member a, Member b) {
        return DuplicateDifferenceFlags(a) | DuplicateDifferenceFlags(b);
    }
    friend constexpr DuplicateDifferenceFlags operator&(DuplicateDifferenceFlags a, DuplicateDifferenceFlags b) {
        return DuplicateDifferenceFlags(a.rawValue_ & b.rawValue_);
    }
    friend constexpr DuplicateDifferenceFlags operator^(DuplicateDifferenceFlags a, DuplicateDifferenceFlags b) {
        return DuplicateDifferenceFlags(a.rawValue_ ^ b.rawValue_);
    }
    friend constexpr bool operator==(DuplicateDifferenceFlags a, DuplicateDifferenceFlags b) {
        return a.rawValue_ == b.rawValue_;
    }

private:
    std::int64_t rawValue_ = 0;
};

// Whether a copy can be the one its group keeps. A copy that is not accessible (its scan location
// did not resolve, or its stored node did not decode) cannot be found and checked before a clean
// removes the others, so it never counts as a group's kept copy.
constexpr bool canBeKeptCopy(DuplicateDifferenceFlags flags) { return flags.contains(DuplicateDifferenceFlags::accessible); }

class DuplicateDifferences {
public:
    // Invariant: the factor stored under a difference is of that difference's case (DuplicateFactors
    // stops the program on one of another case).
    DuplicateDifferences(DuplicateDifferenceFlags flags, PathComponentPatterns pathComponentPatterns, DuplicateFactors factors);

    DuplicateDifferenceFlags flags;
    PathComponentPatterns pathComponentPatterns;  // own name first, up towards the root

    const DuplicateFactors& factors() const { return factors_; }
    // The copy's factor for a difference; none when it has no value for it.
    std::optional<DuplicateFactor> factor(EquivalenceDifference difference) const;
    // Stores the factor under its own difference; none removes the entry for `difference`.
    void setFactor(EquivalenceDifference difference, std::optional<DuplicateFactor> factor);

    // Undefined without a factor, or for a difference whose factors carry no arrangement.
    ArrangementFactor arrangementFactor(EquivalenceDifference difference) const;
    // Gives the difference's factor the arrangement; nothing without a factor. Only for the
    // orderable differences.
    void setArrangementFactor(EquivalenceDifference difference, ArrangementFactor arrangement);
    // The hard-link group number the detection gave the copy; none without one.
    std::optional<std::int64_t> hardlinkedGroupID() const;

private:
    DuplicateFactors factors_;
};

}  // namespace quorin
