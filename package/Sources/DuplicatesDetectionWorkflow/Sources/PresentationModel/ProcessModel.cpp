/*
 * Gives a sub-model its link to the session shown and derives the rest from that one pointer.
 * State, results, rules and the view-model factory are read from the session on each call, and
 * come back null while none is attached. The presentation model drives the cycle:
 * detachFromSession() on the old session, then attachToSession() with the new one. Subclasses add
 * their own loading and dropping through the attach() and detach() hooks.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ProcessModel.h"

#include <cassert>

#include "DuplicatesDetectionWorkflow/Sources/Results/DuplicatesDetectionResults.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

// Kept as a reference, so the delegate has to outlive any use this model makes of it.
ProcessModel::ProcessModel(ProcessModelDelegate& baseDelegate) : baseDelegate_(baseDelegate) {}

ProcessModel::~ProcessModel() = default;

const kv::PropertyTable& ProcessModel::table() {
    using P = ProcessModel;
    // Subclass tables build on this one, as InputModel's does. Dependencies chain:
    // managedObjectContext follows results, which follows the session, so replacing the session
    // reaches all the derived keys. The const casts change the pointer type and still refer to the
    // session's own rules objects.
    static const auto t =
        kv::PropertyTableBuilder<P>()
            .computed<SessionPtr>(kDuplicatesDetectionSessionKey, [](const P& p) { return p.duplicatesDetectionSession_; })
            .computed<PresentersStatePtr>(kStateKey, [](const P& p) { return p.state(); })
            .computed<ResultsPtr>(kResultsKey, [](const P& p) { return p.results(); })
            .computed<std::shared_ptr<objectstore::ManagedObjectContext>>(kManagedObjectContextKey,
                                                                          [](const P& p) { return p.managedObjectContext(); })
            // Typed as the session publishes them.
            .computed<std::shared_ptr<ExtendedScanRules>>(kScanRulesKey,
                                                          [](const P& p) { return std::const_pointer_cast<ExtendedScanRules>(p.scanRules()); })
            .computed<std::shared_ptr<ExtendedAutoselectionRules>>(
                kAutoselectionRulesKey, [](const P& p) { return std::const_pointer_cast<ExtendedAutoselectionRules>(p.autoselectionRules()); })
            .computed<EntityViewModelsFactoryPtr>(kEntityViewModelsFactoryKey, [](const P& p) { return p.entityViewModelsFactory(); })
            .dependent(kStateKey, {"duplicatesDetectionSession.presentersState"})
            .dependent(kResultsKey, {"duplicatesDetectionSession.results"})
            .dependent(kManagedObjectContextKey, {"results.managedObjectContext"})
            .dependent(kScanRulesKey, {"duplicatesDetectionSession.localScanRules"})
            .dependent(kAutoselectionRulesKey, {"duplicatesDetectionSession.localAutoselectionRules"})
            .dependent(kEntityViewModelsFactoryKey, {"duplicatesDetectionSession.entityViewModelsFactory"})
            .build();
    return t;
}

PresentersStatePtr ProcessModel::state() const {
    return duplicatesDetectionSession_ ? duplicatesDetectionSession_->presentersState() : nullptr;
}

ProcessModel::ResultsPtr ProcessModel::results() const {
    return duplicatesDetectionSession_ ? duplicatesDetectionSession_->results() : nullptr;
}

std::shared_ptr<objectstore::ManagedObjectContext> ProcessModel::managedObjectContext() const {
    const auto shown = results();
    return shown ? shown->managedObjectContext() : nullptr;
}

std::shared_ptr<const ExtendedScanRules> ProcessModel::scanRules() const {
    return duplicatesDetectionSession_ ? duplicatesDetectionSession_->localScanRules() : nullptr;
}

std::shared_ptr<const ExtendedAutoselectionRules> ProcessModel::autoselectionRules() const {
    return duplicatesDetectionSession_ ? duplicatesDetectionSession_->localAutoselectionRules() : nullptr;
}

EntityViewModelsFactoryPtr ProcessModel::entityViewModelsFactory() const {
    return duplicatesDetectionSession_ ? duplicatesDetectionSession_->entityViewModelsFactory() : nullptr;
}

// The default for a model with nothing to load: an already succeeded future does not hold up the
// joined attach.
dispatch::Future<void> ProcessModel::attach() { return dispatch::makeSucceededFuture(); }

void ProcessModel::detach() {}

// Handlers are tied to this model's release pool, which is what lets subclasses capture a bare
// this in them.
dispatch::ExecutionContext ProcessModel::onMain() const { return dispatch::ExecutionContext(dispatch::mainExecutor(), releasePool_); }

// The hook runs first, while the session is still set, so an override can reach what it has to let
// go of. It also runs on a model that was never attached, since a rebinding detaches all the
// sub-models, so overrides must cope with having nothing to drop.
void ProcessModel::detachFromSession() {
    assert(dispatch::MainLoop::isMainThread());
    detach();
    // A number noted during one attachment no longer matches after it ends: noted as 3, it is
    // compared with 4.
    ++attachGeneration_;
    setDuplicatesDetectionSession(nullptr);
}

// The session is set before the hook runs, so attach() can use the accessors above. It may be
// null, and attach() still runs. Nothing is detached here; the caller does that beforehand.
dispatch::Future<void> ProcessModel::attachToSession(SessionPtr session) {
    assert(dispatch::MainLoop::isMainThread());
    setDuplicatesDetectionSession(std::move(session));
    return attach();
}

void ProcessModel::setDuplicatesDetectionSession(SessionPtr session) {
    assign(kDuplicatesDetectionSessionKey, duplicatesDetectionSession_, std::move(session));
}

}  // namespace quorin
