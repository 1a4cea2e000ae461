#pragma once
// NotificationCenter: named notices posted by a sender with user info, delivered synchronously on
// the posting thread to every observer whose name and sender filters match, in registration order.
// An observer lives as long as its Subscription (the token); a cancelled token's handler is never
// called again, also not by a post already under way. The sender filter holds the sender's identity,
// not its address, so a new object at the same address never matches an old filter.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/kv/AnyValue.h"
#include "platform/kv/Object.h"
#include "platform/kv/Subscription.h"

namespace quorin::kv {

using UserInfo = std::map<std::string, AnyValue, std::less<>>;

struct Notification {
    std::string name;
    Object* sender = nullptr;  // valid for the duration of the call
    UserInfo userInfo;

    AnyValue info(std::string_view key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? AnyValue() : it->second;
    }
};

using NotificationHandler = std::function<void(const Notification&)>;

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide center.
    static NotificationCenter& defaultCenter();

    // An empty name matches every name; a null sender matches every sender.
    Subscription addObserver(std::string name, const Object* sender, NotificationHandler handler);
    void post(const std::string& name, Object* sender, UserInfo userInfo = {});

    std::size_t observerCount() const;

private:
    struct Entry;
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

}  // namespace quorin::kv
