#pragma once
// The maker and cache of one results context's group and copy view models ("QNEntityViewModelsFactory").
// A session holds one for its current results and drops it when the results change; the
// presentation and its sub-models reach it through the session (key path
// "duplicatesDetectionSession.entityViewModelsFactory").
//
// The factory keeps no table: an entity keeps its view model strongly in its transient slot
// "privateViewModel" (emptied when the entity turns into a fault, is reset or its context dies)
// and weakly as its private view model, whose fault hook tells the view model before the slot is
// emptied. So one entity has one view model, and the next request after a fault makes a new one.
// An entity that no longer belongs to a context gets a view model it does not keep: nothing would
// ever empty its slot, and the view model holds the entity, so keeping it would leak both.
//
// It watches its context: when groups' selection configurations changed (by the user, by undo or
// by redo) their view models detect their copies' warnings again, then the listeners hear it.
// What changed is what the context's notice names for that notice, not what differs from the last
// save: folding a row after a tick changes no selection, and an undo back to the saved selection
// does. Listeners are held weakly; one removed while others are told is not told afterwards.
//
// It is the delegate of every view model it makes and passes put back and scrolling requests on
// to its own delegate (the session). Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/DuplicateViewModel.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModelsFactoryRoles.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EquivalenceViewModelInterface.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNDuplicateViewModelDelegate.h"
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/QNEquivalenceViewModelDelegate.h"
#include "base/Sources/TZObjectHolder.h"
#include "platform/kv/Object.h"
#include "platform/objectstore/ManagedObjectContext.h"

namespace quorin {

class DuplicatesDetectionRouter;
class QNDuplicatesDetectionWorkflowServicesLocator;

class EntityViewModelsFactory : public kv::Object,
                                public QNDuplicateViewModelDelegate,
                                public QNEquivalenceViewModelDelegate,
                                public std::enable_shared_from_this<EntityViewModelsFactory> {
    struct Key {};

public:
    static constexpr const char* kRuntimeClassName = "QNEntityViewModelsFactory";
    static constexpr const char* kPrivateViewModelSlot = "privateViewModel";

    using ServicesLocatorPtr = std::shared_ptr<QNDuplicatesDetectionWorkflowServicesLocator>;
    using RouterPtr = std::shared_ptr<DuplicatesDetectionRouter>;
    using ListenerHolder = TZObjectHolder<QNEntityViewModelsFactoryListener>;
    using EquivalenceViewModelPtr = std::shared_ptr<EquivalenceViewModelInterface>;
    // Makes a group's view model with the factory as its delegate. A view model that is also a
    // ManagedObjectViewModel hears from its group before the group turns into a fault.
    using EquivalenceViewModelMaker = std::function<EquivalenceViewModelPtr(
        const std::shared_ptr<QNEquivalence>&, DuplicatesDetectionRouter&, const ServicesLocatorPtr&,
        const std::shared_ptr<QNEquivalenceViewModelDelegate>&)>;

    // Makes the workflow's own group view model, `EquivalenceViewModel`.
    static EquivalenceViewModelMaker standardEquivalenceViewModelMaker();

    static std::shared_ptr<EntityViewModelsFactory> make(std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext,
                                                         RouterPtr router, ServicesLocatorPtr servicesLocator,
                                                         std::weak_ptr<QNEntityViewModelsFactoryDelegate> delegate,
                                                         EquivalenceViewModelMaker makeEquivalenceViewModel);
    EntityViewModelsFactory(Key, std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext, RouterPtr router,
                            ServicesLocatorPtr servicesLocator, std::weak_ptr<QNEntityViewModelsFactoryDelegate> delegate,
                            EquivalenceViewModelMaker makeEquivalenceViewModel);
    ~EntityViewModelsFactory() override;

    const std::shared_ptr<objectstore::ManagedObjectContext>& managedObjectContext() const { return managedObjectContext_; }
    const RouterPtr& router() const { return router_; }
    const ServicesLocatorPtr& servicesLocator() const { return servicesLocator_; }
    std::shared_ptr<QNEntityViewModelsFactoryDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QNEntityViewModelsFactoryDelegate> delegate) { delegate_ = std::move(delegate); }

    // --- view models
    DuplicateViewModelPtr viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate);
    EquivalenceViewModelPtr viewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence);

    // --- listeners: registered with a weak holder, removed with any holder of the same object
    const std::vector<ListenerHolder>& listeners() const { return listeners_; }
    void insertListener(const ListenerHolder& holder);
    void removeListener(const ListenerHolder& holder);

    // --- the resolver a copy's view model last handed over
    const SmartRuleSuggestionResolver& latestSmartRuleSuggestionResolver() const { return latestSmartRuleSuggestionResolver_; }
    void setLatestSmartRuleSuggestionResolver(SmartRuleSuggestionResolver resolver) {
        latestSmartRuleSuggestionResolver_ = std::move(resolver);
    }

    // --- as the delegate of a copy's view model
    std::shared_ptr<EquivalenceViewModelInterface> eqivalenceViewModelForEquivalence(const std::shared_ptr<QNEquivalence>& equivalence,
                                                                                     DuplicateViewModel& duplicateViewModel) override;
    void populateSmartRuleSuggestionResolver(const SmartRuleSuggestionResolver& resolver, DuplicateViewModel& duplicateViewModel) override;
    void putBackWithDuplicateViewModel(DuplicateViewModel& duplicateViewModel) override;

    // --- as the delegate of a group's view model
    std::shared_ptr<DuplicateViewModel> viewModelForDuplicate(const std::shared_ptr<QNDuplicate>& duplicate,
                                                              EquivalenceViewModelInterface* equivalenceViewModel) override;
    void willRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface& equivalenceViewModel) override;
    void didRearrangeChildrenOfEquivalence(EquivalenceViewModelInterface& equivalenceViewModel) override;

    // The change handling of one objects-did-change notice of the context.
    void didChangeManagedObjectContext(const objectstore::ObjectsDidChange& notice);

private:
    static std::vector<std::shared_ptr<QNEquivalence>> equivalencesWithChangedSelectionConfiguration(
        const objectstore::ObjectsDidChange& notice);
    void tellListeners(const std::vector<std::shared_ptr<QNEquivalence>>& equivalences, QNActivityLogItem::InteractionType interactionType);

    const std::shared_ptr<objectstore::ManagedObjectContext> managedObjectContext_;
    const RouterPtr router_;
    const ServicesLocatorPtr servicesLocator_;
    const EquivalenceViewModelMaker makeEquivalenceViewModel_;
    std::weak_ptr<QNEntityViewModelsFactoryDelegate> delegate_;
    std::vector<ListenerHolder> listeners_;
    SmartRuleSuggestionResolver latestSmartRuleSuggestionResolver_;
    objectstore::ManagedObjectContext::Subscription contextChanges_;
};

using EntityViewModelsFactoryPtr = std::shared_ptr<EntityViewModelsFactory>;

}  // namespace quorin
