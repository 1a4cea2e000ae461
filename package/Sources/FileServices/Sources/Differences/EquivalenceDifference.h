#pragma once
// One property in which the copies of a group can differ, 27 in all, with a stable identifier
// (how it is persisted) and three flags:
//   isUserItem   shown to the user among the group's differences (15 of them);
//   isArrangable copies can be ordered by it and their factors carry an arrangement (12);
//   isInternal   used by the engine only (utiType).
// The raw value is the position, 0 to 26. Identifiers compare exactly; "DiskSize", written by
// earlier versions, reads as "Size" everywhere.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorin {

class EquivalenceDifference {
public:
    enum Case : int {
        album,
        appVersion,
        artist,
        audioBitrate,
        camera,
        cloud,
        dateOfAccess,
        dateOfCreation,
        dateOfModification,
        duration,
        extension,
        favorite,
        geoLocation,
        hardLinkedGroup,
        imageISO,
        imageSize,
        loved,
        name,
        path,
        photosUUID,
        playCount,
        playDate,
        rating,
        size,
        title,
        utiType,
        software,
    };
    static constexpr int kCount = 27;

    constexpr EquivalenceDifference(Case value) : value_(value) {}  // NOLINT(google-explicit-constructor)

    // None for any integer outside 0...26.
    static std::optional<EquivalenceDifference> fromRawValue(int rawValue);
    // "DiskSize" reads as "Size"; none for a text that names no difference.
    static std::optional<EquivalenceDifference> fromIdentifier(std::string_view identifier);

    // Every difference, in raw-value order.
    static const std::array<EquivalenceDifference, kCount>& all();
    // Each text resolved as by fromIdentifier; unknown texts are skipped, repeats collapse.
    static std::unordered_set<EquivalenceDifference> differences(const std::vector<std::string>& identifiers);
    // The identifiers of the set, in its iteration order.
    static std::vector<std::string> strings(const std::unordered_set<EquivalenceDifference>& differences);

    constexpr Case value() const { return value_; }
    constexpr int rawValue() const { return static_cast<int>(value_); }
    const std::string& identifier() const;
    bool isUserItem() const;
    bool isArrangable() const;
    bool isInternal() const;

    friend constexpr bool operator==(EquivalenceDifference a, EquivalenceDifference b) { return a.value_ == b.value_; }
    friend constexpr bool operator<(EquivalenceDifference a, EquivalenceDifference b) { return a.value_ < b.value_; }

private:
    Case value_;
};

using EquivalenceDifferenceSet = std::unordered_set<EquivalenceDifference>;

}  // namespace quorin

template <>
struct std::hash<quorin::EquivalenceDifference> {
    std::size_t operator()(quorin::EquivalenceDifference d) const noexcept { return std::hash<int>()(d.rawValue()); }
};
