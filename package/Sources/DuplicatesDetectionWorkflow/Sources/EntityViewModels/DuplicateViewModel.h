#pragma once
// The display model of one copy of a group in the scan results ("QNDuplicateViewModel"). The
// results list, the grid, the details and the clean-results lists bind to its keys.
//
// It keeps almost nothing of its own: every fact of the copy is read from the entity when asked,
// so a change of the entity reaches observers through the key dependencies below. What it keeps:
// the group view model (weakly; found again through the delegate), the warning, the path forms,
// whether the copy's URLs can still be reached, its place in a hard-link chain and the latest
// smart-rule suggestion resolver. Making one starts nothing; every value is worked out on first
// read.
//
// `model` is the entity while it belongs to a context and is not deleted. Without it (deleted,
// out of its context, or turned into a fault) every key answers its neutral value: no node, URL
// or group, sizes 0, not selected, `shouldExist` true, hash 0; writes of `selected` and `ignored`
// change nothing.
//
// The warning is asked of the group, whose detection writes the warning of each of its copies; a
// detection that wrote nothing for this copy is kept as "no warning", so reading again does not
// run the group's detection again. resetWarnings() and resetCache() drop what they drop inside one
// grouped notice. The path forms are never dropped.
//
// Key dependencies (a change on the right is a change of the key on the left):
// model ← baseModel; selected ← model.selected; didTryToClean ← model.didTryToClean;
// shouldExist ← model.shouldExist; specifications ← model.differences;
// hardlinkedGroupID ← model.hardlinkedGroupID; isSelectionDenied ← model.isSelectionDenied;
// isSelectableWithWarning ← model.isSelectableWithWarning; cleaningNote ← model.cleaningNote;
// node ← model.node; previewItemURL ← cleanedDuplicateURL, node.previewURL;
// ignored ← model.ignored;
// originalSelectionWarningSuppressed ← servicesLocator.mixedPreferences.suppressOriginalSelectionWarning.
//
// Paths stay bytes in every URL; `fullPath` is the one form decoded, for display only.
// Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QString>

#include "CleaningService/Sources/Model/CleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayImageBudget.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DisplayValues/DisplayValueWork.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Ordering/OrderableDuplicate.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/PathComponent.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNDuplicateViewModelDelegate.h"
#include "FileModel/Sources/Preferences/ScanLocation.h"
#include "FileServices/Sources/Differences/DuplicateDifferences.h"
#include "FileServices/Sources/Warnings/DuplicateWarning.h"
#include "SpecificTools/Sources/Specifications/SpecificationsItem.h"
#include "Tools/Sources/FetchableValue.h"
#include "Tools/Sources/RouterValidationResult.h"
#include "platform/dispatch/OperationQueue.h"

namespace quorin {

class QNBaseNode;
class QNDuplicate;
class QNDuplicatesDetectionWorkflowServicesLocator;

class DuplicateViewModel final : public EntityViewModel, public OrderableDuplicate {
public:
    static constexpr const char* kRuntimeClassName = "QNDuplicateViewModel";

    using InEquivalencePosition = quorin::InEquivalencePosition;
    // None for any value outside 0…4.
    static std::optional<InEquivalencePosition> inEquivalencePositionFromRawValue(std::int64_t rawValue);

    using ServicesLocatorPtr = std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator>;
    using OperationQueuePtr = std::shared_ptr<dispatch::OperationQueue>;

    // Only stores: the delegate weakly, the rest strongly (the router unowned, see the base).
    DuplicateViewModel(std::shared_ptr<QNDuplicate> duplicate, DuplicatesDetectionRouter& router, ServicesLocatorPtr servicesLocator,
                       const std::shared_ptr<QNDuplicateViewModelDelegate>& delegate, OperationQueuePtr fetchOperationQueue,
                       OperationQueuePtr utilityOperationQueue);
    ~DuplicateViewModel() override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    // The process-wide queues every copy's view model is given: made on first use, each running as
    // many operations at once as there are processors then.
    static const OperationQueuePtr& defaultFetchOperationQueue();
    static const OperationQueuePtr& defaultUtilityOperationQueue();

    // --- what it was made with
    const ServicesLocatorPtr& servicesLocator() const { return servicesLocator_; }
    std::shared_ptr<QNDuplicateViewModelDelegate> delegate() const { return delegate_.lock(); }
    const OperationQueuePtr& fetchOperationQueue() const { return fetchOperationQueue_; }
    const OperationQueuePtr& utilityOperationQueue() const { return utilityOperationQueue_; }

    // --- the copy
    std::shared_ptr<QNDuplicate> model() const;
    std::shared_ptr<EquivalenceViewModelInterface> equivalence();
    void setEquivalence(const std::shared_ptr<EquivalenceViewModelInterface>& equivalence);
    bool selected() const;
    // Hands the kept resolver to the delegate first, then asks the group view model to change the
    // selection as one undoable step; nothing without a group view model.
    void setSelected(bool selected);
    bool ignored() const;
    void setIgnored(bool ignored);
    std::shared_ptr<QNBaseNode> node() const;
    std::optional<DuplicateDifferences> differences() const;
    // differences()->flags, without copying the rest.
    std::optional<DuplicateDifferenceFlags> differenceFlags() const;
    // Whether the copy can be the one its group keeps (quorin::canBeKeptCopy()); a copy without
    // differences counts as one.
    bool canBeKeptCopy() const;
    ScanLocationPtr scanLocation() const;
    std::int64_t size() const;
    std::int64_t exactSize() const;
    std::optional<std::int64_t> hardlinkedGroupID() const override;
    // The node's; the current date when there is none.
    QDateTime dateOfModification() const;

    // --- cleaning
    bool didTryToClean() const;
    bool canPutBack() const;
    bool shouldExist() const;
    CleaningNotePtr cleaningNote() const;
    // Where the cleaned file is now (in the Trash, in the chosen folder); none when not cleaned.
    std::optional<FileUrl> cleanedDuplicateURL() const;
    bool duplicateUrlsAccessible() const { return duplicateUrlsAccessible_; }
    void setDuplicateUrlsAccessible(bool accessible);

    // --- locations
    // The cleaned location first, else the node's URL.
    std::optional<FileUrl> url() const;
    // The cleaned location first, else the node's preview URL.
    std::optional<FileUrl> previewItemURL() const;
    bool isPreviewItemURLEmpty() const { return !previewItemURL(); }
    bool isPreviewItemURLNotEmpty() const { return !isPreviewItemURLEmpty(); }
    // The path of `url` decoded for display, worked out on the first read and kept.
    std::optional<QString> fullPath();
    void setFullPath(std::optional<QString> fullPath);
    // Built once by the group's builder; the empty list while there is no node or group.
    PathComponents shorthandPathComponents();
    // The node's elements, worked out on the first read with a model and kept.
    std::optional<PathComponents> customizedPathComponents();
    void setCustomizedPathComponents(std::optional<PathComponents> components);

    // --- warning and selection permission
    std::optional<DuplicateWarning> warning();
    // Written by the group's detection; none is "no warning".
    void setWarning(std::optional<DuplicateWarning> warning);
    std::optional<std::int64_t> rawWarning();
    SelectionPermission selectionPermission();
    bool isSelectionDenied() { return selectionPermission() == SelectionPermission::denied; }
    bool isSelectableWithWarning() { return selectionPermission() == SelectionPermission::allowedWithWarning; }
    bool originalSelectionWarningSuppressed() const;
    bool allowsSelectAllWithinFolder();
    void resetWarnings();
    // Drops the warning and the display values fetched in the background; not the path forms.
    void resetCache();

    // --- display values fetched in the background (see DisplayValues/)
    // Each is fetched once, on first read, on the fetch queue (the name on the utility queue) and
    // stored on the main thread with one notice of its key. Until then an image answers none and
    // the name the node's relative name ("<undefined>" without a node); a fetch that yields nothing
    // answers the generic document image (the grid preview: `image`; the name: as before). A fetch
    // that fails (no URL, access refused) leaves the in-progress answer until resetCache(). A
    // result of a fetch started before the last resetCache() is dropped. Images are bounded by the
    // process-wide DisplayImageBudget: a dropped one is fetched again on the next read.
    std::optional<QImage> image() { return displayImage(DisplayImageKind::image); }
    std::optional<QImage> gridImage() { return displayImage(DisplayImageKind::gridImage); }
    std::optional<QImage> typeIcon() { return displayImage(DisplayImageKind::typeIcon); }
    std::optional<QImage> gridPreview();
    QString name();

    // --- facts lines (see Specifications/DuplicateSpecificationLines.h)
    // Built afresh on every call; no lines without a model.
    Specifications buildSpecifications();
    SpecificationsPtr specifications() { return std::make_shared<Specifications>(buildSpecifications()); }
    // The line of the difference selected for the group, as the group's list shows it.
    SpecificationsItemPtr selectedDifferenceSpecification();

    // --- the hard-link chain and smart-rule suggestions
    InEquivalencePosition inEquivalencePosition() const { return inEquivalencePosition_; }
    void setInEquivalencePosition(InEquivalencePosition position) override;
    // What a group orders its copies by: the node's path and the stored factors. The path's key is
    // kept with the node it was made from (a node's URL never changes) and made again once the copy
    // answers another node (new node bytes, a fault) or none.
    const std::optional<PathOrderKey>& pathOrderKey() const override;
    std::optional<DuplicateFactor> orderingFactor(EquivalenceDifference difference) const override;
    const SmartRuleSuggestionResolver& latestSmartRuleSuggestionResolver() const { return latestSmartRuleSuggestionResolver_; }
    void populateSmartRuleSuggestionResolver(SmartRuleSuggestionResolver resolver);

    // --- actions
    void addToIgnoreList();
    RouterValidationResult validationOfAddToIgnoreList();
    void putBack();

    // --- outline node: a copy is always a leaf
    bool isLeaf() const { return true; }

    // Equal when both have no model or both present the same entity.
    bool isEqual(const DuplicateViewModel& other) const;
    std::size_t hash() const;

private:
    std::shared_ptr<DuplicateViewModel> sharedSelf();
    // Grouped notice of the keys that follow the warning, around `change`.
    template <typename Change>
    void changeWarningKeys(const std::vector<std::string>& moreKeys, Change&& change);

    struct DisplayImageSlot {
        FetchableValue<QImage> cache;
        std::uint64_t generation = 0;  // moves on whenever the cache is emptied
        std::optional<DisplayImageBudget::EntryID> budgetEntry;
    };
    // The display values' state, made on the first read of one: most copies of a large result
    // are never shown, and the slots would cost them a third of their view model.
    struct DisplayValueSlots {
        std::array<DisplayImageSlot, kDisplayImageKindCount> images;
        FetchableValue<QString> name;
        std::uint64_t nameGeneration = 0;  // moves on whenever the name is emptied
    };
    DisplayValueSlots& displayValueSlots();
    DisplayImageSlot& displayImageSlot(DisplayImageKind kind) { return displayValueSlots().images[static_cast<std::size_t>(kind)]; }
    std::optional<QImage> displayImage(DisplayImageKind kind);
    DisplayImageInputs displayImageInputs(DisplayImageKind kind) const;
    const OperationQueuePtr& queueOrDefault(const OperationQueuePtr& given, bool utility) const;
    void storeDisplayImage(DisplayImageKind kind, std::uint64_t generation, std::optional<QImage> image);
    void dropDisplayImage(DisplayImageKind kind, std::uint64_t generation);
    void storeDisplayName(std::uint64_t generation, std::optional<QString> name);
    QString nameWhileNotFetched() const;
    // Empties the five caches (no notices: the caller sends them).
    void resetDisplayValues();
    // What model() answers, without counting a reference (baseModel() holds it): node() is read
    // per copy in every arrangement.
    QNDuplicate* usableModel() const;

    std::unique_ptr<DisplayValueSlots> displayValues_;
    std::weak_ptr<EquivalenceViewModelInterface> equivalence_;
    std::weak_ptr<QNDuplicateViewModelDelegate> delegate_;
    FetchableValue<std::int64_t> warning_;
    bool duplicateUrlsAccessible_ = true;
    // The path forms, made on the first read or write of one, like the display values.
    struct PathForms {
        FetchableValue<PathComponents> shorthand;
        std::optional<std::optional<QString>> fullPath;  // outer: worked out or written
        std::optional<PathComponents> customized;
    };
    PathForms& pathForms();
    std::unique_ptr<PathForms> pathForms_;
    // Made on the first arrangement, like the path forms. The node is held weakly: its control
    // block stays, so a node read again is never mistaken for the one the key was made from.
    struct KeptPathOrderKey {
        std::weak_ptr<const QNBaseNode> node;
        const QNBaseNode* nodeAddress = nullptr;
        std::optional<PathOrderKey> key;
        bool isOf(const std::shared_ptr<QNBaseNode>& other) const {
            return nodeAddress == other.get() && !node.owner_before(other) && !other.owner_before(node);
        }
    };
    mutable std::unique_ptr<KeptPathOrderKey> pathOrderKey_;
    SmartRuleSuggestionResolver latestSmartRuleSuggestionResolver_;
    InEquivalencePosition inEquivalencePosition_ = InEquivalencePosition::none;
    ServicesLocatorPtr servicesLocator_;
    OperationQueuePtr fetchOperationQueue_;
    OperationQueuePtr utilityOperationQueue_;
};

using DuplicateViewModelPtr = std::shared_ptr<DuplicateViewModel>;

}  // namespace quorin
