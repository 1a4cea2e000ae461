#pragma once
// Whether an item's failure says that its volume cannot take the cleaning option at all (no usable
// trash, a read-only or foreign volume, a folder that cannot be written or has no room), as
// opposed to a failure of that one copy (gone, changed, not readable). Only the first kind may
// lead to asking the user for another option for the volume: a copy that vanished or changed must
// never end in a question whose answer could be permanent removal.

#include "platform/error/Error.h"

namespace quorin {

bool isOptionLevelError(const Error& error);

}  // namespace quorin
