/*
 * Presents one group of copies: its row values, members, total size, preview, display orders and
 * warnings. Most answers start at model(), which turns null once the group is gone, and then fall
 * back to an empty or default value. Copies are reached through the delegate, which supplies their
 * view models; the name and images of the row come from the automatic original among them. The
 * originals and the path builder are looked up once and kept, while the display orders live in
 * orders_ and change inside a key-value change so that observers hear of it. Warnings are worked
 * out from a snapshot of inputs that is remembered, so an unchanged selection costs no second
 * pass.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"

#include <set>

#include <QFile>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"
#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowModule.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceWarningRule.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/ShorthandPathBuilder.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/WorkflowServicesLocator.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileModel/Sources/Preferences/AutoselectionRules.h"
#include "FileServices/Sources/Equivalence/EquivalenceKindStorage.h"
#include "FileServices/Sources/ResultsStore/ResultsStoreContext.h"
#include "FileServices/Sources/ResultsStore/StoredDifferences.h"
#include "PreferencesWorkflow/Sources/Storage/MixedPreferences.h"
#include "SpecificTools/Sources/Logging/Logger.h"
#include "Tools/Sources/CoreData/CoreData.h"

namespace quorin {

namespace {

// The two orders derived from the non-reorderable list. Resetting them announces these keys alone;
// replacing the list announces its own key too.
const std::vector<std::string>& displayedOrderKeysOfEquivalenceViewModel() {
    static const std::vector<std::string> keys = {"displayedDuplicates", "gridViewDisplayedDuplicates"};
    return keys;
}

// Made once: every arrangement gives each shown group its list.
const std::vector<std::string>& nonReorderableOrderKeysOfEquivalenceViewModel() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> made{"nonReorderableDisplayedDuplicates"};
        const auto& displayed = displayedOrderKeysOfEquivalenceViewModel();
        made.insert(made.end(), displayed.begin(), displayed.end());
        return made;
    }();
    return keys;
}

// An empty URL means no usable preview: no node, no preview path, or a path that cannot be
// reached. Callers test isEmpty() and try the next candidate.
QUrl reachablePreviewOfEquivalenceMember(const DuplicateViewModel& member) {
    const auto node = member.node();
    const auto preview = node ? node->previewURL() : std::nullopt;
    if (!preview || !preview->isReachable()) return {};
    // The path bytes go through Qt's file name decoding, and fromLocalFile keeps characters such
    // as # as part of the path instead of reading them as URL syntax.
    return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(preview->native())));
}

}  // namespace

EquivalenceViewModel::EquivalenceViewModel(std::shared_ptr<QNEquivalence> equivalence, DuplicatesDetectionRouter& router,
                                           ServicesLocatorPtr servicesLocator,
                                           const std::shared_ptr<QNEquivalenceViewModelDelegate>& delegate)
    : EntityViewModel(std::move(equivalence), router), servicesLocator_(std::move(servicesLocator)), delegate_(delegate) {}

// The base supplies shared_from_this(), so the pointer has to be cast back. It needs an instance
// already owned by a shared pointer and so cannot be used in the constructor.
std::shared_ptr<EquivalenceViewModel> EquivalenceViewModel::sharedSelf() {
    return std::static_pointer_cast<EquivalenceViewModel>(shared_from_this());
}

// Null when the base model was dropped, when the group has left its context, or when it is
// deleted. Callers must check the result at each use and not keep it as proof that the group still
// exists.
std::shared_ptr<QNEquivalence> EquivalenceViewModel::model() const {
    auto group = std::dynamic_pointer_cast<QNEquivalence>(baseModel());
    if (!group || !group->managedObjectContext() || group->isDeleted()) return nullptr;
    return group;
}

// --- values of the group row

std::string EquivalenceViewModel::description() const {
    // name() is empty only when the group is gone, so the localized text stands for that case; a
    // group without an original still has its last resort name.
    auto shown = name();
    return shown ? shown->toStdString() : DuplicatesDetectionWorkflowModule::localized("No name");
}

std::optional<QString> EquivalenceViewModel::name() const {
    const auto group = model();
    if (!group) return std::nullopt;
    // The cast is needed because the automatic original is looked up and stored on first use, even
    // from a const getter.
    auto self = const_cast<EquivalenceViewModel*>(this);
    // The original's own name comes first, then the last component of its location, and then the
    // group's last resort name.
    if (auto original = self->automaticOriginalDuplicate()) {
        if (auto own = original->value<QString>("name")) return own;
        if (auto location = original->url()) return QFile::decodeName(QByteArray::fromStdString(location->lastPathComponent()));
    }
    return QString::fromStdString(group->lastResortName());
}

QImage EquivalenceViewModel::automaticOriginalImage(const char* key) const {
    auto original = const_cast<EquivalenceViewModel*>(this)->automaticOriginalDuplicate();
    auto own = original ? original->value<QImage>(key) : std::nullopt;
    // No original, no value and a null image all end in the missing icon, so the row has a picture
    // in each case.
    return own && !own->isNull() ? *own : missingIcon();
}

QImage EquivalenceViewModel::image() const { return automaticOriginalImage("image"); }
QImage EquivalenceViewModel::typeIcon() const { return automaticOriginalImage("typeIcon"); }
QImage EquivalenceViewModel::gridPreview() const { return automaticOriginalImage("gridPreview"); }

// Unlike the other images this one has no fallback icon: an absent value is passed on, and the
// caller decides what to show.
std::optional<QImage> EquivalenceViewModel::gridImage() const {
    auto original = const_cast<EquivalenceViewModel*>(this)->automaticOriginalDuplicate();
    return original ? original->value<QImage>("gridImage") : std::nullopt;
}

EquivalenceDifferencesInfo EquivalenceViewModel::differencesInfo() const {
    const auto group = model();
    // The qualification is required: inside the class the plain name finds this member function,
    // which hides the free function.
    return group ? quorin::differencesInfo(*group) : EquivalenceDifferencesInfo();
}

bool EquivalenceViewModel::userSeenDifferencesTip() const {
    // Without a services locator or preferences the tip counts as not seen, and the setter below
    // does nothing.
    const auto preferences = servicesLocator_ ? servicesLocator_->mixedPreferences() : nullptr;
    return preferences && preferences->userSeenDifferencesTip();
}

void EquivalenceViewModel::setUserSeenDifferencesTip(bool seen) {
    if (auto preferences = servicesLocator_ ? servicesLocator_->mixedPreferences() : nullptr) preferences->set_userSeenDifferencesTip(seen);
}

bool EquivalenceViewModel::isSimilar() const {
    const auto group = model();
    return group && equivalenceKind(*group).isSimilar();
}

bool EquivalenceViewModel::expanded() const {
    const auto group = model();
    return group && group->expanded();
}

void EquivalenceViewModel::setExpanded(bool expanded) {
    const auto group = model();
    auto* context = group ? group->managedObjectContext() : nullptr;
    if (!context) return;
    // Folding a row is written without undo, so that it does not become a step the user has to
    // undo. The block may capture by reference because the call waits for it. A failure is logged
    // and not reported to the caller.
    const auto stored = performBlockWithoutUndoAndWait(*context, [&]() -> Result<void> {
        group->setExpanded(expanded);
        return {};
    });
    if (!stored.ok()) Logger::instance().logError(stored.error(), "EquivalenceViewModel");
}

// --- members

DuplicateViewModelPtr EquivalenceViewModel::viewModelOf(const std::shared_ptr<QNDuplicate>& duplicate) const {
    // The delegate is locked for each lookup and may be gone, so callers must expect null even for
    // an existing copy.
    auto delegate = delegate_.lock();
    if (!delegate || !duplicate) return nullptr;
    return delegate->viewModelForDuplicate(duplicate, const_cast<EquivalenceViewModel*>(this));
}

EquivalenceViewModel::Members EquivalenceViewModel::members(bool selectedOnly) const {
    Members found;
    const auto group = model();
    if (!group) return found;
    for (const auto& duplicate : selectedOnly ? group->selectedDuplicates() : group->duplicates()) {
        auto member = viewModelOf(duplicate);
        // Copies without a view model, copies that should no longer exist and ignored copies are
        // left out, so the result can be shorter than the group's own list.
        if (!member || !member->shouldExist() || member->ignored()) continue;
        // The group's selected list supplies the candidates, but the copy's view model has the
        // last word on whether it is selected.
        if (selectedOnly && !member->selected()) continue;
        found.push_back(std::move(member));
    }
    return found;
}

EquivalenceViewModel::Members EquivalenceViewModel::selectedDuplicates() const { return members(true); }

DuplicateViewModelPtr EquivalenceViewModel::originalDuplicate() {
    // The optional tells "not looked up yet" from "looked up, none found". A null result is stored
    // too, so a group without an original is not searched again at each call.
    if (!originalDuplicate_) {
        const auto group = model();
        originalDuplicate_ = group ? viewModelOf(group->originalDuplicate()) : nullptr;
    }
    return *originalDuplicate_;
}

void EquivalenceViewModel::setOriginalDuplicate(DuplicateViewModelPtr duplicate) {
    // Wrapped in an optional so that a null is stored as a known answer and does not start a new
    // lookup.
    assign("originalDuplicate", originalDuplicate_, std::optional<DuplicateViewModelPtr>(std::move(duplicate)));
}

DuplicateViewModelPtr EquivalenceViewModel::automaticOriginalDuplicate() {
    if (!automaticOriginalDuplicate_) {
        const auto group = model();
        // Taken from the group's initial original and kept apart from originalDuplicate_, so
        // setting the latter leaves the name and images of the row as they are.
        automaticOriginalDuplicate_ = group ? viewModelOf(group->initialOriginalDuplicate()) : nullptr;
    }
    return *automaticOriginalDuplicate_;
}

void EquivalenceViewModel::setAutomaticOriginalDuplicate(DuplicateViewModelPtr duplicate) {
    assign("automaticOriginalDuplicate", automaticOriginalDuplicate_, std::optional<DuplicateViewModelPtr>(std::move(duplicate)));
}

// Adds up the given size of the members, counting copies that are hard links of one another once.
// With A and B in chain 7 at 100 each and C in no chain at 50, the sum is 150, not 250.
std::int64_t EquivalenceViewModel::sizeCountingHardLinksOnce(std::int64_t (DuplicateViewModel::*sizeOfMember)() const) const {
    const auto group = model();
    if (!group) return 0;
    // The group's hard-link groups in one pass: sorting thousands of groups by size must not
    // detect every difference of every copy first.
    const auto duplicates = group->duplicates();
    // The chains are matched to `duplicates` by position, which is why the loop walks the group's
    // raw list and not members(). When there is no such list, each member is asked for its own
    // chain.
    const auto chains = hardlinkedGroupIDsBeforeDetection(*group);
    std::int64_t sum = 0;
    std::set<std::int64_t> countedChains;
    for (std::size_t position = 0; position < duplicates.size(); ++position) {
        const auto member = viewModelOf(duplicates[position]);
        // This filter must come before the chain is recorded: if an ignored copy claimed its
        // chain, a visible hard link of it would be left out of the sum.
        if (!member || !member->shouldExist() || member->ignored()) continue;
        const auto chain = chains ? (*chains)[position] : member->hardlinkedGroupID();
        // The first counted member of a chain adds its size and later ones are skipped. A copy
        // without a chain is always added.
        if (chain && !countedChains.insert(*chain).second) continue;
        sum += ((*member).*sizeOfMember)();
    }
    return sum;
}

std::int64_t EquivalenceViewModel::size() const { return sizeCountingHardLinksOnce(&DuplicateViewModel::size); }

std::int64_t EquivalenceViewModel::exactSize() const { return sizeCountingHardLinksOnce(&DuplicateViewModel::exactSize); }

QUrl EquivalenceViewModel::previewItemURL() {
    // The original is preferred, then the first member with a reachable preview, and finally the
    // missing icon.
    if (auto original = originalDuplicate()) {
        auto preview = reachablePreviewOfEquivalenceMember(*original);
        if (!preview.isEmpty()) return preview;
    }
    for (const auto& member : members()) {
        auto preview = reachablePreviewOfEquivalenceMember(*member);
        if (!preview.isEmpty()) return preview;
    }
    return missingIconURL();
}

std::shared_ptr<const ShorthandPathBuilder> EquivalenceViewModel::shorthandPathBuilder() {
    // Built from the nodes the members have at the first call and then handed out unchanged until
    // the setter replaces it. Members without a node are left out.
    if (!shorthandPathBuilder_) {
        ShorthandPathBuilder::Nodes nodes;
        for (const auto& member : members()) {
            if (auto node = member->node()) nodes.insert(std::move(node));
        }
        shorthandPathBuilder_ = std::make_shared<const ShorthandPathBuilder>(std::move(nodes));
    }
    return *shorthandPathBuilder_;
}

void EquivalenceViewModel::setShorthandPathBuilder(std::shared_ptr<const ShorthandPathBuilder> builder) {
    shorthandPathBuilder_ = std::move(builder);
}

// --- display orders

void EquivalenceViewModel::setNonReorderableDisplayedDuplicates(Members members) {
    // The derived orders depend on this list, so all three keys are announced around a single
    // change and observers of any of them read the new state.
    changeValuesForKeys(nonReorderableOrderKeysOfEquivalenceViewModel(), [&] { orders_.setNonReorderableDisplayedDuplicates(std::move(members)); });
}

void EquivalenceViewModel::setNonReorderableDisplayedDuplicatesInPathOrder(Members members, std::shared_ptr<const LocalizedTextOrder> texts) {
    changeValuesForKeys(nonReorderableOrderKeysOfEquivalenceViewModel(),
                        [&] { orders_.setNonReorderableDisplayedDuplicatesInPathOrder(std::move(members), std::move(texts)); });
}

void EquivalenceViewModel::setNonReorderableDisplayedCopiesInPathOrder(CopiesSource copies, std::shared_ptr<const LocalizedTextOrder> texts) {
    // Hands over a function instead of a list, so the copies' view models are requested only when
    // it runs. It is given to orders_, a member of this object, so a strong pointer to self would
    // form a cycle.
    auto makeMembers = [weakSelf = std::weak_ptr<EquivalenceViewModel>(std::static_pointer_cast<EquivalenceViewModel>(shared_from_this())),
                        copies = std::move(copies)] {
        Members members;
        const auto self = weakSelf.lock();
        const auto delegate = self ? self->delegate() : nullptr;
        // By the time this runs, the view model or its delegate may be gone; the list is then
        // empty, as it is without a source.
        if (!delegate || !copies) return members;
        const auto listed = copies();
        members.reserve(listed.size());
        for (const auto& copy : listed) {
            // The source's order is kept, and copies for which the delegate has no view model are
            // skipped.
            if (auto member = delegate->viewModelForDuplicate(copy, self.get())) members.push_back(std::move(member));
        }
        return members;
    };
    changeValuesForKeys(nonReorderableOrderKeysOfEquivalenceViewModel(),
                        [&] { orders_.setNonReorderableDisplayedDuplicatesInPathOrder(std::move(makeMembers), std::move(texts)); });
}

// The selected difference, if there is one, is passed along to steer the order. The list is a
// reference obtained from orders_, so copy it before calling anything that replaces or resets the
// orders.
const EquivalenceViewModel::Members& EquivalenceViewModel::displayedDuplicates() {
    const auto difference = selectedDifference();
    return orders_.displayedDuplicates(difference ? std::optional<EquivalenceDifference>(difference->boxed()) : std::nullopt);
}

const EquivalenceViewModel::Members& EquivalenceViewModel::gridViewDisplayedDuplicates() { return orders_.gridViewDisplayedDuplicates(); }

void EquivalenceViewModel::updateDisplayedDuplicates() {
    changeValuesForKeys(displayedOrderKeysOfEquivalenceViewModel(), [&] { orders_.reset(); });
}

void EquivalenceViewModel::setSelectedDifference(const std::optional<EquivalenceDifferenceBox>& difference) {
    changeSelectedDifference(*this, difference);
}

// Call this before moving children and didRearrangeChildren() afterwards. With the factory as
// delegate the pair suppresses and restores scrolling, so leaving out the second call would leave
// it suppressed.
void EquivalenceViewModel::willRearrangeChildren() {
    if (auto delegate = delegate_.lock()) delegate->willRearrangeChildrenOfEquivalence(*this);
}

void EquivalenceViewModel::didRearrangeChildren() {
    if (auto delegate = delegate_.lock()) delegate->didRearrangeChildrenOfEquivalence(*this);
}

// --- warnings

EquivalenceViewModel::WarningInputs EquivalenceViewModel::warningInputs() const {
    WarningInputs inputs;
    const auto group = model();
    if (auto* context = group ? group->managedObjectContext() : nullptr) {
        const auto rules = ResultsStoreContext(*context).localAutoselectionRules();
        // Missing rules count as not allowing the selection.
        inputs.allowInvalidMediaLibraries = rules && rules->allowSelectionOfMembersOfInvalidMediaLibraries();
        inputs.configuration = group->currentSelectionConfiguration();
    }
    inputs.members = members();
    return inputs;
}

void EquivalenceViewModel::detectWarnings() { detectWarningsFrom(warningInputs()); }

// The snapshot covers the media library rule, the selection configuration and the members. When
// all equal those of the last pass, nothing is done; detectWarnings() runs regardless, for changes
// outside the snapshot such as a copy's difference flags.
void EquivalenceViewModel::detectWarningsAfterSelectionChange() {
    auto inputs = warningInputs();
    if (warningsDetectedFor_ != inputs) detectWarningsFrom(inputs);
}

void EquivalenceViewModel::detectWarningsFrom(const WarningInputs& inputs) {
    EquivalenceWarningFacts facts;
    facts.allowInvalidMediaLibraries = inputs.allowInvalidMediaLibraries;
    std::size_t keptCount = 0;
    // Counts the copies that would remain: not selected and fit to be kept. With three copies, two
    // of them selected and the third fit to be kept, the count is 1 and lastOneLeft is true; with
    // none or two remaining it is false. The count has to be complete before the loop below,
    // because each warning uses it.
    for (const auto& member : inputs.members) keptCount += !member->selected() && member->canBeKeptCopy() ? 1 : 0;
    facts.lastOneLeft = keptCount == 1;
    for (const auto& member : inputs.members) {
        const auto flags = member->differenceFlags();
        // A copy whose difference flags are not available keeps the warning it had.
        if (!flags) continue;
        member->setWarning(equivalenceMemberWarning(*flags, member->selected(), facts));
    }
    // Recorded by a forced pass too, so a selection notice that follows with the same inputs does
    // not repeat the work.
    warningsDetectedFor_ = inputs;
}

void EquivalenceViewModel::resetCache() {
    // The row's name and images are read through the automatic original, so its cache is the one
    // to clear. The originals, path builder and orders held here stay as they are.
    if (auto original = automaticOriginalDuplicate()) original->resetCache();
}

}  // namespace quorin
