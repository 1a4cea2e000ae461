#pragma once
// The services locator of the running application, for the views made deep inside a window that
// follow an application-wide preference (the facts panels follow developer mode) and are handed
// no locator by their host. Start-up installs the locator it made; until then, and in tests that
// install none, there is none and such views keep their defaults. Held weakly: the application
// owns its locator. Main thread only.

#include <memory>

namespace quorin {
class QNServicesLocating;
}

namespace quorin::app {

// Where the developer-mode preference is read from the locator (bindable; announced on change).
inline constexpr const char* kDeveloperModePreferenceKeyPath = "preferencesController.developerMode";

void installApplicationServicesLocator(std::weak_ptr<QNServicesLocating> locator);
std::shared_ptr<QNServicesLocating> installedApplicationServicesLocator();

}  // namespace quorin::app
