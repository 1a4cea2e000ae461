#pragma once
// Whether the user agreed that usage data may leave the machine. The tracker asks as each request
// leaves its queue and drops what is queued when the answer turns to no. The preferences answer it;
// without an answer nothing is sent.

#include <functional>

#include "platform/kv/Subscription.h"

namespace quorin {

class AnalyticsConsent {
public:
    virtual ~AnalyticsConsent() = default;
    virtual bool userInformationProcessingConsentGiven() const = 0;
    // `handler` runs on the main thread after each change of the answer, while the subscription
    // lives.
    virtual kv::Subscription observeConsent(std::function<void()> handler) = 0;
};

}  // namespace quorin
