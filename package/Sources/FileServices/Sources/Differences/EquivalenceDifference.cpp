/*
 * Gives each difference its identifier and flags from one table whose row number is the raw value,
 * and converts between raw values, identifiers and sets. Identifier and flag queries index that
 * table directly, while lookup by identifier goes through a map built from the same rows, so the
 * two directions agree. The tables are function-local statics built on first use, so they are
 * ready even when another static initialiser asks for them.
 */
#include "FileServices/Sources/Differences/EquivalenceDifference.h"

#include <map>
#include <utility>

namespace quorin {

namespace {

struct DifferenceRow {
    std::string identifier;
    bool isUserItem;
    bool isArrangable;
    bool isInternal;
};

// Row order must follow enum Case: Album is row 0, Software row 26. A surplus row fails to
// compile, but a missing one shifts the rows after it and leaves the last with an empty identifier
// and false flags.
const std::array<DifferenceRow, EquivalenceDifference::kCount>& rows() {
    static const std::array<DifferenceRow, EquivalenceDifference::kCount> table{{
        {"Album", true, false, false},
        {"AppVersion", true, true, false},
        {"Artist", true, false, false},
        {"AudioBitrate", true, true, false},
        {"Camera", false, false, false},
        {"Cloud", false, false, false},
        {"DateOfAccess", false, true, false},
        {"DateOfCreation", false, true, false},
        {"DateOfModification", true, true, false},
        {"Duration", false, true, false},
        {"Extension", true, false, false},
        {"Favorite", true, false, false},
        {"GeoLocation", false, false, false},
        {"HardLinkedGroup", false, false, false},
        {"ImageISO", false, true, false},
        {"ImageSize", true, true, false},
        {"Loved", true, false, false},
        {"Name", true, false, false},
        {"Path", true, false, false},
        {"PhotosUUID", false, false, false},
        {"PlayCount", true, true, false},
        {"PlayDate", true, true, false},
        {"Rating", true, true, false},
        {"Size", true, true, false},
        {"Title", false, false, false},
        {"UTIType", false, false, true},
        {"Software", false, false, false},
    }};
    return table;
}

const DifferenceRow& row(EquivalenceDifference d) { return rows()[static_cast<std::size_t>(d.rawValue())]; }

// Built once, on first use; static initialisation is thread-safe.
const std::map<std::string, EquivalenceDifference, std::less<>>& differencesByIdentifier() {
    // std::less<> lets find() take a string_view without building a std::string. emplace keeps the
    // first entry for a key, so identifiers must be unique or the later difference could not be
    // read back.
    static const std::map<std::string, EquivalenceDifference, std::less<>> table = [] {
        std::map<std::string, EquivalenceDifference, std::less<>> result;
        for (auto difference : EquivalenceDifference::all()) result.emplace(difference.identifier(), difference);
        return result;
    }();
    return table;
}

constexpr std::string_view kLegacySizeIdentifier = "DiskSize";

template <std::size_t... I>
constexpr std::array<EquivalenceDifference, EquivalenceDifference::kCount> allInOrder(std::index_sequence<I...>) {
    return {EquivalenceDifference(static_cast<EquivalenceDifference::Case>(I))...};
}

}  // namespace

std::optional<EquivalenceDifference> EquivalenceDifference::fromRawValue(int rawValue) {
    // row() indexes without a bounds check, so integers are checked before the cast: 26 gives
    // software, while 27 and -1 give none.
    if (rawValue < 0 || rawValue >= kCount) return std::nullopt;
    return EquivalenceDifference(static_cast<Case>(rawValue));
}

std::optional<EquivalenceDifference> EquivalenceDifference::fromIdentifier(std::string_view identifier) {
    // The table has no DiskSize row, so this name is matched before the lookup. The mapping is
    // one-way: "DiskSize" and "Size" together become a set holding just raw value 23, which
    // strings() writes as "Size".
    if (identifier == kLegacySizeIdentifier) return EquivalenceDifference(size);
    const auto& table = differencesByIdentifier();
    auto found = table.find(identifier);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

const std::array<EquivalenceDifference, EquivalenceDifference::kCount>& EquivalenceDifference::all() {
    static const auto values = allInOrder(std::make_index_sequence<kCount>());
    return values;
}

EquivalenceDifferenceSet EquivalenceDifference::differences(const std::vector<std::string>& identifiers) {
    EquivalenceDifferenceSet result;
    for (const auto& identifier : identifiers) {
        if (auto difference = fromIdentifier(identifier)) result.insert(*difference);
    }
    return result;
}

std::vector<std::string> EquivalenceDifference::strings(const EquivalenceDifferenceSet& differences) {
    std::vector<std::string> result;
    result.reserve(differences.size());
    for (auto difference : differences) result.push_back(difference.identifier());
    return result;
}

const std::string& EquivalenceDifference::identifier() const { return row(*this).identifier; }
bool EquivalenceDifference::isUserItem() const { return row(*this).isUserItem; }
bool EquivalenceDifference::isArrangable() const { return row(*this).isArrangable; }
bool EquivalenceDifference::isInternal() const { return row(*this).isInternal; }

}  // namespace quorin
