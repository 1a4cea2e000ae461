// The keys of a copy's view model that the window binds to, and what each depends on.

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModelInterface.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/Node/QNBaseNode.h"

namespace quorin {

// One table serves every copy's view model, because each getter and setter is given the instance
// as its argument and keeps none. A key with one function can be read only; a second function
// makes it writable, as for `equivalence`, `selected` and `fullPath`. The warning has no setter
// here, so it changes through setWarning() and the resets, not by key. A read by key runs the real
// getter with its side effects: the first read of `image` starts a fetch, and `specifications`
// builds a new list each time, so two reads never give the same pointer.
const kv::PropertyTable& DuplicateViewModel::table() {
    using M = DuplicateViewModel;
    // Getters that work out and keep a value are not const; reading by key may still fill them.
    const auto mutableSelf = [](const M& m) -> M& { return const_cast<M&>(m); };
    // Starting from the base class's table brings in `baseModel`, on which `model` depends. The
    // dependencies chain from there: when the entity turns into a fault, willTurnIntoFault() sets
    // the base model to null, that change is one of `model`, and so also one of keys that go
    // through it, such as `selected` and `node`. A key with no dependent() entry, such as `size`
    // or `url`, gets no notice from this table when the entity changes. The lambdas outlive this
    // call, so they capture `mutableSelf` by value; a reference to that local would dangle.
    // `viewModel` needs an instance owned by a shared_ptr, since it uses shared_from_this().
    static const auto t =
        kv::PropertyTableBuilder<M>(&EntityViewModel::table())
            .computed<ServicesLocatorPtr>("servicesLocator", [](const M& m) { return m.servicesLocator(); })
            .computed<std::shared_ptr<QNDuplicate>>("model", [](const M& m) { return m.model(); })
            .computed<std::shared_ptr<EquivalenceViewModelInterface>>(
                "equivalence", [mutableSelf](const M& m) { return mutableSelf(m).equivalence(); },
                [](M& m, std::shared_ptr<EquivalenceViewModelInterface> group) { m.setEquivalence(group); })
            .computed<bool>("selected", [](const M& m) { return m.selected(); }, [](M& m, bool flag) { m.setSelected(flag); })
            .computed<bool>("ignored", [](const M& m) { return m.ignored(); }, [](M& m, bool flag) { m.setIgnored(flag); })
            .computed<std::shared_ptr<QNBaseNode>>("node", [](const M& m) { return m.node(); })
            .computed<std::optional<DuplicateDifferences>>("differences", [](const M& m) { return m.differences(); })
            .computed<ScanLocationPtr>("scanLocation", [](const M& m) { return m.scanLocation(); })
            .computed<std::int64_t>("size", [](const M& m) { return m.size(); })
            .computed<std::int64_t>("exactSize", [](const M& m) { return m.exactSize(); })
            .computed<std::optional<std::int64_t>>("hardlinkedGroupID", [](const M& m) { return m.hardlinkedGroupID(); })
            .computed<QDateTime>("dateOfModification", [](const M& m) { return m.dateOfModification(); })
            .computed<bool>("didTryToClean", [](const M& m) { return m.didTryToClean(); })
            .computed<bool>("canPutBack", [](const M& m) { return m.canPutBack(); })
            .computed<bool>("shouldExist", [](const M& m) { return m.shouldExist(); })
            .computed<CleaningNotePtr>("cleaningNote", [](const M& m) { return m.cleaningNote(); })
            .computed<std::optional<FileUrl>>("cleanedDuplicateURL", [](const M& m) { return m.cleanedDuplicateURL(); })
            .computed<bool>("duplicateUrlsAccessible", [](const M& m) { return m.duplicateUrlsAccessible(); },
                            [](M& m, bool flag) { m.setDuplicateUrlsAccessible(flag); })
            .computed<std::optional<FileUrl>>("url", [](const M& m) { return m.url(); })
            .computed<std::optional<FileUrl>>("previewItemURL", [](const M& m) { return m.previewItemURL(); })
            .computed<bool>("isPreviewItemURLEmpty", [](const M& m) { return m.isPreviewItemURLEmpty(); })
            .computed<bool>("isPreviewItemURLNotEmpty", [](const M& m) { return m.isPreviewItemURLNotEmpty(); })
            .computed<std::optional<QString>>("fullPath", [mutableSelf](const M& m) { return mutableSelf(m).fullPath(); },
                                              [](M& m, std::optional<QString> path) { m.setFullPath(std::move(path)); })
            .computed<PathComponents>("shorthandPathComponents",
                                      [mutableSelf](const M& m) { return mutableSelf(m).shorthandPathComponents(); })
            .computed<std::optional<PathComponents>>(
                "customizedPathComponents", [mutableSelf](const M& m) { return mutableSelf(m).customizedPathComponents(); },
                [](M& m, std::optional<PathComponents> components) { m.setCustomizedPathComponents(std::move(components)); })
            .computed<std::optional<DuplicateWarning>>("warning", [mutableSelf](const M& m) { return mutableSelf(m).warning(); })
            .computed<std::optional<std::int64_t>>("rawWarning", [mutableSelf](const M& m) { return mutableSelf(m).rawWarning(); })
            .computed<SelectionPermission>("selectionPermission",
                                           [mutableSelf](const M& m) { return mutableSelf(m).selectionPermission(); })
            .computed<bool>("isSelectionDenied", [mutableSelf](const M& m) { return mutableSelf(m).isSelectionDenied(); })
            .computed<bool>("isSelectableWithWarning", [mutableSelf](const M& m) { return mutableSelf(m).isSelectableWithWarning(); })
            .computed<bool>("originalSelectionWarningSuppressed", [](const M& m) { return m.originalSelectionWarningSuppressed(); })
            .computed<bool>("allowsSelectAllWithinFolder", [mutableSelf](const M& m) { return mutableSelf(m).allowsSelectAllWithinFolder(); })
            .computed<std::int64_t>(
                "inEquivalencePosition", [](const M& m) { return static_cast<std::int64_t>(m.inEquivalencePosition()); },
                [](M& m, std::int64_t raw) {
                    // The key carries the position as a plain integer, so a written value is
                    // checked before it becomes an enumerator. Writing 4 is in range and reaches
                    // setInEquivalencePosition(); writing 5 or -1 gives none, the setter is not
                    // called and the old position stays, with no error reported to the writer. The
                    // getter casts the other way, so a value read from this key can be written
                    // back. If the range of positions grows, inEquivalencePositionFromRawValue()
                    // has to accept the new values too, or writes of them by key are dropped here.
                    if (auto position = inEquivalencePositionFromRawValue(raw)) m.setInEquivalencePosition(*position);
                })
            .computed<std::optional<QImage>>("image", [mutableSelf](const M& m) { return mutableSelf(m).image(); })
            .computed<std::optional<QImage>>("gridImage", [mutableSelf](const M& m) { return mutableSelf(m).gridImage(); })
            .computed<std::optional<QImage>>("typeIcon", [mutableSelf](const M& m) { return mutableSelf(m).typeIcon(); })
            .computed<std::optional<QImage>>("gridPreview", [mutableSelf](const M& m) { return mutableSelf(m).gridPreview(); })
            .computed<QString>("name", [mutableSelf](const M& m) { return mutableSelf(m).name(); })
            .computed<SpecificationsPtr>("specifications", [mutableSelf](const M& m) { return mutableSelf(m).specifications(); })
            .computed<SpecificationsItemPtr>("selectedDifferenceSpecification",
                                             [mutableSelf](const M& m) { return mutableSelf(m).selectedDifferenceSpecification(); })
            .computed<std::optional<std::vector<DuplicateViewModelPtr>>>("children", [](const M&) { return std::nullopt; })
            .computed<bool>("isLeaf", [](const M& m) { return m.isLeaf(); })
            .computed<DuplicateViewModelPtr>("viewModel",
                          [mutableSelf](const M& m) { return std::static_pointer_cast<M>(mutableSelf(m).shared_from_this()); })
            .computed<std::size_t>("hash", [](const M& m) { return m.hash(); })
            .dependent("model", {"baseModel"})
            .dependent("selected", {"model.selected"})
            .dependent("didTryToClean", {"model.didTryToClean"})
            .dependent("shouldExist", {"model.shouldExist"})
            .dependent("specifications", {"model.differences"})
            .dependent("hardlinkedGroupID", {"model.hardlinkedGroupID"})
            .dependent("isSelectionDenied", {"model.isSelectionDenied"})
            .dependent("isSelectableWithWarning", {"model.isSelectableWithWarning"})
            .dependent("cleaningNote", {"model.cleaningNote"})
            .dependent("node", {"model.node"})
            .dependent("previewItemURL", {"cleanedDuplicateURL", "node.previewURL"})
            .dependent("ignored", {"model.ignored"})
            .dependent("originalSelectionWarningSuppressed", {"servicesLocator.mixedPreferences.suppressOriginalSelectionWarning"})
            .build();
    // The table is built on the first call and then kept for the rest of the process, so the
    // returned reference stays valid and propertyTable() costs only a static lookup afterwards. A
    // key added here must have a getter that works without a model, because bindings can still
    // read it after the entity is gone.
    return t;
}

}  // namespace quorin
