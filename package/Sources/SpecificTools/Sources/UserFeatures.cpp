#include "SpecificTools/Sources/UserFeatures.h"

#include <array>
#include <utility>

namespace quorin {

namespace {

constexpr std::array<std::pair<std::int64_t, const char*>, 6> kNames = {{
    {UserFeatures::sharing, "sharing"},
    {UserFeatures::crossPromo, "cross-promo"},
    {UserFeatures::achievements, "achievements"},
    {UserFeatures::iRate, "irate"},
    {UserFeatures::cleanResultsPromo, "clean-results-promo"},
    {UserFeatures::cleanResultsPromoQuorinPhotos, "clean-results-promo-quorin-photos"},
}};

Error wrongValueType(const nlohmann::json& value) {
    Error error("Tools.JSONError", 1, "Wrong value type for UserFeatures under root");
    error.setInfo("type", std::string("UserFeatures"));
    error.setInfo("key", std::string("root"));
    error.setInfo("value", value.dump());
    return error;
}

}  // namespace

nlohmann::json UserFeatures::exportJSON() const {
    auto names = nlohmann::json::array();
    for (const auto& [member, name] : kNames) {
        if (contains(member)) names.push_back(name);
    }
    return names;
}

Result<UserFeatures> UserFeatures::fromJSON(const nlohmann::json& json) {
    if (!json.is_array()) {
        return wrongValueType(json);
    }
    for (const auto& element : json) {
        if (!element.is_string()) return wrongValueType(json);
    }
    UserFeatures features;
    for (const auto& element : json) {
        for (const auto& [member, name] : kNames) {
            if (element.get_ref<const std::string&>() == name) features.rawValue |= member;
        }
    }
    return features;
}

Result<UserFeaturesBox> UserFeaturesBox::fromJSON(const nlohmann::json& json) {
    auto features = UserFeatures::fromJSON(json);
    if (!features) return features.error();
    return UserFeaturesBox(*features);
}

const UserFeaturesBox& UserFeaturesBox::emptyUserFeaturesBox() {
    static const UserFeaturesBox empty(UserFeatures{});
    return empty;
}

std::string UserFeaturesBox::debugDescription() const {
    return "UserFeaturesBox, " + exportJSON().dump();
}

}  // namespace quorin
