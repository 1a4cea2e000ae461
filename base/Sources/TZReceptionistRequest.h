#pragma once
// Requests of the observation hub: a batch of subscriptions to start or stop, over a list of
// observed objects and a list of key paths (every key path of every object).

#include <string>
#include <vector>

#include "base/Sources/TZReceptionistChangeInfo.h"

namespace quorin {

struct TZReceptionistSubscriptionRequest {
    enum class Kind { plain, start, stop };

    Kind kind = Kind::plain;  // a plain request does nothing when performed
    std::vector<kv::Object*> objectsInfo;
    std::vector<std::string> keyPathesInfo;  // empty: one pass with no key path
    void* context = nullptr;
    // Start requests only.
    kv::ObserveOptions options = 0;
    TZReceptionistChangeBlock changeBlock;

    static TZReceptionistSubscriptionRequest requestWithObjectsInfo(std::vector<kv::Object*> objects,
                                                                    std::vector<std::string> keyPaths,
                                                                    void* context = nullptr) {
        TZReceptionistSubscriptionRequest request;
        request.objectsInfo = std::move(objects);
        request.keyPathesInfo = std::move(keyPaths);
        request.context = context;
        return request;
    }
    TZReceptionistSubscriptionRequest buildStartRequest(kv::ObserveOptions startOptions, TZReceptionistChangeBlock block) const {
        auto request = *this;
        request.kind = Kind::start;
        request.options = startOptions;
        request.changeBlock = std::move(block);
        return request;
    }
    TZReceptionistSubscriptionRequest buildStopRequest() const {
        auto request = *this;
        request.kind = Kind::stop;
        request.options = 0;
        request.changeBlock = nullptr;
        return request;
    }
};

}  // namespace quorin
