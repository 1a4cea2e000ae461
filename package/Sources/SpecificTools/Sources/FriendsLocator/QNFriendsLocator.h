#pragma once
// QNFriendsLocator: whether other products of the maker, and earlier generations and editions of
// this one, are installed. Each check asks the workspace anew (nothing is cached), so an
// application installed or removed while we run is seen at the next call. The combined checks ask
// their members in the order given and stop at the first that is installed.
//
// The workspace is the desktop-entry lookup unless replaced (tests plant their own); it is set and
// read under a lock, so the checks may be called from any thread.

#include <memory>
#include <mutex>
#include <string_view>

#include "SpecificTools/Sources/FriendsLocator/ApplicationWorkspace.h"

namespace quorin {

class QNFriendsLocator {
public:
    static QNFriendsLocator& sharedLocator();

    std::shared_ptr<const ApplicationWorkspace> workspace() const;
    // None restores the desktop-entry lookup.
    void setWorkspace(std::shared_ptr<const ApplicationWorkspace> workspace);

    // The shared locator's workspace.
    static std::shared_ptr<const ApplicationWorkspace> sharedWorkspace() { return sharedLocator().workspace(); }

    static bool isVantorelloInstalled();  // 4, else 3, else 2, else the classic one
    static bool isVantorelloClassicInstalled();
    static bool isVantorello2Installed();
    static bool isVantorello3Installed();
    static bool isVantorello4Installed();
    static bool isQuorin1Installed();  // the App Store edition, else the site edition
    static bool isQuorin1MASInstalled();
    static bool isQuorin1SiteInstalled();
    static bool isQuorin2Installed();  // this product's App Store edition
    static bool isLudvixInstalled();   // the subscription store's own client
    static bool isPellwickInstalled();
    static bool isSaffraneInstalled();
    static bool isBremoraInstalled();
    static bool isSilvaneInstalled();

private:
    QNFriendsLocator() = default;
    static bool isInstalled(std::string_view bundleIdentifier);

    mutable std::mutex lock_;
    mutable std::shared_ptr<const ApplicationWorkspace> workspace_;
};

}  // namespace quorin
