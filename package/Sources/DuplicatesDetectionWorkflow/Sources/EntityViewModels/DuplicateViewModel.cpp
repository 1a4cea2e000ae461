/*
 * Presents one stored copy to the interface. Getters read through to the QNDuplicate and its node,
 * and give a neutral answer once the copy is deleted or has no context. Selection and warnings go
 * through the group's view model, which is found by the delegate and held weakly here. The path
 * forms, the path order key and the warning are kept after they are first worked out. Changes to
 * the warning are announced for all the keys that depend on it, and the methods that reach the
 * group, the router or the delegate belong on the main thread.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"

#include <cassert>
#include <functional>

#include "CleaningService/Sources/Model/CleaningSession.h"
#include "CleaningService/Sources/Model/DuplicateCleaningNote.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/CustomizedPathComponents.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModelInterface.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ShorthandPathBuilder.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/Specifications/DuplicateSpecificationLines.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "FileServices/Sources/ResultsStore/StoredNodeProperties.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// Announced together whenever the warning changes. A further property derived from the warning has
// to join this list, or its observers are not told.
const std::vector<std::string>& warningKeysOfDuplicateViewModel() {
    static const std::vector<std::string> keys = {"rawWarning", "isSelectionDenied", "isSelectableWithWarning"};
    return keys;
}

// The display values fetched in the background, dropped with the warning by resetCache().
const std::vector<std::string>& displayValueKeysOfDuplicateViewModel() {
    // The four image keys have to equal those of displayImageKey(), under which a fetched image is
    // announced.
    static const std::vector<std::string> keys = {"image", "name", "gridPreview", "typeIcon", "gridImage"};
    return keys;
}

}  // namespace

std::optional<DuplicateViewModel::InEquivalencePosition> DuplicateViewModel::inEquivalencePositionFromRawValue(std::int64_t rawValue) {
    // Takes single as the highest enumerator: -1 and anything above single give nothing, and a
    // position added after single would be refused until this test is changed.
    if (rawValue < 0 || rawValue > static_cast<std::int64_t>(InEquivalencePosition::single)) return std::nullopt;
    return static_cast<InEquivalencePosition>(rawValue);
}

// Either queue may be null, in which case the default queue of its kind is used. The delegate is
// taken as a shared pointer but kept weakly, so callers must expect it to be gone.
DuplicateViewModel::DuplicateViewModel(std::shared_ptr<QNDuplicate> duplicate, DuplicatesDetectionRouter& router,
                                       ServicesLocatorPtr servicesLocator, const std::shared_ptr<QNDuplicateViewModelDelegate>& delegate,
                                       OperationQueuePtr fetchOperationQueue, OperationQueuePtr utilityOperationQueue)
    : EntityViewModel(std::move(duplicate), router),
      delegate_(delegate),
      servicesLocator_(std::move(servicesLocator)),
      fetchOperationQueue_(std::move(fetchOperationQueue)),
      utilityOperationQueue_(std::move(utilityOperationQueue)) {}

// Works only while a shared pointer owns this object, so it must not be called from the
// constructor.
std::shared_ptr<DuplicateViewModel> DuplicateViewModel::sharedSelf() {
    return std::static_pointer_cast<DuplicateViewModel>(shared_from_this());
}

// The one test of whether the copy can still be read: right type, still in a context, not deleted.
// The raw pointer is not owned and is valid only while the base model is held; model() gives an
// owning one.
QNDuplicate* DuplicateViewModel::usableModel() const {
    auto* duplicate = dynamic_cast<QNDuplicate*>(baseModel().get());
    if (!duplicate || !duplicate->managedObjectContext() || duplicate->isDeleted()) return nullptr;
    return duplicate;
}

std::shared_ptr<QNDuplicate> DuplicateViewModel::model() const {
    auto* duplicate = usableModel();
    // Shares ownership with the base model while pointing at the derived object, so the cast is
    // not repeated.
    return duplicate ? std::shared_ptr<QNDuplicate>(baseModel(), duplicate) : nullptr;
}

// Uses the remembered group while it is alive and has a model, and otherwise asks the delegate and
// remembers the answer. Returns null when the copy or the delegate is gone, so callers check it.
std::shared_ptr<EquivalenceViewModelInterface> DuplicateViewModel::equivalence() {
    assert(dispatch::MainLoop::isMainThread());
    auto cached = equivalence_.lock();
    if (cached && cached->hasModel()) return cached;
    auto duplicate = model();
    if (!duplicate) return nullptr;
    auto delegate = delegate_.lock();
    if (!delegate) return nullptr;
    auto found = delegate->eqivalenceViewModelForEquivalence(duplicate->equivalence(), *this);
    equivalence_ = found;
    return found;
}

void DuplicateViewModel::setEquivalence(const std::shared_ptr<EquivalenceViewModelInterface>& equivalence) {
    equivalence_ = equivalence;
}

bool DuplicateViewModel::selected() const {
    auto duplicate = model();
    return duplicate && duplicate->selected();
}

void DuplicateViewModel::setSelected(bool selected) {
    assert(dispatch::MainLoop::isMainThread());
    // A group view model still cached would otherwise be asked to change a copy that is gone.
    if (!model()) return;
    // The suggestion resolver received last is handed to the delegate again before the group
    // changes the selection.
    if (latestSmartRuleSuggestionResolver_) {
        if (auto delegate = delegate_.lock()) delegate->populateSmartRuleSuggestionResolver(latestSmartRuleSuggestionResolver_, *this);
    }
    // The flag is not written here: the group makes the change, so without a group the copy keeps
    // its present selection.
    if (auto group = equivalence()) group->manuallySetSelected(selected, true, *this);
}

bool DuplicateViewModel::ignored() const {
    auto duplicate = model();
    return duplicate && duplicate->ignored();
}

void DuplicateViewModel::setIgnored(bool ignored) {
    assert(dispatch::MainLoop::isMainThread());
    // Written straight to the copy, unlike the selection, which goes through the group.
    if (auto duplicate = model()) duplicate->setIgnored(ignored);
}

std::shared_ptr<QNBaseNode> DuplicateViewModel::node() const {
    auto* duplicate = usableModel();
    return duplicate ? duplicate->node() : nullptr;
}

std::optional<DuplicateDifferences> DuplicateViewModel::differences() const {
    auto duplicate = model();
    if (!duplicate) return std::nullopt;
    // The qualified name is needed here and in the getters below: the member of the same name
    // hides the free function, and a plain call would not find it.
    return quorin::differences(*duplicate);
}

std::optional<DuplicateDifferenceFlags> DuplicateViewModel::differenceFlags() const {
    auto duplicate = model();
    if (!duplicate) return std::nullopt;
    return quorin::differenceFlags(*duplicate);
}

// A copy whose flags are unavailable counts as one that can be kept; only flags that are present
// can rule it out.
bool DuplicateViewModel::canBeKeptCopy() const {
    const auto own = differenceFlags();
    return !own || quorin::canBeKeptCopy(*own);
}

ScanLocationPtr DuplicateViewModel::scanLocation() const {
    auto duplicate = model();
    return duplicate ? scanLocationOf(*duplicate) : nullptr;
}

std::int64_t DuplicateViewModel::size() const {
    auto duplicate = model();
    return duplicate ? sizeOf(*duplicate) : 0;
}

std::int64_t DuplicateViewModel::exactSize() const {
    auto duplicate = model();
    return duplicate ? exactSizeOf(*duplicate) : 0;
}

std::optional<std::int64_t> DuplicateViewModel::hardlinkedGroupID() const {
    auto duplicate = model();
    return duplicate ? quorin::hardlinkedGroupID(*duplicate) : std::nullopt;
}

QDateTime DuplicateViewModel::dateOfModification() const {
    auto node = this->node();
    if (node && node->dateOfModification().isValid()) return node->dateOfModification();
    // Without a valid date the present time is returned, so two reads of such a copy can differ.
    return QDateTime::currentDateTimeUtc();
}

bool DuplicateViewModel::didTryToClean() const {
    auto duplicate = model();
    return duplicate && quorin::didTryToClean(*duplicate);
}

bool DuplicateViewModel::canPutBack() const {
    auto duplicate = model();
    return duplicate && quorin::canPutBack(*duplicate);
}

bool DuplicateViewModel::shouldExist() const {
    auto duplicate = model();
    // A copy that is gone answers true here, while the two checks above answer false.
    return !duplicate || quorin::shouldExist(*duplicate);
}

CleaningNotePtr DuplicateViewModel::cleaningNote() const {
    auto duplicate = model();
    return duplicate ? quorin::cleaningNote(*duplicate) : nullptr;
}

// Gives a place only for a copy with a cleaning note; url() and previewItemURL() treat an empty
// answer as not cleaned and go on to the node.
std::optional<FileUrl> DuplicateViewModel::cleanedDuplicateURL() const {
    auto duplicate = model();
    if (!duplicate || !quorin::cleaningNote(*duplicate)) return std::nullopt;
    return CleaningSession::currentURL(*duplicate);
}

void DuplicateViewModel::setDuplicateUrlsAccessible(bool accessible) {
    assert(dispatch::MainLoop::isMainThread());
    assign("duplicateUrlsAccessible", duplicateUrlsAccessible_, accessible);
}

std::optional<FileUrl> DuplicateViewModel::url() const {
    if (auto cleaned = cleanedDuplicateURL()) return cleaned;
    auto node = this->node();
    return node ? node->url() : std::nullopt;
}

// Works out the sort key once per node, so that sorting many copies does not parse their paths at
// each comparison. The returned reference points into this object and must not be held across a
// later call, which may replace the key.
const std::optional<PathOrderKey>& DuplicateViewModel::pathOrderKey() const {
    // Outlives the call, so that a reference can be returned when there is no node.
    static const std::optional<PathOrderKey> noKey;
    auto node = this->node();
    if (!node) {
        pathOrderKey_.reset();
        return noKey;
    }
    // Rebuilt when the copy's node is not the one the key was made from. A node without a URL gets
    // a kept entry with no key, so it is not asked again.
    if (!pathOrderKey_ || !pathOrderKey_->isOf(node)) {
        // The node's own URL, not url(): cleaning a copy moves the file but leaves its place in
        // the order.
        auto location = node->url();
        pathOrderKey_ = std::make_unique<KeptPathOrderKey>(
            KeptPathOrderKey{node, node.get(), location ? std::optional<PathOrderKey>(PathOrderKey(location->path())) : std::nullopt});
    }
    return pathOrderKey_->key;
}

std::optional<DuplicateFactor> DuplicateViewModel::orderingFactor(EquivalenceDifference difference) const {
    auto own = differences();
    return own ? own->factor(difference) : std::nullopt;
}

// Has the same precedence as url(), but asks the node for its preview file, which can be another
// file than the item.
std::optional<FileUrl> DuplicateViewModel::previewItemURL() const {
    if (auto cleaned = cleanedDuplicateURL()) return cleaned;
    auto node = this->node();
    return node ? node->previewURL() : std::nullopt;
}

DuplicateViewModel::PathForms& DuplicateViewModel::pathForms() {
    if (!pathForms_) pathForms_ = std::make_unique<PathForms>();
    return *pathForms_;
}

// Two levels of optional are kept: the outer says whether the path was worked out, the inner
// whether there is one. A copy without a URL is therefore looked up once, not on every read.
std::optional<QString> DuplicateViewModel::fullPath() {
    auto& keptFullPath = pathForms().fullPath;
    if (!keptFullPath) {
        // Linux folders have no localised display names: the path's bytes are only decoded (a
        // name that is not UTF-8 shows replacement characters and stays bytes everywhere else).
        auto location = url();
        keptFullPath = location ? std::optional<QString>(QString::fromUtf8(location->native())) : std::nullopt;
    }
    return *keptFullPath;
}

void DuplicateViewModel::setFullPath(std::optional<QString> fullPath) {
    willChangeValueForKey("fullPath");
    // An empty argument is kept as a known absence, so fullPath() then returns none and does not
    // work the path out again.
    pathForms().fullPath = std::move(fullPath);
    didChangeValueForKey("fullPath");
}

// The short form depends on the group, whose builder makes it from the node. Until there is one
// the answer is an empty list.
PathComponents DuplicateViewModel::shorthandPathComponents() {
    auto& keptShorthand = pathForms().shorthand;
    if (keptShorthand.shouldFetch()) {
        auto node = this->node();
        auto group = node ? equivalence() : nullptr;
        auto builder = group ? group->shorthandPathBuilder() : nullptr;
        // Without a node, group or builder nothing is kept: a later read with them builds it.
        if (builder) keptShorthand = FetchableValue<PathComponents>::fetchSucceeded(builder->buildShorthandComponents(*node));
    }
    return keptShorthand.value().value_or(PathComponents());
}

std::optional<PathComponents> DuplicateViewModel::customizedPathComponents() {
    auto& keptCustomized = pathForms().customized;
    if (!keptCustomized) {
        if (!model()) return std::nullopt;
        auto node = this->node();
        if (!node) return std::nullopt;
        keptCustomized = quorin::customizedPathComponents(*node);
    }
    return keptCustomized;
}

void DuplicateViewModel::setCustomizedPathComponents(std::optional<PathComponents> components) {
    // Only one level of optional here, unlike the full path: setting nothing empties the kept
    // value, and the next read builds it from the node again.
    assign("customizedPathComponents", pathForms().customized, std::move(components));
}

// Detection runs for the whole group, which writes each result back through setWarning(). The
// first copy read therefore settles the warning for the others too.
std::optional<DuplicateWarning> DuplicateViewModel::warning() {
    assert(dispatch::MainLoop::isMainThread());
    if (warning_.shouldFetch()) {
        // Without a group nothing is recorded, so a later read tries again.
        if (auto group = equivalence()) {
            group->detectWarnings();
            // A detection that wrote nothing for this copy found no warning: kept, so the next
            // read does not run the whole group's detection again.
            if (warning_.shouldFetch()) warning_ = FetchableValue<std::int64_t>::fetchFailed();
        }
    }
    // The kept value is the raw number; one that matches no warning reads as none.
    return warning_.flatMap([](std::int64_t raw) { return duplicateWarningFromRawValue(raw); });
}

// Applies a change to the warning inside a notice for its three keys and any further ones.
// resetCache() passes five more, so eight keys are announced in a single change.
template <typename Change>
void DuplicateViewModel::changeWarningKeys(const std::vector<std::string>& moreKeys, Change&& change) {
    const auto& warningKeys = warningKeysOfDuplicateViewModel();
    // A group's detection writes the warning of each of its copies: no list is copied for that.
    if (moreKeys.empty()) {
        changeValuesForKeys(warningKeys, std::forward<Change>(change));
        return;
    }
    auto keys = warningKeys;
    keys.insert(keys.end(), moreKeys.begin(), moreKeys.end());
    changeValuesForKeys(keys, std::forward<Change>(change));
}

void DuplicateViewModel::setWarning(std::optional<DuplicateWarning> warning) {
    assert(dispatch::MainLoop::isMainThread());
    changeWarningKeys({}, [&] {
        warning_ = FetchableValue<std::int64_t>::withFetchedValue(warning ? std::optional<std::int64_t>(rawValue(*warning)) : std::nullopt);
    });
}

std::optional<std::int64_t> DuplicateViewModel::rawWarning() {
    auto current = warning();
    return current ? std::optional<std::int64_t>(rawValue(*current)) : std::nullopt;
}

SelectionPermission DuplicateViewModel::selectionPermission() {
    auto current = warning();
    // No warning means no restriction on selecting the copy.
    return current ? quorin::selectionPermission(*current) : SelectionPermission::allowed;
}

// Without a services locator or preferences the answer is false, so the warning is still given.
bool DuplicateViewModel::originalSelectionWarningSuppressed() const {
    auto preferences = servicesLocator_ ? servicesLocator_->mixedPreferences() : nullptr;
    return preferences && preferences->suppressOriginalSelectionWarning();
}

bool DuplicateViewModel::allowsSelectAllWithinFolder() {
    auto group = equivalence();
    return group && group->allowsSelectAllWithinFolder();
}

void DuplicateViewModel::resetWarnings() {
    assert(dispatch::MainLoop::isMainThread());
    // Only empties the kept value; the group's detection runs again when the warning is next read.
    changeWarningKeys({}, [&] { warning_.reset(); });
}

// Empties the warning and the display values in one change, so observers do not see one without
// the other. The path forms and the order key are left as they are.
void DuplicateViewModel::resetCache() {
    assert(dispatch::MainLoop::isMainThread());
    changeWarningKeys(displayValueKeysOfDuplicateViewModel(), [&] {
        warning_.reset();
        resetDisplayValues();
    });
}

Specifications DuplicateViewModel::buildSpecifications() { return buildDuplicateSpecifications(*this); }

SpecificationsItemPtr DuplicateViewModel::selectedDifferenceSpecification() { return selectedDifferenceSpecificationOf(*this); }

void DuplicateViewModel::setInEquivalencePosition(InEquivalencePosition position) {
    assert(dispatch::MainLoop::isMainThread());
    assign("inEquivalencePosition", inEquivalencePosition_, position);
}

void DuplicateViewModel::populateSmartRuleSuggestionResolver(SmartRuleSuggestionResolver resolver) {
    assert(dispatch::MainLoop::isMainThread());
    // Kept even when the delegate is gone, and kept before the delegate is called, because
    // setSelected() sends it again.
    latestSmartRuleSuggestionResolver_ = std::move(resolver);
    if (auto delegate = delegate_.lock()) delegate->populateSmartRuleSuggestionResolver(latestSmartRuleSuggestionResolver_, *this);
}

void DuplicateViewModel::addToIgnoreList() {
    assert(dispatch::MainLoop::isMainThread());
    router().addToIgnoreListWithDuplicateViewModels({sharedSelf()});
}

RouterValidationResult DuplicateViewModel::validationOfAddToIgnoreList() {
    assert(dispatch::MainLoop::isMainThread());
    return router().validationAddToIgnoreListWithDuplicateViewModels({sharedSelf()});
}

void DuplicateViewModel::putBack() {
    assert(dispatch::MainLoop::isMainThread());
    if (auto delegate = delegate_.lock()) delegate->putBackWithDuplicateViewModel(*this);
}

// Compares the underlying copies, not the view models. Two view models whose copies are both gone
// compare equal, which agrees with their common hash of 0.
bool DuplicateViewModel::isEqual(const DuplicateViewModel& other) const { return model() == other.model(); }

// Follows the copy's address and becomes 0 once the copy is gone, so it is not constant over the
// view model's life.
std::size_t DuplicateViewModel::hash() const {
    auto duplicate = model();
    return duplicate ? std::hash<const void*>()(duplicate.get()) : 0;
}

}  // namespace quorin
