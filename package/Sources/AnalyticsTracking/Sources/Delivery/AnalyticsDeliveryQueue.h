#pragma once
// AnalyticsDeliveryQueue: hands analytics requests to the transport one at a time per endpoint
// origin (scheme, host, port), in the order they came, so an endpoint never sees two of our
// requests at once.
//
// - Each origin's waiting line holds at most `capacity` requests; a request that finds it full
//   pushes out the oldest, with a line.
// - As a request leaves its line, `mayLeave` is asked (consent and the sending switch); a request
//   it refuses is dropped silently.
// - Completions print one line on failure ("Did fail to send analytics with error …") or on a
//   status outside 2xx ("Request failed with response …"); nothing is retried.
// Main thread only.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "AnalyticsTracking/Sources/Notes/BaseAnalyticsNote.h"
#include "platform/http/HttpRequest.h"

namespace quorin {

class AnalyticsDeliveryQueue : public std::enable_shared_from_this<AnalyticsDeliveryQueue> {
public:
    AnalyticsDeliveryQueue(std::shared_ptr<http::HttpTransport> transport, std::function<bool()> mayLeave,
                           AnalyticsOutput output, std::size_t capacity);

    void enqueue(http::HttpRequest request);
    // Drops every waiting request (those in flight finish); prints `reason` when any were dropped.
    void dropWaiting(const std::string& reason);

    std::size_t waitingCount() const;
    std::size_t inFlightCount() const;

private:
    struct Lane {
        std::deque<http::HttpRequest> waiting;
        bool inFlight = false;
    };

    void pump(const std::string& origin);
    void didComplete(const std::string& origin, const Result<http::HttpResponse>& result);

    std::shared_ptr<http::HttpTransport> transport_;
    std::function<bool()> mayLeave_;
    AnalyticsOutput output_;
    std::size_t capacity_;
    std::map<std::string, Lane> lanes_;
};

}  // namespace quorin
