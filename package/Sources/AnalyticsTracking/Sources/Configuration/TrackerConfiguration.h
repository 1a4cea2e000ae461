#pragma once
// One analytics endpoint: where its hits go and the fields it adds to each. A conforming type
// supplies the abstract members and may replace the defaults.

#include <string>

#include <QUrl>

#include "AnalyticsTracking/Sources/Configuration/TrackingOptions.h"
#include "AnalyticsTracking/Sources/Notes/UrlQueryItem.h"

namespace quorin {

class TrackerConfiguration {
public:
    virtual ~TrackerConfiguration() = default;

    virtual QUrl endpointURL() const = 0;
    // "v" 1, "tid", "an", "av", "cid", then specificQueryItems().
    virtual UrlQueryItems baseURLQueryItems() const;
    virtual UrlQueryItems specificQueryItems() const { return {}; }
    virtual std::string trackingID() const = 0;
    virtual std::string clientID() const = 0;
    // GET without a content type.
    virtual TrackingOptions trackingOptions() const { return {}; }
    virtual std::string applicationName() const = 0;
    virtual std::string applicationVersion() const = 0;
    // "<name>/<version> (X11; Linux <kernel release>)".
    virtual std::string userAgentString() const;
    // True: optional hits are not sent to this endpoint.
    virtual bool sendsRequiredHitsOnly() const = 0;
};

// The running kernel's release ("6.1.0-13-amd64"), as uname reports it; "unknown" when it cannot.
std::string runningKernelRelease();

}  // namespace quorin
