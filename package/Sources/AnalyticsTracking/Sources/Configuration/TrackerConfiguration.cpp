/*
 * Builds the query fields sent with an endpoint's hits and its user agent string from the getters
 * a concrete configuration supplies.
 */
#include "AnalyticsTracking/Sources/Configuration/TrackerConfiguration.h"

#include <sys/utsname.h>

namespace quorin {

UrlQueryItems TrackerConfiguration::baseURLQueryItems() const {
    UrlQueryItems items = {
        {"v", "1"},
        {"tid", trackingID()},
        {"an", applicationName()},
        {"av", applicationVersion()},
        {"cid", clientID()},
    };
    // Appended last, so a specific item that repeats a name such as "cid" adds a second entry.
    for (auto& item : specificQueryItems()) items.push_back(std::move(item));
    return items;
}

std::string TrackerConfiguration::userAgentString() const {
    return applicationName() + "/" + applicationVersion() + " (X11; Linux " + runningKernelRelease() + ")";
}

std::string runningKernelRelease() {
    struct utsname facts {};
    if (::uname(&facts) != 0) return "unknown";
    return facts.release;
}

}  // namespace quorin
