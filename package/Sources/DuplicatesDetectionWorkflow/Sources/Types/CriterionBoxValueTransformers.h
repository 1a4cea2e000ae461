#pragma once
// The stored forms of the criterion boxes a settings object holds: the box's identifier text (for
// JSON, and for archives where the box should survive as text), or the box object itself (for
// archives). Forward transformations give none for anything but a box; reverse ones give none for
// anything that names no box, so the setting falls back to its default.

#include <memory>

#include "DuplicatesDetectionWorkflow/Sources/Types/FilteringCriterion.h"
#include "DuplicatesDetectionWorkflow/Sources/Types/OrderingCriterion.h"
#include "platform/kv/ValueTransformer.h"

namespace quorin {

// A filtering-criterion box ↔ the identifier of one of the sidebar categories.
std::shared_ptr<const kv::ValueTransformer> filteringCriterionBoxIdentifierTransformer();
// A filtering-criterion box ↔ itself as an archived object.
std::shared_ptr<const kv::ValueTransformer> filteringCriterionBoxObjectTransformer();
// An ordering-criterion box ↔ its full identifier.
std::shared_ptr<const kv::ValueTransformer> orderingCriterionBoxIdentifierTransformer();

}  // namespace quorin
