#pragma once
// One registered endpoint and the filters that choose which notes reach it.

#include <memory>
#include <optional>
#include <string>

namespace quorin {

class TrackerConfiguration;

struct ConfigInfo {
    std::shared_ptr<const TrackerConfiguration> config;
    // Only notes of this hit type ("event", "timing", "appview").
    std::optional<std::string> hitType;
    // Only events and timings of exactly this category; screen views pass.
    std::optional<std::string> category;
    // Only notes whose screen has this name.
    std::optional<std::string> screenName;
};

}  // namespace quorin
