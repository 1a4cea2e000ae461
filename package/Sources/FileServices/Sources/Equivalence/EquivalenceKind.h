#pragma once
// How the members of one group match: ten kinds, persisted by case name (the raw value), with the
// type names of the equivalences' JSON form (`oldType`) and four behavioural flags.
//
//   kind               oldType                 similar publicate accumulatable hard links
//   exactHash          "exact hash"               -       yes        yes          yes
//   exactAudioHash     "exact audio hash"         -       yes        yes          yes
//   exactApp           "application-exact"        -       yes        yes           -
//   similarImage       "perceptual-image"        yes      yes         -            -
//   similarAudio       "audio-metadata"          yes      yes         -            -
//   similarApp         "application-similar"     yes      yes         -            -
//   exactSize          "size"                     -        -          -            -
//   exactAudioSize     "audio content size"       -        -          -            -
//   symlinkTargetPath  "symlink target path"      -        -          -            -
//   directory          "directory"                -       yes         -            -

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorin {

class EquivalenceKind {
public:
    enum Case : int {
        exactHash,
        exactAudioHash,
        exactApp,
        similarImage,
        similarAudio,
        similarApp,
        exactSize,
        exactAudioSize,
        symlinkTargetPath,
        directory,
    };

    constexpr EquivalenceKind(Case value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    // Exact, case-sensitive match against the ten raw values; none for any other text.
    static std::optional<EquivalenceKind> fromRawValue(std::string_view rawValue);
    // The first kind in table order whose oldType is the text; none when no kind has it.
    static std::optional<EquivalenceKind> fromOldType(std::string_view oldType);
    // The ten kinds in table order.
    static const std::array<EquivalenceKind, 10>& allValues();

    constexpr Case value() const { return value_; }
    const std::string& rawValue() const;
    const std::string& oldType() const;

    bool isSimilar() const;
    // Whether the matching engine and the monitor may hand a candidate group of this kind on.
    bool shouldPublicateCandidates() const;
    // Whether the sizes of a group's copies may be added up in size totals.
    bool duplicatesHaveAccumulatableSize() const;
    // Whether cleaning may replace copies of such a group by hard links to the kept copy.
    bool allowsReplacementWithHardLinks() const;

    friend constexpr bool operator==(EquivalenceKind a, EquivalenceKind b) { return a.value_ == b.value_; }

private:
    Case value_;
};

}  // namespace quorin

template <>
struct std::hash<quorin::EquivalenceKind> {
    std::size_t operator()(quorin::EquivalenceKind kind) const noexcept { return std::hash<std::string>()(kind.rawValue()); }
};
