// The five display values of a copy's view model: reading, fetching, storing and dropping them.

#include <cassert>

#include "DuplicatesDetectionWorkflow/Sources/DuplicatesDetectionWorkflowImages.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "FileModel/Sources/Node/QNBaseNode.h"
#include "FileServices/Sources/Matching/WalkedIdentity.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// The name of a copy that has no node.
constexpr const char* kUndefinedDisplayName = "<undefined>";

DisplayImageBudget& displayImageBudget() { return DisplayImageBudget::shared(); }

}  // namespace

// Takes the kept images out of the budget, which would otherwise go on counting their bytes. The
// drop callbacks hold only weak pointers, so they could not reach this object any more. A view
// model whose values were never read has no slots and nothing to give back.
DuplicateViewModel::~DuplicateViewModel() {
    if (!displayValues_) return;
    for (const auto& slot : displayValues_->images) {
        if (slot.budgetEntry) displayImageBudget().forget(*slot.budgetEntry);
    }
}

DuplicateViewModel::DisplayValueSlots& DuplicateViewModel::displayValueSlots() {
    if (!displayValues_) displayValues_ = std::make_unique<DisplayValueSlots>();
    return *displayValues_;
}

// A queue given at construction wins. Otherwise images go to the default fetch queue and names to
// the default utility queue. The result is a reference, so no shared pointer is copied.
const DuplicateViewModel::OperationQueuePtr& DuplicateViewModel::queueOrDefault(const OperationQueuePtr& given, bool utility) const {
    if (given) return given;
    return utility ? defaultUtilityOperationQueue() : defaultFetchOperationQueue();
}

// Gathers on the main thread what the worker needs, so that the work does not touch the model. The
// preview URL comes first and the copy's own URL is the fallback; for a cleaned copy both are its
// present place.
DisplayImageInputs DuplicateViewModel::displayImageInputs(DisplayImageKind kind) const {
    DisplayImageInputs inputs;
    inputs.itemURL = previewItemURL();
    if (!inputs.itemURL) inputs.itemURL = url();
    const auto node = this->node();
    // Filled in for the grid image alone, the one kind whose work looks at the type.
    if (kind == DisplayImageKind::gridImage && node) inputs.nodeType = node->type();
    // The walk's identity belongs to the walked file only: not to a cleaned copy's new place, nor
    // to the picture file of a library item.
    const auto walkedURL = node ? node->url() : std::nullopt;
    if (walkedURL && inputs.itemURL && *walkedURL == *inputs.itemURL) {
        inputs.walkedIdentity = walkedIdentity(node->attributes(), node->location());
    }
    return inputs;
}

// A read never waits: when nothing is kept it queues the work and returns no image, and the result
// is announced once it has been stored. A failed fetch shows the missing icon instead.
std::optional<QImage> DuplicateViewModel::displayImage(DisplayImageKind kind) {
    assert(dispatch::MainLoop::isMainThread());
    auto& slot = displayImageSlot(kind);
    if (slot.cache.shouldFetch()) {
        // Marked before the work is queued, so that further reads while it runs do not queue it
        // again.
        slot.cache.markInProgress();
        std::weak_ptr<DuplicateViewModel> weakSelf = sharedSelf();
        // The work carries a weak pointer, so waiting in the queue does not keep the view model
        // alive, and the slot's generation, by which the result is later accepted or refused. The
        // pointer is locked only back on the main loop.
        queueOrDefault(fetchOperationQueue_, false)
            ->addOperation([weakSelf, kind, generation = slot.generation, inputs = displayImageInputs(kind)] {
                auto outcome = runDisplayImageWork(kind, inputs);
                if (!outcome) return;  // never shown: the value keeps its in-progress answer
                dispatch::MainLoop::shared().post([weakSelf, kind, generation, image = std::move(*outcome)]() mutable {
                    if (auto self = weakSelf.lock()) self->storeDisplayImage(kind, generation, std::move(image));
                });
            });
    }
    switch (slot.cache.state()) {
        case FetchableValue<QImage>::State::fetchSucceeded:
            // Counts as a read in this turn, which protects the image until the turn ends.
            if (slot.budgetEntry) displayImageBudget().touch(*slot.budgetEntry);
            return slot.cache.value();
        case FetchableValue<QImage>::State::fetchFailed:
            return missingIcon();
        default:
            return std::nullopt;
    }
}

std::optional<QImage> DuplicateViewModel::gridPreview() {
    const auto& slot = displayImageSlot(DisplayImageKind::gridPreview);
    auto preview = displayImage(DisplayImageKind::gridPreview);
    // Checked after the read, since displayImage() has by then turned a failure into the missing
    // icon. The ordinary preview is returned instead, and reading it may start a fetch of its own.
    if (slot.cache.state() == FetchableValue<QImage>::State::fetchFailed) return image();
    return preview;
}

void DuplicateViewModel::storeDisplayImage(DisplayImageKind kind, std::uint64_t generation, std::optional<QImage> image) {
    auto& slot = displayImageSlot(kind);
    // A fetch started before the cache was last emptied must not refill it.
    if (slot.generation != generation || slot.cache.state() != FetchableValue<QImage>::State::fetchInProgress) return;
    // The slot is changed inside the notice for its key, so that observers read the image again.
    changeValuesForKeys({displayImageKey(kind)}, [&] {
        if (image) {
            // Measured before the image is moved into the cache.
            const std::int64_t bytes = image->sizeInBytes();
            std::weak_ptr<DuplicateViewModel> weakSelf = sharedSelf();
            slot.cache = FetchableValue<QImage>::fetchSucceeded(std::move(*image));
            // Admission may drop older images at once but not this one, which counts as read in
            // the current turn. The callback carries the generation, so it does nothing if the
            // slot has been emptied since.
            slot.budgetEntry = displayImageBudget().admit(bytes, [weakSelf, kind, generation] {
                if (auto self = weakSelf.lock()) self->dropDisplayImage(kind, generation);
            });
        } else {
            slot.cache = FetchableValue<QImage>::fetchFailed();
        }
    });
}

void DuplicateViewModel::dropDisplayImage(DisplayImageKind kind, std::uint64_t generation) {
    auto& slot = displayImageSlot(kind);
    if (slot.generation != generation) return;
    // Silent: the image is still valid, only no longer kept; the next read fetches it again.
    slot.cache.reset();
    // The budget has already removed the entry when it calls this, so the identifier is cleared
    // without forget().
    slot.budgetEntry.reset();
    // Moves the slot past the dropped image: if it was stored under generation 3, the slot is now
    // at 4 and anything still tagged 3 is ignored.
    ++slot.generation;
}

QString DuplicateViewModel::nameWhileNotFetched() const {
    const auto node = this->node();
    if (!node) return QString::fromLatin1(kUndefinedDisplayName);
    const std::string_view name = node->relativeName();
    // The length is passed because a string view need not end in a null byte.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Unlike an image, a name has an answer while it is being fetched: the node's relative name, or
// the undefined text without a node.
QString DuplicateViewModel::name() {
    assert(dispatch::MainLoop::isMainThread());
    auto& values = displayValueSlots();
    if (values.name.shouldFetch()) {
        values.name.markInProgress();
        DisplayNameInputs inputs;
        if (const auto node = this->node()) {
            // Without a node this stays false and the work fails, so the name remains in progress
            // until the next reset.
            inputs.hasNode = true;
            inputs.relativeName = std::string(node->relativeName());
            inputs.canTakeNameFromURL = node->canTakeNameFromURL();
            inputs.url = url();
        }
        std::weak_ptr<DuplicateViewModel> weakSelf = sharedSelf();
        queueOrDefault(utilityOperationQueue_, true)
            ->addOperation([weakSelf, generation = values.nameGeneration, inputs = std::move(inputs)] {
                auto outcome = runDisplayNameWork(inputs);
                if (!outcome) return;
                dispatch::MainLoop::shared().post([weakSelf, generation, name = std::move(*outcome)]() mutable {
                    if (auto self = weakSelf.lock()) self->storeDisplayName(generation, std::move(name));
                });
            });
    }
    if (const auto& fetched = values.name.value(); fetched && values.name.state() == FetchableValue<QString>::State::fetchSucceeded) {
        return *fetched;
    }
    return nameWhileNotFetched();
}

void DuplicateViewModel::storeDisplayName(std::uint64_t generation, std::optional<QString> name) {
    auto& values = displayValueSlots();
    // The same two tests as for an image: a result from before a reset, or one for a value no
    // longer in progress, is discarded.
    if (values.nameGeneration != generation || values.name.state() != FetchableValue<QString>::State::fetchInProgress) return;
    changeValuesForKeys({"name"}, [&] { values.name = FetchableValue<QString>::withFetchedValue(std::move(name)); });
}

// Announces nothing itself; resetCache() calls it inside its own change notice.
void DuplicateViewModel::resetDisplayValues() {
    // Never read: nothing kept and no fetch under way. Once made, the slots stay, so that their
    // generations keep moving on and a fetch started before this reset cannot refill them.
    if (!displayValues_) return;
    for (auto& slot : displayValues_->images) {
        // These images leave by the owner's choice, so the budget has to be told before the
        // identifier is lost.
        if (slot.budgetEntry) displayImageBudget().forget(*slot.budgetEntry);
        slot.budgetEntry.reset();
        slot.cache.reset();
        ++slot.generation;
    }
    displayValues_->name.reset();
    ++displayValues_->nameGeneration;
}

}  // namespace quorin
