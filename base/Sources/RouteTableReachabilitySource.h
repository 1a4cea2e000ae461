#pragma once
// Reachability from the kernel's routing tables: the Internet counts as reachable while an IPv4
// or IPv6 default route is up on an interface other than the loopback one and is not a reject
// route. The tables have no change notification, so a started source reads them again every
// interval and reports when the status differs from the last one read.

#include <filesystem>
#include <memory>
#include <string_view>

#include "base/Sources/ReachabilityStatusSource.h"
#include "platform/dispatch/TimerService.h"

namespace quorin {

// Whether the text of /proc/net/route or /proc/net/ipv6_route holds a usable default route.
bool ipv4TableHasDefaultRoute(std::string_view table);
bool ipv6TableHasDefaultRoute(std::string_view table);

struct RouteTableFiles {
    std::filesystem::path ipv4 = "/proc/net/route";
    std::filesystem::path ipv6 = "/proc/net/ipv6_route";
};

class RouteTableReachabilitySource final : public ReachabilityStatusSource {
public:
    using Files = RouteTableFiles;
    static constexpr dispatch::Duration kDefaultInterval = std::chrono::seconds(10);

    explicit RouteTableReachabilitySource(Files files = {},
                                          dispatch::TimerService& timers = dispatch::TimerService::shared(),
                                          dispatch::Duration interval = kDefaultInterval);
    ~RouteTableReachabilitySource() override;

    bool start(std::function<void()> changed) override;
    void stop() override;
    // A missing or unreadable table counts as one without a default route.
    int status() const override;

    // The timer's handler holds this, so a poll that runs while the source goes away finishes on
    // live state.
    struct State;

private:
    std::shared_ptr<State> state_;
    dispatch::TimerService& timers_;
    dispatch::Duration interval_;
    dispatch::TimerHandle timer_;  // guarded by the state's lock
};

}  // namespace quorin
