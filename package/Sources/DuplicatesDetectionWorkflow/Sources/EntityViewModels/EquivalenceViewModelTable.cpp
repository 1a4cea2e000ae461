// The keys of a group's view model that the results browser binds to, and what each depends on.

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"

namespace quorin {

// Lets the group's view model be read, and in part written, by string key. Each computed entry
// pairs a key with a getter that calls the matching method, and a second function, where given,
// makes the key writable through the matching setter, so a write by key has the same effects as a
// direct call. The dependent entries then tie a key to the key paths its value is derived from. A
// new key that mirrors the model or another key needs both parts, or observers of it would not
// learn that its source changed.
const kv::PropertyTable& EquivalenceViewModel::table() {
    using M = EquivalenceViewModel;
    using Members = EquivalenceViewModel::Members;
    // Getters that look up and keep a value are not const; reading by key may still fill them.
    const auto mutableSelf = [](const M& m) -> M& { return const_cast<M&>(m); };
    // Built on the first call and kept, on top of the EntityViewModel table, which the call in the
    // initializer makes ready first. The table outlives this call, so the lambdas must capture
    // mutableSelf by value; a reference to the local would dangle. The key "selected" reads false
    // whatever the copies' state and serves only to pass a tick to setSelected. "children" yields
    // the same list as "displayedDuplicates", which is what makes the copies the outline row's
    // children. "viewModel" hands out the object itself through shared_from_this, so the instance
    // has to be owned by a shared pointer.
    static const auto t =
        kv::PropertyTableBuilder<M>(&EntityViewModel::table())
            .computed<ServicesLocatorPtr>("servicesLocator", [](const M& m) { return m.servicesLocator(); })
            .computed<std::shared_ptr<QNEquivalence>>("model", [](const M& m) { return m.model(); })
            .computed<QString>("description", [](const M& m) { return QString::fromStdString(m.description()); })
            .computed<std::optional<QString>>("name", [](const M& m) { return m.name(); })
            .computed<QImage>("image", [](const M& m) { return m.image(); })
            .computed<QImage>("typeIcon", [](const M& m) { return m.typeIcon(); })
            .computed<QImage>("gridPreview", [](const M& m) { return m.gridPreview(); })
            .computed<std::optional<QImage>>("gridImage", [](const M& m) { return m.gridImage(); })
            .computed<EquivalenceDifferencesInfo>("differencesInfo", [](const M& m) { return m.differencesInfo(); })
            .computed<bool>("userSeenDifferencesTip", [](const M& m) { return m.userSeenDifferencesTip(); },
                            [](M& m, bool seen) { m.setUserSeenDifferencesTip(seen); })
            .computed<Members>("duplicates", [](const M& m) { return m.duplicates(); })
            .computed<Members>("selectedDuplicates", [](const M& m) { return m.selectedDuplicates(); })
            .computed<SelectionConfigurationPtr>(
                "currentSelectionConfiguration", [](const M& m) { return m.currentSelectionConfiguration(); },
                [](M& m, SelectionConfigurationPtr configuration) { m.setCurrentSelectionConfiguration(configuration); })
            .computed<std::set<SelectionStrategy>>("availableSelectionStrategies",
                                                   [](const M& m) { return m.availableSelectionStrategies(); })
            .computed<SelectionStrategy>(
                "currentSelectionStrategy", [](const M& m) { return m.currentSelectionStrategy(); },
                [](M& m, SelectionStrategy strategy) { m.setCurrentSelectionStrategy(strategy); })
            .computed<SelectionStrategyBox::Ptr>(
                "currentSelectionStrategyModel", [](const M& m) { return m.currentSelectionStrategyModel(); },
                [](M& m, SelectionStrategyBox::Ptr box) { m.setCurrentSelectionStrategyModel(box); })
            .computed<DuplicateViewModelPtr>(
                "originalDuplicate", [mutableSelf](const M& m) { return mutableSelf(m).originalDuplicate(); },
                [](M& m, DuplicateViewModelPtr duplicate) { m.setOriginalDuplicate(std::move(duplicate)); })
            .computed<DuplicateViewModelPtr>(
                "automaticOriginalDuplicate", [mutableSelf](const M& m) { return mutableSelf(m).automaticOriginalDuplicate(); },
                [](M& m, DuplicateViewModelPtr duplicate) { m.setAutomaticOriginalDuplicate(std::move(duplicate)); })
            .computed<std::optional<EquivalenceDifferenceBox>>(
                "selectedDifference", [](const M& m) { return m.selectedDifference(); },
                [](M& m, std::optional<EquivalenceDifferenceBox> difference) { m.setSelectedDifference(difference); })
            .computed<std::int64_t>("size", [](const M& m) { return m.size(); })
            .computed<std::int64_t>("exactSize", [](const M& m) { return m.exactSize(); })
            .computed<bool>("isSimilar", [](const M& m) { return m.isSimilar(); })
            .computed<bool>("allowsSelectAllWithinFolder", [](const M& m) { return m.allowsSelectAllWithinFolder(); })
            .computed<Members>("displayedDuplicates", [mutableSelf](const M& m) { return mutableSelf(m).displayedDuplicates(); })
            .computed<Members>("gridViewDisplayedDuplicates",
                               [mutableSelf](const M& m) { return mutableSelf(m).gridViewDisplayedDuplicates(); })
            .computed<Members>(
                "nonReorderableDisplayedDuplicates", [](const M& m) { return m.nonReorderableDisplayedDuplicates(); },
                [](M& m, Members members) { m.setNonReorderableDisplayedDuplicates(std::move(members)); })
            .computed<bool>("expanded", [](const M& m) { return m.expanded(); }, [](M& m, bool flag) { m.setExpanded(flag); })
            .computed<Members>("children", [mutableSelf](const M& m) { return mutableSelf(m).displayedDuplicates(); })
            .computed<bool>("isLeaf", [](const M& m) { return m.isLeaf(); })
            .computed<std::shared_ptr<EquivalenceViewModel>>("viewModel",
                          [mutableSelf](const M& m) { return std::static_pointer_cast<M>(mutableSelf(m).shared_from_this()); })
            .computed<bool>("exsists", [](const M& m) { return m.exsists(); })
            .computed<bool>("selected", [](const M&) { return false; }, [](M& m, bool flag) { m.setSelected(flag); })
            .computed<QUrl>("previewItemURL", [mutableSelf](const M& m) { return mutableSelf(m).previewItemURL(); })
            .dependent("model", {"baseModel"})
            .dependent("name", {"automaticOriginalDuplicate.name", "model.lastResortName"})
            .dependent("image", {"automaticOriginalDuplicate.image"})
            .dependent("typeIcon", {"automaticOriginalDuplicate.typeIcon"})
            .dependent("gridPreview", {"automaticOriginalDuplicate.gridPreview"})
            .dependent("gridImage", {"automaticOriginalDuplicate.gridImage"})
            .dependent("userSeenDifferencesTip", {"servicesLocator.mixedPreferences.userSeenDifferencesTip"})
            .dependent("duplicates", {"model.duplicates"})
            .dependent("selectedDuplicates", {"model.selectedDuplicates"})
            .dependent("currentSelectionConfiguration", {"model.currentSelectionConfiguration"})
            .dependent("automaticOriginalDuplicate", {"model.automaticOriginalDuplicate"})
            .dependent("selectedDifference", {"model.selectedDifference"})
            .dependent("size", {"duplicates"})
            .dependent("exactSize", {"duplicates"})
            .dependent("isSimilar", {"model.equivalenceInfo.isSimilar"})
            .dependent("children", {"displayedDuplicates"})
            .build();
    // One table serves all groups, which is why its functions take the instance as an argument and
    // hold nothing of a particular group. Dependencies chain: a change of "model.duplicates"
    // reaches "duplicates" and through it "size" and "exactSize", so these two need not name the
    // model. "name" lists two sources because it falls back to the group's last-resort name when
    // there is no automatic original. The image keys name only the automatic original, their
    // fallback being a fixed icon. Renaming a key means changing it in the dependency lists too,
    // as they refer to it by plain string.
    return t;
}

}  // namespace quorin
