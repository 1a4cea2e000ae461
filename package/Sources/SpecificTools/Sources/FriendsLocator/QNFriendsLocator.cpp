/*
 * Turns each product question into a look-up of one fixed bundle identifier in the shared
 * locator's workspace. The static checks go through isInstalled, which fetches the current
 * workspace and asks it for a location. Replacing the workspace therefore affects every check that
 * starts afterwards.
 */
#include "SpecificTools/Sources/FriendsLocator/QNFriendsLocator.h"

namespace quorin {

QNFriendsLocator& QNFriendsLocator::sharedLocator() {
    static QNFriendsLocator shared;
    return shared;
}

std::shared_ptr<const ApplicationWorkspace> QNFriendsLocator::workspace() const {
    std::lock_guard guard(lock_);
    // Made on first need, and again after setWorkspace was given null. The caller gets its own
    // shared pointer, so the workspace outlives a replacement during use.
    if (!workspace_) workspace_ = std::make_shared<DesktopEntryWorkspace>();
    return workspace_;
}

void QNFriendsLocator::setWorkspace(std::shared_ptr<const ApplicationWorkspace> workspace) {
    std::lock_guard guard(lock_);
    workspace_ = std::move(workspace);
}

bool QNFriendsLocator::isInstalled(std::string_view bundleIdentifier) {
    // The lock is already released when the look-up runs, so slow file checks do not hold up other
    // threads.
    return sharedWorkspace()->urlForApplication(bundleIdentifier).has_value();
}

bool QNFriendsLocator::isVantorelloInstalled() {
    return isVantorello4Installed() || isVantorello3Installed() || isVantorello2Installed() ||
           isVantorelloClassicInstalled();
}

// Names are matched whole: an entry for "com.tervex.Vantorello2" does not make the classic one
// count as installed.
bool QNFriendsLocator::isVantorelloClassicInstalled() { return isInstalled("com.tervex.Vantorello"); }
bool QNFriendsLocator::isVantorello2Installed() { return isInstalled("com.tervex.Vantorello2"); }
bool QNFriendsLocator::isVantorello3Installed() { return isInstalled("com.tervex.Vantorello3"); }
bool QNFriendsLocator::isVantorello4Installed() { return isInstalled("com.tervex.Vantorello4"); }

// The two editions have different bundle identifiers, so either one is enough.
bool QNFriendsLocator::isQuorin1Installed() { return isQuorin1MASInstalled() || isQuorin1SiteInstalled(); }
bool QNFriendsLocator::isQuorin1MASInstalled() { return isInstalled("com.tervex.Quorin"); }
bool QNFriendsLocator::isQuorin1SiteInstalled() { return isInstalled("com.tervex.site.Quorin"); }
bool QNFriendsLocator::isQuorin2Installed() { return isInstalled("com.tervex.Quorin2"); }
bool QNFriendsLocator::isLudvixInstalled() { return isInstalled("com.ludvix.DesktopClient"); }
bool QNFriendsLocator::isPellwickInstalled() { return isInstalled("com.tervex.Pellwick"); }
bool QNFriendsLocator::isSaffraneInstalled() { return isInstalled("com.tervex.Saffrane"); }
bool QNFriendsLocator::isBremoraInstalled() { return isInstalled("com.tervex.Bremora"); }
bool QNFriendsLocator::isSilvaneInstalled() { return isInstalled("com.tervex.Silvane"); }

}  // namespace quorin
