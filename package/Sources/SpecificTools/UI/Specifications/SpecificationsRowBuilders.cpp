/*
 * Finds the builder of a line by its dynamic type and falls back to the line's own builder
 * interface.
 */
#include "SpecificTools/UI/Specifications/SpecificationsRowBuilders.h"

namespace quorin {

void SpecificationsRowBuilders::add(std::type_index kind, Builder build) { builders_[kind] = std::move(build); }

bool SpecificationsRowBuilders::builds(const SpecificationsItem& item) const {
    return builders_.count(typeid(item)) || dynamic_cast<const SpecificationsViewItemSectionBuilder*>(&item);
}

SpecificationsRowBuilders::SectionPtr SpecificationsRowBuilders::build(const SpecificationsItem& item) const {
    // The type must match exactly, so a subclass does not use its base's builder. A registered
    // builder that returns null ends the search.
    if (auto found = builders_.find(typeid(item)); found != builders_.end()) return found->second(item);
    if (const auto* own = dynamic_cast<const SpecificationsViewItemSectionBuilder*>(&item)) return own->buildSection();
    return nullptr;
}

}  // namespace quorin
