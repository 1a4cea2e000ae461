/*
 * Turns one hit into the HTTP request of a given endpoint. urlRequest() gathers the items, either
 * the overriding ones alone or the configuration's, the note's and the device's in that order, and
 * writes them as a GET query or a POST body. The note's own items come from the virtual
 * buildUrlQueryItems(), which subclasses extend, and are cached so that several endpoints share
 * one build. Filtering is separate: urlRequest() does not consult matches(), so the caller has to.
 */
#include "AnalyticsTracking/Sources/Notes/BaseAnalyticsNote.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "AnalyticsTracking/Sources/Configuration/TrackerConfiguration.h"
#include "AnalyticsTracking/Sources/Notes/QueryEncoding.h"
#include "AnalyticsTracking/Sources/Tracker/ConfigInfo.h"

namespace quorin {

namespace {

std::string scaleFactorText(double scale) {
    char text[64];
    // One decimal: 2 gives "2.0". A huge finite scale is cut to fit, since snprintf stays within
    // the buffer and still terminates the text.
    std::snprintf(text, sizeof text, "%.1f", std::isfinite(scale) ? scale : 0.0);
    return text;
}

UrlQueryItems deviceQueryItems(const DeviceFacts& device) {
    const std::string size =
        std::to_string(clampedToInt64(device.screen.width)) + "x" + std::to_string(clampedToInt64(device.screen.height));
    // Without a language "ul" has no value: a GET then carries the bare name, a POST body leaves
    // it out.
    return {
        {"sr", size},
        {"screen_scale_factor", scaleFactorText(device.screen.scale)},
        {"ul", device.preferredLanguage},
    };
}

// A flat JSON object of strings: a later item replaces an earlier value, an item without a value
// removes its name. Keys keep the order they first came in, so bodies compare as text.
std::optional<QByteArray> jsonBody(const UrlQueryItems& items, const AnalyticsOutput& output) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& item : items) {
        if (item.value) {
            object[item.name] = *item.value;
        } else {
            object.erase(item.name);
        }
    }
    try {
        // dump() throws on a string that is not valid UTF-8; caught here, it costs the request its
        // body and does not reach the code that tracks.
        const std::string text = object.dump();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    } catch (const nlohmann::json::exception& error) {
        output(std::string("Cannot compose json body ") + error.what());
        return std::nullopt;
    }
}

}  // namespace

std::int64_t clampedToInt64(double value) {
    if (!std::isfinite(value)) return 0;
    // 2^63 is exact as a double; every double below it and at or above -2^63 truncates into range.
    constexpr double kLimit = 9223372036854775808.0;
    // Casting an out-of-range double is undefined, so both ends are settled first. 2^63 itself
    // does not fit, hence >=, while -2^63 does, hence <.
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

BaseAnalyticsNote::BaseAnalyticsNote(Fields fields) : date_(std::chrono::system_clock::now()), fields_(std::move(fields)) {}

std::shared_ptr<BaseAnalyticsNote> BaseAnalyticsNote::withOverridingQueryItems(UrlQueryItems items) {
    auto note = std::make_shared<BaseAnalyticsNote>(Fields{});
    note->overridingItems_ = std::move(items);
    return note;
}

const UrlQueryItems& BaseAnalyticsNote::urlQueryItems() const {
    // Built on demand because the builder is virtual: called from the base constructor it would
    // miss the subclass's items.
    if (!urlQueryItems_) urlQueryItems_ = buildUrlQueryItems();
    return *urlQueryItems_;
}

UrlQueryItems BaseAnalyticsNote::buildUrlQueryItems() const {
    UrlQueryItems items;
    items.push_back({"t", hitType()});
    items.push_back({"cd", fields_.screen ? fields_.screen->name : "undefined"});
    for (const auto& [index, value] : fields_.customDimensions) items.push_back({"cd" + std::to_string(index), value});
    for (const auto& [index, value] : fields_.customMetrics) {
        items.push_back({"cm" + std::to_string(index), std::to_string(value)});
    }
    return items;
}

bool BaseAnalyticsNote::passesBaseFilters(const ConfigInfo& info) const {
    // An unset filter passes. A note without a screen fails any screen filter, even one for
    // "undefined", the name its request would carry.
    if (info.screenName && (!fields_.screen || fields_.screen->name != *info.screenName)) return false;
    if (info.hitType && hitType() != *info.hitType) return false;
    return true;
}

bool BaseAnalyticsNote::matches(const ConfigInfo& info) const {
    return passesBaseFilters(info);
}

http::HttpRequest BaseAnalyticsNote::urlRequest(const TrackerConfiguration& configuration, const DeviceFacts& device,
                                                const AnalyticsOutput& output) const {
    UrlQueryItems items;
    if (overridingItems_) {
        items = *overridingItems_;
    } else {
        // Order matters for a POST: the later of two equal names wins, so note items override the
        // configuration's and device items override both. A GET keeps the duplicates.
        items = configuration.baseURLQueryItems();
        for (const auto& item : urlQueryItems()) items.push_back(item);
        for (auto& item : deviceQueryItems(device)) items.push_back(std::move(item));
    }

    // Scheme, host, port and path: user info and fragment never go out, and the query is ours.
    const QUrl endpoint =
        configuration.endpointURL().adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const TrackingOptions options = configuration.trackingOptions();

    http::HttpRequest request;
    if (options.method == HTTPTrackingMethod::post) {
        request.method = http::HttpMethod::post;
        request.url = endpoint;
        if (auto body = jsonBody(items, output)) request.body = std::move(*body);
    } else {
        request.method = http::HttpMethod::get;
        QByteArray text = endpoint.toEncoded();
        // Joined as finished text because encodedQuery() has already escaped it; encoding again
        // would turn "%20" into "%2520".
        if (!items.empty()) text += "?" + QByteArray::fromStdString(encodedQuery(items));
        request.url = QUrl::fromEncoded(text, QUrl::StrictMode);
    }
    // Applies to a GET as well as a POST.
    if (options.contentType) {
        request.headers.push_back({"Content-Type", QByteArray::fromStdString(*options.contentType)});
    }
    return request;
}

std::string BaseAnalyticsNote::description() const {
    return hitType() + (fields_.isTest ? "[test]" : "") + " screen:" + (fields_.screen ? fields_.screen->name : "undefined");
}

}  // namespace quorin
