#pragma once
// The object model "PreferencesModel" of the preferences store "permanent.db": the ignore list
// (files and folders, groups of extensions) and the selection rules (always, never, smart). The
// store has no entity inheritance, so the shared attributes of ignore items and of location rules
// are declared on each concrete entity. The two lists of texts are stored as JSON arrays in text
// attributes.

#include <memory>

#include "platform/objectstore/Model.h"

namespace quorin {

// Built and finished once; shared by every coordinator of the process.
std::shared_ptr<const objectstore::Model> preferencesModel();

}  // namespace quorin
