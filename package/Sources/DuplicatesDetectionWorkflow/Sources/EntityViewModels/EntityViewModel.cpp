/*
 * Holds the entity and router behind a view model and hands out the context for its main-thread
 * work. Writes by key and willTurnIntoFault() both pass through setBaseModel(), so a replaced or
 * cleared entity is assigned under the same key that dependent keys follow.
 */
#include "DuplicatesDetectionWorkflow/Sources/EntityViewModels/EntityViewModel.h"

#include <cassert>

#include "platform/dispatch/MainLoop.h"

namespace quorin {

EntityViewModel::EntityViewModel(std::shared_ptr<objectstore::ManagedObject> baseModel, DuplicatesDetectionRouter& router)
    : router_(&router), baseModel_(std::move(baseModel)) {
    assert(dispatch::MainLoop::isMainThread());
}

EntityViewModel::~EntityViewModel() {
    // The pool exists only if executionContext() was ever called.
    if (releasePool_) releasePool_->drain();
}

const kv::PropertyTable& EntityViewModel::table() {
    using M = EntityViewModel;
    static const auto t =
        kv::PropertyTableBuilder<M>()
            .computed<DuplicatesDetectionRouter*>(kRouterKey, [](const M& m) { return m.router_; })
            .computed<std::shared_ptr<objectstore::ManagedObject>>(
                kBaseModelKey, [](const M& m) { return m.baseModel(); },
                [](M& m, std::shared_ptr<objectstore::ManagedObject> model) { m.setBaseModel(std::move(model)); })
            .build();
    return t;
}

void EntityViewModel::setBaseModel(std::shared_ptr<objectstore::ManagedObject> baseModel) {
    assert(dispatch::MainLoop::isMainThread());
    assign(kBaseModelKey, baseModel_, std::move(baseModel));
}

void EntityViewModel::willTurnIntoFault(objectstore::ManagedObject& /*entity*/) { setBaseModel(nullptr); }

dispatch::ExecutionContext EntityViewModel::executionContext() const {
    assert(dispatch::MainLoop::isMainThread());
    // Made once and kept: the contexts refer to this pool, so they all share it, while their weak
    // reference does not keep the view model alive.
    if (!releasePool_) releasePool_ = std::make_unique<dispatch::ReleasePool>();
    return dispatch::ExecutionContext(dispatch::mainExecutor(), weak_from_this(), *releasePool_);
}

}  // namespace quorin
