/*
 * Turns the tracking method into its HTTP verb.
 */
#include "AnalyticsTracking/Sources/Configuration/TrackingOptions.h"

namespace quorin {

std::string description(HTTPTrackingMethod method) {
    return method == HTTPTrackingMethod::post ? "POST" : "GET";
}

}  // namespace quorin
