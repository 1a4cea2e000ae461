#pragma once
// A screen of an analytics context. It names its context by the context's identity and reaches it
// through a weak reference, so a screen kept in a note or by the tracker never keeps a context
// alive; two screens are equal when they name the same context and have the same name.

#include <cstdint>
#include <memory>
#include <string>

namespace quorin {

class AnalyticsContext;

struct AnalyticsScreen {
    std::string name;
    std::uint64_t contextIdentity = 0;
    std::weak_ptr<AnalyticsContext> context;
    bool isTest = false;

    friend bool operator==(const AnalyticsScreen& a, const AnalyticsScreen& b) {
        return a.contextIdentity == b.contextIdentity && a.name == b.name;
    }
};

}  // namespace quorin
