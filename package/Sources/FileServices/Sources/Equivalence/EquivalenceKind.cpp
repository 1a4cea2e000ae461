/*
 * Keeps the texts and flags of each kind in one static table whose row index is the enum's integer
 * value. The accessors return a field of their kind's row, and the two parsers walk allValues()
 * and compare through those accessors. Rows must therefore stay in the enum's order: a moved row
 * still compiles but gives kinds the texts and flags of others.
 */
#include "FileServices/Sources/Equivalence/EquivalenceKind.h"

namespace quorin {

namespace {

struct KindRow {
    std::string rawValue;
    std::string oldType;
    bool isSimilar;
    bool shouldPublicateCandidates;
    bool duplicatesHaveAccumulatableSize;
    bool allowsReplacementWithHardLinks;
};

// A function-local static is filled on first use, so a lookup during another file's static
// initialisation finds it ready.
const std::array<KindRow, 10>& kindRows() {
    static const std::array<KindRow, 10> table{{
        {"exactHash", "exact hash", false, true, true, true},
        {"exactAudioHash", "exact audio hash", false, true, true, true},
        {"exactApp", "application-exact", false, true, true, false},
        {"similarImage", "perceptual-image", true, true, false, false},
        {"similarAudio", "audio-metadata", true, true, false, false},
        {"similarApp", "application-similar", true, true, false, false},
        {"exactSize", "size", false, false, false, false},
        {"exactAudioSize", "audio content size", false, false, false, false},
        {"symlinkTargetPath", "symlink target path", false, false, false, false},
        {"directory", "directory", false, true, false, false},
    }};
    return table;
}

// There is no bounds check: similarImage has the value 3 and reads the fourth row, but a kind
// added to the enum alone would index past the array.
const KindRow& row(EquivalenceKind kind) { return kindRows()[static_cast<std::size_t>(kind.value())]; }

}  // namespace

// A kind added to the enum and the table but not here would answer its accessors, yet neither
// parser could find it.
const std::array<EquivalenceKind, 10>& EquivalenceKind::allValues() {
    static const std::array<EquivalenceKind, 10> all{exactHash,    exactAudioHash, exactApp,          similarImage,
                                                     similarAudio, similarApp,     exactSize,         exactAudioSize,
                                                     symlinkTargetPath, directory};
    return all;
}

std::optional<EquivalenceKind> EquivalenceKind::fromRawValue(std::string_view rawValue) {
    for (auto kind : allValues()) {
        if (kind.rawValue() == rawValue) return kind;
    }
    return std::nullopt;
}

// The two vocabularies are not interchangeable: "size" gives exactSize here but is no raw value;
// only "directory" is the same in both.
std::optional<EquivalenceKind> EquivalenceKind::fromOldType(std::string_view oldType) {
    for (auto kind : allValues()) {
        if (kind.oldType() == oldType) return kind;
    }
    return std::nullopt;
}

// The reference points into the static table, so it outlives the kind it was asked of.
const std::string& EquivalenceKind::rawValue() const { return row(*this).rawValue; }
const std::string& EquivalenceKind::oldType() const { return row(*this).oldType; }
bool EquivalenceKind::isSimilar() const { return row(*this).isSimilar; }
bool EquivalenceKind::shouldPublicateCandidates() const { return row(*this).shouldPublicateCandidates; }
bool EquivalenceKind::duplicatesHaveAccumulatableSize() const { return row(*this).duplicatesHaveAccumulatableSize; }
bool EquivalenceKind::allowsReplacementWithHardLinks() const { return row(*this).allowsReplacementWithHardLinks; }

}  // namespace quorin
