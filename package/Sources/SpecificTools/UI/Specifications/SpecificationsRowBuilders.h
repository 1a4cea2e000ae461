#pragma once
// SpecificationsRowBuilders: which row a facts panel shows for a line, by the line's kind. The
// lines are toolkit-free data and build no widgets; the window that shows them registers one
// builder per kind and hands the registry to its panels, so two windows never share builders by
// accident. A line whose kind has no builder gets its own row when it adopts
// SpecificationsViewItemSectionBuilder, and no row otherwise.

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>

#include "SpecificTools/Sources/Specifications/SpecificationsItem.h"
#include "SpecificTools/UI/Specifications/SpecificationsItemSection.h"

namespace quorin {

class SpecificationsRowBuilders {
public:
    using SectionPtr = std::shared_ptr<SpecificationsItemSection>;
    using Builder = std::function<SectionPtr(const SpecificationsItem&)>;

    // Replaces the builder of lines of exactly the kind `Item`.
    template <typename Item>
    void add(std::function<SectionPtr(const Item&)> build) {
        add(typeid(Item), [build = std::move(build)](const SpecificationsItem& item) { return build(static_cast<const Item&>(item)); });
    }
    void add(std::type_index kind, Builder build);

    bool builds(const SpecificationsItem& item) const;
    // The row of the line; null when nothing builds one (or the builder gave none).
    SectionPtr build(const SpecificationsItem& item) const;

private:
    std::unordered_map<std::type_index, Builder> builders_;
};

}  // namespace quorin
