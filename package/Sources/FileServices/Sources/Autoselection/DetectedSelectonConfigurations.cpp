/*
 * Holds a group's decided configurations by value with the current one as an index, and turns them
 * into shared objects when they are written to a stored group. Both setup overloads end in the
 * same path: shared() builds the objects, then the equivalence receives the list and one object
 * out of that list as current. Lookup by strategy goes through placeOfStrategy().
 */
#include "FileServices/Sources/Autoselection/DetectedSelectonConfigurations.h"

#include <cassert>
#include <limits>
#include <utility>

#include "FileModel/Sources/CoreData/QNEquivalence.h"

namespace quorin {

DetectedSelectonConfigurations::DetectedSelectonConfigurations(std::vector<SelectionConfiguration> available, std::size_t current)
    : available_(std::move(available)), current_(static_cast<std::uint8_t>(current)) {
    // The test reads the parameter, not current_, which is already narrowed to a byte: a place of
    // 256 would be stored as 0 and look valid. With an empty list the place is not checked, since
    // every read of current_ is guarded by isEmpty().
    assert(available_.empty() || (current < available_.size() && current <= std::numeric_limits<std::uint8_t>::max()));
    // Kept for as long as the scan's result is: what growing left unused goes back.
    available_.shrink_to_fit();
}

std::optional<std::size_t> placeOfStrategy(std::span<const SelectionConfiguration> available, SelectionStrategy strategy) {
    for (std::size_t place = 0; place < available.size(); ++place) {
        if (available[place].strategy() == strategy) return place;
    }
    return std::nullopt;
}

// The pointer leads into available_, so it lives no longer than this object and its list.
const SelectionConfiguration* DetectedSelectonConfigurations::configuration(SelectionStrategy strategy) const {
    const auto place = placeOfStrategy(available_, strategy);
    return place ? &available_[*place] : nullptr;
}

DetectedSelectonConfigurations::Shared DetectedSelectonConfigurations::shared() const {
    Shared shared;
    shared.available.reserve(available_.size());
    for (const auto& configuration : available_) shared.available.push_back(std::make_shared<const SelectionConfiguration>(configuration));
    // Current is the list's own object, not a second copy, so comparing pointers finds it in the
    // list. Each call makes new objects, so two calls share none.
    if (!isEmpty()) shared.current = shared.available[current_];
    return shared;
}

SelectionConfigurationPtr DetectedSelectonConfigurations::setup(QNEquivalence& equivalence) const {
    return setup(equivalence, std::nullopt, std::nullopt);
}

SelectionConfigurationPtr DetectedSelectonConfigurations::setup(QNEquivalence& equivalence,
                                                                std::optional<objectstore::Bytes> archivedAvailable,
                                                                std::optional<objectstore::Bytes> archivedCurrent) const {
    // Leaving before the setters keeps whatever the group already holds.
    if (isEmpty()) return nullptr;
    auto configurations = shared();
    equivalence.setAvailableSelectionConfigurations(configurations.available, std::move(archivedAvailable));
    equivalence.setCurrentSelectionConfiguration(configurations.current, std::move(archivedCurrent));
    // The explicit move is needed because a member of a local is not moved implicitly on return.
    return std::move(configurations.current);
}

}  // namespace quorin
