#pragma once
// The display model of one group of duplicates in the scan results ("QNEquivalenceViewModel"): the
// group row's name, images and sizes, its copies as copy view models (all, selected, and the list
// and grid orders), the kept and the automatic original, the copies' warnings, the expansion and
// the difference the copies are ordered by. It is the outline node of its row, the displayed
// copies its children.
//
// Copies come from the delegate (the factory); a copy counts as a member while it should exist and
// is not ignored. The two originals are looked up once, on first read, and kept until written.
// The group's name and images come from the automatic original; without one the name is the
// group's last-resort name and the images the generic document icon.
//
// Selection changes: ticking one copy builds the group's manual configuration (there is always
// exactly one, last among the available ones) and applies it as one named undo step; copies whose
// warning denies selection stay out of the applied configuration but remain in the stored manual
// one. Switching strategy applies that strategy's stored configuration, also as one named step.
// Selecting the whole group is one undo step too.
//
// No change leaves a group without a copy to keep unless the user was warned: the last unselected
// copy that can be kept carries isLastUnselectedDuplicateOfEquivalence, and only a tick of that
// copy itself selects it. Ticking the whole group, or applying a configuration (a strategy), keeps
// the original (or another copy that can be kept) unselected instead.
//
// Without a model (group deleted, faulted, out of its context) reads give neutral values and
// writes to the group are dropped. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QString>
#include <QUrl>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModelInterface.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/DisplayedDuplicateOrders.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/SelectedDifferenceChange.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNEquivalenceViewModelDelegate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "FileModel/Sources/Selection/SelectionConfiguration.h"
#include "FileModel/Sources/Selection/SelectionStrategyBox.h"
#include "FileServices/Sources/Differences/EquivalenceDifferencesInfo.h"

namespace quorin {

class EquivalenceViewModel final : public EntityViewModel,
                                   public EquivalenceViewModelInterface,
                                   public DifferenceRearrangedGroup {
public:
    static constexpr const char* kRuntimeClassName = "QNEquivalenceViewModel";

    using ServicesLocatorPtr = DuplicateViewModel::ServicesLocatorPtr;
    using Members = std::vector<DuplicateViewModelPtr>;

    // Only stores: the delegate weakly, the services locator strongly (the router unowned).
    EquivalenceViewModel(std::shared_ptr<QNEquivalence> equivalence, DuplicatesDetectionRouter& router, ServicesLocatorPtr servicesLocator,
                         const std::shared_ptr<QNEquivalenceViewModelDelegate>& delegate);

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    const ServicesLocatorPtr& servicesLocator() const { return servicesLocator_; }
    std::shared_ptr<QNEquivalenceViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QNEquivalenceViewModelDelegate>& delegate) { delegate_ = delegate; }

    // --- the group
    std::shared_ptr<QNEquivalence> model() const;
    bool hasModel() const override { return model() != nullptr; }
    // The name, or "No name" when there is none (UTF-8).
    std::string description() const override;
    std::optional<QString> name() const;
    QImage image() const;
    QImage typeIcon() const;
    QImage gridPreview() const;
    std::optional<QImage> gridImage() const;
    EquivalenceDifferencesInfo differencesInfo() const;
    bool userSeenDifferencesTip() const;
    void setUserSeenDifferencesTip(bool seen);
    bool isSimilar() const;
    bool allowsSelectAllWithinFolder() const override { return hasModel() && !isSimilar(); }
    bool expanded() const;
    // Stored at once and never undoable: undoing a selection must not fold the row.
    void setExpanded(bool expanded);
    // More than one member.
    bool exsists() const { return members().size() > 1; }

    // --- members
    Members duplicates() const { return members(); }
    Members selectedDuplicates() const;
    DuplicateViewModelPtr originalDuplicate();
    void setOriginalDuplicate(DuplicateViewModelPtr duplicate);
    DuplicateViewModelPtr automaticOriginalDuplicate();
    void setAutomaticOriginalDuplicate(DuplicateViewModelPtr duplicate);
    // Disk and exact bytes, one member per hard-link group.
    std::int64_t size() const;
    std::int64_t exactSize() const;
    // The original's reachable preview, else the first member's, else the generic document icon.
    QUrl previewItemURL();
    std::shared_ptr<const ShorthandPathBuilder> shorthandPathBuilder() override;
    void setShorthandPathBuilder(std::shared_ptr<const ShorthandPathBuilder> builder);

    // --- display orders
    const Members& nonReorderableDisplayedDuplicates() const { return orders_.nonReorderableDisplayedDuplicates(); }
    void setNonReorderableDisplayedDuplicates(Members members);
    // `members` put in path order under `texts` when first read, with the notices of the setter
    // above: a group that is arranged but never opened never reads its copies' nodes.
    void setNonReorderableDisplayedDuplicatesInPathOrder(Members members, std::shared_ptr<const LocalizedTextOrder> texts);
    // The same with the view models of the copies `copies` lists, listed and made (by the delegate)
    // when first read: a group arranged but never opened touches none of its copies.
    using CopiesSource = std::function<std::vector<std::shared_ptr<QNDuplicate>>()>;
    void setNonReorderableDisplayedCopiesInPathOrder(CopiesSource copies, std::shared_ptr<const LocalizedTextOrder> texts);
    const Members& displayedDuplicates();
    const Members& gridViewDisplayedDuplicates();
    void updateDisplayedDuplicates() override;
    std::optional<EquivalenceDifferenceBox> selectedDifference() const { return selectedDifferenceBox(*this); }
    void setSelectedDifference(const std::optional<EquivalenceDifferenceBox>& difference);
    bool isLeaf() const { return false; }

    // --- warnings
    void detectWarnings() override;
    void detectWarningsAfterSelectionChange() override;
    // Makes the automatic original drop its cached images, name and warning.
    void resetCache();

    // --- selection
    SelectionConfigurationPtr currentSelectionConfiguration() const;
    // Stores it on the group and detects the warnings again.
    void setCurrentSelectionConfiguration(const SelectionConfigurationPtr& configuration);
    std::set<SelectionStrategy> availableSelectionStrategies() const;
    SelectionStrategy currentSelectionStrategy() const;
    void setCurrentSelectionStrategy(SelectionStrategy strategy);
    SelectionStrategyBox::Ptr currentSelectionStrategyModel() const;
    void setCurrentSelectionStrategyModel(const SelectionStrategyBox::Ptr& box);
    // Ticks or unticks every member, as one undo step.
    void setSelected(bool selected);
    void manuallySetSelected(bool selected, bool isUndoEnabled, DuplicateViewModel& duplicate) override;
    void manuallySetSelectionConfiguration(const SelectionConfigurationPtr& configuration, bool shouldWrapInUndoBlock);
    // The configuration without the selected members whose warning (the one in force now) denies
    // selection, and never with every member that can be kept selected: then the configuration's
    // original (or the first such member when the original is not one) stays unselected.
    SelectionConfigurationPtr permittedSelectionConfiguration(const SelectionConfigurationPtr& configuration) const;

    // --- ordering
    std::shared_ptr<QNEquivalence> rearrangedModel() const override { return model(); }
    void willRearrangeChildren() override;
    void didRearrangeChildren() override;

private:
    Members members(bool selectedOnly = false) const;
    // The members' sizes, a file reached through several hard links counted once.
    std::int64_t sizeCountingHardLinksOnce(std::int64_t (DuplicateViewModel::*sizeOfMember)() const) const;
    DuplicateViewModelPtr viewModelOf(const std::shared_ptr<QNDuplicate>& duplicate) const;
    std::shared_ptr<EquivalenceViewModel> sharedSelf();
    void setDuplicate(const std::shared_ptr<QNDuplicate>& duplicate, bool selected);
    // `tickedCopy`: the member the user ticked, which may be the last one left since its tick warned.
    void applySelectionConfiguration(const SelectionConfigurationPtr& configuration, bool shouldWrapInUndoBlock,
                                     std::optional<std::int64_t> tickedCopy);
    SelectionConfigurationPtr permittedSelectionConfiguration(const SelectionConfigurationPtr& configuration,
                                                              std::optional<std::int64_t> tickedCopy) const;
    // Unselects one member that can be kept when `selected` holds all of them: the original if it is one.
    void keepOneCopy(SelectionConfiguration::IdentifierSet& selected, std::int64_t originalID) const;
    // Runs `change` as one undo step named `actionName` on the group's context; dropped without one.
    template <typename Change>
    void performNamedSelectionChange(const std::string& actionName, Change&& change);
    QImage automaticOriginalImage(const char* key) const;

    // What a warning detection read; the same inputs give the same warnings.
    struct WarningInputs {
        SelectionConfigurationPtr configuration;  // compared by identity: the group reads one object per stored value
        Members members;
        bool allowInvalidMediaLibraries = false;
        friend bool operator==(const WarningInputs&, const WarningInputs&) = default;
    };
    WarningInputs warningInputs() const;
    void detectWarningsFrom(const WarningInputs& inputs);

    ServicesLocatorPtr servicesLocator_;
    std::weak_ptr<QNEquivalenceViewModelDelegate> delegate_;
    std::optional<std::shared_ptr<const ShorthandPathBuilder>> shorthandPathBuilder_;
    std::optional<DuplicateViewModelPtr> originalDuplicate_;           // outer: determined or written
    std::optional<DuplicateViewModelPtr> automaticOriginalDuplicate_;  // outer: determined or written
    DisplayedDuplicateOrders<DuplicateViewModelPtr> orders_;
    std::optional<WarningInputs> warningsDetectedFor_;
};

using EquivalenceViewModelPtr = std::shared_ptr<EquivalenceViewModel>;

}  // namespace quorin
