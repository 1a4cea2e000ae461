/*
 * Owns the session being shown and moves the four sub-models from one session state to the next. A
 * rebinding raises a counter, detaches the sub-models, runs the change, attaches the models that
 * suit the session then set, and lowers the counter when the joined attaches complete.
 * switchSession() is a bindSession() whose change replaces the session pointer;
 * bindSessionInTurns() allows the change itself to finish later. The loading flag follows the
 * counter, so the begin and end calls have to stay paired.
 */
#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/PresentationModel.h"

#include <cassert>

#include "DuplicatesDetectionWorkflow/Sources/PresentationModel/ScanResultsModel.h"
#include "DuplicatesDetectionWorkflow/Sources/Router/DuplicatesDetectionRouter.h"
#include "DuplicatesDetectionWorkflow/Sources/Session/DuplicatesDetectionSession.h"
#include "platform/dispatch/FutureCombinators.h"
#include "platform/dispatch/MainLoop.h"

namespace quorin {

// make_shared needs a public constructor, so the private Key type marks that constructor as meant
// for this function. Shared ownership is required: onMain() relies on weak_from_this(), which is
// empty without it.
std::shared_ptr<PresentationModel> PresentationModel::make(Spec spec, const ProcessModelsMaker& maker) {
    return std::make_shared<PresentationModel>(Key{}, std::move(spec), maker);
}

// The makers receive this object while it is still being built. Members are initialised in
// declaration order, so spec_ and router() are ready for them, but the later sub-models, models_
// and weak_from_this() are not. models_ has to stay declared after the four pointers it copies.
PresentationModel::PresentationModel(Key, Spec spec, const ProcessModelsMaker& maker)
    : spec_(std::move(spec)),
      inputModel_(maker.makeInputModel(*this)),
      scanResultsModel_(maker.makeScanResultsModel(*this)),
      activityTrackingModel_(maker.makeActivityTrackingModel(*this)),
      cleanResultsModel_(maker.makeCleanResultsModel(*this)),
      models_{inputModel_, scanResultsModel_, activityTrackingModel_, cleanResultsModel_} {}

PresentationModel::~PresentationModel() = default;

const kv::PropertyTable& PresentationModel::table() {
    using M = PresentationModel;
    // The last two keys are computed from the session, so they name the session's members as
    // dependencies. The router and the sub-models are const and need none. isRestoring is the one
    // key here with a setter.
    static const auto t =
        kv::PropertyTableBuilder<M>()
            .computed<SessionPtr>(kDuplicatesDetectionSessionKey, [](const M& m) { return m.duplicatesDetectionSession_; })
            .computed<std::shared_ptr<InputModel>>(kInputModelKey, [](const M& m) { return m.inputModel_; })
            .computed<std::shared_ptr<ScanResultsModel>>(kScanResultsModelKey, [](const M& m) { return m.scanResultsModel_; })
            .computed<std::shared_ptr<ActivityTrackingModel>>(kActivityTrackingModelKey, [](const M& m) { return m.activityTrackingModel_; })
            .computed<std::shared_ptr<CleanResultsModel>>(kCleanResultsModelKey, [](const M& m) { return m.cleanResultsModel_; })
            .computed<std::vector<ProcessModelPtr>>(kModelsKey, [](const M& m) { return m.models_; })
            .computed<bool>(kLoadingKey, [](const M& m) { return m.loading_; })
            .computed<bool>(kIsRestoringKey, [](const M& m) { return m.isRestoring_; }, [](M& m, bool value) { m.setIsRestoring(value); })
            .computed<std::shared_ptr<DuplicatesDetectionRouter>>(kRouterKey, [](const M& m) { return m.spec_.router; })
            .computed<ResultsPtr>(kDuplicatesDetectionResultsKey, [](const M& m) { return m.duplicatesDetectionResults(); })
            .computed<EntityViewModelsFactoryPtr>(kEntityViewModelsFactoryKey, [](const M& m) { return m.entityViewModelsFactory(); })
            .dependent(kDuplicatesDetectionResultsKey, {"duplicatesDetectionSession.results"})
            .dependent(kEntityViewModelsFactoryKey, {"duplicatesDetectionSession.entityViewModelsFactory"})
            .build();
    return t;
}

void PresentationModel::setIsRestoring(bool isRestoring) {
    assert(dispatch::MainLoop::isMainThread());
    assign(kIsRestoringKey, isRestoring_, isRestoring);
}

PresentationModel::ResultsPtr PresentationModel::duplicatesDetectionResults() const {
    return duplicatesDetectionSession_ ? duplicatesDetectionSession_->results() : nullptr;
}

dispatch::Future<void> PresentationModel::groupsShown() const { return scanResultsModel_->groupsShown(); }

EntityViewModelsFactoryPtr PresentationModel::entityViewModelsFactory() const {
    return duplicatesDetectionSession_ ? duplicatesDetectionSession_->entityViewModelsFactory() : nullptr;
}

// Sessions are compared by pointer. Passing none while a session is shown is a real change: the
// sub-models are detached and then attached to a null session.
dispatch::Future<void> PresentationModel::switchSession(SessionPtr session) {
    assert(dispatch::MainLoop::isMainThread());
    if (session == duplicatesDetectionSession_) return dispatch::makeSucceededFuture();
    return bindSession([this, session = std::move(session)]() mutable { setDuplicatesDetectionSession(std::move(session)); });
}

// The change runs while no sub-model holds a session, so it can replace results without one of
// them observing a half-made state. loading turns true before the first detach.
dispatch::Future<void> PresentationModel::bindSession(std::function<void()> change) {
    assert(dispatch::MainLoop::isMainThread());
    beginRebinding();
    for (const auto& model : models_) model->detachFromSession();
    change();
    return attachModels();
}

dispatch::Future<void> PresentationModel::bindSessionInTurns(std::function<dispatch::Future<void>()> change) {
    assert(dispatch::MainLoop::isMainThread());
    beginRebinding();
    for (const auto& model : models_) model->detachFromSession();
    // Until this future completes the sub-models stay detached and the counter stays raised, which
    // keeps loading true between turns.
    auto changed = change();
    // A change over in its own turn attaches at once, as bindSession() does.
    if (changed.isCompleted()) return attachModels();
    dispatch::Promise<void> attached;
    // The outcome of the change is ignored, since the sub-models have to be attached again even
    // after a failure. The returned future carries the outcome of the attaches instead.
    changed.onComplete(onMain(), [this, attached](const Result<void>&) {
        attachModels().onComplete(dispatch::immediateExecutor(), [attached](const Result<void>& outcome) { attached.complete(outcome); });
    });
    return attached.future();
}

dispatch::Future<void> PresentationModel::attachModels() {
    std::vector<dispatch::Future<void>> attaches;
    // The models are chosen after the change has run, so a switch into or out of a review is
    // judged by the new session.
    for (const auto& model : modelsToAttach()) attaches.push_back(model->attachToSession(duplicatesDetectionSession_));
    auto joined = dispatch::all(attaches);
    // Runs on failure as well as success; otherwise one failed attach would leave loading true for
    // good.
    joined.onComplete(onMain(), [this](const Result<void>&) { endRebinding(); });
    return joined;
}

std::vector<ProcessModelPtr> PresentationModel::modelsToAttach() const {
    const auto& session = duplicatesDetectionSession_;
    // Without a session or a spec this is false, so all four models are attached. In a review the
    // result is input, scan results and clean results, in that order.
    const bool isReview = session && session->spec() && session->spec()->duplicatesMonitorReviewSpec().has_value();
    if (!isReview) return models_;
    std::vector<ProcessModelPtr> chosen;
    for (const auto& model : models_) {
        if (model != activityTrackingModel_) chosen.push_back(model);
    }
    return chosen;
}

void PresentationModel::beginRebinding() {
    ++pendingRebindings_;
    assign(kLoadingKey, loading_, true);
}

// With two overlapping rebindings the counter goes 1, 2, 1, 0: the first to finish leaves 1 and
// loading stays true, and the second reaches 0 and clears it.
void PresentationModel::endRebinding() {
    assert(pendingRebindings_ > 0);
    if (--pendingRebindings_ == 0) assign(kLoadingKey, loading_, false);
}

// Meant to be called from within a rebinding, as switchSession() does; called alone it would leave
// the sub-models on the previous session.
void PresentationModel::setDuplicatesDetectionSession(SessionPtr session) {
    assign(kDuplicatesDetectionSessionKey, duplicatesDetectionSession_, std::move(session));
}

dispatch::ExecutionContext PresentationModel::onMain() const {
    return dispatch::ExecutionContext(dispatch::mainExecutor(), weak_from_this(), releasePool_);
}

}  // namespace quorin
