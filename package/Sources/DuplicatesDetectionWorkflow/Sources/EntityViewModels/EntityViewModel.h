#pragma once
// The base of the view models of the results (a group's and a copy's): the workflow's router, the
// entity the view model presents, and a release pool that ties the view model's asynchronous work
// to its life.
//
// The router is not retained: the workflow that owns it outlives every view model. The entity is
// held strongly in `baseModel` until it turns into a fault; the entity holds its view model only
// weakly (the factory keeps view models alive), and before it turns into a fault it tells its view
// model, which drops `baseModel` so that from then on it answers the values of a view model
// without a model. Observers of "baseModel" (and of keys depending on it) hear the drop.
//
// Handlers bound to executionContext() run on the main executor only while the view model lives
// and its pool has not been drained. Main thread only. A view model is never copied: it is shared
// (the platform's copy answers the instance itself), and only its subclasses make one.

#include <memory>

#include "FileModel/Sources/CoreData/ManagedObjectViewModel.h"
#include "platform/dispatch/ExecutionContext.h"
#include "platform/dispatch/ReleasePool.h"
#include "platform/kv/Object.h"
#include "platform/objectstore/ManagedObject.h"

namespace quorin {

class DuplicatesDetectionRouter;

class EntityViewModel : public kv::Object, public ManagedObjectViewModel, public std::enable_shared_from_this<EntityViewModel> {
public:
    static constexpr const char* kRuntimeClassName = "QNEntityViewModel";
    static constexpr const char* kRouterKey = "router";
    static constexpr const char* kBaseModelKey = "baseModel";

    EntityViewModel(const EntityViewModel&) = delete;
    EntityViewModel& operator=(const EntityViewModel&) = delete;
    ~EntityViewModel() override;

    static const kv::PropertyTable& table();
    const kv::PropertyTable& propertyTable() const override { return table(); }

    DuplicatesDetectionRouter& router() const { return *router_; }
    const std::shared_ptr<objectstore::ManagedObject>& baseModel() const { return baseModel_; }
    void setBaseModel(std::shared_ptr<objectstore::ManagedObject> baseModel);

    // Drops `baseModel`: the entity is about to turn into a fault.
    void willTurnIntoFault(objectstore::ManagedObject& entity) override;

    dispatch::ExecutionContext executionContext() const;

protected:
    EntityViewModel(std::shared_ptr<objectstore::ManagedObject> baseModel, DuplicatesDetectionRouter& router);

private:
    // Made when work is first bound: most view models of a large result never bind any, and an
    // idle pool would cost each of them a lock, two lists and a generation on the heap.
    mutable std::unique_ptr<dispatch::ReleasePool> releasePool_;
    DuplicatesDetectionRouter* router_;
    std::shared_ptr<objectstore::ManagedObject> baseModel_;
};

}  // namespace quorin
