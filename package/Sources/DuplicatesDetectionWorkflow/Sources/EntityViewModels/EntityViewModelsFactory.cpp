/*
 * Serves view models for groups and copies on request and turns change notices of the context into
 * new warnings and listener calls. A request looks in the entity's transient slot first; on a miss
 * the view model is made with this factory as its delegate and put there for the next request.
 * View models ask for their relatives through the delegate methods, which end in the same two
 * lookups. A notice is filtered down to the groups whose selection configuration changed, their
 * warnings are detected, and then the listeners are told. Create it through make(), because the
 * context subscription needs a factory already owned by a shared pointer.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModelsFactory.h"

#include <algorithm>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModel.h"
#include "FileModel/Sources/CoreData/ManagedObjectViewModel.h"
#include "FileModel/Sources/CoreData/QNDuplicate.h"
#include "FileModel/Sources/CoreData/QNEquivalence.h"
#include "base/Sources/GCD+Extensions.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

namespace {

// The view model of type T in the entity's slot; none when the slot is empty or holds another kind.
template <typename T>
std::shared_ptr<T> factoryViewModelInSlot(const objectstore::ManagedObject& entity) {
    const std::any* slot = entity.transient(EntityViewModelsFactory::kPrivateViewModelSlot);
    if (!slot) return nullptr;
    // std::any matches the exact stored type, not a base or derived one, so the T asked for here
    // must be the T that factoryKeepViewModel stored.
    if (const auto* viewModel = std::any_cast<std::shared_ptr<T>>(slot)) return *viewModel;
    return nullptr;
}

// Keeps the view model on the entity: strongly in the slot while the entity belongs to a context,
// weakly as its private view model in any case.
template <typename Entity, typename T>
void factoryKeepViewModel(Entity& entity, const std::shared_ptr<T>& viewModel) {
    // The cast gives null for a view model that is no ManagedObjectViewModel; the slot below can
    // still keep such a view model.
    entity.setPrivateViewModel(std::dynamic_pointer_cast<ManagedObjectViewModel>(viewModel));
    if (entity.managedObjectContext()) entity.setTransient(EntityViewModelsFactory::kPrivateViewModelSlot, std::any(viewModel));
}

// Without a context or an undo manager the change counts as Direct, the same as when neither undo
// nor redo is running.
QNActivityLogItem::InteractionType factoryInteractionTypeOf(const objectstore::ManagedObjectContext* context) {
    const auto* undoManager = context ? context->undoManager() : nullptr;
    if (undoManager && undoManager->isUndoing()) return QNActivityLogItem::InteractionType::Undo;
    if (undoManager && undoManager->isRedoing()) return QNActivityLogItem::InteractionType::Redo;
    return QNActivityLogItem::InteractionType::Direct;
}

}  // namespace

EntityViewModelsFactory::EquivalenceViewModelMaker EntityViewModelsFactory::standardEquivalenceViewModelMaker() {
    return [](const std::shared_ptr<QNEquivalence>& equivalence, DuplicatesDetectionRouter& router, const ServicesLocatorPtr& servicesLocator,
              const std::shared_ptr<QNEquivalenceViewModelDelegate>& delegate) -> EquivalenceViewModelPtr {
        return std::make_shared<EquivalenceViewModel>(equivalence, router, servicesLocator, delegate);
    };
}

// The context is used at once to subscribe and the router is dereferenced for each new view model,
// so neither may be null.
std::shared_ptr<EntityViewModelsFactory> EntityViewModelsFactory::make(std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext,
                                                                       RouterPtr router, ServicesLocatorPtr servicesLocator,
                                                                       std::weak_ptr<QNEntityViewModelsFactoryDelegate> delegate,
                                                                       EquivalenceViewModelMaker makeEquivalenceViewModel) {
    auto factory = std::make_shared<EntityViewModelsFactory>(Key{}, std::move(managedObjectContext), std::move(router),
                                                             std::move(servicesLocator), std::move(delegate),
                                                             std::move(makeEquivalenceViewModel));
    // The factory owns both the context and the subscription, so a handler holding the factory
    // strongly could keep it alive through its own members.
    std::weak_ptr<EntityViewModelsFactory> weakFactory = factory;
    factory->contextChanges_ = factory->managedObjectContext_->onObjectsDidChange([weakFactory](const objectstore::ObjectsDidChange& notice) {
        // On the main thread the notice is handled before the handler returns, so an undo or redo
        // in progress can still be seen on the context's undo manager.
        if (dispatch::MainLoop::isMainThread()) {
            if (auto self = weakFactory.lock()) self->didChangeManagedObjectContext(notice);
            return;
        }
        // The notice is captured by value because the block must not rely on the reference passed
        // to the handler. The weak pointer is locked inside the block, since the factory may be
        // gone when it runs.
        TZExecuteOnMainQueue([weakFactory, notice] {
            if (auto self = weakFactory.lock()) self->didChangeManagedObjectContext(notice);
        });
    });
    return factory;
}

// Only stores its arguments. The subscription is added by make(), because no weak pointer to the
// factory can be had while it is being constructed.
EntityViewModelsFactory::EntityViewModelsFactory(Key, std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext,
                                                 RouterPtr router, ServicesLocatorPtr servicesLocator,
                                                 std::weak_ptr<QNEntityViewModelsFactoryDelegate> delegate,
                                                 EquivalenceViewModelMaker makeEquivalenceViewModel)
    : managedObjectContext_(std::move(managedObjectContext)),
      router_(std::move(router)),
      servicesLocator_(std::move(servicesLocator)),
      makeEquivalenceViewModel_(std::move(makeEquivalenceViewModel)),
      delegate_(std::move(delegate)) {}

// Members are destroyed in reverse order of declaration, so the subscription, declared last, ends
// while the factory still holds the context.
EntityViewModelsFactory::~EntityViewModelsFactory() = default;

// --- view models

DuplicateViewModelPtr EntityViewModelsFactory::viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate) {
    if (!duplicate) return nullptr;
    // The slot is the one place searched, so two requests for a copy in a context share an
    // instance, while two requests for a copy without a context make two.
    if (auto found = factoryViewModelInSlot<DuplicateViewModel>(*duplicate)) return found;
    auto viewModel = std::make_shared<DuplicateViewModel>(duplicate, *router_, servicesLocator_, shared_from_this(),
                                                          DuplicateViewModel::defaultFetchOperationQueue(),
                                                          DuplicateViewModel::defaultUtilityOperationQueue());
    factoryKeepViewModel(*duplicate, viewModel);
    return viewModel;
}

EntityViewModelsFactory::EquivalenceViewModelPtr EntityViewModelsFactory::viewModelForEquivalence(
    const std::shared_ptr<QNEquivalence>& equivalence) {
    if (!equivalence || !makeEquivalenceViewModel_) return nullptr;
    // Groups are stored and looked up as the interface type, whatever class the maker builds.
    // Asking for the concrete class here would miss the slot each time.
    if (auto found = factoryViewModelInSlot<EquivalenceViewModelInterface>(*equivalence)) return found;
    auto viewModel = makeEquivalenceViewModel_(equivalence, *router_, servicesLocator_, shared_from_this());
    // A null from the maker is not stored, so the next request calls the maker again.
    if (viewModel) factoryKeepViewModel(*equivalence, viewModel);
    return viewModel;
}

// --- listeners

void EntityViewModelsFactory::insertListener(const ListenerHolder& holder) {
    // Holders whose listener has died are dropped here, at the next insertion. Until then
    // tellListeners passes over them.
    std::erase_if(listeners_, [](const ListenerHolder& kept) { return !kept.object(); });
    // A listener registered twice is kept once, so it hears each change once.
    if (std::find(listeners_.begin(), listeners_.end(), holder) == listeners_.end()) listeners_.push_back(holder);
}

void EntityViewModelsFactory::removeListener(const ListenerHolder& holder) {
    std::erase(listeners_, holder);
}

// --- change handling

void EntityViewModelsFactory::didChangeManagedObjectContext(const objectstore::ObjectsDidChange& notice) {
    const auto changed = equivalencesWithChangedSelectionConfiguration(notice);
    if (changed.empty()) return;
    // Read while the context is still inside the undo or redo that posted the notice.
    const auto interactionType = factoryInteractionTypeOf(notice.context);
    // This loop finishes for all changed groups before the first listener runs, so a listener may
    // read the warnings of any of them. A group without a view model gets one here.
    for (const auto& equivalence : changed) {
        if (auto viewModel = viewModelForEquivalence(equivalence)) viewModel->detectWarningsAfterSelectionChange();
    }
    tellListeners(changed, interactionType);
}

std::vector<std::shared_ptr<QNEquivalence>> EntityViewModelsFactory::equivalencesWithChangedSelectionConfiguration(
    const objectstore::ObjectsDidChange& notice) {
    std::vector<std::shared_ptr<QNEquivalence>> changed;
    for (std::size_t position = 0; position < notice.updated.size(); ++position) {
        // The notice answers by position in `updated`, so the index has to match the object cast
        // below. The key is checked first; the cast then leaves out objects that are not groups.
        if (!notice.changedValueForKey(position, QNEquivalence::kCurrentSelectionConfigurationKey)) continue;
        if (auto equivalence = std::dynamic_pointer_cast<QNEquivalence>(notice.updated[position])) changed.push_back(std::move(equivalence));
    }
    return changed;
}

void EntityViewModelsFactory::tellListeners(const std::vector<std::shared_ptr<QNEquivalence>>& equivalences,
                                            QNActivityLogItem::InteractionType interactionType) {
    // A listener may insert or remove listeners during its call, which would invalidate iterators
    // into listeners_. The copy keeps the loop stable, and one inserted meanwhile is first told at
    // the next change.
    const auto snapshot = listeners_;
    for (const auto& holder : snapshot) {
        if (std::find(listeners_.begin(), listeners_.end(), holder) == listeners_.end()) continue;
        if (auto listener = holder.object()) {
            listener->entityViewModelsFactoryDidChangeSelectionConfigurationsOf(*this, equivalences, interactionType);
        }
    }
}

// --- as a delegate of the view models it made

std::shared_ptr<EquivalenceViewModelInterface> EntityViewModelsFactory::eqivalenceViewModelForEquivalence(
    const std::shared_ptr<QNEquivalence>& equivalence, DuplicateViewModel&) {
    return viewModelForEquivalence(equivalence);
}

// The last resolver handed over wins, whichever copy's view model sent it.
void EntityViewModelsFactory::populateSmartRuleSuggestionResolver(const SmartRuleSuggestionResolver& resolver, DuplicateViewModel&) {
    latestSmartRuleSuggestionResolver_ = resolver;
}

void EntityViewModelsFactory::putBackWithDuplicateViewModel(DuplicateViewModel& duplicateViewModel) {
    // Nothing is put back when the copy's model is gone or the factory has no delegate.
    auto duplicate = duplicateViewModel.model();
    auto session = delegate();
    if (duplicate && session) session->putBackDuplicate(duplicate, *this);
}

// The asking group's view model plays no part in the lookup, so a copy in a context has the same
// view model whoever asks.
std::shared_ptr<DuplicateViewModel> EntityViewModelsFactory::viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate,
                                                                                   EquivalenceViewModelInterface*) {
    return viewModelForDuplicate(duplicate);
}

// Passed on one for one with no count kept here, so whoever announces a rearrangement must also
// announce its end through the method below.
void EntityViewModelsFactory::willRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface&) {
    if (auto session = delegate()) session->suppressScrollingOfPresentationWithEntityViewModelsFactory(*this);
}

void EntityViewModelsFactory::didRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface&) {
    if (auto session = delegate()) session->unsuppressScrollingOfPresentationWithEntityViewModelsFactory(*this);
}

}  // namespace quorin
