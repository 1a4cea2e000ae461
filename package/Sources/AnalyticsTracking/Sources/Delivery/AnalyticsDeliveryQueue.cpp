/*
 * Sends requests through one lane per origin, each with a waiting line and an in-flight flag.
 * Adding a request pumps its lane, and each completion clears the flag and pumps again, which
 * keeps the lane moving until its line is empty. The queue must be held by a shared_ptr, because
 * completions reach it through a weak reference.
 */
#include "AnalyticsTracking/Sources/Delivery/AnalyticsDeliveryQueue.h"

#include "platform/http/RedactedUrl.h"

namespace quorin {

namespace {

// Paths on one host share a lane, and the queue-full message shows no query or user info.
std::string originOf(const QUrl& url) {
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

}  // namespace

// A capacity of 0 becomes 1, because enqueue pops the front of a full line and an empty deque has
// none to pop.
AnalyticsDeliveryQueue::AnalyticsDeliveryQueue(std::shared_ptr<http::HttpTransport> transport,
                                               std::function<bool()> mayLeave, AnalyticsOutput output,
                                               std::size_t capacity)
    : transport_(std::move(transport)),
      mayLeave_(std::move(mayLeave)),
      output_(std::move(output)),
      capacity_(capacity == 0 ? 1 : capacity) {}

void AnalyticsDeliveryQueue::enqueue(http::HttpRequest request) {
    const std::string origin = originOf(request.url);
    Lane& lane = lanes_[origin];
    if (lane.waiting.size() >= capacity_) {
        lane.waiting.pop_front();
        output_("Analytics queue for " + origin + " is full: the oldest waiting hit was dropped");
    }
    lane.waiting.push_back(std::move(request));
    pump(origin);
}

void AnalyticsDeliveryQueue::pump(const std::string& origin) {
    Lane& lane = lanes_[origin];
    while (!lane.inFlight && !lane.waiting.empty()) {
        http::HttpRequest request = std::move(lane.waiting.front());
        lane.waiting.pop_front();
        // A refusal moves on to the next request: with three waiting and all refused, one call
        // empties the line.
        if (!mayLeave_()) continue;
        // Set before send: if the transport completes within the call, didComplete clears the
        // flag, and setting it afterwards would block the lane.
        lane.inFlight = true;
        std::weak_ptr<AnalyticsDeliveryQueue> weak = weak_from_this();
        transport_->send(std::move(request), [weak, origin](Result<http::HttpResponse> result) {
            if (auto self = weak.lock()) self->didComplete(origin, result);
        });
    }
}

void AnalyticsDeliveryQueue::didComplete(const std::string& origin, const Result<http::HttpResponse>& result) {
    if (!result.ok()) {
        output_("Did fail to send analytics with error " + describe(result.error()));
    } else if (!result->isSuccess()) {
        output_("Request failed with response " + result->description());
    }
    // Cleared after failures too, so a failed hit does not hold up those behind it.
    lanes_[origin].inFlight = false;
    pump(origin);
}

void AnalyticsDeliveryQueue::dropWaiting(const std::string& reason) {
    std::size_t dropped = 0;
    for (auto& [origin, lane] : lanes_) {
        dropped += lane.waiting.size();
        lane.waiting.clear();
    }
    if (dropped > 0) output_("Analytics: " + std::to_string(dropped) + " waiting hits dropped: " + reason);
}

std::size_t AnalyticsDeliveryQueue::waitingCount() const {
    std::size_t count = 0;
    for (const auto& [origin, lane] : lanes_) count += lane.waiting.size();
    return count;
}

std::size_t AnalyticsDeliveryQueue::inFlightCount() const {
    std::size_t count = 0;
    for (const auto& [origin, lane] : lanes_) count += lane.inFlight;
    return count;
}

}  // namespace quorin
