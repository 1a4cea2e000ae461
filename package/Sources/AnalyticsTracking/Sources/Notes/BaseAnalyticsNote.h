#pragma once
// BaseAnalyticsNote: one analytics hit (an event, a timing or a screen view) with what its context
// knew when it was made, and how it becomes the request of one endpoint.
//
// The request follows the Measurement Protocol (version 1): the endpoint's items, the note's own
// items, then "sr", "screen_scale_factor" and "ul"; a GET carries them as the query, a POST as a
// flat JSON object of strings. Notes are made and turned into requests on the main thread; the
// note's own items are built once, on first use.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "AnalyticsTracking/Sources/Context/AnalyticsScreen.h"
#include "AnalyticsTracking/Sources/Notes/AnalyticsDeliveryPreference.h"
#include "AnalyticsTracking/Sources/Notes/DeviceFacts.h"
#include "AnalyticsTracking/Sources/Notes/UrlQueryItem.h"
#include "platform/http/HttpRequest.h"

namespace quorin {

class TrackerConfiguration;
struct ConfigInfo;

using AnalyticsOutput = std::function<void(std::string_view line)>;

class BaseAnalyticsNote {
public:
    struct Fields {
        std::optional<AnalyticsScreen> screen;
        CustomDimensions customDimensions;
        CustomMetrics customMetrics;
        bool isTest = false;
        AnalyticsDeliveryPreference deliveryPreference = AnalyticsDeliveryPreference::required;
    };

    explicit BaseAnalyticsNote(Fields fields);
    // A note whose every request carries exactly `items` and nothing else.
    static std::shared_ptr<BaseAnalyticsNote> withOverridingQueryItems(UrlQueryItems items);
    virtual ~BaseAnalyticsNote() = default;

    // "" here; "event", "timing", "appview" in the subclasses.
    virtual std::string hitType() const { return {}; }

    std::chrono::system_clock::time_point date() const { return date_; }
    const std::optional<AnalyticsScreen>& screen() const { return fields_.screen; }
    const CustomDimensions& customDimensions() const { return fields_.customDimensions; }
    const CustomMetrics& customMetrics() const { return fields_.customMetrics; }
    bool isTest() const { return fields_.isTest; }
    AnalyticsDeliveryPreference deliveryPreference() const { return fields_.deliveryPreference; }

    // Built by buildUrlQueryItems() on first read, then kept.
    const UrlQueryItems& urlQueryItems() const;

    // Whether the endpoint's filters let the note through.
    virtual bool matches(const ConfigInfo& info) const;

    // The request for one endpoint. `output` receives the line of a body that cannot be composed
    // (the request then goes without a body).
    http::HttpRequest urlRequest(const TrackerConfiguration& configuration, const DeviceFacts& device,
                                 const AnalyticsOutput& output) const;

    // One line: "event[test] screen:Main category: Scan action: Start label: nil value: nil".
    virtual std::string description() const;

protected:
    // "t", "cd" (the screen's name or "undefined"), then "cd<n>" and "cm<n>" by ascending index.
    virtual UrlQueryItems buildUrlQueryItems() const;
    bool passesBaseFilters(const ConfigInfo& info) const;

private:
    std::chrono::system_clock::time_point date_;
    Fields fields_;
    std::optional<UrlQueryItems> overridingItems_;
    mutable std::optional<UrlQueryItems> urlQueryItems_;
};

// A value for the wire: truncated toward zero, a value that is not finite as 0, the rest clamped to
// the 64-bit range.
std::int64_t clampedToInt64(double value);

}  // namespace quorin
