#pragma once
// How an endpoint wants its hits: the HTTP method and the request's content type.

#include <optional>
#include <string>

namespace quorin {

enum class HTTPTrackingMethod { get, post };

// "GET" or "POST": also the request's HTTP method.
std::string description(HTTPTrackingMethod method);

struct TrackingOptions {
    HTTPTrackingMethod method = HTTPTrackingMethod::get;
    std::optional<std::string> contentType;

    friend bool operator==(const TrackingOptions&, const TrackingOptions&) = default;
};

}  // namespace quorin
