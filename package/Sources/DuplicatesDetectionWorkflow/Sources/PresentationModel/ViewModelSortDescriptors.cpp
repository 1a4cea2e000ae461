/*
 * Sorts the view models of groups and of copies by a list of descriptors. Both entry points hand
 * their list and a key reader to one template, which reads the needed keys of each view model up
 * front and then sorts positions or key-position pairs, not the view models. The pointers are
 * moved into their new order once, at the end. A list of fewer than two entries, or a call without
 * descriptors, comes back with no key read.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ViewModelSortDescriptors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Text/UnicodeText.h"

namespace quorin {

namespace {

// The values of the four keys of one view model; only the keys some descriptor names are read.
struct SortKeyValues {
    // Indexed by the numeric value of OrderingSortKey: exactSize must stay 0, numberOfDuplicates 2
    // and numberOfSelectedDuplicates 3, since the readers write these slots by literal and the
    // comparisons find them by casting the key. A slot that was not read stays 0.
    std::array<std::int64_t, 4> numbers{};
    std::string name;
};

struct NeededSortKeys {
    explicit NeededSortKeys(const OrderingSortDescriptors& descriptors) {
        for (const auto& descriptor : descriptors) needed[static_cast<std::size_t>(descriptor.key)] = true;
    }
    bool operator[](OrderingSortKey key) const { return needed[static_cast<std::size_t>(key)]; }
    std::array<bool, 4> needed{};
};

SortKeyValues sortKeyValuesOf(const EquivalenceViewModel& viewModel, const NeededSortKeys& needed, const std::optional<std::int64_t>& knownExactSize) {
    SortKeyValues values;
    if (needed[OrderingSortKey::exactSize]) values.numbers[0] = knownExactSize ? *knownExactSize : viewModel.exactSize();
    if (needed[OrderingSortKey::name]) {
        // Where model() gives null the name stays empty, which sorts before every other name when
        // ascending.
        if (auto group = viewModel.model()) values.name = group->name();
    }
    if (needed[OrderingSortKey::numberOfDuplicates]) values.numbers[2] = static_cast<std::int64_t>(viewModel.duplicates().size());
    if (needed[OrderingSortKey::numberOfSelectedDuplicates]) {
        values.numbers[3] = static_cast<std::int64_t>(viewModel.selectedDuplicates().size());
    }
    return values;
}

// The counts stay 0 even when a descriptor names them, so such a descriptor finds all copies the
// same and leaves the decision to the next one.
SortKeyValues sortKeyValuesOf(const DuplicateViewModel& viewModel, const NeededSortKeys& needed) {
    SortKeyValues values;
    if (needed[OrderingSortKey::exactSize]) values.numbers[0] = viewModel.exactSize();
    if (needed[OrderingSortKey::name]) {
        if (auto url = viewModel.url()) values.name = utf8(decodeLossily(url->path().filename().native()));
    }
    return values;
}

int compareSortKey(const SortKeyValues& a, const SortKeyValues& b, OrderingSortKey key) {
    // std::string compares bytes as unsigned values, and UTF-8 bytes sort like the scalar values
    // they encode: "Z" (5A) comes before "a" (61), and "a" before "é" (C3 A9).
    if (key == OrderingSortKey::name) return a.name.compare(b.name);
    const auto index = static_cast<std::size_t>(key);
    // Compared rather than subtracted, as the difference of two 64-bit numbers may not fit the int
    // returned.
    return a.numbers[index] < b.numbers[index] ? -1 : (a.numbers[index] > b.numbers[index] ? 1 : 0);
}

// `viewModels` stably sorted by `isBefore` over the positions of their keys in `keys`.
template <typename Pointer, typename Key, typename IsBefore>
std::vector<Pointer> sortedByKeys(std::vector<Pointer> viewModels, const std::vector<Key>& keys, IsBefore&& isBefore) {
    std::vector<std::size_t> order(viewModels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return isBefore(keys[a], keys[b]); });
    std::vector<Pointer> sorted;
    sorted.reserve(viewModels.size());
    for (auto position : order) sorted.push_back(std::move(viewModels[position]));
    return sorted;
}

// The order of one numeric descriptor (every ordering criterion but by name has only that): each
// key paired with its position and stably sorted, which moves 16-byte pairs and compares two
// numbers instead of running the general comparison over every descriptor.
template <typename Pointer, typename ValuesOf>
std::vector<Pointer> sortedByOneNumber(std::vector<Pointer> viewModels, const OrderingSortDescriptor& descriptor, const NeededSortKeys& needed,
                                       ValuesOf&& valuesOf) {
    const auto index = static_cast<std::size_t>(descriptor.key);
    std::vector<std::pair<std::int64_t, std::size_t>> keyed;
    keyed.reserve(viewModels.size());
    for (std::size_t position = 0; position < viewModels.size(); ++position) {
        keyed.emplace_back(valuesOf(*viewModels[position], position, needed).numbers[index], position);
    }
    if (descriptor.ascending) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    } else {
        // Descending has its own comparison because reversing an ascending result would also
        // reverse equal keys. Sizes 30, 10, 30 give the positions 0, 2, 1 here, and 1, 0, 2 when
        // ascending.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    }
    std::vector<Pointer> sorted;
    sorted.reserve(viewModels.size());
    for (const auto& [key, position] : keyed) sorted.push_back(std::move(viewModels[position]));
    return sorted;
}

// `valuesOf(viewModel, position, needed)` reads the keys of the view model at `position`.
template <typename Pointer, typename ValuesOf>
std::vector<Pointer> sortedByKeyValues(std::vector<Pointer> viewModels, const OrderingSortDescriptors& descriptors, ValuesOf&& valuesOf) {
    if (descriptors.empty() || viewModels.size() < 2) return viewModels;
    const NeededSortKeys needed(descriptors);
    // The name has no slot in the numbers, so even a lone name descriptor must take the general
    // path below.
    if (descriptors.size() == 1 && descriptors.front().key != OrderingSortKey::name) {
        return sortedByOneNumber(std::move(viewModels), descriptors.front(), needed, valuesOf);
    }
    std::vector<SortKeyValues> values;
    values.reserve(viewModels.size());
    for (std::size_t position = 0; position < viewModels.size(); ++position) values.push_back(valuesOf(*viewModels[position], position, needed));
    return sortedByKeys(std::move(viewModels), values, [&](const SortKeyValues& a, const SortKeyValues& b) {
        for (const auto& descriptor : descriptors) {
            const int compared = compareSortKey(a, b, descriptor.key);
            if (compared != 0) return descriptor.ascending ? compared < 0 : compared > 0;
        }
        // View models equal under all descriptors must give false both ways round:
        // std::stable_sort needs a strict order, and this is what leaves them in input order.
        return false;
    });
}

}  // namespace

std::vector<EquivalenceViewModelPtr> sortedByDescriptors(std::vector<EquivalenceViewModelPtr> viewModels,
                                                         const OrderingSortDescriptors& descriptors,
                                                         const std::vector<std::optional<std::int64_t>>& knownExactSizes) {
    return sortedByKeyValues(std::move(viewModels), descriptors,
                             [&](const EquivalenceViewModel& viewModel, std::size_t position, const NeededSortKeys& needed) {
                                 static const std::optional<std::int64_t> unknown;
                                 // The position is the place in the input, since keys are read
                                 // before anything is reordered, so it matches knownExactSizes.
                                 // That list may be shorter or empty: view models past its end get
                                 // no known size and read their own.
                                 return sortKeyValuesOf(viewModel, needed, position < knownExactSizes.size() ? knownExactSizes[position] : unknown);
                             });
}

std::vector<DuplicateViewModelPtr> sortedByDescriptors(std::vector<DuplicateViewModelPtr> viewModels,
                                                       const OrderingSortDescriptors& descriptors) {
    return sortedByKeyValues(std::move(viewModels), descriptors, [](const DuplicateViewModel& viewModel, std::size_t, const NeededSortKeys& needed) {
        return sortKeyValuesOf(viewModel, needed);
    });
}

}  // namespace quorin
