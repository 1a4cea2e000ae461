/*
 * Keeps one process-wide weak pointer to the services locator, replaced by each install and locked
 * on each read.
 */
#include "app/Sources/Application/ApplicationServicesLocator.h"

#include "app/Sources/Application/Providers/QNServicesLocating.h"

namespace quorin::app {

namespace {
std::weak_ptr<QNServicesLocating>& installed() {
    static std::weak_ptr<QNServicesLocating> locator;
    return locator;
}
}  // namespace

void installApplicationServicesLocator(std::weak_ptr<QNServicesLocating> locator) { installed() = std::move(locator); }

// Null before an install and once the owner has let go.
std::shared_ptr<QNServicesLocating> installedApplicationServicesLocator() { return installed().lock(); }

}  // namespace quorin::app
