#pragma once
// The maker and cache of one results object's group and copy view models. A session holds one for
// its current results and drops it when the results change; the presentation and its sub-models
// reach it through the session (key path "duplicatesDetectionSession.entityViewModelsFactory").
// What the factory makes and whom it tells joins this interface with the view models.

#include "platform/kv/Object.h"

namespace quorin {

class EntityViewModelsFactory : public kv::Object {
public:
    ~EntityViewModelsFactory() override = default;
};

using EntityViewModelsFactoryPtr = std::shared_ptr<EntityViewModelsFactory>;

}  // namespace quorin
