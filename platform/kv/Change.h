#pragma once
// One change notice of a key (or key path) of an observed object.

#include <functional>
#include <string>

#include "platform/kv/AnyValue.h"

namespace quorin::kv {

class Object;

// Observation options. New and Old are always delivered; they exist so that callers can pass the
// bit sets they were given unchanged.
enum ObserveOption : unsigned {
    kObserveNew = 1,
    kObserveOld = 2,
    kObserveInitial = 4,  // deliver the current value once, at once, when the observation starts
    kObservePrior = 8,    // also deliver the will-change notice before each change
};
using ObserveOptions = unsigned;

struct Change {
    Object* object = nullptr;  // the observed object; valid for the duration of the call
    std::string keyPath;
    AnyValue newValue;  // none in a prior (will-change) notice
    AnyValue oldValue;  // none in an initial notice
    bool isPrior = false;
    bool isInitial = false;

    // False when the new value equals the old one (two nones are equal). Every set is notified,
    // equal or not; consumers that only care about real changes filter with this.
    bool isChanged() const { return !(newValue == oldValue); }
};

using ChangeHandler = std::function<void(const Change&)>;

}  // namespace quorin::kv
