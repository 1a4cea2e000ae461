#pragma once
// The records of the observation hub: one subscription, and one delivered change.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/kv/Object.h"

namespace quorin {

struct TZReceptionistChangeInfo;
using TZReceptionistChangeBlock = std::function<void(const TZReceptionistChangeInfo&)>;

// One subscription. Two records are equal when they observe the same object (by identity) under the
// same key path; options, context and block take no part.
struct TZReceptionistSubscriptionInfo {
    kv::ObjectId observedObject = 0;
    std::string keyPath;
    kv::ObserveOptions options = 0;
    void* context = nullptr;  // carried into the change record, not otherwise used
    TZReceptionistChangeBlock changeBlock;

    friend bool operator==(const TZReceptionistSubscriptionInfo& a, const TZReceptionistSubscriptionInfo& b) {
        return a.observedObject == b.observedObject && a.keyPath == b.keyPath;
    }
};

// One delivered change, built from the subscription it is delivered to.
struct TZReceptionistChangeInfo : TZReceptionistSubscriptionInfo {
    kv::Object* changedObject = nullptr;  // valid while the change is delivered on the changing thread
    kv::AnyValue newValue;                // none in a prior notice
    kv::AnyValue oldValue;                // none in an initial notice
    bool isPrior = false;
    bool initial = false;

    // False when the new and old values are equal (two nones are equal).
    bool isChanged() const { return !(newValue == oldValue); }
};

}  // namespace quorin
