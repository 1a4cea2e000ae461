#pragma once
// Subscription: the RAII handle of one observation or notification registration. Destroying it (or
// calling cancel()) ends the registration; from then on its handler is never called, also not by a
// broadcast already under way. A cancel() from another thread waits for a call of the handler that
// is running there, so never cancel while holding a lock that the handler takes. A handler may
// cancel its own subscription. When the observed object dies first, the subscription simply becomes
// inactive.

#include <memory>

namespace quorin::kv {

namespace detail {
struct Cancellable {
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};
}  // namespace detail

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::shared_ptr<detail::Cancellable> registration) : registration_(std::move(registration)) {}
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            registration_ = std::move(other.registration_);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto registration = std::move(registration_)) registration->cancel();
    }
    bool isActive() const { return registration_ && registration_->isActive(); }

private:
    std::shared_ptr<detail::Cancellable> registration_;
};

}  // namespace quorin::kv
