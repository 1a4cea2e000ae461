/*
 * Converts the feature set to and from a JSON list of names through one table, so both directions
 * use the same spelling. The boxed form hands its JSON work to the plain set, so a failed import
 * of a box names the plain type in its error.
 */
#include "SpecificTools/Sources/UserFeatures.h"

#include <array>
#include <utility>
#include <vector>

#include "Tools/Sources/JSONError.h"

namespace quorin {

namespace {

// Export follows this row order, not the order of an imported list. A bit without a row here is
// lost on export.
constexpr std::array<std::pair<std::int64_t, const char*>, 6> kNames = {{
    {UserFeatures::sharing, "sharing"},
    {UserFeatures::crossPromo, "cross-promo"},
    {UserFeatures::achievements, "achievements"},
    {UserFeatures::iRate, "irate"},
    {UserFeatures::cleanResultsPromo, "clean-results-promo"},
    {UserFeatures::cleanResultsPromoQuorinPhotos, "clean-results-promo-quorin-photos"},
}};

Error wrongValueType(const Value& value) {
    return JSONError::initializationFailedWithWrongValueType(UserFeatures::jsonTypeName, "root", value);
}

}  // namespace

// For example, rawValue 5 (1 + 4) gives ["sharing", "achievements"], and 0 gives an empty list.
Result<Value> UserFeatures::exportJSON() const {
    auto names = Value::array();
    for (const auto& [member, name] : kNames) {
        if (contains(member)) names.append(name);
    }
    return names;
}

Result<UserFeatures> UserFeatures::importJSON(const Value& json) {
    if (!json.isArray()) {
        return wrongValueType(json);
    }
    std::vector<std::string> texts;
    for (const auto& element : json.elements()) {
        auto text = element.stringValue();
        // One element that is not text fails the whole import, and the error carries the full
        // list.
        if (!text) return wrongValueType(json);
        texts.push_back(std::move(*text));
    }
    UserFeatures features;
    for (const auto& text : texts) {
        for (const auto& [member, name] : kNames) {
            // Setting a bit twice changes nothing, so a repeated name is harmless.
            if (text == name) features.rawValue |= member;
        }
    }
    return features;
}

Result<UserFeaturesBox> UserFeaturesBox::importJSON(const Value& json) {
    auto features = UserFeatures::importJSON(json);
    if (!features) return features.error();
    return UserFeaturesBox(*features);
}

const UserFeaturesBox& UserFeaturesBox::emptyUserFeaturesBox() {
    static const UserFeaturesBox empty(UserFeatures{});
    return empty;
}

std::string UserFeaturesBox::debugDescription() const {
    const auto json = exportJSON();
    return "UserFeaturesBox, " + (json ? json->dump() : std::string());
}

}  // namespace quorin
