#pragma once
// Reachability from Qt's network information backend (NetworkManager over D-Bus on most desktops):
// Online counts as reachable, every other state (local, site, disconnected, unknown) as not. Made
// on the main thread, with a QCoreApplication; there it also reports changes.

#include <memory>

#include "base/Sources/ReachabilityStatusSource.h"

class QObject;

namespace quorin {

class NetworkInformationReachabilitySource final : public ReachabilityStatusSource {
public:
    // None when no backend loads (no application object, no backend plugin, no service on the bus).
    static std::unique_ptr<NetworkInformationReachabilitySource> make();
    ~NetworkInformationReachabilitySource() override;

    bool start(std::function<void()> changed) override;
    void stop() override;
    int status() const override;

private:
    NetworkInformationReachabilitySource();
    std::unique_ptr<QObject> receiver_;  // lives on the main thread; its connections go with it
};

}  // namespace quorin
