#pragma once
// Whether a QVariant holds a number (integers, floating point and Booleans, as a number object
// would), as opposed to text or nothing.

#include <QVariant>

namespace quorin {

bool isNumber(const QVariant& value);

}  // namespace quorin
