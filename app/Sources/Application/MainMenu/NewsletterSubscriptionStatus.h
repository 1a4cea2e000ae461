#pragma once
// Whether the user has already subscribed to the newsletter, as the menu asks it: read afresh at
// each question, since the subscription may go through between two validations. The subscription
// request goes to the host of the endpoints file's "subscription" entry; without that entry nothing
// can be subscribed and the menu hides its item.

namespace quorin::app {

class NewsletterSubscriptionStatus {
public:
    static constexpr const char* kEndpointName = "subscription";

    virtual ~NewsletterSubscriptionStatus() = default;
    virtual bool subscribed() const = 0;
};

}  // namespace quorin::app
