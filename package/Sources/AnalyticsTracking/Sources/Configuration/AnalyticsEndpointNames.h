#pragma once
// The entries of the endpoints file that analytics reads: the two collection endpoints and the
// analytics property identifier. Without them the analytics services are off.

#include <vector>

#include "platform/http/Endpoints.h"

namespace quorin {

inline constexpr const char* kAnalyticsCollectEndpoint = "analytics.collect";
inline constexpr const char* kAnalyticsDataHubEndpoint = "analytics.dataHub";
inline constexpr const char* kAnalyticsTrackingIdentifier = "analytics.trackingID";

inline std::vector<http::EndpointEntry> analyticsEndpointEntries() {
    return {
        {kAnalyticsCollectEndpoint, http::EndpointEntry::Kind::url},
        {kAnalyticsDataHubEndpoint, http::EndpointEntry::Kind::url},
        {kAnalyticsTrackingIdentifier, http::EndpointEntry::Kind::text},
    };
}

}  // namespace quorin
