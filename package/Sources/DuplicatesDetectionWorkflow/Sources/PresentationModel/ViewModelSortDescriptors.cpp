#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ViewModelSortDescriptors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>

#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileServices/Sources/Text/UnicodeText.h"

namespace quorin {

namespace {

// The values of the four keys of one view model; only the keys some descriptor names are read.
struct SortKeyValues {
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

SortKeyValues sortKeyValuesOf(const EquivalenceViewModel& viewModel, const NeededSortKeys& needed) {
    SortKeyValues values;
    if (needed[OrderingSortKey::exactSize]) values.numbers[0] = viewModel.exactSize();
    if (needed[OrderingSortKey::name]) {
        if (auto group = viewModel.model()) values.name = group->name();
    }
    if (needed[OrderingSortKey::numberOfDuplicates]) values.numbers[2] = static_cast<std::int64_t>(viewModel.duplicates().size());
    if (needed[OrderingSortKey::numberOfSelectedDuplicates]) {
        values.numbers[3] = static_cast<std::int64_t>(viewModel.selectedDuplicates().size());
    }
    return values;
}

SortKeyValues sortKeyValuesOf(const DuplicateViewModel& viewModel, const NeededSortKeys& needed) {
    SortKeyValues values;
    if (needed[OrderingSortKey::exactSize]) values.numbers[0] = viewModel.exactSize();
    if (needed[OrderingSortKey::name]) {
        if (auto url = viewModel.url()) values.name = utf8(decodeLossily(url->path().filename().native()));
    }
    return values;
}

int compareSortKey(const SortKeyValues& a, const SortKeyValues& b, OrderingSortKey key) {
    if (key == OrderingSortKey::name) return a.name.compare(b.name);
    const auto index = static_cast<std::size_t>(key);
    return a.numbers[index] < b.numbers[index] ? -1 : (a.numbers[index] > b.numbers[index] ? 1 : 0);
}

template <typename Pointer>
std::vector<Pointer> sortedByKeyValues(std::vector<Pointer> viewModels, const OrderingSortDescriptors& descriptors) {
    if (descriptors.empty() || viewModels.size() < 2) return viewModels;
    const NeededSortKeys needed(descriptors);
    std::vector<SortKeyValues> values;
    values.reserve(viewModels.size());
    for (const auto& viewModel : viewModels) values.push_back(sortKeyValuesOf(*viewModel, needed));
    std::vector<std::size_t> order(viewModels.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (const auto& descriptor : descriptors) {
            const int compared = compareSortKey(values[a], values[b], descriptor.key);
            if (compared != 0) return descriptor.ascending ? compared < 0 : compared > 0;
        }
        return false;
    });
    std::vector<Pointer> sorted;
    sorted.reserve(viewModels.size());
    for (auto position : order) sorted.push_back(std::move(viewModels[position]));
    return sorted;
}

}  // namespace

std::vector<EquivalenceViewModelPtr> sortedByDescriptors(std::vector<EquivalenceViewModelPtr> viewModels,
                                                         const OrderingSortDescriptors& descriptors) {
    return sortedByKeyValues(std::move(viewModels), descriptors);
}

std::vector<DuplicateViewModelPtr> sortedByDescriptors(std::vector<DuplicateViewModelPtr> viewModels,
                                                       const OrderingSortDescriptors& descriptors) {
    return sortedByKeyValues(std::move(viewModels), descriptors);
}

std::vector<DuplicateViewModelPtr> inPathOrder(std::vector<DuplicateViewModelPtr> viewModels, const DuplicateOrderPredicate& isPathBefore) {
    std::stable_sort(viewModels.begin(), viewModels.end(),
                     [&](const DuplicateViewModelPtr& a, const DuplicateViewModelPtr& b) { return isPathBefore(*a, *b); });
    return viewModels;
}

}  // namespace quorin
