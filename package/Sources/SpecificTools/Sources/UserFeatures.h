#pragma once
// The optional user-interface features (sharing, cross-promotion, achievements, the rating prompt,
// the clean-results promotions) as an option set, with its JSON form: a list of feature names.

#include <cstdint>
#include <string>

#include "Tools/Sources/Value.h"

#include "platform/error/Result.h"

namespace quorin {

struct UserFeatures {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t sharing = 1;
    static constexpr std::int64_t crossPromo = 2;
    static constexpr std::int64_t achievements = 4;
    static constexpr std::int64_t iRate = 8;
    static constexpr std::int64_t cleanResultsPromo = 16;
    static constexpr std::int64_t cleanResultsPromoQuorinPhotos = 32;

    bool contains(std::int64_t member) const { return (rawValue & member) == member; }
    UserFeatures united(UserFeatures other) const { return {rawValue | other.rawValue}; }
    friend bool operator==(UserFeatures, UserFeatures) = default;

    static constexpr std::string_view jsonTypeName = "UserFeatures";
    // The names of the members in the set ("sharing", "cross-promo", "achievements", "irate",
    // "clean-results-promo", "clean-results-promo-quorin-photos").
    Result<Value> exportJSON() const;
    // A list of texts: each member name adds its member, other texts are ignored. Anything else
    // is the JSON error "wrong value type" for the key "root".
    static Result<UserFeatures> importJSON(const Value& json);
};

// UserFeatures as an object for interface bindings: "hidden" answers for each feature.
class UserFeaturesBox {
public:
    explicit UserFeaturesBox(UserFeatures boxed) : boxed_(boxed) {}
    static constexpr std::string_view jsonTypeName = "UserFeaturesBox";
    static Result<UserFeaturesBox> importJSON(const Value& json);
    static const UserFeaturesBox& emptyUserFeaturesBox();

    UserFeatures boxed() const { return boxed_; }
    bool isSharingHidden() const { return !boxed_.contains(UserFeatures::sharing); }
    bool isLearnMoreHidden() const { return !boxed_.contains(UserFeatures::crossPromo); }
    bool isAchievementsHidden() const { return !boxed_.contains(UserFeatures::achievements); }
    bool isIRateEnabled() const { return boxed_.contains(UserFeatures::iRate); }
    bool isCleanResultsPromoHidden() const { return !boxed_.contains(UserFeatures::cleanResultsPromo); }
    bool isCleanResultsQuorinPhotosPromoHidden() const { return !boxed_.contains(UserFeatures::cleanResultsPromoQuorinPhotos); }

    Result<Value> exportJSON() const { return boxed_.exportJSON(); }
    std::size_t hash() const { return std::hash<std::int64_t>{}(boxed_.rawValue); }
    std::string debugDescription() const;
    friend bool operator==(const UserFeaturesBox& a, const UserFeaturesBox& b) { return a.boxed_ == b.boxed_; }

private:
    UserFeatures boxed_;
};

}  // namespace quorin
